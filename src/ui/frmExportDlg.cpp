/*
 * Lets the user choose the format, file and layout options of an export, and hands the choices
 * back through reference parameters. ShowExportDialog drives it: it fills the list of formats,
 * loads the caller's values into the controls, runs the dialog and reads the controls back only
 * after it was accepted. In between, the click and change handlers keep the controls in step with
 * the chosen format, and btnOkClick decides whether the dialog may close. The ids in the two
 * button groups carry the meaning: a format's button has its TTableTypeExport value, a delimiter's
 * button its index in kSeparatorChars, or kOtherSymbol. InstallExportDialog registers the whole as
 * the library's export dialog.
 */
#include "korvanta/ui/frmExportDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include "korvanta/ExCnst.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Services.h"
#include "korvanta/SysUtils.h"
#include "korvanta/ui/QtConvert.h"

namespace kvt {

namespace {

// Message numbers of the captions. The five delimiter captions must stay consecutive, from msgTab
// (60) to msgOtherSymbol (64), because the constructor fetches them as msgTab + i.
enum : int {
  msgSetupCaption = 10, msgOk = 11, msgCancel = 12, msgTableTypeGroup = 28,
  msgFileOrigin = 50, msgSelectedRecords = 51, msgIncludeTitles = 52, msgBlankIfZero = 54,
  msgDelimiterGroup = 59, msgTab = 60, msgOtherSymbol = 64, msgFixed = 65,
  msgExportToFile = 68, msgExportTo = 69, msgTableName = 71,
};

// Both the id of the last delimiter button and the number of fixed characters below. The
// characters must stand in the order of the captions from msgTab on, since one index serves both.
constexpr int kOtherSymbol = 4;
const char kSeparatorChars[] = {'\t', ';', ',', ' '};

// The delimiter is one character of the export's code page: a character
// that takes more than one byte there cannot be one.
class SymbolValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Counts the bytes after conversion, not the characters typed. Empty input is accepted, so the
  // field can be cleared.
  State validate(QString& input, int&) const override {
    return FromQString(input).size() <= 1 ? Acceptable : Invalid;
  }
};

}  // namespace

