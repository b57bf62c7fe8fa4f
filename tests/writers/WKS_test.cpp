// WK1 and WQ1 writers: records byte for byte.
#include <gtest/gtest.h>

#include "RecordingServices.h"
#include "SheetRecords.h"
#include "WriterFixture.h"
#include "korvanta/KVT2WKS.h"
#include "korvanta/KVT2WQ.h"

using namespace kvt;
using kvt::test::Bytes;
using kvt::test::ExportToString;
using kvt::test::RecordsWithId;
using kvt::test::SheetRecord;
using kvt::test::SheetRecords;

namespace {

// Small in-memory datasets go through the WK1 and WQ1 writers, and the output is split into
// records whose ids and bodies are compared with hand-built bytes. Grid supplies sheets whose
// texts name their own position, for tests of the frame, the range and the column limits. OneCell
// instead forces type, text and alignment through the writer's cell event and returns just the
// cell records. Le16 and Dbl build the expected numeric payloads, so each expected body is a
// format byte, column, row and then the value.
constexpr std::uint16_t BOF = 0x0000, ENDFILE = 0x0001, RANGE = 0x0006, COLW = 0x0008,
                        BLANK = 0x000C, INTEGER = 0x000D, NUMBER = 0x000E, LABEL = 0x000F;

// The four cell ids are consecutive, 0x0C to 0x0F, so a range check is enough; RANGE, COLW and the
// frame records fall below it.
bool IsCell(std::uint16_t id) { return id >= BLANK && id <= LABEL; }

// Low byte first, keeping 16 bits: Le16(0x8001) gives 01 80, which is also the two's complement
// form of -32767.
std::string Le16(int v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF}); }
std::string Dbl(double d) {
  std::string s;
  PutLEDouble(s, d);
  return s;
}

// GoogleTest builds a fresh fixture for each test, so settings and services exist before the test
// body creates its writers and outlive them.
struct Sheet : ::testing::Test {
  kvt::test::FixedSheetSettings settings;
  kvt::test::RecordingServices services;

  // Adds to a copy of the current options and sets that back, so the options already on stay on.
  static void Set(TKorvantaToCellFile& w, TKVOption option) {
    TKVOptions o = w.Options();
    o.insert(option);
    w.SetOptions(o);
  }
  // The cell records of a one-cell export whose cell the event sets (row 0, column 0).
  static std::vector<SheetRecord> OneCell(TKorvantaToCellFile& w, TCellType type,
                                          const std::string& text,
                                          TAlignment align = taLeftJustify) {
    // The stored "x" only provides a cell to export; the event below replaces its text, type and
    // alignment.
    TMemDataSet one;
    one.AddFieldDef("S", ftString, 20);
    one.AppendRecord({Variant("x")});
    w.OnGetCellParams = [&](TObject*, TField*, std::string& t, TFont&, TAlignment& a, TColor&,
                            TCellType& c) {
      t = text;
      c = type;
      a = align;
    };
    std::vector<SheetRecord> cells;
    for (auto& r : SheetRecords(ExportToString(w, one)))
      if (IsCell(r.id)) cells.push_back(r);
    return cells;
  }
  // Rows records of Columns string fields; the field of column C in record R holds "rRcC".
  static std::unique_ptr<TMemDataSet> Grid(int rows, int columns) {
    // The fields are defined even when rows is 0, which gives the empty-sheet test columns without
    // records.
    auto ds = std::make_unique<TMemDataSet>();
    for (int c = 0; c < columns; ++c) ds->AddFieldDef("F" + IntToStr(c), ftString, 20);
    for (int r = 0; r < rows; ++r) {
      std::vector<Variant> values;
      for (int c = 0; c < columns; ++c) values.emplace_back("r" + IntToStr(r) + "c" + IntToStr(c));
      ds->AppendRecord(values);
    }
    return ds;
  }
};

}  // namespace

TEST_F(Sheet, DefaultsOfBothWriters) {
  TKorvantaToWKS wk1(nullptr);
  TKorvantaToQuattro wq1(nullptr);
  std::string ext;
  wk1.GetDefaultExt(ext);
  EXPECT_EQ(ext, ".WK1");
  wq1.GetDefaultExt(ext);
  EXPECT_EQ(ext, ".WQ1");
  EXPECT_EQ(wk1.TableType(), teWKS);
  EXPECT_EQ(wq1.TableType(), teQuattro);
  EXPECT_FALSE(wk1.CanMergeData());
  EXPECT_FALSE(wq1.CanMergeData());
}

