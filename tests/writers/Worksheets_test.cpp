// What the three worksheet writers (XLS, WK1, WQ1) share: no file ever holds
// more rows than its row numbers and its readers reach (16,384 XLS, 65,536
// WK1, 32,768 WQ1); the run stops with an error naming RowsPerFile instead.
#include <gtest/gtest.h>

#include <functional>

#include "RecordingServices.h"
#include "SheetRecords.h"
#include "WriterFixture.h"
#include "korvanta/KVT2WKS.h"
#include "korvanta/KVT2WQ.h"
#include "korvanta/KVT2XLS.h"

using namespace kvt;
using kvt::test::SheetRecords;
using kvt::test::TempDir;

namespace {

// The name is compared as part of the error message and also becomes part of the test names. The
// last member is the id of the record that has to end the output.
struct Kind {
  const char* name;
  int limit;  // rows one file holds
  std::function<std::unique_ptr<TKorvantaToCellFile>()> make;
  std::uint16_t eof;
};

const Kind kKinds[] = {
    {"XLS", 16384, [] { return std::make_unique<TKorvantaToXLS>(nullptr); }, 0x000A},
    {"WK1", 65536, [] { return std::make_unique<TKorvantaToWKS>(nullptr); }, 0x0001},
    {"WQ1", 32768, [] { return std::make_unique<TKorvantaToQuattro>(nullptr); }, 0x0001},
};

// An engine of Columns columns that claims Count records (no count when
// Count < 0) and delivers Rows of them.
struct Engine {
  TKVTCustomDataEngine engine{nullptr};
  int row = 0;
  // The handlers keep the address of this object, so an Engine has to stay where it was built and
  // must outlive the export that uses it.
  Engine(int columns, int count, int rows) {
    engine.OnFirst = [this](TObject*) { row = 0; };
    // Moves on first and then tells whether the records are used up: with rows = 1 the first call
    // sets row to 1 and ends the run after one record.
    engine.OnNext = [this, rows](TObject*, bool& abort) { abort = ++row >= rows; };
    if (count >= 0) engine.OnCount = [count](TObject*, int& c) { c = count; };
    engine.OnFillColumns = [columns](TObject* sender) {
      auto* cols = static_cast<TKVTColumns*>(sender);
      for (int i = 0; i < columns; ++i) cols->Add()->SetFieldName("C" + IntToStr(i));
    };
    engine.OnGetValue = [this](TObject*, TKVTColumn*, Variant& v) { v = Variant(row); };
  }
};

struct Sheets : ::testing::TestWithParam<Kind> {
  kvt::test::FixedSheetSettings settings;
  kvt::test::RecordingServices services;
  // Declared last, so the writer is built after the settings and services and destroyed before
  // them.
  std::unique_ptr<TKorvantaToCellFile> w = GetParam().make();
  void SetUp() override {
    w->SetAnimatedStatus(false);
    w->SetColumnSource(csDataEngine);
  }
  // Gives the first message box, or an empty text when none was shown, so that a completed run can
  // be reported too.
  std::string Message() const { return services.boxes.empty() ? "" : services.boxes[0].text; }
};

// The tests compare the whole message, so a change of its wording in the writers has to be made
// here as well.
std::string LimitText(const Kind& kind, int fit) {
  return std::string("Error of data export.: The ") + kind.name + " format holds at most " +
         IntToStr(kind.limit) + " rows in one file, and this export needs more. Set "
         "RowsPerFile to " + IntToStr(fit) + " or less to split the export into several files.";
}

}  // namespace

TEST_P(Sheets, KnownRecordCountIsCheckedBeforeTheFileIsCreated) {
  const int L = GetParam().limit;
  // In the columnar layout each record takes one row, and title, blank row, headers and footers
  // come off the limit: 1 + 1 + 2 + 1 leaves L - 5. In the tabular form a record takes one row per
  // column, so three columns allow L / 3 records; for XLS 5461 * 3 = 16383 fits and 5462 * 3 =
  // 16386 does not. Reversed, a million records pass, but with a footer line the expected
  // suggestion is L - 2.
  const struct {
    TKVTLayout layout;
    bool title, blankRow;
    // A RowsPerFile that is set can still be too large: L - 1 records with a title and a footer
    // need L + 1 rows and are refused, while L - 2 passes although the count is twice the limit.
    int headers, footers, columns, count, rowsPerFile;
    int fit;  // the RowsPerFile the message suggests; 0: the export fits
  } cases[] = {
      {elColumnar, true, false, 0, 0, 1, L - 1, 0, 0},
      {elColumnar, true, false, 0, 0, 1, L, 0, L - 1},
      {elColumnar, true, true, 2, 1, 1, L + 5000, 0, L - 5},
      {elColumnar, true, false, 0, 1, 1, 2 * L, L - 1, L - 2},
      {elColumnar, true, false, 0, 1, 1, 2 * L, L - 2, 0},
      {elTabularForm, false, false, 0, 0, 3, L / 3, 0, 0},
      {elTabularForm, false, false, 0, 0, 3, L / 3 + 1, 0, L / 3},
      {elReversedColumnar, true, false, 0, 0, 2, 1000000, 0, 0},
      {elReversedColumnar, true, false, 0, 1, 2, L + 5000, 0, L - 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << int(c.layout) << " count " << c.count);
    // A new folder for each case, so that a file written by an earlier case cannot disturb the
    // check that none was created.
    TempDir dir;
    // The engine claims c.count records but delivers only one. A refusal can thus come only from
    // the count, and the case with a million records takes no time.
    Engine e(c.columns, c.count, 1);
    w->SetDataEngine(&e.engine);
    w->SetLayout(c.layout);
    w->SetAddTitle(c.title);
    TKVOptions o = w->Options();
    // The writer is shared by all cases, so each setting is written in both directions, and
    // header, footer and message boxes are emptied before every run.
    if (c.blankRow) o.insert(soBlankRowAfterCaptions); else o.erase(soBlankRowAfterCaptions);
    w->SetOptions(o);
    w->Header()->Clear();
    w->Footer()->Clear();
    for (int i = 0; i < c.headers; ++i) w->Header()->Add("H");
    for (int i = 0; i < c.footers; ++i) w->Footer()->Add("F");
    w->SetRowsPerFile(c.rowsPerFile);
    w->SetFileName(dir.File("t.out"));
    services.boxes.clear();
    w->Execute();
    if (c.fit == 0) {
      EXPECT_EQ(w->ExportResult(), erCompleted) << Message();
    } else {
      EXPECT_EQ(w->ExportResult(), erError);
      EXPECT_EQ(Message(), LimitText(GetParam(), c.fit));
      EXPECT_FALSE(FileExists(dir.File("t.out")));
    }
  }
}

