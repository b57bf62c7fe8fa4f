// DIF writer: the TABLE, VECTORS, TUPLES and DATA header items, then one
// tuple per row whose values are all string values, then the end of data.
#pragma once

#include "korvanta/KVT2Cell.h"

namespace kvt {

class TKorvantaToDIF : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  // A picture or blob is shown as a grid shows it, never as its bytes.
  void GetFieldText(TField* field, std::string& text) override;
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

 private:
  std::string item_;  // reused for every value
};

}  // namespace kvt
