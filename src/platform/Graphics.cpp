#include "korvanta/Graphics.h"

#include <array>

namespace kvt {

namespace {
// The usual desktop defaults of the system colours, 0x00BBGGRR, by index.
constexpr std::array<TColor, 31> kSystemColors = {
    0xC8C8C8,  //  0 scroll bar
    0x000000,  //  1 desktop background
    0xD1B499,  //  2 active caption
    0xDBCDBF,  //  3 inactive caption
    0xF0F0F0,  //  4 menu
    0xFFFFFF,  //  5 window
    0x646464,  //  6 window frame
    0x000000,  //  7 menu text
    0x000000,  //  8 window text
    0x000000,  //  9 caption text
    0xB4B4B4,  // 10 active border
    0xFCF7F4,  // 11 inactive border
    0xABABAB,  // 12 application workspace
    0xFF9933,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xF0F0F0,  // 15 button face
    0xA0A0A0,  // 16 button shadow
    0x6D6D6D,  // 17 grey text
    0x000000,  // 18 button text
    0x000000,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x696969,  // 21 3-D dark shadow
    0xE3E3E3,  // 22 3-D light
    0x000000,  // 23 tooltip text
    0xE1FFFF,  // 24 tooltip background
    0x000000,  // 25 (unused)
    0xCC6600,  // 26 hot light
    0xEAD1B9,  // 27 gradient active caption
    0xF2E4D7,  // 28 gradient inactive caption
    0xFF9933,  // 29 menu highlight
    0xF0F0F0,  // 30 menu bar
};

TSystemColorTable& CustomTable() {
  static TSystemColorTable table;
  return table;
}
}  // namespace

void SetSystemColorTable(TSystemColorTable table) { CustomTable() = std::move(table); }

TColor ColorToRGB(TColor color) {
  if (color < 0) {
    int index = static_cast<int>(static_cast<std::uint32_t>(color) & 0xFF);
    if (CustomTable()) return CustomTable()(index) & 0xFFFFFF;
    return index < static_cast<int>(kSystemColors.size()) ? kSystemColors[index] : 0;
  }
  return color;
}

const TClassInfo* TFont::StaticClassInfo() {
  static const TTypeInfo styleElem{tkEnumeration, "TFontStyle",
                                   {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}};
  static const TTypeInfo styles{tkSet, "TFontStyles", {}, &styleElem};
  static const TTypeInfo charset{tkInteger, "TFontCharset", {}};
  static const TClassInfo info{
      "TFont",
      TPersistent::StaticClassInfo(),
      {
          PropOrd<TFont, std::uint8_t>("Charset", &charset, &TFont::Charset, &TFont::SetCharset),
          PropOrd<TFont, TColor>("Color", TypeInfoColor(), &TFont::Color, &TFont::SetColor),
          PropStr<TFont>("Name", &TFont::GetName, &TFont::SetName),
          PropOrd<TFont, int>("Size", TypeInfoInteger(), &TFont::Size, &TFont::SetSize),
          PropOrd<TFont, std::uint8_t>("Style", &styles, &TFont::StyleMask, &TFont::SetStyleMask),
      }};
  return &info;
}

void TFont::Assign(const TPersistent& source) {
  if (auto* f = dynamic_cast<const TFont*>(&source)) {
    *this = *f;
    return;
  }
  TPersistent::Assign(source);
}

}  // namespace kvt
