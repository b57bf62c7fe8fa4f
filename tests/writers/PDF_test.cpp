// PDF writer: the document's bytes, its structure (offsets, stream lengths,
// page tree), geometry, pages, text, colours, pictures, and the code-page
// handling of its text.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/KVT2PDF.h"

using namespace kvt;
using kvt::test::ExportToString;
using kvt::test::TempDir;

namespace {

// A 24-bit bottom-up bitmap file; Pixel(x, y) gives 0xRRGGBB, y from the top.
template <class F>
std::string MakeBMP24(int w, int h, F pixel) {
  // Bitmap rows are padded to a multiple of four bytes: 2 pixels take 6 bytes and become 8, 13
  // pixels take 39 and become 40. A decoder derives the same stride from the width, so a wrong
  // value here would shear the picture.
  const int rowSize = (w * 3 + 3) & ~3;
  std::string bits;
  // The height goes into the header as a positive number, which in this format means the bottom
  // row comes first. Walking y downwards lets callers describe their pictures from the top.
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      std::uint32_t rgb = pixel(x, y);
      // Pixels are stored blue, green, red, so 0x0A0B0C becomes the bytes 0C 0B 0A. The PDF tests
      // expect red first again, which proves that the writer swaps the channels back.
      row += static_cast<char>(rgb & 0xFF);
      row += static_cast<char>((rgb >> 8) & 0xFF);
      row += static_cast<char>((rgb >> 16) & 0xFF);
    }
    row.resize(static_cast<std::size_t>(rowSize), '\0');
    bits += row;
  }
  auto le32 = [](std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto le16 = [](std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
  };
  std::string out = "BM";
  // The pixels start after a 14-byte file header and a 40-byte info header, 54 bytes in all. A 2
  // by 2 picture has two rows of 8 bytes, so its stated size is 54 + 16 = 70.
  le32(out, static_cast<std::uint32_t>(54 + bits.size()));
  le32(out, 0);
  le32(out, 54);
  le32(out, 40);
  le32(out, static_cast<std::uint32_t>(w));
  le32(out, static_cast<std::uint32_t>(h));
  le16(out, 1);
  le16(out, 24);
  // Zeros for the six remaining header fields, the first of which is the compression: zero means
  // plain pixels, and then the image size field may be zero as well.
  for (int i = 0; i < 6; ++i) le32(out, 0);
  return out + bits;
}

// Counts overlapping matches too, because the search resumes one character after the last hit:
// "aa" is found twice in "aaa".
std::size_t Count(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) ++n;
  return n;
}

// The body of object N (between its "N 0 obj" line and "endobj").
std::string Object(const std::string& pdf, int n) {
  // The leading line break is part of the search text so that object 1 is not found inside "11 0
  // obj". Object 1 itself still matches, since the version line before it ends with the same two
  // characters.
  std::string head = "\r\n" + IntToStr(n) + " 0 obj\r\n";
  std::size_t p = pdf.find(head);
  // A missing object gives an empty body. Callers that read a number from it then fail with an
  // exception from std::stoi or std::stoll.
  if (p == std::string::npos) return "";
  p += head.size();
  return pdf.substr(p, pdf.find("endobj\r\n", p) - p);
}

// The content streams of the pages, in page order.
std::vector<std::string> ContentStreams(const std::string& pdf) {
  std::vector<std::string> out;
  static const std::regex contents(R"(/Contents (\d+) 0 R)");
  for (std::sregex_iterator it(pdf.begin(), pdf.end(), contents), end; it != end; ++it) {
    std::string body = Object(pdf, std::stoi((*it)[1]));
    // The first "stream" line opens the data and 8 is its length. The end is searched from the
    // back, so a cell text that happens to contain "endstream" does not cut the stream short. The
    // result keeps its last line break, and an empty page gives an empty string.
    std::size_t s = body.find("stream\r\n") + 8;
    out.push_back(body.substr(s, body.rfind("endstream") - s));
  }
  return out;
}

