// TKVTWizardDlg::Execute as a user meets it: the wizard window driven with
// buttons and keys, its questions answered, and the files it writes read
// back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include "WizardTest.h"
#include "ZipParts.h"
#include "korvanta/Streams.h"
#include "korvanta/Services.h"
#include "korvanta/ui/RadioGroup.h"
#include "korvanta/ui/frmKVTSpecs.h"

using namespace kvt;
using kvt::test::WizardFixture;

namespace {

// Compared as a whole with the recorded box text, so the joined literals must match the question
// to the letter, including the space before "wizard?".
const std::string kConfirm =
    "Wizard is incomplete. If you quit the Wizard now, the new export will not be created. Abort "
    "wizard?";

// Lines of a text file, without their CR LF.
std::vector<std::string> Lines(const std::string& file) {
  return kvt::test::TextLines(ReadFileBytes(file));
}

// Types Text into an editor and leaves it with Tab, as a user does.
void TypeAndLeave(QWidget* editor, const QString& text) {
  editor->setFocus();
  // Selecting first makes the typed text replace the old value instead of adding to it. Editors of
  // other types skip this step.
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) edit->selectAll();
  QTest::keyClicks(editor, text);
  // Tab moves the focus away, which is when a line edit reports that editing is finished.
  QTest::keyClick(editor, Qt::Key_Tab);
}

}  // namespace

// The first callback drives the window and the second answers each question. Escape is pressed
// twice, first answered No and then Yes, to show that No leaves page and window alone and that Yes
// discards what was typed.
TEST_F(WizardFixture, EscapeAsksAndNoStaysOnThePage) {
  const std::string fileBefore = wiz.FileName();
  std::vector<int> stepsAfterNo;
  std::vector<QMessageBox::StandardButton> answers{QMessageBox::No, QMessageBox::Yes};
  const int result = RunWizard(
      [&](TfrmKVTWizard* w) {
        QTest::mouseClick(w->btnNext, Qt::LeftButton);
        QTest::mouseClick(w->btnNext, Qt::LeftButton);
        w->pgFileName->edFileName->setText("elsewhere.txt");
        QTest::keyClick(w, Qt::Key_Escape);  // answered No
        stepsAfterNo.push_back(w->Step());
        // Visibility goes into the same int vector, so the expected {3, 1} reads as step 3, still
        // visible.
        stepsAfterNo.push_back(w->isVisible());
        QTest::keyClick(w, Qt::Key_Escape);  // answered Yes
      },
      [&] {
        // Answers are used up from the front, so the vector must hold one entry for every question
        // the run asks.
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
      });
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(boxes, (std::vector<std::string>{kConfirm, kConfirm}));
  EXPECT_EQ(stepsAfterNo, (std::vector<int>{3, 1}));
  EXPECT_EQ(wiz.FileName(), fileBefore);  // nothing stored
  EXPECT_EQ(wiz.Columns()->Count(), 0);   // the columns filled for the run are gone
  EXPECT_FALSE(FileExists(fileBefore));
}

