/*
 * Maps the fonts of an export to PDF base fonts and writes their objects. AddFont reduces a font
 * to a base name and a charset, keeps one entry for each such pair and returns its index;
 * WriteFonts later writes a font object and an encoding object per entry. The index also forms the
 * resource name, /F0 for the first, so entries must keep their order. WriteFonts has to come after
 * the last AddFont, since a later entry would get no object.
 */
#include "korvanta/KVTPDFFonts.h"

#include "korvanta/CodePages.h"
#include "korvanta/KVT2PDF.h"
#include "korvanta/SysUtils.h"

namespace kvt {

namespace {

struct CharsetCodePage {
  std::uint8_t Charset;
  int CodePage;
};

// Searched in both directions, so a charset or code page may appear only once; the first match
// wins.
constexpr CharsetCodePage kCharsets[] = {
    {THAI_CHARSET, 874},        {SHIFTJIS_CHARSET, 932},   {GB2312_CHARSET, 936},
    {CHINESEBIG5_CHARSET, 950}, {EASTEUROPE_CHARSET, 1250}, {RUSSIAN_CHARSET, 1251},
    {GREEK_CHARSET, 1253},      {TURKISH_CHARSET, 1254},   {HEBREW_CHARSET, 1255},
    {ARABIC_CHARSET, 1256},     {BALTIC_CHARSET, 1257},    {VIETNAMESE_CHARSET, 1258},
};

// "-Bold", "-BoldOblique", "-Oblique" or nothing, after Helvetica and Courier.
std::string ObliqueSuffix(TFontStyles style) {
  const bool bold = style.contains(fsBold), italic = style.contains(fsItalic);
  if (bold && italic) return "-BoldOblique";
  if (bold) return "-Bold";
  if (italic) return "-Oblique";
  return "";
}

// The widths of codes 32..255, sixteen to a line, when the font has them.
void WriteWidths(TKorvantaToPDF& writer, std::span<const std::uint16_t> widths) {
  // FirstChar, LastChar and Widths belong together, so all three are left out without a table.
  if (widths.empty()) return;
  writer.WriteString("/FirstChar 32 ");
  // The last code is 32 + count - 1: 224 widths end at 255.
  writer.WriteString("/LastChar " + IntToStr(31 + static_cast<std::int64_t>(widths.size())) + " ");
  writer.WriteString("/Widths [");
  std::string line;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (!line.empty()) line += ' ';
    line += IntToStr(widths[i]);
    // The second test writes out a short last line: 20 widths give lines of 16 and 4.
    if (i % 16 == 15 || i + 1 == widths.size()) {
      writer.WriteString(line);
      line.clear();
    }
  }
  writer.WriteString("] ");
}

}  // namespace

std::uint8_t CharsetOfCodePage(int codePage) {
  for (const auto& c : kCharsets)
    if (c.CodePage == codePage) return c.Charset;
  return ANSI_CHARSET;
}

int CodePageOfCharset(std::uint8_t charset) {
  if (charset == HANGEUL_CHARSET) return 949;
  for (const auto& c : kCharsets)
    if (c.Charset == charset) return c.CodePage;
  return 1252;
}

std::uint8_t PDFFontCharset(const TFont& font) {
  // A charset set on the font wins; only DEFAULT_CHARSET is derived from the code page.
  if (font.Charset() != DEFAULT_CHARSET) return font.Charset();
  // Under UTF-8 the fonts show the legacy code page of the user's language.
  return CharsetOfCodePage(LegacyCodePageFor(AnsiCodePage()));
}

std::string PDFBaseFontName(const TFont& font, std::uint8_t charset) {
  // These charsets decide the name alone, so face and style are not looked at, and bold and
  // regular text share one entry.
  switch (charset) {
    case SHIFTJIS_CHARSET: return "JapanFont";
    case HANGEUL_CHARSET: return "KoreanFont";
    case GB2312_CHARSET: return "ChineseSimplifiedFont";
    case CHINESEBIG5_CHARSET: return "ChineseTraditionalFont";
    default: break;
  }
  // Faces are matched by part of the name in any case: a bold "Arial Narrow" becomes
  // Helvetica-Bold.
  const std::string name = UpperCase(font.Name());
  const TFontStyles style = font.Style();
  const auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
  // Later tests win: a name holding both COURIER and TIMES is a Times font.
  std::string result = "Times-Roman";
  if (has("ARIAL")) result = "Helvetica" + ObliqueSuffix(style);
  if (has("COURIER")) result = "Courier" + ObliqueSuffix(style);
  if (has("TIMES")) {
    const bool bold = style.contains(fsBold), italic = style.contains(fsItalic);
    result = bold && italic ? "Times-BoldItalic"
             : bold        ? "Times-Bold"
             : italic      ? "Times-Italic"
                           : "Times-Roman";
  }
  // Tested last, so a symbol font overrides the text faces; its style is ignored.
  if (has("SYMBOL"))
    result = "Symbol";
  else if (has("ZAPFDINGBATS") || has("WINGDINGS"))
    result = "ZapfDingbats";
  return result;
}

