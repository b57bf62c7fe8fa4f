// Text writer: delimited (separator, optional qualifier) or fixed-width cells.
#pragma once

#include <array>
#include <vector>

#include "korvanta/KVT2Cell.h"

namespace kvt {

enum TKVTTextQualifying : std::uint8_t { tqAny = 0, tqStringOnly = 1, tqNoNumber = 2 };
const TTypeInfo* TypeInfoTextQualifying();

class TKorvantaToText : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  explicit TKorvantaToText(TComponent* owner);

  TKVTTextQualifying TextQualifying() const { return textQualifying_; }
  void SetTextQualifying(TKVTTextQualifying v) { textQualifying_ = v; }

  int GetMappingKind() override { return Fixed() ? 1 : 2; }
  void GetDefaultExt(std::string& ext) override { ext = Fixed() ? ".TXT" : ".CSV"; }
  bool CanMergeData() override { return true; }
  void GetFieldText(TField* field, std::string& text) override;
  void WriteDimensions(int rowCount, int colCount) override;
  void WriteColumnWidth(int index, int width) override;
  void WriteRowEnd(bool isCaptionRow) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;

 protected:
  // Whether a cell is enclosed in the qualifier.
  bool Qualifies(TField* field, TCellType cellType) const;
  bool BreaksOut(const std::string& cell) const;
  bool SplitsRecord(const std::string& cell) const;
  bool HoldsBreak(const std::string& cell, char qualifier) const;
  bool NeedsFormulaEscape(TField* field, TCellType cellType, const std::string& text) const;

 private:
  TKVTTextQualifying textQualifying_ = tqStringOnly;
  std::vector<int> columnWidths_;
  std::string cell_;    // reused for every cell
  std::string padded_;  // the fixed-width form of a cell, reused
  std::string escaped_; // a cell with the quote that keeps it from being a formula, reused
  // The characters that make a cell break out of its place (HoldsBreak), for
  // the separator and qualifier they were made for.
  mutable std::array<bool, 256> breaks_{};
  mutable char breaksSeparator_ = '\0', breaksQualifier_ = '\0';
  mutable bool breaksReady_ = false;
};

}  // namespace kvt
