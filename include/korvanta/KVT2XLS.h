// Worksheet writer: the exported table as one native worksheet stream of
// BIFF records (no compound-document container), written record by record.
// Cells carry a format index into the 36 FORMAT records at the start of the
// file and, with soColorsFonts, a font index into a table of at most four
// fonts whose FONT records close the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korvanta/SheetFile.h"

namespace kvt {

class TKorvantaToXLS : public TKorvantaToSheetFile {
  KVT_CLASS_INFO
 public:
  // Rows one worksheet file holds: the row fields are 16-bit, and the readers
  // of this record set stop at 16,384 rows (one drops the rest silently).
  static constexpr int kMaxRows = 16384;
  // Fonts one file can reference (two bits of the cell attributes).
  static constexpr int kMaxFonts = 4;

  explicit TKorvantaToXLS(TComponent* owner);
  ~TKorvantaToXLS() override;

  std::uint8_t BIFFLevel() const { return biffLevel_; }

  void GetDefaultExt(std::string& ext) override { ext = ".XLS"; }
  void BeforeExecute() override;
  void AfterExecute() override;
  void WriteFileBegin() override;
  void WriteFileEnd() override;
  void WriteDimensions(int rowCount, int colCount) override;
  void WriteColumnWidth(int index, int width) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;

  // Appends one FONT record for Font to the font-record buffer.
  virtual void WriteFontRecord(const TFont& font);
  // Writes one FORMAT record with the given number format to the output.
  virtual void WriteFormatRecord(const std::string& format);

  // The 36 number formats every file starts with, under the settings in force.
  static std::vector<std::string> NumberFormats();

 private:
  // The font index of Font in this file's font table, adding it while there
  // is room; -1 when there is no font or the table is full.
  int GetFontIndex(const TFont* font);

  std::uint8_t biffLevel_ = 3;
  std::vector<TFont> fontTable_;
  std::unique_ptr<TMemoryStream> fontRecords_;
};

}  // namespace kvt
