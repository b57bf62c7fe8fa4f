// The demo program's main window, driven as a user drives it: the tables of
// the bundled alias and of a folder, the data-origin switches, and exports
// with the items of the radio group, read back from the files they write.
// Each case runs in a current folder of its own, where the components write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "UiTest.h"
#include "WriterFixture.h"
#include "frmKorvantaDemo.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/ui/DBGridView.h"
#include "korvanta/ui/RadioGroup.h"
#include "korvanta/ui/frmExportDlg.h"
#include "korvanta/ui/frmKVTWizard.h"

using namespace kvt;
using kvt::test::ModalWatcher;
using kvt::test::TempDir;
namespace fs = std::filesystem;

namespace {

using kvt::test::TextLines;

// The lines of an export of the orders table that begin a record (a comment
// may break a record over several lines): those that start with an order
// number, then Separator or padding.
std::vector<std::string> OrderLines(const std::vector<std::string>& lines) {
  static const QRegularExpression start("^10[0-9][0-9][; ]");
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (start.match(QString::fromStdString(line)).hasMatch()) out.push_back(line);
  return out;
}

// The cells with a red background in an export of the orders table, as
// "order number,column": read by xlrd (with the cell formats) from a
// worksheet, or by Python's HTML parser from a page.
std::set<std::string> RedCells(const std::string& file) {
  static const char* kReader = R"(
import sys
red = set()
if sys.argv[1].lower().endswith('.xls'):
    import xlrd
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
    sheet = book.sheet_by_index(0)
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            bg = book.xf_list[sheet.cell_xf_index(r, c)].background
            if bg.fill_pattern and book.colour_map.get(bg.pattern_colour_index) == (255, 0, 0):
                red.add((str(int(sheet.cell_value(r, 0))), c))
else:
    from html.parser import HTMLParser
    class Page(HTMLParser):
        rows, row, cell = [], None, None
        def handle_starttag(self, tag, attrs):
            if tag == 'tr': self.row = []; self.rows.append(self.row)
            if tag in ('td', 'th') and self.row is not None:
                self.cell = [dict(attrs).get('bgcolor', '').upper(), '']; self.row.append(self.cell)
        def handle_data(self, data):
            if self.cell is not None: self.cell[1] += data
    page = Page()
    page.feed(open(sys.argv[1], encoding='utf-8').read())
    for row in page.rows:
        for c, (bg, text) in enumerate(row):
            if bg == '#FF0000': red.add((row[0][1].strip(), c))
for number, column in sorted(red): print('%s,%d' % (number, column))
)";
  QProcess python;
  python.start("/usr/bin/python3", {"-c", kReader, QString::fromStdString(file)});
  EXPECT_TRUE(python.waitForFinished(30000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  std::set<std::string> cells;
  for (const std::string& line : TextLines(python.readAllStandardOutput().toStdString()))
    cells.insert(line);
  return cells;
}

struct DemoWindow : ::testing::Test {
  TempDir dir;  // the current folder of the case, and its configuration folder
  fs::path previous = fs::current_path();
  std::unique_ptr<TfrmKorvantaDemo> form;
  std::vector<std::string> boxes;  // texts of the message boxes answered
  // Drives the windows a component shows (wizard, setup dialog).
  std::function<void(QWidget*)> onWindow;
  std::unique_ptr<ModalWatcher> watcher;
  TKVTOfficeSettings savedOffice = OfficeSettings();

  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // The office's own SDK headers trip the undefined-behaviour checks before
    // any of our code runs: the sanitizer build sees the office items without
    // an office (each shows its error), the plain build runs them for real.
    OfficeSettings().ProgramDir = dir.File("no-office");
#endif
    SetAnsiCodePage(65001);
    SetLegacyCodePage(1252);
    fs::current_path(dir.Path());
    // No alias file of the user's: KVTDEMO alone, the sample tables.
    ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    watcher = std::make_unique<ModalWatcher>([this](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        boxes.push_back(box->text().toStdString());
        QTimer::singleShot(0, box, [box] { box->defaultButton()->click(); });
      } else if (onWindow && !w->inherits("kvt::TfrmKVTProcess")) {
        QTimer::singleShot(0, w, [this, w] { onWindow(w); });
      }
      return true;
    });
    form = std::make_unique<TfrmKorvantaDemo>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  void TearDown() override {
    form.reset();
    watcher.reset();
    fs::current_path(previous);
    ::unsetenv("XDG_CONFIG_HOME");
    OfficeSettings() = savedOffice;
  }

  void Choose(const QString& table) {
    const auto found = form->lbTables->findItems(table, Qt::MatchFixedString);
    ASSERT_EQ(found.size(), 1) << table.toStdString();
    QTest::mouseClick(form->lbTables->viewport(), Qt::LeftButton, {},
                      form->lbTables->visualItemRect(found.front()).center());
    ASSERT_EQ(form->tblDemoExport.TableName(), table.toStdString());
  }
  void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Chooses Item in the radio group and presses "Export It!"; the run's
  // outcome.
  TKVTExportResult Export(int item) {
    Click(form->rbExportFormat->Item(item));
    EXPECT_EQ(form->rbExportFormat->ItemIndex(), item);
    Click(form->btnExport);
    return form->ExportItems()[item].Component->ExportResult();
  }
  std::vector<std::string> FileLines(const std::string& name) {
    return TextLines(ReadFileBytes(name));
  }
};

const char* const kItems[] = {
    "TKVTWizardDlg",        "TKorvantaMonitor",   "TKorvantaToXLS",         "TKorvantaToExcel",
    "TKorvantaToWord",      "TKorvantaToText (fixed)", "TKorvantaToText (CSV)", "TKorvantaToHtml",
    "TKorvantaToSYLK",      "TKorvantaToDIF",     "TKorvantaToBDE",         "TKorvantaToWKS",
    "TKorvantaToQuattro",   "TKorvantaToSQL",     "TKorvantaToXML",         "TKorvantaToAccess",
    "TKorvantaToClipboard", "TKorvantaToRTF",
};
constexpr int kWizard = 0, kExcel = 3, kWord = 4, kFixed = 5, kCSV = 6, kHTML = 7, kClipboard = 16;

}  // namespace

