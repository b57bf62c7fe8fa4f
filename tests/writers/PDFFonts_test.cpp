// Fonts of the PDF writer: character sets, base font names, shared entries,
// font and encoding objects, and the difference tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2PDF.h"

using namespace kvt;

namespace {

// Checks how fonts become PDF font objects: the base name and character set chosen, the sharing of
// entries, the text written, and the width and difference tables behind it. MakeFont builds the
// fonts, by default with a character set that is resolved from the ANSI code page, so tests that
// change that page must put it back. The FontObjects tests add fonts to one list, which takes
// object numbers from w, and then read the result through Written. The remaining tests call the
// naming and table functions directly.
TFont MakeFont(const std::string& name, TFontStyles style = {}, std::uint8_t charset = DEFAULT_CHARSET,
               int size = 10) {
  TFont f;
  f.SetName(name);
  f.SetStyle(style);
  f.SetCharset(charset);
  f.SetSize(size);
  return f;
}

// The font and encoding objects of the fonts added, as the writer writes them.
struct FontObjects : ::testing::Test {
  TKorvantaToPDF w{nullptr};
  TPDFFonts fonts;
  void SetUp() override {
    SetAnsiCodePage(1252);
    SetLegacyCodePage(1252);
    SetOEMCodePage(850);
    w.SetFileName("");
  }
  // Runs even when an assertion ends a test early, so a changed code page does not leak into the
  // next test.
  void TearDown() override { SetAnsiCodePage(1252); }
  // WriteFonts into a memory stream, through the writer's own line output.
  std::string Written() {
    struct Sink : TKorvantaToPDF {
      using TKorvantaToPDF::TKorvantaToPDF;
      std::string text;
      // Every line the font list writes arrives here and is collected with its line end, so tests
      // can search for runs of several lines.
      void WriteString(std::string_view s) override { (text += s) += "\r\n"; }
    };
    Sink sink(nullptr);
    // The sink is a new writer with its own counter, while the fonts already hold numbers drawn
    // from w. Advancing it once per font makes the encodings follow the fonts: four fonts hold 4
    // to 7, so their encodings get 8 to 11. Without this the encodings would repeat the font
    // numbers.
    for (int k = 0; k < fonts.Count(); ++k) sink.NextObjectNumber();
    fonts.WriteFonts(sink);
    return sink.text;
  }
};

}  // namespace

