/*
 * Builds a window that browses database tables and exports the open one through a component picked
 * in a radio group. Choosing an alias or leaving the folder field closes the shared table, renames
 * its database and refills the table list; picking a table opens it for the grid, the navigator
 * and the components alike. The export button looks up the chosen row of items_ and hands it to
 * RunExport, which copies the check boxes into the component before starting it. The constructor
 * creates the controls and the items before it fills any list, since the lists need both.
 */
#include "frmKorvantaDemo.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "korvanta/ExCnst.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Services.h"
#include "korvanta/SysUtils.h"
#include "korvanta/ui/DBGridView.h"
#include "korvanta/ui/DBNavigator.h"
#include "korvanta/ui/QtConvert.h"
#include "korvanta/ui/RadioGroup.h"

namespace kvt {

namespace {

constexpr const char* kIndustryTable = "INDUSTRY.DBF";

// Returns the pointer it was given, so that creating, naming and storing a widget fit in one
// expression while the member keeps its concrete type without a cast.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

}  // namespace

TfrmKorvantaDemo::TfrmKorvantaDemo(QWidget* parent) : QWidget(parent) {
  setObjectName("frmKorvantaDemo");
  setWindowTitle("Korvanta suite v4.50: Demo Application");
  // Set before CreateControls because child widgets inherit it: the small label font and the size
  // hint used below are worked out from it.
  setFont(QFont("Arial", 8));
  dSrcDemoExport.SetDataSet(&tblDemoExport);
  DBGrid.SetDataSource(&dSrcDemoExport);
  DBGrid.SetName("DBGrid");
  CreateControls();
  SetUpComponents();
  // The entries follow the order of items_, as btnExportDSClick uses the selected index directly
  // as an index into that vector.
  for (const TExportItem& item : items_) rbExportFormat->AddItem(item.Text);
  rbExportFormat->SetItemIndex(0);
  FormCreate();
  // The designed size, or what the controls need in the desktop's fonts;
  // within the screen (the frame's title bar left room), centred on it.
  QSize wanted = sizeHint().expandedTo(QSize(545, 485));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // An available area of 800 by 480 leaves 784 by 432, so a wanted size of 545 by 485 becomes
    // 545 by 432.
    resize(wanted.boundedTo(area.size() - QSize(16, 48)));
    QRect frame(QPoint(), size());
    frame.moveCenter(area.center());
    move(frame.topLeft());
  } else {
    resize(wanted);
  }
}

// Only direct children are listed, since each deletes its own children; a recursive list would
// hold pointers already freed. It has to happen in this body: QWidget would delete the children
// only after the members, and so the table and DBGrid, are gone.
TfrmKorvantaDemo::~TfrmKorvantaDemo() {
  // The grid view and the navigator follow the data source: they go before
  // the data they are linked to.
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
}