TfrmExportDlg::TfrmExportDlg(TKorvantaMonitor& monitor, QWidget* parent)
    : QDialog(parent), monitor_(monitor) {
  setObjectName("frmExportDlg");
  auto text = [&](int id) { return ToQString(monitor_.GetLanguageString(id)); };
  setWindowTitle(text(msgSetupCaption));

  rgTableType = new QGroupBox(text(msgTableTypeGroup), this);
  rgTableType->setObjectName("rgTableType");
  tableTypes = new QButtonGroup(this);
  // Installed empty as the group box's layout; FillTableTypes fetches it from there and relies on
  // it being a QGridLayout.
  new QGridLayout(rgTableType);

  lblFileName = new QLabel(text(msgExportToFile), this);
  lblFileName->setObjectName("lblFileName");
  edFileName = new QLineEdit(this);
  edFileName->setObjectName("edFileName");
  lblFileName->setBuddy(edFileName);
  btnOpenDlg = new QToolButton(this);
  btnOpenDlg->setObjectName("btnOpenDlg");
  btnOpenDlg->setText("...");

  lblCharacterSet = new QLabel(text(msgFileOrigin), this);
  lblCharacterSet->setObjectName("lblCharacterSet");
  cbCharacterSet = new QComboBox(this);
  cbCharacterSet->setObjectName("cbCharacterSet");
  cbCharacterSet->addItems({"ANSI (Windows)", "ASCII (MS_DOS)"});
  lblCharacterSet->setBuddy(cbCharacterSet);

  rgSeparator = new QGroupBox(text(msgDelimiterGroup), this);
  rgSeparator->setObjectName("rgSeparator");
  separators = new QButtonGroup(this);
  edSymbol = new QLineEdit(this);
  edSymbol->setObjectName("edSymbol");
  // This limits the characters and the validator limits the bytes: a single character can still
  // convert to two bytes.
  edSymbol->setMaxLength(1);
  edSymbol->setValidator(new SymbolValidator(edSymbol));
  edSymbol->setFixedWidth(edSymbol->fontMetrics().horizontalAdvance("MM") + 16);
  auto* separatorLayout = new QGridLayout(rgSeparator);
  for (int i = 0; i <= kOtherSymbol; ++i) {
    auto* item = new QRadioButton(text(msgTab + i), rgSeparator);
    separators->addButton(item, i);
    // The fixed delimiters span both columns; the last row shares its line with the symbol's edit
    // field.
    if (i < kOtherSymbol) {
      separatorLayout->addWidget(item, i, 0, 1, 2);
    } else {
      separatorLayout->addWidget(item, i, 0);
      separatorLayout->addWidget(edSymbol, i, 1, Qt::AlignLeft);
    }
  }

  cbAddTitle = new QCheckBox(text(msgIncludeTitles), this);
  cbAddTitle->setObjectName("cbAddTitle");
  cbFixed = new QCheckBox(text(msgFixed), this);
  cbFixed->setObjectName("cbFixed");
  cbSelectedRecord = new QCheckBox(text(msgSelectedRecords), this);
  cbSelectedRecord->setObjectName("cbSelectedRecord");
  cbBlankIfZero = new QCheckBox(text(msgBlankIfZero), this);
  cbBlankIfZero->setObjectName("cbBlankIfZero");

  btnOk = new QPushButton(text(msgOk), this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton(text(msgCancel), this);
  btnCancel->setObjectName("btnCancel");

  exportTo_ = monitor_.GetLanguageString(msgExportTo);
  fileExists_ = monitor_.GetLanguageString(msgFileExists);
  tableNameCaption_ = monitor_.GetLanguageString(msgTableName);
  // The text serves as a label and, without its colon, as the caption of the table name prompt:
  // "Name:" becomes "Name".
  if (!tableNameCaption_.empty() && tableNameCaption_.back() == ':') tableNameCaption_.pop_back();

  // The types on the left; the file and its settings on the right, in the
  // order a user goes through them; the buttons below.
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(edFileName, 1);
  fileRow->addWidget(btnOpenDlg);
  auto* originRow = new QHBoxLayout;
  originRow->addWidget(lblCharacterSet);
  originRow->addWidget(cbCharacterSet, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(lblFileName);
  right->addLayout(fileRow);
  right->addLayout(originRow);
  right->addWidget(rgSeparator);
  for (QCheckBox* box : {cbAddTitle, cbFixed, cbSelectedRecord, cbBlankIfZero})
    right->addWidget(box);
  right->addStretch(1);
  auto* body = new QHBoxLayout;
  body->addWidget(rgTableType, 1);
  body->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addLayout(buttons);

  // idClicked comes from clicks, not from setChecked, so code that checks a button must call the
  // handler itself, as ShowExportDialog does.
  connect(tableTypes, &QButtonGroup::idClicked, this, [this] { rgTableTypeClick(); });
  connect(separators, &QButtonGroup::idClicked, this, [this] { rgSeparatorClick(); });
  connect(edFileName, &QLineEdit::textChanged, this, [this] { edFileNameChange(); });
  connect(btnOpenDlg, &QToolButton::clicked, this, [this] { btnOpenDlgClick(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Adds one radio button for each format in the set, in enum order, and returns false if there is
// none. It adds to what the group already holds, so it is meant to run once per dialog.
bool TfrmExportDlg::FillTableTypes(TExportFormatTypes formats) {
  auto* grid = static_cast<QGridLayout*>(rgTableType->layout());
  std::vector<int> offered;
  for (int t = 0; t < kTableTypeCount; ++t)
    if (formats.contains(static_cast<TTableTypeExport>(t))) offered.push_back(t);
  // Two columns once the list grows long, filled down first.
  const int rows = offered.size() > 10 ? static_cast<int>(offered.size() + 1) / 2
                                       : static_cast<int>(offered.size());
  // With 11 formats there are 6 rows, so i = 7 lands in row 1 of column 1. An empty list makes
  // rows 0, but then the loop does not run and nothing is divided by it.
  for (std::size_t i = 0; i < offered.size(); ++i) {
    const int t = offered[i];
    auto* item = new QRadioButton(
        ToQString(monitor_.GetLanguageString(msgFirstTableTypeCaption + t)), rgTableType);
    item->setProperty("tableType", t);
    tableTypes->addButton(item, t);
    grid->addWidget(item, static_cast<int>(i) % rows, static_cast<int>(i) / rows);
  }
  return !offered.empty();
}

TTableTypeExport TfrmExportDlg::SelectedType() const {
  // checkedId is -1 while no button is checked; text is the fallback.
  const int id = tableTypes->checkedId();
  return id >= 0 ? static_cast<TTableTypeExport>(id) : teText;
}

void TfrmExportDlg::SelectType(TTableTypeExport type) {
  // A format that is not offered has no button, and the current choice then stays.
  if (QAbstractButton* item = tableTypes->button(type)) item->setChecked(true);
}

int TfrmExportDlg::SelectedSeparator() const { return separators->checkedId(); }

// Adapts the controls to the chosen format. The separator group must be enabled or disabled before
// rgSeparatorClick runs, because that handler reads the group's state. Disabling a box does not
// clear it, so its check mark survives a change of format and is still read back at the end.
void TfrmExportDlg::rgTableTypeClick() {
  const TTableTypeExport t = SelectedType();
  edFileName->setEnabled(t != teClipboard);
  btnOpenDlg->setEnabled(t != teClipboard);
  rgSeparator->setEnabled(t == teText || t == teClipboard);
  const bool table = t == teParadox || t == teDBase;
  cbAddTitle->setEnabled(!table);
  cbCharacterSet->setEnabled(!table);
  lblCharacterSet->setEnabled(!table);
  rgSeparatorClick();
  // The name follows the format's extension. An empty field is left alone, or it would turn into a
  // bare extension.
  if (!edFileName->text().isEmpty())
    edFileName->setText(FileNameToQString(
        ChangeFileExt(FileNameFromQString(edFileName->text()), GetTableTypeExt(t))));
  // Needed even though setText can trigger it: with an empty or unchanged name no signal comes,
  // yet a switch to or from the clipboard changes whether OK is allowed.
  edFileNameChange();
}

void TfrmExportDlg::rgSeparatorClick() {
  const bool separatorOn = rgSeparator->isEnabled();
  // Fixed width applies to text files only; a clipboard export has the separators but not this
  // box.
  cbFixed->setEnabled(separatorOn && SelectedType() == teText);
  edSymbol->setEnabled(separatorOn && SelectedSeparator() == kOtherSymbol);
}

void TfrmExportDlg::edFileNameChange() {
  // A clipboard export has no file, so no name is needed to confirm it.
  btnOk->setEnabled(!edFileName->text().isEmpty() || SelectedType() == teClipboard);
}

void TfrmExportDlg::btnOpenDlgClick() {
  const TTableTypeExport t = SelectedType();
  // The extension is used twice: in the filter, where a caption "X" with ".abc" gives "X|*.abc",
  // and on the chosen name, whose own extension it replaces.
  const std::string ext = GetTableTypeExt(t);
  std::string filter;
  if (QAbstractButton* item = tableTypes->checkedButton())
    filter = FromQString(item->text()) + "|*" + ext;
  std::string fileName = FileNameFromQString(edFileName->text());
  if (PromptForFileName(nullptr, ext, filter, false, fileName, exportTo_, ""))
    edFileName->setText(FileNameToQString(ChangeFileExt(fileName, ext)));
}

void TfrmExportDlg::btnOkClick() {
  const TTableTypeExport t = SelectedType();
  // This format asks for a table name instead of checking for an existing file. The prompt edits a
  // copy, so cancelling it keeps both TableName and the dialog as they were.
  if (t == teAccess) {
    std::string name = TableName;
    if (!Services().InputQuery(tableNameCaption_, MessageText(msgTableName), name)) return;
    TableName = name;
    accept();
    return;
  }
  const std::string fileName = FileNameFromQString(edFileName->text());
  // Anything but Yes returns to the open dialog, where another name can be chosen. The clipboard
  // has no file to overwrite.
  if (t != teClipboard && FileExists(fileName) &&
      Services().MessageBox(Format(fileExists_, {fileName}), "", mtWarning, {mbYes, mbNo}) != mrYes)
    return;
  accept();
}

// ----------------------------------------------------------------- driver

bool ShowExportDialog(TKorvantaMonitor& monitor, std::string& fileName, std::string& tableName,
                      TTableTypeExport& tableType, TCharacterSet& characterSet, char& separator,
                      bool& addTitle, bool& fixed, bool& blankIfZero, int& selectionMode) {
  // The parameters are both input and output. They are written only after the dialog was accepted;
  // with no format to offer or on cancel the result is false and they keep their values.
  TfrmExportDlg dlg(monitor, QApplication::activeWindow());
  if (!dlg.FillTableTypes(monitor.Formats())) return false;
  // Checks the first format so that one is chosen even if the caller's type is not offered.
  // front() relies on FillTableTypes having returned true.
  dlg.tableTypes->buttons().front()->setChecked(true);
  dlg.SelectType(tableType);

  dlg.cbCharacterSet->setCurrentIndex(characterSet == csASCII_MSDOS ? 1 : 0);
  // Any character not in the table counts as the other symbol: ';' selects button 1, while '#'
  // selects button 4 and goes into the edit field. '\0' selects button 4 with the field empty.
  int sep = kOtherSymbol;
  for (int i = 0; i < kOtherSymbol; ++i)
    if (separator == kSeparatorChars[i]) sep = i;
  dlg.separators->button(sep)->setChecked(true);
  if (sep == kOtherSymbol && separator != '\0')
    dlg.edSymbol->setText(ToQString(std::string(1, separator)));
  if (!fileName.empty()) dlg.edFileName->setText(FileNameToQString(fileName));
  dlg.TableName = tableName;
  dlg.cbAddTitle->setChecked(addTitle);
  dlg.cbFixed->setChecked(fixed);

  // Has to follow the setting of type and file name: it sets the enabled states for them and gives
  // the name the type's extension.
  dlg.rgTableTypeClick();
  dlg.rgSeparatorClick();
  dlg.cbSelectedRecord->setChecked(selectionMode == 1);
  dlg.cbBlankIfZero->setChecked(blankIfZero);

  if (dlg.exec() != QDialog::Accepted) return false;
  fileName = FileNameFromQString(dlg.edFileName->text());
  tableName = dlg.TableName;
  tableType = dlg.SelectedType();
  characterSet = dlg.cbCharacterSet->currentIndex() == 1 ? csASCII_MSDOS : csANSI_WINDOWS;
  sep = dlg.SelectedSeparator();
  if (sep >= 0 && sep < kOtherSymbol) {
    separator = kSeparatorChars[sep];
  } else {
    const std::string symbol = FromQString(dlg.edSymbol->text());
    // An empty field gives '\0', which shows as an empty field again the next time.
    separator = symbol.empty() ? '\0' : symbol[0];
  }
  addTitle = dlg.cbAddTitle->isChecked();
  fixed = dlg.cbFixed->isChecked();
  blankIfZero = dlg.cbBlankIfZero->isChecked();
  // Only mode 1 shows as checked; after OK, any other mode comes back as 0 if the box was left
  // unchecked.
  if (dlg.cbSelectedRecord->isEnabled()) selectionMode = dlg.cbSelectedRecord->isChecked() ? 1 : 0;
  return true;
}

void InstallExportDialog() {
  // The fields of v are passed by reference, so an accepted dialog updates the caller's values in
  // place.
  SetExportDialog([](TKorvantaMonitor& monitor, TKVTExportDialogValues& v) {
    return ShowExportDialog(monitor, v.FileName, v.TableName, v.TableType, v.CharacterSet,
                            v.Separator, v.AddTitle, v.Fixed, v.BlankIfZero, v.SelectionMode);
  });
}

}  // namespace kvt