// Checks what a reader relies on: the cross-reference table lists objects
// 1..N at the offsets where they start, the trailer points at the table, and
// every stream's /Length object holds the right number (content streams: one
// less than the bytes before "endstream", the last line feed being the end of
// line before the keyword; images: the bytes themselves).
void CheckStructure(const std::string& pdf) {
  // A failing ASSERT leaves this function but not the test that called it, so the caller goes on
  // with its own checks. The order matters: later steps use positions that earlier ones have
  // confirmed.
  ASSERT_EQ(pdf.substr(0, 10), "%PDF-1.2\r\n");
  ASSERT_GE(pdf.size(), 7u);
  ASSERT_EQ(pdf.substr(pdf.size() - 7), "%%EOF\r\n");
  std::size_t sx = pdf.rfind("startxref\r\n");
  ASSERT_NE(sx, std::string::npos);
  // "startxref" and its line break are 11 characters long. std::stoul then reads the digits and
  // stops at the carriage return.
  std::size_t start = std::stoul(pdf.substr(sx + 11));
  ASSERT_EQ(pdf.substr(start, 6), "xref\r\n");
  std::size_t p = start + 6;
  std::size_t eol = pdf.find("\r\n", p);
  std::string sub = pdf.substr(p, eol - p);
  ASSERT_EQ(sub.substr(0, 2), "0 ");
  // The subsection line reads "0 12" for a document of 11 objects, because the free entry with
  // number 0 is counted as well. The loop below therefore runs from 1 to size - 1.
  int size = std::stoi(sub.substr(2));
  p = eol + 2;
  ASSERT_EQ(pdf.substr(p, 20), "0000000000 65535 f\r\n");
  for (int n = 1; n < size; ++n) {
    // Entries have a fixed size of 20 bytes: ten digits for the offset and ten characters for the
    // rest. Entry n is thus found by multiplication, and a single missing or extra byte makes the
    // comparisons after it fail.
    std::string entry = pdf.substr(p + 20 * static_cast<std::size_t>(n), 20);
    ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << "entry " << n;
    std::size_t offset = std::stoul(entry.substr(0, 10));
    std::string head = IntToStr(n) + " 0 obj\r\n";
    ASSERT_EQ(pdf.substr(offset, head.size()), head) << "object " << n;
  }
  // The trailer must follow directly after the last entry, which shows that the table holds as
  // many entries as its heading announces.
  EXPECT_EQ(pdf.substr(p + 20 * static_cast<std::size_t>(size), 9), "trailer\r\n");
  EXPECT_NE(pdf.find("/Size " + IntToStr(size) + " >> \r\n"), std::string::npos);
  // The two patterns cannot match the same object: a content stream's dictionary opens with
  // /Length, a picture's with /Type /XObject. They are kept apart because their lengths are
  // counted differently.
  static const std::regex content(R"((\d+) 0 obj\r\n<< /Length (\d+) 0 R >> \r\nstream\r\n)");
  static const std::regex image(
      R"((\d+) 0 obj\r\n<< \r\n/Type /XObject[\s\S]*?/Length (\d+) 0 R >> \r\nstream\r\n)");
  int streams = 0;
  for (const std::regex* re : {&content, &image}) {
    for (std::sregex_iterator it(pdf.begin(), pdf.end(), *re), end; it != end; ++it) {
      std::size_t dataStart = static_cast<std::size_t>(it->position() + it->length());
      std::size_t dataEnd = pdf.find("endstream\r\n", dataStart);
      std::int64_t bytes = static_cast<std::int64_t>(dataEnd - dataStart);
      std::int64_t stated = std::stoll(Object(pdf, std::stoi((*it)[2])));
      // In the one-cell document below, the lines BT to ET take 4 + 10 + 7 + 21 + 4 = 46 bytes
      // with their line breaks, and the length object says 45. An empty page has 0 bytes, and
      // std::max keeps the expected length at 0 instead of -1.
      EXPECT_EQ(stated, re == &image ? bytes : std::max<std::int64_t>(bytes - 1, 0))
          << "stream of object " << (*it)[1];
      ++streams;
    }
  }
  // Without this check a change in the dictionary layout would make both patterns match nothing,
  // and the length checks above would pass without having looked at a stream.
  EXPECT_GT(streams, 0);
}

struct PDFWriter : ::testing::Test {
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  TKorvantaToPDF w{nullptr};
  void SetUp() override {
    SetAnsiCodePage(1252);
    SetLegacyCodePage(1252);
    SetFixedClock(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
    w.SetFileName("");
  }
  void TearDown() override {
    SetFixedClock(std::nullopt);
    SetAnsiCodePage(1252);
  }
  void Set(TKVOption option, bool on = true) {
    TKVOptions o = w.Options();
    if (on)
      o.insert(option);
    else
      o.erase(option);
    w.SetOptions(o);
  }
  void NoLines() {
    Set(soColLines, false);
    Set(soRowLines, false);
  }
  void Rows(int n) {
    ds.AddFieldDef("N", ftInteger);
    for (int i = 0; i < n; ++i) ds.AppendRecord({Variant(i)});
  }
  std::string Export() {
    std::string pdf = ExportToString(w, ds);
    CheckStructure(pdf);
    return pdf;
  }
};

}  // namespace

