/*
 * Keeps a table view and a dataset on the same record, in both directions. When the dataset moves,
 * a signal from the model leads to FollowDataSet, which moves the view's cursor; when the user
 * moves the cursor, currentChanged asks the model to move the dataset. The following_ flag marks
 * cursor moves made by the code, so that one direction does not set off the other. Text in an open
 * cell editor reaches the model through CommitEditor. With multi-select on, selectionChanged
 * mirrors the selected rows as bookmarks in the grid's own list.
 */
#include "korvanta/ui/DBGridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

#include "korvanta/Services.h"
#include "korvanta/ui/DBGridModel.h"

namespace kvt {

// Keeps the open editor, so that a post can ask it for its text first, and
// keeps a string field's editor within the field's size.
class TDBGridView::Delegate : public QStyledItemDelegate {
 public:
  Delegate(TDBGridModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    TColumn* c = model_->Column(index.column());
    TField* f = c ? c->Field() : nullptr;
    // The cast gives null for an editor of another kind, or for none, and that editor stays as the
    // base class made it.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      // A Size of 0 is passed over, since setMaxLength(0) would let nothing be typed; with Size 20
      // the editor stops at 20 characters.
      if (f && f->DataType() == ftString && f->Size() > 0) line->setMaxLength(f->Size());
      line->setAlignment(index.data(Qt::TextAlignmentRole).value<Qt::Alignment>());
    }
    editor_ = editor;
    return editor;
  }

  QWidget* Editor() const { return editor_; }

 private:
  TDBGridModel* model_;
  // Mutable because createEditor is const. The QPointer turns null once the view deletes the
  // editor, so Editor() cannot return a dangling pointer.
  mutable QPointer<QWidget> editor_;
};

TDBGridView::TDBGridView(TDBGrid* grid, QWidget* parent)
    : QTableView(parent), grid_(grid), model_(new TDBGridModel(grid, this)) {
  delegate_ = new Delegate(model_, this);
  setModel(model_);
  setItemDelegate(delegate_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setTabKeyNavigation(true);
  setWordWrap(false);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QHeaderView* indicator = verticalHeader();
  indicator->setSectionResizeMode(QHeaderView::Fixed);
  indicator->setDefaultSectionSize(fontMetrics().height() + 6);
  indicator->setMinimumWidth(fontMetrics().horizontalAdvance(QChar(0x25B6)) + 10);
  indicator->setDefaultAlignment(Qt::AlignCenter);
  indicator->setHighlightSections(false);

  connect(model_, &TDBGridModel::currentRecordChanged, this, &TDBGridView::FollowDataSet);
  // A reset leaves the view without a current index, so the widths and the cursor are both set
  // again from the model.
  connect(model_, &TDBGridModel::modelReset, this, [this] {
    ApplyColumnWidths();
    FollowDataSet(model_->CurrentRow());
  });
  connect(model_, &TDBGridModel::updateRecord, this, &TDBGridView::CommitEditor);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int section, int, int size) {
            if (applyingWidths_) return;
            if (TColumn* c = model_->Column(section)) c->SetWidth(size);
          });
  // The connections above only report later changes, so the state the model already has is taken
  // over here.
  ApplyColumnWidths();
  FollowDataSet(model_->CurrentRow());
}

TDBGridView::~TDBGridView() = default;

void TDBGridView::SetEditing(bool v) {
  editing_ = v;
  setEditTriggers(v ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed
                    : QAbstractItemView::NoEditTriggers);
}

void TDBGridView::SetMultiSelect(bool v) {
  multiSelect_ = v;
  clearSelection();
  // When v is false, multiSelect_ is already off while clearSelection reports the deselected rows,
  // so selectionChanged ignores them and the list has to be emptied here.
  grid_->SelectedRows().Clear();
  setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TDBGridView::SetIndicator(bool v) { verticalHeader()->setVisible(v); }

void TDBGridView::SetTitleFont(const TFont& font) {
  model_->SetTitleFont(font);
  ApplyColumnWidths();
}

void TDBGridView::ApplyColumnWidths() {
  // setColumnWidth fires sectionResized. Without the flag, the handler in the constructor would
  // store each applied width in its column as if the user had dragged it.
  applyingWidths_ = true;
  for (int i = 0; i < model_->columnCount(); ++i) setColumnWidth(i, model_->ColumnWidth(i));
  applyingWidths_ = false;
}

void TDBGridView::FollowDataSet(int row) {
  if (row < 0) return;
  // Rows are fetched before the index is asked for, because an index for a row the model does not
  // have yet would be invalid.
  model_->FetchTo(row);
  // The cursor keeps its column; without a current index the column is -1, which becomes 0.
  const QModelIndex at = model_->index(row, std::max(0, currentIndex().column()));
  if (!at.isValid()) return;
  following_ = true;
  // Without multi-select the current row is the selected one; with it the
  // user's selection stays as it is.
  selectionModel()->setCurrentIndex(
      at, multiSelect_ ? QItemSelectionModel::NoUpdate
                       : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  following_ = false;
  scrollTo(at);
}

void TDBGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // A move within one row, from column to column, concerns no other record and leaves the dataset
  // alone.
  if (following_ || !current.isValid() || current.row() == previous.row()) return;
  if (!model_->MoveToRow(current.row()) && previous.isValid()) {
    // The edit of the record left behind could not be posted: stay on it.
    following_ = true;
    selectionModel()->setCurrentIndex(previous, QItemSelectionModel::NoUpdate);
    following_ = false;
  }
}

void TDBGridView::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
  QTableView::selectionChanged(selected, deselected);
  if (!multiSelect_) return;
  TBookmarkList& rows = grid_->SelectedRows();
  for (const QItemSelectionRange& range : deselected) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      // A row that still counts as wholly selected keeps its bookmark and its place in the list.
      if (selectionModel()->isRowSelected(row, {})) continue;
      const int at = rows.IndexOf(model_->RowBookmark(row));
      if (at >= 0) rows.Delete(at);
    }
  }
  // In the order the user selected them: each change adds its rows at the end.
  for (const QItemSelectionRange& range : selected) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      const TBookmark b = model_->RowBookmark(row);
      // Rows without a bookmark are skipped and none is stored twice. After a click on row 5, a
      // shift-click on row 3 adds rows 3 and 4, so the list reads 5, 3, 4.
      if (!b.empty() && rows.IndexOf(b) < 0) rows.Add(b);
    }
  }
}

void TDBGridView::CommitEditor() {
  if (state() != QAbstractItemView::EditingState) return;
  if (QWidget* editor = delegate_->Editor()) {
    // The text is written to the model before the editor closes, since closing with NoHint does
    // not save it.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void TDBGridView::DeleteRecord() {
  TDataSet* ds = model_->DataSet();
  if (!ds || !model_->CanEdit() || ds->IsEmpty()) return;
  if (confirmDelete_ &&
      Services().MessageBox("Delete record?", "", mtConfirmation, {mbOK, mbCancel}) != mrOk)
    return;
  try {
    ds->Delete();
  } catch (const std::exception& e) {
    Services().MessageBox(e.what(), "", mtError, {mbOK});
  }
}

void TDBGridView::keyPressEvent(QKeyEvent* event) {
  TDataSet* ds = model_->DataSet();
  // While a cell editor is open the keys skip this block and go to the base class.
  if (ds && state() != QAbstractItemView::EditingState) {
    try {
      // The comparison relies on the order of the states: dsEdit and those after it count as a
      // pending change. In an earlier state Escape goes on to the base class.
      if (event->key() == Qt::Key_Escape && ds->State() >= dsEdit) {
        ds->Cancel();
        return;
      }
      if (editing_ && model_->CanEdit()) {
        if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
          ds->Insert();
          return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
          DeleteRecord();
          return;
        }
      }
    } catch (const std::exception& e) {
      Services().MessageBox(e.what(), "", mtError, {mbOK});
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

void TDBGridView::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  // Focus that goes to a cell editor or another part of the view stays here.
  QWidget* now = QApplication::focusWidget();
  // With no focus widget at all the test fails, which counts as leaving the view.
  if (now && (now == this || isAncestorOf(now))) return;
  TDataSet* ds = model_->DataSet();
  // Only a new record that nobody has changed is dropped; one with input stays pending.
  if (ds && ds->State() == dsInsert && !ds->Modified()) ds->Cancel();
}

}  // namespace kvt
