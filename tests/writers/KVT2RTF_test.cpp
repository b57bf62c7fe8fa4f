// RTF writer and the metafile its pictures are embedded as.
#include <gtest/gtest.h>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"
#include "korvanta/KVT2RTF.h"

using namespace kvt;
using kvt::test::ExportToString;

namespace {

// Every test gets its own services, data set and writer, but the code pages are global settings
// that outlive a test. SetUp therefore pins all three, so the expected bytes do not depend on the
// machine or on an earlier test.
struct RTFWriter : ::testing::Test {
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  TKorvantaToRTF w{nullptr};
  void SetUp() override {
    SetAnsiCodePage(1252);
    SetLegacyCodePage(1252);
    SetOEMCodePage(850);
    w.SetFileName("");
  }
  // The ANSI code page goes back to 1252 even when a test leaves early. The legacy page is not
  // reset here, so a test that changes it puts it back itself.
  void TearDown() override { SetAnsiCodePage(1252); }
  // Columns ID (width 10, right-aligned) and NAME (width 20).
  void IdName() {
    ds.AddFieldDef("ID", ftFloat);
    ds.AddFieldDef("NAME", ftString, 20);
    TKVTColumn* c = w.Columns()->Add();
    c->SetFieldName("ID");
    c->Title()->SetCaption("ID");
    c->SetWidth(10);
    c->SetAlignment(taRightJustify);
    c = w.Columns()->Add();
    c->SetFieldName("NAME");
    c->Title()->SetCaption("NAME");
    c->SetWidth(20);
  }
  // Options come as a set: it is read, extended and written back, so that the options already on
  // stay on. Without this option the cells carry no font or colour words and both tables stay
  // empty, as ResultingFileLayout shows.
  void ColorsFonts() {
    TKVOptions o = w.Options();
    o.insert(soColorsFonts);
    w.SetOptions(o);
  }
  // The font table line of an export.
  static std::string Line(const std::string& rtf, const std::string& start) {
    // A start that does not occur gives an empty string, so the caller's comparison fails instead
    // of substr throwing. If no line break follows, the count becomes huge and substr stops at the
    // end of the text.
    std::size_t p = rtf.find(start);
    return p == std::string::npos ? "" : rtf.substr(p, rtf.find("\r\n", p) - p);
  }
};

// Holds for ANSI code page 1252. Utf8DocumentNamesTheLegacyCodePage also uses its length, which
// fits because 1251 has as many digits.
const std::string kHead = "{\\rtf1\\ansi\\ansicpg1252\\uc1\r\n";
const std::string kInfo =
    "{\\info{\\operator Korvanta 4.50}}\r\n{\\header \\pard\\plain {Korvanta 4.50 \\par }}\r\n";
// Ends in the bare \cellx word, so that a test appends the cell's right edge in twips and the line
// break.
const std::string kBorders =
    "\\clbrdrl\\brdrth \\clbrdrr\\brdrth \\clbrdrt\\brdrth \\clbrdrb\\brdrth \\cellx";

// A 24-bit Windows bitmap file of an image.
std::string BitmapFile(const TRGBImage& image) {
  std::string dib = EncodeDIB24(image);
  std::string file = "BM";
  PutLE32(file, static_cast<std::uint32_t>(14 + dib.size()));
  PutLE32(file, 0);
  PutLE32(file, 54);
  return file + dib;
}

// The directory of an icon with one 1 x 1 image of Size bytes after it.
std::string Bytes1x1Entry(std::size_t size) {
  // The list of characters keeps the two zero bytes, which a plain string literal would cut off.
  // The entry is 16 bytes long; after the 6-byte icon header the image therefore starts at 22, the
  // offset written last.
  std::string entry = {1, 1, 0, 0};
  PutLE16(entry, 1);
  PutLE16(entry, 24);
  PutLE32(entry, static_cast<std::uint32_t>(size));
  PutLE32(entry, 22);
  return entry;
}

}  // namespace