TEST_F(PDFWriter, DefaultsOfANewWriter) {
  EXPECT_EQ(w.TableType(), tePDF);
  std::string ext;
  w.GetDefaultExt(ext);
  EXPECT_EQ(ext, ".PDF");
  EXPECT_FALSE(w.CanMergeData());
  // No published properties of its own.
  EXPECT_TRUE(TKorvantaToPDF::StaticClassInfo()->Props.empty());
}

// A whole document of one cell, byte for byte.
TEST_F(PDFWriter, WholeDocumentOfOneCell) {
  ds.AddFieldDef("NAME", ftString, 10);
  ds.AppendRecord({Variant(std::string("Ann"))});
  NoLines();
  // The lines stand in file order, which is not the order of the object numbers: 1, 5, 9, 6, 7, 8,
  // 10, 11, 2, 3, 4. The cross-reference table has to make up for that.
  std::vector<std::string> lines = {
      "%PDF-1.2", "1 0 obj", "<< /Type /Catalog ", "/Pages 3 0 R >> ", "endobj",
      "5 0 obj", "<< /Type /Page ", "/Parent 4 0 R ", "/MediaBox [0 0 612 792] ",
      "/Resources 9 0 R", "/Contents 6 0 R >> ", "endobj",
      "9 0 obj", "<<", "/Font << /F0 10 0 R >>", "/ProcSet 8 0 R", ">>", "endobj",
      "6 0 obj", "<< /Length 7 0 R >> ", "stream",
      "BT", "/F0 8 Tf", "10 TL", "11 782 Td (Ann) Tj ", "ET",
      "endstream", "endobj",
      "7 0 obj", "45", "endobj",
      "8 0 obj", "[ /PDF /Text ] ", "endobj",
      "10 0 obj", "<< /Type /Font ", "/Subtype /Type1 ", "/Name /F0 ",
      "/BaseFont /Times-Roman ", "/Encoding 11 0 R >>", "endobj",
      "11 0 obj", "<< /Type /Encoding ", "/BaseEncoding /WinAnsiEncoding ", ">>", "endobj",
      "2 0 obj", std::string("<< /Creator (") + TKorvantaToPDF::CreatorText() + ")",
      "/CreationDate (D:20240305140709)", "/Title (Korvanta 4.50)", "/Author ()",
      std::string("/Producer (") + TKorvantaToPDF::ProducerText() + ")", "/Keywords ()",
      "/Subject () >>", "endobj",
      "3 0 obj", "<< /Type /Pages ", "/Kids [ 4 0 R  ] ", "/Count 1 >> ", "endobj",
      "4 0 obj", "<< /Type /Pages ", "/Kids [ 5 0 R ] ", "/Count 1 ", "/Parent 3 0 R >> ",
      "endobj"};
  std::string expected;
  // An ordered map, so the table below lists the objects by number although they were met in file
  // order.
  std::map<int, std::size_t> offsets;
  static const std::regex obj(R"((\d+) 0 obj)");
  for (const std::string& l : lines) {
    std::smatch m;
    // The whole line must match, which keeps references such as "/Pages 3 0 R" out. The offset is
    // taken before the line is appended: object 1 follows the 10 bytes of the version line, so its
    // entry reads "0000000010 00000 n".
    if (std::regex_match(l, m, obj)) offsets[std::stoi(m[1])] = expected.size();
    expected += l + "\r\n";
  }
  // Taken before the table itself is appended, because "startxref" has to name the position of the
  // word "xref".
  std::size_t xref = expected.size();
  expected += "xref\r\n0 12\r\n0000000000 65535 f\r\n";
  // Eleven objects and the free entry make the 12 written into the table's heading and into /Size.
  // A mistyped object line in the list above is caught here, before the long comparison.
  ASSERT_EQ(offsets.size(), 11u);
  for (auto& [n, offset] : offsets) {
    std::string digits = IntToStr(static_cast<std::int64_t>(offset));
    expected += std::string(10 - digits.size(), '0') + digits + " 00000 n\r\n";
  }
  expected += "trailer\r\n<< /Root 1 0 R \r\n/Info 2 0 R \r\n/Size 12 >> \r\nstartxref\r\n" +
              IntToStr(static_cast<std::int64_t>(xref)) + "\r\n%%EOF\r\n";
  EXPECT_EQ(Export(), expected);
}

