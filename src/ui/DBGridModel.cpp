/*
 * Presents the dataset behind a TDBGrid to Qt item views as a table model. Views pull text through
 * data and CellText, which look in a small cache of record blocks and fill it by moving the
 * dataset's own cursor and putting it back. Changes travel the other way: the nested link hands
 * data events to OnDataEvent, which resets, inserts or repaints rows. Three flags keep the two
 * paths apart: reading_ mutes events during the model's own look around, moving_ holds back
 * currentRecordChanged during MoveToRow, and committing_ sends setData errors to the post under
 * way. While a record is being inserted, insertRow_ adds a row that has no stored record, so row
 * and record numbers differ after it.
 */
#include "korvanta/ui/DBGridModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <algorithm>

#include "korvanta/Services.h"
#include "korvanta/ui/QtConvert.h"

namespace kvt {

// ------------------------------------------------------------------ link

class TDBGridModel::Link : public TDataLink {
 public:
  explicit Link(TDBGridModel* model) : model_(model) {}

 protected:
  // An exception from the handler passes through here to whoever raised the event; a refused
  // commit depends on that.
  void DataEvent(TDataEvent event) override { model_->OnDataEvent(event); }

 private:
  TDBGridModel* model_;
};

namespace {

// Where a dataset stands, to be put back exactly after a look elsewhere.
struct SavedPosition {
  // The bookmark names a record but not whether the cursor had run past either end, so both flags
  // are kept beside it.
  explicit SavedPosition(TDataSet* ds)
      : bookmark(ds->GetBookmark()), eof(ds->Eof()), bof(ds->Bof()) {}
  void Restore(TDataSet* ds) const {
    if (bookmark.empty()) {
      ds->First();  // there was no record: an empty dataset
      return;
    }
    ds->GotoBookmark(bookmark);
    if (eof) ds->Next();   // it stood on the last record, at the end
    if (bof) ds->Prior();  // on the first, at the beginning
  }
  TBookmark bookmark;
  bool eof, bof;
};

// Detaches the controls for a look at other records and comes back.
class Excursion {
 public:
  // saved_ is initialised before the body runs, so the position is taken before controls are
  // disabled.
  explicit Excursion(TDataSet* ds) : ds_(ds), saved_(ds) { ds_->DisableControls(); }
  // Restoring can throw, and an exception leaving a destructor would end the program, so it is
  // swallowed. EnableControls must run either way, or the controls would stay detached.
  ~Excursion() {
    try {
      saved_.Restore(ds_);
    } catch (const std::exception&) {
      // The record it stood on is gone: the controls hear where it is now.
    }
    ds_->EnableControls();
  }

