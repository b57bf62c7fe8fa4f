// The table model of a TDBGrid: the grid's columns (title, alignment, fonts,
// colours) and the rows of its dataset, read as the view needs them.
//
// Rows are records: row n is the dataset's record n. The model never loads the
// table: it offers rows in steps as the view scrolls down (canFetchMore /
// fetchMore) and reads the cell texts of a block of rows when the view first
// paints one, keeping a bounded number of blocks. To read a block it moves the
// dataset with its controls detached and puts it back exactly where it was,
// so that no one linked to the dataset notices; it reads nothing while the
// dataset's controls are detached by someone else (an export walking it) or
// while a record is being edited, and shows what it read before.
//
// The model listens to the dataset through the grid's data source: a move of
// the dataset (from code, a navigator, an export's end) is reported as
// currentRecordChanged, changes of records refresh the rows, opening another
// table rebuilds the columns. A grid without columns of its own gets one
// column per visible field (default columns, replaced when the dataset's
// fields change), so that an export from the grid exports what it shows.
//
// Bookmarks are record positions: when records are added or removed the
// grid's selected rows would name other records, so the selection is cleared.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <deque>
#include <memory>
#include <vector>

#include "korvanta/DB.h"

namespace kvt {

class TDBGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int FetchStep = 256;  // rows offered at a time
  static constexpr int BlockRows = 64;   // rows read at a time
  static constexpr int KeptBlocks = 64;  // blocks kept

  explicit TDBGridModel(TDBGrid* grid, QObject* parent = nullptr);
  ~TDBGridModel() override;

  TDBGrid* Grid() const { return grid_; }
  TDataSet* DataSet() const;
  // The font default columns give their titles (the grid's title font).
  void SetTitleFont(const TFont& font);
  // The font that "MS Sans Serif" 8 pt (a column's untouched font) maps to.
  void SetBaseFont(const QFont& font) { baseFont_ = font; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Edits the record of the row (Edit first when browsing): the text is
  // parsed as the column's field takes it. A refused value is reported in a
  // message box and leaves the field as it was.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

  // The row of the dataset's current record (the record being inserted while
  // inserting), -1 when there is none.
  int CurrentRow() const;
  // Makes the record of Row the dataset's current one; a pending edit is
  // posted first. False (after a message) when the edit cannot be posted.
  bool MoveToRow(int row);
  // Offers rows up to Row at least.
  void FetchTo(int row);
  // The bookmark of the record shown in Row.
  TBookmark RowBookmark(int row) const;
  // Whether cells can be edited: an open dataset that can modify.
  bool CanEdit() const;
  TColumn* Column(int section) const;

  // The width, in pixels, the view gives a column: the column's own width, or
  // its field's display width in characters of the column's font.
  int ColumnWidth(int section) const;

 signals:
  // The dataset moved to another record (not by MoveToRow).
  void currentRecordChanged(int row);
  // The dataset's state changed (browse, edit, insert).
  void stateChanged();
  // The dataset is about to post: an open editor should hand over its text.
  void updateRecord();
  // The records changed so that the selection was cleared.
  void selectionCleared();

 private:
  class Link;
  struct Block {
    int first = 0;
    std::vector<std::vector<QString>> texts;  // [row][column]
  };

  void OnDataEvent(TDataEvent event);
  void Rebuild();             // columns and rows anew
  void EnsureDefaultColumns();
  int TotalRecords() const;   // the dataset's count; -1 when it cannot tell
  int RowToRecord(int row) const;
  const Block* FindBlock(int row) const;
  const Block* ReadBlock(int row) const;
  QString CellText(int row, int column) const;

  TDBGrid* grid_;
  std::unique_ptr<Link> link_;
  TFont titleFont_;
  QFont baseFont_;
  bool defaultColumns_ = false;
  int fetched_ = 0;            // records offered to the view
  int lastTotal_ = 0;          // the record count the rows stand for
  bool countKnown_ = true;
  bool endSeen_ = false;       // the end of an uncounted dataset was reached
  int insertRow_ = -1;         // the row of the record being inserted
  mutable std::deque<Block> blocks_;
  mutable bool reading_ = false;
  bool moving_ = false;        // MoveToRow is moving the dataset
  bool committing_ = false;    // an editor hands over its text for a post
  std::string commitError_;
};

}  // namespace kvt