TEST_F(PDFWriter, ColumnPositionsAndPageWidth) {
  ds.AddFieldDef("A", ftString, 10);
  ds.AddFieldDef("B", ftString, 20);
  ds.AddFieldDef("C", ftString, 60);
  ds.AppendRecord({Variant(std::string("a")), Variant(std::string("b")), Variant(std::string("c"))});
  NoLines();
  Set(soColorsFonts);
  std::string pdf = Export();
  EXPECT_EQ(w.ColumnX(0), 10);
  EXPECT_EQ(w.ColumnX(1), 90);
  EXPECT_EQ(w.ColumnX(2), 250);
  EXPECT_EQ(w.ColumnX(3), 730);  // the table's right edge
  EXPECT_EQ(w.PageWidth(), 1224);
  EXPECT_EQ(w.ColumnRightEdge(0), 90);
  EXPECT_EQ(w.ColumnRightEdge(2), 1214);
  EXPECT_NE(pdf.find("/MediaBox [0 0 1224 792] "), std::string::npos);
  std::string page = ContentStreams(pdf).at(0);
  // Text one point right of the column start; white backgrounds up to the
  // next column, the last one up to the page's right margin; the first
  // line's boxes end at the page's top edge.
  for (const char* line : {"11 782 Td (a) Tj ", "91 782 Td (b) Tj ", "251 782 Td (c) Tj ",
                           "10 777 80 15 re", "90 777 160 15 re", "250 777 964 15 re"})
    EXPECT_NE(page.find(std::string(line) + "\r\n"), std::string::npos) << line;
}

TEST_F(PDFWriter, HeaderAndFooterLinesStartAtTheSecondColumn) {
  ds.AddFieldDef("A", ftString, 10);
  ds.AddFieldDef("B", ftString, 5);
  ds.AppendRecord({Variant(std::string("a")), Variant(std::string("b"))});
  w.Header()->Add("Head");
  w.Footer()->Add("Foot");
  NoLines();
  // The second column starts at 10 + 10 * 8 = 90, and text stands one point further right. Header,
  // record and footer share one run of lines, 20 points apart: 782, 762, 742.
  std::string page = ContentStreams(Export()).at(0);
  EXPECT_NE(page.find("91 782 Td (Head) Tj "), std::string::npos);
  EXPECT_NE(page.find("11 762 Td (a) Tj "), std::string::npos);
  EXPECT_NE(page.find("91 742 Td (Foot) Tj "), std::string::npos);
}

TEST_F(PDFWriter, PageBreaksAfterFortyLines) {
  struct Case {
    int records;
    int pages;
  };
  // A page takes 40 lines, and the break comes right after the fortieth, not when a forty-first
  // arrives. So 40 records already give a second page, 79 still fit on two, and 80 open a third.
  for (Case c : {Case{39, 1}, Case{40, 2}, Case{79, 2}, Case{80, 3}}) {
    SCOPED_TRACE(c.records);
    TMemDataSet rows;
    rows.AddFieldDef("N", ftInteger);
    for (int i = 0; i < c.records; ++i) rows.AppendRecord({Variant(i)});
    // The same writer serves all four cases, so the page count has to start afresh with each run.
    std::string pdf = ExportToString(w, rows);
    CheckStructure(pdf);
    std::vector<std::string> pages = ContentStreams(pdf);
    // Stops here on a wrong count, because the lines below index into the pages.
    ASSERT_EQ(static_cast<int>(pages.size()), c.pages);
    EXPECT_EQ(w.PageCount(), c.pages);
    // The last line of a page sits at 792 - (20 * 39 + 10) = 2.
    if (c.records >= 40) {
      EXPECT_NE(pages[0].find("11 2 Td (39) Tj "), std::string::npos);
    }
    if (c.records % 40 == 0) {
      EXPECT_EQ(pages.back(), "");  // the empty page after the break
    }
  }
}