TEST(PDFFontNames, BaseFontNameFromNameAndStyle) {
  struct Case {
    const char* name;
    TFontStyles style;
    const char* base;
  };
  // Names match by a contained word in any letter case, so Arial Black counts as Arial and courier
  // as Courier. Only bold and italic change the base name; underline and strikeout do not. The
  // symbol fonts ignore style, and a name that matches nothing becomes Times-Roman even when bold
  // or italic.
  const Case cases[] = {
      {"Arial", {}, "Helvetica"},
      {"Arial", {fsBold}, "Helvetica-Bold"},
      {"Arial", {fsItalic}, "Helvetica-Oblique"},
      {"Arial", {fsBold, fsItalic}, "Helvetica-BoldOblique"},
      {"Arial Black", {fsUnderline, fsStrikeOut}, "Helvetica"},
      {"Courier New", {fsItalic}, "Courier-Oblique"},
      {"courier", {fsBold, fsItalic}, "Courier-BoldOblique"},
      {"Times New Roman", {}, "Times-Roman"},
      {"Times New Roman", {fsBold}, "Times-Bold"},
      {"Times New Roman", {fsItalic}, "Times-Italic"},
      {"Times New Roman", {fsBold, fsItalic}, "Times-BoldItalic"},
      {"Courier Times", {fsBold}, "Times-Bold"},  // the Times test comes last
      {"Symbol", {fsBold}, "Symbol"},
      {"Wingdings", {}, "ZapfDingbats"},
      {"ZapfDingbats", {fsItalic}, "ZapfDingbats"},
      {"Tahoma", {fsBold}, "Times-Roman"},
      {"MS Sans Serif", {fsItalic}, "Times-Roman"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PDFBaseFontName(MakeFont(c.name, c.style), ANSI_CHARSET), c.base) << c.name;
  // The East-Asian sets take placeholder names whatever the font.
  EXPECT_EQ(PDFBaseFontName(MakeFont("Arial"), SHIFTJIS_CHARSET), "JapanFont");
  EXPECT_EQ(PDFBaseFontName(MakeFont("Arial"), HANGEUL_CHARSET), "KoreanFont");
  EXPECT_EQ(PDFBaseFontName(MakeFont("Arial"), GB2312_CHARSET), "ChineseSimplifiedFont");
  EXPECT_EQ(PDFBaseFontName(MakeFont("Arial"), CHINESEBIG5_CHARSET), "ChineseTraditionalFont");
  // Thai gets no placeholder name, so here the font's own name decides.
  EXPECT_EQ(PDFBaseFontName(MakeFont("Arial"), THAI_CHARSET), "Helvetica");
}

TEST(PDFFontNames, DefaultCharacterSetFollowsTheAnsiCodePage) {
  // Each pair holds a code page and the character set expected from it. The last, UTF-8, gives the
  // same result as 1252.
  const std::pair<int, int> pages[] = {
      {874, 222},  {932, 128},  {936, 134},  {950, 136},  {1250, 238}, {1251, 204}, {1252, 0},
      {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178}, {1257, 186}, {1258, 163}, {65001, 0}};
  for (auto [cp, charset] : pages) {
    SetAnsiCodePage(cp);
    EXPECT_EQ(PDFFontCharset(MakeFont("Arial")), charset) << cp;
    // A character set named explicitly is kept under every code page; only the default one is
    // resolved.
    EXPECT_EQ(PDFFontCharset(MakeFont("Arial", {}, GREEK_CHARSET)), GREEK_CHARSET) << cp;
  }
  // A plain TEST has no TearDown, so the page is restored by hand for the tests that follow.
  SetAnsiCodePage(1252);
}

TEST_F(FontObjects, FontsShareAnEntryByBaseNameAndCharacterSet) {
  EXPECT_EQ(fonts.AddFont(w, MakeFont("Arial", {}, DEFAULT_CHARSET, 10)), 0);
  // Size is not part of the key, so 10 and 14 points share one entry and the call returns the
  // existing index.
  EXPECT_EQ(fonts.AddFont(w, MakeFont("Arial", {}, DEFAULT_CHARSET, 14)), 0);
  EXPECT_EQ(fonts.AddFont(w, MakeFont("Arial Black")), 0);
  EXPECT_EQ(fonts.AddFont(w, MakeFont("Arial", {fsBold})), 1);
  // The base name is still Helvetica, but another character set needs its own encoding and
  // therefore its own entry.
  EXPECT_EQ(fonts.AddFont(w, MakeFont("Arial", {}, GREEK_CHARSET)), 2);
  EXPECT_EQ(fonts.AddFont(w, MakeFont("Arial", {}, RUSSIAN_CHARSET)), 3);
  EXPECT_EQ(fonts.Count(), 4);
  EXPECT_EQ(fonts.FindFont("Helvetica", RUSSIAN_CHARSET), 3);
  // The lookup compares the base name exactly, unlike the mapping from font names, which ignores
  // letter case.
  EXPECT_EQ(fonts.FindFont("helvetica", RUSSIAN_CHARSET), -1);
  EXPECT_EQ(fonts.FindFont("Helvetica", BALTIC_CHARSET), -1);
  // An index past the end or below zero gives a null pointer, so callers can test the result.
  EXPECT_EQ(fonts.GetFont(4), nullptr);
  EXPECT_EQ(fonts.GetFont(-1), nullptr);
  // Object numbers come from the writer's counter as entries are created.
  EXPECT_EQ(fonts.GetFont(0)->ObjectNumber, "4");
  EXPECT_EQ(fonts.GetFont(3)->ObjectNumber, "7");
  // The entry keeps the name of the font that created it; the mapped base name is what goes into
  // /BaseFont.
  EXPECT_EQ(fonts.GetFont(3)->FontName, "Arial");

  std::string text = Written();
  // Two Helvetica fonts with different arrays, and widths for their glyphs.
  EXPECT_NE(text.find("6 0 obj\r\n<< /Type /Font \r\n/Subtype /Type1 \r\n/Name /F2 \r\n"
                      "/BaseFont /Helvetica \r\n/FirstChar 32 \r\n/LastChar 255 \r\n/Widths [\r\n"),
            std::string::npos)
      << text;
  // The Greek font is the third entry, so its encoding is the third after the four font objects: 8
  // plus 2 is 10. Its array begins at the first byte where the Greek page differs.
  EXPECT_NE(text.find("] \r\n/Encoding 10 0 R >>\r\nendobj\r\n"
                      "10 0 obj\r\n<< /Type /Encoding \r\n/BaseEncoding /WinAnsiEncoding \r\n"
                      "/Differences [\r\n161 /dieresistonos\r\n162 /Alphatonos\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("7 0 obj\r\n<< /Type /Font \r\n/Subtype /Type1 \r\n/Name /F3 \r\n"
                      "/BaseFont /Helvetica \r\n/FirstChar 32 \r\n"),
            std::string::npos);
  EXPECT_NE(text.find("] \r\n/Encoding 11 0 R >>\r\nendobj\r\n"
                      "11 0 obj\r\n<< /Type /Encoding \r\n/BaseEncoding /WinAnsiEncoding \r\n"
                      "/Differences [\r\n128 /afii10051\r\n"),
            std::string::npos);
  // The ANSI fonts keep the viewer's own widths.
  EXPECT_NE(text.find("/Name /F0 \r\n/BaseFont /Helvetica \r\n/Encoding 8 0 R >>\r\n"),
            std::string::npos);
  // The ANSI fonts have no array.
  EXPECT_NE(text.find("8 0 obj\r\n<< /Type /Encoding \r\n/BaseEncoding /WinAnsiEncoding \r\n>>\r\n"),
            std::string::npos);
}

TEST_F(FontObjects, DefaultCharacterSetOnCyrillicAndWesternSystems) {
  // The page must be set before AddFont, because the entry stores the resolved character set and
  // not the default marker.
  SetAnsiCodePage(1251);
  fonts.AddFont(w, MakeFont("Arial"));
  std::string text = Written();
  EXPECT_EQ(fonts.GetFont(0)->Charset, RUSSIAN_CHARSET);
  // The closing pattern cannot match the end of the widths array, since there a space follows the
  // bracket.
  std::size_t a = text.find("/Differences [\r\n"), b = text.find("]\r\n>>\r\n");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  // The opening text is 16 characters long, line end included, so the cut holds only the rows and
  // each line end stands for one row.
  std::string rows = text.substr(a + 16, b - a - 16);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 96);
  EXPECT_NE(rows.find("136 /Euro\r\n"), std::string::npos);

  // Emptying the list makes the next font entry 0 again, so the same index can be checked for the
  // western page.
  fonts.ClearFonts();
  SetAnsiCodePage(1252);
  fonts.AddFont(w, MakeFont("Arial"));
  EXPECT_EQ(fonts.GetFont(0)->Charset, ANSI_CHARSET);
  EXPECT_EQ(Written().find("/Differences"), std::string::npos);
}