TEST_F(Sheet, Wk1FrameAndTheWorkedLabelExample) {
  TKorvantaToWKS w(nullptr);
  w.SetFileName("");
  auto ds = Grid(6, 3);
  auto recs = SheetRecords(ExportToString(w, *ds));
  ASSERT_GE(recs.size(), 3u);
  EXPECT_EQ(recs[0].id, BOF);
  EXPECT_EQ(recs[0].body, Bytes({0x04, 0x04}));
  EXPECT_EQ(recs[1].id, RANGE);
  // Four 16-bit values: first column, first row, last column, last row. The column end is the
  // count itself, one past the last index 2, while the row end is the last index, 6 - 1 = 5.
  EXPECT_EQ(recs[1].body, Bytes({0, 0, 0, 0, 3, 0, 5, 0}));  // 3 columns + 1, 6 rows
  EXPECT_EQ(recs.back().id, ENDFILE);
  EXPECT_EQ(recs.back().body, "");
  EXPECT_TRUE(RecordsWithId(recs, COLW).empty());
  // The left-aligned label "r5c2" in column 2, row 5.
  const SheetRecord& cell = recs[recs.size() - 2];
  // ENDFILE is last, so the record before it is the last cell of the grid, row 5, column 2.
  EXPECT_EQ(cell.id, LABEL);
  // The column comes before the row, two bytes each, after the format byte; the apostrophe marks
  // left alignment and a zero byte ends the text.
  EXPECT_EQ(cell.body, Bytes({0xF1, 2, 0, 5, 0}) + "'r5c2" + Bytes({0}));
}

TEST_F(Sheet, Wq1FrameRangeAndColumnWidths) {
  TKorvantaToQuattro w(nullptr);
  w.SetFileName("");
  auto ds = Grid(5, 1);
  // Four columns all show the single field F0, one for each width rule: adjusted, skipped,
  // unchanged and capped.
  const int widths[] = {10, 0, 7, 300};
  for (int width : widths) {
    TKVTColumn* c = w.Columns()->Add();
    c->SetFieldName("F0");
    c->SetWidth(width);
  }
  auto recs = SheetRecords(ExportToString(w, *ds));
  ASSERT_GE(recs.size(), 6u);
  EXPECT_EQ(recs[0].body, Bytes({0x20, 0x51}));
  EXPECT_EQ(recs[1].id, RANGE);
  EXPECT_EQ(recs[1].body, Bytes({0, 0, 0, 0, 4, 0, 4, 0}));  // last row: 5 rows - 1
  EXPECT_EQ(recs[2].id, COLW);
  EXPECT_EQ(recs[2].body, Bytes({0, 0, 12}));  // 10 is written as 12
  // The record carries its own column index, so skipping column 1 does not shift the width of
  // column 2.
  EXPECT_EQ(recs[3].body, Bytes({2, 0, 7}));   // width 0 writes nothing
  // The width is a single byte, so 300 is held at 255.
  EXPECT_EQ(recs[4].body, Bytes({3, 0, 255}));
  EXPECT_EQ(recs[5].id, LABEL);
  // format byte 0, column 0, row 0, prefix, length byte, text, zero; length n + 8
  EXPECT_EQ(recs[5].body, Bytes({0, 0, 0, 0, 0}) + "'\x04r0c0" + Bytes({0}));
  // The 8 is five bytes of format, column and row, plus the prefix, the length byte and the
  // closing zero.
  EXPECT_EQ(recs[5].body.size(), 4u + 8);
}

