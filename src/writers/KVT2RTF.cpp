// RTF writer. Only the first line goes straight to the file; everything after
// it is collected in the body buffer (in memory up to a few megabytes, then
// in a temporary file), so that the font and colour tables, known only when
// the last cell is written, can precede it. Every text is
// escaped by RTF's own rules, so no value can end a group or start a control
// word.
#include "korvanta/KVT2RTF.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "korvanta/CodePages.h"
#include "korvanta/Encoding.h"

namespace kvt {

const TClassInfo* TKorvantaToRTF::StaticClassInfo() {
  static const TClassInfo info{"TKorvantaToRTF", TKorvantaToCellFile::StaticClassInfo(), {}};
  return &info;
}

TKorvantaToRTF::TKorvantaToRTF(TComponent* owner) : TKorvantaToCellFile(owner) {
  SetTableType(teRTF);
}

TKorvantaToRTF::~TKorvantaToRTF() = default;

// ----------------------------------------------------------------- escaping

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHexEscape(std::string& out, unsigned char c) {
  out += "\\'";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// \uN takes a signed 16-bit number; after it comes what a reader that does
// not know \u shows (\uc1 says it is one character): the character in the
// document's code page (\ansicpg) when it has one there, else "?". Either
// goes as \'hh: some readers take a plain "?" and the letters after it for
// one word and skip them all.
void AppendUnicode(std::string& out, char32_t ch, std::string_view utf8, int fallbackPage) {
  auto one = [&out](unsigned unit) {
    out += "\\u";
    AppendInt(out, static_cast<std::int16_t>(static_cast<std::uint16_t>(unit)));
  };
  if (ch > 0xFFFF) {
    ch -= 0x10000;
    one(0xD800 + (ch >> 10));
    AppendHexEscape(out, '?');
    one(0xDC00 + (ch & 0x3FF));
    AppendHexEscape(out, '?');
    return;
  }
  one(ch);
  std::string fallback;
  const bool oneByte = TryConvertCodePage(utf8, CP_UTF8, fallbackPage, fallback) &&
                       fallback.size() == 1 && static_cast<unsigned char>(fallback[0]) >= 0x80;
  AppendHexEscape(out, oneByte ? static_cast<unsigned char>(fallback[0]) : '?');
}

}  // namespace

std::string TKorvantaToRTF::EscapeText(std::string_view text) {
  return EscapeText(text, AnsiCodePage());
}

std::string TKorvantaToRTF::EscapeText(std::string_view text, int codePage) {
  std::string out;
  out.reserve(text.size() + 8);
  const bool utf8 = codePage == CP_UTF8;
  const int fallbackPage = LegacyCodePageFor(codePage);
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\\line ";
      ++i;
    } else if (c == '\t') {
      out += "\\tab ";
      ++i;
    } else if (c < 32) {
      AppendHexEscape(out, c);
      ++i;
    } else if (c < 128) {
      out += static_cast<char>(c);
      ++i;
    } else if (utf8) {
      const std::size_t start = i;
      const char32_t ch = NextUtf8Char(text, i);
      AppendUnicode(out, ch, text.substr(start, i - start), fallbackPage);
    } else {
      AppendHexEscape(out, c);
      ++i;
    }
  }
  return out;
}

// ------------------------------------------------------------------- output

void TKorvantaToRTF::WriteString(std::string_view text) {
  if (toBuffer_)
    body_.Append(text);
  else
    TKorvantaToCellFile::WriteString(text);
}

void TKorvantaToRTF::WriteFileBegin() {
  fonts_.clear();
  colors_.clear();
  body_.Clear();
  toBuffer_ = false;
  // The document's code page: the text's own, or the legacy code page when
  // the text is UTF-8 (every character above 127 is then a \u word).
  std::string head = "{\\rtf1\\ansi\\ansicpg";
  AppendInt(head, LegacyCodePageFor(TextCodePage()));
  head += "\\uc1\r\n";
  WriteString(head);
  toBuffer_ = true;
  const std::string key =
      EscapeText(ConvertCodePage(KeyGenerator(), AnsiCodePage(), TextCodePage()), TextCodePage());
  WriteString("{\\info{\\operator " + key + "}}\r\n");
  WriteString("{\\header \\pard\\plain {" + key + " \\par }}\r\n");
  TKorvantaToCellFile::WriteFileBegin();
}

void TKorvantaToRTF::WriteDimensions(int rowCount, int colCount) {
  TKorvantaToCellFile::WriteDimensions(rowCount, colCount);
  columnWidths_.assign(static_cast<std::size_t>(std::max(colCount, 0)), 0);
}

