/*
 * Converts between the component's byte strings, colours, fonts and alignments and their Qt
 * counterparts. Text passes through the ANSI code page, while file names use Qt's file name
 * encoding, so the two pairs of functions are not interchangeable. Colours can depend on a palette
 * and fonts on a base font, both given by the caller.
 */
#include "korvanta/ui/QtConvert.h"

#include <QFile>

#include "korvanta/CodePages.h"

namespace kvt {

QString ToQString(const std::string& ansi) {
  // 65001 is the code page number of UTF-8: the bytes then need no conversion through AnsiToUtf8.
  if (AnsiCodePage() == 65001) return QString::fromUtf8(ansi.data(), static_cast<qsizetype>(ansi.size()));
  return QString::fromStdString(AnsiToUtf8(ansi));
}

std::string FromQString(const QString& text) {
  if (AnsiCodePage() == 65001) return text.toStdString();
  return Utf8ToAnsi(text.toStdString());
}

QString FileNameToQString(const std::string& fileName) {
  return QFile::decodeName(QByteArray(fileName.data(), static_cast<qsizetype>(fileName.size())));
}

std::string FileNameFromQString(const QString& fileName) {
  return QFile::encodeName(fileName).toStdString();
}

namespace {
// The palette role that plays a system colour's part; -1 for none.
int PaletteRole(int index) {
  switch (index) {
    case 5: return QPalette::Base;              // clWindow
    case 8: return QPalette::Text;              // clWindowText
    case 13: return QPalette::Highlight;        // clHighlight
    case 14: return QPalette::HighlightedText;  // clHighlightText
    case 15: return QPalette::Button;           // clBtnFace
    case 16: return QPalette::Dark;             // clBtnShadow
    case 17: return QPalette::PlaceholderText;  // clGrayText
    case 18: return QPalette::ButtonText;       // clBtnText
    case 20: return QPalette::Light;            // clBtnHighlight
    case 21: return QPalette::Shadow;           // cl3DDkShadow
    case 22: return QPalette::Midlight;         // cl3DLight
    case 23: return QPalette::ToolTipText;      // clInfoText
    case 24: return QPalette::ToolTipBase;      // clInfoBk
    case 4: return QPalette::Window;            // clMenu
    case 7: return QPalette::WindowText;        // clMenuText
    case 12: return QPalette::Window;           // clAppWorkSpace
    default: return -1;
  }
}
}  // namespace

QColor ToQColor(TColor color, const QPalette& palette) {
  const auto c = static_cast<std::uint32_t>(color);
  // The high bit marks a system colour, with its index in the low byte: 0x80000005 gives index 5
  // and so the palette's Base colour.
  if (c & 0x80000000u) {
    int role = PaletteRole(static_cast<int>(c & 0xFF));
    if (role >= 0) return palette.color(static_cast<QPalette::ColorRole>(role));
  }
  // RGB colours, and system colours without a role: the platform's table.
  const auto rgb = static_cast<std::uint32_t>(ColorToRGB(color));
  // TColor keeps red in the low byte and blue in the third: 0x00336699 becomes red 0x99, green
  // 0x66, blue 0x33.
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
}

QFont ToQFont(const TFont& font, const QFont& base) {
  QFont f = base;
  static const TFont defaultFont;
  // A font still at the default name and size leaves the family and size of base in place; the
  // four style flags are taken over either way.
  if (font.Name() != defaultFont.Name() || font.Size() != defaultFont.Size()) {
    f.setFamily(ToQString(font.Name()));
    // Qt accepts only point sizes above zero, so another size keeps that of base.
    if (font.Size() > 0) f.setPointSize(font.Size());
  }
  f.setBold(font.Style().contains(fsBold));
  f.setItalic(font.Style().contains(fsItalic));
  f.setUnderline(font.Style().contains(fsUnderline));
  f.setStrikeOut(font.Style().contains(fsStrikeOut));
  return f;
}

Qt::Alignment ToQtAlignment(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace kvt
