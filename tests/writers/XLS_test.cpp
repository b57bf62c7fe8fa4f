// Worksheet (BIFF) writer: records byte for byte, fonts, widths, limits.
#include <gtest/gtest.h>

#include <cmath>

#include "RecordingServices.h"
#include "SheetRecords.h"
#include "WriterFixture.h"
#include "korvanta/KVT2XLS.h"

using namespace kvt;
using kvt::test::Bytes;
using kvt::test::ExportToString;
using kvt::test::RecordsWithId;
using kvt::test::SheetRecords;
using kvt::test::TempDir;

namespace {

constexpr std::uint16_t BOF = 0x0809, FORMAT = 0x001E, DIMENSIONS = 0x0200, COLWIDTH = 0x0024,
                        BLANK = 0x0001, INTEGER = 0x0002, NUMBER = 0x0003, LABEL = 0x0004,
                        FONT = 0x0031, XEOF = 0x000A;

bool IsCell(std::uint16_t id) { return id == BLANK || id == INTEGER || id == NUMBER || id == LABEL; }

std::string Le16(int v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF}); }
std::string Dbl(double d) {
  std::string s;
  PutLEDouble(s, d);
  return s;
}
// Body of a cell record in row 0, column 0.
std::string Cell(int attr1, int attr2, const std::string& value) {
  return Bytes({0, 0, 0, 0, 0, attr1, attr2}) + value;
}
std::string FontBody(int height, int style, const std::string& name) {
  return Le16(height) + Le16(style) + static_cast<char>(name.size()) + name;
}

struct XlsWriter : ::testing::Test {
  kvt::test::FixedSheetSettings settings;
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  TKorvantaToXLS w{nullptr};

  void SetUp() override { w.SetFileName(""); }
  void Set(TKVOption option) {
    TKVOptions o = w.Options();
    o.insert(option);
    w.SetOptions(o);
  }
  void Rows(int n) {
    ds.AddFieldDef("S", ftString, 20);
    for (int i = 0; i < n; ++i) ds.AppendRecord({Variant("r" + IntToStr(i))});
  }
  // The cell records of a one-cell export whose cell the event sets.
  std::vector<kvt::test::SheetRecord> OneCell(TCellType type, const std::string& text,
                                              TAlignment align = taLeftJustify) {
    TMemDataSet one;
    one.AddFieldDef("S", ftString, 20);
    one.AppendRecord({Variant("x")});
    w.OnGetCellParams = [&](TObject*, TField*, std::string& t, TFont&, TAlignment& a, TColor&,
                            TCellType& c) {
      t = text;
      c = type;
      a = align;
    };
    std::vector<kvt::test::SheetRecord> cells;
    for (auto& r : SheetRecords(ExportToString(w, one)))
      if (IsCell(r.id)) cells.push_back(r);
    return cells;
  }
};

}  // namespace

TEST_F(XlsWriter, DefaultsAndPublishedProperties) {
  EXPECT_EQ(w.TableType(), teXLS);
  EXPECT_EQ(w.BIFFLevel(), 3);
  std::string ext;
  w.GetDefaultExt(ext);
  EXPECT_EQ(ext, ".XLS");
  EXPECT_FALSE(w.CanMergeData());
  EXPECT_TRUE(PropIsObject(&w, "ExportStyle"));
  EXPECT_TRUE(IsPublishedProp(&w, "RowsPerFile"));
}

