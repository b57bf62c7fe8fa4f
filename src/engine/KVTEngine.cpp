/*
 * Holds the column model of an export and a data engine driven wholly by events, together with the
 * type and class infos that publish their properties by name. An engine fills a TKVTColumns list,
 * and TKVTVisibleColumns then gives a view of it without the hidden columns. The base engine takes
 * its records from handlers: First clears the end flag, OnNext may set it and Eof reports it.
 * Without handlers each method still has a neutral answer, so descendants override only what they
 * can supply.
 */
#include "korvanta/KVTEngine.h"

#include <algorithm>

namespace kvt {

// ------------------------------------------------------------ type infos

#define KVT_ENUM_INFO(fn, name, ...)                                 \
  const TTypeInfo* fn() {                                            \
    static const TTypeInfo info{tkEnumeration, name, {__VA_ARGS__}}; \
    return &info;                                                    \
  }

// Each function built by the macro holds its info in a local static, so it is created at the first
// call and the returned pointer stays valid and the same from then on.
KVT_ENUM_INFO(TypeInfoTableTypeExport, "TTableTypeExport", "teParadox", "teDBase", "teText",
              "teHTML", "teXLS", "teExcel", "teWord", "teSYLK", "teDIF", "teWKS", "teQuattro",
              "teSQL", "teXML", "teAccess", "teClipboard", "teRTF", "teSPSS", "tePDF", "teLDIF",
              "teXLSX")
KVT_ENUM_INFO(TypeInfoCharacterSet, "TCharacterSet", "csANSI_WINDOWS", "csASCII_MSDOS")
KVT_ENUM_INFO(TypeInfoColumnSource, "TColumnSource", "csDBGrid", "csDataSet", "csDataEngine")
KVT_ENUM_INFO(TypeInfoLayout, "TKVTLayout", "elColumnar", "elReversedColumnar", "elTabularForm")
KVT_ENUM_INFO(TypeInfoActionAfterExport, "TActionAfterExport", "aeNone", "aeOpenView", "aeEMail")
KVT_ENUM_INFO(TypeInfoCellType, "TCellType", "ctBlank", "ctInteger", "ctDouble", "ctString",
              "ctDateTime", "ctDate", "ctCurrency", "ctTime")
KVT_ENUM_INFO(TypeInfoColumnKind, "TKVTColumnKind", "ckField", "ckConstant")
KVT_ENUM_INFO(TypeInfoDateOrder, "TKVTDateOrder", "doMDY", "doDMY", "doYMD", "doYDM", "doDYM",
              "doMYD")
KVT_ENUM_INFO(TypeInfoKVTStyle, "TKVTStyle", "esNormal", "esPriceList", "esMSMoney", "esBrick",
              "esDesert", "esEggplant", "esLilac", "esMaple", "esMarine", "esRose", "esSpruce",
              "esWheat")
#undef KVT_ENUM_INFO

const TTypeInfo* TypeInfoKVOptions() {
  // The element type is static as well, because the set's info keeps its address beyond this call.
  static const TTypeInfo option{
      tkEnumeration,
      "TKVOption",
      {"soFieldMask", "soShowMessage", "soBlankRowAfterCaptions", "soMergeData", "soWaitCursor",
       "soDisableControls", "soUseFieldNameAsCaption", "soColLines", "soRowLines",
       "soColorsFonts", "soExportBlankValues"}};
  static const TTypeInfo info{tkSet, "TKVOptions", {}, &option};
  return &info;
}

const TTypeInfo* TypeInfoExportFormatTypes() {
  // Shares the info of the enumeration as its element type, so a name added there is known to the
  // set too.
  static const TTypeInfo info{tkSet, "TExportFormatTypes", {}, TypeInfoTableTypeExport()};
  return &info;
}

// ------------------------------------------------------------ column model

const TClassInfo* TKVTColumnTitle::StaticClassInfo() {
  using T = TKVTColumnTitle;
  static const TClassInfo info{
      "TKVTColumnTitle",
      TPersistent::StaticClassInfo(),
      {PropStr<T>("Caption", &T::Caption, &T::SetCaption),
       PropOrd<T, TAlignment>("Alignment", TypeInfoAlignment(), &T::Alignment, &T::SetAlignment),
       PropObj<T, TFont>("Font", "TFont", &T::Font, &T::SetFont),
       PropOrd<T, TColor>("Color", TypeInfoColor(), &T::Color, &T::SetColor)}};
  return &info;
}

// Copies the font's contents rather than a pointer, so the two titles stay independent. A source
// of another class is left to TPersistent.
void TKVTColumnTitle::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TKVTColumnTitle*>(&source)) {
    caption_ = s->caption_;
    alignment_ = s->alignment_;
    font_.Assign(s->font_);
    color_ = s->color_;
    return;
  }
  TPersistent::Assign(source);
}

