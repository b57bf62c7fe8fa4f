// Workbook and word-processor targets without an office: their tables of
// codes, file formats, and what a run does when the office is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/KVT2OLE.h"
#include "office/OfficeModel.h"

using namespace kvt;
using kvt::test::RecordingServices;
using kvt::test::TempDir;

// GetNumberFormat writes its answer into the string passed by reference, so each type of the table
// is asked in turn and the text left in that string is compared.
TEST(ExcelTarget, NumberFormatByFieldType) {
  // Small and plain integers get "0", dates and times an empty format, and the rest of the list
  // "@", the spreadsheet's text format. ftLargeint, ftFloat, ftCurrency and ftBCD belong to that
  // last group although they hold numbers.
  const std::pair<TFieldType, const char*> cases[] = {
      {ftSmallint, "0"}, {ftInteger, "0"},  {ftWord, "0"},     {ftAutoInc, "0"},
      {ftDate, ""},      {ftTime, ""},      {ftDateTime, ""},  {ftString, "@"},
      {ftFloat, "@"},    {ftCurrency, "@"}, {ftBoolean, "@"},  {ftLargeint, "@"},
      {ftMemo, "@"},     {ftBCD, "@"},      {ftGraphic, "@"},
  };
  TKorvantaToExcel excel(nullptr);
  for (const auto& [type, want] : cases) {
    // Starting from a text that no type yields shows that the date and time types really set an
    // empty format instead of leaving the argument alone.
    std::string format = "x";
    excel.GetNumberFormat(type, format);
    EXPECT_EQ(format, want) << FieldTypeName(type);
  }
}

