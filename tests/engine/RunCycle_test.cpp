// The run cycle, the data engines and the progress protocol, seen through a
// small writer that records what it reads.
#include <gtest/gtest.h>

#include "RecordingServices.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/ExCnst.h"
#include "korvanta/ExportDS.h"
#include "korvanta/KVTEngDB.h"
#include "korvanta/KVTStat.h"

using namespace kvt;
using kvt::test::RecordingServices;

namespace {

// Walks the engine as every body does and keeps the cell texts.
class RecordingWriter : public TKorvantaBaseComponent {
 public:
  using TKorvantaBaseComponent::TKorvantaBaseComponent;
  // One entry per record in reading order, with a text for each visible column. A second Execute
  // adds to it and does not start over.
  std::vector<std::vector<std::string>> rows;
  // Filled by the handlers that tests put in OnProgress, not by DoExport: first the records done,
  // then the maximum.
  std::vector<std::pair<int, int>> progress;
  // Called first in DoExport, when the run is already set up. Tests use it to look at the state of
  // a run or to throw from within it.
  std::function<void()> inBody;

  // Keeps the order of a full body: controls off, BeforeExecute, First, the loop, AfterExecute,
  // controls on. There is no try block, so an exception leaves at once and the cleanup falls to
  // Execute.
  void DoExport() override {
    if (inBody) inBody();
    TKVTCustomDataEngine* e = Engine();
    e->DisableControls();
    e->BeforeExecute();
    e->First();
    int count = e->GetRecordCount();
    int done = 0;
    // The cancel flag is read only here, before a record. A cancel that arrives while a record is
    // being reported therefore still lets that record be written and stops the loop one step
    // later.
    while (!IsExportCancelled() && !e->Eof()) {
      if (AnimatedStatus()) UpdateProgress(GetLanguageString(msgExporting), done);
      if (OnProgress) {
        bool abort = false;
        OnProgress(this, done, count, abort);
        if (abort) SetExportCancelled(true);
      }
      std::vector<std::string> row;
      for (TKVTColumn* c : VisibleColumns()) {
        // A field is used only for a ckField column on a row that has fields, with done as the
        // zero-based row number. All else, including a field that GetField does not find, falls
        // through to GetValue below.
        TField* f = c->ColumnKind() == ckField && e->RowHasFields(done) ? e->GetField(c) : nullptr;
        if (f) {
          std::string t;
          GetFieldText(f, t);
          row.push_back(t);
        } else {
          Variant v;
          e->GetValue(c, v);
          row.push_back(v.ToString());
        }
      }
      rows.push_back(row);
      ++done;
      e->Next();
    }
    e->AfterExecute();
    e->EnableControls();
  }
};

// Returns an open dataset owned by the caller, with values computed from the record number: record
// 3 is 3, "P3" and 4.5. Tests rely on the field order ID, NAME, AMOUNT.
std::unique_ptr<TMemDataSet> People(int n) {
  auto ds = std::make_unique<TMemDataSet>(nullptr);
  ds->AddFieldDef("ID", ftInteger);
  ds->AddFieldDef("NAME", ftString, 20);
  ds->AddFieldDef("AMOUNT", ftFloat);
  for (int i = 1; i <= n; ++i)
    ds->AppendRecord({Variant(i), Variant("P" + IntToStr(i)), Variant(i * 1.5)});
  ds->Open();
  return ds;
}

// Members are destroyed in reverse order, so the writer goes before the dataset it refers to and
// the services outlast both. The status window is off by default, and tests that need it turn it
// on.
struct RunCycle : ::testing::Test {
  RecordingServices services;
  std::unique_ptr<TMemDataSet> ds = People(7);
  RecordingWriter w{nullptr};
  void SetUp() override {
    w.SetColumnSource(csDataSet);
    w.SetDataSet(ds.get());
    w.SetAnimatedStatus(false);
  }
};

}  // namespace

// Without the status window the outcome is told in a message box, and exactly one may appear. The
// third row also shows the cell texts: 3 * 1.5 comes out as "4.5".
TEST_F(RunCycle, SuccessWithoutDialogShowsOneMessageWithTheFileName) {
  w.SetFileName("/t/a.txt");
  w.Execute();
  EXPECT_EQ(w.ExportResult(), erCompleted);
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(services.boxes[0].text,
            "The /t/a.txt file was successfully generated with exported data.");
  EXPECT_EQ(services.boxes[0].type, mtInformation);
  ASSERT_EQ(w.rows.size(), 7u);
  EXPECT_EQ(w.rows[2], (std::vector<std::string>{"3", "P3", "4.5"}));
}