// Signals are connected at the end, so the initial setChecked calls run no handler. That is why
// edDirectory is disabled by hand here, in the state rbAliasClick would give it.
void TfrmKorvantaDemo::CreateControls() {
  // ------------------------------------------------ database and table
  pnlLeft = Named(new QWidget(this), "pnlLeft");
  pnlLeft->setFixedWidth(185);
  rbAlias = Named(new QRadioButton("Alias", pnlLeft), "rbAlias");
  rbDirectory = Named(new QRadioButton("Path", pnlLeft), "rbDirectory");
  cbAlias = Named(new QComboBox(pnlLeft), "cbAlias");
  edDirectory = Named(new QLineEdit(pnlLeft), "edDirectory");
  edDirectory->setPlaceholderText("a folder of tables");
  lbTables = Named(new QListWidget(pnlLeft), "lbTables");
  lbTables->setFixedWidth(170);
  lbTables->setMinimumHeight(225);
  auto* left = new QGridLayout(pnlLeft);
  left->setContentsMargins(6, 6, 6, 6);
  left->addWidget(rbAlias, 0, 0);
  left->addWidget(cbAlias, 0, 1);
  left->addWidget(rbDirectory, 1, 0);
  left->addWidget(edDirectory, 1, 1);
  left->addWidget(lbTables, 2, 0, 1, 2);
  left->setRowStretch(2, 1);
  rbAlias->setChecked(true);
  edDirectory->setEnabled(false);

  // ------------------------------------------------------- export options
  gbExport = Named(new QGroupBox(" Export options ", this), "gbExport");
  rbExportFormat = Named(new TRadioGroup(gbExport, 2), "rbExportFormat");
  rbExportFormat->setTitle(" Export component/File format ");
  cbAnimatedStatus = Named(new QCheckBox("Show the animated status dialog", gbExport),
                           "cbAnimatedStatus");
  cbAnimatedStatus->setChecked(true);
  cbBlankIfZero = Named(new QCheckBox("Zero values Exports As Blank", gbExport), "cbBlankIfZero");
  cbFieldMask = Named(new QCheckBox("Use a field masks of fields", gbExport), "cbFieldMask");
  cbFieldMask->setChecked(true);
  cbMerge = Named(new QCheckBox("Merge data in existing file/table", gbExport), "cbMerge");
  cbCustomDrawing = Named(new QCheckBox("Use a custom drawing", gbExport), "cbCustomDrawing");
  lblCustomDrawing = Named(new QLabel("(export the Order's Amount in red color for amount "
                                      "greater than $5000) Click on Orders table.",
                                      gbExport),
                           "lblCustomDrawing");
  lblCustomDrawing->setWordWrap(true);
  QFont small = lblCustomDrawing->font();
  // The form's 8 points give 7.2 here. The sum needs a font sized in points, as one sized in
  // pixels reports -1.
  small.setPointSizeF(small.pointSizeF() * 0.9);
  lblCustomDrawing->setFont(small);
  // As wide as the check boxes above it: a narrower guess would make the
  // wrapped text, and with it the whole frame, taller than it is.
  lblCustomDrawing->setMinimumWidth(cbMerge->sizeHint().width());
  rbExportFromGrid = Named(new QRadioButton("Export a data from DBGrid", gbExport),
                           "rbExportFromGrid");
  rbExportFromGrid->setChecked(true);
  cbSelectedRecords = Named(new QCheckBox("export a selected records only", gbExport),
                            "cbSelectedRecords");
  cbExportFromDataset = Named(new QRadioButton("Export a data from Dataset", gbExport),
                              "cbExportFromDataset");
  auto* origin = new QButtonGroup(gbExport);
  origin->addButton(rbExportFromGrid);
  origin->addButton(cbExportFromDataset);
  btnAbout = Named(new QPushButton("About Korvanta", gbExport), "btnAbout");
  btnExport = Named(new QPushButton("Export It!", gbExport), "btnExport");
  btnExport->setDefault(true);

  auto* options = new QVBoxLayout;
  options->setSpacing(2);
  // The casts give the braced list a single element type, which could not be deduced from check
  // box and label pointers mixed.
  for (QWidget* w : {static_cast<QWidget*>(cbAnimatedStatus), static_cast<QWidget*>(cbBlankIfZero),
                     static_cast<QWidget*>(cbFieldMask), static_cast<QWidget*>(cbMerge),
                     static_cast<QWidget*>(cbCustomDrawing),
                     static_cast<QWidget*>(lblCustomDrawing)})
    options->addWidget(w);
  options->addStretch(1);
  auto* source = new QVBoxLayout;
  source->setSpacing(2);
  source->addWidget(rbExportFromGrid);
  auto* indented = new QHBoxLayout;
  indented->addSpacing(18);
  indented->addWidget(cbSelectedRecords);
  source->addLayout(indented);
  source->addWidget(cbExportFromDataset);
  source->addStretch(1);
  source->addWidget(btnAbout);
  source->addWidget(btnExport);
  auto* below = new QHBoxLayout;
  below->addLayout(options, 1);
  below->addLayout(source);
  auto* exportBox = new QVBoxLayout(gbExport);
  exportBox->setContentsMargins(6, 6, 6, 6);
  exportBox->addWidget(rbExportFormat);
  exportBox->addLayout(below, 1);

  // ----------------------------------------------------------- the grid
  pnlGrid = Named(new QWidget(this), "pnlGrid");
  pnlGrid->setMinimumHeight(160);
  // The table list expands too: the grid takes what the window grows by.
  pnlGrid->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  lbTables->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  DBNavigator = Named(new TDBNavigator(pnlGrid), "DBNavigator");
  DBNavigator->SetFlat(true);
  DBNavigator->SetDataSource(&dSrcDemoExport);
  // The view shows the DBGrid member, the same object SetCommon gives the components, so the
  // screen and a grid export share one grid.
  DBGridView = Named(new TDBGridView(&DBGrid, pnlGrid), "DBGrid");
  DBGridView->SetEditing(true);
  DBGridView->SetIndicator(true);
  DBGridView->SetMultiSelect(true);
  DBGridView->SetConfirmDelete(true);
  DBGridView->setMinimumHeight(130);
  TFont title;
  title.SetColor(clNavy);
  DBGridView->SetTitleFont(title);
  auto* grid = new QVBoxLayout(pnlGrid);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(2);
  grid->addWidget(DBNavigator, 0, Qt::AlignLeft);
  grid->addWidget(DBGridView, 1);

  auto* top = new QHBoxLayout;
  top->addWidget(pnlLeft);
  top->addWidget(gbExport, 1);
  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(4, 4, 4, 4);
  window->addLayout(top);
  window->addWidget(pnlGrid, 1);

  // QComboBox::activated reports a user's choice, not a call of setCurrentIndex, so FillAliasList
  // calls cbAliasChange itself.
  connect(cbAlias, &QComboBox::activated, this, [this] { cbAliasChange(); });
  connect(edDirectory, &QLineEdit::editingFinished, this, [this] { edDirectoryExit(); });
  // The button that goes off is toggled too; the test lets just the newly chosen one act.
  connect(rbAlias, &QRadioButton::toggled, this, [this](bool on) {
    if (on) rbAliasClick();
  });
  connect(rbDirectory, &QRadioButton::toggled, this, [this](bool on) {
    if (on) rbDirectoryClick();
  });
  connect(lbTables, &QListWidget::currentRowChanged, this, [this] {
    if (!lbTables->signalsBlocked()) lbTablesClick();
  });
  connect(rbExportFromGrid, &QRadioButton::toggled, this, [this] { rbExportFromGridClick(); });
  connect(btnExport, &QPushButton::clicked, this, [this] { btnExportDSClick(); });
  connect(btnAbout, &QPushButton::clicked, this, [this] { btnAboutClick(); });
}