TEST_F(WizardFixture, ExecuteOnTheLastPageWritesTheFileWithoutAQuestion) {
  const std::string out = dir.File("orders.txt");
  bool stayedAfterEscape = false;
  const int result = RunWizard([&](TfrmKVTWizard* w) {
    QTest::mouseClick(w->btnLast, Qt::LeftButton);
    w->pgFileName->edFileName->setText(QString::fromStdString(out));
    QTest::keyClick(w, Qt::Key_Escape);  // the last page has no cancel key
    stayedAfterEscape = w->isVisible() && w->Step() == 8;
    QTest::mouseClick(w->btnCancel, Qt::LeftButton);  // Execute
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_TRUE(stayedAfterEscape);
  // No question on the way out (the run reports in its status window).
  EXPECT_TRUE(boxes.empty());
  const auto lines = Lines(out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "1\tName 1\tOslo\t1.5\tn1");
  EXPECT_EQ(wiz.FileName(), out);  // stored back
  EXPECT_EQ(wiz.ExportResult(), erCompleted);
}

// The modal result says the export was started; what the run did is the
// writer's outcome, which the wizard keeps as its ExportResult.
TEST_F(WizardFixture, AFailedRunIsTheWizardsExportResultWhileExecuteSaysStarted) {
  const std::string out = dir.File("no-such-folder/orders.txt");
  const int result = RunWizard([&](TfrmKVTWizard* w) {
    QTest::mouseClick(w->btnLast, Qt::LeftButton);
    w->pgFileName->edFileName->setText(QString::fromStdString(out));
    QTest::mouseClick(w->btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(wiz.ExportResult(), erError);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Error of data export.: ", 0), 0u) << boxes[0];
  EXPECT_FALSE(FileExists(out));
}

// The handler gets the result by reference and sees mrOk. By changing it to mrCancel it stops the
// export, yet the file name from the page has already been stored, so the name is kept while no
// file exists.
TEST_F(WizardFixture, OnCloseCanStopTheExportAfterTheSettingsAreStored) {
  const std::string out = dir.File("kept.txt");
  int closeSeen = 0;
  wiz.OnClose = [&](TObject* sender, int& action) {
    EXPECT_EQ(sender, &wiz);
    EXPECT_EQ(action, mrOk);
    ++closeSeen;
    action = mrCancel;
  };
  const int result = RunWizard([&](TfrmKVTWizard* w) {
    QTest::mouseClick(w->btnLast, Qt::LeftButton);
    w->pgFileName->edFileName->setText(QString::fromStdString(out));
    QTest::mouseClick(w->btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(closeSeen, 1);
  EXPECT_EQ(wiz.FileName(), out);
  EXPECT_FALSE(FileExists(out));
  EXPECT_TRUE(boxes.empty());
}

// An empty format list gives mrAbort and an error box, which callers can tell apart from the
// mrCancel of a user who quits.
TEST_F(WizardFixture, NoFormatOfferedEndsWithAbort) {
  wiz.SetFormats({});
  const int result = RunWizard([](TfrmKVTWizard* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_EQ(result, mrAbort);
  EXPECT_EQ(boxes, std::vector<std::string>{"Error of data export."});
}

TEST_F(WizardFixture, ColumnsReorderedAndStyledExportAsChosen) {
  const std::string out = dir.File("orders.htm");
  wiz.SetAnimatedStatus(false);
  // Adds the title row that is read further down as rows[0].
  wiz.SetAddTitle(true);
  std::vector<QString> listed;
  const int result = RunWizard([&](TfrmKVTWizard* w) {
    // The radio button is looked up by its tag, so the test doesn't depend on where HTML stands in
    // the list.
    w->pgTableType->rgTableType->Item(w->pgTableType->rgTableType->IndexOfTag(teHTML))->click();
    GoTo(w, 5);
    TWizardPageColumns* p = w->pgColumns;
    // The third entry dragged onto the first.
    p->clbFields->setCurrentRow(2);
    // CITY moves from row 2 to row 0 and pushes ID and NAME down. The moved entry stays current,
    // so the caption, width and colour edits that follow apply to CITY.
    p->clbFields->DropSelectedAt(p->clbFields->visualItemRect(p->clbFields->item(0)).center());
    EXPECT_EQ(p->clbFields->currentRow(), 0);
    TypeAndLeave(p->edTitleCaption, "Town");
    TypeAndLeave(p->edWidth, "12");
    p->KVColorsCBData->setFocus();
    p->KVColorsCBData->setCurrentIndex(9);  // red
    QTest::keyClick(p->KVColorsCBData, Qt::Key_Tab);
    // The last entry is not exported.
    p->clbFields->item(4)->setCheckState(Qt::Unchecked);
    // The unchecked NOTE still appears in this list; it is missing only from the file, so five
    // entries here become four cells there.
    for (int i = 0; i < p->clbFields->count(); ++i) listed.push_back(p->clbFields->item(i)->text());
    GoTo(w, 7);
    w->pgLayout->rbColorsFonts->click();
    GoTo(w, 8);
    w->pgFileName->edFileName->setText(QString::fromStdString(out));
    QTest::mouseClick(w->btnCancel, Qt::LeftButton);
  });
  ASSERT_EQ(result, mrOk);
  EXPECT_EQ(listed, (std::vector<QString>{"CITY  :  Town", "ID", "NAME", "AMOUNT", "NOTE"}));
  // What the page stored is the component's column list after the run...
  ASSERT_EQ(wiz.Columns()->Count(), 0) << "columns filled for the run are emptied again";
  // ...and the file shows it: order, titles, width and colour.
  const QString html = QString::fromStdString(ReadFileBytes(out));
  // The lazy match stops at the nearest closing tag, so each row is captured separately, and the
  // dot option lets a row span several lines.
  QRegularExpression row("<tr[^>]*>(.*?)</tr>", QRegularExpression::DotMatchesEverythingOption);
  std::vector<QString> rows;
  for (auto it = row.globalMatch(html); it.hasNext();) rows.push_back(it.next().captured(1));
  ASSERT_GE(rows.size(), 2u) << html.toStdString();
  QRegularExpression cell("<td([^>]*)>(.*?)</td>", QRegularExpression::DotMatchesEverythingOption);
  // Returns an attributes and text pair for each cell. Tags nested inside a cell are removed so
  // that only the visible text is compared.
  auto cells = [&](const QString& r) {
    std::vector<std::pair<QString, QString>> c;
    for (auto it = cell.globalMatch(r); it.hasNext();) {
      auto m = it.next();
      c.emplace_back(m.captured(1), m.captured(2).remove(QRegularExpression("<[^>]*>")));
    }
    return c;
  };
  const auto titles = cells(rows[0]);
  ASSERT_EQ(titles.size(), 4u) << rows[0].toStdString();
  EXPECT_EQ(titles[0].second, "Town");
  EXPECT_EQ(titles[1].second, "ID");
  EXPECT_EQ(titles[3].second, "AMOUNT");
  const auto first = cells(rows[1]);
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0].second, "Oslo");
  EXPECT_TRUE(first[0].first.contains("bgcolor=\"#FF0000\"")) << first[0].first.toStdString();
  // The width typed as 12 comes out as 192, which is 16 for each unit.
  EXPECT_TRUE(first[0].first.contains("width=\"192\"")) << first[0].first.toStdString();
  EXPECT_EQ(first[1].second, "1");
}

// The first wizard saves its pages to a specification file and is then cancelled; a second one
// loads that file, and its controls must show the same settings.
TEST_F(WizardFixture, ASpecificationSavedFromTheWizardLoadsIntoANewOne) {
  const std::string spec = dir.File("monthly.kvt");
  // First wizard: set a few pages, save through the list and the save dialog.
  onOtherWindow = [&](QWidget* w) {
    // One handler serves both windows: clicking Save in the list leads to the save dialog, which
    // arrives here as a further call and takes the other branch.
    if (auto* list = qobject_cast<TfrmKVTSpecs*>(w)) {
      EXPECT_FALSE(list->btnLoad->isEnabled());  // an empty folder
      list->btnSave->click();
    } else if (auto* save = qobject_cast<TfrmKVTSaveSpec*>(w)) {
      EXPECT_EQ(save->edSpecName->text(), "Export specification");
      save->edSpecName->setText("Monthly orders");
      save->edFileName->setText(QString::fromStdString(spec));
      save->btnOk->click();
    }
  };
  wiz.SetSpecificationDir(dir.Path() + "/");
  int result = RunWizard([&](TfrmKVTWizard* w) {
    GoTo(w, 3);
    w->pgTextSpec->rgSeparator->Item(2)->click();  // Semicolon
    GoTo(w, 6);
    w->pgHeaderFooter->memoHeader->setPlainText("Monthly orders");
    GoTo(w, 8);
    w->pgFileName->edFileName->setText("/tmp/monthly.txt");
    QTest::mouseClick(w->btnSpecs, Qt::LeftButton);
    // Escape doesn't cancel on the last page, so the wizard goes back to the first page before it
    // is pressed.
    QTest::mouseClick(w->btnFirst, Qt::LeftButton);
    QTest::keyClick(w, Qt::Key_Escape);
  }, [] { return QMessageBox::Yes; });
  ASSERT_EQ(result, mrCancel);
  ASSERT_TRUE(FileExists(spec));
  // The display name is kept apart from the file name: the file is monthly.kvt, but the
  // specification is called "Monthly orders".
  EXPECT_EQ(SpecificationDisplayName(spec), "Monthly orders");

  // A new wizard lists it through its event and loads it.
  TKVTWizardDlg second(nullptr);
  second.SetColumnSource(csDataSet);
  second.SetDataSet(&ds);
  second.OnGetSpecifications = [&](TfrmKVTWizard*, TKVTSpecificationList& list) {
    list.push_back({"Monthly orders", spec});
  };
  int shownEntries = 0;
  onOtherWindow = [&](QWidget* w) {
    if (auto* list = qobject_cast<TfrmKVTSpecs*>(w)) {
      shownEntries = list->lbSpecs->count();
      list->btnLoad->click();
    }
  };
  // The starting values differ from the expected 2 and 6, so a callback that never ran can't pass.
  int separatorItem = -1, dateOrders = 0;
  QString header, file;
  boxes.clear();
  // The first run was cancelled, so the settings checked below have to come from the loaded file.
  wiz.Assign(second);  // the fixture runs `wiz`: make it the fresh one
  result = RunWizard([&](TfrmKVTWizard* w) {
    QTest::mouseClick(w->btnSpecs, Qt::LeftButton);
    // The controls are read straight after the click, so the list window must be answered and the
    // file loaded by the time the click returns.
    separatorItem = w->pgTextSpec->rgSeparator->ItemIndex();
    header = w->pgHeaderFooter->memoHeader->toPlainText();
    file = w->pgFileName->edFileName->text();
    dateOrders = w->pgDataFormats->cbDateOrder->count();
    QTest::keyClick(w, Qt::Key_Escape);
  }, [] { return QMessageBox::Yes; });
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(shownEntries, 1);
  EXPECT_EQ(separatorItem, 2);
  EXPECT_EQ(header, "Monthly orders");
  // Compared in lower case, so a change of letter case in the stored path doesn't matter here.
  EXPECT_EQ(file.toLower(), "/tmp/monthly.txt");
  EXPECT_EQ(dateOrders, 6);
}

// The workbook type: offered in the list, its settings on the data origin
// page (for it alone), stored back, handed to the writer and kept by a
// specification of that type.
TEST_F(WizardFixture, WorkbookSettingsReachTheFileAndTheSpecification) {
  const std::string out = dir.File("orders.xlsx");
  bool shownForText = true, shownForXlsx = false, editorsOn = false;
  QString proposed;
  const int result = RunWizard([&](TfrmKVTWizard* w) {
    TRadioGroup* types = w->pgTableType->rgTableType;
    GoTo(w, 2);
    shownForText = w->pgFileOrigin->gbWorkbook->isVisible();
    GoTo(w, 1);
    types->Item(types->IndexOfTag(teXLSX))->click();
    GoTo(w, 2);
    shownForXlsx = w->pgFileOrigin->gbWorkbook->isVisible();
    proposed = w->pgFileOrigin->edSheetName->text();
    w->pgFileOrigin->cbAddTitle->setChecked(true);
    w->pgFileOrigin->edSheetName->setText("Orders");
    w->pgFileOrigin->cbFreezeTitles->setChecked(true);
    w->pgFileOrigin->cbAutoFilter->setChecked(true);
    GoTo(w, 5);
    editorsOn = w->pgColumns->edTitleCaption->isEnabled();
    QTest::mouseClick(w->btnLast, Qt::LeftButton);
    w->pgFileName->edFileName->setText(QString::fromStdString(out));
    QTest::mouseClick(w->btnCancel, Qt::LeftButton);  // Execute
  });
  ASSERT_EQ(result, mrOk);
  EXPECT_FALSE(shownForText);
  EXPECT_TRUE(shownForXlsx);
  EXPECT_TRUE(editorsOn);
  EXPECT_EQ(proposed, "Sheet1");
  EXPECT_EQ(wiz.TableType(), teXLSX);
  EXPECT_EQ(wiz.Workbook().SheetName, "Orders");
  EXPECT_TRUE(wiz.Workbook().FreezeTitles);
  EXPECT_TRUE(wiz.Workbook().AutoFilter);

  ASSERT_TRUE(FileExists(out));
  auto parts = kvt::test::Unzip(ReadFileBytes(out));
  EXPECT_NE(parts["xl/workbook.xml"].find("<sheet name=\"Orders\""), std::string::npos);
  const std::string& sheet = parts["xl/worksheets/sheet1.xml"];
  EXPECT_NE(sheet.find("<pane ySplit=\"1\" topLeftCell=\"A2\""), std::string::npos);
  EXPECT_NE(sheet.find("<autoFilter ref=\"A1:E4\"/>"), std::string::npos) << sheet;

  // A specification of this type keeps them; a fresh wizard shows them again.
  TKVTWizardDlg second(nullptr);
  second.ReadSpecificationText(wiz.SpecificationText("x"));
  EXPECT_EQ(second.TableType(), teXLSX);
  EXPECT_EQ(second.Workbook(), wiz.Workbook());
  TfrmKVTWizard window;
  second.FillWizardControls(window);
  EXPECT_EQ(window.pgFileOrigin->edSheetName->text(), "Orders");
  EXPECT_TRUE(window.pgFileOrigin->cbAutoFilter->isChecked());
  // Another type's specification has no workbook section.
  second.SetTableType(teText);
  EXPECT_EQ(second.SpecificationText("x").find("[XLSX]"), std::string::npos);
}
