/*
 * Feeds an export from a data set, either one assigned directly or the one behind a grid. Before a
 * run the current record is bookmarked and the field cache emptied; afterwards the cursor goes
 * back to that record. In between, First, Next and Eof work on the data set's own cursor, and
 * values come from whichever record it stands on. The grid engine can walk the selected rows
 * instead, jumping from bookmark to bookmark.
 */
#include "korvanta/KVTEngDB.h"

#include "korvanta/ExCnst.h"
#include "korvanta/KVTUtils.h"

namespace kvt {

// ------------------------------------------------------- database engine

const TClassInfo* TKVTCustomDBDataEngine::StaticClassInfo() {
  // The parent's info is requested inside the initialiser, so it exists before this record points
  // to it, whichever class is asked first.
  static const TClassInfo info{"TKVTCustomDBDataEngine", TKVTCustomDataEngine::StaticClassInfo(),
                               {}};
  return &info;
}

// For callers that cannot go on without a data set: a missing one raises an exception here. Code
// that tolerates its absence calls GetDataset() and tests the pointer.
TDataSet& TKVTCustomDBDataEngine::Dataset() {
  TDataSet* ds = GetDataset();
  if (!ds) throw Exception(Format(MessageText(msgPropertyNotSpecified), {"Dataset"}));
  return *ds;
}

void TKVTCustomDBDataEngine::EnableControls() {
  TKVTCustomDataEngine::EnableControls();
  if (TDataSet* ds = GetDataset()) ds->EnableControls();
}

void TKVTCustomDBDataEngine::DisableControls() {
  TKVTCustomDataEngine::DisableControls();
  if (TDataSet* ds = GetDataset()) ds->DisableControls();
}

// The inherited event runs first, so the bookmark records the position its handler leaves. Without
// a data set, Dataset() throws here, before any record is read.
void TKVTCustomDBDataEngine::BeforeExecute() {
  TKVTCustomDataEngine::BeforeExecute();
  fieldSlots_.clear();
  nextSlot_ = 0;
  bookmark_ = Dataset().GetBookmark();
}

void TKVTCustomDBDataEngine::AfterExecute() {
  TKVTCustomDataEngine::AfterExecute();
  fieldSlots_.clear();
  nextSlot_ = 0;
  TDataSet& ds = Dataset();
  if (!bookmark_.empty()) ds.GotoBookmark(bookmark_);
  ds.FreeBookmark(bookmark_);
  bookmark_.clear();
}

// The inherited call clears the list and raises OnFillColumns, so columns added by a handler stay
// in front of the field columns.
void TKVTCustomDBDataEngine::FillColumns(TKVTColumns& columns, bool rightToLeft) {
  TKVTCustomDataEngine::FillColumns(columns, rightToLeft);
  TDataSet* ds = GetDataset();
  if (!ds) return;
  int n = ds->FieldCount();
  for (int k = 0; k < n; ++k) {
    // Right to left mirrors the index: with 4 fields, k = 0 takes field 3 and k = 3 takes field 0.
    TField* f = ds->Fields(rightToLeft ? n - 1 - k : k);
    TKVTColumn* c = columns.Add();
    c->SetAlignment(f->Alignment());
    c->SetFieldName(f->FieldName());
    c->SetColor(clWhite);
    c->SetWidth(f->DisplayWidth());
    c->SetVisible(f->Visible());
    if (f->IsFloatField()) c->SetPrecision(f->Precision());
    // The classification also looks at the field's value, so it can depend on the record that is
    // current now.
    c->SetDataType(ClassifyCellType(f->DataType(), f->Value(), false));
    c->Title()->SetCaption(f->DisplayLabel());
    c->Title()->SetAlignment(f->Alignment());
    TFontStyles style = c->Title()->Font()->Style();
    style.insert(fsBold);
    c->Title()->Font()->SetStyle(style);
    c->Title()->SetColor(clSilver);
  }
}

// The abstract answer is True without an OnNext handler, so this is the
// dataset's own end flag.
bool TKVTCustomDBDataEngine::Eof() { return Dataset().Eof(); }

void TKVTCustomDBDataEngine::First() {
  TKVTCustomDataEngine::First();
  Dataset().First();
}

void TKVTCustomDBDataEngine::Next() {
  TKVTCustomDataEngine::Next();
  Dataset().Next();
}

void TKVTCustomDBDataEngine::GetValue(TKVTColumn* column, Variant& value) {
  value = Dataset().FieldByName(column->FieldName())->Value();
}

int TKVTCustomDBDataEngine::GetRecordCount() { return Dataset().RecordCount(); }

TFieldType TKVTCustomDBDataEngine::GetFieldType(TKVTColumn* column) {
  return Dataset().FieldByName(column->FieldName())->DataType();
}

bool TKVTCustomDBDataEngine::IsRequired(TKVTColumn* column) {
  return Dataset().FieldByName(column->FieldName())->Required();
}

bool TKVTCustomDBDataEngine::IsReadOnly(TKVTColumn* column) {
  return Dataset().FieldByName(column->FieldName())->ReadOnly();
}

// Finds a column's field without a name search per cell. Slots are kept in the order columns were
// first requested, and the search starts after the last hit, so rows read in the same column order
// match at the first probe.
TField* TKVTCustomDBDataEngine::GetField(TKVTColumn* column) {
  TDataSet& ds = Dataset();
  const std::string& name = column->FieldName();
  const std::size_t n = fieldSlots_.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Wraps around without a division: with 3 slots and nextSlot_ = 2, the probes go 2, 0, 1. This
    // needs nextSlot_ to stay below n.
    std::size_t i = nextSlot_ + k < n ? nextSlot_ + k : nextSlot_ + k - n;
    FieldSlot& slot = fieldSlots_[i];
    if (slot.column != column) continue;
    nextSlot_ = i + 1 < n ? i + 1 : 0;
    // Still one of the dataset's fields (it was not closed and reopened) and
    // the column still names it.
    if (slot.name == name && slot.fieldNo < ds.FieldCount() &&
        ds.Fields(slot.fieldNo) == slot.field && slot.field->FieldName() == slot.name)
      return slot.field;
    // The cached pointer may belong to a field that is gone, so the slot is refilled by name
    // without dereferencing it.
    slot.field = ds.FieldByName(name);
    slot.name = name;
    slot.fieldNo = slot.field->FieldNo();
    return slot.field;
  }
  TField* field = ds.FieldByName(name);
  fieldSlots_.push_back({column, name, field, field->FieldNo()});
  // Starting at 0 suits the next row: once columns A, B and C have been added, A is found in slot
  // 0.
  nextSlot_ = 0;
  return field;
}