// ------------------------------------------------------------ handlers

void TfrmKorvantaDemo::FormCreate() { FillAliasList(); }

void TfrmKorvantaDemo::FillAliasList() {
  TStringList names;
  try {
    GetAliasNames(&names);
  } catch (const std::exception& e) {
    // A broken alias file still leaves the sample tables to show.
    ShowError(e.what());
    // Names may have been added before the exception; clearing leaves KVTDemoAlias as the one
    // entry.
    names.Clear();
    names.Add(KVTDemoAlias);
  }
  cbAlias->clear();
  for (int i = 0; i < names.Count(); ++i) cbAlias->addItem(FileNameToQString(names[i]));
  cbAlias->setCurrentIndex(0);
  cbAliasChange();
}

// The database name must be set before FillTableList, which asks the table for it. edDirectoryExit
// takes the same steps with a folder in place of an alias.
void TfrmKorvantaDemo::cbAliasChange() {
  tblDemoExport.Close();
  tblDemoExport.SetDatabaseName(FileNameFromQString(cbAlias->currentText()));
  FillTableList();
}

void TfrmKorvantaDemo::edDirectoryExit() {
  tblDemoExport.Close();
  tblDemoExport.SetDatabaseName(FileNameFromQString(edDirectory->text()));
  FillTableList();
}