TEST_F(DemoWindow, OpensOnTheBundledAliasWithIndustryInTheGrid) {
  for (const char* name :
       {"pnlLeft", "rbAlias", "rbDirectory", "cbAlias", "edDirectory", "lbTables", "pnlGrid",
        "DBNavigator", "DBGrid", "gbExport", "rbExportFormat", "cbAnimatedStatus",
        "cbBlankIfZero", "cbFieldMask", "cbMerge", "cbCustomDrawing", "lblCustomDrawing",
        "rbExportFromGrid", "cbSelectedRecords", "cbExportFromDataset", "btnAbout", "btnExport"})
    EXPECT_TRUE(form->findChild<QWidget*>(name)) << name;
  EXPECT_EQ(form->windowTitle(), "Korvanta suite v4.50: Demo Application");
  ASSERT_EQ(form->rbExportFormat->Count(), 18);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(form->rbExportFormat->Item(i)->text(), kItems[i]);
  EXPECT_EQ(form->rbExportFormat->ItemIndex(), 0);

  EXPECT_EQ(form->cbAlias->currentText(), "KVTDEMO");
  EXPECT_TRUE(form->cbAlias->isEnabled());
  EXPECT_FALSE(form->edDirectory->isEnabled());
  ASSERT_TRUE(form->lbTables->currentItem());
  EXPECT_EQ(form->lbTables->currentItem()->text(), "INDUSTRY.DBF");
  EXPECT_GT(form->lbTables->count(), 1);
  ASSERT_TRUE(form->tblDemoExport.Active());
  EXPECT_EQ(form->tblDemoExport.TableName(), "INDUSTRY.DBF");
  QAbstractItemModel* grid = form->DBGridView->model();
  EXPECT_EQ(grid->rowCount(), 8);
  EXPECT_EQ(grid->headerData(1, Qt::Horizontal).toString(), "IndName");
  EXPECT_EQ(grid->index(0, 1).data().toString(), "Brewing");
  EXPECT_TRUE(boxes.empty());

  // "Path" trades the two boxes without reloading anything.
  Click(form->rbDirectory);
  EXPECT_FALSE(form->cbAlias->isEnabled());
  EXPECT_TRUE(form->edDirectory->isEnabled());
  EXPECT_EQ(form->tblDemoExport.TableName(), "INDUSTRY.DBF");
  Click(form->rbAlias);
  EXPECT_TRUE(form->cbAlias->isEnabled());
  EXPECT_FALSE(form->edDirectory->isEnabled());

  Click(form->btnAbout);
  ASSERT_EQ(boxes.size(), 1u);
  for (const char* component : {"TKorvantaToXLS", "TKorvantaToExcel", "TKorvantaMonitor", "TKVTWizardDlg"})
    EXPECT_NE(boxes[0].find(component), std::string::npos) << component;
}

