/*
 * Serves the columns and records of a TDataSet, reached directly or through a grid. The shared
 * base does its work through GetDataset, which the descendants answer. A run goes BeforeExecute,
 * First, then Next until Eof, with values read in between; AfterExecute then returns the dataset
 * to the record bookmarked at the start. When the grid engine is limited to selected rows, its
 * moves, end test and count follow the grid's bookmark list instead of the dataset's own order.
 */
#include "korvanta/KVTEngDB.h"

#include "korvanta/ExCnst.h"
#include "korvanta/KVTEngWW.h"
#include "korvanta/KVTUtils.h"

namespace kvt {

// ------------------------------------------------------- database engine

const TClassInfo* TKVTCustomDBDataEngine::StaticClassInfo() {
  static const TClassInfo info{"TKVTCustomDBDataEngine", TKVTCustomDataEngine::StaticClassInfo(),
                               {}};
  return &info;
}

// For the calls that cannot work without a dataset: a missing one becomes an exception here, so
// the callers use the reference unchecked. Code that tolerates its absence asks GetDataset
// instead.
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

// The inherited call comes first, so an OnBeforeExecute handler has run before the position is
// saved. Cached fields are dropped because they may belong to an earlier run.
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
  // An empty bookmark means there is no position to return to, so the dataset stays where the run
  // left it.
  if (!bookmark_.empty()) ds.GotoBookmark(bookmark_);
  ds.FreeBookmark(bookmark_);
  bookmark_.clear();
}

// Field columns are appended to those an OnFillColumns handler added, since the inherited call
// clears the list and fires the event first. With rightToLeft and three fields, k = 0, 1, 2 reads
// fields 2, 1, 0.
void TKVTCustomDBDataEngine::FillColumns(TKVTColumns& columns, bool rightToLeft) {
  TKVTCustomDataEngine::FillColumns(columns, rightToLeft);
  TDataSet* ds = GetDataset();
  if (!ds) return;
  int n = ds->FieldCount();
  for (int k = 0; k < n; ++k) {
    TField* f = ds->Fields(rightToLeft ? n - 1 - k : k);
    TKVTColumn* c = columns.Add();
    c->SetAlignment(f->Alignment());
    c->SetFieldName(f->FieldName());
    c->SetColor(clWhite);
    c->SetWidth(f->DisplayWidth());
    c->SetVisible(f->Visible());
    if (f->IsFloatField()) c->SetPrecision(f->Precision());
    // Without the blank check the type alone decides: the current record's
    // value is not read (nor converted, nor counted) for it.
    c->SetDataType(ClassifyCellType(f->DataType(), Variant(), false));
    c->Title()->SetCaption(f->DisplayLabel());
    c->Title()->SetAlignment(f->Alignment());
    // Bold is added to the styles already set, so the others are kept.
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

// The inherited method is not called, so OnGetValue does not fire for values read here.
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

// Keeps one slot per column to spare the lookup by name for every record. Columns are usually
// asked for in the same order, so the search starts after the last hit and normally succeeds at
// the first probe.
TField* TKVTCustomDBDataEngine::GetField(TKVTColumn* column) {
  TDataSet& ds = Dataset();
  const std::size_t n = fieldSlots_.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Wraps round the end: with n = 3 and nextSlot_ = 2 the slots are probed as 2, 0, 1.
    std::size_t i = nextSlot_ + k < n ? nextSlot_ + k : nextSlot_ + k - n;
    FieldSlot& slot = fieldSlots_[i];
    if (slot.column != column) continue;
    nextSlot_ = i + 1 < n ? i + 1 : 0;
    // The field pointer is good only while neither the column's name nor the dataset's field list
    // has changed. Otherwise the slot is refreshed in place, which keeps a column from getting a
    // second slot.
    if (slot.nameStamp == column->NameStamp() && slot.fieldsStamp == ds.FieldsStamp())
      return slot.field;
    slot.field = ds.FieldByName(column->FieldName());
    slot.nameStamp = column->NameStamp();
    slot.fieldsStamp = ds.FieldsStamp();
    return slot.field;
  }
  TField* field = ds.FieldByName(column->FieldName());
  fieldSlots_.push_back({column, column->NameStamp(), ds.FieldsStamp(), field});
  // The first record fills the slots in the order asked; starting again at 0 lines the search up
  // with the next record's first column.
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
      {PropObj<T, TControl>("DBGrid", "TControl", &T::DBGrid, &T::SetDBGrid)}};
  return &info;
}

