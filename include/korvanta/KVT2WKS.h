// WK1 worksheet writer: the exported table as a worksheet in the record
// format of the DOS spreadsheets (opcode, length, body; little-endian), with a
// range record, then one record per cell. The WQ1 writer (KVT2WQ.h) shares
// the records and the cell rules and differs in the details held by
// TWorksheetDialect.
#pragma once

#include <cstdint>
#include <string>

#include "korvanta/SheetFile.h"

namespace kvt {

// What sets the WK1 and WQ1 files apart.
struct TWorksheetDialect {
  const char* name;  // in messages: "WK1", "WQ1"
  int maxRows;       // rows one file holds
  std::uint16_t version;
  std::uint8_t blankFormat, integerFormat, numberFormat, labelFormat;
  bool labelLengthByte;  // a length byte between the alignment prefix and the text
  // The DOS code page the readers of the format take labels in; ANSI text is
  // written in it (OEM text, with csASCII_MSDOS, stays as the caller chose).
  int labelCodePage;
  // Numbers carry the format of their value (fixed with the decimals their
  // text shows, or general) rather than numberFormat: a reader shows them
  // through it.
  bool numberFormatByValue;
};

class TKorvantaToWKS : public TKorvantaToSheetFile {
  KVT_CLASS_INFO
 public:
  // Rows one WK1 file holds: the row fields are 16-bit.
  static constexpr int kMaxRows = 65536;

  explicit TKorvantaToWKS(TComponent* owner);

  void GetDefaultExt(std::string& ext) override { ext = ".WK1"; }
  void WriteFileBegin() override;
  void WriteFileEnd() override;
  void WriteDimensions(int rowCount, int colCount) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;

 protected:
  TKorvantaToWKS(TComponent* owner, const TWorksheetDialect& dialect);

 private:
  const TWorksheetDialect& dialect_;
};

}  // namespace kvt