TEST_F(Sheet, CellRecordsOfBothWriters) {
  const std::string day = "3/15/2024";
  // Longer than a label may be: both writers keep 253 characters, and 253 is the 0xFD in the WQ1
  // length byte.
  const std::string long300(300, 'y');
  const struct {
    TCellType type;
    std::string text;
    TAlignment align;
    // Both writers must choose the same record. INTEGER covers -32767 to 32767, so -32768 becomes
    // a NUMBER although 16 bits could hold it. Empty text gives BLANK for the integer, currency
    // and blank types, but an empty label for a string.
    std::uint16_t id;
    // The two differ only for labels, where WQ1 puts a length byte between prefix and text.
    // Literals such as "'\x03" "abc" are split because a hex escape would otherwise swallow the
    // letters a, b and c.
    std::string wk1, wq1;  // bodies after the format byte, column and row
  } cases[] = {
      {ctInteger, "32767", taLeftJustify, INTEGER, Le16(32767), Le16(32767)},
      {ctInteger, "-32767", taLeftJustify, INTEGER, Le16(0x8001), Le16(0x8001)},
      {ctInteger, "32768", taLeftJustify, NUMBER, Dbl(32768), Dbl(32768)},
      {ctInteger, "-32768", taLeftJustify, NUMBER, Dbl(-32768), Dbl(-32768)},
      // A text that is no number stays text, not 0.
      {ctInteger, "seven", taLeftJustify, LABEL, "'seven" + Bytes({0}),
       "'\x05" "seven" + Bytes({0})},
      {ctInteger, "", taLeftJustify, BLANK, "", ""},
      {ctDouble, "2.5", taLeftJustify, NUMBER, Dbl(2.5), Dbl(2.5)},
      {ctInteger, "12.5", taLeftJustify, NUMBER, Dbl(12.5), Dbl(12.5)},
      {ctDouble, "x", taLeftJustify, LABEL, "'x" + Bytes({0}), "'\x01" "x" + Bytes({0})},
      {ctCurrency, "12.75", taLeftJustify, NUMBER, Dbl(12.75), Dbl(12.75)},
      {ctCurrency, "", taLeftJustify, BLANK, "", ""},
      {ctBlank, "", taLeftJustify, BLANK, "", ""},
      {ctString, "abc", taLeftJustify, LABEL, "'abc" + Bytes({0}), "'\x03" "abc" + Bytes({0})},
      {ctString, "abc", taRightJustify, LABEL, "\"abc" + Bytes({0}),
       "\"\x03" "abc" + Bytes({0})},
      {ctString, "abc", taCenter, LABEL, "^abc" + Bytes({0}), "^\x03" "abc" + Bytes({0})},
      {ctString, "", taLeftJustify, LABEL, "'" + Bytes({0}), "'" + Bytes({0, 0})},
      {ctDate, day, taRightJustify, LABEL, "\"" + day + Bytes({0}),
       "\"\x09" + day + Bytes({0})},
      {ctDateTime, "3/15/2024 1:30:00 PM", taLeftJustify, LABEL,
       "'3/15/2024 1:30:00 PM" + Bytes({0}), "'\x14" "3/15/2024 1:30:00 PM" + Bytes({0})},
      {ctTime, "1:30:00 PM", taLeftJustify, LABEL, "'1:30:00 PM" + Bytes({0}),
       "'\x0A" "1:30:00 PM" + Bytes({0})},
      {ctString, long300, taLeftJustify, LABEL, "'" + std::string(253, 'y') + Bytes({0}),
       "'\xFD" + std::string(253, 'y') + Bytes({0})},
  };
  // Indexed by id - BLANK, so the order must follow the ids: NUMBER is 0x0E - 0x0C = 2, giving
  // 0xF1.
  const std::uint8_t wk1Format[] = {0x22, 0x82, 0xF1, 0xF1};  // blank, integer, number, label
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TKorvantaToWKS wk1(nullptr);
    TKorvantaToQuattro wq1(nullptr);
    wk1.SetFileName("");
    wq1.SetFileName("");
    auto a = OneCell(wk1, c.type, c.text, c.align);
    auto b = OneCell(wq1, c.type, c.text, c.align);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].id, c.id);
    EXPECT_EQ(b[0].id, c.id);
    EXPECT_EQ(a[0].body, Bytes({wk1Format[c.id - BLANK], 0, 0, 0, 0}) + c.wk1);
    // A WQ1 number shows the decimals of its text (below).
    const int wq1Format = c.id != NUMBER                        ? 0
                          : c.text == "2.5" || c.text == "12.5" ? 1
                          : c.text == "12.75"                   ? 2
                                                                : 0;
    EXPECT_EQ(b[0].body, Bytes({wq1Format, 0, 0, 0, 0}) + c.wq1);
  }
}