TEST_F(PDFWriter, ElevenPagesMakeTwoPageGroups) {
  // 400 records fill ten pages of 40, and the break after the last line opens an empty eleventh.
  // Page groups hold up to ten pages, so this is the smallest table of single-line records that
  // needs a second group.
  Rows(400);
  NoLines();
  std::string pdf = Export();
  EXPECT_EQ(w.PageCount(), 11);
  std::string root = Object(pdf, 3);
  std::smatch m;
  // The group objects have no fixed numbers, so they are read from the root's list of kids. The
  // root, object 3, counts all pages and not its direct kids: 11, not 2.
  ASSERT_TRUE(std::regex_search(root, m, std::regex(R"(/Kids \[ (\d+) 0 R (\d+) 0 R  \] \r\n/Count 11 >> )")))
      << root;
  std::string first = Object(pdf, std::stoi(m[1])), second = Object(pdf, std::stoi(m[2]));
  EXPECT_EQ(Count(first, " 0 R"), 11u);  // ten kids and the parent
  EXPECT_NE(first.find("/Count 10 \r\n/Parent 3 0 R >> "), std::string::npos);
  EXPECT_EQ(Count(second, " 0 R"), 2u);
  EXPECT_NE(second.find("/Count 1 \r\n/Parent 3 0 R >> "), std::string::npos);
  // Every page names its own group as parent.
  EXPECT_EQ(Count(pdf, "/Parent " + std::string(m[1]) + " 0 R "), 10u);
  EXPECT_EQ(Count(pdf, "/Parent " + std::string(m[2]) + " 0 R "), 1u);
}

TEST_F(PDFWriter, TextIsEscapedAndNeitherCutNorWrapped) {
  // The declared width is 2 characters and the value has 16, so any cutting or wrapping at the
  // column width would show. In the page the text reads a\(b\)c\\d and more.
  ds.AddFieldDef("S", ftString, 2);
  ds.AppendRecord({Variant(std::string("a(b)c\\d and more"))});
  NoLines();
  EXPECT_NE(ContentStreams(Export()).at(0).find("(a\\(b\\)c\\\\d and more) Tj "),
            std::string::npos);
}

TEST_F(PDFWriter, FontAndBackgroundColours) {
  ds.AddFieldDef("S", ftString, 5);
  ds.AppendRecord({Variant(std::string("black"))});
  ds.AppendRecord({Variant(std::string("red"))});
  NoLines();
  Set(soColorsFonts);
  w.OnGetCellParams = [](TObject*, TField*, std::string& text, TFont& font, TAlignment&,
                         TColor& background, TCellType&) {
    font.SetColor(text == "red" ? clRed : clWindowText);  // a system colour that is black
    background = text == "red" ? clSilver : clWhite;
  };
  std::vector<std::string> pages = ContentStreams(Export());
  const std::string& page = pages.at(0);
  EXPECT_NE(page.find("1.000 1.000 1.000 rg\r\n1.000 1.000 1.000 RG\r\n10 777 592 15 re\r\nB\r\n"
                      "0.000 0.000 0.000 rg\r\n"
                      "BT\r\n/F0 8 Tf\r\n10 TL\r\n11 782 Td (black) Tj \r\nET\r\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("0.753 0.753 0.753 rg\r\n0.753 0.753 0.753 RG\r\n10 757 592 19 re\r\nB\r\n"
                      "1.000 1.000 1.000 RG\r\n0.000 0.000 0.000 rg\r\n"
                      "BT\r\n1.000 0.000 0.000 rg\r\n/F0 8 Tf\r\n10 TL\r\n11 762 Td (red) Tj \r\n"
                      "0.000 0.000 0.000 rg\r\nET\r\n"),
            std::string::npos)
      << page;
}

TEST_F(PDFWriter, RowAndColumnRules) {
  ds.AddFieldDef("A", ftString, 10);
  ds.AddFieldDef("B", ftString, 5);
  ds.AppendRecord({Variant(std::string("a")), Variant(std::string("b"))});
  Set(soColLines);
  Set(soRowLines);
  std::string page = ContentStreams(Export()).at(0);
  const std::string silverBox = "0.753 0.753 0.753 rg\r\n0.753 0.753 0.753 RG\r\n";
  const std::string restore = "B\r\n1.000 1.000 1.000 RG\r\n0.000 0.000 0.000 rg\r\n";
  // The first line's rules end at the page's top edge.
  EXPECT_NE(page.find(silverBox + "10 778 0 14 re\r\n" + restore), std::string::npos) << page;
  EXPECT_NE(page.find(silverBox + "90 778 0 14 re\r\n" + restore), std::string::npos);
  // The row rule: silver stroke, black fill, across the page less 21 points.
  EXPECT_NE(page.find("0.753 0.753 0.753 RG\r\n10 777 591 0 re\r\nB\r\n1.000 1.000 1.000 RG\r\n"),
            std::string::npos);
}

