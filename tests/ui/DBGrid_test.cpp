// The Qt data grid over a TDBGrid and its navigator bar, driven with the
// mouse and the keyboard; exports read the grid the view works on.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "UiTest.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/ui/DBGridModel.h"
#include "korvanta/ui/DBGridView.h"
#include "korvanta/ui/DBNavigator.h"

using namespace kvt;
using kvt::test::ModalWatcher;
using kvt::test::TempDir;

namespace {

// Counts the values read from it: the grid must not read the whole table.
class CountingDataSet : public TMemDataSet {
 public:
  int reads = 0;

 protected:
  Variant ReadField(int fieldNo) override {
    ++reads;
    return TMemDataSet::ReadField(fieldNo);
  }
};

struct Grid : ::testing::Test {
  CountingDataSet ds;
  TDataSource source{nullptr};
  TDBGrid grid{nullptr};
  std::unique_ptr<TDBGridView> view;
  std::vector<std::string> boxes;

  void SetUp() override {
    SetAnsiCodePage(65001);
    ds.AddFieldDef("ID", ftInteger);
    ds.AddFieldDef("NAME", ftString, 12);
  }
  void Open(int rows) {
    for (int i = 1; i <= rows; ++i) ds.AppendRecord({Variant(i), Variant("Name " + std::to_string(i))});
    ds.Open();
    source.SetDataSet(&ds);
    grid.SetDataSource(&source);
    view = std::make_unique<TDBGridView>(&grid);
    view->resize(400, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  QPoint Cell(int row, int column = 0) {
    return view->visualRect(view->model()->index(row, column)).center();
  }
  void Click(int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, Cell(row));
  }
  int CurrentViewRow() { return view->currentIndex().row(); }
  // Types into the current cell: the first key opens the editor, which then
  // has the focus; Return ends the edit.
  void Type(const char* text) {
    QTest::keyClick(view.get(), text[0]);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, view.get());
    QTest::keyClicks(editor, text + 1);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits from the event loop
  }
  // Answers message boxes with Button (or the default) and keeps their text.
  std::unique_ptr<ModalWatcher> Answer(QMessageBox::StandardButton button = QMessageBox::NoButton) {
    return std::make_unique<ModalWatcher>([this, button](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        boxes.push_back(box->text().toStdString());
        QAbstractButton* b = button == QMessageBox::NoButton ? box->defaultButton() : box->button(button);
        QTimer::singleShot(0, b, [b] { b->click(); });
      }
      return true;
    });
  }
};

}  // namespace

TEST_F(Grid, SelectionInTheOrderFiveTwoExportsRowsFiveAndTwoInThatOrder) {
  Open(10);
  Click(7);  // the current record, not selected afterwards
  Click(4, Qt::ControlModifier);
  Click(7, Qt::ControlModifier);  // unselected again
  Click(1, Qt::ControlModifier);
  ASSERT_EQ(grid.SelectedRows().Count(), 2);
  EXPECT_EQ(grid.SelectedRows().Items(0), ds.RecordBookmark(4));
  EXPECT_EQ(grid.SelectedRows().Items(1), ds.RecordBookmark(1));
  EXPECT_EQ(ds.RecNo(), 2);  // the last click made record 2 current

  TempDir dir;
  TKorvantaToText csv(nullptr);
  csv.SetColumnSource(csDBGrid);
  csv.SetDBGrid(&grid);
  csv.SetSelectedRecord(true);
  csv.SetSeparator(',');
  csv.SetAddTitle(true);
  csv.SetFileName(dir.File("selected.csv"));
  auto answer = Answer();
  csv.Execute();
  EXPECT_EQ(csv.ExportResult(), erCompleted);
  EXPECT_EQ(ReadFileBytes(csv.FileName()), "ID,NAME\r\n5,Name 5\r\n2,Name 2\r\n");
  // The export leaves the dataset, the view and the selection where they were.
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(CurrentViewRow(), 1);
  EXPECT_EQ(grid.SelectedRows().Count(), 2);
}

TEST_F(Grid, ViewAndDataSetKeepTheCurrentRecordTogether) {
  Open(1000);
  Click(3);
  EXPECT_EQ(ds.RecNo(), 4);
  ds.Last();  // far beyond the rows offered so far
  EXPECT_EQ(CurrentViewRow(), 999);
  EXPECT_EQ(view->model()->rowCount(), 1000);
  QTest::keyClick(view.get(), Qt::Key_Up);
  EXPECT_EQ(ds.RecNo(), 999);
  TDBNavigator nav;
  nav.SetDataSource(&source);
  nav.BtnClick(TDBNavigator::nbFirst);
  EXPECT_EQ(CurrentViewRow(), 0);
}

TEST_F(Grid, ReadsRowsAsTheViewScrollsNotTheWholeTable) {
  Open(100000);
  QApplication::processEvents();
  EXPECT_EQ(view->model()->rowCount(), TDBGridModel::FetchStep);
  EXPECT_LE(ds.reads, 2 * 2 * TDBGridModel::BlockRows);  // a block or two of two fields
  view->scrollToBottom();
  QApplication::processEvents();
  EXPECT_GT(view->model()->rowCount(), TDBGridModel::FetchStep);
  EXPECT_LT(view->model()->rowCount(), 100000);
  EXPECT_LT(ds.reads, 4000);
  EXPECT_EQ(ds.RecNo(), 1);  // reading rows to paint them does not move the current record
}

