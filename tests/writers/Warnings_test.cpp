// What a run could not write as the source holds it is counted and named,
// never lost in silence: one table of cases over the writers whose formats
// have such limits, each with the one warning it must leave (kind, count,
// first place, limit), and the cases where nothing may be reported. Beside
// them: a value a format cannot take names its record, column and source
// text in every writer that converts values; what the driver reports of a
// run's files (no rows, older parts of a split).
#include <gtest/gtest.h>

#include <functional>

#include "RecordingServices.h"
#include "SheetRecords.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVT2DBF.h"
#include "korvanta/KVT2SPSS.h"
#include "korvanta/KVT2SQL.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/KVT2WKS.h"
#include "korvanta/KVT2WQ.h"
#include "korvanta/KVT2XLS.h"
#include "korvanta/KVT2XML.h"
#include "korvanta/KVTEngDB.h"

using namespace kvt;
using kvt::test::TempDir;

namespace {

using Maker = std::function<std::unique_ptr<TKorvantaToCellFile>()>;
using Filler = std::function<void(TMemDataSet&)>;

template <class T>
std::unique_ptr<TKorvantaToCellFile> Make() {
  return std::make_unique<T>(nullptr);
}

// A text writer as the text format comes: tab, no qualifier.
std::unique_ptr<TKorvantaToCellFile> PlainText() { return Make<TKorvantaToText>(); }
std::unique_ptr<TKorvantaToCellFile> QuotedText() {
  auto w = Make<TKorvantaToText>();
  w->SetTextQualifier('"');
  return w;
}

// 2,000 integer columns C0..C1999, one record.
void Wide(TMemDataSet& ds) {
  std::vector<Variant> values;
  for (int i = 0; i < 2000; ++i) {
    ds.AddFieldDef("C" + IntToStr(i), ftInteger);
    values.push_back(Variant(i));
  }
  ds.AppendRecord(values);
}

// A memo column T whose second record holds 10 MB.
void LongText(TMemDataSet& ds) {
  ds.AddFieldDef("T", ftMemo);
  ds.AppendRecord({Variant("short")});
  ds.AppendRecord({Variant(std::string(10'000'000, 'x'))});
  ds.AppendRecord({Variant(std::string(300, 'y'))});
}

// A NAME field five characters wide; records 2 and 4 are wider, record 3
// only by trailing spaces, which the padding keeps anyway.
void Narrow(TMemDataSet& ds) {
  ds.AddFieldDef("NAME", ftString, 5);
  for (const char* s : {"abc", "abcdefgh", "abcde   ", "xyzxyzxyz"}) ds.AppendRecord({Variant(s)});
}

// Values holding a tab or a line break, from record 2 on.
void Breaks(TMemDataSet& ds) {
  ds.AddFieldDef("NAME", ftString, 20);
  ds.AddFieldDef("N", ftInteger);
  for (const char* s : {"plain", "a\tb", "two\r\nlines", "plain"})
    ds.AppendRecord({Variant(s), Variant(1)});
}

// A Cyrillic word in record 2, which code page 1252 cannot hold.
void Cyrillic(TMemDataSet& ds) {
  ds.AddFieldDef("NAME", ftString, 20);
  for (const char* s : {"plain", "\xD0\x96\xD1\x83\xD0\xBA", "plain"}) ds.AppendRecord({Variant(s)});
}

struct LossCase {
  const char* name;
  Maker make;
  Filler fill;
  // The one warning expected, or none when Count is 0.
  TKVTWarningKind kind;
  std::int64_t count;
  const char* column;
  int row;
  int limit;
};

const LossCase kLossCases[] = {
    {"XLSColumns", Make<TKorvantaToXLS>, Wide, wkColumnsDropped, 1744, "C256", 0, 256},
    {"WK1Columns", Make<TKorvantaToWKS>, Wide, wkColumnsDropped, 1744, "C256", 0, 256},
    {"WQ1Columns", Make<TKorvantaToQuattro>, Wide, wkColumnsDropped, 1744, "C256", 0, 256},
    {"XLSText", Make<TKorvantaToXLS>, LongText, wkTextsCut, 2, "T", 2, 255},
    {"WK1Text", Make<TKorvantaToWKS>, LongText, wkTextsCut, 2, "T", 2, 253},
    {"SPSSText", Make<TKorvantaToSPSS>, LongText, wkTextsCut, 2, "T", 2, 255},
    {"DBFWidth", Make<TKorvantaToDBF>, Narrow, wkValuesCut, 2, "NAME", 2, 5},
    {"SPSSWidth", Make<TKorvantaToSPSS>, Narrow, wkValuesCut, 2, "NAME", 2, 5},
    {"TextSplit", PlainText, Breaks, wkRecordsSplit, 2, "NAME", 2, 0},
    {"XLSCodePage", Make<TKorvantaToXLS>, Cyrillic, wkCharactersReplaced, 3, "NAME", 2, 0},
    {"DBFCodePage", Make<TKorvantaToDBF>, Cyrillic, wkCharactersReplaced, 3, "NAME", 2, 0},
    // What every reader takes as it was is not reported.
    {"QuotedTextKeepsBreaks", QuotedText, Breaks, wkRecordsSplit, 0, "", 0, 0},
    {"XLSWithinLimits", Make<TKorvantaToXLS>, Narrow, wkTextsCut, 0, "", 0, 0},
    {"DBFWithinLimits", Make<TKorvantaToDBF>, Breaks, wkValuesCut, 0, "", 0, 0},
};

struct Losses : ::testing::TestWithParam<LossCase> {
  kvt::test::FixedSheetSettings settings;
  kvt::test::RecordingServices services;
  void SetUp() override {
    SetAnsiCodePage(CP_UTF8);  // the source's texts; the worksheets and DBF write 1252
    SetFixedClock(EncodeDate(2024, 3, 5));
  }
  void TearDown() override { SetFixedClock(std::nullopt); }
};

}  // namespace