TEST_F(RunCycle, SuccessWithDialogShowsNoMessageBoxAndCountsInTheStatusLine) {
  w.SetAnimatedStatus(true);
  w.Execute();
  EXPECT_EQ(w.ExportResult(), erCompleted);
  EXPECT_TRUE(services.boxes.empty());
  EXPECT_EQ(services.progressWindows, 1);
  ASSERT_FALSE(services.statusLines.empty());
  EXPECT_EQ(services.statusLines[1], "Exporting... (0/7)");
  EXPECT_EQ(services.statusLines.back(),
            Format("The %s file was successfully generated with exported data. (7/7)",
                   {w.FileName()}));
  EXPECT_FALSE(ProgressDialogExists());
}

// The third call comes with two records done. The abort it sets is seen at the next check of the
// loop, after the third record was written, so three rows remain and not two.
TEST_F(RunCycle, AbortOnTheThirdProgressCallCancelsAfterThreeRecords) {
  int calls = 0;
  w.OnProgress = [&](TObject*, int cur, int max, bool& abort) {
    w.progress.emplace_back(cur, max);
    if (++calls == 3) abort = true;
  };
  w.Execute();
  EXPECT_EQ(w.ExportResult(), erCanceled);
  EXPECT_EQ(w.rows.size(), 3u);
  EXPECT_EQ(services.boxes.back().text, "Data export was canceled by user.");
  // The final call reports the record count as both values.
  EXPECT_EQ(w.progress.back(), std::make_pair(7, 7));

  // The next run starts uncancelled.
  w.OnProgress = nullptr;
  w.rows.clear();
  w.Execute();
  EXPECT_EQ(w.ExportResult(), erCompleted);
  EXPECT_EQ(w.rows.size(), 7u);
}

// DoExport calls the handler before each of the seven records, with 0 to 6 done. The eighth call
// comes from outside the body, when the loop has ended.
TEST_F(RunCycle, FinalProgressCallOfASevenRecordRunPassesSevenAndSeven) {
  w.OnProgress = [&](TObject*, int cur, int max, bool&) { w.progress.emplace_back(cur, max); };
  w.Execute();
  ASSERT_EQ(w.progress.size(), 8u);
  EXPECT_EQ(w.progress.front(), std::make_pair(0, 7));
  EXPECT_EQ(w.progress.back(), std::make_pair(7, 7));
}

// Each kind of source depends on a property of its own. None is set here, so each run must fail
// with a single box that names the right one.
TEST_F(RunCycle, MissingSourceIsAnErrorAndRestoresTheDecimalSeparator) {
  struct Case {
    TColumnSource source;
    const char* property;
  } cases[] = {{csDataSet, "Dataset"}, {csDBGrid, "DBGrid"}, {csDataEngine, "DataEngine"}};
  for (const auto& c : cases) {
    services.boxes.clear();
    RecordingWriter empty(nullptr);
    empty.SetAnimatedStatus(false);
    empty.SetColumnSource(c.source);
    // The cases use both separators, so whichever of the two is current, at least one case swaps
    // it and would show a missing restore.
    empty.DataFormats()->SetDecimalSeparator(c.source == csDataSet ? ',' : '.');
    char before = FormatSettings().DecimalSeparator;
    empty.Execute();
    EXPECT_EQ(empty.ExportResult(), erError);
    EXPECT_EQ(FormatSettings().DecimalSeparator, before);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text,
              std::string("Error of data export.: Property ") + c.property + " is not specified.");
  }
}