TEST_F(PDFWriter, EveryBoxStaysInsideThePage) {
  Rows(45);
  Set(soColorsFonts);
  Set(soColLines);
  Set(soRowLines);
  w.SetAddTitle(true);
  int boxes = 0;
  static const std::regex box(R"((-?\d+) (-?\d+) (-?\d+) (-?\d+) re\r\n)");
  for (const std::string& page : ContentStreams(Export()))
    for (std::sregex_iterator it(page.begin(), page.end(), box), end; it != end; ++it, ++boxes) {
      const int y = std::stoi((*it)[2]), height = std::stoi((*it)[4]);
      EXPECT_GE(y, 0) << it->str();
      EXPECT_GE(height, 0) << it->str();
      EXPECT_LE(y + height, 792) << it->str();
    }
  EXPECT_GE(boxes, 3 * 46);
}

// Cells without a font (the blank row after the titles) still select one:
// a text shown with no font is invisible to viewers.
TEST_F(PDFWriter, EveryTextObjectSelectsAFont) {
  Rows(2);
  w.SetAddTitle(true);
  Set(soBlankRowAfterCaptions);
  std::string page = ContentStreams(Export()).at(0);
  std::size_t texts = 0;
  for (std::size_t p = page.find("BT\r\n"); p != std::string::npos; p = page.find("BT\r\n", p + 1)) {
    // Cuts out one text object at a time, so a font chosen in an earlier object cannot hide a
    // missing one in this object.
    std::string object = page.substr(p, page.find("ET\r\n", p) - p);
    EXPECT_NE(object.find(" Tf\r\n"), std::string::npos) << object;
    ++texts;
  }
  // The count proves that the loop really met the blank cell; without it, a page with no text
  // would pass.
  EXPECT_EQ(texts, 4u);  // title, blank cell, two records
}

TEST_F(PDFWriter, ResourcesWithoutFontsOrPictures) {
  // Only pictures and nothing else: no font is ever needed.
  ds.AddFieldDef("P", ftGraphic);
  ds.AppendRecord({Variant::Bytes(MakeBMP24(2, 2, [](int, int) { return 0xFF0000u; }))});
  NoLines();
  std::string pdf = Export();
  EXPECT_EQ(pdf.find("/Font"), std::string::npos);
  EXPECT_NE(pdf.find("[ /PDF /Text /ImageC ] "), std::string::npos);

  TMemDataSet text;
  text.AddFieldDef("S", ftString, 5);
  text.AppendRecord({Variant(std::string("x"))});
  // A second run with the same writer: the picture of the first run must not linger in the
  // resources or in the procedure set.
  pdf = ExportToString(w, text);
  EXPECT_NE(pdf.find("[ /PDF /Text ] "), std::string::npos);
  EXPECT_EQ(pdf.find("/XObject"), std::string::npos);
  EXPECT_EQ(pdf.find("/ImageC"), std::string::npos);
}