void TfrmKorvantaDemo::FillTableList() {
  TStringList tables;
  try {
    GetTableNames(tblDemoExport.DatabaseName(), &tables);
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
  // Without the block, setCurrentRow would already run lbTablesClick, and the table would be
  // opened twice. The single call after the block also covers a list that ends up empty.
  lbTables->blockSignals(true);
  lbTables->clear();
  for (int i = 0; i < tables.Count(); ++i) lbTables->addItem(FileNameToQString(tables[i]));
  const int industry = tables.IndexOf(kIndustryTable);
  // With INDUSTRY.DBF as the third name the row is 2; without it the first row is taken, and an
  // empty list gets -1, meaning no current row.
  lbTables->setCurrentRow(industry >= 0 ? industry : (tables.Count() > 0 ? 0 : -1));
  lbTables->blockSignals(false);
  lbTablesClick();
}

// Closing comes before the test for an item, so an empty list or a failed Open does not leave the
// previous table on view.
void TfrmKorvantaDemo::lbTablesClick() {
  tblDemoExport.Close();
  QListWidgetItem* item = lbTables->currentItem();
  if (!item) return;
  tblDemoExport.SetTableName(FileNameFromQString(item->text()));
  try {
    tblDemoExport.Open();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TfrmKorvantaDemo::rbAliasClick() {
  cbAlias->setEnabled(true);
  edDirectory->setEnabled(false);
}

void TfrmKorvantaDemo::rbDirectoryClick() {
  cbAlias->setEnabled(false);
  edDirectory->setEnabled(true);
}

// Runs when the button goes on and when it goes off, so the state is read from the button.
void TfrmKorvantaDemo::rbExportFromGridClick() {
  cbSelectedRecords->setEnabled(rbExportFromGrid->isChecked());
}

void TfrmKorvantaDemo::btnExportDSClick() {
  const int index = rbExportFormat->ItemIndex();
  if (index >= 0 && index < static_cast<int>(items_.size())) RunExport(items_[index]);
}

void TfrmKorvantaDemo::btnAboutClick() { ShowAbout(); }

// The null test comes before the field is asked for its name. The comparison is strict: 5000 keeps
// its background and 5000.01 turns red. Only Background is written; text, font and alignment stay
// as they came.
void TfrmKorvantaDemo::AmountInRed(TObject*, TField* Field, std::string&, TFont&, TAlignment&,
                                   TColor& Background, TCellType&) {
  if (Field && Field->FieldName() == "AmountPaid" && Field->AsFloat() > 5000)
    Background = TColor(0x0000FF);
}

// ---------------------------------------------------------------- a run

void TfrmKorvantaDemo::RunExport(const TExportItem& item) {
  // The components keep their settings between runs, so each box is written whether it is on or
  // off; otherwise a choice from an earlier run would linger.
  TKorvantaBaseComponent& c = *item.Component;
  c.SetColumnSource(rbExportFromGrid->isChecked() ? csDBGrid : csDataSet);
  c.SetAnimatedStatus(cbAnimatedStatus->isChecked());
  c.SetSelectedRecord(cbSelectedRecords->isChecked());
  c.SetBlankIfZero(cbBlankIfZero->isChecked());
  TKVOptions options = c.Options();
  // These two options follow their boxes, even where SetUpComponents had set them; the others,
  // such as the wizard's soColLines, are carried over from Options().
  for (auto [option, box] : {std::pair{soFieldMask, cbFieldMask}, std::pair{soMergeData, cbMerge}}) {
    if (box->isChecked())
      options.insert(option);
    else
      options.erase(option);
  }
  // A writer draws cell colours only with soColorsFonts: custom drawing
  // turns it on for as long as the box is checked, and a component that had
  // it of its own (the wizard's choice) keeps it afterwards.
  if (cbCustomDrawing->isChecked()) {
    // A component without the option is entered on the first checked run; a second such run finds
    // the option present and leaves the entry alone, and the next unchecked run removes both. The
    // wizard starts with soColorsFonts, so its first run makes no entry.
    if (!options.contains(soColorsFonts)) colorsForDrawing_.insert(&c);
    options.insert(soColorsFonts);
    c.OnGetCellParams = [this](TObject* sender, TField* field, std::string& text, TFont& font,
                               TAlignment& alignment, TColor& background, TCellType& type) {
      AmountInRed(sender, field, text, font, alignment, background, type);
    };
  } else {
    if (colorsForDrawing_.erase(&c) > 0) options.erase(soColorsFonts);
    c.OnGetCellParams = nullptr;
  }
  c.SetOptions(options);

  try {
    if (&c == &KVTWizardDlg) {
      KVTWizardDlg.Execute();
    } else if (&c == &KorvantaMonitor) {
      KorvantaMonitor.Execute(true);
    } else {
      // One KorvantaToText serves both the fixed and the CSV row, so the flag is set before each
      // run; otherwise the CSV row would keep the fixed layout of the run before it.
      if (auto* text = dynamic_cast<TKorvantaToText*>(&c)) text->SetFixed(item.Fixed);
      c.Execute();
    }
  } catch (const std::exception& e) {
    // The wizard lets an error of preparing its run reach its caller.
    ShowError(c.GetLanguageString(msgExportError) + ": " + e.what());
  }
}

// FormCreate can reach this while the window is still being constructed, so the message services
// must be in place by then; main installs them before it creates the window.
void TfrmKorvantaDemo::ShowError(const std::string& text) {
  Services().MessageBox(text, "", mtError, {mbOK});
}

}  // namespace kvt
