// DIF writer. Every item is a type or topic line, a numeric line and a string
// line; all cells are string values in the order the driver sends them.
// Quotes inside a value are doubled so that the string ends where it should.
// A string value is one line: DIF has no way to write a line break inside
// one that readers agree on, so each line break (CR LF, LF or CR) becomes a
// space.
#include "korvanta/KVT2DIF.h"

#include "korvanta/CodePages.h"
#include "korvanta/KVTUtils.h"

namespace kvt {


const TClassInfo* TKorvantaToDIF::StaticClassInfo() {
  static const TClassInfo info{"TKorvantaToDIF", TKorvantaToCellFile::StaticClassInfo(), {}};
  return &info;
}

TKorvantaToDIF::TKorvantaToDIF(TComponent* owner) : TKorvantaToCellFile(owner) {
  SetTableType(teDIF);
}

std::string TKorvantaToDIF::QuoteString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
      continue;
    }
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string TKorvantaToDIF::FileText(std::string_view text, int from) const {
  const int to = CharacterSet() == csASCII_MSDOS ? OEMCodePage() : kReaderCodePage;
  return ConvertCodePage(text, from, to);
}

void TKorvantaToDIF::WriteFileBegin() {
  TKorvantaToCellFile::WriteFileBegin();
  WriteString("TABLE\r\n0,1\r\n" + QuoteString(FileText(KeyGenerator(), AnsiCodePage())) +
              "\r\n");
}

void TKorvantaToDIF::WriteDimensions(int rowCount, int colCount) {
  TKorvantaToCellFile::WriteDimensions(rowCount, colCount);
  item_ = "VECTORS\r\n0,";
  AppendInt(item_, colCount + 1);
  item_ += "\r\n\"\"\r\nTUPLES\r\n0,";
  AppendInt(item_, rowCount + 1);
  item_ += "\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n";
  WriteString(item_);
}

void TKorvantaToDIF::WriteRowBegin(bool isCaptionRow) {
  TKorvantaToCellFile::WriteRowBegin(isCaptionRow);
  WriteString("-1,0\r\nBOT\r\n");
}

void TKorvantaToDIF::WriteCell(TField* field, TCellType cellType, int aRow, int aCol,
                               const std::string& text, TAlignment alignment, const TFont* font,
                               TColor color) {
  TKorvantaToCellFile::WriteCell(field, cellType, aRow, aCol, text, alignment, font, color);
  item_ = "1,0\r\n";
  item_ += QuoteString(FileText(text, TextCodePage()));
  item_ += "\r\n";
  WriteString(item_);
}

void TKorvantaToDIF::WriteFileEnd() {
  TKorvantaToCellFile::WriteFileEnd();
  WriteString("-1,0\r\nEOD\r\n");
}

}  // namespace kvt