TEST_F(PDFWriter, PicturesBecomeRGBImagesInHexadecimal) {
  ds.AddFieldDef("P", ftGraphic);
  // 30 pixels wide: drawn 30 points wide and 20 high.
  ds.AppendRecord({Variant::Bytes(MakeBMP24(30, 2, [](int x, int y) {
    // The colour tells the pixel's place: red is x * 8, at most 29 * 8 = 232 and so within a byte,
    // green is y * 100, blue is 7. Pixel (1, 0) becomes 080007.
    return static_cast<std::uint32_t>((x * 8) << 16 | (y * 100) << 8 | 0x07);
  }))});
  // One row of 13 pixels fills exactly one line of 78 digits.
  ds.AppendRecord({Variant::Bytes(MakeBMP24(13, 1, [](int x, int) {
    return x == 0 ? 0x0A0B0Cu : 0xFFFFFFu;
  }))});
  NoLines();
  std::string pdf = Export();
  std::string page = ContentStreams(pdf).at(0);
  std::smatch m;
  // The six numbers before "cm" are the picture's matrix: 30 wide, 20 high, lower left corner at
  // 11, 777. Both pictures are drawn 20 points high although they have 2 rows and 1 row. Their
  // names carry the object number, so it is captured here.
  ASSERT_TRUE(std::regex_search(page, m, std::regex(
      R"(q\r\n30 0 0 20 11 777 cm\r\n/Im(\d+) Do\r\nQ\r\nq\r\n13 0 0 20 11 757 cm\r\n/Im(\d+) Do\r\nQ\r\n)")))
      << page;
  const int first = std::stoi(m[1]), second = std::stoi(m[2]);
  EXPECT_NE(pdf.find("/XObject << /Im" + IntToStr(first) + " " + IntToStr(first) + " 0 R /Im" +
                     IntToStr(second) + " " + IntToStr(second) + " 0 R >>\r\n"),
            std::string::npos);

  std::string image = Object(pdf, first);
  EXPECT_NE(image.find("/Width 30\r\n/Height 2\r\n/BitsPerComponent 8\r\n/ColorSpace /DeviceRGB\r\n"
                       "/Filter /ASCIIHexDecode \r\n"),
            std::string::npos);
  // 60 pixels: four full lines of 13 and 8 pixels left.
  std::string data = image.substr(image.find("stream\r\n") + 8);
  data = data.substr(0, data.find("endstream"));
  // A full line has 13 * 6 = 78 digits and a line break, 80 bytes. Sixty pixels make 4 * 13 + 8,
  // and the rest line ends with the end-of-data mark ">" and the fifth line break.
  ASSERT_EQ(Count(data, "\r\n"), 5u);
  EXPECT_EQ(data.substr(0, 18), "000007080007100007");
  EXPECT_EQ(data.substr(80 * 4).size(), 8u * 6 + 3);
  EXPECT_EQ(data.substr(80 * 4 + 8 * 6), ">\r\n");
  // Row 1 starts after 30 pixels: 2 full lines and 4 pixels into the third.
  EXPECT_EQ(data.substr(80 * 2 + 4 * 6, 6), "006407");

  image = Object(pdf, second);
  // When the digits end exactly at a full line, the mark stands alone on the next line, with no
  // blank line between.
  EXPECT_NE(image.find("stream\r\n0A0B0C" + std::string(72, 'F') + "\r\n>\r\nendstream"),
            std::string::npos)
      << image;
}

TEST_F(PDFWriter, GraphicFieldWithoutDataShowsItsText) {
  ds.AddFieldDef("P", ftGraphic);
  ds.AppendRecord({Variant::Null()});
  NoLines();
  std::string pdf = Export();
  EXPECT_EQ(pdf.find("/XObject"), std::string::npos);
  EXPECT_NE(ContentStreams(pdf).at(0).find(" Tj "), std::string::npos);
}

TEST_F(PDFWriter, APictureWithoutPixelsLeavesItsCellEmpty) {
  // Unknown data and a metafile have no pixels here; the export goes on and
  // only the bitmap becomes an image.
  std::string wmf;
  for (int v : {1, 9, 0x0300}) PutLE16(wmf, static_cast<std::uint16_t>(v));
  PutLE32(wmf, 9);
  PutLE16(wmf, 0);
  PutLE32(wmf, 3);
  PutLE16(wmf, 0);
  PutLE32(wmf, 3);
  PutLE16(wmf, 0);
  ds.AddFieldDef("S", ftString, 5);
  ds.AddFieldDef("P", ftGraphic);
  ds.AppendRecord({Variant(std::string("bad")), Variant::Bytes("not a picture at all")});
  ds.AppendRecord({Variant(std::string("wmf")), Variant::Bytes(wmf)});
  ds.AppendRecord({Variant(std::string("ok")), Variant::Bytes(MakeBMP24(1, 1, [](int, int) { return 0u; }))});
  w.Footer()->Add("end");
  NoLines();
  std::string pdf = Export();
  EXPECT_EQ(w.ExportResult(), erCompleted);
  CheckStructure(pdf);
  std::string page = ContentStreams(pdf).at(0);
  EXPECT_NE(page.find("(bad) Tj"), std::string::npos);
  EXPECT_NE(page.find("(end) Tj"), std::string::npos);
  EXPECT_EQ(Count(page, " Do\r\n"), 1u);
  EXPECT_EQ(page.find("(not a picture"), std::string::npos);
}

TEST_F(PDFWriter, DocumentInformation) {
  Rows(1);
  // The title is a PDF string like the cell texts, so parentheses and backslashes are escaped in
  // the same way.
  w.SetKeyGenerator("Orders (Q1) \\ 2024");
  std::string info = Object(Export(), 2);
  EXPECT_NE(info.find("/CreationDate (D:20240305140709)\r\n"), std::string::npos);
  EXPECT_NE(info.find("/Title (Orders \\(Q1\\) \\\\ 2024)\r\n"), std::string::npos);
}

