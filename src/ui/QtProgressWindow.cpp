#include "QtProgressWindow.h"

#include <QApplication>
#include <QProgressBar>

#include "korvanta/ui/FileCopyAnimation.h"
#include "korvanta/ui/frmKVTProcess.h"

namespace kvt {

namespace {
// A button still held down lets go, as a window that takes over expects.
void ReleaseMouseCapture() {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}
}  // namespace

// Parentless, as a window the application owns: disabling the other windows
// must not disable this one with them.
TQtProgressWindow::TQtProgressWindow() : form_(new TfrmKVTProcess(nullptr)) {
  form_->OnCancel = [this] {
    if (OnCancel) OnCancel();
  };
}

TQtProgressWindow::~TQtProgressWindow() { Close(); }

void TQtProgressWindow::Setup(const std::string& caption, const std::string& status,
                              const std::string& cancelCaption, int min, int max, int position) {
  ReleaseMouseCapture();
  form_->Prepare(caption, status, cancelCaption, min, max, position);
  DisableOtherWindows();
}

void TQtProgressWindow::SetStatus(const std::string& text, int position) {
  if (form_) form_->SetStatus(text, position);
}

int TQtProgressWindow::Max() const { return form_ ? form_->ProgressBar->maximum() : 0; }

int TQtProgressWindow::RunModal(const std::function<void()>& body) {
  if (!form_) {
    body();
    return mrNone;
  }
  return form_->RunBody(body) == QDialog::Accepted ? mrOk : mrCancel;
}

void TQtProgressWindow::Close() {
  EnableOtherWindows();
  ReleaseMouseCapture();
  if (!form_) return;
  TfrmKVTProcess* form = form_;
  form_ = nullptr;
  form->OnCancel = nullptr;
  form->Animate->Stop();
  if (form->BodyRunning()) {
    // Ended from inside its own body (a new run started there): the modal
    // loop on the stack ends first, the window goes after it.
    form->done(QDialog::Rejected);
    form->deleteLater();
  } else {
    form->hide();
    delete form;
  }
}

void TQtProgressWindow::DisableOtherWindows() {
  EnableOtherWindows();  // a second Setup does not lose the first list
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == form_ || !w->isWindow() || !w->isVisible() || !w->isEnabled()) continue;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) continue;
    w->setEnabled(false);
    disabled_.emplace_back(w);
  }
}

void TQtProgressWindow::EnableOtherWindows() {
  for (const QPointer<QWidget>& w : disabled_)
    if (w) w->setEnabled(true);
  disabled_.clear();
}

}  // namespace kvt