TEST_F(XlsWriter, EmptyTableStillGetsTheWholeFrame) {
  Rows(0);
  w.Header()->Add("Head");
  w.Footer()->Add("Foot");
  auto recs = SheetRecords(ExportToString(w, ds));
  ASSERT_EQ(recs.size(), 1u + 36 + 1 + 1 + 2 + 1);
  EXPECT_EQ(recs[0].id, BOF);
  EXPECT_EQ(recs[0].body, Bytes({0, 0, 0x10, 0, 0, 0}));
  for (int i = 1; i <= 36; ++i) EXPECT_EQ(recs[i].id, FORMAT);
  EXPECT_EQ(recs[37].id, DIMENSIONS);
  EXPECT_EQ(recs[37].body, Bytes({0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));  // 0 rows, 1 column + 1
  EXPECT_EQ(recs[38].id, COLWIDTH);
  // Header in row 0 and footer in row 1, both in column 1, left aligned.
  EXPECT_EQ(recs[39].id, LABEL);
  EXPECT_EQ(recs[39].body, Bytes({0, 0, 1, 0, 0, 0, 1, 4}) + "Head");
  EXPECT_EQ(recs[40].body, Bytes({1, 0, 1, 0, 0, 0, 1, 4}) + "Foot");
  EXPECT_EQ(recs[41].id, XEOF);
  EXPECT_EQ(recs[41].body, "");
}

TEST_F(XlsWriter, TheThirtySixNumberFormats) {
  Rows(1);
  FormatSettings().CurrencyFormat = 3;
  w.DataFormats()->SetCurrencyString("\x80");  // the euro sign in code page 1252
  auto formats = RecordsWithId(SheetRecords(ExportToString(w, ds)), FORMAT);
  const std::vector<std::string> expected = {
      "General", "0", "0.00", "#,##0", "#,##0.00", "($#,##0_);($#,##0)",
      "($#,##0_);[Red]($#,##0)", "00.00 \x80", "($#,##0.00_);[Red]($#,##0.00)", "0%", "0.00%",
      "0.00E+00", "# ?/?", "# ?\?/??", "M/d/yyyy", "d-mmm-yy", "d-mmm", "mmm-yy", "h:nn AMPM",
      "h:mm:ss AM/PM", "h:mm", "h:mm:ss", "M/d/yyyy", "(#,##0_);(#,##0)",
      "(#,##0_);[Red](#,##0)", "(#,##0.00_);(#,##0.00)", "(#,##0.00_);[Red](#,##0.00)",
      "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
      "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",
      "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)",
      "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)", "mm:ss", "[h]:mm:ss", "mm:ss.0",
      "##0.0E+0", "@"};
  ASSERT_EQ(formats.size(), 36u);
  for (std::size_t i = 0; i < 36; ++i)
    EXPECT_EQ(formats[i].body, static_cast<char>(expected[i].size()) + expected[i]) << i;
  // The run put its own currency string in force and took it away again.
  EXPECT_EQ(FormatSettings().CurrencyString, "$");
}

TEST_F(XlsWriter, CurrencyPatternByPosition) {
  const struct {
    int position;
    const char* pattern;
  } cases[] = {{0, "kr00.00"}, {1, "00.00kr"}, {2, "kr 00.00"}, {3, "00.00 kr"}};
  FormatSettings().CurrencyString = "kr";
  for (const auto& c : cases) {
    FormatSettings().CurrencyFormat = static_cast<std::uint8_t>(c.position);
    EXPECT_EQ(TKorvantaToXLS::NumberFormats()[7], c.pattern) << c.position;
  }
}

TEST_F(XlsWriter, CellRecordsByEffectiveType) {
  const double day = EncodeDate(2024, 3, 15);
  const double early = EncodeDate(1800, 1, 1);
  const struct {
    TCellType type;
    std::string text;
    TAlignment align;
    std::uint16_t id;
    std::string body;
  } cases[] = {
      {ctInteger, "255", taLeftJustify, INTEGER, Cell(1, 1, Le16(255))},
      {ctInteger, "0", taRightJustify, INTEGER, Cell(1, 3, Le16(0))},
      {ctInteger, "x", taLeftJustify, INTEGER, Cell(1, 1, Le16(0))},
      {ctInteger, "256", taLeftJustify, NUMBER, Cell(2, 1, Dbl(256))},
      {ctInteger, "-1", taCenter, NUMBER, Cell(2, 2, Dbl(-1))},
      {ctInteger, "12345678901", taLeftJustify, NUMBER, Cell(2, 1, Dbl(12345678901.0))},
      {ctDouble, "2.5", taLeftJustify, NUMBER, Cell(2, 1, Dbl(2.5))},
      {ctDouble, "not a number", taLeftJustify, NUMBER, Cell(2, 1, Dbl(0))},
      {ctCurrency, "12.75", taRightJustify, NUMBER, Cell(8, 3, Dbl(12.75))},
      {ctDate, "3/15/2024", taLeftJustify, INTEGER, Cell(14, 1, Le16(static_cast<int>(day)))},
      {ctDate, "1/1/1800", taLeftJustify, NUMBER, Cell(14, 1, Dbl(early))},
      {ctDateTime, "3/15/2024 1:30:00 PM", taLeftJustify, NUMBER, Cell(22, 1, Dbl(day + 0.5625))},
      {ctDateTime, "garbage", taLeftJustify, NUMBER, Cell(22, 1, Dbl(0))},
      {ctTime, "1:30:00 PM", taLeftJustify, NUMBER, Cell(18, 1, Dbl(0.5625))},
      {ctString, "abc", taCenter, LABEL, Cell(0, 2, "\x03" "abc")},
      {ctString, std::string(300, 'x'), taLeftJustify, LABEL,
       Cell(0, 1, "\xFF" + std::string(255, 'x'))},
  };
  for (const auto& c : cases) {
    auto cells = OneCell(c.type, c.text, c.align);
    ASSERT_EQ(cells.size(), 1u) << c.text;
    EXPECT_EQ(cells[0].id, c.id) << c.text;
    EXPECT_EQ(cells[0].body, c.body) << c.text;
  }
}

TEST_F(XlsWriter, EmptyCellsBlankValuesAndFieldMask) {
  EXPECT_TRUE(OneCell(ctInteger, "").empty());
  Set(soExportBlankValues);
  auto cells = OneCell(ctDouble, "");
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].id, BLANK);
  EXPECT_EQ(cells[0].body, Cell(0, 1, ""));
  // With the field mask every cell is a label, an empty one too.
  Set(soFieldMask);
  cells = OneCell(ctInteger, "");
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].id, LABEL);
  EXPECT_EQ(cells[0].body, Cell(0, 1, Bytes({0})));
  EXPECT_EQ(cells[0].body.size(), 8u);
  cells = OneCell(ctDate, "3/15/2024");
  EXPECT_EQ(cells[0].body, Cell(0, 1, "\x09" "3/15/2024"));
}

