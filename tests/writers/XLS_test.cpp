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

constexpr std::uint16_t BOF = 0x0809, CODEPAGE = 0x0042, XF = 0x0043, IXFE = 0x0044,
                        FONTCOLOR = 0x0045, FORMAT = 0x001E, DIMENSIONS = 0x0200, COLWIDTH = 0x0024,
                        BLANK = 0x0001, INTEGER = 0x0002, NUMBER = 0x0003, LABEL = 0x0004,
                        FONT = 0x0031, XEOF = 0x000A;

bool IsCell(std::uint16_t id) { return id == BLANK || id == INTEGER || id == NUMBER || id == LABEL; }

std::string Le16(int v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF}); }
std::string Dbl(double d) {
  std::string s;
  PutLEDouble(s, d);
  return s;
}
// Body of a cell record in row 0, column 0, naming XF 0 (the first XF of
// the file).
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

// The record mix, and what it adds to the classic one so that every reader
// shows what the cells hold:
// - the BOF's version word is 0x0200 (not 0): it marks the records of the
//   first spreadsheet generation; without it LibreOffice reads the file as a
//   later generation's sheet and ignores its FORMAT, FONT, XF and COLWIDTH
//   records (dates show as bare numbers, no fonts, no widths);
// - CODEPAGE after the BOF names the code page of the text;
// - FONT 0 (Arial 8) and an XF record for each font, format and alignment
//   the cells use come before the first cell that uses them, and the first
//   attribute byte of every cell names its XF (it was always 0): gnumeric
//   drops every label of a file without XFs, and takes no font that comes
//   after the cells; LibreOffice applies formats and fonts through XFs only.
//   The FONT records therefore no longer close the file.
TEST_F(XlsWriter, EmptyTableStillGetsTheWholeFrame) {
  Rows(0);
  w.Header()->Add("Head");
  w.Footer()->Add("Foot");
  auto recs = SheetRecords(ExportToString(w, ds));
  ASSERT_EQ(recs.size(), 1u + 1 + 36 + 1 + 1 + 1 + 1 + 2 + 1);
  EXPECT_EQ(recs[0].id, BOF);
  EXPECT_EQ(recs[0].body, Bytes({0, 2, 0x10, 0, 0, 0}));
  EXPECT_EQ(recs[1].id, CODEPAGE);
  EXPECT_EQ(recs[1].body, Le16(1252));
  for (int i = 2; i <= 37; ++i) EXPECT_EQ(recs[i].id, FORMAT);
  EXPECT_EQ(recs[38].id, DIMENSIONS);
  EXPECT_EQ(recs[38].body, Bytes({0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));  // 0 rows, 1 column + 1
  EXPECT_EQ(recs[39].id, COLWIDTH);
  EXPECT_EQ(recs[40].id, FONT);
  EXPECT_EQ(recs[40].body, FontBody(160, 0, "Arial"));
  // XF 0: font 0, format 0 (General), left aligned.
  EXPECT_EQ(recs[41].id, XF);
  EXPECT_EQ(recs[41].body, Bytes({0, 0, 0, 1}));
  // Header in row 0 and footer in row 1, both in column 1, left aligned, XF 0.
  EXPECT_EQ(recs[42].id, LABEL);
  EXPECT_EQ(recs[42].body, Bytes({0, 0, 1, 0, 0, 0, 1, 4}) + "Head");
  EXPECT_EQ(recs[43].body, Bytes({1, 0, 1, 0, 0, 0, 1, 4}) + "Foot");
  EXPECT_EQ(recs[44].id, XEOF);
  EXPECT_EQ(recs[44].body, "");
}

// Each font, format and alignment the cells use is one XF, written before
// the first cell that names it; from the 64th on, the cell names XF 63 and
// an IXFE record before it gives the real one.
TEST_F(XlsWriter, CellsNameTheXFOfTheirFontFormatAndAlignment) {
  Set(soColorsFonts);
  ds.AddFieldDef("S", ftString, 20);
  for (int i = 0; i < 70; ++i) ds.AppendRecord({Variant("x")});
  int row = 0;
  const TCellType types[] = {ctString, ctDouble, ctCurrency, ctDate, ctTime, ctDateTime};
  const TAlignment aligns[] = {taLeftJustify, taRightJustify, taCenter};
  const char* names[] = {"Arial", "Times", "Courier", "Verdana"};
  w.OnGetCellParams = [&](TObject*, TField*, std::string& t, TFont& font, TAlignment& a,
                          TColor&, TCellType& c) {
    // Rows 0..71 run through 72 combinations; row 70 repeats row 0's.
    const int k = row++ % 72;
    c = types[k % 6];
    a = aligns[(k / 6) % 3];
    font.SetName(names[k / 18]);
    font.SetSize(8);
    t = c == ctString ? "x" : c == ctDate ? "3/15/2024" : c == ctTime ? "1:30:00 PM" : "2";
    if (c == ctDateTime) t = "3/15/2024 1:30:00 PM";
  };
  auto recs = SheetRecords(ExportToString(w, ds));
  std::vector<std::string> xfs;
  int ixfe = -1;
  for (const auto& r : recs) {
    if (r.id == XF) xfs.push_back(r.body);
    if (r.id == IXFE) ixfe = GetLE16(r.body.data());
    if (!IsCell(r.id)) continue;
    int xf = static_cast<unsigned char>(r.body[4]);
    if (xf == 63) {
      ASSERT_GE(ixfe, 63);
      xf = ixfe;
      ixfe = -1;
    }
    ASSERT_LT(xf, static_cast<int>(xfs.size()));
    // The XF holds the cell's own font, format and alignment.
    const std::string& x = xfs[static_cast<std::size_t>(xf)];
    EXPECT_EQ(static_cast<unsigned char>(x[0]), static_cast<unsigned char>(r.body[5]) >> 6);
    EXPECT_EQ(x[2], r.body[5] & 0x3F);
    EXPECT_EQ(x[3], r.body[6]);
  }
  EXPECT_EQ(xfs.size(), 70u);  // one per combination met, none twice
  EXPECT_EQ(RecordsWithId(recs, IXFE).size(), 70u - 63);
}

TEST_F(XlsWriter, TheThirtySixNumberFormats) {
  Rows(1);
  FormatSettings().CurrencyFormat = 3;
  w.DataFormats()->SetCurrencyString("\x80");  // the euro sign in code page 1252
  auto formats = RecordsWithId(SheetRecords(ExportToString(w, ds)), FORMAT);
  const std::vector<std::string> expected = {
      "General", "0", "0.00", "#,##0", "#,##0.00", "($#,##0_);($#,##0)",
      "($#,##0_);[Red]($#,##0)", "00.00 \x80",
      // Currency cells: the currency in force, not a dollar, and no stray
      // parenthesis before a positive amount.
      "#,##0.00 \"\x80\"_);[Red](#,##0.00 \"\x80\")", "0%", "0.00%", "0.00E+00", "# ?/?",
      // Dates, times and date-times: the patterns their texts are written
      // in (short date, long time) in the spreadsheet's syntax, which does
      // not read "nn" and "AMPM".
      "# ?\?/??", "m/d/yyyy", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm:ss AM/PM", "h:mm:ss AM/PM",
      "h:mm", "h:mm:ss", "m/d/yyyy h:mm:ss AM/PM", "(#,##0_);(#,##0)",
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
    EXPECT_EQ(w.NumberFormats()[7], c.pattern) << c.position;
  }
  FormatSettings().CurrencyFormat = 0;
  EXPECT_EQ(w.NumberFormats()[8], "\"kr\"#,##0.00_);[Red](\"kr\"#,##0.00)");
}

TEST_F(XlsWriter, DatePatternsInTheSpreadsheetsSyntax) {
  FormatSettings().DateSeparator = '.';
  const std::pair<const char*, const char*> cases[] = {
      {"DD.MM.YYYY", "dd.mm.yyyy"},        {"M/D/Y", "m.d.yy"},  // "/": the separator in force
      {"YYYY-MM-DD HH:NN:SS", "yyyy-mm-dd hh:mm:ss"},
      {"HH:NN AMPM", "hh:mm AM/PM"},       {"D MMMM YYYY", "d mmmm yyyy"},
      {"'at' HH\"h\"", "\"at\" hh\"h\""}, {"HH:NN:SS.ZZZ", "hh:mm:ss.000"},
      {"DD#MM", "dd\\#mm"},
  };
  for (auto [pattern, expected] : cases)
    EXPECT_EQ(TKorvantaToXLS::SpreadsheetDateFormat(pattern), expected) << pattern;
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
      // A text that is no number stays text, not 0.
      {ctInteger, "x", taLeftJustify, LABEL, Cell(0, 1, "\x01" "x")},
      {ctInteger, "256", taLeftJustify, NUMBER, Cell(2, 1, Dbl(256))},
      {ctInteger, "-1", taCenter, NUMBER, Cell(2, 2, Dbl(-1))},
      {ctInteger, "12345678901", taLeftJustify, NUMBER, Cell(2, 1, Dbl(12345678901.0))},
      {ctDouble, "2.5", taLeftJustify, NUMBER, Cell(2, 1, Dbl(2.5))},
      {ctInteger, "12.5", taLeftJustify, NUMBER, Cell(2, 1, Dbl(12.5))},
      {ctDouble, "not a number", taLeftJustify, LABEL, Cell(0, 1, "\x0C" "not a number")},
      {ctCurrency, "12.75", taRightJustify, NUMBER, Cell(8, 3, Dbl(12.75))},
      {ctDate, "3/15/2024", taLeftJustify, INTEGER, Cell(14, 1, Le16(static_cast<int>(day)))},
      {ctDate, "1/1/1800", taLeftJustify, NUMBER, Cell(14, 1, Dbl(early))},
      {ctDateTime, "3/15/2024 1:30:00 PM", taLeftJustify, NUMBER, Cell(22, 1, Dbl(day + 0.5625))},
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
  // The place names the value as the source holds it.
  EXPECT_EQ(run.message,
            "Error of data export.: Record 1, column S, value 'r0': '31/31/2024' is not a valid "
            "date");
  // What was written is closed: the last record is the end of file.
  auto recs = SheetRecords(run.bytes);
  EXPECT_EQ(recs.back().id, XEOF);

  // A date and time or a time that is none is refused the same way, not
  // written as day 0.
  for (auto [type, text] : {std::pair{ctDateTime, "garbage"}, std::pair{ctTime, "later"}}) {
    w.OnGetCellParams = [type, text](TObject*, TField*, std::string& t, TFont&, TAlignment&,
                                     TColor&, TCellType& c) {
      t = text;
      c = type;
    };
    run = kvt::test::RunInMemory(w, &ds);
    EXPECT_EQ(run.result, erError) << text;
    EXPECT_EQ(run.message.rfind("Error of data export.: Record 1, column S, value 'r0': '" +
                                    std::string(text) + "' is not a valid ",
                                0),
              0u)
        << run.message;
  }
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
  // Each font comes before the first cell (and XF) that uses it.
  std::size_t fontsSeen = 0;
  for (const auto& r : recs) {
    if (r.id == FONT) ++fontsSeen;
    if (r.id == LABEL) {
      EXPECT_LT(static_cast<unsigned char>(r.body[5]) >> 6, static_cast<int>(fontsSeen));
    }
  }
  // Black fonts say no colour.
  EXPECT_TRUE(RecordsWithId(recs, FONTCOLOR).empty());
}

TEST_F(XlsWriter, AColouredFontSaysItsColour) {
  Rows(1);
  Set(soColorsFonts);
  w.OnGetCellParams = [](TObject*, TField*, std::string&, TFont& font, TAlignment&, TColor&,
                         TCellType&) {
    font.SetName("Times");
    font.SetColor(TColor(0x0000E0));  // nearly red
  };
  auto recs = SheetRecords(ExportToString(w, ds));
  for (std::size_t i = 0; i < recs.size(); ++i)
    if (recs[i].id == FONT && recs[i].body.find("Times") != std::string::npos) {
      ASSERT_LT(i + 1, recs.size());
      EXPECT_EQ(recs[i + 1].id, FONTCOLOR);
      EXPECT_EQ(recs[i + 1].body, Le16(2));  // red of the eight basic colours
    }
}

TEST_F(XlsWriter, WithoutColorsFontsEveryCellHasFontZero) {
  Rows(2);
  auto recs = SheetRecords(ExportToString(w, ds));
  ASSERT_EQ(RecordsWithId(recs, FONT).size(), 1u);
  EXPECT_EQ(RecordsWithId(recs, FONT)[0].body, FontBody(160, 0, "Arial"));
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

// These records cannot hold UTF-8: under it the text goes into the legacy
// code page, which the CODEPAGE record names, and what that page lacks is
// counted.
TEST_F(XlsWriter, Utf8TextIsWrittenInTheLegacyCodePageItNames) {
  SetAnsiCodePage(CP_UTF8);
  struct Case {
    int legacy;
    std::string text, label;
    std::int64_t replaced;
  };
  std::string long_e;
  for (int i = 0; i < 300; ++i) long_e += "\xC3\xA9";  // 300 times e acute
  const Case cases[] = {
      {1252, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "Gr\xFC\xDF" "e \x80", 0},
      {1252, "\xCE\xA9 \xD0\x96 \xE4\xB8\xAD", "? ? ?", 3},  // Omega, Zhe, CJK
      {1253, "\xCE\xA9 \xD0\x96", "\xD9 ?", 1},
      {1252, long_e, std::string(255, '\xE9'), 0},  // cut to 255 characters, none counted
  };
  for (const Case& c : cases) {
    SetLegacyCodePage(c.legacy);
    TMemDataSet one;
    one.AddFieldDef("S", ftString, 1000);
    one.AppendRecord({Variant(c.text)});
    auto recs = SheetRecords(ExportToString(w, one));
    ASSERT_EQ(RecordsWithId(recs, CODEPAGE).size(), 1u);
    EXPECT_EQ(RecordsWithId(recs, CODEPAGE)[0].body, Le16(c.legacy));
    auto labels = RecordsWithId(recs, LABEL);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].body.substr(8), c.label) << c.text;
    EXPECT_EQ(static_cast<unsigned char>(labels[0].body[7]), c.label.size());
    EXPECT_EQ(w.ReplacedCharacters(), c.replaced) << c.text;
  }
  // The OEM text of csASCII_MSDOS is named as such.
  w.SetCharacterSet(csASCII_MSDOS);
  TMemDataSet one;
  one.AddFieldDef("S", ftString, 10);
  one.AppendRecord({Variant(std::string("caf\xC3\xA9"))});
  auto recs = SheetRecords(ExportToString(w, one));
  EXPECT_EQ(RecordsWithId(recs, CODEPAGE)[0].body, Le16(850));
  EXPECT_EQ(RecordsWithId(recs, LABEL)[0].body.substr(8), "caf\x82");
}
