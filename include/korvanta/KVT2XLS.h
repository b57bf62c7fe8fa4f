// Worksheet writer: the exported table as one native worksheet stream of
// BIFF records (no compound-document container), written record by record.
// Text is 8-bit in the single code page the CODEPAGE record after the
// beginning of the file names (the legacy code page when the engine's text
// is UTF-8, which these records cannot hold).
// Cells carry a format index into the 36 FORMAT records at the start of the
// file and, with soColorsFonts, a font index into a table of at most four
// fonts. Readers show a cell's format and font through its XF: each
// combination of font, format and alignment the cells use gets an XF record,
// written (with the FONT record of a new font) just before the first cell
// that names it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

  // Writes one FONT record for Font (and its colour) to the output.
  virtual void WriteFontRecord(const TFont& font);
  // Writes one FORMAT record with the given number format to the output.
  virtual void WriteFormatRecord(const std::string& format);

  // The 36 number formats every file starts with, under the settings in force.
  std::vector<std::string> NumberFormats() const;
  // A date-time pattern of the export ("DD.MM.YYYY HH:NN") in the
  // spreadsheet's format syntax ("dd\.mm\.yyyy hh:mm"); "/" and ":" stand for
  // the separators in force.
  static std::string SpreadsheetDateFormat(std::string_view pattern);
  // The number format that shows a date, time or date-time cell as the
  // export writes its text, under the settings in force.
  static std::string CellNumberFormat(TCellType type);

 private:
  // The font index of Font in this file's font table, adding it while there
  // is room; -1 when there is no font or the table is full.
  int GetFontIndex(const TFont* font);
  // The XF of a font, format and alignment, writing its record (and that of
  // font 0) when the file has none yet.
  int GetXFIndex(int fontIndex, std::uint8_t format, std::uint8_t align);
  void AddFont(const TFont& font);
  void EnsureFirstFont();

  struct XFKey {
    int font;
    std::uint8_t format, align;
    bool operator==(const XFKey&) const = default;
  };

  std::uint8_t biffLevel_ = 3;
  int codePage_ = 1252;  // of the file's text, named by its CODEPAGE record
  std::vector<TFont> fontTable_;
  std::vector<XFKey> xfTable_;  // this file's XF records, in order
};

}  // namespace kvt