// -------------------------------------------------------- dataset engine

const TClassInfo* TKVTDatasetDataEngine::StaticClassInfo() {
  using T = TKVTDatasetDataEngine;
  static const TClassInfo info{
      "TKVTDatasetDataEngine",
      TKVTCustomDBDataEngine::StaticClassInfo(),
      {PropObj<T, TDataSet>("Dataset", "TDataSet", &T::DataSetProp, &T::SetDataset)}};
  return &info;
}

// ----------------------------------------------------------- grid engine

const TClassInfo* TKVTDBGridDataEngine::StaticClassInfo() {
  using T = TKVTDBGridDataEngine;
  static const TClassInfo info{
      "TKVTDBGridDataEngine",
      TKVTCustomDBDataEngine::StaticClassInfo(),
      {PropObj<T, TDBGrid>("DBGrid", "TDBGrid", &T::DBGrid, &T::SetDBGrid)}};
  return &info;
}

TDataSet* TKVTDBGridDataEngine::GetDataset() {
  if (grid_ && grid_->DataSource() && grid_->DataSource()->DataSet())
    return grid_->DataSource()->DataSet();
  return nullptr;
}

// Takes layout and fonts from the grid's columns, not from the data set. A column may have no
// field; it then gets width 10 and counts as visible.
void TKVTDBGridDataEngine::FillColumns(TKVTColumns& columns, bool rightToLeft) {
  columns.Clear();  // no OnFillColumns for a grid
  if (!grid_) return;
  TDBGridColumns* gc = grid_->Columns();
  int n = gc->Count();
  for (int k = 0; k < n; ++k) {
    TColumn* g = gc->Items(rightToLeft ? n - 1 - k : k);
    TField* f = g->Field();
    TKVTColumn* c = columns.Add();
    c->SetFieldName(g->FieldName());
    c->SetAlignment(g->Alignment());
    c->SetWidth(f ? f->DisplayWidth() : 10);
    if (f && f->IsFloatField()) c->SetPrecision(f->Precision());
    c->SetColor(g->Color());
    c->Font()->Assign(*g->Font());
    c->SetVisible(f ? f->Visible() : true);
    c->Title()->SetCaption(g->Title()->Caption());
    c->Title()->SetAlignment(g->Title()->Alignment());
    c->Title()->Font()->Assign(*g->Title()->Font());
    c->Title()->SetColor(g->Title()->Color());
  }
}

bool TKVTDBGridDataEngine::Eof() {
  if (!SelectedOnly()) return TKVTCustomDBDataEngine::Eof();
  // With no selected rows this is 0 > -1, so the walk ends at once; with 3 rows it ends when the
  // index reaches 3.
  return !grid_ || selectedIndex_ > grid_->SelectedRows().Count() - 1;
}

// In selection mode the inherited First is not called, so OnFirst is not raised; the same holds
// for Next and OnNext.
void TKVTDBGridDataEngine::First() {
  if (!SelectedOnly()) {
    TKVTCustomDBDataEngine::First();
    return;
  }
  selectedIndex_ = 0;
  if (grid_ && grid_->SelectedRows().Count() > 0)
    Dataset().GotoBookmark(grid_->SelectedRows().Items(0));
}

void TKVTDBGridDataEngine::Next() {
  if (!SelectedOnly()) {
    TKVTCustomDBDataEngine::Next();
    return;
  }
  ++selectedIndex_;
  // Eof() is tested after the increment, which keeps the index within the selection and also rules
  // out a null grid_.
  if (!Eof()) Dataset().GotoBookmark(grid_->SelectedRows().Items(selectedIndex_));
}

int TKVTDBGridDataEngine::GetRecordCount() {
  if (!SelectedOnly()) return TKVTCustomDBDataEngine::GetRecordCount();
  return grid_ ? grid_->SelectedRows().Count() : 0;
}

}  // namespace kvt
