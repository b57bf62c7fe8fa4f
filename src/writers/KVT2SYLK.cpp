// SYLK writer. Records are separated by CR LF and their fields by ";", so a
// value doubles every ";" (the format's own escape) and writes a line break
// as ESC " :"; quotes inside a value stay as they are, since readers take the
// value up to the last quote of its field.
#include "korvanta/KVT2SYLK.h"

#include "korvanta/KVTUtils.h"

namespace kvt {


const TClassInfo* TKorvantaToSYLK::StaticClassInfo() {
  static const TClassInfo info{"TKorvantaToSYLK", TKorvantaToCellFile::StaticClassInfo(), {}};
  return &info;
}

TKorvantaToSYLK::TKorvantaToSYLK(TComponent* owner) : TKorvantaToCellFile(owner) {
  SetTableType(teSYLK);
}

std::string TKorvantaToSYLK::EscapeValue(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ';') {
      out += ";;";
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\x1b :";
    } else {
      out += c;
    }
  }
  return out;
}

void TKorvantaToSYLK::WriteString(std::string_view text) {
  TKorvantaToCellFile::WriteString(text);
  TKorvantaToCellFile::WriteString("\r\n");
}

void TKorvantaToSYLK::WriteFileBegin() {
  TKorvantaToCellFile::WriteFileBegin();
  WriteString("ID;P" + EscapeValue(KeyGenerator()) + ";N;E");
}

void TKorvantaToSYLK::WriteDimensions(int rowCount, int colCount) {
  TKorvantaToCellFile::WriteDimensions(rowCount, colCount);
  record_ = "B;Y";
  AppendInt(record_, rowCount + 1);
  record_ += ";X";
  AppendInt(record_, colCount + 1);
  WriteString(record_);
}

void TKorvantaToSYLK::WriteColumnWidth(int index, int width) {
  TKorvantaToCellFile::WriteColumnWidth(index, width);
  record_ = "F;W";
  AppendInt(record_, index + 1);
  record_ += ' ';
  AppendInt(record_, index + 1);
  record_ += ' ';
  AppendInt(record_, width);
  WriteString(record_);
}

void TKorvantaToSYLK::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                                const std::string& text, TAlignment alignment, const TFont* font,
                                TColor color) {
  TKorvantaToCellFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  record_ = "C;Y";
  AppendInt(record_, aRow + 1);
  record_ += ";X";
  AppendInt(record_, aCol + 1);
  record_ += ";K\"";
  record_ += EscapeValue(text);
  record_ += '"';
  WriteString(record_);
  switch (alignment) {
    case taRightJustify: WriteString("F;FG0R"); break;
    case taCenter: WriteString("F;FG0C"); break;
    default: WriteString("F;FG0L"); break;
  }
}

void TKorvantaToSYLK::WriteFileEnd() {
  TKorvantaToCellFile::WriteFileEnd();
  WriteString("E");
}

}  // namespace kvt