 private:
  TDataSet* ds_;
  SavedPosition saved_;
};

}  // namespace

// ----------------------------------------------------------------- model

TDBGridModel::TDBGridModel(TDBGrid* grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), link_(std::make_unique<Link>(this)) {
  baseFont_ = QApplication::font();
  titleFont_.SetStyleMask(0);
  link_->SetDataSource(grid_->DataSource());
  Rebuild();
}

// Defined here, where Link is a complete type, because destroying link_ needs its full definition.
TDBGridModel::~TDBGridModel() = default;

// A closed dataset counts as none, so callers need just one null test.
TDataSet* TDBGridModel::DataSet() const {
  TDataSet* ds = grid_->DataSet();
  return ds && ds->Active() ? ds : nullptr;
}

// The font is stored in either case, but columns the program defined keep their own; default
// columns built later start with it.
void TDBGridModel::SetTitleFont(const TFont& font) {
  titleFont_ = font;
  if (defaultColumns_) {
    for (int i = 0; i < grid_->Columns()->Count(); ++i)
      grid_->Columns()->Items(i)->Title()->SetFont(&titleFont_);
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
  }
}

// Gives null outside the column range, which also covers the -1 of an invalid index.
TColumn* TDBGridModel::Column(int section) const {
  if (section < 0 || section >= grid_->Columns()->Count()) return nullptr;
  return grid_->Columns()->Items(section);
}

// A negative result means the dataset cannot count its records; Rebuild turns that into
// countKnown_.
int TDBGridModel::TotalRecords() const {
  TDataSet* ds = DataSet();
  return ds ? ds->RecordCount() : 0;
}

// Once defaultColumns_ is set, a later call throws the columns away and makes them again from the
// fields. It is set even without a dataset, so that the columns can be filled in when one opens.
void TDBGridModel::EnsureDefaultColumns() {
  TDBGridColumns* columns = grid_->Columns();
  if (columns->Count() > 0 && !defaultColumns_) return;  // the program's own columns
  columns->Clear();
  defaultColumns_ = true;
  TDataSet* ds = DataSet();
  if (!ds) return;
  for (int i = 0; i < ds->FieldCount(); ++i) {
    TField* f = ds->Fields(i);
    // Hidden fields get no column, so a column number is not a field index.
    if (!f->Visible()) continue;
    TColumn* c = columns->Add();
    c->SetFieldName(f->FieldName());
    c->Title()->SetCaption(f->DisplayLabel());
    c->Title()->SetAlignment(f->Alignment());
    c->Title()->SetFont(&titleFont_);
  }
}

// Starts the model anew. Everything that rowCount and columnCount read is settled before
// endResetModel, because views ask for it right then.
void TDBGridModel::Rebuild() {
  beginResetModel();
  // The link follows the grid's data source, which the program may change.
  if (link_->DataSource() != grid_->DataSource()) link_->SetDataSource(grid_->DataSource());
  blocks_.clear();
  EnsureDefaultColumns();
  grid_->SelectedRows().Clear();
  TDataSet* ds = DataSet();
  const int total = ds ? TotalRecords() : 0;
  countKnown_ = total >= 0;
  endSeen_ = false;
  lastTotal_ = total;
  fetched_ = countKnown_ ? std::min(total, FetchStep) : 0;
  insertRow_ = ds && ds->State() == dsInsert ? static_cast<int>(ds->InsertIndex()) : -1;
  endResetModel();
  // Done after the reset has ended, since fetchMore announces its own row insertion and that must
  // not be nested in a reset.
  if (!countKnown_ && ds) fetchMore({});
  emit selectionCleared();
  emit stateChanged();
  emit currentRecordChanged(CurrentRow());
}

int TDBGridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return fetched_ + (insertRow_ >= 0 ? 1 : 0);
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return grid_->Columns()->Count();
}

bool TDBGridModel::canFetchMore(const QModelIndex& parent) const {
  if (parent.isValid() || !DataSet()) return false;
  return countKnown_ ? fetched_ < TotalRecords() : !endSeen_;
}

void TDBGridModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  TDataSet* ds = DataSet();
  int more = 0;
  if (countKnown_) {
    more = std::min(FetchStep, TotalRecords() - fetched_);
  } else {
    // A dataset that cannot count: step on and see how far it goes.
    if (ds->ControlsDisabled() || ds->State() >= dsEdit) return;
    // Raised outside the inner braces so that it still holds while the Excursion's destructor
    // moves back and enables the controls; OnDataEvent ignores what that sets off.
    reading_ = true;
    {
      Excursion look(ds);
      try {
        if (fetched_ == 0)
          ds->First();
        else
          ds->GotoBookmark(ds->RecordBookmark(fetched_ - 1)), ds->Next();
        while (!ds->Eof() && more < FetchStep) {
          ++more;
          ds->Next();
        }
      } catch (const std::exception&) {
      }
      // A short step means the end was met, and so does an exception. If exactly FetchStep records
      // were left, the end goes unnoticed until the next call, which finds none.
      if (more < FetchStep) endSeen_ = true;
    }
    reading_ = false;
  }
  if (more <= 0) return;
  // New rows go after all shown rows, the insert row included: with 50 fetched and an insert row,
  // first is 51.
  const int first = rowCount();
  beginInsertRows({}, first, first + more - 1);
  fetched_ += more;
  endInsertRows();
}

