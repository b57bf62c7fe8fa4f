/*
 * Provides the program's dialogs, cursor, clipboard and shell services through Qt.
 * InstallQtServices is the entry: it creates one holder owned by the application object, which
 * registers the services and withdraws them when the application goes. The message box, file and
 * input dialogs share DialogOwner to find their parent window. Strings are converted at this
 * border, text through the ANSI code page and file names through Qt's file name encoding.
 */
#include "korvanta/ui/QtServices.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include "korvanta/SysUtils.h"
#include "korvanta/ui/QtConvert.h"
#include "QtProgressWindow.h"
#include "korvanta/ui/frmExportDlg.h"
#include "korvanta/ui/frmKVTProcess.h"

namespace kvt {

// ------------------------------------------------------------ message boxes

namespace {

struct ButtonOf {
  TMsgDlgBtn button;
  QMessageBox::StandardButton standard;
  int result;
};

constexpr ButtonOf kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},          {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},             {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

const ButtonOf& Button(TMsgDlgBtn b) {
  for (const auto& entry : kButtons)
    if (entry.button == b) return entry;
  // Entry 2 is mbOK, the answer for a button that is not in the table; reordering kButtons must
  // keep this index in step.
  return kButtons[2];
}

QString KindTitle(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    default: return ToQString(ApplicationTitle());
  }
}

QMessageBox::Icon KindIcon(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

int TQtServices::MessageBox(const std::string& text, const std::string& caption,
                            TMsgDlgType type, const TMsgDlgButtons& buttons) {
  QMessageBox box(DialogOwner());
  box.setObjectName("MessageBox");
  box.setIcon(KindIcon(type));
  box.setWindowTitle(caption.empty() ? KindTitle(type) : ToQString(caption));
  box.setText(ToQString(text));
  box.setTextFormat(Qt::PlainText);
  const TMsgDlgButtons list = buttons.empty() ? TMsgDlgButtons{mbOK} : buttons;
  std::vector<std::pair<QAbstractButton*, int>> made;
  for (TMsgDlgBtn b : list) {
    const ButtonOf& entry = Button(b);
    QPushButton* button = box.addButton(entry.standard);
    if (made.empty()) box.setDefaultButton(button);
    made.emplace_back(button, entry.result);
  }
  // Escape goes to the first of Cancel, No and OK that is present: with Yes and No it presses No,
  // and the result is mrNo.
  for (TMsgDlgBtn escape : {mbCancel, mbNo, mbOK}) {
    if (std::find(list.begin(), list.end(), escape) != list.end()) {
      box.setEscapeButton(box.button(Button(escape).standard));
      break;
    }
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const auto& [button, result] : made)
    if (button == clicked) return result;
  return mrCancel;  // closed without a button that answers
}

// ------------------------------------------------------------------ cursor

void TQtServices::SetWaitCursor(bool wait) {
  // Qt keeps override cursors on a stack, so each call with true needs one with false. The counter
  // lets a surplus false pass without popping a cursor that was set elsewhere.
  if (wait) {
    ++waitDepth_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (waitDepth_ > 0) {
    --waitDepth_;
    QApplication::restoreOverrideCursor();
  }
}

// -------------------------------------------------------- open, mail, clip

int TQtServices::ShellOpen(const std::string& target) {
  if (target.empty()) return 2;
  const QString t = FileNameToQString(target);
  // A name with a scheme ("https://...", "mailto:...") is a URL; anything
  // else is a file or folder, made absolute as the shell would see it.
  QUrl url(t, QUrl::StrictMode);
  // No scheme, or one of a single letter as in c:/x, means a file. report.html has no scheme and
  // is made absolute against the current folder, while a mailto: target stays a URL.
  if (!url.isValid() || url.scheme().size() < 2 || t.startsWith('/'))
    url = QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath());
  if (QDesktopServices::openUrl(url)) return 0;
  // The result is 0 on success; a failure is -1 when xdg-open cannot be found and 2 otherwise, as
  // for an empty target.
  return FindProgram("xdg-open").empty() ? -1 : 2;
}

int TQtServices::SendMail(const TMailMessage& message, bool showDialog) {
  THeadlessServices mail;
  return mail.SendMail(message, showDialog);
}

bool TQtServices::GetClipboardText(std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  text = FromQString(clipboard->text());
  return true;
}

bool TQtServices::SetClipboardText(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(ToQString(text));
  return true;
}

// ------------------------------------------------------------ file dialogs

namespace {

// Qt's file dialog with the length rule: a name over the limit gets a message
// and the dialog stays open for a shorter one.
class TFileNameDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  // Runs when the user confirms. Only the call to the base accept() closes the dialog, so
  // returning early keeps it open.
  void accept() override {
    const QStringList files = selectedFiles();
    for (const QString& f : files) {
      // Counted in code points: a character that takes two UTF-16 units counts once.
      // selectedFiles() returns absolute paths, so the folder counts towards the limit.
      if (static_cast<std::size_t>(f.toUcs4().size()) > kMaxFileNameLength) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        QStringLiteral("The file name is longer than %1 characters.\n%2")
                            .arg(kMaxFileNameLength)
                            .arg(f),
                        QMessageBox::Ok, this);
        box.setObjectName("MessageBox");
        box.exec();
        return;
      }
    }
    QFileDialog::accept();
  }
};

}  // namespace

