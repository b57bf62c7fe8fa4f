// The status window of the progress operations under Qt: a TfrmKVTProcess,
// and the other top-level windows of the program disabled while it lives.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "korvanta/Services.h"

namespace kvt {

class TfrmKVTProcess;

class TQtProgressWindow : public TProgressWindow {
 public:
  TQtProgressWindow();
  ~TQtProgressWindow() override;

  void Setup(const std::string& caption, const std::string& status,
             const std::string& cancelCaption, int min, int max, int position) override;
  void SetStatus(const std::string& text, int position) override;
  int Max() const override;
  int RunModal(const std::function<void()>& body) override;
  void Close() override;

  TfrmKVTProcess* Form() const { return form_; }

 private:
  void DisableOtherWindows();
  void EnableOtherWindows();

  QPointer<TfrmKVTProcess> form_;
  std::vector<QPointer<QWidget>> disabled_;
};

}  // namespace kvt
