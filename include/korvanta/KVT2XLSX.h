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

// The settings a workbook adds to the shared ones. The writer has them as
// its properties; the wizard keeps a set of its own for the writer it runs.
struct TKVTWorkbookSettings {
  static constexpr int kMaxSheetRows = 1048576;

  std::string SheetName = "Sheet1";
  bool FreezeTitles = false;
  bool AutoFilter = false;
  int RowsPerSheet = kMaxSheetRows;

  // The [XLSX] section of a specification file, and its reading: a key the
  // file lacks, or a row count outside 1..1,048,576, keeps the setting.
  TKorvantaBaseComponent::TSpecificationSection Specification() const;
  void ReadSpecification(const TKorvantaBaseComponent::TSpecificationValue& value);
  bool operator==(const TKVTWorkbookSettings&) const = default;
};

class TKorvantaToXLSX : public TKorvantaToCellFile {
  KVT_CLASS_INFO
 public:
  // The rows and columns one sheet holds.
  static constexpr int kMaxSheetRows = TKVTWorkbookSettings::kMaxSheetRows;
  static constexpr int kMaxSheetColumns = 16384;

  explicit TKorvantaToXLSX(TComponent* owner);
  ~TKorvantaToXLSX() override;

  std::string SheetName() const { return workbook_.SheetName; }
  void SetSheetName(const std::string& v) { workbook_.SheetName = v; }
  bool FreezeTitles() const { return workbook_.FreezeTitles; }
  void SetFreezeTitles(bool v) { workbook_.FreezeTitles = v; }
  bool AutoFilter() const { return workbook_.AutoFilter; }
  void SetAutoFilter(bool v) { workbook_.AutoFilter = v; }
  int RowsPerSheet() const { return workbook_.RowsPerSheet; }
  void SetRowsPerSheet(int v) { workbook_.RowsPerSheet = v; }
  const TKVTWorkbookSettings& Workbook() const { return workbook_; }
  void SetWorkbook(const TKVTWorkbookSettings& v) { workbook_ = v; }

  void Assign(const TPersistent& source) override;
  TSpecificationSection FormatSpecification() const override { return workbook_.Specification(); }
  void ReadFormatSpecification(const TSpecificationValue& value) override {
    workbook_.ReadSpecification(value);
  }

  void GetDefaultExt(std::string& ext) override { ext = ".XLSX"; }
  bool ShowsBinaryAsGridText() const override { return true; }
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
  std::string& CellBody(int aRow, int aCol);
  void FlushRow();
  const std::string& ColumnRef(int col);
  void EmitRow(int aRow, Cell* cells, std::size_t count, bool repeated);
  std::string_view CellTextUtf8(std::string_view text);
  void BeginSheet();
  int NextSheetRow();
  void EndSheet();
  void WriteWorkbookParts();
  std::string ToUtf8(std::string_view text) const;

  TKVTWorkbookSettings workbook_;

  std::unique_ptr<xlsx::ZipWriter> zip_;
  std::vector<int> widths_;  // by column, 0 when none was given
  std::map<int, std::vector<Cell>> pending_;  // rows of the reversed layout
  std::vector<Cell> row_;        // the row being assembled, its first rowCells_ in use
  std::size_t rowCells_ = 0;
  int rowNumber_ = -1;           // its driver row
  std::vector<std::string> columnNames_;  // "A", "B", ... by column, as used
  std::vector<std::pair<Style, int>> styleCache_;  // by column: the style used last
  std::string value_, ownText_, utf8_;  // scratch of WriteCell, kept for its storage
  std::vector<std::pair<int, std::vector<Cell>>> repeatRows_;  // header and title rows
  std::map<Style, int> styles_;
  std::vector<const Style*> styleOrder_;
  std::vector<std::string> numFmts_;  // custom formats, ids from 164
  int dateFmt_ = -1, timeFmt_ = -1, dateTimeFmt_ = -1, currencyFmt_ = -1;
  std::vector<std::string> sheetNames_;
  std::vector<std::string> filterRanges_;  // by sheet, empty for none
  bool sheetOpen_ = false;
  int sheetRow_ = 0;    // rows of the current sheet written or passed over
  int lastRow_ = -1;    // the driver row written last
  int filterFirstRow_ = -1;
  std::string buffer_;  // sheet XML waiting for the compressor
};

}  // namespace kvt
