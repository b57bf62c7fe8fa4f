// DIF writer: the TABLE, VECTORS, TUPLES and DATA header items, then one
// tuple per row whose values are all string values, then the end of data.
// DIF names no code page; LibreOffice takes it as Windows-1252, gnumeric as
// ISO 8859-1, so the text is written in ISO 8859-1, which both read back
// alike (OEM text, with csASCII_MSDOS, stays as it is).
#pragma once

#include "korvanta/KVT2Cell.h"

namespace kvt {

class TKorvantaToDIF : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  bool ShowsBinaryAsGridText() const override { return true; }
  explicit TKorvantaToDIF(TComponent* owner);

  void GetDefaultExt(std::string& ext) override { ext = ".DIF"; }
  void WriteFileBegin() override;
  void WriteDimensions(int rowCount, int colCount) override;
  void WriteRowBegin(bool isCaptionRow) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void WriteFileEnd() override;

  // A text as a quoted DIF string value, quotes inside doubled.
  static std::string QuoteString(std::string_view text);

  // The code page DIF readers take the file in.
  static constexpr int kReaderCodePage = 28591;

 private:
  // Text of the code page From in the file's code page.
  std::string FileText(std::string_view text, int from) const;

  std::string item_;  // reused for every value
};

}  // namespace kvt