TEST_F(DemoWindow, AFolderWithoutIndustryOpensItsFirstTableAndAMissingOneSaysSo) {
  const fs::path folder = fs::path(dir.Path()) / "tables";
  fs::create_directory(folder);
  const fs::path demo = DemoDatabasePath();
  for (const char* file : {"PARTS.DBF", "PARTS.fpt", "CUSTOMERS.DBF", "CUSTOMERS.fpt"})
    fs::copy_file(demo / file, folder / file);

  Click(form->rbDirectory);
  form->edDirectory->setFocus();
  QTest::keyClicks(form->edDirectory, QString::fromStdString(folder.string()));
  QTest::keyClick(form->edDirectory, Qt::Key_Tab);  // leaving the box reads the folder
  ASSERT_EQ(form->lbTables->count(), 2);
  EXPECT_EQ(form->lbTables->item(0)->text(), "CUSTOMERS.DBF");
  EXPECT_EQ(form->lbTables->currentRow(), 0);
  EXPECT_TRUE(form->tblDemoExport.Active());
  EXPECT_EQ(form->tblDemoExport.TableName(), "CUSTOMERS.DBF");
  EXPECT_EQ(form->DBGridView->model()->rowCount(), 10);
  EXPECT_TRUE(boxes.empty());

  form->edDirectory->setFocus();
  form->edDirectory->selectAll();
  QTest::keyClicks(form->edDirectory, QString::fromStdString((folder / "gone").string()));
  QTest::keyClick(form->edDirectory, Qt::Key_Return);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("gone"), std::string::npos) << boxes[0];
  EXPECT_EQ(form->lbTables->count(), 0);
  EXPECT_FALSE(form->tblDemoExport.Active());
}

// The no-break space between thousands and the page's character set follow
// the code page: a UTF-8 text has no one-byte no-break space and names
// itself UTF-8.
TEST_F(DemoWindow, TheThousandSpaceAndThePageCharsetFollowTheCodePage) {
  struct Case {
    int codePage;
    char thousand;
    const char* charset;
  };
  for (const Case& c : {Case{1252, '\xA0', "charset=iso-8859-1"}, Case{1251, '\xA0', "charset=windows-1251"},
                        Case{65001, ' ', "charset=UTF-8"}}) {
    SCOPED_TRACE(c.codePage);
    SetAnsiCodePage(c.codePage);
    TfrmKorvantaDemo demo;
    for (const auto& item : demo.ExportItems())
      EXPECT_EQ(item.Component->DataFormats()->ThousandSeparator(), c.thousand) << item.Text;
    ASSERT_EQ(demo.KorvantaToHTML.HTMLPattern()->Count(), 10);
    EXPECT_NE(demo.KorvantaToHTML.HTMLPattern()->Strings(3).find(c.charset), std::string::npos);
  }
  SetAnsiCodePage(65001);
  Choose("ORDERS.DBF");
  form->cbAnimatedStatus->setChecked(false);
  ASSERT_EQ(Export(kHTML), erCompleted);
  const std::string page = ReadFileBytes("Korvanta.htm");
  EXPECT_NE(page.find("<meta http-equiv=\"Content-Type\"\r\ncontent=\"text/html; charset=UTF-8\">"),
            std::string::npos)
      << page.substr(0, 200);
}

TEST_F(DemoWindow, TheDataOriginDecidesWhichRowsAreExported) {
  Choose("ORDERS.DBF");
  form->cbAnimatedStatus->setChecked(false);
  // Rows 1 and 3 selected in the grid, with Ctrl for the second.
  QTableView* view = form->DBGridView;
  auto rowCentre = [view](int row) { return view->visualRect(view->model()->index(row, 1)).center(); };
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(2));
  ASSERT_EQ(form->DBGrid.SelectedRows().Count(), 2);
  Click(form->cbSelectedRecords);

  ASSERT_EQ(Export(kCSV), erCompleted);
  auto lines = OrderLines(FileLines("Korvanta.txt"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("1001;", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("1003;", 0), 0u) << lines[1];

  // From the dataset there is no selection to keep to.
  Click(form->cbExportFromDataset);
  EXPECT_FALSE(form->cbSelectedRecords->isEnabled());
  ASSERT_EQ(Export(kCSV), erCompleted);
  EXPECT_EQ(form->KorvantaToText.ColumnSource(), csDataSet);
  lines = OrderLines(FileLines("Korvanta.txt"));
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[0].rfind("1001;1001;", 0), 0u) << lines[0];

  Click(form->rbExportFromGrid);
  EXPECT_TRUE(form->cbSelectedRecords->isEnabled());
  EXPECT_EQ(boxes.size(), 2u);  // the two "successfully generated" messages
}

// The writers that draw cell colours (the workbook of the spreadsheet
// program and the HTML page) show the handler's red; the native worksheet
// keeps no cell colours at all.
TEST_F(DemoWindow, AmountInRedMarksAmountsAboveFiveThousandOnly) {
  Choose("ORDERS.DBF");
  // The order numbers whose AmountPaid is above 5000, in AmountPaid's column.
  std::set<std::string> expected;
  bool fiveThousand = false;
  TDataSet& orders = form->tblDemoExport;
  const std::string column = std::to_string(orders.FieldByName("AmountPaid")->FieldNo());
  for (orders.First(); !orders.Eof(); orders.Next()) {
    const double amount = orders.FieldByName("AmountPaid")->AsFloat();
    if (amount > 5000) expected.insert(orders.FieldByName("OrderNo")->AsString() + "," + column);
    fiveThousand = fiveThousand || amount == 5000;
  }
  ASSERT_TRUE(fiveThousand);
  ASSERT_FALSE(expected.empty());

  Click(form->cbCustomDrawing);
  ASSERT_EQ(Export(kHTML), erCompleted);
  EXPECT_EQ(RedCells("Korvanta.htm"), expected);
  if (IsExcelInstalled()) {
    ASSERT_EQ(Export(kExcel), erCompleted);
    EXPECT_EQ(RedCells("Korvanta.xls"), expected);
  }

  Click(form->cbCustomDrawing);
  ASSERT_EQ(Export(kHTML), erCompleted);
  EXPECT_TRUE(RedCells("Korvanta.htm").empty());
  EXPECT_FALSE(form->KorvantaToHTML.OnGetCellParams);
  EXPECT_FALSE(form->KorvantaToHTML.Options().contains(soColorsFonts));
  if (IsExcelInstalled()) {
    ASSERT_EQ(Export(kExcel), erCompleted);
    EXPECT_TRUE(RedCells("Korvanta.xls").empty());
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DemoWindow, TheTextItemsRunOneComponentFixedThenDelimited) {
  Choose("ORDERS.DBF");
  ASSERT_EQ(form->ExportItems()[kFixed].Component, &form->KorvantaToText);
  ASSERT_EQ(form->ExportItems()[kCSV].Component, &form->KorvantaToText);

  ASSERT_EQ(Export(kFixed), erCompleted);
  EXPECT_TRUE(form->KorvantaToText.Fixed());
  auto lines = OrderLines(FileLines("Korvanta.txt"));
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[0].rfind("1001  ", 0), 0u) << lines[0];  // padded to the field's width

  ASSERT_EQ(Export(kCSV), erCompleted);
  EXPECT_FALSE(form->KorvantaToText.Fixed());
  lines = OrderLines(FileLines("Korvanta.txt"));
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[0].rfind("1001;1001;01/01/24;", 0), 0u) << lines[0];

  // The clipboard writer is a text writer too, and never fixed.
  form->KorvantaToClipboard.SetFixed(true);
  ASSERT_EQ(Export(kClipboard), erCompleted);
  EXPECT_FALSE(form->KorvantaToClipboard.Fixed());
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("1001\t1001\t"))
      << QApplication::clipboard()->text().left(40).toStdString();
  // The only boxes: the warnings of the comments' line breaks.
  for (const std::string& box : boxes)
    EXPECT_NE(box.find(" file was successfully generated with exported data.\nValues with the "
                       "separator or a line break that split their record"),
              std::string::npos)
        << box;
}