TEST_F(PDFWriter, ReversedLayoutKeepsTheTablesRightEdge) {
  // Two records become two columns of the widest width (10): positions 10, 90
  // and the right edge 170, which the writer's last width call must not spoil.
  ds.AddFieldDef("A", ftString, 10);
  ds.AddFieldDef("B", ftString, 4);
  ds.AppendRecord({Variant(std::string("a1")), Variant(std::string("b1"))});
  ds.AppendRecord({Variant(std::string("a2")), Variant(std::string("b2"))});
  w.SetLayout(elReversedColumnar);
  w.Header()->Add("Head");
  NoLines();
  std::string page = ContentStreams(Export()).at(0);
  EXPECT_EQ(w.ColumnX(2), 170);
  // One header line shifts the records one column to the right.
  EXPECT_NE(page.find("91 782 Td (a1) Tj "), std::string::npos) << page;
  // With the shift, the second record starts where the unshifted table ends, at 170. A spoilt
  // right edge would therefore move this text too.
  EXPECT_NE(page.find("171 782 Td (a2) Tj "), std::string::npos);
  EXPECT_NE(page.find("171 762 Td (b2) Tj "), std::string::npos);
}

TEST_F(PDFWriter, EveryFilePartIsACompleteDocument) {
  Rows(5);
  TempDir dir;
  // Five records by two make parts of 2, 2 and 1. The first keeps the given name; later ones get a
  // three-digit number before the extension.
  w.SetRowsPerFile(2);
  kvt::test::ExportToFile(w, ds, dir.File("part.pdf"));
  ASSERT_EQ(w.ExportResult(), erCompleted);
  for (const char* name : {"part.pdf", "part001.pdf", "part002.pdf"}) {
    SCOPED_TRACE(name);
    // Offsets count from the start of each file, so a writer that carried its position on from the
    // previous part would fail here.
    CheckStructure(ReadFileBytes(dir.File(name)));
  }
}

// With UTF-8 as the process code page the text reaches the page in the code
// page of the font's character set, which its encoding describes; a font of
// the default character set shows the legacy code page. What that page
// cannot show is counted.
TEST_F(PDFWriter, Utf8TextIsWrittenInTheFontsCodePage) {
  SetAnsiCodePage(CP_UTF8);
  ds.AddFieldDef("S", ftString, 10);
  ds.AppendRecord({Variant(std::string("Caf\xC3\xA9"))});
  ds.AppendRecord({Variant(std::string("\xD0\x96\xD0\xB0"))});  // Cyrillic Zhe, a
  ds.AppendRecord({Variant(std::string("\xE4\xB8\xAD\xCE\xA9"))});  // CJK "middle", Omega
  NoLines();
  w.OnGetCellParams = [](TObject*, TField*, std::string& text, TFont& font, TAlignment&, TColor&,
                         TCellType&) {
    if (text[0] == '\xD0') font.SetCharset(204);
  };
  std::string pdf = Export();
  std::string page = ContentStreams(pdf).at(0);
  EXPECT_NE(page.find("/F0 8 Tf\r\n10 TL\r\n11 782 Td (Caf\xE9) Tj "), std::string::npos);
  EXPECT_NE(page.find("/F1 8 Tf\r\n10 TL\r\n11 762 Td (\xC6\xE0) Tj "), std::string::npos);
  EXPECT_NE(page.find("Td (\?\?) Tj ") , std::string::npos) << page;
  EXPECT_NE(pdf.find("198 /afii10024\r\n"), std::string::npos);
  EXPECT_EQ(w.ReplacedCharacters(), 2);
  EXPECT_EQ(w.ReplacementCodePages(), std::vector<int>{1252});

  // Under a Greek legacy code page the default fonts show Greek.
  SetLegacyCodePage(1253);
  page = ContentStreams(Export()).at(0);
  EXPECT_NE(page.find("Td (?\xD9) Tj "), std::string::npos) << page;
  EXPECT_NE(page.find("Td (Caf?) Tj "), std::string::npos) << page;  // no e acute in Greek
  EXPECT_EQ(w.ReplacedCharacters(), 2);
  EXPECT_EQ(w.ReplacementCodePages(), std::vector<int>{1253});
}