TEST_F(RunCycle, AnErrorInTheBodyUndoesTheRunAndNeverReachesTheCaller) {
  // Picks the separator that is not current, since the checks below need a swap that can be seen.
  w.DataFormats()->SetDecimalSeparator(FormatSettings().DecimalSeparator == ',' ? '.' : ',');
  char before = FormatSettings().DecimalSeparator;
  w.SetAnimatedStatus(true);
  // Throws while the separator is swapped, the controls are disabled and the status window is
  // open, so the checks after Execute each have something that had to be undone.
  w.inBody = [&] {
    EXPECT_NE(FormatSettings().DecimalSeparator, before);  // swapped for the run
    EXPECT_TRUE(ds->ControlsDisabled());
    throw EFileError("disk full");
  };
  // Shows that OnAfterExecute is not called for a run that ended in an error.
  bool afterFired = false;
  w.OnAfterExecute = [&](TObject*) { afterFired = true; };
  EXPECT_NO_THROW(w.Execute());
  EXPECT_EQ(w.ExportResult(), erError);
  EXPECT_EQ(FormatSettings().DecimalSeparator, before);
  EXPECT_FALSE(ds->ControlsDisabled());
  EXPECT_FALSE(ProgressDialogExists());
  EXPECT_FALSE(afterFired);
  EXPECT_EQ(w.Columns()->Count(), 0);  // the columns filled for the run are gone
  EXPECT_EQ(services.boxes.back().text, "Error of data export.: disk full");
}

// The handler fails while the text for the error report is being fetched. The report must fall
// back to the built-in text and still name the first error, "disk full", not the handler's own.
TEST_F(RunCycle, AFailingHandlerOnTheErrorPathNeverEscapesAndTheRunEnds) {
  w.inBody = [] { throw EFileError("disk full"); };
  w.OnGetLanguageString = [](TObject*, int id, std::string&) {
    if (id == msgExportError) throw std::runtime_error("no translation");
  };
  EXPECT_NO_THROW(w.Execute());
  EXPECT_EQ(w.ExportResult(), erError);
  EXPECT_EQ(services.runDepth, 0);
  ASSERT_FALSE(services.boxes.empty());
  EXPECT_EQ(services.boxes.back().text, "Error of data export.: disk full");
  // A failing handler at the end of a good run fails it, with the same care.
  w.inBody = nullptr;
  // Fails for the success text and for the error text: the first turns a good run into an error,
  // and the second then disturbs the report of that error.
  w.OnGetLanguageString = [](TObject*, int id, std::string&) {
    if (id == msgFileGenerated || id == msgExportError) throw std::runtime_error("none");
  };
  EXPECT_NO_THROW(w.Execute());
  EXPECT_EQ(w.ExportResult(), erError);
  EXPECT_EQ(services.runDepth, 0);
}

// AMOUNT of the first record is 1.5. The comma shows that field texts are made while the
// component's separator is in force.
TEST_F(RunCycle, ValuesFormattedWithTheComponentsSeparators) {
  w.DataFormats()->SetDecimalSeparator(',');
  w.Execute();
  EXPECT_EQ(w.rows[0][2], "1,5");
}

// With no columns set, the run fills them from the dataset, writes three cells per row and removes
// them afterwards. Once a column has been added by hand, it alone is exported and must still be
// there after the run.
TEST_F(RunCycle, EngineFilledColumnsGoAwayUserColumnsStay) {
  w.Execute();
  EXPECT_EQ(w.Columns()->Count(), 0);
  EXPECT_EQ(w.rows[0].size(), 3u);

  TKVTColumn* c = w.Columns()->Add();
  c->SetFieldName("NAME");
  w.rows.clear();
  w.Execute();
  ASSERT_EQ(w.Columns()->Count(), 1);
  EXPECT_EQ(w.Columns()->Items(0)->FieldName(), "NAME");
  EXPECT_EQ(w.rows[0], std::vector<std::string>{"P1"});
}