TEST_F(Sheet, Wq1NumbersCarryTheFormatOfTheirValue) {
  // Readers show a number through its format byte: fixed with the decimals
  // of the text, none for a whole number, general for an exponent form or
  // more decimals than the byte holds.
  const struct {
    const char* text;
    // The decimals are counted in the text, not the value: "1.50" gives 2 although its last digit
    // is zero, and the 16 decimals of the last case fall back to 0x71.
    int format;
  } cases[] = {{"1150.46", 0x02}, {"8.25", 0x02}, {"0.5", 0x01}, {"1150", 0x00},
               {"1.50", 0x02},    {"-3.125", 0x03}, {"1E20", 0x71}, {"2.5E-7", 0x71},
               {"0.1234567890123456", 0x71}};
  for (const auto& c : cases) {
    TKorvantaToQuattro wq1(nullptr);
    wq1.SetFileName("");
    auto cells = OneCell(wq1, ctDouble, c.text);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(static_cast<std::uint8_t>(cells[0].body[0]), c.format) << c.text;
  }
  // WK1 keeps its one general format.
  TKorvantaToWKS wk1(nullptr);
  wk1.SetFileName("");
  // Without the cast, 0xF1 would be negative where char is signed and would not equal the int
  // 0xF1.
  EXPECT_EQ(static_cast<std::uint8_t>(OneCell(wk1, ctDouble, "1150.46")[0].body[0]), 0xF1);
}

TEST_F(Sheet, AnEmptySheetEndsItsRangeInTheFirstRow) {
  TKorvantaToQuattro w(nullptr);
  w.SetFileName("");
  auto ds = Grid(0, 2);
  auto recs = SheetRecords(ExportToString(w, *ds));
  ASSERT_EQ(RecordsWithId(recs, RANGE).size(), 1u);
  // With no rows, count - 1 would be -1, or FF FF in the record; the end row stays 0, while the
  // end column is still the count of 2.
  EXPECT_EQ(RecordsWithId(recs, RANGE)[0].body, Bytes({0, 0, 0, 0, 2, 0, 0, 0}));
}

TEST_F(Sheet, FieldMaskMakesEveryCellALabel) {
  TKorvantaToWKS w(nullptr);
  w.SetFileName("");
  Set(w, soFieldMask);
  // The same type and text without the option would give an INTEGER record.
  auto cells = OneCell(w, ctInteger, "42");
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].id, LABEL);
  EXPECT_EQ(cells[0].body, Bytes({0xF1, 0, 0, 0, 0}) + "'42" + Bytes({0}));
}

TEST_F(Sheet, ThreeHundredColumnsEndTheRangeAt254AndDropCellsPast255) {
  for (bool quattro : {false, true}) {
    std::unique_ptr<TKorvantaToWKS> w = quattro ? std::make_unique<TKorvantaToQuattro>(nullptr)
                                                : std::make_unique<TKorvantaToWKS>(nullptr);
    w->SetFileName("");
    w->SetLayout(elReversedColumnar);  // one column per record
    // In this layout 300 records of one field make 300 columns and a single row.
    auto ds = Grid(300, 1);
    auto recs = SheetRecords(ExportToString(*w, *ds));
    auto range = RecordsWithId(recs, RANGE);
    ASSERT_EQ(range.size(), 1u);
    // The count rule would give 300 here; the end stops at 254, even though cells are written up
    // to column 255.
    EXPECT_EQ(range[0].body, Bytes({0, 0, 0, 0, 254, 0, 0, 0}));
    auto labels = RecordsWithId(recs, LABEL);
    // Columns 0 to 255 are kept, so the last 44 records leave no cell.
    ASSERT_EQ(labels.size(), 256u);
    // Skips the format byte to read the column, which fills bytes 1 and 2.
    EXPECT_EQ(GetLE16(labels.back().body.data() + 1), 255);
    // WQ1 writes a width for each column it keeps, and none for the dropped ones; WK1 writes no
    // widths.
    EXPECT_EQ(RecordsWithId(recs, COLW).size(), quattro ? 256u : 0u);
  }
}