// The \cellx values are running right edges, not widths. From the left edge 36, ID adds 2,610 (10
// x 260 + 10) to reach 2646, NAME adds 5,210 (20 x 260 + 10) to reach 7856, and a closing 10-twip
// column ends at 7866. Only the ID data cell has \qr; its title stays left-aligned.
TEST_F(RTFWriter, ResultingFileLayout) {
  IdName();
  ds.AppendRecord({Variant(12.5), Variant("Ann")});
  w.SetAddTitle(true);
  w.Header()->Add("Top");
  w.Footer()->Add("End");
  // The handler replaces the text of the ID data cell, and the caption "ID" stays as it is. The
  // null test covers cells that come without a field.
  w.OnGetCellParams = [](TObject*, TField* f, std::string& text, TFont&, TAlignment&, TColor&,
                         TCellType&) {
    if (f && f->FieldName() == "ID") text = "12.50";
  };
  std::string expected = kHead + "{\\fonttbl}\r\n{\\colortbl;}\r\n" + kInfo + "Top \\par\r\n" +
                         "\\par\r\n\\trowd\\trql\\trgaph0\\trleft36\r\n" + kBorders + "2646\r\n" +
                         kBorders + "7856\r\n" + kBorders + "7866\r\n" +
                         "\\pard\\intbl\\li30\\ri30{ ID}\\cell\\pard\\intbl\\li30\\ri30{ NAME}\\cell"
                         "\\row\r\n"
                         "\\pard\\intbl\\li30\\ri30\\qr{ 12.50}\\cell"
                         "\\pard\\intbl\\li30\\ri30{ Ann}\\cell\\row\r\n"
                         "\\pard\r\nEnd \\par\r\n\\par}";
  EXPECT_EQ(ExportToString(w, ds), expected);
  // The buffer starts empty for every file: a second run gives the same bytes.
  EXPECT_EQ(ExportToString(w, ds), expected);
  EXPECT_EQ(w.TableType(), teRTF);
  EXPECT_FALSE(w.CanMergeData());
}

TEST_F(RTFWriter, ATableWiderThanThePageIsScaledToItsTextWidth) {
  for (const char* name : {"A", "B", "C", "D"}) {
    ds.AddFieldDef(name, ftString, 50);
    TKVTColumn* c = w.Columns()->Add();
    c->SetFieldName(name);
    c->SetWidth(50);  // 13,010 twips each: four make 36 inches
  }
  ds.AppendRecord({Variant("a"), Variant("b"), Variant("c"), Variant("d")});
  // Letter less the default margins leaves 8,640 twips; the table starts at
  // 36 and ends with the driver's 10-twip column: 8,594 for the four, in
  // proportion (13,010 x 8,594 / 52,040 = 2,148).
  const std::string rtf = ExportToString(w, ds);
  std::string positions;
  // Collects the digits between each \cellx, six characters long, and the line break after it.
  // With one record and no title row there is one row definition, hence five positions: the four
  // columns and the closing one.
  for (std::size_t p = rtf.find("\\cellx"); p != std::string::npos; p = rtf.find("\\cellx", p + 1))
    positions += rtf.substr(p + 6, rtf.find("\r\n", p) - p - 6) + " ";
  // (A table that fits keeps its widths: ResultingFileLayout.)
  EXPECT_EQ(positions, "2184 4332 6480 8628 8638 ");
}

// Table entries are numbered in the order in which cells first use them, and repeated ones are
// listed once. Arial is \f0 and black is colour 1 from the first cell on; the "Bob" cell then adds
// its background (2) before its text colour (3).
TEST_F(RTFWriter, FontAndColourTablesListWhatTheCellsUsed) {
  IdName();
  ds.AppendRecord({Variant(1.0), Variant("Ann")});
  ds.AppendRecord({Variant(2.0), Variant("Bob")});
  ColorsFonts();
  w.OnGetCellParams = [](TObject*, TField*, std::string& text, TFont& font, TAlignment&,
                         TColor& background, TCellType&) {
    font.SetName("Arial");
    font.SetSize(10);
    font.SetColor(clBlack);
    background = clWhite;
    if (text == "Bob") {  // Times New Roman 12, every style, red on yellow
      font.SetName("Times New Roman");
      font.SetSize(12);
      font.SetStyle({fsBold, fsItalic, fsUnderline, fsStrikeOut});
      font.SetColor(clRed);
      background = clYellow;
    }
  };
  std::string rtf = ExportToString(w, ds);
  EXPECT_EQ(Line(rtf, "{\\fonttbl"), "{\\fonttbl{\\f0 Arial}{\\f1 Times New Roman}}");
  // The empty entry before the first semicolon is colour 0, so listed colours count from 1. The
  // white background of the other cells gets no entry and no \highlight word.
  EXPECT_EQ(Line(rtf, "{\\colortbl"),
            "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue0;\\red255\\green0\\blue0;}");
  // \fs counts half points, so size 10 is written as \fs20 and size 12, below, as \fs24.
  EXPECT_NE(rtf.find("\\qr{\\f0\\fs20\\cf1 1}\\cell\\pard\\intbl\\li30\\ri30{\\f0\\fs20\\cf1 Ann}\\cell"),
            std::string::npos)
      << rtf;
  EXPECT_NE(rtf.find("{\\f1\\fs24\\i\\b\\ul\\highlight2\\cf3 Bob}\\cell"), std::string::npos) << rtf;
}

