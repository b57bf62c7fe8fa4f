#include "korvanta/ui/frmKVTProcess.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include "korvanta/ui/FileCopyAnimation.h"
#include "korvanta/ui/QtConvert.h"

namespace kvt {

TfrmKVTProcess::TfrmKVTProcess(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
  setObjectName("frmKVTProcess");
  setFixedSize(ClientWidth, ClientHeight);  // a dialog border: not resizable
  setSizeGripEnabled(false);

  Bevel = new QFrame(this);
  Bevel->setObjectName("Bevel");
  Bevel->setGeometry(0, 0, 442, 87);
  Bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);

  // FormCreate: the animation, inactive until the window is shown.
  Animate = new TFileCopyAnimation(this);
  Animate->setObjectName("Animate");
  Animate->setGeometry(8, 4, 427, 45);
  Animate->SetStopFrame(34);

  lblStatus = new QLabel(this);
  lblStatus->setObjectName("lblStatus");
  lblStatus->setGeometry(8, 56, 339, 13);
  lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setGeometry(10, 70, 337, 10);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);

  btnCancel = new QPushButton(tr("&Cancel"), this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(355, 55, 75, 25);
  btnCancel->setAutoDefault(false);  // Enter does not cancel; Escape does
  connect(btnCancel, &QPushButton::clicked, this, &TfrmKVTProcess::btnCancelClick);

  cancelled_ = false;
}

void TfrmKVTProcess::Prepare(const std::string& caption, const std::string& status,
                             const std::string& cancelCaption, int min, int max, int position) {
  setWindowTitle(ToQString(caption));
  lblStatus->setText(ToQString(status));
  btnCancel->setText(ToQString(cancelCaption));
  // Min, then Max, then Position, as the bar takes them one by one: a Max
  // below Min raises Min with it.
  ProgressBar->setMinimum(min);
  ProgressBar->setMaximum(std::max(min, max));
  ProgressBar->setValue(position);
  ProgressBar->setVisible(min != 0 || max != 0);
  // Centred on the screen the window will open on.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(ClientWidth / 2, ClientHeight / 2));
  }
  Animate->Play();
}

void TfrmKVTProcess::SetStatus(const std::string& text, int position) {
  const QString status = ToQString(text);
  lblStatus->setText(status);
  ProgressBar->setValue(position);
  // Painted with the animation in the one pass of the events the caller lets
  // run next, not on its own: a window flushed twice per update costs twice.
  emit statusChanged(status, position);
}

int TfrmKVTProcess::RunBody(std::function<void()> body) {
  body_ = std::move(body);
  started_ = false;
  error_ = nullptr;
  setModal(true);
  const int result = exec();
  body_ = nullptr;
  if (error_) {
    std::exception_ptr e = error_;
    error_ = nullptr;
    std::rethrow_exception(e);
  }
  return result;
}

void TfrmKVTProcess::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window system without a window manager may never activate the window;
  // the body then starts from the modal loop's first round.
  if (body_ && !started_)
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TfrmKVTProcess::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && body_ && !started_) {
    // Not from inside the activation itself: the window first settles.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
  }
}

void TfrmKVTProcess::FormActivate() {
  if (started_ || !body_ || !isVisible()) return;
  started_ = true;
  running_ = true;
  try {
    body_();
  } catch (...) {
    // Exceptions must not cross Qt's event loop: the loop ends here and
    // RunBody throws it again.
    running_ = false;
    error_ = std::current_exception();
    done(QDialog::Rejected);
    return;
  }
  running_ = false;
  // The close the window asks of itself once the body is done: not a cancel.
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) done(QDialog::Accepted);
  });
}

void TfrmKVTProcess::btnCancelClick() {
  cancelled_ = true;
  if (OnCancel) OnCancel();
}

bool TfrmKVTProcess::BodyPending() const { return running_ || (body_ && !started_); }

void TfrmKVTProcess::reject() {
  // Escape: while the body runs (or is about to) the window stays, and the
  // body stops at its next record.
  if (BodyPending()) {
    btnCancelClick();
    return;
  }
  QDialog::reject();
}

void TfrmKVTProcess::closeEvent(QCloseEvent* event) {
  if (BodyPending()) {
    btnCancelClick();  // the close box cancels; the body's end closes the window
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace kvt
