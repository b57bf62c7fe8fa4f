// .xlsx writer: the container, typed cells, sheets that fill up, frozen titles
// and filters, and the settings it refuses.
#include <gtest/gtest.h>

#include <map>

#include "RecordingServices.h"
#include "SheetRecords.h"
#include "WriterFixture.h"
#include "ZipParts.h"
#include "korvanta/Encoding.h"
#include "korvanta/KVT2XLSX.h"

using namespace kvt;
using kvt::test::ExportToString;
using kvt::test::Unzip;

namespace {

// The <c> elements of a sheet, by reference ("B2").
std::map<std::string, std::string> CellsOf(const std::string& sheet) {
  std::map<std::string, std::string> cells;
  for (std::size_t pos = 0; (pos = sheet.find("<c r=\"", pos)) != std::string::npos;) {
    const std::size_t refEnd = sheet.find('"', pos + 6);
    // First the end of the opening tag. If a slash stands before it the element is empty and ends
    // there; otherwise it runs to "</c>", and adding 3 to that position lands on its closing
    // bracket.
    std::size_t end = sheet.find('>', pos);
    if (sheet[end - 1] != '/') end = sheet.find("</c>", pos) + 3;
    // The reference starts 6 characters in, after <c r=", and ends before the next quote. The
    // value kept is the whole element, tags included.
    cells[sheet.substr(pos + 6, refEnd - pos - 6)] = sheet.substr(pos, end + 1 - pos);
    pos = end;
  }
  return cells;
}

// Counts matches that do not overlap, since the search goes on after each match. The text looked
// for must not be empty, or the position would never advance.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

struct XlsxWriter : ::testing::Test {
  kvt::test::FixedSheetSettings settings;
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  TKorvantaToXLSX w{nullptr};

  void SetUp() override { w.SetFileName(""); }
  // Also defines the field S, so a test calls it once and before the export.
  void Rows(int n) {
    ds.AddFieldDef("S", ftString, 20);
    for (int i = 0; i < n; ++i) ds.AppendRecord({Variant("r" + IntToStr(i))});
  }
  // Each call runs the export again and unpacks the new result, so a change to the writer's
  // settings or handler shows in the next call.
  std::map<std::string, std::string> Parts() { return Unzip(ExportToString(w, ds)); }
};

}  // namespace