// Twelve cells with twelve different font names make a table of about 550 characters, which needs
// at least three lines when none may exceed 254.
TEST_F(RTFWriter, LongFontTablesAreSplitOverLines) {
  ds.AddFieldDef("S", ftString, 5);
  for (int i = 0; i < 12; ++i) ds.AppendRecord({Variant("x")});
  ColorsFonts();
  int n = 0;
  // The counter is captured by reference and grows with each call, so cell 0 gets name 0 and cell
  // 11 gets name 11. The check for \f11 further down relies on one call per cell, in order.
  w.OnGetCellParams = [&n](TObject*, TField*, std::string&, TFont& font, TAlignment&, TColor&,
                           TCellType&) {
    font.SetName("A font with a rather long name number " + IntToStr(n++));
    font.SetColor(clWhite);
  };
  std::string rtf = ExportToString(w, ds);
  // The cut runs up to the colour table, so it includes the last line's break. The loop below
  // needs that, because it counts a line only when it finds its "\r\n".
  std::string table = rtf.substr(rtf.find("{\\fonttbl"), rtf.find("{\\colortbl") - rtf.find("{\\fonttbl"));
  std::size_t lines = 0, start = 0, end;
  while ((end = table.find("\r\n", start)) != std::string::npos) {
    EXPECT_LE(end - start, 254u);
    ++lines;
    start = end + 2;
  }
  EXPECT_GE(lines, 3u);
  // One brace closes the last font and the other closes the table.
  EXPECT_EQ(table.substr(table.size() - 4), "}}\r\n");
  EXPECT_NE(table.find("{\\f11 A font with a rather long name number 11}"), std::string::npos);
  EXPECT_EQ(Line(rtf, "{\\colortbl"), "{\\colortbl;}");  // white text and background add nothing
}

TEST_F(RTFWriter, TextsAreEscaped) {
  struct Case {
    int codePage;
    std::string text, rtf;
  };
  const Case cases[] = {
      {1252, "a\\b{c}", "a\\\\b\\{c\\}"},
      {1252, "caf\xe9 \x80", "caf\\'e9 \\'80"},
      {1252, "l1\r\nl2\nl3\tx\x01", "l1\\line l2\\line l3\\tab x\\'01"},
      // Under UTF-8: \uN, then the legacy code page's byte for readers that
      // do not know \u, or "?" when that page lacks the character.
      {CP_UTF8, "caf\xc3\xa9 \xe2\x82\xac \xd0\x96,", "caf\\u233\\'e9 \\u8364\\'80 \\u1046\\'3f,"},
      {CP_UTF8, "\xf0\x9f\x98\x80", "\\u-10179\\'3f\\u-8704\\'3f"},
  };
  for (const Case& c : cases) {
    // EscapeText is static and reads the global code page, so the page has to be set before each
    // call and put back to 1252 before the export below.
    SetAnsiCodePage(c.codePage);
    EXPECT_EQ(TKorvantaToRTF::EscapeText(c.text), c.rtf) << c.text;
  }
  SetAnsiCodePage(1252);
  ds.AddFieldDef("S", ftString, 20);
  // Unescaped, this text would close the cell's group and start a new one. The header line and the
  // key below take the same risk in other parts of the document, so each is checked on its own.
  ds.AppendRecord({Variant("}{\\par")});
  w.Header()->Add("{\\b x}");
  w.SetKeyGenerator("K{1}");
  std::string rtf = ExportToString(w, ds);
  EXPECT_NE(rtf.find("{ \\}\\{\\\\par}\\cell"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\{\\\\b x\\} \\par\r\n"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\info{\\operator K\\{1\\}}}"), std::string::npos) << rtf;
}

