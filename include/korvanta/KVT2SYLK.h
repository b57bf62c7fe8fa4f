// SYLK writer: identification, bounds and column-width records, then two
// records per cell (the value as text and its alignment format), then the end
// record. Every cell is a text value, whatever its type.
#pragma once

#include "korvanta/KVT2Cell.h"

namespace kvt {

class TKorvantaToSYLK : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  bool ShowsBinaryAsGridText() const override { return true; }
  explicit TKorvantaToSYLK(TComponent* owner);

  void GetDefaultExt(std::string& ext) override { ext = ".SLK"; }
  // Every record is one line.
  void WriteString(std::string_view text) override;
  void WriteFileBegin() override;
  void WriteDimensions(int rowCount, int colCount) override;
  void WriteColumnWidth(int index, int width) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void WriteFileEnd() override;

  // A text as the inside of a K"..." value: semicolons doubled, line breaks
  // as the escape sequence readers turn back into a line break.
  static std::string EscapeValue(std::string_view text);

 private:
  std::string record_;  // reused for every record
};

}  // namespace kvt
