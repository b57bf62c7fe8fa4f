/*
 * Works out which cell of the target grid holds each title and record, and how large the grid
 * gets. Columnar puts a record on a row, reversed columnar swaps rows and columns, and tabular
 * form gives every column of every record a row of its own. The answers are computed on request
 * from the settings and the record count; FirstRecordRow is the base that the blank row and the
 * row totals build on.
 */
#include "korvanta/LayoutGeometry.h"

#include <algorithm>

namespace kvt {

TLayoutGeometry::TLayoutGeometry(const TLayoutSettings& settings, int records)
    : s_(settings), records_(std::max(records, 0)) {}

bool TLayoutGeometry::WritesTitleRow() const {
  return s_.AddTitle && s_.CanAddTitle && s_.Layout != elTabularForm;
}

bool TLayoutGeometry::WritesBlankRow() const {
  return WritesTitleRow() && s_.BlankRowAfterTitles;
}

int TLayoutGeometry::TitleRows() const {
  if (!s_.AddTitle || !s_.CanAddTitle) return 0;
  return s_.BlankRowAfterTitles ? 2 : 1;
}

// Rows are reserved by AddTitle alone; CanAddTitle and the layout do not move the records. With 3
// header lines, titles and a blank row, titles are at 3, the blank row at 4 and records from 5.
int TLayoutGeometry::FirstRecordRow() const {
  if (!s_.AddTitle) return s_.HeaderLines;
  return s_.HeaderLines + (s_.BlankRowAfterTitles ? 2 : 1);
}

// -1 means that there is no blank row.
int TLayoutGeometry::BlankRow() const {
  return s_.AddTitle && s_.BlankRowAfterTitles ? FirstRecordRow() - 1 : -1;
}

TCellPos TLayoutGeometry::TitleCell(int k) const {
  const int h = s_.HeaderLines;
  return s_.Layout == elReversedColumnar ? TCellPos{k, h} : TCellPos{h, k};
}

TCellPos TLayoutGeometry::BlankCell(int k) const {
  const int row = FirstRecordRow() - 1;
  return s_.Layout == elReversedColumnar ? TCellPos{k, row} : TCellPos{row, k};
}

TCellPos TLayoutGeometry::RecordCell(int row, int k) const {
  switch (s_.Layout) {
    case elReversedColumnar: return {k, row};
    // With 4 visible columns, column 1 of record row 2 lands on row 4 * 2 + 1 = 9.
    case elTabularForm: return {s_.VisibleColumns * row + k, 1};
    case elColumnar:
    default: return {row, k};
  }
}

TCellPos TLayoutGeometry::Dimensions() const {
  const int n = TitleRows() + records_;
  const int v = s_.VisibleColumns;
  switch (s_.Layout) {
    case elReversedColumnar: return {v, n + 1};
    case elTabularForm: return {n * v, 3};
    case elColumnar:
    default: return {n, v + 1};
  }
}

int TLayoutGeometry::ColumnWidthCount() const {
  switch (s_.Layout) {
    case elReversedColumnar: return TitleRows() + records_ + 1;
    case elTabularForm: return 2;
    case elColumnar:
    default: return s_.VisibleColumns;
  }
}

int TLayoutGeometry::ColumnOf(int aRow, int aCol) const {
  const int v = s_.VisibleColumns;
  switch (s_.Layout) {
    case elReversedColumnar: return aRow;
    // Undoes RecordCell: row 9 with 4 columns is column 1. Without visible columns the answer is
    // -1, which also avoids a division by zero.
    case elTabularForm: return v > 0 ? aRow % v : -1;
    case elColumnar:
    default: return aCol;
  }
}

// With 2 header lines, 2 reserved rows, 10 records, 5 columns and 1 footer line, columnar gives
// 15, reversed gives max(2, 5, 15) = 15 and tabular form gives max(2, 5 * 14, 15) = 70.
std::int64_t TLayoutGeometry::RowsFor(std::int64_t records) const {
  const std::int64_t h = s_.HeaderLines;
  const std::int64_t f = s_.FooterLines;
  const std::int64_t v = s_.VisibleColumns;
  const std::int64_t reserved = FirstRecordRow() - h;
  // Footer lines follow the last record row, in every layout.
  const std::int64_t footerEnd = f > 0 ? h + reserved + records + f : 0;
  switch (s_.Layout) {
    case elReversedColumnar:
      // Records run across; the rows are the columns of the source.
      return std::max({h, reserved + records > 0 ? v : 0, footerEnd});
    case elTabularForm:
      // One row per column and record.
      return std::max({h, records > 0 ? v * (h + reserved + records) : 0, footerEnd});
    case elColumnar:
    default:
      return h + reserved + records + f;
  }
}

}  // namespace kvt