// Makes the given row exist if it can. With 1000 records, 100 fetched and row 499 wanted, target
// is the smaller of 1000 and 500 + FetchStep.
void TDBGridModel::FetchTo(int row) {
  while (row >= rowCount() && canFetchMore({})) {
    const int before = rowCount();
    if (countKnown_) {
      // Straight to the row, not a step at a time.
      const int target = std::min(TotalRecords(), row + 1 + FetchStep);
      beginInsertRows({}, before, before + (target - fetched_) - 1);
      fetched_ = target;
      endInsertRows();
    } else {
      fetchMore({});
    }
    // fetchMore may decline, for instance during an edit; without this test the loop would not
    // end.
    if (rowCount() == before) break;
  }
}

// With insertRow_ at 3, row 2 is record 2 and row 5 is record 4. The insert row itself has no
// record, so callers deal with it first.
int TDBGridModel::RowToRecord(int row) const {
  if (insertRow_ >= 0 && row > insertRow_) return row - 1;
  return row;
}

TBookmark TDBGridModel::RowBookmark(int row) const {
  TDataSet* ds = DataSet();
  if (!ds || row < 0 || row == insertRow_) return {};
  return ds->RecordBookmark(RowToRecord(row));
}

// Zero-based, while RecNo counts from 1. The insert row takes precedence, and -1 means there is no
// dataset.
int TDBGridModel::CurrentRow() const {
  TDataSet* ds = DataSet();
  if (!ds) return -1;
  if (insertRow_ >= 0) return insertRow_;
  return ds->RecNo() - 1;
}

bool TDBGridModel::CanEdit() const {
  TDataSet* ds = DataSet();
  return ds && ds->CanModify();
}

// True means the cursor is on the row or there was nothing to do; false means the user has already
// been shown the error.
bool TDBGridModel::MoveToRow(int row) {
  TDataSet* ds = DataSet();
  if (!ds || row < 0 || row == CurrentRow()) return true;
  moving_ = true;
  try {
    // Posting comes first, so a refused post throws before the cursor leaves the record.
    if (ds->State() >= dsEdit) ds->Post();
    ds->GotoBookmark(ds->RecordBookmark(RowToRecord(row)));
  } catch (const std::exception& e) {
    moving_ = false;
    Services().MessageBox(e.what(), "", mtError, {mbOK});
    return false;
  }
  moving_ = false;
  return true;
}

// ------------------------------------------------------------------ cells

const TDBGridModel::Block* TDBGridModel::FindBlock(int row) const {
  // Rounds down to the start of a block: were BlockRows 50, record 137 would belong to the block
  // starting at 100. The argument is a record number, not a view row.
  const int first = row - row % BlockRows;
  for (const Block& b : blocks_)
    if (b.first == first) return &b;
  return nullptr;
}

const TDBGridModel::Block* TDBGridModel::ReadBlock(int row) const {
  TDataSet* ds = DataSet();
  // Someone else walks the dataset, or a record is being edited: what was
  // read before is all there is for now.
  if (!ds || reading_ || ds->ControlsDisabled() || ds->State() >= dsEdit) return nullptr;
  Block block;
  block.first = row - row % BlockRows;
  const int columns = columnCount();
  std::vector<TField*> fields(static_cast<std::size_t>(columns));
  // Fields are looked up once for the block; a column without one stays null and its cells stay
  // empty.
  for (int c = 0; c < columns; ++c) fields[static_cast<std::size_t>(c)] = Column(c)->Field();
  reading_ = true;
  {
    Excursion look(ds);
    try {
      ds->GotoBookmark(ds->RecordBookmark(block.first));
      for (int r = 0; r < BlockRows && !ds->Eof(); ++r) {
        std::vector<QString> texts(static_cast<std::size_t>(columns));
        for (std::size_t c = 0; c < texts.size(); ++c) {
          if (!fields[c]) continue;
          try {
            // A field that cannot give its text shows the error in its own cell, and the rest of
            // the block is still read.
            texts[c] = ToQString(fields[c]->DisplayText());
          } catch (const std::exception& e) {
            texts[c] = QStringLiteral("#") + QString::fromUtf8(e.what());
          }
        }
        block.texts.push_back(std::move(texts));
        ds->Next();
      }
    } catch (const std::exception&) {
      // Records gone since they were counted: the block ends where they end.
    }
  }
  reading_ = false;
  // A block that came out short or empty is kept too, so a failing read is not repeated at each
  // repaint. The block read longest ago is dropped first, however recently it was used. The
  // returned pointer holds only until the cache changes.
  blocks_.push_front(std::move(block));
  if (static_cast<int>(blocks_.size()) > KeptBlocks) blocks_.pop_back();
  return &blocks_.front();
}