TEST_F(FontObjects, OnlyAFontNamedZapfDingbatsStartsFromStandardEncoding) {
  fonts.AddFont(w, MakeFont("Symbol"));
  fonts.AddFont(w, MakeFont("Wingdings"));
  // The Russian set shows that the two choices are independent: the base encoding follows the
  // font's name, while the difference array still follows the character set.
  fonts.AddFont(w, MakeFont("ZapfDingbats", {}, RUSSIAN_CHARSET));
  // Three fonts take numbers 4 to 6, so their encodings are 7 to 9. Their /Encoding line follows
  // /BaseFont directly because symbol fonts get no widths.
  std::string text = Written();
  EXPECT_NE(text.find("/BaseFont /Symbol \r\n/Encoding 7 0 R >>\r\nendobj\r\n7 0 obj\r\n"
                      "<< /Type /Encoding \r\n/BaseEncoding /WinAnsiEncoding \r\n"),
            std::string::npos)
      << text;
  // Wingdings maps to ZapfDingbats but keeps WinAnsiEncoding.
  EXPECT_NE(text.find("/BaseFont /ZapfDingbats \r\n/Encoding 8 0 R >>\r\nendobj\r\n8 0 obj\r\n"
                      "<< /Type /Encoding \r\n/BaseEncoding /WinAnsiEncoding \r\n"),
            std::string::npos);
  EXPECT_NE(text.find("/BaseFont /ZapfDingbats \r\n/Encoding 9 0 R >>\r\nendobj\r\n9 0 obj\r\n"
                      "<< /Type /Encoding \r\n/BaseEncoding /StandardEncoding \r\n/Differences [\r\n"),
            std::string::npos);
}