TEST_P(Losses, TheRunCountsAndPlacesWhatItCouldNotWrite) {
  const LossCase& c = GetParam();
  TMemDataSet ds(nullptr);
  c.fill(ds);
  auto w = c.make();
  w->SetAddTitle(true);
  kvt::test::ExportToString(*w, ds);
  if (c.count == 0) {
    EXPECT_TRUE(w->Warnings().empty()) << w->Warnings()[0].Text;
    return;
  }
  ASSERT_EQ(w->Warnings().size(), 1u) << w->Warnings()[1].Text;
  const TKVTWarning& got = w->Warnings()[0];
  EXPECT_EQ(got.Kind, c.kind);
  EXPECT_EQ(got.Count, c.count);
  EXPECT_EQ(got.Column, c.column);
  EXPECT_EQ(got.Row, c.row);
  EXPECT_EQ(got.Limit, c.limit);
  EXPECT_NE(got.Text.find(IntToStr(c.count)), std::string::npos) << got.Text;

  // The next run starts with an empty list.
  TMemDataSet small(nullptr);
  small.AddFieldDef("N", ftInteger);
  small.AppendRecord({Variant(1)});
  kvt::test::ExportToString(*w, small);
  EXPECT_TRUE(w->Warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(Writers, Losses, ::testing::ValuesIn(kLossCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reports come from the message table, in full.
TEST(WarningTexts, AreTheMessageTableTextsWithTheirPlace) {
  kvt::test::FixedSheetSettings settings;
  kvt::test::RecordingServices services;
  TMemDataSet wide(nullptr);
  Wide(wide);
  TKorvantaToXLS xls(nullptr);
  kvt::test::ExportToString(xls, wide);
  ASSERT_EQ(xls.Warnings().size(), 1u);
  EXPECT_EQ(xls.Warnings()[0].Text,
            "Columns left out: 1744 (the XLS format holds 256). The first: column C256.");
  // The bytes hold the 256 columns that fit, and no cell past them (integer
  // and number records).
  int cells = 0, last = 0;
  for (const auto& r : kvt::test::SheetRecords(kvt::test::ExportToString(xls, wide)))
    if (r.id == 0x0002 || r.id == 0x0003) {
      ++cells;
      last = static_cast<unsigned char>(r.body[2]) | static_cast<unsigned char>(r.body[3]) << 8;
    }
  EXPECT_EQ(cells, 256);
  EXPECT_EQ(last, 255);

  TMemDataSet breaks(nullptr);
  Breaks(breaks);
  TKorvantaToText text(nullptr);
  text.OnGetLanguageString = [](TObject*, int id, std::string& s) {
    if (id == msgRecordsSplit) s = "Split: %s.";
  };
  kvt::test::ExportToString(text, breaks);
  ASSERT_EQ(text.Warnings().size(), 1u);
  EXPECT_EQ(text.Warnings()[0].Text, "Split: 2. The first: column NAME, record 2.");
}

// In the reversed layout a worksheet's columns are its records: those past
// the last column are counted as records left out, from the first of them.
TEST(WarningTexts, ReversedLayoutCountsTheRecordsPastTheLastColumn) {
  kvt::test::FixedSheetSettings settings;
  kvt::test::RecordingServices services;
  TMemDataSet ds(nullptr);
  ds.AddFieldDef("N", ftInteger);
  for (int i = 1; i <= 300; ++i) ds.AppendRecord({Variant(i)});
  TKorvantaToXLS xls(nullptr);
  xls.SetLayout(elReversedColumnar);
  kvt::test::ExportToString(xls, ds);
  ASSERT_EQ(xls.Warnings().size(), 1u);
  EXPECT_EQ(xls.Warnings()[0].Kind, wkColumnsDropped);
  EXPECT_EQ(xls.Warnings()[0].Count, 44);
  EXPECT_EQ(xls.Warnings()[0].Row, 257);
}

// ------------------------------------------------ values a format refuses

namespace {

struct RefusalCase {
  const char* name;
  Maker make;
};

const RefusalCase kRefusals[] = {
    {"DBF", Make<TKorvantaToDBF>},
    {"SPSS", Make<TKorvantaToSPSS>},
    {"XLS", Make<TKorvantaToXLS>},
    {"XML", Make<TKorvantaToXML>},
    {"SQL",
     [] {
       auto w = std::make_unique<TKorvantaToSQL>(nullptr);
       w->SetTableName("orders");
       return std::unique_ptr<TKorvantaToCellFile>(std::move(w));
     }},
};

struct Refusals : ::testing::TestWithParam<RefusalCase> {
  kvt::test::FixedSheetSettings settings;
  kvt::test::RecordingServices services;
};

}  // namespace

// A date the source holds as a text that is no date, in record 3: the error
// names the record, the column and the text as the source holds it.
TEST_P(Refusals, ABadDateNamesItsRecordColumnAndSourceText) {
  TMemDataSet ds(nullptr);
  ds.AddFieldDef("NAME", ftString, 10);
  ds.AddFieldDef("DAY", ftDate);
  ds.AppendRecord({Variant("a"), Variant(EncodeDate(2024, 1, 5))});
  ds.AppendRecord({Variant("b"), Variant(EncodeDate(2024, 1, 6))});
  ds.AppendRecord({Variant("c"), Variant("2024-02-30")});
  auto w = GetParam().make();
  kvt::test::ExportRun run = kvt::test::RunInMemory(*w, &ds);
  EXPECT_EQ(run.result, erError);
  const std::string place = "Error of data export.: Record 3, column DAY, value '2024-02-30': ";
  EXPECT_EQ(run.message.substr(0, place.size()), place) << run.message;
  EXPECT_NE(run.message.find("not a valid date"), std::string::npos) << run.message;
}

INSTANTIATE_TEST_SUITE_P(Writers, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- the run's files

namespace {

struct RunReports : ::testing::Test {
  kvt::test::RecordingServices services;
  TempDir dir;
  std::unique_ptr<TMemDataSet> Records(int n) {
    auto ds = std::make_unique<TMemDataSet>(nullptr);
    ds->AddFieldDef("N", ftInteger);
    for (int i = 1; i <= n; ++i) ds->AppendRecord({Variant(i)});
    return ds;
  }
};

// A source that cannot count its rows ahead.
class Uncounted : public TKVTDatasetDataEngine {
 public:
  explicit Uncounted(TDataSet* ds) : TKVTDatasetDataEngine(nullptr) { SetDataset(ds); }
  int GetRecordCount() override { return 0; }
};

}  // namespace

TEST_F(RunReports, NoRowsAndNothingWrittenIsSaidAsSuch) {
  const std::string file = dir.File("list.txt");
  WriteFileBytes(file, "older export\r\n");
  auto empty = Records(0);
  TKorvantaToText w(nullptr);
  w.SetExportIfEmpty(false);
  kvt::test::RunExport(w, *empty, file);
  EXPECT_EQ(w.ExportResult(), erCompleted);
  EXPECT_TRUE(w.NothingWritten());
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(services.boxes[0].text, "There were no rows to export: nothing was written, and " +
                                        file + " was left as it was.");
  EXPECT_EQ(ReadFileBytes(file), "older export\r\n");

  // Rows a source does not count are rows all the same.
  auto two = Records(2);
  two->Open();
  Uncounted engine(two.get());
  w.SetColumnSource(csDataEngine);
  w.SetDataEngine(&engine);
  w.Execute();
  EXPECT_FALSE(w.NothingWritten());
  EXPECT_EQ(ReadFileBytes(file), "1\r\n2\r\n");
  EXPECT_EQ(services.boxes.back().text,
            "The " + file + " file was successfully generated with exported data.");
}

TEST_F(RunReports, PartsLeftFromALongerSplitAreNamed) {
  const std::string file = dir.File("list.txt");
  TKorvantaToText w(nullptr);
  w.SetRowsPerFile(1);
  auto four = Records(4);
  kvt::test::ExportToFile(w, *four, file);
  EXPECT_TRUE(w.Warnings().empty());
  auto two = Records(2);
  kvt::test::ExportToFile(w, *two, file);
  const std::string p2 = TKorvantaToCellFile::PartFileName(file, 2),
                    p3 = TKorvantaToCellFile::PartFileName(file, 3);
  ASSERT_EQ(w.Warnings().size(), 1u);
  EXPECT_EQ(w.Warnings()[0].Kind, wkOldParts);
  EXPECT_EQ(w.Warnings()[0].Count, 2);
  EXPECT_EQ(w.Warnings()[0].Text,
            "Files from an earlier run with more parts are still there: " + p2 + ", " + p3 + ".");
  // They are named, not removed: they are not this run's to delete.
  EXPECT_TRUE(FileExists(p3));
}

// A number column whose source holds a text that is no number (SQLite keeps
// what it is given): a worksheet keeps the text as a label, an SPSS numeric
// variable cannot hold it and the run names it; neither writes 0.
TEST(NumberColumns, ATextThatIsNoNumberIsKeptOrRefusedNeverZero) {
  kvt::test::FixedSheetSettings settings;
  kvt::test::RecordingServices services;
  TMemDataSet ds(nullptr);
  ds.AddFieldDef("X", ftFloat);
  ds.AppendRecord({Variant(1.5)});
  ds.AppendRecord({Variant("n/a")});
  TKorvantaToXLS xls(nullptr);
  auto labels = kvt::test::RecordsWithId(
      kvt::test::SheetRecords(kvt::test::ExportToString(xls, ds)), 0x0004);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].body.substr(7), "\x03n/a");

  TKorvantaToSPSS spss(nullptr);
  kvt::test::ExportRun run = kvt::test::RunInMemory(spss, &ds);
  EXPECT_EQ(run.result, erError);
  EXPECT_EQ(run.message,
            "Error of data export.: Record 2, column X, value 'n/a': 'n/a' is not a valid "
            "floating point value");
}