TEST_F(Grid, ColumnsShowTheGridsTitlesFontsColoursAndWidths) {
  TColumn* name = grid.Columns()->Add();
  name->SetFieldName("NAME");
  name->Title()->SetCaption("Customer");
  name->Title()->Font()->SetStyle({fsBold});
  name->Title()->Font()->SetColor(clNavy);
  name->SetColor(clYellow);
  name->SetAlignment(taRightJustify);
  name->SetWidth(120);
  TColumn* missing = grid.Columns()->Add();
  missing->SetFieldName("GONE");
  Open(3);
  QAbstractItemModel* m = view->model();
  ASSERT_EQ(m->columnCount(), 2);  // the program's columns, no default ones
  EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Customer");
  EXPECT_TRUE(m->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
  EXPECT_EQ(m->data(m->index(1, 0)).toString(), "Name 2");
  EXPECT_EQ(m->data(m->index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
  EXPECT_TRUE(m->data(m->index(1, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
  EXPECT_EQ(m->data(m->index(1, 1)).toString(), "");  // a column without its field
  EXPECT_EQ(view->columnWidth(0), 120);
  view->horizontalHeader()->resizeSection(0, 150);  // the user widens it
  EXPECT_EQ(name->Width(), 150);
}

TEST_F(Grid, TypingEditsTheCellAndLeavingTheRowPosts) {
  Open(5);
  Click(2);
  view->setCurrentIndex(view->model()->index(2, 1));
  Type("Zed");
  EXPECT_EQ(int(ds.State()), int(dsEdit));
  EXPECT_EQ(view->model()->headerData(2, Qt::Vertical).toString(), "I");
  Click(4);  // leaving the row posts
  EXPECT_EQ(ds.State(), dsBrowse);
  ds.GotoBookmark(ds.RecordBookmark(2));
  EXPECT_EQ(ds.Fields(1)->AsString(), "Zed");

  // A value the field refuses is reported and changes nothing.
  auto answer = Answer();
  view->setCurrentIndex(view->model()->index(2, 0));
  Type("x9");
  EXPECT_EQ(boxes, std::vector<std::string>{"'x9' is not a valid integer value"});
  EXPECT_EQ(ds.Fields(0)->AsInteger(), 3);
}

TEST_F(Grid, InsertFromTheKeyboardAddsARowThatEscapeTakesBack) {
  Open(3);
  Click(1);
  QTest::keyClick(view.get(), Qt::Key_Insert);
  EXPECT_EQ(ds.State(), dsInsert);
  EXPECT_EQ(view->model()->rowCount(), 4);
  EXPECT_EQ(CurrentViewRow(), 1);
  EXPECT_EQ(view->model()->headerData(1, Qt::Vertical).toString(), "*");
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(view->model()->rowCount(), 3);
  EXPECT_EQ(ds.RecordCount(), 3);
}

namespace {
using Btn = TDBNavigator::TNavigateBtn;
// The enabled buttons, in button order, as a string of 0 and 1.
std::string Enabled(const TDBNavigator& nav) {
  std::string s;
  for (int i = 0; i < TDBNavigator::ButtonCount; ++i)
    s += nav.Button(static_cast<Btn>(i))->isEnabled() ? '1' : '0';
  return s;
}
}  // namespace

TEST_F(Grid, NavigatorButtonsFollowTheDataSetsState) {
  Open(3);
  TDBNavigator nav;
  EXPECT_EQ(Enabled(nav), "0000000000");  // no data source
  nav.SetDataSource(&source);
  //                      F P N L I D E P C R
  EXPECT_EQ(Enabled(nav), "0011111001");  // on the first record
  nav.BtnClick(TDBNavigator::nbLast);
  EXPECT_EQ(Enabled(nav), "1100111001");
  nav.BtnClick(TDBNavigator::nbEdit);
  EXPECT_EQ(Enabled(nav), "1100110110");
  nav.BtnClick(TDBNavigator::nbCancel);
  ds.SetReadOnly(true);
  nav.BtnClick(TDBNavigator::nbFirst);
  EXPECT_EQ(Enabled(nav), "0011000001");
  ds.Close();
  EXPECT_EQ(Enabled(nav), "0000000000");
  for (const char* name : {"nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete",
                           "nbEdit", "nbPost", "nbCancel", "nbRefresh"})
    EXPECT_TRUE(nav.findChild<QToolButton*>(name)) << name;
}

TEST_F(Grid, NavigatorDeletesOnlyWhenConfirmedAndReportsARefusedPost) {
  Open(3);
  TDBNavigator nav;
  nav.SetDataSource(&source);
  {
    auto no = Answer(QMessageBox::Cancel);
    nav.BtnClick(TDBNavigator::nbDelete);
  }
  EXPECT_EQ(ds.RecordCount(), 3);
  {
    auto yes = Answer(QMessageBox::Ok);
    nav.BtnClick(TDBNavigator::nbDelete);
  }
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Delete record?", "Delete record?"}));
  EXPECT_EQ(view->model()->rowCount(), 2);
  EXPECT_EQ(view->model()->data(view->model()->index(0, 1)).toString(), "Name 2");

  ds.Fields(0)->SetRequired(true);
  nav.BtnClick(TDBNavigator::nbInsert);
  auto ok = Answer();
  nav.BtnClick(TDBNavigator::nbPost);
  EXPECT_EQ(boxes.back(), "Field 'ID' must have a value");
  EXPECT_EQ(ds.State(), dsInsert);  // still there to be completed
  nav.BtnClick(TDBNavigator::nbCancel);
  EXPECT_EQ(ds.RecordCount(), 2);
}