TEST_F(RTFWriter, PicturesAreEmbeddedAsMetafilesWithTheirBitmap) {
  TRGBImage image;
  image.Width = 2;
  image.Height = 1;
  // Three bytes per pixel, here one red and one blue.
  image.Pixels = {255, 0, 0, 0, 0, 255};
  ds.AddFieldDef("ID", ftInteger);
  ds.AddFieldDef("PIC", ftGraphic);
  ds.AppendRecord({Variant(1), Variant::Bytes(BitmapFile(image))});
  ds.AppendRecord({Variant(2), Variant::Null()});
  std::string rtf = ExportToString(w, ds);
  std::string wmf = BuildPlaceableDIBMetafile(image);
  // \picw and \pich are hundredths of a millimetre at 96 pixels per inch: 2 x 2540 / 96 = 52.9
  // gives 53, and 1 pixel gives 26. The 22-byte placeable header is not embedded, so both the \bin
  // count and the data leave it out.
  std::string expected = "\\pard\\intbl\\li30\\ri30{\\pict\\wmetafile8\\picw53\\pich26"
                         "\\picwgoal0\\pichgoal0\r\n\\bin" +
                         IntToStr(static_cast<std::int64_t>(wmf.size() - 22)) + " " +
                         wmf.substr(22) + "}\\cell\\row\r\n";
  EXPECT_NE(rtf.find(expected), std::string::npos);
  // A null picture is an empty cell.
  EXPECT_NE(rtf.find("{ 2}\\cell\\pard\\intbl\\li30\\ri30{ }\\cell\\row\r\n"), std::string::npos);
}

// The body waits in a temporary file past its limit: the document is the
// same, byte for byte, and a second export starts afresh.
TEST_F(RTFWriter, BodySpilledToATemporaryFileGivesTheSameBytes) {
  IdName();
  ColorsFonts();
  ds.AddFieldDef("PIC", ftGraphic);
  TRGBImage image;
  image.Width = 3;
  image.Height = 2;
  image.Pixels.assign(18, 7);
  w.Header()->Add("Orders {all}");
  for (int i = 0; i < 300; ++i)
    ds.AppendRecord({Variant(i * 1.5), Variant("name \\ " + IntToStr(i)),
                     i % 50 ? Variant::Null() : Variant::Bytes(BitmapFile(image))});
  const std::string inMemory = ExportToString(w, ds);
  // Far above the largest limit tried below, 4,096, so that each of the four is really passed.
  // Limits 0 and 1 spill almost at once, while 777 and 4096 are reached partway through the rows.
  ASSERT_GT(inMemory.size(), 20000u);
  for (std::size_t limit : {0u, 1u, 777u, 4096u}) {
    SCOPED_TRACE(limit);
    w.SetBodySpillLimit(limit);
    EXPECT_EQ(ExportToString(w, ds), inMemory);
  }
}

TEST(SpillBuffer, KeepsItsBytesInOrderInMemoryOrInAFile) {
  for (std::size_t limit : {std::size_t{0}, std::size_t{5}, std::size_t{1} << 20}) {
    TSpillBuffer b(limit);
    std::string want;
    for (int i = 0; i < 20000; ++i) {
      // The length 2 is given because the string holds a zero byte, at which a plain literal would
      // end. Zero bytes and line feeds would show up a file opened in text mode or data treated as
      // C strings.
      std::string piece = IntToStr(i) + (i % 7 ? "," : std::string("\0\n", 2));
      b.Append(piece);
      want += piece;
    }
    // The pieces add up to 111,748 bytes, so limits 0 and 5 spill and 1 << 20 (1,048,576) does
    // not.
    EXPECT_EQ(b.Spilled(), limit < want.size());
    EXPECT_EQ(b.Size(), want.size());
    // Copying must not use up the contents, so a second copy has to give the same bytes.
    for (int copy = 0; copy < 2; ++copy) {
      std::string got;
      b.CopyTo([&](std::string_view s) { got += s; });
      EXPECT_EQ(got, want);
    }
    // Reading may move the position in the file; bytes appended afterwards must still land at the
    // end, not where the last read stopped.
    b.Append("end");
    std::string got;
    b.CopyTo([&](std::string_view s) { got += s; });
    EXPECT_EQ(got, want + "end");
    b.Clear();
    EXPECT_FALSE(b.Spilled());
    EXPECT_EQ(b.Size(), 0u);
  }
}