TEST_P(Sheets, HeaderLinesBeyondTheLimitCannotBeSplit) {
  Engine e(1, 1, 1);
  w->SetDataEngine(&e.engine);
  // As many header lines as the file has rows leave no room for a record, however the export is
  // split, so the message suggests no number.
  for (int i = 0; i < GetParam().limit; ++i) w->Header()->Add("H");
  kvt::test::ExportRun run = kvt::test::RunInMemory(*w);
  EXPECT_EQ(run.result, erError);
  EXPECT_EQ(run.message, std::string("Error of data export.: The ") + GetParam().name +
                           " format holds at most " + IntToStr(GetParam().limit) +
                           " rows in one file, and the header, "
                           "titles and footer alone need more; no RowsPerFile setting can split "
                           "them.");
  // The check comes before any output, so not even a start record is written.
  EXPECT_EQ(run.bytes, "");
}

TEST_P(Sheets, UnknownRecordCountStopsAtTheFirstRowPastTheLimit) {
  const int L = GetParam().limit;
  // No count is given, so the writer learns only while writing that there is one record too many.
  Engine e(1, -1, L + 1);
  w->SetDataEngine(&e.engine);
  w->Footer()->Add("F");
  kvt::test::ExportRun run = kvt::test::RunInMemory(*w);
  EXPECT_EQ(run.result, erError);
  // The one footer line takes a row in every file, which leaves L - 1 for records.
  EXPECT_EQ(run.message, LimitText(GetParam(), L - 1));
  // The file holds the rows that fit and is properly ended; no row wrapped
  // around to overwrite the first ones.
  auto recs = SheetRecords(run.bytes);
  ASSERT_GT(recs.size(), 2u);
  EXPECT_EQ(recs.back().id, GetParam().eof);
  const auto& last = recs[recs.size() - 2].body;
  const bool xls = std::string(GetParam().name) == "XLS";
  // An XLS cell body starts with the row. In the other two the format byte and the two-byte column
  // come first, which puts the row at offset 3.
  int lastRow = xls ? GetLE16(last.data()) : GetLE16(last.data() + 3);
  // Rows count from 0, so L - 1 means a full file. For WK1 that is 65535, the highest number two
  // bytes hold; one row more would have come out as 0.
  EXPECT_EQ(lastRow, L - 1);
}

TEST_P(Sheets, PicturesAndBlobsAreShownAsAGridShowsThemNotAsTheirBytes) {
  TMemDataSet ds;
  ds.AddFieldDef("P", ftGraphic);
  ds.AddFieldDef("B", ftBlob);
  ds.AddFieldDef("M", ftMemo);
  ds.AppendRecord({Variant::Bytes("\x89PNG\r\n"), Variant::Bytes("BMZ"), Variant("memo")});
  ds.AppendRecord({Variant::Null(), Variant::Null(), Variant::Null()});
  w->SetFileName("");
  const std::string out = kvt::test::ExportToString(*w, ds);
  // "PNG" and "BMZ" are pieces of the raw values, so finding either would mean that the bytes
  // themselves were written.
  EXPECT_EQ(out.find("PNG"), std::string::npos);
  EXPECT_EQ(out.find("BMZ"), std::string::npos);
  EXPECT_NE(out.find("(GRAPHIC)"), std::string::npos);
  EXPECT_NE(out.find("(BLOB)"), std::string::npos);
  EXPECT_NE(out.find("memo"), std::string::npos);  // a memo is text
  // The search is case-sensitive, so the "(GRAPHIC)" of the first record does not trip it.
  EXPECT_EQ(out.find("(graphic)"), std::string::npos);  // a null stays empty
}

// The kind's name becomes part of the test name, where googletest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Writers, Sheets, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });
