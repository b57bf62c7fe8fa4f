// TDataSet: the cursor rules shared by every dataset, and TMemDataSet.
//
// Values are loaded lazily: a record's value is read from the subclass the
// first time a field asks for it and kept until the cursor moves, so that
// walking a wide table reads only the columns an export uses.
#include <algorithm>
#include <charconv>

#include "korvanta/DB.h"

namespace kvt {

namespace {

// FieldValue returns a reference, so the null it hands out when there is no record must outlive
// the call.
const Variant& NullValue() {
  static const Variant null = Variant::Null();
  return null;
}

// The record index a bookmark names, or -1 when it is not one of ours.
std::int64_t BookmarkIndex(const TBookmark& bookmark) {
  // The whole text must be a non-negative decimal number: "12" gives 12, while "12x", "-3" and an
  // empty bookmark give -1.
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
    // active_ is still false here, and Close returns at once on an inactive dataset, so a failed
    // open releases the cursor and any fields already added by hand.
    OpenCursor();
  } catch (...) {
    CloseCursor();
    ClearFields();
    throw;
  }
  active_ = true;
  state_ = dsBrowse;
  recIndex_ = -1;
  try {
    // From here the dataset counts as active, so a failure to reach the first record can be undone
    // by Close.
    GoFirst();
  } catch (...) {
    Close();
    throw;
  }
  DataEvent(deLayoutChange);
}

void TDataSet::Close() {
  // The state is reset before the cursor and fields go, and the event comes last, so that controls
  // asking for values find a dataset that is fully closed. Both end flags are left set, which ends
  // a loop that runs until Eof at once.
  if (!active_) return;
  // A pending edit is dropped, as closing a form without saving drops it.
  buffer_.clear();
  modified_ = false;
  changed_.assign(buffer_.size(), false);
  insertIndex_ = -1;
  active_ = false;
  state_ = dsInactive;
  CloseCursor();
  ClearFields();
  eof_ = bof_ = true;
  recIndex_ = -1;
  cursorOff_ = false;
  DataEvent(deLayoutChange);
}

void TDataSet::CheckActive() const {
  if (!active_) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::InvalidateRecord() {
  // Raising the generation makes the cached values stale without touching them: a value is current
  // only while its entry in loadedIn_ equals generation_. A move thus costs the same for 5 columns
  // or 500, unless a large value has to be released.
  ++generation_;
  if (!holdsLarge_) return;
  // Large values (blobs) are released at once; small texts keep their storage.
  for (Variant& v : row_)
    if (v.StorageSize() > kKeptStorage) v = Variant();
  holdsLarge_ = false;
}

// ------------------------------------------------------------ navigation

void TDataSet::GoFirst() {
  // Works without CheckBrowseMode or an event, so Open and Refresh can use it and send their own
  // event. With no record at all, recIndex_ is -1 and both end flags are true.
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

void TDataSet::First() {
  CheckActive();
  // This may post a pending edit and so move the cursor; the position to compare with is therefore
  // taken after it.
  CheckBrowseMode();
  const Position before{recIndex_, eof_, bof_};
  GoFirst();
  if (!sources_.empty() && !(before == Position{recIndex_, eof_, bof_}))
    DataEvent(deDataSetScroll);
}

void TDataSet::Next() {
  CheckActive();
  // States from dsEdit upward are the editing ones; this test, used throughout the class, depends
  // on the order of the enumeration.
  if (state_ >= dsEdit) CheckBrowseMode();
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
  // No comparison with the old position is needed: past the early return, either the index or eof_
  // has changed.
  if (!sources_.empty()) DataEvent(deDataSetScroll);
}

// A failed move leaves recIndex_ and the cached values alone and marks the subclass cursor as
// displaced, if there is a record to return to. The end flags are the caller's to set. The message
// counts from one: index 4 is reported as record 5.
void TDataSet::MoveToRecord(std::int64_t index) {
  if (!MoveTo(index)) {
    cursorOff_ = recIndex_ >= 0;
    throw EDatabaseError(Format("Record not found: record %s", {std::to_string(index + 1)}));
  }
  InvalidateRecord();
  recIndex_ = index;
  cursorOff_ = false;
}

void TDataSet::Prior() {
  CheckActive();
  CheckBrowseMode();
  const Position before{recIndex_, eof_, bof_};
  if (recIndex_ <= 0) {
    bof_ = true;  // on the first record (or none): only the flag changes
  } else {
    MoveToRecord(recIndex_ - 1);
    eof_ = bof_ = false;
  }
  if (!sources_.empty() && !(before == Position{recIndex_, eof_, bof_}))
    DataEvent(deDataSetScroll);
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  const Position before{recIndex_, eof_, bof_};
  const std::int64_t count = RecordCount();
  if (count <= 0) {
    InvalidateRecord();
    recIndex_ = -1;
    bof_ = true;
  } else {
    // When the cursor already stands on the last record the move is skipped and the values read so
    // far are kept.
    if (recIndex_ != count - 1 || cursorOff_) MoveToRecord(count - 1);
    bof_ = false;
  }
  eof_ = true;  // as the framework's: on the last record and at the end
  if (!sources_.empty() && !(before == Position{recIndex_, eof_, bof_}))
    DataEvent(deDataSetScroll);
}

TField* TDataSet::FindField(std::string_view name) const {
  // The fields are searched in order, so with duplicate names the first is found.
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
  // A bookmark is the record's index as text, hence a position and not an identity: after record 2
  // of a TMemDataSet is deleted, the bookmark "5" names the record that was at 6.
  if (!active_ || recIndex_ < 0) return {};
  return std::to_string(recIndex_);
}

TBookmark TDataSet::RecordBookmark(std::int64_t index) const {
  if (index < 0) return {};
  return std::to_string(index);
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
  const Position before{recIndex_, eof_, bof_};
  // Going to the current record keeps its cached values, unless the subclass cursor was displaced
  // by Next at the end and has to be brought back.
  if (index != recIndex_ || cursorOff_) {
    if (!MoveTo(index)) {
      cursorOff_ = recIndex_ >= 0;
      throw EDatabaseError(Format("Record not found: bookmark '%s'", {bookmark}));
    }
    InvalidateRecord();
    recIndex_ = index;
    cursorOff_ = false;
  }
  // Both flags are cleared even when the bookmark names the first or last record; they tell how
  // the cursor got there, not just where it is.
  eof_ = bof_ = false;
  if (!sources_.empty() && !(before == Position{recIndex_, eof_, bof_}))
    DataEvent(deDataSetScroll);
}

const Variant& TDataSet::FieldValue(int fieldNo) {
  // A negative field number turns into a huge unsigned one, so the single comparison with the size
  // catches both ends of the range.
  auto i = static_cast<std::size_t>(fieldNo);
  // While editing, values come from the buffer, so callers see what has been typed and not what is
  // stored.
  if (state_ >= dsEdit) {
    if (i >= buffer_.size())
      throw EDatabaseError(Format("Field index %s out of range", {std::to_string(fieldNo)}));
    return buffer_[i];
  }
  if (!active_ || recIndex_ < 0) return NullValue();
  if (i >= loadedIn_.size())
    throw EDatabaseError(Format("Field index %s out of range", {std::to_string(fieldNo)}));
  Variant& value = row_[i];
  if (loadedIn_[i] != generation_) {
    // After Next ran past the end the subclass cursor may be anywhere; it is put back on the
    // record only now that a value is really read.
    if (cursorOff_) {
      if (!MoveTo(recIndex_)) throw EDatabaseError("Record not found");
      cursorOff_ = false;
    }
    loadedIn_[i] = 0;  // not loaded should the read fail
    // The value is read into its existing slot, so its storage can be reused from record to
    // record. The returned reference points to that slot and later shows another record's value.
    ReadFieldInto(fieldNo, value);
    loadedIn_[i] = generation_;
    if (value.StorageSize() > kKeptStorage) holdsLarge_ = true;
  }
  return value;
}

// ------------------------------------------------------------------ editing

void TDataSet::CheckCanModify() const {
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::SetState(TDataSetState state) {
  if (state_ == state) return;
  state_ = state;
  DataEvent(deUpdateState);
}

void TDataSet::Edit() {
  CheckActive();
  if (state_ >= dsEdit) return;
  CheckCanModify();
  // With no record to edit, editing starts a new one, so the state afterwards may be dsInsert
  // instead of dsEdit.
  if (recIndex_ < 0 || RecordCount() == 0) {
    Insert();
    return;
  }
  // The values are gathered in a local first: if a read throws, the dataset is still browsing with
  // its buffer untouched. SetState comes last because FieldValue switches to the buffer as soon as
  // the state changes.
  std::vector<Variant> values(fields_.size());
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = FieldValue(static_cast<int>(i));
  buffer_ = std::move(values);
  modified_ = false;
  changed_.assign(buffer_.size(), false);
  SetState(dsEdit);
}

void TDataSet::Insert() {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  // The new record goes in front of the current one: inserting on index 3 asks for position 3.
  // With no current record it is position 0, and the position is capped at the record count.
  insertIndex_ = recIndex_ < 0 ? 0 : recIndex_;
  if (insertIndex_ > RecordCount()) insertIndex_ = RecordCount();
  buffer_.assign(fields_.size(), Variant::Null());
  modified_ = false;
  changed_.assign(buffer_.size(), false);
  SetState(dsInsert);
}

void TDataSet::Append() {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  // The count is one past the last index, so the record lands at the end: with 4 records the
  // position is 4.
  insertIndex_ = RecordCount();
  buffer_.assign(fields_.size(), Variant::Null());
  modified_ = false;
  changed_.assign(buffer_.size(), false);
  SetState(dsInsert);
}

void TDataSet::CheckBrowseMode() {
  // Called before the cursor leaves a record. The event goes out before modified_ is tested
  // because an editor may still hold text that makes the record worth posting. An exception from
  // Post stops the caller's move.
  if (state_ < dsEdit) return;
  DataEvent(deUpdateRecord);  // editors hand over what they hold
  // An edit or a new record nobody wrote to is dropped, not written.
  if (modified_)
    Post();
  else
    Cancel();
}

void TDataSet::Post() {
  CheckActive();
  if (state_ < dsEdit) throw EDatabaseError("Dataset not in edit or insert mode");
  DataEvent(deUpdateRecord);  // editors hand over what they hold
  // Checked after the editors have handed over their text. A missing value throws with the buffer
  // and state intact, so the user can fill it in and post again.
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const Variant& v = buffer_[i];
    if (fields_[i]->Required() && (v.IsNull() || v.IsEmpty()))
      throw EDatabaseError(Format("Field '%s' must have a value", {fields_[i]->DisplayLabel()}));
  }
  const bool inserting = state_ == dsInsert;
  // If the subclass refuses the record, nothing below has run and the edit is still open.
  const std::int64_t index = InternalPost(inserting ? insertIndex_ : recIndex_, inserting, buffer_, changed_);
  buffer_.clear();
  modified_ = false;
  changed_.assign(buffer_.size(), false);
  insertIndex_ = -1;
  // Assigned directly, not through SetState, to hold the event back until the cursor stands on the
  // posted record.
  state_ = dsBrowse;
  recIndex_ = -1;  // the cursor is placed anew: the record's values changed
  MoveToRecord(index);
  eof_ = bof_ = false;
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
}

void TDataSet::Cancel() {
  // The cursor did not move during the edit, so dropping the buffer brings the stored record back,
  // and values cached before the edit still apply.
  if (state_ < dsEdit) return;
  buffer_.clear();
  modified_ = false;
  changed_.assign(buffer_.size(), false);
  insertIndex_ = -1;
  state_ = dsBrowse;
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();  // the new record was never written
    return;
  }
  if (recIndex_ < 0 || RecordCount() == 0)
    throw EDatabaseError("Cannot perform this operation on an empty dataset");
  CheckCanModify();
  // The edit buffer is dropped only after the subclass has deleted the record; if it throws, a
  // pending edit survives.
  InternalDelete(recIndex_);
  buffer_.clear();
  modified_ = false;
  changed_.assign(buffer_.size(), false);
  state_ = dsBrowse;
  const std::int64_t count = RecordCount();
  // The cursor stays at the same index, now the following record, or steps back from the end:
  // deleting index 4 of 5 gives min(4, 3) = 3. Deleting the sole record gives -1, and both end
  // flags are set.
  const std::int64_t index = std::min(recIndex_, count - 1);
  recIndex_ = -1;
  InvalidateRecord();
  if (index < 0) {
    eof_ = bof_ = true;
  } else {
    MoveToRecord(index);
    eof_ = bof_ = false;
  }
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  InternalRefresh();
  const std::int64_t count = RecordCount();
  // The position is kept by index, not by content, and pulled back if records have gone: index 9
  // with 6 left becomes 5. If there was no current record but there are records now, the cursor
  // goes to the first.
  const std::int64_t index = std::min(recIndex_, count - 1);
  recIndex_ = -1;
  InvalidateRecord();
  if (index < 0) {
    eof_ = bof_ = true;
    if (count > 0) GoFirst();
  } else {
    MoveToRecord(index);
    eof_ = bof_ = false;
  }
  DataEvent(deDataSetChange);
}

// The two defaults refuse changes; a subclass whose CanModify returns true has to override both.
std::int64_t TDataSet::InternalPost(std::int64_t, bool, const std::vector<Variant>&,
                                    const std::vector<bool>&) {
  throw EDatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::InternalDelete(std::int64_t) {
  throw EDatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::SetFieldValue(int fieldNo, Variant value) {
  if (state_ < dsEdit) throw EDatabaseError("Dataset not in edit or insert mode");
  auto i = static_cast<std::size_t>(fieldNo);
  if (i >= buffer_.size())
    throw EDatabaseError(Format("Field index %s out of range", {std::to_string(fieldNo)}));
  // The value goes to the buffer and reaches the subclass when Post runs. The flag in changed_
  // tells InternalPost which fields were assigned, even if the value assigned equals the old one.
  buffer_[i] = std::move(value);
  modified_ = true;
  changed_[i] = true;
  DataEvent(deFieldChange, fields_[i].get());
}

// ------------------------------------------------------------ data events

void TDataSet::DisableControls() {
  // Calls nest; only the outermost one clears the missed events and notes the position that
  // EnableControls compares with.
  if (disableCount_++ == 0) {
    missedLayout_ = missedData_ = false;
    detached_ = {recIndex_, eof_, bof_};
  }
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ > 0) return;
  // One event makes up for all that were missed, the widest first. A cursor that went through the
  // whole table and came back to its old position causes none.
  if (missedLayout_)
    DataEvent(deLayoutChange);
  else if (missedData_)
    DataEvent(deDataSetChange);
  else if (!(detached_ == Position{recIndex_, eof_, bof_}))
    DataEvent(deDataSetScroll);
  missedLayout_ = missedData_ = false;
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
  if (sources_.empty()) return;
  // Detached controls hear what they missed when they come back; a request
  // to hand over an edit cannot wait.
  if (disableCount_ > 0 && event != deUpdateRecord) {
    if (event == deLayoutChange) missedLayout_ = true;
    else if (event != deDataSetScroll) missedData_ = true;
    return;
  }
  // Besides working on a copy, the loop looks each source up again before the call, so one that an
  // earlier handler unlinked or destroyed is not touched.
  const std::vector<TDataSource*> sources = sources_;  // a handler may unlink one
  for (TDataSource* s : sources)
    if (std::find(sources_.begin(), sources_.end(), s) != sources_.end()) s->DataEvent(event, field);
}

TField* TDataSet::AddField(const TFieldDef& def) {
  // The field's number is its index in fields_. row_ and loadedIn_ grow with it, one entry per
  // field, and FieldValue relies on the three having the same length.
  auto field = std::make_unique<TField>(this, FieldCount(), def.Name, def.DataType, def.Size);
  if (def.Precision > 0) field->SetPrecision(def.Precision);
  field->SetRequired(def.Required);
  fields_.push_back(std::move(field));
  fieldsStamp_ = NewChangeStamp();
  row_.emplace_back();
  loadedIn_.push_back(0);
  return fields_.back().get();
}

void TDataSet::ClearFields() {
  // The dataset owns its fields, so pointers from FindField or FieldByName are invalid once it
  // closes.
  fields_.clear();
  fieldsStamp_ = NewChangeStamp();
  row_.clear();
  loadedIn_.clear();
  holdsLarge_ = false;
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

TDataSource::~TDataSource() {
  // The links outlive the source, so each has its pointer cleared here; otherwise its destructor
  // would reach into a dead source.
  for (TDataLink* link : links_) link->source_ = nullptr;
  links_.clear();
  Detach();
}

void TDataSource::Detach() {
  if (!dataSet_) return;
  // Touches the dataset, so it must still be alive; Notification clears the pointer itself instead
  // of calling this.
  auto& list = dataSet_->sources_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  dataSet_->RemoveFreeNotification(this);
  dataSet_ = nullptr;
}

void TDataSource::SetDataSet(TDataSet* v) {
  if (v == dataSet_) return;
  Detach();
  dataSet_ = v;
  if (v) {
    // Asking for the notice is what lets Notification clear dataSet_ when the dataset is destroyed
    // first.
    v->FreeNotification(this);
    v->sources_.push_back(this);
  }
  DataEvent(deLayoutChange, nullptr);
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == dataSet_) {
    // The dataset is being destroyed: nothing of it may be touched any more.
    dataSet_ = nullptr;
    DataEvent(deLayoutChange, nullptr);
  }
}

void TDataSource::DataEvent(TDataEvent event, TField* field) {
  const std::vector<TDataLink*> links = links_;  // a handler may unlink one
  for (TDataLink* l : links)
    if (std::find(links_.begin(), links_.end(), l) != links_.end()) l->DataEvent(event);
  // The links hear of an event before the source's own handlers. A layout change fires both
  // handlers, and OnDataChange gets a field just for deFieldChange; for other events it gets null,
  // meaning the record as a whole.
  if ((event == deUpdateState || event == deLayoutChange) && OnStateChange) OnStateChange(this);
  if (event != deUpdateState && event != deUpdateRecord && OnDataChange)
    OnDataChange(this, event == deFieldChange ? field : nullptr);
}

// --------------------------------------------------------------- TDataLink

TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  if (source_) {
    auto& list = source_->links_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  source_ = source;
  if (source_) source_->links_.push_back(this);
}

TDataSet* TDataLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

// ------------------------------------------------------------ TMemDataSet

const TClassInfo* TMemDataSet::StaticClassInfo() {
  static const TClassInfo info{"TMemDataSet", TDataSet::StaticClassInfo(), {}};
  return &info;
}

TMemDataSet::TMemDataSet(TComponent* owner) : TDataSet(owner) {}

// Definitions become fields when OpenCursor runs, so they have to be added before the dataset is
// opened.
void TMemDataSet::AddFieldDef(const std::string& name, TFieldType type, int size, int precision) {
  TFieldDef def;
  def.Name = name;
  def.DataType = type;
  def.Size = size;
  def.Precision = precision;
  defs_.push_back(std::move(def));
}

void TMemDataSet::AppendRecord(std::vector<Variant> values) {
  // A record may be shorter than the definitions and is filled up with nulls; a longer one is
  // refused. With 3 fields, 2 values are stored as 3.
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
  // An index out of range leaves cur_ where it was; Next depends on the false result to detect the
  // end.
  if (index < 0 || index >= static_cast<std::int64_t>(rows_.size())) return false;
  cur_ = index;
  return true;
}

Variant TMemDataSet::ReadField(int fieldNo) {
  // With cur_ at -1 the cast gives a huge index and at() throws instead of reading outside the
  // rows.
  const auto& row = rows_.at(static_cast<std::size_t>(cur_));
  auto i = static_cast<std::size_t>(fieldNo);
  // Rows appended before a later AddFieldDef are shorter than the field list; their missing values
  // read as null.
  return i < row.size() ? row[i] : Variant::Null();
}

std::int64_t TMemDataSet::InternalPost(std::int64_t index, bool inserting,
                                       const std::vector<Variant>& values, const std::vector<bool>&) {
  std::vector<Variant> row = values;
  row.resize(defs_.size(), Variant::Null());
  if (inserting) {
    index = std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(rows_.size()));
    rows_.insert(rows_.begin() + index, std::move(row));
  } else {
    rows_.at(static_cast<std::size_t>(index)) = std::move(row);
  }
  // Rows may have shifted, so the cursor is invalid until Post moves to the index returned, which
  // is the clamped one.
  cur_ = -1;
  return index;
}

void TMemDataSet::InternalDelete(std::int64_t index) {
  // The index is not checked here; Delete passes the current record's after making sure there is
  // one.
  rows_.erase(rows_.begin() + index);
  cur_ = -1;
}

}  // namespace kvt