TEST(PDFFontWidths, WidthsOfCodesFromTheMetricsOfTheStandardFonts) {
  // Helvetica's Latin widths, and the Cyrillic capital A at 192 as wide as
  // the Latin one.
  auto cyrillic = PDFFontWidths("Helvetica", RUSSIAN_CHARSET);
  // Codes 32 to 255 make 224 widths, and a code's width sits at its value minus 32. The size must
  // hold before the vector is indexed below.
  ASSERT_EQ(cyrillic.size(), 224u);
  EXPECT_EQ(cyrillic[32 - 32], 278);  // space
  EXPECT_EQ(cyrillic['A' - 32], 667);
  EXPECT_EQ(cyrillic[192 - 32], 667);
  EXPECT_EQ(cyrillic[127 - 32], 350);  // bullet where Windows-1252 has nothing
  // Courier is a fixed-pitch font, so every code has the same width, Greek letters included.
  for (auto w : PDFFontWidths("Courier-Bold", GREEK_CHARSET)) EXPECT_EQ(w, 600);
  for (const char* font : {"Times-Roman", "Times-BoldItalic", "Helvetica-Oblique", "Courier"})
    for (std::uint8_t cs : {GREEK_CHARSET, TURKISH_CHARSET, BALTIC_CHARSET, RUSSIAN_CHARSET,
                            EASTEUROPE_CHARSET})
      EXPECT_EQ(PDFFontWidths(font, cs).size(), 224u) << font << " " << static_cast<int>(cs);
  // The viewer's own metrics: plain WinAnsi fonts, the symbol fonts, and the
  // scripts the standard fonts lack.
  EXPECT_TRUE(PDFFontWidths("Helvetica", ANSI_CHARSET).empty());
  // The Russian set would give a text font its widths; the symbol fonts get none whatever the set.
  EXPECT_TRUE(PDFFontWidths("Symbol", RUSSIAN_CHARSET).empty());
  EXPECT_TRUE(PDFFontWidths("ZapfDingbats", RUSSIAN_CHARSET).empty());
  // Hebrew and Arabic do have difference tables, so a filled table does not imply that widths
  // exist.
  EXPECT_TRUE(PDFFontWidths("Times-Roman", HEBREW_CHARSET).empty());
  EXPECT_TRUE(PDFFontWidths("Times-Roman", ARABIC_CHARSET).empty());
}

