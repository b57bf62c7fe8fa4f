// Colours, alignment and fonts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "korvanta/Classes.h"

namespace kvt {

// 0x00BBGGRR for an RGB colour; 0x80000000 + n names system colour n.
using TColor = std::int32_t;

// The sum is done in unsigned arithmetic because 0x80000000 does not fit a signed 32-bit integer.
// The cast then makes the result negative: index 5 gives 0x80000005, which reads as -2147483643.
// The index is not checked and must not be negative, since -1 would wrap to 0x7FFFFFFF and lose
// the top bit that marks a system colour.
constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0x80000000u + static_cast<std::uint32_t>(index));
}

// This value and clDefault have bits set above the 24 colour bits but leave the top bit clear, so
// they equal neither an RGB colour nor a system colour. Test for them before masking: the low 24
// bits of clNone are those of clWhite, and those of clDefault are clBlack.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
// Red sits in the lowest byte, so clNavy, 0x800000 here, is #000080 in HTML order.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// A system colour never equals an RGB constant directly, even when both look the same on screen;
// compare the results of ColorToRGB instead.
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

// The RGB value (0x00BBGGRR) of a colour: system colours resolve through the
// platform's table of the usual desktop defaults (clWindow white, clWindowText
// black, cl3DLight 0xE3E3E3, clBtnFace 0xF0F0F0 ...); RGB colours are returned
// as they are. The table can be replaced by a user-interface layer.
TColor ColorToRGB(TColor color);
using TSystemColorTable = std::function<TColor(int index)>;
void SetSystemColorTable(TSystemColorTable table);  // empty: the built-in defaults

enum TAlignment : std::uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// The values are bit positions, not masks: fsUnderline is 2 and occupies the bit worth 4. A fifth
// style would also need a wider mask in TFontStyles::FromMask.
enum TFontStyle : std::uint8_t { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };

// A set of font styles in one byte (bit n = style n).
class TFontStyles {
 public:
  constexpr TFontStyles() = default;
  // Repeated styles do no harm because the bits are OR-ed: {fsBold, fsUnderline} gives 1 | 4 = 5.
  constexpr TFontStyles(std::initializer_list<TFontStyle> styles) {
    for (auto s : styles) bits_ |= static_cast<std::uint8_t>(1u << s);
  }
  // Bits without a style are dropped, so 0xF5 becomes 0x05. Otherwise empty() and operator==,
  // which look at the whole byte, would be misled by them.
  static constexpr TFontStyles FromMask(std::uint8_t mask) {
    TFontStyles s;
    s.bits_ = mask & 0x0F;
    return s;
  }
  constexpr bool contains(TFontStyle s) const { return bits_ & (1u << s); }
  constexpr void insert(TFontStyle s) { bits_ |= static_cast<std::uint8_t>(1u << s); }
  // Removing an absent style changes nothing. For fsItalic the mask is 0xFD, so 7 becomes 5.
  constexpr void erase(TFontStyle s) { bits_ &= static_cast<std::uint8_t>(~(1u << s)); }
  constexpr std::uint8_t Mask() const { return bits_; }
  constexpr bool empty() const { return bits_ == 0; }
  friend constexpr bool operator==(TFontStyles a, TFontStyles b) { return a.bits_ == b.bits_; }

 private:
  std::uint8_t bits_ = 0;
};

constexpr std::uint8_t DEFAULT_CHARSET = 1;

// A font description. A new font is the platform's default font:
// "MS Sans Serif", 8 points, clWindowText, DEFAULT_CHARSET, no style.
class TFont : public TPersistent {
  KVT_CLASS_INFO
 public:
  TFont() = default;
  TFont(const TFont& other) : TPersistent() { *this = other; }
  // The copy constructor goes through here too, so a new field has to be added to this list and to
  // operator==.
  TFont& operator=(const TFont& other) {
    name_ = other.name_;
    size_ = other.size_;
    color_ = other.color_;
    charset_ = other.charset_;
    style_ = other.style_;
    return *this;
  }

  const std::string& Name() const { return name_; }
  std::string GetName() const { return name_; }
  void SetName(const std::string& v) { name_ = v; }
  int Size() const { return size_; }
  void SetSize(int v) { size_ = v; }
  TColor Color() const { return color_; }
  void SetColor(TColor v) { color_ = v; }
  std::uint8_t Charset() const { return charset_; }
  void SetCharset(std::uint8_t v) { charset_ = v; }
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles v) { style_ = v; }
  std::uint8_t StyleMask() const { return style_.Mask(); }
  // Unknown bits are lost, so setting 0x1F reads back as 0x0F from StyleMask.
  void SetStyleMask(std::uint8_t v) { style_ = TFontStyles::FromMask(v); }

  void Assign(const TPersistent& source) override;
  // Colours are compared as stored: clWindowText and clBlack make two fonts unequal even where
  // both resolve to black.
  friend bool operator==(const TFont& a, const TFont& b) {
    return a.name_ == b.name_ && a.size_ == b.size_ && a.color_ == b.color_ &&
           a.charset_ == b.charset_ && a.style_ == b.style_;
  }

 private:
  std::string name_ = "MS Sans Serif";
  int size_ = 8;
  TColor color_ = clWindowText;
  std::uint8_t charset_ = DEFAULT_CHARSET;
  TFontStyles style_;
};

}  // namespace kvt