TEST(XlsxNames, ColumnsSheetsAndText) {
  // Letters count in base 26 without a zero: 26 names of one letter and 676 of two make 702, so
  // 701 is "ZZ" and 702 is "AAA".
  const std::pair<int, const char*> columns[] = {
      {0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
  for (auto [col, name] : columns) EXPECT_EQ(TKorvantaToXLSX::ColumnName(col), name);

  // A name that ends in a number has that number replaced, others get a space and the number. A
  // result may have 31 characters, so 31 x are cut to 28 to make room for " 12".
  EXPECT_EQ(TKorvantaToXLSX::NumberedSheetName("Sheet1", 1), "Sheet1");
  EXPECT_EQ(TKorvantaToXLSX::NumberedSheetName("Sheet1", 2), "Sheet2");
  EXPECT_EQ(TKorvantaToXLSX::NumberedSheetName("Orders", 3), "Orders 3");
  EXPECT_EQ(TKorvantaToXLSX::NumberedSheetName(std::string(31, 'x'), 12), std::string(28, 'x') + " 12");

  // A carriage return is written as a character reference because XML readers would otherwise turn
  // it into a line feed. Control characters become _xHHHH_, so text that already looks like that
  // has its first underscore escaped, or a reader would show "_x0041_" as "A". Every invalid byte
  // gives one replacement character: two bytes, two characters.
  const std::pair<std::string, std::string> texts[] = {
      {"a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;"},
      {"tab\there\r\nline", "tab\there&#13;\nline"},
      {std::string("bell\x07", 5), "bell_x0007_"},
      {"_x0041_", "_x005F_x0041_"},
      {"\xCE\xB1\xCE\xB2 \xE2\x82\xAC", "\xCE\xB1\xCE\xB2 \xE2\x82\xAC"},  // Greek, euro
      {"bad\xFF\xC3", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},                       // invalid bytes
  };
  for (const auto& [in, want] : texts) {
    // AppendXmlText adds to what is there, so each pair needs an empty string.
    std::string out;
    TKorvantaToXLSX::AppendXmlText(out, in);
    EXPECT_EQ(out, want) << in;
  }
}

TEST_F(XlsxWriter, PackageParts) {
  EXPECT_EQ(w.TableType(), teXLSX);
  std::string ext;
  w.GetDefaultExt(ext);
  EXPECT_EQ(ext, ".XLSX");
  for (const char* p : {"SheetName", "FreezeTitles", "AutoFilter", "RowsPerSheet"})
    EXPECT_TRUE(IsPublishedProp(&w, p)) << p;

  Rows(2);
  auto parts = Parts();
  for (const char* name : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                           "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                           "xl/worksheets/sheet1.xml"})
    EXPECT_EQ(parts.count(name), 1u) << name;
  EXPECT_NE(parts["xl/workbook.xml"].find("<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"),
            std::string::npos);
  auto cells = CellsOf(parts["xl/worksheets/sheet1.xml"]);
  // The text stands in the cell itself as an inline string, not in a shared table.
  EXPECT_EQ(cells["A1"], "<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>r0</t></is></c>");
  // Two records of one field and no title row.
  EXPECT_EQ(cells.size(), 2u);
}

// Each cell type becomes the value a spreadsheet computes with, and a text
// that is not what its type says stays text.
TEST_F(XlsxWriter, TypedCells) {
  ds.AddFieldDef("B", ftBoolean, 0);
  ds.AppendRecord({Variant(true)});
  struct Case {
    TCellType type;
    std::string text, want;
  } cases[] = {
      {ctInteger, "42", "<v>42</v>"},
      {ctInteger, "1234567890123456789", "<t>1234567890123456789</t>"},  // every digit kept
      {ctDouble, "3.25", "<v>3.25</v>"},
      {ctDouble, "0.1", "<v>0.1</v>"},
      {ctCurrency, "1234.5", "<v>1234.5</v>"},
      {ctDate, "3/15/2024", "<v>45366</v>"},
      {ctTime, "6:00:00 AM", "<v>0.25</v>"},
      {ctDateTime, "3/15/2024 6:00:00 PM", "<v>45366.75</v>"},
      {ctDate, "not a date", "<t>not a date</t>"},
      {ctDate, "2/28/1900", "<t>2/28/1900</t>"},  // before the spreadsheets' day 61
      {ctDouble, "n/a", "<t>n/a</t>"},
      {ctString, " padded ", "<t xml:space=\"preserve\"> padded </t>"},
      // The shortest digits that read back as the same number.
      {ctDouble, "0.30000000000000004", "<v>0.30000000000000004</v>"},
      {ctDouble, "-0.0001", "<v>-0.0001</v>"},
      {ctDouble, "0.00001", "<v>1e-05</v>"},
      {ctDouble, "100000", "<v>100000</v>"},
      {ctDouble, "123456789012345", "<v>123456789012345</v>"},
      {ctDouble, "1234567890123456", "<v>1.234567890123456e+15</v>"},
      {ctDouble, "1e20", "<v>1e+20</v>"},
  };
  std::size_t i = 0;
  for (const auto& c : cases) {
    w.OnGetCellParams = [&](TObject*, TField*, std::string& t, TFont&, TAlignment&, TColor&,
                            TCellType& type) {
      t = c.text;
      type = c.type;
    };
    auto cells = CellsOf(Parts()["xl/worksheets/sheet1.xml"]);
    ASSERT_EQ(cells.count("A1"), 1u) << i;
    EXPECT_NE(cells["A1"].find(c.want), std::string::npos) << c.text << ": " << cells["A1"];
    ++i;
  }
  // A Boolean field untouched by the event is a Boolean cell.
  w.OnGetCellParams = nullptr;
  EXPECT_NE(CellsOf(Parts()["xl/worksheets/sheet1.xml"])["A1"].find("t=\"b\"><v>1</v>"),
            std::string::npos);
}

// Fields the driver hands on as text: a large integer is a number all the
// same (every digit kept as text past 15), a picture or blob shows as a grid
// shows it instead of its bytes.
TEST_F(XlsxWriter, LargeIntegersAreNumbersAndPicturesTheirName) {
  ds.AddFieldDef("L", ftLargeint);
  ds.AddFieldDef("G", ftGraphic);
  ds.AddFieldDef("B", ftBlob);
  ds.AppendRecord({Variant(std::int64_t{1200}), Variant::Bytes(std::string("BM\0\x01", 4)),
                   Variant::Bytes(std::string("\xFF\0", 2))});
  ds.AppendRecord({Variant(std::int64_t{1234567890123456789}), Variant::Null(), Variant::Null()});
  auto cells = CellsOf(Parts()["xl/worksheets/sheet1.xml"]);
  EXPECT_NE(cells["A1"].find("<v>1200</v>"), std::string::npos) << cells["A1"];
  EXPECT_EQ(cells["A1"].find("inlineStr"), std::string::npos) << cells["A1"];
  EXPECT_NE(cells["B1"].find("<t>(GRAPHIC)</t>"), std::string::npos) << cells["B1"];
  EXPECT_NE(cells["C1"].find("<t>(BLOB)</t>"), std::string::npos) << cells["C1"];
  EXPECT_NE(cells["A2"].find("<t>1234567890123456789</t>"), std::string::npos) << cells["A2"];
  EXPECT_EQ(cells.count("B2"), 0u);  // a null picture is an empty cell
}

// Dates, times and currency carry number formats made from the export's own
// patterns and currency.
TEST_F(XlsxWriter, NumberFormatsFollowTheExportsPatterns) {
  ds.AddFieldDef("C", ftCurrency);
  ds.AddFieldDef("D", ftDate);
  ds.AppendRecord({12.5, Variant::Date(EncodeDate(2024, 3, 15))});
  FormatSettings().CurrencyString = "kr";
  FormatSettings().CurrencyFormat = 3;
  w.DataFormats()->SetCurrencyString("kr");
  FormatSettings().ShortDateFormat = "dd/mm/yyyy";
  w.DataFormats()->SetDateSeparator('.');  // what "/" stands for during the run
  auto parts = Parts();
  const std::string& styles = parts["xl/styles.xml"];
  // One pattern for positive and one for negative amounts, split by a semicolon. The currency text
  // follows the number after a space and is quoted, and the quotes are escaped because the pattern
  // stands in an XML attribute.
  EXPECT_NE(styles.find("formatCode=\"#,##0.00 &quot;kr&quot;;-#,##0.00 &quot;kr&quot;\""),
            std::string::npos)
      << styles;
  EXPECT_NE(styles.find("formatCode=\"dd.mm.yyyy\""), std::string::npos) << styles;
  auto cells = CellsOf(parts["xl/worksheets/sheet1.xml"]);
  EXPECT_NE(cells["A1"].find("<v>12.5</v>"), std::string::npos) << cells["A1"];
  // The date separator affects only the pattern; the cell still holds the plain day number.
  EXPECT_NE(cells["B1"].find("<v>45366</v>"), std::string::npos) << cells["B1"];
}

// Fonts, fills and alignments are written once each, however many cells use them.
TEST_F(XlsxWriter, StylesAreShared) {
  Rows(50);
  TKVOptions o = w.Options();
  o.insert(soColorsFonts);
  w.SetOptions(o);
  int row = 0;
  w.OnGetCellParams = [&](TObject*, TField*, std::string&, TFont& font, TAlignment& a,
                          TColor& bg, TCellType&) {
    font.SetName(row % 2 ? "Times" : "Arial");
    font.SetStyle(row % 2 ? TFontStyles{fsBold} : TFontStyles{});
    bg = row % 2 ? TColor(0x0000FF) : clWhite;
    a = taRightJustify;
    ++row;
  };
  auto parts = Parts();
  const std::string& styles = parts["xl/styles.xml"];
  EXPECT_EQ(Count(styles, "<name val=\"Times\"/>"), 1);
  // Each cell has the style of its own row, not the one its column had last.
  auto cells = CellsOf(parts["xl/worksheets/sheet1.xml"]);
  EXPECT_NE(cells["A1"].substr(0, 16), cells["A2"].substr(0, 16));
  EXPECT_EQ(cells["A1"].substr(9, 7), cells["A3"].substr(9, 7));
  EXPECT_EQ(Count(styles, "<fgColor rgb=\"FFFF0000\"/>"), 1);  // red, as ARGB
  EXPECT_NE(styles.find("<cellXfs count=\"3\">"), std::string::npos) << styles;
}

// A full sheet goes on with a new one that repeats the header and titles;
// frozen panes and the filter are on every sheet.
TEST_F(XlsxWriter, SheetsFillUpAndRepeatTheTitles) {
  Rows(7);
  w.SetAddTitle(true);
  w.Header()->Add("Report");
  w.SetRowsPerSheet(4);  // header, title and two records
  w.SetFreezeTitles(true);
  w.SetAutoFilter(true);
  w.SetSheetName("Data1");
  auto parts = Parts();
  // Two records fit on a sheet, so seven records take four sheets: 2 + 2 + 2 + 1.
  ASSERT_EQ(parts.count("xl/worksheets/sheet4.xml"), 1u);
  EXPECT_EQ(parts.count("xl/worksheets/sheet5.xml"), 0u);
  // "Data1" ends in a number, so the fourth sheet is "Data4" and not "Data1 4".
  EXPECT_NE(parts["xl/workbook.xml"].find("<sheet name=\"Data4\" sheetId=\"4\""), std::string::npos);
  for (int s = 1; s <= 4; ++s) {
    const std::string sheet = parts["xl/worksheets/sheet" + IntToStr(s) + ".xml"];
    auto cells = CellsOf(sheet);
    // The header line is expected in column B, although the data has only column A.
    EXPECT_NE(cells["B1"].find("<t>Report</t>"), std::string::npos) << s;
    EXPECT_NE(cells["A2"].find("<t>S</t>"), std::string::npos) << s;
    // Sheet s starts with record 2 * (s - 1), so none is lost or repeated where one sheet ends and
    // the next begins.
    EXPECT_NE(cells["A3"].find("<t>r" + IntToStr(2 * (s - 1)) + "</t>"), std::string::npos) << s;
    EXPECT_NE(sheet.find("<pane ySplit=\"2\" topLeftCell=\"A3\" activePane=\"bottomLeft\" "
                         "state=\"frozen\"/>"),
              std::string::npos);
    // The last sheet has a single record, in row 3 below header and title; the others are full to
    // row 4. The filter starts at the title in row 2, not at the header.
    const std::string last = s == 4 ? "3" : "4";
    EXPECT_NE(sheet.find("<autoFilter ref=\"A2:A" + last + "\"/>"), std::string::npos) << sheet;
  }
  // The workbook states the range of the filter a second time, with the sheet's name and absolute
  // references.
  EXPECT_NE(parts["xl/workbook.xml"].find("'Data2'!$A$2:$A$4"), std::string::npos);
}

TEST_F(XlsxWriter, SettingsItRefuses) {
  Rows(1);
  w.SetAnimatedStatus(false);
  TKVOptions o = w.Options();
  o.erase(soShowMessage);
  w.SetOptions(o);
  w.SetColumnSource(csDataSet);
  w.SetDataSet(&ds);
  ds.Open();
  // Each case breaks one rule while its other value is fine: a slash in the name, no name, 32
  // characters, a leading apostrophe, no rows, and one row more than a sheet can have.
  struct Case {
    std::string sheet;
    int rows;
  } cases[] = {{"a/b", 10}, {"", 10}, {std::string(32, 'x'), 10}, {"'q", 10},
               {"ok", 0},   {"ok", TKorvantaToXLSX::kMaxSheetRows + 1}};
  for (const auto& c : cases) {
    w.SetSheetName(c.sheet);
    w.SetRowsPerSheet(c.rows);
    TMemoryStream out;
    w.ExportToStream(&out);
    EXPECT_EQ(w.ExportResult(), erError) << c.sheet << " " << c.rows;
    // The refusal has to come before the first byte is written, so the stream, new for every case,
    // stays empty.
    EXPECT_EQ(out.Size(), 0) << c.sheet;
  }
}

// One sheet per row: past 65,535 parts the archive could not count them, so
// the run fails, naming the settings to change.
TEST_F(XlsxWriter, MoreSheetsThanTheArchiveCountsFail) {
  Rows(65531);  // 65,531 sheets and five other parts
  w.SetRowsPerSheet(1);
  w.SetAnimatedStatus(false);
  w.SetColumnSource(csDataSet);
  w.SetDataSet(&ds);
  ds.Open();
  TMemoryStream out;
  w.ExportToStream(&out);
  EXPECT_EQ(w.ExportResult(), erError);
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_NE(services.boxes[0].text.find("RowsPerSheet"), std::string::npos) << services.boxes[0].text;
}

// The text is UTF-8 in the file whatever the export's code page.
TEST_F(XlsxWriter, TextIsUtf8) {
  ds.AddFieldDef("S", ftString, 20);
  ds.AppendRecord({Variant(std::string("M\xFC" "ller \x80"))});  // in 1252
  auto cells = CellsOf(Parts()["xl/worksheets/sheet1.xml"]);
  // In code page 1252 the byte FC is a u with two dots, C3 BC in UTF-8, and 80 is the euro sign,
  // E2 82 AC. Copying the bytes unchanged would give invalid UTF-8.
  EXPECT_NE(cells["A1"].find("<t>M\xC3\xBCller \xE2\x82\xAC</t>"), std::string::npos);
}

// The reversed layout's rows are the columns: each comes out once, in order,
// its cells from left to right.
TEST_F(XlsxWriter, ReversedLayoutRowsInOrder) {
  ds.AddFieldDef("A", ftString, 5);
  ds.AddFieldDef("B", ftInteger);
  for (int i = 0; i < 3; ++i) ds.AppendRecord({Variant("a" + IntToStr(i)), Variant(i)});
  w.SetLayout(elReversedColumnar);
  w.SetAddTitle(true);
  const std::string sheet = Parts()["xl/worksheets/sheet1.xml"];
  EXPECT_EQ(Count(sheet, "<row "), 2);
  EXPECT_LT(sheet.find("<row r=\"1\">"), sheet.find("<row r=\"2\">"));
  auto cells = CellsOf(sheet);
  EXPECT_NE(cells["A1"].find("<t>A</t>"), std::string::npos);
  EXPECT_NE(cells["D1"].find("<t>a2</t>"), std::string::npos);
  EXPECT_NE(cells["D2"].find("<v>2</v>"), std::string::npos);
  EXPECT_LT(sheet.find("r=\"B2\""), sheet.find("r=\"C2\""));
}

// A specification file keeps the workbook settings in a section of their own;
// a file without them, or with a row count out of range, keeps the current
// ones, and the files of other formats have no such section.
TEST_F(XlsxWriter, SpecificationKeepsTheWorkbookSettings) {
  w.SetSheetName("Orders");
  w.SetFreezeTitles(true);
  w.SetAutoFilter(true);
  w.SetRowsPerSheet(500);
  const std::string text = w.SpecificationText("x");
  EXPECT_NE(text.find("TableType=XLSX\r\n"), std::string::npos);
  const std::string section =
      "BooleanFalse=" + w.DataFormats()->BooleanFalse() +
      "\r\n\r\n[XLSX]\r\nSheetName=Orders\r\nFreezeTitles=1\r\nAutoFilter=1\r\nRowsPerSheet=500\r\n";
  ASSERT_GE(text.size(), section.size());
  EXPECT_EQ(text.substr(text.size() - section.size()), section);

  TKorvantaToXLSX back(nullptr);
  back.ReadSpecificationText(text);
  EXPECT_EQ(back.Workbook(), w.Workbook());
  TKorvantaToXLSX fresh(nullptr);
  EXPECT_EQ(w.SettingsNotInSpecification(fresh), std::vector<std::string>{});

  back.ReadSpecificationText("RowsPerSheet=0\r\nFreezeTitles=0\r\n");
  EXPECT_EQ(back.RowsPerSheet(), 500);
  EXPECT_FALSE(back.FreezeTitles());
  EXPECT_EQ(back.SheetName(), "Orders");
  EXPECT_TRUE(back.AutoFilter());

  // Through the monitor's dispatch, as the writer hands its settings on.
  TKorvantaToXLSX copy(nullptr);
  copy.Assign(w);
  EXPECT_EQ(copy.Workbook(), w.Workbook());

  TKorvantaBaseComponent other(nullptr);
  EXPECT_EQ(other.SpecificationText("x").find("[XLSX]"), std::string::npos);

  // A line break in the sheet name cannot be saved (the name is not valid either).
  w.SetSheetName("a\nb");
  EXPECT_THROW(w.SpecificationText("x"), Exception);
}

// Rows without a cell keep their place: the blank row after the titles and a
// record whose values are all empty, on the first sheet and on the next.
TEST_F(XlsxWriter, EmptyRowsKeepTheirPlace) {
  ds.AddFieldDef("S", ftString, 5);
  ds.AddFieldDef("N", ftInteger);
  ds.AppendRecord({Variant("a"), Variant(1)});
  ds.AppendRecord({Variant(), Variant()});
  ds.AppendRecord({Variant("c"), Variant(3)});
  ds.AppendRecord({Variant("d"), Variant(4)});
  w.SetAddTitle(true);
  TKVOptions o = w.Options();
  o.insert(soBlankRowAfterCaptions);
  o.erase(soExportBlankValues);
  w.SetOptions(o);
  w.SetFreezeTitles(true);
  w.SetRowsPerSheet(5);  // titles, blank row and three records
  auto parts = Parts();
  const std::string first = parts["xl/worksheets/sheet1.xml"];
  auto cells = CellsOf(first);
  EXPECT_NE(cells["A1"].find("<t>S</t>"), std::string::npos);
  EXPECT_NE(cells["A3"].find("<t>a</t>"), std::string::npos);
  EXPECT_NE(cells["A5"].find("<t>c</t>"), std::string::npos) << first;
  EXPECT_EQ(cells.count("A2") + cells.count("A4"), 0u);
  EXPECT_NE(first.find("<pane ySplit=\"2\" topLeftCell=\"A3\""), std::string::npos);
  cells = CellsOf(parts["xl/worksheets/sheet2.xml"]);
  EXPECT_NE(cells["A1"].find("<t>S</t>"), std::string::npos);
  EXPECT_NE(cells["A3"].find("<t>d</t>"), std::string::npos) << parts["xl/worksheets/sheet2.xml"];
  EXPECT_EQ(cells.size(), 4u);
}