void TKorvantaToRTF::WriteColumnWidth(int index, int width) {
  TKorvantaToCellFile::WriteColumnWidth(index, width);
  if (index >= 0 && index < static_cast<int>(columnWidths_.size()))
    columnWidths_[static_cast<std::size_t>(index)] = width * 13;
}

namespace {
// The text width of the page readers give a document that names none:
// Letter (12,240 twips) less the default margins of 1,800 twips each side.
constexpr long long kTextWidth = 12240 - 2 * 1800;
}  // namespace

void TKorvantaToRTF::WriteDataBegin() {
  TKorvantaToCellFile::WriteDataBegin();
  toBuffer_ = true;
  std::string row = "\\par\r\n\\trowd\\trql\\trgaph0\\trleft36\r\n";
  // A table wider than the page's text is scaled to it by the rule of the
  // word-processor target: every column but the last entry (the driver's
  // extra one) in proportion, so that readers neither cut it at the page's
  // edge nor squeeze single columns until numbers break.
  std::vector<long long> cells;
  for (int w : columnWidths_) cells.push_back(20LL * w + 10);
  if (cells.size() >= 2) {
    long long total = 0;
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) total += cells[i];
    const long long room = kTextWidth - 36 - cells.back();
    if (total > room)
      for (std::size_t i = 0; i + 1 < cells.size(); ++i) cells[i] = cells[i] * room / total;
  }
  long long position = 36;
  for (long long cell : cells) {
    position += cell;
    row += "\\clbrdrl\\brdrth \\clbrdrr\\brdrth \\clbrdrt\\brdrth \\clbrdrb\\brdrth \\cellx";
    AppendInt(row, position);
    row += "\r\n";
  }
  WriteString(row);
}

void TKorvantaToRTF::WriteRowBegin(bool) {}

int TKorvantaToRTF::FontNumber(const std::string& name) {
  for (std::size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i] == name) return static_cast<int>(i);
  fonts_.push_back(name);
  return static_cast<int>(fonts_.size()) - 1;
}

int TKorvantaToRTF::ColorNumber(TColor rgb) {
  for (std::size_t i = 0; i < colors_.size(); ++i)
    if (colors_[i] == rgb) return static_cast<int>(i) + 1;
  colors_.push_back(rgb);
  return static_cast<int>(colors_.size());
}

void TKorvantaToRTF::WriteCell(TField* field, TCellType, int, int, const std::string& text,
                               TAlignment alignment, const TFont* font, TColor color) {
  toBuffer_ = true;
  if (!InData()) {
    WriteString(EscapeText(text, TextCodePage()));
    return;
  }
  cell_ = "\\pard\\intbl\\li30\\ri30";
  if (alignment == taRightJustify)
    cell_ += "\\qr";
  else if (alignment == taCenter)
    cell_ += "\\qc";
  if (field && field->IsBlob() && field->BlobType() == ftGraphic && !field->IsNull()) {
    WriteString(cell_);
    WritePicture(field);
    return;
  }
  cell_ += '{';
  if (Options().contains(soColorsFonts)) {
    if (font) {
      cell_ += "\\f";
      AppendInt(cell_, FontNumber(font->Name()));
      cell_ += "\\fs";
      AppendInt(cell_, font->Size() * 2);
      if (font->Style().contains(fsItalic)) cell_ += "\\i";
      if (font->Style().contains(fsBold)) cell_ += "\\b";
      if (font->Style().contains(fsUnderline)) cell_ += "\\ul";
    }
    TColor background = ColorToRGB(color);
    if (background != clWhite) {
      cell_ += "\\highlight";
      AppendInt(cell_, ColorNumber(background));
    }
    if (font) {
      TColor foreground = ColorToRGB(font->Color());
      if (foreground != clWhite) {
        cell_ += "\\cf";
        AppendInt(cell_, ColorNumber(foreground));
      }
    }
  }
  cell_ += ' ';
  cell_ += EscapeText(text, TextCodePage());
  cell_ += "}\\cell";
  WriteString(cell_);
}

// A picture that cannot be shown leaves its cell empty rather than ending the
// export: metafiles are embedded as they are, raster pictures and icons are
// drawn into a metafile, anything else (unknown or damaged data) is skipped.
void TKorvantaToRTF::WritePicture(TField* field) {
  const std::string data = field->AsString();
  bool written = false;
  try {
    written = WriteMetafile(data);
    if (!written) {
      TPictureInfo info = IdentifyPicture(data);
      if (info.Format != pfWMF && info.Format != pfEMF && info.Format != pfUnknown) {
        std::string wmf = BuildPlaceableDIBMetafile(DecodePicture(data));
        written = WriteMetafile(wmf);
      }
    }
  } catch (const EConvertError&) {
    written = false;
  }
  WriteString(written ? "}\\cell" : "{ }\\cell");
}