const TClassInfo* TKVTColumn::StaticClassInfo() {
  using T = TKVTColumn;
  static const TClassInfo info{
      "TKVTColumn",
      TCollectionItem::StaticClassInfo(),
      {PropOrd<T, TAlignment>("Alignment", TypeInfoAlignment(), &T::Alignment, &T::SetAlignment),
       PropOrd<T, TColor>("Color", TypeInfoColor(), &T::Color, &T::SetColor),
       PropStr<T>("FieldName", &T::GetFieldName, &T::SetFieldName),
       PropObj<T, TFont>("Font", "TFont", &T::Font, &T::SetFont),
       PropOrd<T, int>("Width", TypeInfoInteger(), &T::Width, &T::SetWidth),
       PropOrd<T, int>("Precision", TypeInfoInteger(), &T::Precision, &T::SetPrecision),
       PropOrd<T, bool>("Visible", TypeInfoBoolean(), &T::Visible, &T::SetVisible),
       PropObj<T, TKVTColumnTitle>("Title", "TKVTColumnTitle", &T::Title, &T::SetTitle),
       PropOrd<T, TCellType>("DataType", TypeInfoCellType(), &T::DataType, &T::SetDataType),
       PropOrd<T, TKVTColumnKind>("ColumnKind", TypeInfoColumnKind(), &T::ColumnKind,
                                  &T::SetColumnKind)}};
  return &info;
}

// Copies every property of another column, including its title, but not its place in the
// collection. The type is tested before anything is changed.
void TKVTColumn::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TKVTColumn*>(&source);
  if (!s) {
    TPersistent::Assign(source);
    return;
  }
  // One change report for the whole copy.
  if (Collection()) Collection()->BeginUpdate();
  // The name goes through its setter, unlike the plain values below, which are written straight to
  // the fields.
  SetFieldName(s->fieldName_);
  font_.Assign(s->font_);
  color_ = s->color_;
  width_ = s->width_;
  precision_ = s->precision_;
  alignment_ = s->alignment_;
  visible_ = s->visible_;
  dataType_ = s->dataType_;
  columnKind_ = s->columnKind_;
  title_.Assign(s->title_);
  // Must pair with the BeginUpdate above; a column outside a collection has no one to notify and
  // skips both.
  if (Collection()) Collection()->EndUpdate();
}

const TClassInfo* TKVTColumns::StaticClassInfo() {
  static const TClassInfo info{"TKVTColumns", TCollection::StaticClassInfo(), {}};
  return &info;
}

// The class info handed to the base tells the collection which class its items have.
TKVTColumns::TKVTColumns(TComponent* owner)
    : TCollection(TKVTColumn::StaticClassInfo()), owner_(owner) {}

// Ownership passes to the collection with the unique_ptr. The returned pointer is only borrowed
// and must not be deleted by the caller.
TKVTColumn* TKVTColumns::Add() {
  return static_cast<TKVTColumn*>(AddItem(std::make_unique<TKVTColumn>(this)));
}

// The comparison is exact, including case. Of several columns with the same field name the first
// is found; -1 means none.
int TKVTColumns::IndexOfField(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->FieldName() == name) return i;
  return -1;
}

void TKVTColumns::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TKVTColumns*>(&source);
  if (!s) {
    TPersistent::Assign(source);
    return;
  }
  // Without this test Clear would empty the source before it could be copied.
  if (s == this) return;
  BeginUpdate();
  Clear();
  // The items are added in source order, so each copy has the same index as its original.
  for (int i = 0; i < s->Count(); ++i) Add()->Assign(*s->Items(i));
  EndUpdate();
}

