// Fonts of the PDF writer. Fonts are never embedded: every font a cell asks
// for becomes one of the standard Type 1 font names (or a placeholder name
// for the East-Asian character sets) with an encoding object of its own. The
// encoding starts from WinAnsiEncoding and, for the Windows code pages of
// Greek, Turkish, Hebrew, Arabic, Baltic, Cyrillic and Central European
// text, lists the bytes whose glyphs differ, so that 8-bit text in that code
// page shows the right characters.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/Graphics.h"

namespace kvt {

class TKorvantaToPDF;

// Windows character-set codes a font may carry.
constexpr std::uint8_t ANSI_CHARSET = 0;
constexpr std::uint8_t SHIFTJIS_CHARSET = 128;
constexpr std::uint8_t HANGEUL_CHARSET = 129;
constexpr std::uint8_t GB2312_CHARSET = 134;
constexpr std::uint8_t CHINESEBIG5_CHARSET = 136;
constexpr std::uint8_t GREEK_CHARSET = 161;
constexpr std::uint8_t TURKISH_CHARSET = 162;
constexpr std::uint8_t VIETNAMESE_CHARSET = 163;
constexpr std::uint8_t HEBREW_CHARSET = 177;
constexpr std::uint8_t ARABIC_CHARSET = 178;
constexpr std::uint8_t BALTIC_CHARSET = 186;
constexpr std::uint8_t RUSSIAN_CHARSET = 204;
constexpr std::uint8_t THAI_CHARSET = 222;
constexpr std::uint8_t EASTEUROPE_CHARSET = 238;

// The character set that goes with an ANSI code page (0 for any page that
// has none of its own, UTF-8 included).
std::uint8_t CharsetOfCodePage(int codePage);
// The Windows code page of a character set (1252 for ANSI and any unknown
// set); text in a font of that set is written in this code page.
int CodePageOfCharset(std::uint8_t charset);
// The character set a font stands for: its own, or for DEFAULT_CHARSET the
// one of the process's ANSI code page.
std::uint8_t PDFFontCharset(const TFont& font);
// The standard PDF font name for a font in a character set.
std::string PDFBaseFontName(const TFont& font, std::uint8_t charset);

// One row of a difference table: a byte value and the glyph it shows.
struct TPDFGlyph {
  int Code;
  std::string_view Name;
};

// The difference table of a character set, in ascending byte order; empty
// for the sets that keep WinAnsiEncoding as it is.
std::span<const TPDFGlyph> PDFDifferenceTable(std::uint8_t charset);

// Widths, in thousandths of the font size, of codes 32..255 of a standard
// Times, Helvetica or Courier font in a character set with a difference
// table: viewers know the widths of the standard fonts' Latin glyphs only.
// Empty where the viewer's own metrics serve (and for Hebrew and Arabic,
// whose glyphs the standard fonts lack).
std::span<const std::uint16_t> PDFFontWidths(std::string_view baseFont, std::uint8_t charset);

// One PDF font of a document.
class TPDFFont {
 public:
  std::string ObjectNumber;
  std::string BaseFontName;
  std::string FontName;  // the requested font's own name
  std::uint8_t Charset = ANSI_CHARSET;
  TFontStyles Style;
};

// The document-wide font list; an entry's index K is its resource name /FK.
class TPDFFonts {
 public:
  // The index of the entry for Font, appended when new (its object number is
  // the writer's next one).
  int AddFont(TKorvantaToPDF& writer, const TFont& font);
  // The first entry with that base font name (exact) and character set, or -1.
  int FindFont(std::string_view baseName, std::uint8_t charset) const;
  // Entry K, or nullptr for an index outside the list.
  TPDFFont* GetFont(int k) const;
  int Count() const { return static_cast<int>(fonts_.size()); }
  void ClearFonts() { fonts_.clear(); }
  // The font and encoding objects of every entry, in list order.
  void WriteFonts(TKorvantaToPDF& writer);
  // The /Differences array of the entry's character set, when it has one.
  void WriteDifferences(TKorvantaToPDF& writer, const TPDFFont& font);

 private:
  std::vector<std::unique_ptr<TPDFFont>> fonts_;
};

}  // namespace kvt
