// The export monitor's one-page setup dialog: table type, output file, file
// origin, field delimiter and four switches, with OK and Cancel. All texts
// come from the monitor's messages (its OnGetLanguageString may replace
// them). TKorvantaMonitor::Execute(true) shows it once InstallExportDialog
// has run (InstallQtServices does that).
#pragma once

#include <QDialog>
#include <string>

#include "korvanta/KVT2BDE.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kvt {

class TfrmExportDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmExportDlg(TKorvantaMonitor& monitor, QWidget* parent = nullptr);

  // One radio item per offered type, in type order; False when none is.
  bool FillTableTypes(TExportFormatTypes formats);
  // The type of the selected item (teText when none is selected).
  TTableTypeExport SelectedType() const;
  void SelectType(TTableTypeExport type);
  // 0 Tab, 1 Semicolon, 2 Comma, 3 Space, 4 Other symbol.
  int SelectedSeparator() const;

  // The handlers.
  void rgTableTypeClick();
  void rgSeparatorClick();
  void edFileNameChange();
  void btnOpenDlgClick();
  void btnOkClick();

  // The table name being edited (asked for by OK for a desktop database).
  std::string TableName;

  QGroupBox* rgTableType;
  QButtonGroup* tableTypes;
  QLabel* lblFileName;
  QLineEdit* edFileName;
  QToolButton* btnOpenDlg;
  QLabel* lblCharacterSet;
  QComboBox* cbCharacterSet;
  QGroupBox* rgSeparator;
  QButtonGroup* separators;
  QLineEdit* edSymbol;
  QCheckBox* cbAddTitle;
  QCheckBox* cbFixed;
  QCheckBox* cbSelectedRecord;
  QCheckBox* cbBlankIfZero;
  QPushButton* btnOk;
  QPushButton* btnCancel;

 private:
  TKorvantaMonitor& monitor_;
  // Kept for the handlers: the file dialog's title, the replace question and
  // the caption of the table-name question.
  std::string exportTo_, fileExists_, tableNameCaption_;
};

// Shows the dialog with these values; True when the user confirmed, with the
// values updated. False, without a window, when Monitor offers no type.
bool ShowExportDialog(TKorvantaMonitor& monitor, std::string& fileName, std::string& tableName,
                      TTableTypeExport& tableType, TCharacterSet& characterSet, char& separator,
                      bool& addTitle, bool& fixed, bool& blankIfZero, int& selectionMode);

// Makes ShowExportDialog the dialog of TKorvantaMonitor::Execute(true); the
// Qt services do it while the application object lives.
void InstallExportDialog();

}  // namespace kvt