// Every item of the radio group over the industry table (pictures, memos,
// a date before 1900): it writes its file, or its component says why not.
TEST_F(DemoWindow, EveryItemRunsAndWritesItsFileOrShowsItsError) {
  const char* const files[] = {
      "Korvanta.DB",  "Korvanta.TXT", "Korvanta.xls", "Korvanta.xls", "Korvanta.doc",
      "Korvanta.txt", "Korvanta.txt", "Korvanta.htm", "Korvanta.SLK", "Korvanta.DIF",
      "Korvanta.db",  "Korvanta.WK1", "Korvanta.WQ1", "Korvanta.SQL", "Korvanta.XML",
      "Korvanta.MDB", "",             "Korvanta.RTF",
  };
  onWindow = [](QWidget* w) {
    if (auto* wizard = qobject_cast<TfrmKVTWizard*>(w)) {
      QTest::mouseClick(wizard->btnLast, Qt::LeftButton);
      QTest::mouseClick(wizard->btnCancel, Qt::LeftButton);  // "Execute" on the last page
    } else if (auto* setup = qobject_cast<TfrmExportDlg*>(w)) {
      setup->btnOk->click();
    }
  };
  QApplication::clipboard()->clear();
  for (int item = 0; item < 18; ++item) {
    SCOPED_TRACE(kItems[item]);
    const std::string file = files[item];
    if (!file.empty()) fs::remove(file);
    const std::size_t shown = boxes.size();
    const TKVTExportResult result = Export(item);
    const bool office = item == kExcel || item == kWord;
    if (result == erError && !(office && IsExcelInstalled())) {
      ASSERT_EQ(boxes.size(), shown + 1);
      EXPECT_EQ(boxes.back().rfind("Error of data export.: ", 0), 0u) << boxes.back();
      continue;
    }
    EXPECT_EQ(result, erCompleted);
    // A run that wrote something otherwise than the table holds it (values
    // with the separator, characters a code page lacks) says so in a box.
    EXPECT_LE(boxes.size(), shown + 1);
    if (boxes.size() > shown) {
      EXPECT_NE(boxes.back().find(" file was successfully generated with exported data.\n"),
                std::string::npos)
          << boxes.back();
    }
    if (file.empty()) {
      EXPECT_TRUE(QApplication::clipboard()->text().startsWith("1\tBrewing\t"));
    } else {
      EXPECT_TRUE(fs::exists(file) && fs::file_size(file) > 0) << file;
    }
  }
}