TEST_F(RTFWriter, MetafilesIconsAndUnknownDataNeverEndTheExport) {
  // Enhanced metafile: frame 0,0-5000,3000 in hundredths of a millimetre.
  std::string emf;
  PutLE32(emf, 1);
  PutLE32(emf, 88);
  // Bounds in pixels, then the frame. The frame is already in the unit of \picw and \pich, so 5000
  // and 3000 appear unchanged in the expected cell.
  for (int v : {0, 0, 49, 29, 0, 0, 5000, 3000}) PutLE32(emf, static_cast<std::uint32_t>(v));
  PutLE32(emf, 0x464D4520);
  for (int i = 0; i < 7; ++i) PutLE32(emf, 0);
  for (int v : {100, 100, 100, 100}) PutLE32(emf, static_cast<std::uint32_t>(v));
  // Plain metafile (no placeable header) with a 70 x 40 window extent.
  std::string plain;
  for (int v : {1, 9, 0x0300}) PutLE16(plain, static_cast<std::uint16_t>(v));
  PutLE32(plain, 14);
  PutLE16(plain, 0);
  PutLE32(plain, 5);
  PutLE16(plain, 0);
  PutLE32(plain, 5);
  PutLE16(plain, 0x020C);
  // This record stores the height before the width. At 96 units per inch, 70 gives 70 x 2540 / 96
  // = 1852 and 40 gives 1058.
  PutLE16(plain, 40);
  PutLE16(plain, 70);
  PutLE32(plain, 3);
  PutLE16(plain, 0);
  // A 1 x 1 blue icon without transparency mask.
  TRGBImage blue{1, 1, {0, 0, 255}};
  std::string ico;
  for (int v : {0, 1, 1}) PutLE16(ico, static_cast<std::uint16_t>(v));
  std::string dib = EncodeDIB24(blue);
  // An icon's bitmap header states twice the image height, since colour rows and mask rows are
  // counted together. The height is at offset 8, after the header size and the width. The writer
  // has to halve it: the expected picture is that of the plain 1 x 1 image.
  std::string doubled;
  PutLE32(doubled, 2);
  dib.replace(8, 4, doubled);
  ico += Bytes1x1Entry(dib.size());
  ico += dib;
  const std::string wmfOfIcon = BuildPlaceableDIBMetafile(blue);

  struct Case {
    std::string data, cell;
  } cases[] = {
      {emf, "{\\pict\\emfblip\\picw5000\\pich3000\\picwgoal0\\pichgoal0\r\n\\bin88 " + emf +
                "}\\cell"},
      {plain, "{\\pict\\wmetafile8\\picw1852\\pich1058\\picwgoal0\\pichgoal0\r\n\\bin" +
                  IntToStr(static_cast<std::int64_t>(plain.size())) + " " + plain + "}\\cell"},
      {ico, "{\\pict\\wmetafile8\\picw26\\pich26\\picwgoal0\\pichgoal0\r\n\\bin" +
                IntToStr(static_cast<std::int64_t>(wmfOfIcon.size() - 22)) + " " +
                wmfOfIcon.substr(22) + "}\\cell"},
      {"no known picture format", "{ }\\cell"},
      {BitmapFile(blue).substr(0, 40), "{ }\\cell"},  // a damaged bitmap
  };
  ds.AddFieldDef("PIC", ftGraphic);
  for (const Case& c : cases) ds.AppendRecord({Variant::Bytes(c.data)});
  std::string rtf = ExportToString(w, ds);
  std::size_t at = 0;
  for (const Case& c : cases) {
    // The search resumes at the last match, so the cells have to appear in the order of the cases.
    // After a miss the position is npos and later searches could not succeed, hence the break.
    at = rtf.find("\\pard\\intbl\\li30\\ri30" + c.cell + "\\row\r\n", at);
    EXPECT_NE(at, std::string::npos) << c.cell.substr(0, 40);
    if (at == std::string::npos) break;
  }
  EXPECT_EQ(w.ExportResult(), erCompleted);
}