QStringList TQtServices::NameFilters(const std::string& filter) {
  QStringList result;
  const QStringList parts = ToQString(filter).split('|');
  // Parts come in pairs of description and patterns; a last part without a partner is dropped.
  // Text|*.txt;*.csv|All|*.* gives Text (*.txt *.csv) and All (*), and an empty filter gives an
  // empty list.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (QString p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      p = p.trimmed();
      if (p == "*.*") p = "*";  // every file, with or without an extension
      if (!p.isEmpty()) patterns << p;
    }
    if (patterns.isEmpty()) patterns << "*";
    // Qt reads the patterns from the last parentheses; the description is
    // shown as it is (the dialog hides the added part).
    result << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(' '));
  }
  return result;
}

// fileName is both the suggestion and the result, and it keeps its value when the dialog is
// cancelled.
bool TQtServices::PromptForFileName(const TFileDialogOptions& options, std::string& fileName) {
  TFileNameDialog dialog(DialogOwner());
  dialog.setObjectName("FileDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(options.ForOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!options.Title.empty()) dialog.setWindowTitle(ToQString(options.Title));
  const QStringList filters = NameFilters(options.Filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  std::string ext = options.DefaultExt;
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  dialog.setDefaultSuffix(ToQString(ext));
  const QFileInfo start(FileNameToQString(fileName));
  // An initial folder wins over the one in fileName. The name's own folder counts only when it is
  // written with a slash and exists; a bare name leaves the dialog's folder alone.
  if (!options.InitialDir.empty())
    dialog.setDirectory(FileNameToQString(options.InitialDir));
  else if (!fileName.empty() && start.dir().exists() && fileName.find('/') != std::string::npos)
    dialog.setDirectory(start.absolutePath());
  if (!fileName.empty()) dialog.selectFile(start.fileName());
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  fileName = FileNameFromQString(chosen.front());
  return true;
}

bool TQtServices::InputQuery(const std::string& caption, const std::string& prompt,
                             std::string& value) {
  QInputDialog dialog(DialogOwner());
  dialog.setObjectName("InputQuery");
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(ToQString(caption));
  dialog.setLabelText(ToQString(prompt));
  dialog.setTextValue(ToQString(value));
  if (dialog.exec() != QDialog::Accepted) return false;
  value = FromQString(dialog.textValue());
  return true;
}

// --------------------------------------------------------------- the rest

std::unique_ptr<TProgressWindow> TQtServices::CreateProgressWindow() {
  return std::make_unique<TQtProgressWindow>();
}

// AllEvents includes user input, so slots and event handlers can run inside this call and callers
// must be ready for re-entry.
void TQtServices::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

QWidget* TQtServices::DialogOwner() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w) w = QApplication::activeWindow();
  // A disabled owner would disable the dialog with it.
  return w && w->isEnabled() ? w : nullptr;
}

namespace {
// Keeps the services (and the export monitor's setup dialog) for the life
// of the application object and puts the headless ones back when it goes.
class TServicesHolder : public QObject {
 public:
  explicit TServicesHolder(QObject* app) : QObject(app) {
    SetServices(&services);
    InstallExportDialog();
  }
  ~TServicesHolder() override {
    // Another service object installed in the meantime stays. The body runs before the member
    // services is destroyed, so the global pointer is withdrawn while its target still exists.
    if (&Services() == &services) SetServices(nullptr);
    SetExportDialog(nullptr);
  }
  TQtServices services;
};
// Becomes null when the application object deletes the holder, so InstallQtServices can build a
// new one for a later application object.
QPointer<TServicesHolder> gHolder;
}  // namespace

TQtServices& InstallQtServices() {
  QCoreApplication* app = QCoreApplication::instance();
  // Fails for no application at all and for a plain QCoreApplication, as the cast gives null in
  // both cases.
  if (!qobject_cast<QApplication*>(app))
    throw Exception("The Qt services need a QApplication");
  if (!gHolder) gHolder = new TServicesHolder(app);
  // Needed on repeated calls: the holder registers its services only when built, and others may
  // have been set since.
  SetServices(&gHolder->services);
  return gHolder->services;
}

}  // namespace kvt