// Builds two lists in one pass: the visible columns in order, and for each column of the full list
// its position among them, or -1 when hidden. Visible, hidden, visible gives 0, -1, 1. It is a
// snapshot holding pointers, so it must be rebuilt after columns are added, removed, shown or
// hidden.
TKVTVisibleColumns::TKVTVisibleColumns(const TKVTColumns& columns) {
  positions_.reserve(static_cast<std::size_t>(columns.Count()));
  for (int i = 0; i < columns.Count(); ++i) {
    TKVTColumn* c = columns.Items(i);
    // The position is taken before the column is added below, so it equals the number of visible
    // columns ahead of it.
    positions_.push_back(c->Visible() ? Count() : -1);
    if (c->Visible()) columns_.push_back(c);
  }
}

// Gives 0 when no column is visible.
int TKVTVisibleColumns::WidestWidth() const {
  int widest = 0;
  for (const TKVTColumn* c : columns_) widest = std::max(widest, c->Width());
  return widest;
}

// -------------------------------------------------------- abstract engine

const TClassInfo* TKVTCustomDataEngine::StaticClassInfo() {
  using T = TKVTCustomDataEngine;
  static const TClassInfo info{"TKVTCustomDataEngine",
                               TComponent::StaticClassInfo(),
                               {PropEvent<T>("OnFirst", "TNotifyEvent", &T::OnFirst),
                                PropEvent<T>("OnNext", "TKVTGetNext", &T::OnNext),
                                PropEvent<T>("OnCount", "TKVTGetCount", &T::OnCount),
                                PropEvent<T>("OnBeforeExecute", "TNotifyEvent", &T::OnBeforeExecute),
                                PropEvent<T>("OnAfterExecute", "TNotifyEvent", &T::OnAfterExecute),
                                PropEvent<T>("OnFillColumns", "TNotifyEvent", &T::OnFillColumns),
                                PropEvent<T>("OnGetValue", "TKVTGetValue", &T::OnGetValue)}};
  return &info;
}

void TKVTCustomDataEngine::BeforeExecute() {
  if (OnBeforeExecute) OnBeforeExecute(this);
}

void TKVTCustomDataEngine::AfterExecute() {
  if (OnAfterExecute) OnAfterExecute(this);
}

// The list is cleared even without a handler, so columns from an earlier fill do not survive. The
// handler receives the list as its sender and adds to it.
void TKVTCustomDataEngine::FillColumns(TKVTColumns& columns, bool) {
  columns.Clear();
  if (OnFillColumns) OnFillColumns(&columns);
}

bool TKVTCustomDataEngine::RowHasFields(int) { return true; }

bool TKVTCustomDataEngine::Eof() {
  // Only an OnNext handler can end the records; without one there are none.
  return !OnNext || endOfData_;
}

void TKVTCustomDataEngine::First() {
  // Cleared so that a second pass can start after an earlier one reached the end. OnFirst is not
  // given the flag, so only OnNext can raise it again.
  endOfData_ = false;
  if (OnFirst) OnFirst(this);
}

void TKVTCustomDataEngine::Next() {
  // The handler ends the records by setting the flag; if it leaves the flag alone, the pass goes
  // on.
  if (OnNext) OnNext(this, endOfData_);
}

void TKVTCustomDataEngine::GetValue(TKVTColumn* column, Variant& value) {
  // Set before the event, so a handler that does nothing for a column yields Null and not a value
  // left from the previous cell.
  value = Variant::Null();
  if (OnGetValue) OnGetValue(this, column, value);
}

// A result of 0 may also mean that there is no OnCount handler, so it does not prove that there
// are no records.
int TKVTCustomDataEngine::GetRecordCount() {
  int count = 0;
  if (OnCount) OnCount(this, count);
  return count;
}

// Blank and string cells both fall to the default and become ftString.
TFieldType CellTypeToFieldType(TCellType cellType) {
  switch (cellType) {
    case ctInteger: return ftInteger;
    case ctDouble: return ftFloat;
    case ctDateTime: return ftDateTime;
    case ctDate: return ftDate;
    case ctCurrency: return ftCurrency;
    case ctTime: return ftTime;
    default: return ftString;
  }
}

TFieldType TKVTCustomDataEngine::GetFieldType(TKVTColumn* column) {
  // A null column counts as a string column.
  return CellTypeToFieldType(column ? column->DataType() : ctString);
}

bool TKVTCustomDataEngine::IsRequired(TKVTColumn*) { return false; }
bool TKVTCustomDataEngine::IsReadOnly(TKVTColumn*) { return false; }
// Null tells the caller that there is no dataset field behind the column, so the value has to come
// from GetValue.
TField* TKVTCustomDataEngine::GetField(TKVTColumn*) { return nullptr; }

}  // namespace kvt
