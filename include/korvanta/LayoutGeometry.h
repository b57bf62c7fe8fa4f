// Where the cell-file driver puts every cell of one file part, and how large
// the part is: the one home of the layout rule. The driver builds a value when
// a part opens and writes every cell where it says; writers read it to map a
// position back to its column, and the worksheet writers to count the rows a
// part needs.
//
// Rows are counted as the driver counts them: R is the record row (the first
// record of a part has R = FirstRecordRow()), and each of the three layouts
// turns R and the visible-column index k into a cell position (ARow, ACol):
//
//   cells              columnar    reversed    tabular form
//   header line i      (i, 1)      (i, 1)      (i, 1)
//   title, column k    (H, k)      (k, H)      not written
//   blank row, col k   (R0-1, k)   (k, R0-1)   not written
//   record, column k   (R, k)      (k, R)      (V*R+k, 1), caption (V*R+k, 0)
//   footer line i      (F+i, 1)    (F+i, 1)    (F+i, 1)
//
// H is the number of header lines, V of visible columns, R0 the first record
// row and F the record row after the last record of the part.
#pragma once

#include <cstdint>

#include "korvanta/KVTEngine.h"

namespace kvt {

struct TCellPos {
  int Row = 0;
  int Col = 0;
  friend bool operator==(TCellPos, TCellPos) = default;
};

// The settings the geometry follows.
struct TLayoutSettings {
  TKVTLayout Layout = elColumnar;
  int HeaderLines = 0;
  int FooterLines = 0;
  int VisibleColumns = 0;
  bool AddTitle = false;             // the AddTitle setting
  bool CanAddTitle = true;           // the writer shows titles
  bool BlankRowAfterTitles = false;  // soBlankRowAfterCaptions
};

class TLayoutGeometry {
 public:
  TLayoutGeometry() = default;
  // A part that holds Records records.
  TLayoutGeometry(const TLayoutSettings& settings, int records);

  TKVTLayout Layout() const { return s_.Layout; }
  int HeaderLines() const { return s_.HeaderLines; }
  int FooterLines() const { return s_.FooterLines; }
  int VisibleColumns() const { return s_.VisibleColumns; }
  int Records() const { return records_; }

  // Whether the title row, and the blank row after it, are written.
  bool WritesTitleRow() const;
  bool WritesBlankRow() const;
  // Rows the titles take in the dimensions and in TotalRows: 0 without
  // AddTitle or when the writer shows no titles, else 1, or 2 with the blank
  // row (the tabular form counts them, though it writes no title row).
  int TitleRows() const;
  // R0, the row of the first record: the header lines, then the rows reserved
  // for titles whenever AddTitle is set (the writer and the layout aside).
  int FirstRecordRow() const;
  // The row reserved for the blank row after the titles (R0 - 1), or -1 when
  // none is reserved.
  int BlankRow() const;

  TCellPos HeaderCell(int line) const { return {line, 1}; }
  TCellPos TitleCell(int k) const;
  TCellPos BlankCell(int k) const;
  TCellPos RecordCell(int row, int k) const;
  // The caption cell before each value of the tabular form.
  TCellPos CaptionCell(int row, int k) const { return {s_.VisibleColumns * row + k, 0}; }
  // Footer line Line when the part's records end before record row Row.
  TCellPos FooterCell(int row, int line) const { return {row + line, 1}; }

  // The part's dimensions: Row is the row count, Col the column count.
  TCellPos Dimensions() const;
  // The column widths a part announces: one per visible column in the
  // columnar layout; otherwise ColumnWidthCount() columns of the widest width.
  bool WidestWidthEverywhere() const { return s_.Layout != elColumnar; }
  int ColumnWidthCount() const;

  // The visible column a data cell at (ARow, ACol) belongs to, or -1.
  int ColumnOf(int aRow, int aCol) const;

  // Rows (counted from 1) a part of Records records reaches, footer included.
  std::int64_t RowsFor(std::int64_t records) const;
  std::int64_t Rows() const { return RowsFor(records_); }

 private:
  TLayoutSettings s_;
  int records_ = 0;
};

}  // namespace kvt