TEST(RTFMetafile, PlaceableHeaderRecordsAndBitmap) {
  TRGBImage image;
  image.Width = 3;
  image.Height = 2;
  image.Pixels.assign(18, 0x7F);
  const std::string dib = EncodeDIB24(image);
  const std::string wmf = BuildPlaceableDIBMetafile(image);
  const char* p = wmf.data();
  // Placeable header: key, bounds (0, 0, 3, 2), 96 units per inch, checksum.
  EXPECT_EQ(GetLE32(p), 0x9AC6CDD7u);
  EXPECT_EQ(GetLE16(p + 10), 3);
  EXPECT_EQ(GetLE16(p + 12), 2);
  EXPECT_EQ(GetLE16(p + 14), 96);
  std::uint16_t sum = 0;
  // The checksum is the XOR of the ten 16-bit words before it, at offsets 0 to 18.
  for (int i = 0; i < 20; i += 2) sum ^= GetLE16(p + i);
  EXPECT_EQ(GetLE16(p + 20), sum);
  // Metafile header: memory metafile, version 3, total size in words.
  p += 22;
  EXPECT_EQ(GetLE16(p), 1);
  EXPECT_EQ(GetLE16(p + 2), 9);
  EXPECT_EQ(GetLE16(p + 4), 0x0300);
  EXPECT_EQ(GetLE32(p + 6) * 2, wmf.size() - 22);
  // Records in order; the largest one is the bitmap.
  std::vector<std::uint16_t> functions;
  std::uint32_t largest = 0;
  // Records start after the 22-byte placeable header and the 18-byte metafile header. Each begins
  // with its size in 16-bit words, which includes the size field itself, and then its function
  // number.
  for (std::size_t at = 22 + 18; at < wmf.size();) {
    std::uint32_t words = GetLE32(wmf.data() + at);
    functions.push_back(GetLE16(wmf.data() + at + 4));
    largest = std::max(largest, words);
    if (functions.back() == 0x0F43) {
      EXPECT_EQ(GetLE32(wmf.data() + at + 6), 0x00CC0020u);  // SRCCOPY
      // The bitmap follows 28 bytes of fixed fields: size 4, function 2, raster operation 4,
      // colour usage 2 and eight 16-bit coordinates.
      EXPECT_EQ(wmf.substr(at + 28, dib.size()), dib);
    }
    // A size of zero would keep the loop on the same record for ever.
    ASSERT_GT(words, 0u);
    at += words * 2;
  }
  // Window origin, window extent, the stretched bitmap and the end record.
  EXPECT_EQ(functions, (std::vector<std::uint16_t>{0x020B, 0x020C, 0x0F43, 0x0000}));
  EXPECT_EQ(GetLE32(p + 12), largest);
  image.Width = 0;
  EXPECT_THROW(BuildPlaceableDIBMetafile(image), EConvertError);
}

// Under UTF-8 the document names the legacy code page, whose bytes stand
// after each \u word for readers that do not know it.
TEST_F(RTFWriter, Utf8DocumentNamesTheLegacyCodePage) {
  SetAnsiCodePage(CP_UTF8);
  SetLegacyCodePage(1251);
  ds.AddFieldDef("S", ftString, 20);
  ds.AppendRecord({Variant(std::string("\xd0\x96 \xc3\xa9"))});  // Zhe, e acute
  std::string rtf = ExportToString(w, ds);
  EXPECT_EQ(rtf.substr(0, kHead.size()), "{\\rtf1\\ansi\\ansicpg1251\\uc1\r\n");
  // 1251 has the Cyrillic letter at 0xC6 but lacks e acute, which therefore gets "?" (0x3F) as its
  // substitute.
  EXPECT_NE(rtf.find("{ \\u1046\\'c6 \\u233\\'3f}\\cell"), std::string::npos) << rtf;
  EXPECT_EQ(w.ReplacedCharacters(), 0);  // \u keeps every character
  SetAnsiCodePage(1252);
  SetLegacyCodePage(1252);
}