QString TDBGridModel::CellText(int row, int column) const {
  TDataSet* ds = DataSet();
  if (!ds) return {};
  // The record being edited or inserted shows its edit buffer.
  if (ds->State() >= dsEdit && row == CurrentRow()) {
    TField* f = Column(column) ? Column(column)->Field() : nullptr;
    return f ? ToQString(f->DisplayText()) : QString();
  }
  const int record = RowToRecord(row);
  const Block* b = FindBlock(record);
  if (!b) b = ReadBlock(record);
  if (!b) return {};
  const auto r = static_cast<std::size_t>(record - b->first);
  // Catches rows past the end of a short block; a negative column becomes a huge unsigned number
  // and fails here as well.
  if (r >= b->texts.size() || static_cast<std::size_t>(column) >= b->texts[r].size()) return {};
  return b->texts[r][static_cast<std::size_t>(column)];
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  TColumn* c = Column(index.column());
  if (!c) return {};
  const QPalette palette = QApplication::palette();
  switch (role) {
    case Qt::DisplayRole:
      return CellText(index.row(), index.column());
    case Qt::EditRole: {
      // The editor of the current record starts from the plain value.
      TField* f = c->Field();
      // A field holds the value of the current record alone, so other rows start from their cached
      // display text.
      if (!f || index.row() != CurrentRow()) return CellText(index.row(), index.column());
      return ToQString(f->EditText());
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(ToQtAlignment(c->Alignment()));
    case Qt::FontRole:
      return ToQFont(*c->Font(), baseFont_);
    case Qt::ForegroundRole:
      return ToQColor(c->Font()->Color(), palette);
    case Qt::BackgroundRole:
      return ToQColor(c->Color(), palette);
    default:
      return {};
  }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    // The indicator: the current record, the one being edited or inserted.
    if (role != Qt::DisplayRole) return {};
    // Without a dataset CurrentRow is -1, so no section gets a mark.
    if (section != CurrentRow()) return QString();
    TDataSet* ds = DataSet();
    const TDataSetState state = ds ? ds->State() : dsInactive;
    return state == dsInsert ? QStringLiteral("*")
           : state == dsEdit ? QStringLiteral("I")
                             : QString(QChar(0x25B6));
  }
  TColumn* c = Column(section);
  if (!c) return {};
  const QPalette palette = QApplication::palette();
  switch (role) {
    case Qt::DisplayRole: {
      std::string caption = c->Title()->Caption();
      if (caption.empty() && c->Field()) caption = c->Field()->DisplayLabel();
      return ToQString(caption);
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(ToQtAlignment(c->Title()->Alignment()));
    case Qt::FontRole:
      return ToQFont(*c->Title()->Font(), baseFont_);
    case Qt::ForegroundRole:
      return ToQColor(c->Title()->Font()->Color(), palette);
    case Qt::BackgroundRole:
      return ToQColor(c->Title()->Color(), palette);
    default:
      return {};
  }
}

// A width set on the column wins. Otherwise the wider of contents and title counts, but at least
// 24: with digits 7 pixels wide and a display width of 10, the contents need 78, and a 60 pixel
// title needs 72, so the result is 78.
int TDBGridModel::ColumnWidth(int section) const {
  TColumn* c = Column(section);
  if (!c) return 64;
  if (c->Width() > 0) return c->Width();
  const QFontMetrics cell(ToQFont(*c->Font(), baseFont_));
  const QFontMetrics title(ToQFont(*c->Title()->Font(), baseFont_));
  TField* f = c->Field();
  const int chars = f ? std::clamp(f->DisplayWidth(), 1, 60) : 10;
  // Characters counted as digits, the widest of the usual cell contents.
  const int byField = cell.horizontalAdvance(QLatin1Char('0')) * chars + 8;
  std::string caption = c->Title()->Caption();
  if (caption.empty() && f) caption = f->DisplayLabel();
  const int byTitle = title.horizontalAdvance(ToQString(caption)) + 12;
  return std::max({byField, byTitle, 24});
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  TColumn* c = Column(index.column());
  TField* field = c ? c->Field() : nullptr;
  // Of the blob fields, only memos can be edited as text.
  if (field && CanEdit() && !field->ReadOnly() && !(field->IsBlob() && field->DataType() != ftMemo))
    f |= Qt::ItemIsEditable;
  return f;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  TDataSet* ds = DataSet();
  TColumn* c = Column(index.column());
  TField* f = c ? c->Field() : nullptr;
  if (!ds || !f || !CanEdit()) return false;
  try {
    // The value goes into the current record, so the cursor must move first; that also posts an
    // edit pending on another row.
    if (index.row() != CurrentRow() && !MoveToRow(index.row())) return false;
    const std::string text = FromQString(value.toString());
    if (ds->State() == dsBrowse) {
      if (text == f->EditText()) return true;  // nothing changed: no edit begun
      ds->Edit();
    }
    f->SetAsString(text);
  } catch (const std::exception& e) {
    if (committing_)
      commitError_ = e.what();  // the post that asked for it fails with it
    else
      Services().MessageBox(e.what(), "", mtError, {mbOK});
    return false;
  }
  return true;
}

// ----------------------------------------------------------- data events

void TDBGridModel::OnDataEvent(TDataEvent event) {
  if (reading_) return;  // our own look at other records
  TDataSet* ds = DataSet();
  switch (event) {
    case deLayoutChange:
      Rebuild();
      return;
    case deUpdateRecord: {
      // Listeners write their pending text through setData inside this emit, which relies on
      // directly called slots. setData leaves a failure in commitError_, and the throw below makes
      // the post fail; of several failures the last is kept.
      committing_ = true;
      commitError_.clear();
      emit updateRecord();
      committing_ = false;
      if (!commitError_.empty()) {
        std::string error;
        error.swap(commitError_);
        throw EDatabaseError(error);
      }
      return;
    }
    case deFieldChange: {
      const int row = CurrentRow();
      // The event does not say which field changed, so the whole row is repainted.
      if (row >= 0) emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
      return;
    }
    case deUpdateState: {
      // Brings the insert row in line with the dataset. An old one is removed before a new one is
      // added, and insertRow_ changes between the begin and end calls because rowCount reads it.
      const int wanted = ds && ds->State() == dsInsert ? static_cast<int>(ds->InsertIndex()) : -1;
      if (wanted != insertRow_) {
        if (insertRow_ >= 0) {
          beginRemoveRows({}, insertRow_, insertRow_);
          insertRow_ = -1;
          endRemoveRows();
        }
        if (wanted >= 0) {
          FetchTo(wanted - 1);
          // Rows must be added without a gap: if 100 rows are fetched, no more can be had and the
          // insert index is 500, the new row goes to 100.
          const int at = std::min(wanted, fetched_);
          beginInsertRows({}, at, at);
          insertRow_ = at;
          endInsertRows();
        }
      }
      emit headerDataChanged(Qt::Vertical, 0, std::max(0, rowCount() - 1));
      emit stateChanged();
      if (insertRow_ >= 0) emit currentRecordChanged(insertRow_);
      return;
    }
    case deDataSetChange: {
      blocks_.clear();
      // Records added or removed (or a dataset that cannot count them): the
      // rows and the selection start anew.
      if (!ds || !countKnown_ || TotalRecords() != lastTotal_) {
        Rebuild();
        return;
      }
      // With an unchanged count the rows and selection stay, and views ask again for the texts
      // just dropped from the cache.
      if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, std::max(0, columnCount() - 1)));
      emit headerDataChanged(Qt::Vertical, 0, std::max(0, rowCount() - 1));
      if (!moving_) emit currentRecordChanged(CurrentRow());
      return;
    }
    case deDataSetScroll:
      // Only the cursor moved, so the cached texts stay valid and just the indicator is redrawn.
      emit headerDataChanged(Qt::Vertical, 0, std::max(0, rowCount() - 1));
      if (!moving_) emit currentRecordChanged(CurrentRow());
      return;
  }
}

}  // namespace kvt