// Null is accepted and detaches the grid. The check comes before the assignment, so an exception
// raised there leaves the previous grid in place.
void TKVTDBGridDataEngine::SetDBGrid(TControl* v) {
  if (v) {
    bool ww = false, adv = false;
    if (!DetectGridKind(v, ww, adv) || ww || adv) RaiseUnsupportedGrid(v);
  }
  grid_ = v;
}

TDataSet* TKVTDBGridDataEngine::GetDataset() { return GetGridDataset(grid_); }

void TKVTDBGridDataEngine::FillColumns(TKVTColumns& columns, bool rightToLeft) {
  columns.Clear();  // no OnFillColumns for a grid
  TCollection* items = GetGridColumnCollection(grid_);
  if (!items) return;
  TDataSet* ds = GetDataset();
  int n = items->Count();
  for (int k = 0; k < n; ++k) {
    TKVTColumn* c = columns.Add();
    // The item is read first because the field is then looked up by the column's name. Width and
    // visibility are set afterwards and so override what the item gave; without a field they
    // become 10 and True.
    ReadGridColumnItem(items->GetItem(rightToLeft ? n - 1 - k : k), *c);
    TField* f = ds ? ds->FindField(c->FieldName()) : nullptr;
    c->SetWidth(f ? f->DisplayWidth() : 10);
    if (f && f->IsFloatField()) c->SetPrecision(f->Precision());
    c->SetVisible(f ? f->Visible() : true);
  }
}

// Finds the list through the published property, so no grid, no such property and a property of
// another class all end in the same exception.
TBookmarkList& TKVTDBGridDataEngine::SelectedRows() const {
  auto* rows = grid_ && PropIsObject(grid_, "SelectedRows")
                   ? dynamic_cast<TBookmarkList*>(GetObjectProp(grid_, "SelectedRows"))
                   : nullptr;
  if (!rows)
    throw Exception(Format("The grid %s has no list of selected rows to export.",
                           {grid_ ? grid_->Name() : std::string("(none)")}));
  return *rows;
}

bool TKVTDBGridDataEngine::Eof() {
  if (!SelectedOnly()) return TKVTCustomDBDataEngine::Eof();
  // An empty selection is at its end at once, as 0 > -1; with three rows the end comes at index 3.
  return selectedIndex_ > SelectedRows().Count() - 1;
}

void TKVTDBGridDataEngine::First() {
  if (!SelectedOnly()) {
    TKVTCustomDBDataEngine::First();
    return;
  }
  selectedIndex_ = 0;
  // With nothing selected the dataset is not moved.
  if (SelectedRows().Count() > 0) Dataset().GotoBookmark(SelectedRows().Items(0));
}

void TKVTDBGridDataEngine::Next() {
  if (!SelectedOnly()) {
    TKVTCustomDBDataEngine::Next();
    return;
  }
  ++selectedIndex_;
  // The index has already advanced, so Eof judges the new one. Past the last row the dataset stays
  // on the last selected record.
  if (!Eof()) Dataset().GotoBookmark(SelectedRows().Items(selectedIndex_));
}

int TKVTDBGridDataEngine::GetRecordCount() {
  if (!SelectedOnly()) return TKVTCustomDBDataEngine::GetRecordCount();
  return SelectedRows().Count();
}

}  // namespace kvt
