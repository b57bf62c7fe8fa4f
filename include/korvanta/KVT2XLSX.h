// .xlsx writer: an Office Open XML workbook, streamed.
//
// Rows go into the compressed sheet part as the driver writes them (only the
// row being written is held), so an export of any length runs in constant
// memory; the styles, the workbook and the relationships are written after
// the sheets, when every style the cells use is known. Text goes inline, in
// UTF-8 whatever the export's code page; numbers, dates, times and Booleans
// are typed cells, dates with the export's patterns as number formats.
// A sheet holds RowsPerSheet rows: the next rows go on a new sheet, with the
// header lines and titles repeated.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvanta/KVT2Cell.h"

namespace kvt {

namespace xlsx {
class ZipWriter;
}

class TKorvantaToXLSX : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  // The rows and columns one sheet holds.
  static constexpr int kMaxSheetRows = 1048576;
  static constexpr int kMaxSheetColumns = 16384;

  explicit TKorvantaToXLSX(TComponent* owner);
  ~TKorvantaToXLSX() override;

  std::string SheetName() const { return sheetName_; }
  void SetSheetName(const std::string& v) { sheetName_ = v; }
  bool FreezeTitles() const { return freezeTitles_; }
  void SetFreezeTitles(bool v) { freezeTitles_ = v; }
  bool AutoFilter() const { return autoFilter_; }
  void SetAutoFilter(bool v) { autoFilter_ = v; }
  int RowsPerSheet() const { return rowsPerSheet_; }
  void SetRowsPerSheet(int v) { rowsPerSheet_ = v; }

  void GetDefaultExt(std::string& ext) override { ext = ".XLSX"; }
  void BeforeExecute() override;
  void AfterExecute() override;
  void WriteFileBegin() override;
  void WriteColumnWidth(int index, int width) override;
  void WriteCell(TField* field, TCellType cellType, int aRow, int aCol, const std::string& text,
                 TAlignment alignment, const TFont* font, TColor color) override;
  void WriteFileEnd() override;

  // "A1" names: column 0 is "A", 26 is "AA".
  static std::string ColumnName(int col);
  // Text (UTF-8) as XML character data: markup characters as entities,
  // control characters and invalid bytes in the forms readers take back.
  static void AppendXmlText(std::string& out, std::string_view utf8);
  // The name of sheet Number (1, 2, ...) of a run whose first sheet is Name:
  // a name ending in a number counts on from it (Sheet1, Sheet2), another
  // gets the number after a space (Orders, Orders 2).
  static std::string NumberedSheetName(const std::string& name, int number);

 private:
  struct Cell {
    int col;
    std::string body;  // everything after the cell's reference
  };
  struct Style {
    int numFmt;
    std::string font;  // the <font> element, empty for the default font
    std::uint32_t fill;  // 0xRRGGBB + 1, 0 for none
    std::uint8_t align;
    auto operator<=>(const Style&) const = default;
  };

  void CheckSettings() const;
  int StyleIndex(const Style& style);
  int NumberFormatId(TCellType type);
  std::string CurrencyFormat() const;
  void FlushRowsBefore(int aRow);
  void EmitRow(int aRow, std::vector<Cell>& cells, bool repeated);
  void BeginSheet();
  void EndSheet();
  void WriteWorkbookParts();
  std::string ToUtf8(std::string_view text) const;

  std::string sheetName_ = "Sheet1";
  bool freezeTitles_ = false;
  bool autoFilter_ = false;
  int rowsPerSheet_ = kMaxSheetRows;

  std::unique_ptr<xlsx::ZipWriter> zip_;
  std::vector<int> widths_;  // by column, 0 when none was given
  std::map<int, std::vector<Cell>> pending_;  // rows not yet written
  std::vector<std::pair<int, std::vector<Cell>>> repeatRows_;  // header and title rows
  std::map<Style, int> styles_;
  std::vector<const Style*> styleOrder_;
  std::vector<std::string> numFmts_;  // custom formats, ids from 164
  int dateFmt_ = -1, timeFmt_ = -1, dateTimeFmt_ = -1, currencyFmt_ = -1;
  std::vector<std::string> sheetNames_;
  std::vector<std::string> filterRanges_;  // by sheet, empty for none
  bool sheetOpen_ = false;
  int sheetRow_ = 0;    // rows written on the current sheet
  int lastRow_ = -1;    // the driver row written last
  int filterFirstRow_ = -1;
  std::string buffer_;  // sheet XML waiting for the compressor
};

}  // namespace kvt