TEST(PDFDifferences, RowCountsFirstRowsAndChosenNames) {
  struct Case {
    std::uint8_t charset;
    std::size_t rows;
    // Holds only the leading rows of a table, in order; the full length is checked separately
    // through rows.
    std::vector<std::pair<int, const char*>> first;
  };
  const Case cases[] = {
      {GREEK_CHARSET, 72, {{161, "dieresistonos"}, {162, "Alphatonos"}, {175, "afii00208"}, {180, "tonos"}, {184, "Epsilontonos"}}},
      {TURKISH_CHARSET, 6, {{208, "Gbreve"}, {221, "Idotaccent"}, {222, "Scedilla"}, {240, "gbreve"}, {253, "dotlessi"}, {254, "scedilla"}}},
      {HEBREW_CHARSET, 54, {{164, "afii57636"}, {170, "multiply"}, {186, "divide"}, {192, "afii57799"}, {193, "afii57801"}}},
      {ARABIC_CHARSET, 61, {{129, "afii57506"}, {138, "afii57511"}, {141, "afii57507"}, {142, "afii57508"}, {143, "afii57512"}}},
      {BALTIC_CHARSET, 58, {{141, "dieresis"}, {142, "caron"}, {143, "cedilla"}, {157, "macron"}, {158, "ogonek"}}},
      {RUSSIAN_CHARSET, 96, {{128, "afii10051"}, {129, "afii10052"}, {131, "afii10100"}, {136, "Euro"}, {138, "afii10058"}}},
      {EASTEUROPE_CHARSET, 53, {{140, "Sacute"}, {141, "Tcaron"}, {143, "Zacute"}, {156, "sacute"}, {157, "tcaron"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.charset));
    auto table = PDFDifferenceTable(c.charset);
    // Ends the test on a wrong size, so the indexing below cannot run past a shorter table.
    ASSERT_EQ(table.size(), c.rows);
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(table[i].Code, c.first[i].first);
      EXPECT_EQ(table[i].Name, c.first[i].second);
    }
    // Strictly rising codes also rule out two rows for the same byte.
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].Code, table[i].Code);
  }
  // Returns the glyph name for a byte, or an empty text when the table has no row for it, which
  // leaves that byte to the base encoding.
  auto name = [](std::uint8_t charset, int code) -> std::string {
    for (const TPDFGlyph& g : PDFDifferenceTable(charset))
      if (g.Code == code) return std::string(g.Name);
    return "";
  };
  EXPECT_EQ(name(GREEK_CHARSET, 242), "sigma1");
  EXPECT_EQ(name(EASTEUROPE_CHARSET, 222), "Tcedilla");
  EXPECT_EQ(name(EASTEUROPE_CHARSET, 254), "tcedilla");
  EXPECT_EQ(name(EASTEUROPE_CHARSET, 208), "Dcroat");
  EXPECT_EQ(name(EASTEUROPE_CHARSET, 240), "dcroat");
  EXPECT_EQ(name(BALTIC_CHARSET, 170), "Rcommaaccent");
  EXPECT_EQ(name(BALTIC_CHARSET, 204), "Gcommaaccent");
  EXPECT_EQ(name(ARABIC_CHARSET, 157), "afii61664");
  EXPECT_EQ(name(ARABIC_CHARSET, 158), "afii301");
  // Both right-to-left sets use the same two glyph names at 253 and 254.
  for (std::uint8_t cs : {HEBREW_CHARSET, ARABIC_CHARSET}) {
    EXPECT_EQ(name(cs, 253), "afii299");
    EXPECT_EQ(name(cs, 254), "afii300");
  }
  EXPECT_EQ(name(RUSSIAN_CHARSET, 185), "afii61352");
  EXPECT_EQ(name(BALTIC_CHARSET, 255), "dotaccent");
  EXPECT_EQ(name(EASTEUROPE_CHARSET, 255), "dotaccent");
  // Bytes the tables leave to the base encoding.
  for (int code : {215, 216}) EXPECT_EQ(name(HEBREW_CHARSET, code), "");
  for (int code : {152, 170, 192}) EXPECT_EQ(name(ARABIC_CHARSET, code), "");
  // Sets without a table yield an empty one instead of failing. The last entry is typed explicitly
  // so that all elements of the braced list have one type.
  for (std::uint8_t cs : {ANSI_CHARSET, SHIFTJIS_CHARSET, HANGEUL_CHARSET, GB2312_CHARSET,
                          CHINESEBIG5_CHARSET, VIETNAMESE_CHARSET, THAI_CHARSET, std::uint8_t{2}})
    EXPECT_TRUE(PDFDifferenceTable(cs).empty()) << static_cast<int>(cs);
}

// The tables against the code pages themselves: every row names the
// character the code page has at that byte, and it differs from Windows-1252.
TEST(PDFDifferences, RowsAgreeWithTheCodePages) {
  const std::pair<std::uint8_t, const char*> samples[] = {
      {GREEK_CHARSET, "\xCE\xA9"},     // Omega at 217
      {RUSSIAN_CHARSET, "\xD0\x96"},   // Zhe at 198
      {EASTEUROPE_CHARSET, "\xC5\x98"},  // R caron at 216
  };
  for (auto [charset, utf8] : samples) {
    // Turns the sample from UTF-8 into the character set's own code page, where it must be a
    // single byte; Omega, for example, becomes 217.
    std::string byte = ConvertCodePage(utf8, CP_UTF8, CodePageOfCharset(charset));
    ASSERT_EQ(byte.size(), 1u);
    // Where char is signed, a byte above 127 would turn negative and match no code, so it is
    // converted to unsigned first.
    int code = static_cast<unsigned char>(byte[0]);
    bool found = false;
    for (const TPDFGlyph& g : PDFDifferenceTable(charset)) found = found || g.Code == code;
    EXPECT_TRUE(found) << static_cast<int>(charset) << " " << code;
    // Read as Windows-1252 the same byte is another character, 217 being a U with grave accent, so
    // the base encoding alone would show the wrong letter.
    EXPECT_NE(ConvertCodePage(byte, 1252, CP_UTF8), utf8);
  }
}