TEST_F(RunCycle, TheVisibleColumnsOfARunAreListedOnceAndForgottenAfterIt) {
  const int widths[] = {4, 9, 6};
  // Columns 0 and 2 show ID and are visible. Column 1 shows NAME, is hidden and is the widest, so
  // counting it by mistake would spoil each of the results below.
  for (int i = 0; i < 3; ++i) {
    TKVTColumn* c = w.Columns()->Add();
    c->SetFieldName(i == 1 ? "NAME" : "ID");
    c->SetWidth(widths[i]);
    c->SetVisible(i != 1);
  }
  std::vector<TKVTColumn*> seen;
  int widest = -1, hiddenAt = 0, secondAt = -1;
  // The list is emptied when the run ends, so its contents are copied out here and compared later.
  // The pointers stay valid because these columns were added by the test and outlive the run.
  w.inBody = [&] {
    const TKVTVisibleColumns& v = w.VisibleColumns();
    seen.assign(v.begin(), v.end());
    widest = v.WidestWidth();
    // PositionOf takes an index into Columns and gives the place among the visible ones: index 1
    // is hidden and gives -1, index 2 gives 1.
    hiddenAt = v.PositionOf(1);
    secondAt = v.PositionOf(2);
    // Here the index counts visible columns from zero. With two of them, 2 is already out of range
    // and gives nullptr instead of an error.
    EXPECT_EQ(w.VisibleColumn(2), nullptr);
    EXPECT_EQ(w.VisibleColumn(-1), nullptr);
  };
  w.Execute();
  EXPECT_EQ(seen, (std::vector<TKVTColumn*>{w.Columns()->Items(0), w.Columns()->Items(2)}));
  EXPECT_EQ(widest, 6);  // the hidden column's 9 does not count
  EXPECT_EQ(hiddenAt, -1);
  EXPECT_EQ(secondAt, 1);
  EXPECT_EQ(w.rows[0], (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(w.VisibleColumnCount(), 0);
}

// A wrong field name does not lead to empty cells: it ends the run, and the dataset's own message
// is passed on behind the usual prefix.
TEST_F(RunCycle, AColumnNamingNoFieldEndsTheRunWithTheDatasetError) {
  w.Columns()->Add()->SetFieldName("NOPE");
  w.Execute();
  EXPECT_EQ(w.ExportResult(), erError);
  EXPECT_EQ(services.boxes.back().text, "Error of data export.: Field 'NOPE' not found");
}

// The body walks the dataset to its end, so the position has to be put back. A DisableCount of 0
// shows that the calls which disable and enable the controls balance over the whole run.
TEST_F(RunCycle, DatasetIsBackOnItsRowAfterEveryRun) {
  ds->First();
  ds->Next();
  ds->Next();  // record 3
  w.Execute();
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_EQ(ds->DisableCount(), 0);
}

// A cancel does not suppress the action after the export. The handler aborts on its first call, so
// a single record is written before the file is opened.
TEST_F(RunCycle, OpenViewAfterACancelledRunStillOpensTheFile) {
  w.SetActionAfterExport(aeOpenView);
  w.SetFileName("/t/partial.txt");
  w.OnProgress = [](TObject*, int, int, bool& abort) { abort = true; };
  w.Execute();
  EXPECT_EQ(w.ExportResult(), erCanceled);
  EXPECT_EQ(services.opened, std::vector<std::string>{"/t/partial.txt"});
}

// The record whose update brought the cancel is still written, because the loop reads the flag
// only before the next one. That gives three rows.
TEST_F(RunCycle, CancelButtonOfTheStatusWindowStopsBeforeTheNextRecord) {
  w.SetAnimatedStatus(true);
  int updates = 0;
  services.onStatus = [&] {
    if (++updates == 3) services.window->Cancel();  // during the third record's update
  };
  w.Execute();
  EXPECT_EQ(w.ExportResult(), erCanceled);
  EXPECT_EQ(w.rows.size(), 3u);
}

TEST_F(RunCycle, StatusWindowIsUpdatedOncePerIntervalButCancelIsReadBeforeEveryRecord) {
  SetProgressUpdateInterval(3600 * 1000);  // no second update within the run
  w.SetAnimatedStatus(true);
  w.Execute();
  EXPECT_EQ(w.ExportResult(), erCompleted);
  // Setup's text, the first record's update and the outcome; nothing between.
  EXPECT_EQ(services.statusLines,
            (std::vector<std::string>{
                "Exporting...", "Exporting... (0/7)",
                Format("The %s file was successfully generated with exported data. (7/7)",
                       {w.FileName()})}));

  // A cancel between two updates still stops the loop before the next record.
  w.rows.clear();
  // DoExport updates the status before it calls OnProgress, so this cancel comes after the update
  // of the third record. Only the check at the head of the loop can notice it.
  w.OnProgress = [&](TObject*, int done, int, bool&) {
    if (done == 2) services.window->Cancel();
  };
  w.Execute();
  EXPECT_EQ(w.ExportResult(), erCanceled);
  EXPECT_EQ(w.rows.size(), 3u);
  // The outcome line shows 7/7 although three records were written, since the final report gives
  // the record count as both values after a cancel too.
  EXPECT_EQ(services.statusLines.back(), "Data export was canceled by user. (7/7)");
}

TEST_F(RunCycle, StatusWindowThatCannotBeCreatedLeavesTheRunToItself) {
  services.failProgressWindow = true;
  w.SetAnimatedStatus(true);
  w.Execute();
  EXPECT_EQ(w.ExportResult(), erCompleted);
  EXPECT_EQ(w.rows.size(), 7u);
  // Looks at the first box, because the failure to create the window is reported before any
  // message about the outcome.
  EXPECT_EQ(services.boxes.front().text, "Can't create a process dialog");
}

// These functions work on one shared window and may be called when there is none: they then return
// false. The cancel flag still works without a window, so such a run can be cancelled as well.
TEST(Progress, OperationsWithoutAWindowDoNothing) {
  RecordingServices services;
  EXPECT_FALSE(UpdateProgress("x", 1));
  EXPECT_FALSE(CloseProgressDialog());
  SetExportCancelled(true);
  EXPECT_TRUE(IsExportCancelled());
  ASSERT_TRUE(ShowProgressDialog("c", "Exporting...", "&Cancel", 0, 0, 0));
  EXPECT_FALSE(IsExportCancelled());  // showing clears the fallback flag; a new window starts clear
  EXPECT_TRUE(UpdateProgress("Exporting...", 7));
  // No run has supplied a record count here, so the maximum after the slash is 0.
  EXPECT_EQ(services.statusLines.back(), "Exporting... (7/0)");
  EXPECT_TRUE(CloseProgressDialog());
}

TEST_F(RunCycle, StatusWindowThatShowsNoTextGetsNoneAndStillCancels) {
  services.showsStatus = false;
  w.SetAnimatedStatus(true);
  ASSERT_TRUE(ShowProgressDialog("c", "Exporting...", "&Cancel", 0, 0, 0));
  // Taken after the window has opened, so that only lines added by the update below would count.
  std::size_t before = services.statusLines.size();
  EXPECT_FALSE(ProgressShowsStatus());
  // True means that a window is there, not that the text was shown.
  EXPECT_TRUE(UpdateProgress("Exporting...", 3));
  EXPECT_EQ(services.statusLines.size(), before);
  services.window->Cancel();
  EXPECT_TRUE(IsExportCancelled());
  CloseProgressDialog();
}

// ------------------------------------------------------------------- grid

namespace {
// Adds a grid whose columns stand in another order than the dataset's fields. The last one names a
// field that does not exist, so the test that runs the export deletes it first. Source and grid
// are destroyed before the writer in the base, which drops its reference when the grid goes.
struct GridRun : RunCycle {
  TDataSource source{nullptr};
  TDBGrid grid{nullptr};
  void SetUp() override {
    RunCycle::SetUp();
    source.SetDataSet(ds.get());
    grid.SetDataSource(&source);
    grid.SetName("Grid1");
    for (const char* f : {"NAME", "ID", "MISSING"}) grid.Columns()->Add()->SetFieldName(f);
    grid.Columns()->Items(0)->Title()->SetCaption("Name");
    w.SetColumnSource(csDBGrid);
    w.SetDBGrid(&grid);
  }
};
}  // namespace

// Collects the bookmarks of all seven records in one walk, then selects record 5 before record 2.
// The export must follow the order of selection and not that of the dataset.
TEST_F(GridRun, SelectedRowsInSelectionOrderAndBackOnTheRow) {
  grid.Columns()->Delete(2);
  ds->First();
  std::vector<TBookmark> marks;
  for (int i = 0; i < 7; ++i, ds->Next()) marks.push_back(ds->GetBookmark());
  grid.SelectedRows().Add(marks[4]);  // row 5, then row 2
  grid.SelectedRows().Add(marks[1]);
  // Record 7 is not part of the selection, so finding the cursor there after the run shows a real
  // return.
  ds->GotoBookmark(marks[6]);
  w.SetSelectedRecord(true);
  int reported = -1;
  // Keeps the maximum of the last call, which counts the two selected rows and not the seven
  // records.
  w.OnProgress = [&](TObject*, int, int max, bool&) { reported = max; };
  w.Execute();
  EXPECT_EQ(w.ExportResult(), erCompleted);
  ASSERT_EQ(w.rows.size(), 2u);
  EXPECT_EQ(w.rows[0], (std::vector<std::string>{"P5", "5"}));
  EXPECT_EQ(w.rows[1], (std::vector<std::string>{"P2", "2"}));
  EXPECT_EQ(reported, 2);
  EXPECT_EQ(ds->RecNo(), 7);
}

// Uses the engine directly, without a run. A column whose field is missing has no display width to
// take over, so it gets 10 and stays visible, while ID takes the width of its field.
TEST_F(GridRun, GridColumnsFillTheModelAndAMissingFieldGetsWidthTen) {
  TKVTDBGridDataEngine e(nullptr);
  e.SetDBGrid(&grid);
  TKVTColumns cols;
  e.FillColumns(cols, false);
  ASSERT_EQ(cols.Count(), 3);
  EXPECT_EQ(cols.Items(0)->Title()->Caption(), "Name");
  EXPECT_EQ(cols.Items(2)->Width(), 10);
  EXPECT_TRUE(cols.Items(2)->Visible());
  EXPECT_EQ(cols.Items(1)->Width(), ds->FieldByName("ID")->DisplayWidth());
  // The flag reverses the order, so the grid's last column comes first. The list was filled
  // before, and NAME from that call must no longer stand at the front.
  e.FillColumns(cols, true);
  EXPECT_EQ(cols.Items(0)->FieldName(), "MISSING");
}

// Created with new so that it can be deleted while the writer still refers to it. The reference
// must become null and not dangle.
TEST_F(GridRun, RemovalOfTheGridClearsTheReference) {
  auto* g = new TDBGrid(nullptr);
  g->SetDataSource(&source);
  w.SetDBGrid(g);
  delete g;
  EXPECT_EQ(w.DBGrid(), nullptr);
}

TEST(DatasetEngine, FillsColumnsFromFieldsRightToLeftWithBoldSilverTitles) {
  auto ds = People(1);
  TKVTDatasetDataEngine e(nullptr);
  e.SetDataset(ds.get());
  TKVTColumns cols;
  // With the flag set, the fields ID, NAME, AMOUNT arrive in reverse, so index 0 is AMOUNT and
  // index 2 is ID. This is why the checks below find ctDouble with 15 digits first and an
  // integer's precision of 0 last.
  e.FillColumns(cols, true);
  ASSERT_EQ(cols.Count(), 3);
  EXPECT_EQ(cols.Items(0)->FieldName(), "AMOUNT");
  EXPECT_EQ(cols.Items(2)->FieldName(), "ID");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(cols.Items(i)->Title()->Font()->Style().contains(fsBold));
    EXPECT_EQ(cols.Items(i)->Title()->Color(), clSilver);
    EXPECT_EQ(cols.Items(i)->Color(), clWhite);
  }
  EXPECT_EQ(cols.Items(0)->DataType(), ctDouble);
  EXPECT_EQ(cols.Items(0)->Precision(), 15);
  EXPECT_EQ(cols.Items(2)->Precision(), 0);
}

// The field found for a column is kept for the run; a new name of the column,
// a dataset opened again (new field objects, another order) and another
// dataset under the engine are followed.
TEST(DatasetEngine, TheFieldOfAColumnFollowsItsNewNameAndTheDatasetsFieldList) {
  auto ds = People(2);
  TKVTDatasetDataEngine e(nullptr);
  e.SetDataset(ds.get());
  TKVTColumns cols;
  TKVTColumn* c = cols.Add();
  c->SetFieldName("NAME");
  EXPECT_EQ(e.GetField(c), ds->FieldByName("NAME"));
  // The second answer may come from what the first lookup kept, and it must be the same field.
  EXPECT_EQ(e.GetField(c), ds->FieldByName("NAME"));
  c->SetFieldName("AMOUNT");
  EXPECT_EQ(e.GetField(c), ds->FieldByName("AMOUNT"));
  ds->Close();
  // Swapping the definitions moves AMOUNT from last to first, so a lookup that kept the old
  // position would now return ID. FieldNo 0 below confirms the new order.
  std::swap(ds->FieldDefs()[0], ds->FieldDefs()[2]);
  ds->Open();
  TField* f = e.GetField(c);
  EXPECT_EQ(f, ds->FieldByName("AMOUNT"));
  EXPECT_EQ(f->FieldNo(), 0);
  auto other = People(1);  // another dataset under the engine: its own fields
  e.SetDataset(other.get());
  EXPECT_EQ(e.GetField(c), other->FieldByName("AMOUNT"));
  e.SetDataset(ds.get());
  TKVTColumns copy;
  // The copy takes the name AMOUNT before c itself changes to ID. Each column must then get its
  // own field, whatever was found earlier for the other.
  copy.Add()->Assign(*c);  // a copied name is a new name as well
  c->SetFieldName("ID");
  EXPECT_EQ(e.GetField(c), ds->FieldByName("ID"));
  EXPECT_EQ(e.GetField(copy.Items(0)), ds->FieldByName("AMOUNT"));
}

// ------------------------------------------------------- event-driven engine

TEST(EventEngine, RowsComeFromTheEventsAlone) {
  RecordingServices services;
  TKVTCustomDataEngine engine(nullptr);
  int row = 0;
  const int rows = 3;
  engine.OnFirst = [&](TObject*) { row = 0; };
  // Setting abort here means that there are no more rows. The counter goes to 1 and 2, and at 3
  // the walk ends, so rows 0 to 2 are delivered and the last gives 2 and 4.
  engine.OnNext = [&](TObject*, bool& abort) { abort = ++row >= rows; };
  engine.OnCount = [&](TObject*, int& count) { count = rows; };
  // The sender of this event is the column list to be filled, whereas OnFirst gets the engine
  // itself. The casts depend on that difference.
  engine.OnFillColumns = [](TObject* sender) {
    auto* cols = static_cast<TKVTColumns*>(sender);
    cols->Add()->SetFieldName("N");
    cols->Add()->SetFieldName("SQUARE");
  };
  engine.OnGetValue = [&](TObject*, TKVTColumn* c, Variant& v) {
    v = c->FieldName() == "N" ? Variant(row) : Variant(row * row);
  };
  RecordingWriter w(nullptr);
  w.SetAnimatedStatus(false);
  w.SetColumnSource(csDataEngine);
  w.SetDataEngine(&engine);
  w.Execute();
  EXPECT_EQ(w.ExportResult(), erCompleted);
  ASSERT_EQ(w.rows.size(), 3u);
  EXPECT_EQ(w.rows[2], (std::vector<std::string>{"2", "4"}));

  // An empty source ends the walk from OnFirst.
  engine.OnFirst = [&](TObject* sender) { static_cast<TKVTCustomDataEngine*>(sender)->SetEndOfData(true); };
  w.rows.clear();
  w.Execute();
  EXPECT_TRUE(w.rows.empty());

  // Without OnNext there is no way to walk: no records.
  engine.OnNext = nullptr;
  // OnFirst is removed too, so that the empty result comes from the missing OnNext and not from
  // the end mark the handler used to set.
  engine.OnFirst = nullptr;
  w.Execute();
  EXPECT_TRUE(w.rows.empty());
}

// The engine belongs to the caller: a run must neither free it nor drop the reference to it. Only
// its deletion sets the reference to null.
TEST(EventEngine, UserEngineSurvivesTheRunAndItsRemovalIsNoticed) {
  RecordingServices services;
  auto* engine = new TKVTCustomDataEngine(nullptr);
  RecordingWriter w(nullptr);
  w.SetAnimatedStatus(false);
  w.SetColumnSource(csDataEngine);
  w.SetDataEngine(engine);
  w.Execute();
  EXPECT_EQ(w.DataEngine(), engine);
  delete engine;
  EXPECT_EQ(w.DataEngine(), nullptr);
}

// -------------------------------------------------------------------- mail

TEST(Mail, LineBreaksAndOptionLikeRecipientsAreRefusedBeforeTheRun) {
  RecordingServices services;
  auto ds = People(1);
  // A line break in a header value would begin a new header line, such as the Bcc in these cases,
  // and a recipient that starts with "-" would read as an option on a command line.
  struct Case {
    const char* subject;
    const char* recipient;
    const char* fault;
  } cases[] = {
      {"Orders\r\nBcc: x@example.org", "ann@example.org", "subject must not contain a line break"},
      {"Orders", "ann@example.org\nBcc: x@example.org", "recipient must not contain a line break"},
      {"Orders", "-oQ/tmp/x", "begins with \"-\""},
  };
  for (const Case& c : cases) {
    RecordingWriter w(nullptr);
    w.SetColumnSource(csDataSet);
    w.SetDataSet(ds.get());
    w.SetAnimatedStatus(false);
    w.SetActionAfterExport(aeEMail);
    w.SendTo()->SetEMailSubject(c.subject);
    w.SendTo()->SetEMailRecipient(c.recipient);
    w.Execute();
    EXPECT_EQ(w.ExportResult(), erError) << c.fault;
    // Mail is sent after the export, so empty rows prove that the values are checked ahead of the
    // body and not when the message is built.
    EXPECT_TRUE(w.rows.empty()) << "nothing is exported before the refusal";
    EXPECT_NE(services.boxes.back().text.find(c.fault), std::string::npos)
        << services.boxes.back().text;
    EXPECT_TRUE(services.mails.empty());
  }
}

TEST(Mail, TheMimeMessageIsUTF8WithAnEncodedSubject) {
  // Strings in the message are held in the ANSI code page. Fixing it to 1252 makes \xE4 stand for
  // ä on any system.
  SetAnsiCodePage(1252);
  TMailMessage m;
  m.Subject = "Ums\xE4tze";  // "Umsätze" in code page 1252
  m.NoteText = "Gr\xFC\xDF";
  m.Recipients = {"ann@example.org"};
  std::string mime = MimeMessage(m);
  EXPECT_NE(mime.find("\nSubject: =?UTF-8?B?" + Base64Encode("Ums\xC3\xA4tze") + "?=\n"),
            std::string::npos)
      << mime;
  // The note is converted before it is encoded: \xFC and \xDF become the pairs C3 BC and C3 9F.
  EXPECT_NE(mime.find("charset=utf-8\nContent-Transfer-Encoding: base64\n\n" +
                      Base64Encode("Gr\xC3\xBC\xC3\x9F") + "\n"),
            std::string::npos)
      << mime;
  // A long subject is folded into words that never split a character.
  m.Subject = std::string(40, 'a') + std::string(20, '\xE4');
  mime = MimeMessage(m);
  // An encoded word may have 75 characters. 45 bytes make 60 in Base64, and with 12 for the
  // wrapping that is 72; one byte more would give 76. Forty letters and two ä take 44 bytes, and a
  // third ä would need 46, so the word ends there and does not split it at byte 45.
  std::string want = "Subject: =?UTF-8?B?" + Base64Encode(std::string(40, 'a') + "\xC3\xA4\xC3\xA4") +
                     "?=\n =?UTF-8?B?";
  EXPECT_NE(mime.find(want), std::string::npos) << mime;
  // Plain ASCII stays as it is.
  m.Subject = "Orders";
  m.NoteText = "Hi";
  mime = MimeMessage(m);
  EXPECT_NE(mime.find("\nSubject: Orders\n"), std::string::npos);
  // The blank line follows the charset directly, so a plain ASCII note has no transfer encoding
  // line and is not in Base64.
  EXPECT_NE(mime.find("charset=utf-8\n\nHi\n"), std::string::npos);
}

TEST(Mail, RecipientSubjectAndDialogRules) {
  RecordingServices services;
  RecordingWriter w(nullptr);
  // Asks for no dialog, yet the first mail below still gets one, because an address is missing.
  w.SendTo()->SetEMailOpenBeforeSend(false);
  EXPECT_EQ(w.SendMail("/t/out.xls"), 0);
  ASSERT_EQ(services.mails.size(), 1u);
  // These names refer to the entry inside services.mails, so they should not be read after the
  // next SendMail, which adds an entry and may move this one.
  const auto& [m, dialog] = services.mails[0];
  EXPECT_TRUE(dialog);  // no recipient: the user must choose one
  EXPECT_TRUE(m.Recipients.empty());
  EXPECT_EQ(m.Subject, "Korvanta 4.50");
  EXPECT_EQ(m.Attachments, std::vector<std::string>{"/t/out.xls"});

  w.SendTo()->SetEMailRecipient("ann@example.org");
  w.SendTo()->SetEMailSubject("Orders");
  w.SendTo()->SetEMailBody("Hi");
  std::string body = "a\tb";
  // A body passed in replaces the attachment: it is added to the note after a CR LF, and the file
  // is not attached.
  w.SendMail("/t/x", &body);
  const auto& [m2, dialog2] = services.mails[1];
  EXPECT_FALSE(dialog2);
  EXPECT_EQ(m2.Recipients, std::vector<std::string>{"ann@example.org"});
  EXPECT_EQ(m2.NoteText, "Hi\r\na\tb");
  EXPECT_TRUE(m2.Attachments.empty());
}

// The mail result is returned to the caller unchanged and also shown in an error box that begins
// with the number; no exception is raised.
TEST(Mail, AMissingMailProgramIsReportedAsMinusOne) {
  RecordingServices services;
  services.mailResult = -1;
  RecordingWriter w(nullptr);
  EXPECT_EQ(w.SendMail("/t/out.xls"), -1);
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(services.boxes[0].text, "-1 Error sending mail");
  EXPECT_EQ(services.boxes[0].type, mtError);
}
