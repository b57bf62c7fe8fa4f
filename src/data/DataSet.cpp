// TDataSet: the cursor rules shared by every dataset, and TMemDataSet.
//
// Values are loaded lazily: a record's value is read from the subclass the
// first time a field asks for it and kept until the cursor moves, so that
// walking a wide table reads only the columns an export uses.
#include <charconv>

#include "korvanta/DB.h"

namespace kvt {

namespace {

const Variant& NullValue() {
  static const Variant null = Variant::Null();
  return null;
}

// The record index a bookmark names, or -1 when it is not one of ours.
std::int64_t BookmarkIndex(const TBookmark& bookmark) {
  std::int64_t index = -1;
  const char* end = bookmark.data() + bookmark.size();
  auto [ptr, ec] = std::from_chars(bookmark.data(), end, index);
  if (ec != std::errc() || ptr != end || index < 0) return -1;
  return index;
}

}  // namespace

const TClassInfo* TDataSet::StaticClassInfo() {
  static const TClassInfo info{
      "TDataSet",
      TComponent::StaticClassInfo(),
      {PropOrd<TDataSet, bool>("Active", TypeInfoBoolean(), &TDataSet::Active,
                               &TDataSet::SetActive)}};
  return &info;
}

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

// Subclasses close their cursor in their own destructor: the cursor's
// operations are gone by the time this one runs.
TDataSet::~TDataSet() = default;

void TDataSet::Open() {
  if (active_) return;
  try {
    OpenCursor();
  } catch (...) {
    CloseCursor();
    ClearFields();
    throw;
  }
  active_ = true;
  recIndex_ = -1;
  try {
    First();
  } catch (...) {
    Close();
    throw;
  }
}

void TDataSet::Close() {
  if (!active_) return;
  // Closing drops an edit that was not posted: Close also runs from
  // destructors, where a failing write could not be reported.
  editState_ = dsBrowse;
  editRow_.clear();
  changed_.clear();
  active_ = false;
  CloseCursor();
  ClearFields();
  eof_ = bof_ = true;
  recIndex_ = -1;
  cursorOff_ = false;
}

void TDataSet::CheckActive() const {
  if (!active_) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::InvalidateRecord() {
  for (std::size_t i = 0; i < loaded_.size(); ++i) {
    if (loaded_[i]) {
      row_[i] = Variant();  // release large values (blobs) at once
      loaded_[i] = false;
    }
  }
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  InvalidateRecord();
  bof_ = true;
  cursorOff_ = false;
  if (MoveTo(0)) {
    recIndex_ = 0;
    eof_ = false;
  } else {
    recIndex_ = -1;
    eof_ = true;
  }
}

void TDataSet::Next() {
  CheckActive();
  CheckBrowseMode();
  if (eof_) return;
  // Past the last record the cursor stays on it, as the framework's does: the
  // values already read are kept, and the subclass cursor is brought back only
  // if a value that was not read is asked for.
  if (MoveTo(recIndex_ + 1)) {
    InvalidateRecord();
    ++recIndex_;
    bof_ = false;
  } else {
    eof_ = true;
    bof_ = false;
    cursorOff_ = true;
  }
}

TField* TDataSet::FindField(std::string_view name) const {
  for (const auto& f : fields_)
    if (SameText(f->FieldName(), name)) return f.get();
  return nullptr;
}

TField* TDataSet::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError(Format("Field '%s' not found", {name}));
  return f;
}

TBookmark TDataSet::GetBookmark() {
  if (!active_ || recIndex_ < 0) return {};
  return std::to_string(recIndex_);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (!active_) return false;
  std::int64_t index = BookmarkIndex(bookmark);
  return index >= 0 && index < RecordCount();
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;  // no bookmark: nothing to go to
  CheckActive();
  CheckBrowseMode();
  std::int64_t index = BookmarkIndex(bookmark);
  if (index < 0) throw EDatabaseError(Format("Invalid bookmark '%s'", {bookmark}));
  if (index == recIndex_ && !cursorOff_) {
    eof_ = bof_ = false;
    return;
  }
  if (!MoveTo(index)) {
    cursorOff_ = recIndex_ >= 0;
    throw EDatabaseError(Format("Record not found: bookmark '%s'", {bookmark}));
  }
  InvalidateRecord();
  recIndex_ = index;
  eof_ = bof_ = false;
  cursorOff_ = false;
}

const Variant& TDataSet::FieldValue(int fieldNo) {
  auto i = static_cast<std::size_t>(fieldNo);
  if (active_ && editState_ != dsBrowse && i < editRow_.size()) return editRow_[i];
  if (!active_ || recIndex_ < 0) return NullValue();
  if (i >= loaded_.size())
    throw EDatabaseError(Format("Field index %s out of range", {std::to_string(fieldNo)}));
  if (!loaded_[i]) {
    if (cursorOff_) {
      if (!MoveTo(recIndex_)) throw EDatabaseError("Record not found");
      cursorOff_ = false;
    }
    row_[i] = ReadField(fieldNo);
    loaded_[i] = true;
  }
  return row_[i];
}

// ---------------------------------------------------------------- editing

TDataSetState TDataSet::State() const { return active_ ? editState_ : dsInactive; }

bool TDataSet::Modified() const {
  for (bool c : changed_)
    if (c) return true;
  return false;
}

void TDataSet::CheckCanModify() {
  CheckActive();
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::CheckBrowseMode() {
  if (editState_ == dsBrowse) return;
  if (Modified())
    Post();
  else
    Cancel();
}

void TDataSet::Edit() {
  CheckCanModify();
  if (editState_ != dsBrowse) return;
  if (recIndex_ < 0 || (eof_ && bof_)) {
    Append();  // nothing to edit in an empty dataset: a new record
    return;
  }
  std::vector<Variant> row(fields_.size());
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = FieldValue(static_cast<int>(i));
  editRow_ = std::move(row);
  changed_.assign(fields_.size(), false);
  editState_ = dsEdit;
}

void TDataSet::Append() {
  CheckCanModify();
  CheckBrowseMode();
  editRow_.assign(fields_.size(), Variant::Null());
  changed_.assign(fields_.size(), false);
  editState_ = dsInsert;
}

void TDataSet::SetFieldValue(int fieldNo, const Variant& value) {
  CheckActive();
  if (editState_ == dsBrowse)
    throw EDatabaseError("Dataset not in edit or insert mode");
  auto i = static_cast<std::size_t>(fieldNo);
  if (i >= editRow_.size())
    throw EDatabaseError(Format("Field index %s out of range", {std::to_string(fieldNo)}));
  editRow_[i] = value;
  changed_[i] = true;
}

void TDataSet::Post() {
  CheckActive();
  if (editState_ == dsBrowse) return;
  for (const auto& f : fields_) {
    const Variant& v = editRow_[static_cast<std::size_t>(f->FieldNo())];
    if (f->Required() && (v.IsNull() || v.IsEmpty()))
      throw EDatabaseError(Format("Field '%s' must have a value", {f->FieldName()}));
  }
  const bool inserting = editState_ == dsInsert;
  // On failure the dataset stays in its edit state with the buffer kept, so
  // that the user can correct the value and post again.
  std::int64_t index = PostRecord(inserting, inserting ? -1 : recIndex_, editRow_, changed_);
  editState_ = dsBrowse;
  editRow_.clear();
  changed_.clear();
  Reposition(index);
}

void TDataSet::Cancel() {
  if (editState_ == dsBrowse) return;
  editState_ = dsBrowse;
  editRow_.clear();
  changed_.clear();
}

void TDataSet::Delete() {
  CheckCanModify();
  if (editState_ == dsInsert) {
    Cancel();  // the new record was never written
    return;
  }
  Cancel();
  if (recIndex_ < 0 || (eof_ && bof_)) throw EDatabaseError("Cannot perform this operation on an empty dataset");
  const std::int64_t index = recIndex_;
  DeleteRecord(index);
  // The next record takes the place of the deleted one; after the last, the
  // one before it is current.
  Reposition(index);
  if (recIndex_ < 0 && index > 0) Reposition(index - 1);
}

void TDataSet::Reposition(std::int64_t index) {
  InvalidateRecord();
  cursorOff_ = false;
  if (index >= 0 && MoveTo(index)) {
    recIndex_ = index;
    eof_ = bof_ = false;
  } else {
    recIndex_ = -1;
    eof_ = bof_ = true;
  }
}

std::int64_t TDataSet::PostRecord(bool, std::int64_t, const std::vector<Variant>&,
                                  const std::vector<bool>&) {
  throw EDatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::DeleteRecord(std::int64_t) {
  throw EDatabaseError("Cannot modify a read-only dataset");
}

TField* TDataSet::AddField(const TFieldDef& def) {
  auto field = std::make_unique<TField>(this, FieldCount(), def.Name, def.DataType, def.Size);
  if (def.Precision > 0) field->SetPrecision(def.Precision);
  field->SetRequired(def.Required);
  fields_.push_back(std::move(field));
  row_.emplace_back();
  loaded_.push_back(false);
  return fields_.back().get();
}

void TDataSet::ClearFields() {
  fields_.clear();
  row_.clear();
  loaded_.clear();
}

// ------------------------------------------------------------ TDataSource

const TClassInfo* TDataSource::StaticClassInfo() {
  static const TClassInfo info{
      "TDataSource",
      TComponent::StaticClassInfo(),
      {PropObj<TDataSource, TDataSet>("DataSet", "TDataSet", &TDataSource::DataSet,
                                      &TDataSource::SetDataSet)}};
  return &info;
}

void TDataSource::SetDataSet(TDataSet* v) {
  if (v == dataSet_) return;
  if (dataSet_) dataSet_->RemoveFreeNotification(this);
  dataSet_ = v;
  if (v) v->FreeNotification(this);
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == dataSet_) dataSet_ = nullptr;
}

// ------------------------------------------------------------ TMemDataSet

const TClassInfo* TMemDataSet::StaticClassInfo() {
  static const TClassInfo info{"TMemDataSet", TDataSet::StaticClassInfo(), {}};
  return &info;
}

TMemDataSet::TMemDataSet(TComponent* owner) : TDataSet(owner) {}

void TMemDataSet::AddFieldDef(const std::string& name, TFieldType type, int size, int precision) {
  TFieldDef def;
  def.Name = name;
  def.DataType = type;
  def.Size = size;
  def.Precision = precision;
  defs_.push_back(std::move(def));
}

void TMemDataSet::AppendRecord(std::vector<Variant> values) {
  if (values.size() > defs_.size())
    throw EDatabaseError(Format("Record has %s values for %s fields",
                                {std::to_string(values.size()), std::to_string(defs_.size())}));
  values.resize(defs_.size(), Variant::Null());
  rows_.push_back(std::move(values));
}

void TMemDataSet::OpenCursor() {
  cur_ = -1;
  for (const auto& def : defs_) AddField(def);
}

bool TMemDataSet::MoveTo(std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(rows_.size())) return false;
  cur_ = index;
  return true;
}

std::int64_t TMemDataSet::PostRecord(bool inserting, std::int64_t index,
                                     const std::vector<Variant>& values,
                                     const std::vector<bool>&) {
  if (inserting) {
    rows_.push_back(values);
    return static_cast<std::int64_t>(rows_.size()) - 1;
  }
  rows_.at(static_cast<std::size_t>(index)) = values;
  return index;
}

void TMemDataSet::DeleteRecord(std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(rows_.size()))
    throw EDatabaseError("Record not found");
  rows_.erase(rows_.begin() + index);
  cur_ = -1;
}

Variant TMemDataSet::ReadField(int fieldNo) {
  const auto& row = rows_.at(static_cast<std::size_t>(cur_));
  auto i = static_cast<std::size_t>(fieldNo);
  return i < row.size() ? row[i] : Variant::Null();
}

}  // namespace kvt
