// The layout geometry: where every cell of a part goes in the three layouts,
// the part's dimensions and the rows it reaches, as one table.
#include <gtest/gtest.h>

#include "korvanta/LayoutGeometry.h"

using namespace kvt;

namespace {

struct Case {
  const char* name;
  TLayoutSettings settings;
  int records;
  // Expected.
  bool title, blank;
  int titleRows, firstRow, blankRow;
  TCellPos titleOfColumn1, blankOfColumn1, recordR0Column2, captionR0Column2, footer1;
  TCellPos dimensions;
  int widthCount;
  std::int64_t rows;
};

// H = 1 header line, F = 2 footer lines, V = 3 visible columns, 4 records,
// titles with the blank row: R0 = 3, the footer starts at F = R0 + 4 = 7.
constexpr TLayoutSettings Full(TKVTLayout layout) {
  return {layout, 1, 2, 3, true, true, true};
}

const Case kCases[] = {
    {"Columnar", Full(elColumnar), 4, true, true, 2, 3, 2,
     {1, 1}, {2, 1}, {3, 2}, {9 + 2, 0}, {8, 1}, {6, 4}, 3, 9},
    {"Reversed", Full(elReversedColumnar), 4, true, true, 2, 3, 2,
     {1, 1}, {1, 2}, {2, 3}, {9 + 2, 0}, {8, 1}, {3, 7}, 7, 9},
    // The tabular form writes no title row but counts and reserves its rows;
    // each record cell is its own row, V * R + k.
    {"Tabular", Full(elTabularForm), 4, false, false, 2, 3, 2,
     {1, 1}, {2, 1}, {11, 1}, {11, 0}, {8, 1}, {18, 3}, 2, 21},
    // Without titles the records follow the header at once.
    {"ColumnarPlain", {elColumnar, 0, 0, 2, false, true, false}, 5, false, false, 0, 0, -1,
     {0, 1}, {-1, 1}, {0, 2}, {2, 0}, {6, 1}, {5, 3}, 2, 5},
    // A writer that shows no titles: no title rows are counted, but R0 still
    // leaves room for them.
    {"ColumnarNoTitles", {elColumnar, 1, 0, 2, true, false, false}, 3, false, false, 0, 2, -1,
     {1, 1}, {1, 1}, {2, 2}, {4 + 2, 0}, {6, 1}, {3, 3}, 2, 5},
    // An empty reversed part without titles reaches no row at all.
    {"ReversedEmpty", {elReversedColumnar, 0, 0, 2, false, true, false}, 0, false, false, 0, 0,
     -1, {1, 0}, {1, -1}, {2, 0}, {2, 0}, {1, 1}, {2, 1}, 1, 0},
};

struct Geometry : ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(Geometry, CellsDimensionsAndRows) {
  const Case& c = GetParam();
  const TLayoutGeometry g(c.settings, c.records);
  const int r0 = g.FirstRecordRow();
  EXPECT_EQ(g.WritesTitleRow(), c.title);
  EXPECT_EQ(g.WritesBlankRow(), c.blank);
  EXPECT_EQ(g.TitleRows(), c.titleRows);
  EXPECT_EQ(r0, c.firstRow);
  EXPECT_EQ(g.BlankRow(), c.blankRow);
  EXPECT_EQ(g.HeaderCell(1), (TCellPos{1, 1}));
  EXPECT_EQ(g.TitleCell(1), c.titleOfColumn1);
  EXPECT_EQ(g.BlankCell(1), c.blankOfColumn1);
  EXPECT_EQ(g.RecordCell(r0, 2), c.recordR0Column2);
  EXPECT_EQ(g.CaptionCell(r0, 2), c.captionR0Column2);
  EXPECT_EQ(g.FooterCell(r0 + c.records, 1), c.footer1);
  EXPECT_EQ(g.Dimensions(), c.dimensions);
  EXPECT_EQ(g.ColumnWidthCount(), c.widthCount);
  EXPECT_EQ(g.WidestWidthEverywhere(), c.settings.Layout != elColumnar);
  EXPECT_EQ(g.Rows(), c.rows);
  // Every record cell maps back to its column.
  for (int k = 0; k < c.settings.VisibleColumns; ++k) {
    const TCellPos at = g.RecordCell(r0 + 1, k);
    EXPECT_EQ(g.ColumnOf(at.Row, at.Col), k) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Geometry, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GeometryRows, GrowWithTheRecordsAndCountFooterRowsFromTheLastRecord) {
  // Reversed: the rows are the columns, until the footer runs past them.
  const TLayoutGeometry reversed({elReversedColumnar, 0, 1, 2, true, true, false}, 0);
  EXPECT_EQ(reversed.RowsFor(0), 2);  // the title cells, and the footer at row 1
  EXPECT_EQ(reversed.RowsFor(1000), 1 + 1000 + 1);
  // Tabular: no columns, no record rows; the footer still counts.
  const TLayoutGeometry none({elTabularForm, 2, 1, 0, false, true, false}, 7);
  EXPECT_EQ(none.Rows(), 2 + 7 + 1);
  EXPECT_EQ(none.ColumnOf(3, 1), -1);
}
