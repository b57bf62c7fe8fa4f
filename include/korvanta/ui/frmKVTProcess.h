// TfrmKVTProcess: the modal status window of an export. A small fixed dialog
// (client area 442 x 87) with a raised bevel over the whole client area, an
// animation of files being copied, the status line, a bar and a Cancel
// button, always on top and centred on the screen, in the desktop's dialog
// font.
//
// The window is not only a display: RunBody shows it modally and runs the
// export body from inside its modal loop, once, when the window first becomes
// active (or, where the window system activates nothing, as soon as the loop
// runs after it was shown). While the body runs, the Cancel button, the
// Escape key and the close box all cancel: the window stays up and the body
// sees the flag at its next record. When the body returns the window closes
// itself; that close is not a cancel. An exception of the body ends the modal
// loop at once and leaves RunBody as it left the body.
//
// The process-wide progress operations (korvanta/KVTStat.h) reach this window
// through the Qt platform services; a program need not create one itself.
// Other windows can use it directly for work of their own.
#pragma once

#include <QDialog>
#include <exception>
#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kvt {

class TFileCopyAnimation;

class TfrmKVTProcess : public QDialog {
  Q_OBJECT
 public:
  static constexpr int ClientWidth = 442;
  static constexpr int ClientHeight = 87;

  explicit TfrmKVTProcess(QWidget* parent = nullptr);

  // The controls, named as their object names.
  QFrame* Bevel;
  TFileCopyAnimation* Animate;
  QLabel* lblStatus;
  QProgressBar* ProgressBar;
  QPushButton* btnCancel;

  // Caption, status text and Cancel caption (engine text, converted here),
  // then the bar's Min, Max and Position in that order. The bar shows only
  // when Min or Max is not zero.
  void Prepare(const std::string& caption, const std::string& status,
               const std::string& cancelCaption, int min, int max, int position);
  // The status line and the bar; they are painted when events next run
  // (UpdateProgress lets them run right after).
  void SetStatus(const std::string& text, int position);

  // Shows the window modally and runs Body inside its modal loop; returns the
  // modal result (QDialog::Accepted when the body finished). Rethrows what
  // the body threw.
  int RunBody(std::function<void()> body);
  bool BodyRunning() const { return running_; }

  bool Cancelled() const { return cancelled_; }
  void SetCancelled(bool v) { cancelled_ = v; }
  // Fired when the user cancels while the body runs.
  std::function<void()> OnCancel;

 signals:
  // The status line changed (also while the window is hidden, as it is when
  // the run writes its outcome); for windows that show the run elsewhere.
  void statusChanged(const QString& text, int position);

 public slots:
  void btnCancelClick();
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormActivate();
  // The body runs or is about to: a close by the user is a cancel.
  bool BodyPending() const;

  std::function<void()> body_;
  bool started_ = false;   // the body was started (once per window)
  bool running_ = false;   // the body is running now
  bool cancelled_ = false;
  std::exception_ptr error_;
};

}  // namespace kvt