TEST(ExcelTarget, ColumnLetters) {
  // The letters count in base 26 without a zero digit, so the rows sit at the carries: 26 is Z and
  // 27 AA, 702 = 26*26 + 26 is ZZ and 703 AAA. XFD is 24*676 + 6*26 + 4 = 16384. Each pair is
  // checked in both directions, as ColumnNumber must undo ColumnLetters.
  const std::pair<int, const char*> cases[] = {{1, "A"},   {26, "Z"},   {27, "AA"},
                                               {28, "AB"}, {52, "AZ"},  {53, "BA"},
                                               {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
  for (const auto& [n, want] : cases) {
    EXPECT_EQ(TKorvantaToExcel::ColumnLetters(n), want) << n;
    EXPECT_EQ(office::ColumnNumber(want), n);
  }
  int row = 0, col = 0;
  ASSERT_TRUE(office::ParseCellRef("AB12", row, col));
  EXPECT_EQ(row, 12);
  // AB is 1*26 + 2 = 28.
  EXPECT_EQ(col, 28);
  // In turn: nothing at all, no letters, no row, row zero (rows count from 1), a character after
  // the row, and the digits before the letters.
  for (const char* bad : {"", "12", "AB", "A0", "A1x", "1A"})
    EXPECT_FALSE(office::ParseCellRef(bad, row, col)) << bad;
}

TEST(ExcelTarget, FileFormatsByVersionAndExtension) {
  // evExcelAuto gives 0, the code with which WorkbookFilter below goes by the extension. evExcel5
  // and evExcel7 share 39, so a code does not lead back to one version.
  const std::pair<TMSExcelVersion, int> codes[] = {
      {evExcelAuto, 0}, {evExcel2, 16}, {evExcel2FarEast, 27}, {evExcel3, 29},
      {evExcel4, 33},   {evExcel5, 39}, {evExcel7, 39},        {evExcel9597, 43}};
  for (const auto& [version, code] : codes) EXPECT_EQ(TKorvantaToExcel::FileFormatCode(version), code);

  std::string problem;
  EXPECT_EQ(office::WorkbookFilter("a/b.xls", 0, problem), "MS Excel 97");
  // The extension is matched without regard to case.
  EXPECT_EQ(office::WorkbookFilter("b.XLSX", 0, problem), "Calc MS Excel 2007 XML");
  EXPECT_EQ(office::WorkbookFilter("b.ods", 0, problem), "calc8");
  // The versions before 97 are written in the 97 format, whatever the name.
  for (int code : {16, 27, 29, 33, 39, 43})
    EXPECT_EQ(office::WorkbookFilter("b.xlsx", code, problem), "MS Excel 97");
  // An empty filter is the sign of failure, and the reason is then in problem.
  EXPECT_EQ(office::WorkbookFilter("b.txt", 0, problem), "");
  EXPECT_EQ(problem, "cannot tell the workbook format of 'b.txt' from its extension: use .xls, .xlsx or .ods");

  EXPECT_EQ(office::DocumentFilter("b.doc", problem), "MS Word 97");
  EXPECT_EQ(office::DocumentFilter("b.docx", problem), "MS Word 2007 XML");
  EXPECT_EQ(office::DocumentFilter("b.odt", problem), "writer8");
  EXPECT_EQ(office::DocumentFilter("b.rtf", problem), "Rich Text Format");
  EXPECT_EQ(office::DocumentFilter("b", problem), "");
  // The same string still held the workbook message, so a failure has to replace the text, not add
  // to it.
  EXPECT_EQ(problem, "cannot tell the document format of 'b' from its extension: use .doc, .docx, .odt or .rtf");
}

TEST(WordTarget, ColorIndexOnlyForExactColours) {
  // Only an exact match has an index: 0x0000FE, one step away from 0x0000FF, gives 0 and not the
  // index of a near colour. The system colours clWindowText and clWindow count as black (1) and
  // white (8).
  const std::pair<TColor, int> cases[] = {
      {clBlack, 1},  {clBlue, 2},    {clAqua, 3},    {clLime, 4},    {clFuchsia, 5},
      {clRed, 6},    {clYellow, 7},  {clWhite, 8},   {clNavy, 9},    {clTeal, 10},
      {clGreen, 11}, {clPurple, 12}, {clMaroon, 13}, {clOlive, 14},  {clGray, 15},
      {clSilver, 16}, {clWindowText, 1}, {clWindow, 8}, {0x0000FE, 0}, {0x123456, 0}};
  for (const auto& [color, index] : cases)
    EXPECT_EQ(TKorvantaToWord::WordColorIndex(color), index) << std::hex << color;
}

TEST(WordTarget, PageLengthsInPoints) {
  TKorvantaToWord word(nullptr);
  EXPECT_DOUBLE_EQ(word.ToPoints(emPoint, 13.5), 13.5);
  EXPECT_DOUBLE_EQ(word.ToPoints(emInch, 1), 72);
  // The factor is the rounded 28.35, not 72 / 2.54 = 28.3465 and so on; an exact conversion would
  // fail this comparison.
  EXPECT_DOUBLE_EQ(word.ToPoints(emCentimeters, 1), 28.35);
  EXPECT_DOUBLE_EQ(word.ToPoints(emPicas, 2), 24);
}

// Settings are written by property name and as text, then read back through the typed accessors,
// so a renamed property or enumeration value fails here even if the C++ code still compiles.
TEST(OfficeTargets, PublishedSettings) {
  TKorvantaToExcel excel(nullptr);
  EXPECT_EQ(excel.TableType(), teExcel);
  EXPECT_EQ(ExtractFileExt(excel.FileName()), ".XLS");
  SetPropText(&excel, "ExcelVersion", "evExcel7");
  // The page setup is an object of its own, so its properties are reached by fetching that object
  // first.
  SetPropText(GetObjectProp(&excel, "PageSetup"), "Orientation", "emLandscape");
  SetPropText(GetObjectProp(&excel, "PageSetup"), "TopMargin", "1.5");
  EXPECT_EQ(excel.ExcelVersion(), evExcel7);
  EXPECT_EQ(excel.PageSetup()->Orientation(), emLandscape);
  EXPECT_FLOAT_EQ(excel.PageSetup()->TopMargin(), 1.5f);

  TKorvantaToExcel copy(nullptr);
  copy.Assign(excel);
  EXPECT_EQ(copy.ExcelVersion(), evExcel7);
  EXPECT_FLOAT_EQ(copy.PageSetup()->TopMargin(), 1.5f);
  // Assign copies the values into the page setup the copy already has. If both shared one object,
  // a change to one component would show in the other.
  EXPECT_NE(copy.PageSetup(), excel.PageSetup());

  TKorvantaToWord word(nullptr);
  EXPECT_EQ(word.TableType(), teWord);
  EXPECT_EQ(ExtractFileExt(word.FileName()), ".DOC");
  TKVTPageSetup* ps = word.PageSetup();
  EXPECT_EQ(ps->Measure(), emPoint);
  EXPECT_TRUE(ps->UseDefault());
  EXPECT_EQ(ps->Orientation(), emDefault);
  SetPropText(&word, "UseCurrentInstance", "True");
  EXPECT_TRUE(word.UseCurrentInstance());
}

// Runs without an office: the program folder named in the settings is empty.
struct WithoutOffice : ::testing::Test {
  TempDir dir;
  // The settings are shared by the whole program. This copy is taken before the constructor body
  // changes them, and the destructor puts it back; otherwise later tests would look for the office
  // in this test's folder.
  TKVTOfficeSettings saved = OfficeSettings();
  RecordingServices services;
  TMemDataSet ds;

  WithoutOffice() {
    // Only the path is set here; the folder is created later, by the one test that needs it.
    OfficeSettings().ProgramDir = dir.File("office");
    ds.AddFieldDef("N", ftInteger);
    ds.AppendRecord({Variant(1)});
    ds.Open();
  }
  ~WithoutOffice() override { OfficeSettings() = saved; }

  void Run(TKorvantaBaseComponent& c, const std::string& file) { kvt::test::RunExport(c, ds, file); }
};

TEST_F(WithoutOffice, ComponentsFailNamingWhatIsMissing) {
  EXPECT_FALSE(IsExcelInstalled());
  EXPECT_FALSE(IsWordInstalled());
  TKorvantaToExcel excel(nullptr);
  Run(excel, dir.File("a.xlsx"));
  TKorvantaToWord word(nullptr);
  Run(word, dir.File("a.docx"));
  EXPECT_EQ(excel.ExportResult(), erError);
  EXPECT_EQ(word.ExportResult(), erError);
  // One box per failed run, in the order of the runs: Excel first, then Word. The assertion stops
  // the test before the indexing below if one is absent.
  ASSERT_EQ(services.boxes.size(), 2u);
  for (const auto& box : services.boxes)
    EXPECT_NE(box.text.find("Error of data export.: "), std::string::npos) << box.text;
#ifdef KVT_HAVE_OFFICE
  const std::string missing = "the office suite (no soffice in " + dir.File("office") + "/) is not installed";
  EXPECT_NE(services.boxes[0].text.find(missing), std::string::npos) << services.boxes[0].text;
  EXPECT_NE(services.boxes[1].text.find(missing), std::string::npos) << services.boxes[1].text;
#else
  // A build without office support has no program folder to name, so its message names the package
  // instead.
  EXPECT_NE(services.boxes[0].text.find("libreoffice-dev"), std::string::npos);
#endif
  // A failed run must not leave an output file behind.
  EXPECT_FALSE(FileExists(dir.File("a.xlsx")));
  EXPECT_FALSE(FileExists(dir.File("a.docx")));

  // With the suite but without its spreadsheet, only the word processor is offered.
  std::filesystem::create_directories(dir.File("office"));
  // Empty files are enough, since the check goes by their presence. libswlo.so is the library of
  // Writer; the one of Calc is left out on purpose. The same questions were answered at the top of
  // this test, so the answer may not be kept from the first call.
  std::ofstream(dir.File("office/soffice")) << "";
  std::ofstream(dir.File("office/libswlo.so")) << "";
#ifdef KVT_HAVE_OFFICE
  EXPECT_FALSE(IsExcelInstalled());
  EXPECT_TRUE(IsWordInstalled());
  // The argument false asks about the spreadsheet, as the expected text shows.
  EXPECT_EQ(OfficeMissingReason(false),
            "The office target cannot run: the spreadsheet (LibreOffice Calc) is not installed");
#endif
}

// Both runs have two things wrong, the extension and the absent office. The box has to name the
// extensions, which the user can correct at once.
TEST_F(WithoutOffice, FileNameIsCheckedBeforeTheOffice) {
  TKorvantaToExcel excel(nullptr);
  Run(excel, dir.File("a.csv"));
  TKorvantaToWord word(nullptr);
  Run(word, dir.File("a.pdf"));
  ASSERT_EQ(services.boxes.size(), 2u);
  EXPECT_NE(services.boxes[0].text.find("use .xls, .xlsx or .ods"), std::string::npos);
  EXPECT_NE(services.boxes[1].text.find("use .doc, .docx, .odt or .rtf"), std::string::npos);
}