TEST_F(XlsWriter, AnInvalidDateEndsTheRunWithItsMessage) {
  Rows(1);
  w.OnGetCellParams = [](TObject*, TField*, std::string& t, TFont&, TAlignment&, TColor&,
                         TCellType& c) {
    t = "31/31/2024";
    c = ctDate;
  };
  kvt::test::ExportRun run = kvt::test::RunInMemory(w, &ds);
  EXPECT_EQ(run.result, erError);
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(run.message, "Error of data export.: '31/31/2024' is not a valid date");
  // What was written is closed: the last record is the end of file.
  auto recs = SheetRecords(run.bytes);
  EXPECT_EQ(recs.back().id, XEOF);
}

TEST_F(XlsWriter, ColumnWidths) {
  Rows(1);
  const int widths[] = {10, 0, 7, 300};
  for (int width : widths) {
    TKVTColumn* c = w.Columns()->Add();
    c->SetFieldName("S");
    c->SetWidth(width);
  }
  auto recs = RecordsWithId(SheetRecords(ExportToString(w, ds)), COLWIDTH);
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].body, Bytes({0, 0, 0x00, 0x0C}));  // 10 is written as 12
  EXPECT_EQ(recs[1].body, Bytes({2, 2, 0x00, 0x07}));
  EXPECT_EQ(recs[2].body, Bytes({3, 3, 0x00, 0xFF}));  // 255 characters at most
}

TEST_F(XlsWriter, ColumnsPast255AreDropped) {
  Rows(300);
  w.SetLayout(elReversedColumnar);  // one column per record
  auto recs = SheetRecords(ExportToString(w, ds));
  auto dims = RecordsWithId(recs, DIMENSIONS);
  ASSERT_EQ(dims.size(), 1u);
  EXPECT_EQ(dims[0].body, Bytes({0, 0, 1, 0, 0, 0, 255, 0, 0, 0}));
  EXPECT_EQ(RecordsWithId(recs, COLWIDTH).size(), 256u);
  auto labels = RecordsWithId(recs, LABEL);
  ASSERT_EQ(labels.size(), 256u);
  EXPECT_EQ(labels.back().body, Bytes({0, 0, 255, 0, 0, 0, 1, 4}) + "r255");
}

