// Platform services for tests: record what the system asked of the user
// interface and answer as told.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "korvanta/KVTStat.h"
#include "korvanta/Services.h"

namespace kvt::test {

// Takes the place of the platform services for as long as it lives: the constructor installs it
// and the destructor installs null, so instances must not overlap. Requests are appended to public
// lists, and the answers come from public fields and callbacks that a test sets beforehand. A
// progress window keeps a reference to this object and adds its status texts to the same list, so
// the object must outlive its windows.
class RecordingServices : public TPlatformServices {
 public:
  struct Box {
    std::string text, caption;
    TMsgDlgType type;
  };
  std::vector<Box> boxes;
  std::vector<std::string> opened;
  // The flag is the showDialog argument of the call.
  std::vector<std::pair<TMailMessage, bool>> mails;
  int mailResult = 0;
  // Read and written by both clipboard calls; a refused write leaves the earlier text in place.
  std::string clipboard;
  bool clipboardWorks = true;  // false: nothing outside the process takes the text
  std::vector<std::string> statusLines;
  // Counts windows really handed out; a creation refused through failProgressWindow is not
  // counted.
  int progressWindows = 0;
  bool failProgressWindow = false;
  bool showsStatus = true;  // the status window shows status texts
  std::function<void()> onStatus;  // runs at every status update (e.g. to cancel)
  std::function<bool(const TFileDialogOptions&, std::string&)> onFileDialog;

  // The recording window sees every status update, not one in 50 ms.
  RecordingServices() {
    SetServices(this);
    SetProgressUpdateInterval(0);
  }
  ~RecordingServices() override {
    SetServices(nullptr);
    SetProgressUpdateInterval(50);
  }

  int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type,
                 const TMsgDlgButtons&) override {
    boxes.push_back({text, caption, type});
    return mrOk;
  }
  void SetWaitCursor(bool) override {}
  int ShellOpen(const std::string& target) override {
    opened.push_back(target);
    return 0;
  }
  int SendMail(const TMailMessage& message, bool showDialog) override {
    mails.emplace_back(message, showDialog);
    return mailResult;
  }
  bool GetClipboardText(std::string& text) override {
    text = clipboard;
    return true;
  }
  bool SetClipboardText(const std::string& text) override {
    if (!clipboardWorks) return false;
    clipboard = text;
    return true;
  }
  bool PromptForFileName(const TFileDialogOptions& o, std::string& fileName) override {
    return onFileDialog ? onFileDialog(o, fileName) : false;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  int runDepth = 0;  // runs begun and not yet ended
  void RunStarted() override { ++runDepth; }
  void RunEnded() override { --runDepth; }
  std::vector<TSaveSpecificationDialog> saveSpecDialogs;
  std::function<bool(TSaveSpecificationDialog&)> onSaveSpecDialog;  // none: confirm
  bool SaveSpecificationDialog(TSaveSpecificationDialog& d) override {
    // The copy is taken before the callback can change d, so the list holds the dialog as it was
    // offered.
    saveSpecDialogs.push_back(d);
    return onSaveSpecDialog ? onSaveSpecDialog(d) : true;
  }

  class Window : public TProgressWindow {
   public:
    explicit Window(RecordingServices& s) : s_(s) {}
    void Setup(const std::string&, const std::string& status, const std::string&, int, int max,
               int) override {
      max_ = max;
      // The opening text is recorded without running onStatus, which first runs at a later
      // SetStatus.
      s_.statusLines.push_back(status);
    }
    void SetStatus(const std::string& text, int) override {
      s_.statusLines.push_back(text);
      if (s_.onStatus) s_.onStatus();
    }
    int Max() const override { return max_; }
    bool ShowsStatus() const override { return s_.showsStatus; }
    int RunModal(const std::function<void()>& body) override {
      // The body runs in the caller's thread, and the result is mrOk even when the run was
      // cancelled in between.
      body();
      return mrOk;
    }
    void Close() override {}
    // The user presses Cancel.
    void Cancel() {
      if (OnCancel) OnCancel();
    }

   private:
    RecordingServices& s_;
    int max_ = 0;
  };
  // The newest window, owned by whoever called CreateProgressWindow. It is not reset when that
  // window is destroyed, so use it only while the run is going on, for instance from onStatus.
  Window* window = nullptr;

  std::unique_ptr<TProgressWindow> CreateProgressWindow() override {
    if (failProgressWindow) return nullptr;
    ++progressWindows;
    auto w = std::make_unique<Window>(*this);
    window = w.get();
    return w;
  }
  void ProcessMessages() override {}
};

}  // namespace kvt::test
