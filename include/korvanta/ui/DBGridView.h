// TDBGridView: a table view that shows a TDBGrid and works on its dataset as
// a data grid does.
//
//  - Columns, titles, widths, fonts and colours come from the grid's columns;
//    a column resized by the user keeps its width in the grid (TColumn::Width).
//  - The view's current row and the dataset's current record move together.
//  - With multi-select on, the rows the user selects (Ctrl+click, Shift+click,
//    Ctrl+A) are written into the grid's selected-row bookmarks in the order
//    the user selected them, so that an export of the selected rows writes
//    them in that order.
//  - With editing on and a dataset that can modify: typing or a double-click
//    edits a cell, leaving the row posts, Escape cancels the record's edit,
//    Insert starts a new record, Ctrl+Delete deletes one (after confirmation
//    when confirm-delete is on); a new record left untouched is dropped when
//    the view loses focus.
//  - The vertical header is the indicator: an arrow at the current record,
//    "I" while it is edited, "*" for a new record.
//
// The export engines read the TDBGrid, not this view: an export from the grid
// exports its columns and, with selected rows, the rows selected here.
#pragma once

#include <QTableView>
#include <memory>

#include "korvanta/DB.h"

namespace kvt {

class TDBGridModel;

class TDBGridView : public QTableView {
  Q_OBJECT
 public:
  explicit TDBGridView(TDBGrid* grid, QWidget* parent = nullptr);
  ~TDBGridView() override;

  TDBGrid* Grid() const { return grid_; }
  TDBGridModel* Model() const { return model_; }

  bool Editing() const { return editing_; }
  void SetEditing(bool v);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v);
  bool ConfirmDelete() const { return confirmDelete_; }
  void SetConfirmDelete(bool v) { confirmDelete_ = v; }
  void SetIndicator(bool v);
  // The title font of the columns the view makes for a grid without columns.
  void SetTitleFont(const TFont& font);
  // Sizes the columns anew from the grid's columns.
  void ApplyColumnWidths();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected,
                        const QItemSelection& deselected) override;

 private:
  void FollowDataSet(int row);
  void CommitEditor();
  void DeleteRecord();

  TDBGrid* grid_;
  TDBGridModel* model_;
  class Delegate;
  Delegate* delegate_;
  bool editing_ = true;
  bool multiSelect_ = true;
  bool confirmDelete_ = true;
  bool following_ = false;  // the view follows the dataset: not a user move
  bool applyingWidths_ = false;
};

}  // namespace kvt