// ------------------------------------------------------------------- list

int TPDFFonts::AddFont(TKorvantaToPDF& writer, const TFont& font) {
  const std::uint8_t charset = PDFFontCharset(font);
  std::string base = PDFBaseFontName(font, charset);
  // Different faces can share an entry: regular Arial and Arial Narrow are both Helvetica.
  // FontName and Style stay those of the font added first.
  int k = FindFont(base, charset);
  if (k >= 0) return k;
  auto entry = std::make_unique<TPDFFont>();
  // The number is drawn now, so that the font can be referred to before WriteFonts writes its
  // object.
  entry->ObjectNumber = IntToStr(writer.NextObjectNumber());
  entry->BaseFontName = std::move(base);
  entry->Charset = charset;
  entry->FontName = font.Name();
  entry->Style = font.Style();
  fonts_.push_back(std::move(entry));
  return Count() - 1;
}

int TPDFFonts::FindFont(std::string_view baseName, std::uint8_t charset) const {
  for (int k = 0; k < Count(); ++k)
    if (fonts_[static_cast<std::size_t>(k)]->BaseFontName == baseName &&
        fonts_[static_cast<std::size_t>(k)]->Charset == charset)
      return k;
  return -1;
}

TPDFFont* TPDFFonts::GetFont(int k) const {
  // An index out of range gives null. The list keeps ownership of the returned entry.
  if (k < 0 || k >= Count()) return nullptr;
  return fonts_[static_cast<std::size_t>(k)].get();
}

// ---------------------------------------------------------------- objects

void TPDFFonts::WriteFonts(TKorvantaToPDF& writer) {
  for (int k = 0; k < Count(); ++k) {
    const TPDFFont& font = *fonts_[static_cast<std::size_t>(k)];
    // Drawn before the font object is written, because that object refers to the encoding that
    // follows it.
    const std::string encoding = IntToStr(writer.NextObjectNumber());
    // A PDF cross-reference entry locates the start of its object, so this call belongs directly
    // before the object's first line, here and below.
    writer.AddXrefEntry(static_cast<int>(StrToInt(font.ObjectNumber)));
    writer.WriteString(font.ObjectNumber + " 0 obj");
    writer.WriteString("<< /Type /Font ");
    writer.WriteString("/Subtype /Type1 ");
    writer.WriteString("/Name /F" + IntToStr(k) + " ");
    writer.WriteString("/BaseFont /" + font.BaseFontName + " ");
    WriteWidths(writer, PDFFontWidths(font.BaseFontName, font.Charset));
    // /Subtype is named once: readers warn about a key given twice.
    writer.WriteString("/Encoding " + encoding + " 0 R >>");
    writer.WriteString("endobj");

    writer.AddXrefEntry(static_cast<int>(StrToInt(encoding)));
    writer.WriteString(encoding + " 0 obj");
    writer.WriteString("<< /Type /Encoding ");
    writer.WriteString(font.FontName == "ZapfDingbats" ? "/BaseEncoding /StandardEncoding "
                                                       : "/BaseEncoding /WinAnsiEncoding ");
    WriteDifferences(writer, font);
    writer.WriteString(">>");
    writer.WriteString("endobj");
  }
}

void TPDFFonts::WriteDifferences(TKorvantaToPDF& writer, const TPDFFont& font) {
  std::span<const TPDFGlyph> table = PDFDifferenceTable(font.Charset);
  // Without differences the base encoding applies unchanged.
  if (table.empty()) return;
  writer.WriteString("/Differences [");
  std::string line;
  for (const TPDFGlyph& g : table) {
    // Each glyph carries its own code, as in "200 /Alpha", so the table may have gaps.
    line = IntToStr(g.Code);
    line += " /";
    line += g.Name;
    writer.WriteString(line);
  }
  writer.WriteString("]");
}

}  // namespace kvt