// Writes the picture group of a metafile without its closing brace; false
// (nothing written) for data that is not a metafile whose size is known.
bool TKorvantaToRTF::WriteMetafile(const std::string& data) {
  auto hundredthsOfMm = [](long long units, long long perInch) {
    return static_cast<int>((std::llabs(units) * 2540 + perInch / 2) / perInch);
  };
  TPictureInfo info = IdentifyPicture(data);
  std::string head;
  std::string_view body;
  std::string placed;
  if (info.Format == pfEMF) {
    // The frame is given in hundredths of a millimetre already.
    auto at = [&data](std::size_t offset) -> long long {
      return static_cast<std::int32_t>(GetLE32(data.data() + offset));
    };
    long long w = at(32) - at(24), h = at(36) - at(28);
    if (w <= 0 || h <= 0) {
      if (info.Width <= 0 || info.Height <= 0) return false;
      w = hundredthsOfMm(info.Width, 96);
      h = hundredthsOfMm(info.Height, 96);
    }
    head = "{\\pict\\emfblip\\picw";
    AppendInt(head, w);
    head += "\\pich";
    AppendInt(head, h);
    body = data;
  } else if (info.Format == pfWMF) {
    if (GetLE32(data.data()) != 0x9AC6CDD7u) {
      if (info.Width <= 0 || info.Height <= 0) return false;
      placed = PlaceableMetafile(data, info.Width, info.Height);
    }
    const std::string& wmf = placed.empty() ? data : placed;
    // Size from the placeable header: bounds in units of which Inch make an inch.
    const int inch = std::max<int>(GetLE16(wmf.data() + 14), 1);
    const int width = static_cast<std::int16_t>(GetLE16(wmf.data() + 10)) -
                      static_cast<std::int16_t>(GetLE16(wmf.data() + 6));
    const int height = static_cast<std::int16_t>(GetLE16(wmf.data() + 12)) -
                       static_cast<std::int16_t>(GetLE16(wmf.data() + 8));
    head = "{\\pict\\wmetafile8\\picw";
    AppendInt(head, hundredthsOfMm(width, inch));
    head += "\\pich";
    AppendInt(head, hundredthsOfMm(height, inch));
    body = std::string_view(wmf).substr(22);
  } else {
    return false;
  }
  // No goal size: readers then show the picture at its own size (picw, pich).
  head += "\\picwgoal0\\pichgoal0";
  head += "\r\n\\bin";
  AppendInt(head, static_cast<std::int64_t>(body.size()));
  head += ' ';
  WriteString(head);
  WriteString(body);
  return true;
}

void TKorvantaToRTF::WriteRowEnd(bool) {
  toBuffer_ = true;
  WriteString(InData() ? "\\row\r\n" : " \\par\r\n");
}

void TKorvantaToRTF::WriteDataEnd() {
  toBuffer_ = true;
  WriteString("\\pard\r\n");
  TKorvantaToCellFile::WriteDataEnd();
}

// A table group: entries appended to Line, which is written and started anew
// before an entry that would take it past 254 characters.
void TKorvantaToRTF::WriteTable(std::string line, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    if (line.size() + entry.size() > 254) {
      WriteString(line + "\r\n");
      line = entry;
    } else {
      line += entry;
    }
  }
  WriteString(line + "}\r\n");
}

void TKorvantaToRTF::WriteFileEnd() {
  toBuffer_ = true;
  WriteString("\\par}");
  toBuffer_ = false;
  std::vector<std::string> entries;
  for (std::size_t k = 0; k < fonts_.size(); ++k) {
    std::string entry = "{\\f";
    AppendInt(entry, static_cast<std::int64_t>(k));
    entry += ' ';
    entry += EscapeText(ConvertCodePage(fonts_[k], AnsiCodePage(), TextCodePage()),
                        TextCodePage());
    entry += '}';
    entries.push_back(std::move(entry));
  }
  WriteTable("{\\fonttbl", entries);
  entries.clear();
  for (TColor rgb : colors_) {
    std::string entry = "\\red";
    AppendInt(entry, rgb & 0xFF);
    entry += "\\green";
    AppendInt(entry, (rgb >> 8) & 0xFF);
    entry += "\\blue";
    AppendInt(entry, (rgb >> 16) & 0xFF);
    entry += ';';
    entries.push_back(std::move(entry));
  }
  WriteTable("{\\colortbl;", entries);
  body_.CopyTo([this](std::string_view bytes) { TKorvantaToCellFile::WriteString(bytes); });
  body_.Clear();
  fonts_.clear();
  colors_.clear();
  TKorvantaToCellFile::WriteFileEnd();
}

}  // namespace kvt