TEST_F(XlsWriter, FontTableSharesFontsAndFallsBackToFontZero) {
  Rows(7);
  Set(soColorsFonts);
  struct F {
    const char* name;
    int size;
    TFontStyles style;
    TColor color;
  };
  const F fonts[] = {{"Times", 10, {}, clBlack},        {"Courier", 12, {}, clBlack},
                     {"Times", 10, {fsBold}, clBlack},  {"Verdana", 9, {}, clBlack},
                     {"Georgia", 11, {}, clBlack},      {"Times", 10, {}, clRed},
                     {"Arial", 8, {}, clBlue}};
  int row = 0;
  w.OnGetCellParams = [&](TObject*, TField*, std::string&, TFont& font, TAlignment&, TColor&,
                          TCellType&) {
    const F& f = fonts[row++];
    font.SetName(f.name);
    font.SetSize(f.size);
    font.SetStyle(f.style);
    font.SetColor(f.color);
  };
  auto recs = SheetRecords(ExportToString(w, ds));
  auto labels = RecordsWithId(recs, LABEL);
  ASSERT_EQ(labels.size(), 7u);
  const int expectedIndex[] = {1, 2, 3, 0, 0, 1, 0};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(static_cast<unsigned char>(labels[i].body[5]), expectedIndex[i] << 6) << i;
  auto fontRecs = RecordsWithId(recs, FONT);
  ASSERT_EQ(fontRecs.size(), 4u);
  EXPECT_EQ(fontRecs[0].body, FontBody(160, 0, "Arial"));
  EXPECT_EQ(fontRecs[1].body, FontBody(200, 0, "Times"));
  EXPECT_EQ(fontRecs[2].body, FontBody(240, 0, "Courier"));
  EXPECT_EQ(fontRecs[3].body, FontBody(200, 1, "Times"));
  // The fonts close the file, just before its end.
  EXPECT_EQ(recs[recs.size() - 2].id, FONT);
  EXPECT_EQ(recs.back().id, XEOF);
}

TEST_F(XlsWriter, WithoutColorsFontsThereAreNoFontRecords) {
  Rows(2);
  auto recs = SheetRecords(ExportToString(w, ds));
  EXPECT_TRUE(RecordsWithId(recs, FONT).empty());
  for (auto& r : RecordsWithId(recs, LABEL)) EXPECT_EQ(r.body[5], 0);
}

TEST_F(XlsWriter, EveryFileOfASplitCarriesItsOwnFonts) {
  TempDir dir;
  Rows(2);
  Set(soColorsFonts);
  w.SetRowsPerFile(1);
  w.OnGetCellParams = [](TObject*, TField* f, std::string&, TFont& font, TAlignment&, TColor&,
                         TCellType&) {
    font.SetName(f && f->AsString() == "r0" ? "Times" : "Courier");
  };
  kvt::test::ExportToFile(w, ds, dir.File("s.xls"));
  ASSERT_EQ(w.ExportResult(), erCompleted);
  auto first = RecordsWithId(SheetRecords(ReadFileBytes(dir.File("s.xls"))), FONT);
  auto second = RecordsWithId(SheetRecords(ReadFileBytes(dir.File("s001.xls"))), FONT);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(first[1].body, FontBody(160, 0, "Times"));
  EXPECT_EQ(second[0].body, FontBody(160, 0, "Arial"));
  EXPECT_EQ(second[1].body, FontBody(160, 0, "Courier"));
}

TEST_F(XlsWriter, LabelsUnderUtf8AreCutOnCharacterBoundaries) {
  SetAnsiCodePage(CP_UTF8);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "\xC3\xA9";  // 200 times 'é', 400 bytes
  auto cells = OneCell(ctString, text);
  ASSERT_EQ(cells.size(), 1u);
  // 127 characters fill 254 of the 255 bytes a label can count.
  EXPECT_EQ(static_cast<unsigned char>(cells[0].body[7]), 254);
  EXPECT_EQ(cells[0].body.substr(8), text.substr(0, 254));
}
