// TfrmKorvantaDemo: the main window of the demo program. The user picks a
// database (by alias or by folder) and one of its tables, sees the rows in a
// data grid, chooses one of the export components in a radio group, sets a
// few common options and presses "Export It!". The window holds the table,
// the grid and one instance of every component it demonstrates, all wired
// to the same data; each component writes its file into the current folder.
//
// Controls carry their names as object names (pnlLeft, rbAlias, cbAlias,
// lbTables, DBGrid, rbExportFormat, btnExport ...), so that tests and
// screenshots find them.
#pragma once

#include <QWidget>
#include <set>
#include <string>
#include <vector>

#include "korvanta/DB.h"
#include "korvanta/DBTables.h"
#include "korvanta/KVT2BDE.h"
#include "korvanta/KVT2CLP.h"
#include "korvanta/KVT2DIF.h"
#include "korvanta/KVT2HTML.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/KVT2RTF.h"
#include "korvanta/KVT2SQL.h"
#include "korvanta/KVT2SYLK.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/KVT2WKS.h"
#include "korvanta/KVT2WQ.h"
#include "korvanta/KVT2XLS.h"
#include "korvanta/KVT2XML.h"
#include "korvanta/ui/KVTWiz.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kvt {

class TDBGridView;
class TDBNavigator;
class TRadioGroup;

class TfrmKorvantaDemo : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmKorvantaDemo(QWidget* parent = nullptr);
  ~TfrmKorvantaDemo() override;

  // The handlers.
  void FormCreate();
  void cbAliasChange();
  void edDirectoryExit();
  void rbAliasClick();
  void rbDirectoryClick();
  void lbTablesClick();
  void rbExportFromGridClick();
  void btnExportDSClick();
  void btnAboutClick();
  // The cell handler "Use a custom drawing" installs: a paid amount above
  // 5000 gets a red background.
  void AmountInRed(TObject* Sender, TField* Field, std::string& Text, TFont& AFont,
                   TAlignment& Alignment, TColor& Background, TCellType& CellType);

  // What an item of rbExportFormat runs: the component, and for the text
  // writers whether it writes fixed-width text.
  struct TExportItem {
    const char* Text;
    TKorvantaBaseComponent* Component;
    bool Fixed;
  };
  const std::vector<TExportItem>& ExportItems() const { return items_; }

  // The data. Declared before the components, which refer to them, so that
  // the components go first.
  TTable tblDemoExport{nullptr};
  TDataSource dSrcDemoExport{nullptr};
  TDBGrid DBGrid{nullptr};  // what the view shows and a grid export reads

  // The demonstrated components, in the order of the radio group.
  TKVTWizardDlg KVTWizardDlg{nullptr};
  TKorvantaMonitor KorvantaMonitor{nullptr};
  TKorvantaToXLS KorvantaToXLS{nullptr};
  TKorvantaToExcel KorvantaToExcel{nullptr};
  TKorvantaToWord KorvantaToWord{nullptr};
  TKorvantaToText KorvantaToText{nullptr};
  TKorvantaToHTML KorvantaToHTML{nullptr};
  TKorvantaToSYLK KorvantaToSYLK{nullptr};
  TKorvantaToDIF KorvantaToDIF{nullptr};
  TKorvantaToBDE KorvantaToBDE{nullptr};
  TKorvantaToWKS KorvantaToWKS{nullptr};
  TKorvantaToQuattro KorvantaToQuattro{nullptr};
  TKorvantaToSQL KorvantaToSQL{nullptr};
  TKorvantaToXML KorvantaToXML{nullptr};
  TKorvantaToAccess KorvantaToAccess{nullptr};
  TKorvantaToClipboard KorvantaToClipboard{nullptr};
  TKorvantaToRTF KorvantaToRTF{nullptr};

  // The controls.
  QWidget* pnlLeft;
  QRadioButton* rbAlias;
  QRadioButton* rbDirectory;
  QComboBox* cbAlias;
  QLineEdit* edDirectory;
  QListWidget* lbTables;
  QWidget* pnlGrid;
  TDBNavigator* DBNavigator;
  TDBGridView* DBGridView;  // object name "DBGrid"
  QGroupBox* gbExport;
  TRadioGroup* rbExportFormat;
  QCheckBox* cbAnimatedStatus;
  QCheckBox* cbBlankIfZero;
  QCheckBox* cbFieldMask;
  QCheckBox* cbMerge;
  QCheckBox* cbCustomDrawing;
  QLabel* lblCustomDrawing;
  QRadioButton* rbExportFromGrid;
  QCheckBox* cbSelectedRecords;
  QRadioButton* cbExportFromDataset;
  QPushButton* btnAbout;
  QPushButton* btnExport;

 private:
  void CreateControls();
  // The settings the components start with.
  void SetUpComponents();
  void FillAliasList();
  void FillTableList();
  // Runs Item with the window's options.
  void RunExport(const TExportItem& item);
  // An error of the database layer or of a run, in a message box.
  static void ShowError(const std::string& text);

  std::vector<TExportItem> items_;
  // The components whose soColorsFonts is there for custom drawing only.
  std::set<TKorvantaBaseComponent*> colorsForDrawing_;
};

}  // namespace kvt
