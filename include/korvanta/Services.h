// Everything the system takes from the operating system or the user
// interface goes through one replaceable set of services. The platform ships
// the headless implementation; the Qt layer installs a windowed one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvt {

enum TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : std::uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;

// Modal results.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
              mrYes = 6, mrNo = 7;

// A mail message handed to the user's mail program.
struct TMailMessage {
  std::string Subject;
  std::string NoteText;
  std::vector<std::string> Recipients;   // addresses, "To"
  std::vector<std::string> Attachments;  // file paths
};

// Why Message cannot be handed to a mail program, empty when it can: a line
// break in the subject or a recipient would start headers of its own, and a
// recipient beginning with "-" would be read as an option.
std::string MailFault(const TMailMessage& message);
// Message as a MIME message for a mail transfer agent: UTF-8 text, a subject
// in encoded words when it is not plain ASCII, attachments in Base64.
std::string MimeMessage(const TMailMessage& message);

// The modal status window shown while an export runs.
class TProgressWindow {
 public:
  virtual ~TProgressWindow() = default;
  virtual void Setup(const std::string& caption, const std::string& status,
                     const std::string& cancelCaption, int min, int max, int position) = 0;
  virtual void SetStatus(const std::string& text, int position) = 0;
  virtual int Max() const = 0;
  // Whether the window shows status texts at all; one that never does (the
  // headless status line without a terminal) is spared building them.
  virtual bool ShowsStatus() const { return true; }
  // Shows the window modally and runs Body once it is shown; returns the modal
  // result after the body has returned. An exception of the body ends the
  // window and passes on.
  virtual int RunModal(const std::function<void()>& body) = 0;
  // Hides and releases the window.
  virtual void Close() = 0;
  // Called by the window when the user cancels (button, Escape, close box,
  // Ctrl-C on a terminal).
  std::function<void()> OnCancel;
};

// The longest file name, in characters, that the file dialogs accept.
constexpr std::size_t kMaxFileNameLength = 260;

// The open or save dialog: Filter is "description|pattern|description|pattern"
// (several patterns in one pair separated by ";"); DefaultExt is appended to a
// name typed without an extension.
struct TFileDialogOptions {
  bool ForOpen = true;
  std::string Title;
  std::string InitialDir;
  std::string DefaultExt;
  std::string Filter;  // "description|pattern|description|pattern"
};

// The save-specification dialog: a name and a file, each under its label;
// the file button opens the save dialog with DefaultExt and Filter. The two
// fields carry the answer back when the user confirms.
struct TSaveSpecificationDialog {
  std::string Caption;
  std::string SpecNameLabel, SpecName;
  std::string FileNameLabel, FileName;
  std::string OkCaption, CancelCaption;
  std::string DefaultExt, Filter;
};

class TPlatformServices {
 public:
  virtual ~TPlatformServices() = default;

  // A message box; returns the modal result of the button chosen.
  virtual int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type,
                         const TMsgDlgButtons& buttons) = 0;
  virtual void SetWaitCursor(bool wait) = 0;
  // The shell's "open" on a file, folder or program; 0 on success, -1 when
  // the opener cannot be loaded, another positive number for its failure.
  virtual int ShellOpen(const std::string& target) = 0;
  // Hands a message to the mail program; ShowDialog lets the user edit it
  // before it is sent. 0 on success, -1 when no mail program can be loaded,
  // a positive number for other failures.
  virtual int SendMail(const TMailMessage& message, bool showDialog) = 0;
  // The clipboard as text. False when there is no clipboard outside the
  // process to read from or hand the text to.
  virtual bool GetClipboardText(std::string& text) = 0;
  virtual bool SetClipboardText(const std::string& text) = 0;
  // The open or save dialog; True with the chosen name in FileName when the
  // user confirms.
  virtual bool PromptForFileName(const TFileDialogOptions& options, std::string& fileName) = 0;
  // The one-line input box; True when the user confirms.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt,
                          std::string& value) = 0;
  // The save-specification dialog; True when the user confirms. Without a
  // user to ask (the headless services) it confirms the fields as given, as a
  // message box answers with its default button.
  virtual bool SaveSpecificationDialog(TSaveSpecificationDialog&) { return true; }
  // Creates the export status window; nullptr when it cannot be created.
  virtual std::unique_ptr<TProgressWindow> CreateProgressWindow() = 0;
  // Lets pending events run.
  virtual void ProcessMessages() = 0;
  // An export run begins or ends: the headless services listen for Ctrl-C
  // (and SIGTERM, SIGHUP) only in between, and report it through TakeInterrupt.
  virtual void RunStarted() {}
  virtual void RunEnded() {}
  // True once when the user interrupted the run (Ctrl-C); clears it.
  virtual bool TakeInterrupt() { return false; }
};

// The process's current services (the headless ones unless replaced).
TPlatformServices& Services();
// Installs Services for the process; nullptr returns to the headless ones.
// The caller keeps ownership and must reinstall before destroying them.
void SetServices(TPlatformServices* services);

// The headless implementation: message boxes on standard error answering with
// the default button, a status line on standard error when it is a terminal,
// Ctrl-C as cancel during a run, xdg-open and xdg-email started with an
// argument vector, the desktop's clipboard tool when a display is present
// (without one the clipboard fails: text kept in the process would vanish
// with it), file dialogs and the input box
// answering "cancel", the save-specification dialog confirming.
class THeadlessServices : public TPlatformServices {
 public:
  int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type,
                 const TMsgDlgButtons& buttons) override;
  void SetWaitCursor(bool) override {}
  int ShellOpen(const std::string& target) override;
  int SendMail(const TMailMessage& message, bool showDialog) override;
  bool GetClipboardText(std::string& text) override;
  bool SetClipboardText(const std::string& text) override;
  bool PromptForFileName(const TFileDialogOptions& options, std::string& fileName) override;
  bool InputQuery(const std::string& caption, const std::string& prompt,
                  std::string& value) override;
  std::unique_ptr<TProgressWindow> CreateProgressWindow() override;
  void ProcessMessages() override;
  void RunStarted() override;
  void RunEnded() override;
  bool TakeInterrupt() override;

  // Whether the status line is drawn (the command-line tool's --no-progress).
  static void SetStatusLineEnabled(bool enabled);
};

// Starts Program with Args (no shell) and waits for it; returns its exit
// status, or -1 when it cannot be started. Input, when given, is written to
// its standard input; Output, when given, receives its standard output.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string* input = nullptr, std::string* output = nullptr);
// The full path of Program found in PATH, or empty.
std::string FindProgram(const std::string& program);

}  // namespace kvt
