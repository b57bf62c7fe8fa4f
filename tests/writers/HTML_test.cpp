// HTML writer, the shared entity encoding and picture file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/KVT2HTML.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Pictures.h"

using namespace kvt;
using kvt::test::ExportToFile;
using kvt::test::ExportToString;
using kvt::test::TempDir;

namespace {

// The whole default page up to the table, CRLF line ends included. The charset follows the process
// code page, so this text holds only while that is 1252, which SetUp sees to.
const std::string kHead =
    "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\"\r\ncontent=\"text/html; "
    "charset=windows-1252\">\r\n<meta name=\"GENERATOR\" content=\"Korvanta 4.50\">\r\n"
    "<title>Data exported by Korvanta generator</title>\r\n</head>\r\n\r\n"
    "<body bgcolor=\"#FFFFFF\">\r\n\r\n";
const std::string kTail = "</body>\r\n</html>\r\n";

// A 2 x 1 bitmap file: red, blue.
std::string SmallBitmap() {
  // Pixels are given as red, green, blue triples, here (255,0,0) and (0,0,255). EncodeDIB24 yields
  // the part that follows the 14-byte file header, which the lines below put in front of it.
  std::string dib = EncodeDIB24(TRGBImage{2, 1, {255, 0, 0, 0, 0, 255}});
  std::string file = "BM";
  // The size field counts the whole file, so the 14 header bytes are added to the DIB: 2 for "BM"
  // and three 4-byte values.
  PutLE32(file, static_cast<std::uint32_t>(14 + dib.size()));
  PutLE32(file, 0);
  // Pixel data starts after the 14-byte file header and the 40-byte info header: 14 + 40 = 54.
  PutLE32(file, 54);
  return file + dib;
}

std::string SmallGif() {  // 1 x 1, one white pixel
  const unsigned char b[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 255,
                             255, 0,   0,   0,   0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2,
                             0x44, 0x01, 0, 0x3B};
  // The length is passed because the array holds zero bytes: read as a C string it would end after
  // seven characters, at the first zero.
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// Reads in binary so that CRLF pairs and picture bytes compare exactly. A file that cannot be
// opened gives an empty string, so a missing page shows up as a failed comparison and not as an
// exception.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Members are destroyed in reverse order, so the writer goes before the data set and the services.
// Keep services first: it then exists before the writer is created and outlives it.
struct HTMLWriter : ::testing::Test {
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  std::unique_ptr<TKorvantaToHTML> w;
  void SetUp() override {
    // The code page belongs to the process and other tests here change it, so every test of the
    // fixture starts by setting it. The expected charset and entities depend on it.
    SetAnsiCodePage(1252);
    w = std::make_unique<TKorvantaToHTML>(nullptr);
    w->SetFileName("");
  }
  // ID (no width) and NAME (width 12), one record per name.
  void IdName(std::vector<std::string> names) {
    // Ids count up from 1 in the order of the names; an empty list gives an open data set without
    // records, which PatternsWithAndWithoutTheBodyEnd uses to get a table without rows.
    ds.AddFieldDef("ID", ftInteger);
    ds.AddFieldDef("NAME", ftString, 12);
    int id = 1;
    for (auto& n : names) ds.AppendRecord({Variant(id++), Variant(n)});
    ds.Open();
    // Display width 0 leaves the width attribute out of the ID cells. NAME keeps its 12
    // characters, which the page shows as width 192, that is 16 for each character.
    ds.FieldByName("ID")->SetDisplayWidth(0);
  }
  // Starts from the options the writer has now, so calls within one test add up. Drops come after
  // adds: an option named in both lists ends up off.
  void Options(std::initializer_list<TKVOption> add, std::initializer_list<TKVOption> drop = {}) {
    TKVOptions o = w->Options();
    for (auto a : add) o.insert(a);
    for (auto d : drop) o.erase(d);
    w->SetOptions(o);
  }
  std::string Export() { return ExportToString(*w, ds); }
};

}  // namespace

TEST_F(HTMLWriter, DefaultPageWithTitlesAndOneRow) {
  IdName({"Ann"});
  EXPECT_TRUE(w->AddTitle());
  EXPECT_EQ(w->TableType(), teHTML);
  std::string ext;
  w->GetDefaultExt(ext);
  EXPECT_EQ(ext, ".HTM");
  // Compared as a whole, spacing included. The two spaces in the ID cells are what an empty width
  // leaves before the alignment. Title cells carry the same width and alignment as the value cells
  // below them.
  EXPECT_EQ(Export(), kHead +
                          "<table border=\"1\">\r\n"
                          "<tr>\r\n"
                          "  <td  align=\"right\">ID</td>\r\n"
                          "  <td width=\"192\">NAME</td>\r\n"
                          "</tr>\r\n"
                          "<tr>\r\n"
                          "  <td  align=\"right\">1</td>\r\n"
                          "  <td width=\"192\">Ann</td>\r\n"
                          "</tr>\r\n"
                          "</table>\r\n\r\n" +
                          kTail);
}

TEST(HTMLPattern, NamesTheCodePageOfTheProcess) {
  kvt::test::RecordingServices services;
  SetAnsiCodePage(1251);
  EXPECT_NE(TKorvantaToHTML(nullptr).DefaultPattern().find("charset=windows-1251\">"),
            std::string::npos);
  // UTF-8 goes by its own name and not by the "windows-" prefix with a number.
  SetAnsiCodePage(CP_UTF8);
  EXPECT_NE(TKorvantaToHTML(nullptr).DefaultPattern().find("charset=UTF-8\">"),
            std::string::npos);
  // Puts the process back to 1252, since the setting outlives this test.
  SetAnsiCodePage(1252);
}

// One line option, for rows or for columns, is enough for border 1; only with both off does the
// table get border 0.
TEST_F(HTMLWriter, BorderFollowsTheLineOptions) {
  IdName({"Ann"});
  w->SetAddTitle(false);
  struct Case {
    std::initializer_list<TKVOption> add, drop;
    const char* table;
  } cases[] = {
      {{soColLines}, {soRowLines}, "<table border=\"1\">\r\n"},
      {{soRowLines}, {soColLines}, "<table border=\"1\">\r\n"},
      {{}, {soRowLines, soColLines}, "<table border=\"0\">\r\n"},
  };
  // Each case settles both line options, one way or the other, so none depends on what the case
  // before it left in the writer.
  for (const Case& c : cases) {
    Options(c.add, c.drop);
    EXPECT_NE(Export().find(c.table), std::string::npos) << c.table;
  }
  // The handler receives the attributes the writer has worked out and may replace them entirely.
  // It expects border 0 because the last case above left both line options off.
  w->OnGetExtHTMLTableParamsEvent = [](TObject*, std::string& text) {
    EXPECT_EQ(text, "border=\"0\"");
    text = "class=\"list\"";
  };
  EXPECT_NE(Export().find("<table class=\"list\">\r\n"), std::string::npos);
}

TEST_F(HTMLWriter, CellTextsEncodedOrTakenAsHTML) {
  ds.AddFieldDef("M", ftMemo);
  ds.AppendRecord({Variant("a<b & \"c\"|d")});
  // In a cell both characters of the CRLF count: the two of them give the two <br> expected below.
  ds.AppendRecord({Variant("x\r\ny")});
  // An empty text still gets a cell, filled with &nbsp so that it is not bare; BlankIfZero changes
  // this further down.
  ds.AppendRecord({Variant("")});
  w->SetAddTitle(false);
  // The header line takes another path than the cells: its "<" is encoded, but its line break is
  // written as it stands and does not become <br>.
  w->Header()->Add("a<b\r\nc");
  std::string out = Export();
  EXPECT_NE(out.find("<p >a&lt;b\r\nc</p>\r\n"), std::string::npos);
  EXPECT_NE(out.find(">a&lt;b &amp; &quot;c&quot;|d</td>\r\n"), std::string::npos);
  EXPECT_NE(out.find(">x<br><br>y</td>\r\n"), std::string::npos);
  EXPECT_NE(out.find(">&nbsp</td>\r\n"), std::string::npos);

  // Despite its name the switch reaches the cells too: their markup now passes unencoded, while
  // line breaks in them still become <br>.
  w->SetHeaderFooterWithHTML(true);
  out = Export();
  EXPECT_NE(out.find("\r\n\r\na<b\r\nc\r\n<table"), std::string::npos);  // no paragraph
  EXPECT_NE(out.find(">a<b & \"c\"|d</td>\r\n"), std::string::npos);
  EXPECT_NE(out.find(">x<br><br>y</td>\r\n"), std::string::npos);

  // BlankIfZero leaves an empty cell out of its row.
  w->SetHeaderFooterWithHTML(false);
  w->SetBlankIfZero(true);
  out = Export();
  EXPECT_EQ(out.find("&nbsp"), std::string::npos);
  // The memo is the only column, so the record with the empty text is left with a row that has
  // nothing between its tags.
  EXPECT_NE(out.find("<tr>\r\n</tr>\r\n"), std::string::npos);
}

TEST_F(HTMLWriter, PatternsWithAndWithoutTheBodyEnd) {
  IdName({});
  w->SetAddTitle(false);
  w->Footer()->Add("end");
  w->HTMLPattern()->Clear();
  w->HTMLPattern()->Add("<html><body>");
  // The body end is found whatever its letter case. The pattern is split in front of it: table and
  // footer go between, and this line and all that follow it close the page.
  w->HTMLPattern()->Add("</BoDy></html>");
  w->HTMLPattern()->Add("<!-- after -->");
  // The data set is empty, yet the table tags are written. The blank line before the table belongs
  // to the split pattern; the pattern without a body end, below, gets none.
  EXPECT_EQ(Export(),
            "<html><body>\r\n\r\n<table border=\"1\">\r\n</table>\r\n\r\n<p >end</p>\r\n"
            "</BoDy></html>\r\n<!-- after -->\r\n");
  // Without a body end the whole pattern comes first and nothing follows.
  w->HTMLPattern()->Clear();
  w->HTMLPattern()->Add("<p>top</p>");
  EXPECT_EQ(Export(), "<p>top</p>\r\n<table border=\"1\">\r\n</table>\r\n\r\n<p >end</p>\r\n");
}

TEST_F(HTMLWriter, ColoursAndFonts) {
  EXPECT_EQ(TKorvantaToHTML::ColorToHTML(clRed, false), "color=\"#FF0000\"");
  EXPECT_EQ(TKorvantaToHTML::ColorToHTML(clRed, true), "bgcolor=\"#FF0000\"");
  // A TColor keeps red in its lowest byte and HTML puts red first, so the bytes swap ends:
  // 0x336699 has red 99, green 66 and blue 33, giving #996633.
  EXPECT_EQ(TKorvantaToHTML::ColorToHTML(TColor(0x336699), false), "color=\"#996633\"");
  // Black gives no attribute at all, so callers must cope with an empty text; the cell test below
  // shows the space it leaves behind.
  EXPECT_EQ(TKorvantaToHTML::ColorToHTML(clBlack, true), "");
  // A system colour is turned into its actual RGB value before it is written.
  EXPECT_EQ(TKorvantaToHTML::ColorToHTML(clWindow, true), "bgcolor=\"#FFFFFF\"");
  // Pairs of point size and HTML size, chosen at the edges of the ranges. "-1" stands for no HTML
  // size: it comes back below 6, at 10 and 13 between two ranges, from 36 on, and for a negative
  // size.
  const std::pair<int, const char*> sizes[] = {{5, "-1"}, {6, "1"}, {9, "2"}, {10, "-1"},
                                               {13, "-1"}, {14, "4"}, {23, "5"}, {24, "6"},
                                               {35, "6"}, {36, "-1"}, {-8, "-1"}};
  for (auto [pt, html] : sizes) EXPECT_EQ(TKorvantaToHTML::FontSizeToHTML(pt), html) << pt;

  TFont font;
  // Without soColorsFonts the text comes back as it went in, whatever the font holds.
  EXPECT_EQ(w->FontToHTML("x", &font), "x");  // colours and fonts off
  Options({soColorsFonts});
  font.SetName("Arial");
  font.SetSize(10);
  font.SetColor(clBlack);
  font.SetStyle({fsBold});
  // Ten points has no HTML size and black no colour attribute, so only the face is left, with the
  // space that follows it.
  EXPECT_EQ(w->FontToHTML("x", &font), "<font face=\"Arial\" ><b>x</b></font>");
  font.SetName("MS Sans Serif");
  font.SetSize(8);
  font.SetStyle({});
  // "MS Sans Serif" is written without a face attribute, and 8 points maps to HTML size 2.
  EXPECT_EQ(w->FontToHTML("x", &font), "<font size=2>x</font>");
  font.SetSize(10);
  font.SetColor(clRed);
  EXPECT_EQ(w->FontToHTML("x", &font), "<font  color=\"#FF0000\">x</font>");
  font.SetStyle({fsBold, fsItalic, fsUnderline, fsStrikeOut});
  // Bold, italic and underline nest in this fixed order; strike-out gives no tag.
  EXPECT_EQ(w->FontToHTML("x", &font), "<font  color=\"#FF0000\"><b><i><u>x</u></i></b></font>");
  // A null font is allowed and leaves the text unchanged, even with soColorsFonts on.
  EXPECT_EQ(w->FontToHTML("x", nullptr), "x");
}

TEST_F(HTMLWriter, CellAttributesWithColoursWidthAndAlignment) {
  IdName({"Ann"});
  // Overrides the width 0 that IdName sets, so the ID cell shows a width as well: 10 characters at
  // 16 each make 160.
  ds.FieldByName("ID")->SetDisplayWidth(10);
  w->SetAddTitle(false);
  Options({soColorsFonts});
  // The font chosen here yields no face, no size and no colour, which shows that an empty <font >
  // is still written. Only the background differs between the columns: white for ID, black for
  // NAME.
  w->OnGetCellParams = [](TObject*, TField* f, std::string&, TFont& font, TAlignment&,
                          TColor& color, TCellType&) {
    font.SetName("MS Sans Serif");
    font.SetSize(10);
    font.SetColor(clBlack);
    color = f && f->FieldName() == "ID" ? clWhite : clBlack;
  };
  std::string out = Export();
  EXPECT_NE(out.find("  <td bgcolor=\"#FFFFFF\" width=\"160\" align=\"right\"><font >1</font></td>"),
            std::string::npos)
      << out;
  // A black background is no attribute at all, only the space before the width.
  EXPECT_NE(out.find("  <td  width=\"192\"><font >Ann</font></td>"), std::string::npos) << out;
}

TEST_F(HTMLWriter, CellEventReceivesTheCellsColumn) {
  ds.AddFieldDef("A", ftString, 5);
  ds.AddFieldDef("B", ftString, 5);
  ds.AddFieldDef("C", ftString, 5);
  ds.AppendRecord({Variant("a1"), Variant("b1"), Variant("c1")});
  ds.AppendRecord({Variant("a2"), Variant("b2"), Variant("c2")});
  ds.Open();
  // A hidden field gets no column, so neither the event nor the page sees A and the columns start
  // with B.
  ds.FieldByName("A")->SetVisible(false);
  w->Header()->Add("head");
  std::vector<std::string> seen;
  // The header line belongs to no column, so the handler gets a null column there and must test
  // for it. The "x" it returns replaces all attributes of the tag, for paragraphs and cells alike.
  w->OnGetExtHTMLCellParamsEvent = [&](TObject*, TKVTColumn* c, std::string& text) {
    seen.push_back(c ? c->FieldName() : "-");
    text = "x";
  };
  struct Case {
    TKVTLayout layout;
    std::vector<std::string> expected;
  } cases[] = {
      // header line, titles, two records
      {elColumnar, {"-", "B", "C", "B", "C", "B", "C"}},
      {elReversedColumnar, {"-", "B", "C", "B", "C", "B", "C"}},
      // tabular: title and value cell of each column in turn
      {elTabularForm, {"-", "B", "B", "C", "C", "B", "B", "C", "C"}},
  };
  for (const Case& c : cases) {
    // One writer and one list serve all the layouts, so the calls of the previous run have to go
    // first.
    seen.clear();
    w->SetLayout(c.layout);
    std::string out = Export();
    // Comparing the whole list checks the order and also that each cell raises the event exactly
    // once.
    EXPECT_EQ(seen, c.expected) << c.layout;
    EXPECT_NE(out.find("<p x>head</p>"), std::string::npos);
    EXPECT_NE(out.find("  <td x>b1</td>"), std::string::npos);
  }
}

TEST(HTMLEntities, EncodesTheNamedCharacters) {
  SetAnsiCodePage(1252);
  // "|" is no broken bar (U+00A6): it stays as it is.
  EXPECT_EQ(EncodeHTMLEntities("a<b & \"c\"|d"), "a&lt;b &amp; &quot;c&quot;|d");
  // In 1252 the bytes 99, A9, B0, B1 and B6 have named entities. E9 is passed on as a byte, and so
  // is the control character 01, which the XML encoding below replaces with "?".
  EXPECT_EQ(EncodeHTMLEntities("'>\x99\xA9\xB0\xB1\xB6\xE9\x01"),
            "&apos;&gt;&trade;&copy;&deg;&plusmn;&para;\xE9\x01");
  // Elsewhere those bytes are other characters (a-ogonek in 1250, parts of
  // UTF-8 sequences) and pass unchanged.
  SetAnsiCodePage(1250);
  EXPECT_EQ(EncodeHTMLEntities("\xB1<"), "\xB1&lt;");
  SetAnsiCodePage(CP_UTF8);
  EXPECT_EQ(EncodeHTMLEntities("\xC2\xA9 \xC2\xB0"), "\xC2\xA9 \xC2\xB0");
  SetAnsiCodePage(1252);
  // The XML encoding differs from the HTML one: CR, LF and tab become numeric references, and the
  // byte A9 stays although the code page is 1252.
  EXPECT_EQ(EncodeXMLEntities("a<b&|\xA9\"'\r\n\t\x01>"),
            "a&lt;b&amp;|\xA9&quot;&apos;&#13;&#10;&#9;?&gt;");
}

TEST(PictureFileNames, FolderOfTheExportAndTheirOwnExtension) {
  std::string bmp = SmallBitmap(), gif = SmallGif();
  // The name is "img" and the number, in the folder of the page. The extension comes from the
  // picture's own bytes and not from the page's name; bytes of no known kind get .bin.
  EXPECT_EQ(GetPictureFileName("/data/list.htm", 1, bmp), "/data/img1.bmp");
  EXPECT_EQ(GetPictureFileName("/data/list.htm", 12, gif), "/data/img12.gif");
  EXPECT_EQ(GetPictureFileName("list.htm", 2, bmp), "img2.bmp");
  EXPECT_EQ(GetPictureFileName("/data/list.htm", 3, "no picture"), "/data/img3.bin");
  // With no export file there is no folder to share, so the name is made in the temp folder.
  std::string temp = GetPictureFileName("", 1, gif);
  std::string tempDir = std::filesystem::temp_directory_path().string();
  // A search that may start only at position 0 finds the text there or nowhere, which makes this a
  // test of the beginning.
  EXPECT_EQ(temp.rfind(IncludeTrailingPathDelimiter(tempDir) + "KVT", 0), 0u) << temp;
  EXPECT_EQ(ExtractFileExt(temp), ".gif");
  // Asking for a name must leave nothing on disk, neither under the final name nor under the same
  // name without its extension.
  EXPECT_FALSE(FileExists(temp));
  EXPECT_FALSE(FileExists(ChangeFileExt(temp, "")));
  // Same arguments, different name: without a page, two pictures with the same number must not
  // meet in one file.
  EXPECT_NE(temp, GetPictureFileName("", 1, gif));
}

TEST_F(HTMLWriter, PictureFilesBesideThePageAcrossSplitParts) {
  TempDir dir;
  std::string bmp = SmallBitmap(), gif = SmallGif();
  ds.AddFieldDef("N", ftInteger);
  ds.AddFieldDef("P", ftGraphic);
  ds.AppendRecord({Variant(1), Variant::Bytes(bmp)});
  // A null picture takes no number, so the GIF of the third record becomes img2 and not img3.
  ds.AppendRecord({Variant(2), Variant::Null()});
  ds.AppendRecord({Variant(3), Variant::Bytes(gif)});
  ds.AppendRecord({Variant(4), Variant::Bytes(bmp)});
  ds.Open();
  ds.FieldByName("N")->SetDisplayWidth(0);
  ds.FieldByName("P")->SetDisplayWidth(0);
  w->SetAddTitle(false);
  // Two records to a file: records 1 and 2 go to list.htm, 3 and 4 to list001.htm.
  w->SetRowsPerFile(2);
  ExportToFile(*w, ds, dir.File("list.htm"));
  ASSERT_EQ(w->ExportResult(), erCompleted);
  // The numbers run on through the parts: no part replaces another's pictures.
  std::string first = ReadFile(dir.File("list.htm"));
  std::string second = ReadFile(dir.File("list001.htm"));
  // Width and height are read from the picture itself, 2 x 1 for the bitmap and 1 x 1 for the GIF;
  // the cell has no attributes because the column's display width is 0.
  EXPECT_NE(first.find("<td ><img src=\"img1.bmp\" width=\"2\" height=\"1\"></td>"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("<td >&nbsp</td>"), std::string::npos);  // a null picture
  EXPECT_NE(second.find("<img src=\"img2.gif\" width=\"1\" height=\"1\">"), std::string::npos)
      << second;
  EXPECT_NE(second.find("<img src=\"img3.bmp\""), std::string::npos);
  EXPECT_EQ(ReadFile(dir.File("img1.bmp")), bmp);
  EXPECT_EQ(ReadFile(dir.File("img2.gif")), gif);
  EXPECT_EQ(ReadFile(dir.File("img3.bmp")), bmp);
  EXPECT_FALSE(FileExists(dir.File("img4.bmp")));

  // A page written under a relative path links its pictures relative to its
  // own folder, not to the folder the export ran in.
  w->SetRowsPerFile(0);
  std::filesystem::create_directory(dir.File("pic"));
  // The current folder belongs to the process. It is kept here and put back right after the
  // export, so the checks and later tests run where they did before.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.File(""));
  ExportToFile(*w, ds, "pic/ind.htm");
  std::filesystem::current_path(before);
  EXPECT_EQ(w->ExportResult(), erCompleted);
  std::string page = ReadFile(dir.File("pic/ind.htm"));
  EXPECT_NE(page.find("<img src=\"img1.bmp\""), std::string::npos) << page;
  EXPECT_EQ(ReadFile(dir.File("pic/img1.bmp")), bmp);

  // A picture that cannot be saved fails the run (the old page links
  // img1.bmp: the name is the page's to use).
  std::filesystem::remove(dir.File("img1.bmp"));
  // A folder under the picture's name makes the save fail. The name is not passed over for the
  // next number, because the list.htm being replaced links it.
  std::filesystem::create_directory(dir.File("img1.bmp"));
  ExportToFile(*w, ds, dir.File("list.htm"));
  EXPECT_EQ(w->ExportResult(), erError);
}

// A picture takes the next number whose name is free: a file the page did not
// write stays as it was; the pictures the page being replaced links are its
// own and are written again.
TEST_F(HTMLWriter, PicturesPassOverFilesThePageDidNotWrite) {
  TempDir dir;
  const std::string bmp = SmallBitmap();
  // These two take the numbers 1 and 3 before the export, so the two pictures must land on 2 and
  // 4.
  WriteFileBytes(dir.File("img1.bmp"), "someone's picture");
  WriteFileBytes(dir.File("img3.bmp"), "another one");
  ds.AddFieldDef("P", ftGraphic);
  ds.AppendRecord({Variant::Bytes(bmp)});
  ds.AppendRecord({Variant::Bytes(bmp)});
  ds.Open();
  w->SetAddTitle(false);
  ExportToFile(*w, ds, dir.File("list.htm"));
  ASSERT_EQ(w->ExportResult(), erCompleted);
  const std::string page = ReadFile(dir.File("list.htm"));
  EXPECT_NE(page.find("<img src=\"img2.bmp\""), std::string::npos) << page;
  EXPECT_NE(page.find("<img src=\"img4.bmp\""), std::string::npos) << page;
  EXPECT_EQ(ReadFile(dir.File("img1.bmp")), "someone's picture");
  EXPECT_EQ(ReadFile(dir.File("img3.bmp")), "another one");
  EXPECT_EQ(ReadFile(dir.File("img4.bmp")), bmp);

  // The same page again replaces its own pictures under the same names.
  WriteFileBytes(dir.File("img2.bmp"), "stale");
  ExportToFile(*w, ds, dir.File("list.htm"));
  ASSERT_EQ(w->ExportResult(), erCompleted);
  EXPECT_EQ(ReadFile(dir.File("list.htm")), page);
  EXPECT_EQ(ReadFile(dir.File("img2.bmp")), bmp);
  // The full folder listing also shows that the second run added no picture under a further number
  // and left no other file behind.
  EXPECT_EQ(kvt::test::FolderEntries(dir.Path()),
            (std::vector<std::string>{"img1.bmp", "img2.bmp", "img3.bmp", "img4.bmp", "list.htm"}));
}
