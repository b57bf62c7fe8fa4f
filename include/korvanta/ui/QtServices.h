// The platform services in windows, over Qt Widgets. A program that has a
// QApplication installs them with one call, after creating the application
// object and before the first export:
//
//     QApplication app(argc, argv);
//     kvt::InstallQtServices();
//
// From then on every export component asks the user through Qt: message
// boxes, the open and save dialogs, the input box, the status window with its
// Cancel button (TfrmKVTProcess), the wait cursor, the clipboard, the
// desktop's "open" (QDesktopServices). Mail stays with the desktop's mail
// program, as without a window. When the application object is destroyed
// the headless services return.
//
// Windows of this layer that ask the user something (monitor, wizard, demo)
// use these services too, so that one replacement in a test answers all.
#pragma once

#include <QStringList>
#include <memory>
#include <string>

#include "korvanta/Services.h"

class QWidget;

namespace kvt {

class TQtServices : public TPlatformServices {
 public:
  // A message box of the kind's icon, with the buttons in the given order,
  // the first of them the default; Escape and the close box answer Cancel,
  // else No, else OK when the box has such a button. The title is Caption,
  // or else the kind's name ("Warning", "Error", "Information", "Confirm";
  // the application's title for mtCustom). Returns the modal result of the
  // button (mrOk 1, mrCancel 2, mrAbort 3, mrRetry 4, mrIgnore 5, mrYes 6,
  // mrNo 7).
  int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type,
                 const TMsgDlgButtons& buttons) override;
  // Nested: the cursor returns when every wait has ended.
  void SetWaitCursor(bool wait) override;
  // A file or folder (or a URL with a scheme) opened by the desktop through
  // QDesktopServices; -1 when no opener can be started, 2 when it failed.
  int ShellOpen(const std::string& target) override;
  // The desktop's mail program, as the headless services hand it over.
  int SendMail(const TMailMessage& message, bool showDialog) override;
  bool GetClipboardText(std::string& text) override;
  bool SetClipboardText(const std::string& text) override;
  // The open or save dialog (Qt's own, the same on every desktop): title,
  // start folder and file name as given, the "description|pattern" filter,
  // DefaultExt appended to a name typed without one. A name longer than
  // kMaxFileNameLength characters is refused with a message and the dialog
  // stays open. No other options: the open dialog takes a name that does not
  // exist yet and the save dialog does not ask before replacing a file.
  bool PromptForFileName(const TFileDialogOptions& options, std::string& fileName) override;
  bool InputQuery(const std::string& caption, const std::string& prompt,
                  std::string& value) override;
  // TfrmKVTSaveSpec: the name and file of a specification to save.
  bool SaveSpecificationDialog(TSaveSpecificationDialog& dialog) override;
  // A TfrmKVTProcess behind the progress operations of korvanta/KVTStat.h.
  std::unique_ptr<TProgressWindow> CreateProgressWindow() override;
  void ProcessMessages() override;

  // The window that owns the dialogs: the active window, if any.
  static QWidget* DialogOwner();
  // "Text files|*.txt;*.csv|All files (*.*)|*.*" as Qt's name filters
  // ("Text files (*.txt *.csv)", "All files (*.*) (*)"); "*.*" means every file.
  static QStringList NameFilters(const std::string& filter);

 private:
  int waitDepth_ = 0;
};

// Installs TQtServices for the process (a QApplication must exist) and
// returns them; a second call returns those already installed.
TQtServices& InstallQtServices();

}  // namespace kvt
