/*
 * Exports from grids whose classes are not known at compile time, by reading their published
 * properties by name. A grid is recognised by the properties it has: a Selected string list or a
 * Fields collection, next to a DataSource. Each of the two engines accepts one of these kinds in
 * its setter, builds the export columns from it, and leaves reading the records to the inherited
 * data set code. The first engine also counts rows itself to decide where the records end.
 */
#include "korvanta/KVTEngWW.h"

#include "korvanta/ExCnst.h"

namespace kvt {

namespace {
bool HoldsObject(TObject* obj, const char* name) { return PropIsObject(obj, name); }

// A property of Obj that holds an object, read; nullptr when absent or empty.
TObject* ObjectOf(TObject* obj, const char* name) {
  // The result can go straight into a dynamic_cast, which turns nullptr into nullptr, so callers
  // need a single test for absent, empty or wrong type.
  return HoldsObject(obj, name) ? GetObjectProp(obj, name) : nullptr;
}

// The grid must not be null: when it is not a component, its class name is read for the message.
[[noreturn]] void Unsupported(TObject* grid) {
  auto* c = dynamic_cast<TComponent*>(grid);
  throw Exception(Format(MessageText(msgUnsupportedGrid), {c ? c->Name() : grid->ClassName()}));
}
}  // namespace

TDataSet* GetGridDataset(TObject* grid) {
  if (!dynamic_cast<TControl*>(grid)) return nullptr;
  auto* source = dynamic_cast<TDataSource*>(ObjectOf(grid, "DataSource"));
  return source ? source->DataSet() : nullptr;
}

// Columns is tested first and settles the matter, even if the grid also has Selected or Fields. A
// true result with both flags false means a plain column grid. Some false results leave the flags
// untouched, so callers initialise them.
bool DetectGridKind(TObject* grid, bool& isWWGrid, bool& isAdvGrid) {
  if (!dynamic_cast<TControl*>(grid)) return false;
  if (!HoldsObject(grid, "DataSource")) return false;
  if (HoldsObject(grid, "Columns")) {
    try {
      auto* columns = dynamic_cast<TCollection*>(GetObjectProp(grid, "Columns"));
      if (!columns) return false;
      isWWGrid = false;
      isAdvGrid = false;
      // A column collection counts only if its item class publishes FieldName, since without it no
      // column could be tied to a field.
      return columns->ItemClass() && columns->ItemClass()->FindProp("FieldName") != nullptr;
    } catch (const std::exception&) {
      // A property that fails while being read makes the grid unsupported instead of passing the
      // error on.
      return false;
    }
  }
  if (HoldsObject(grid, "Selected")) {
    isWWGrid = true;
    isAdvGrid = false;
    return true;
  }
  if (HoldsObject(grid, "Fields")) {
    isWWGrid = false;
    isAdvGrid = true;
    return true;
  }
  return false;
}

TStrings* GetGridSelectedList(TObject* grid) {
  if (!HoldsObject(grid, "DataSource") || !HoldsObject(grid, "Selected")) return nullptr;
  return dynamic_cast<TStrings*>(GetObjectProp(grid, "Selected"));
}

TCollection* GetGridColumnCollection(TObject* grid) {
  if (!HoldsObject(grid, "DataSource")) return nullptr;
  // The choice depends on Columns being published, not on what it holds: if it holds no object the
  // result is nullptr, and Fields is not tried.
  const char* name = IsPublishedProp(grid, "Columns") ? "Columns" : "Fields";
  if (!HoldsObject(grid, name)) return nullptr;
  return dynamic_cast<TCollection*>(GetObjectProp(grid, name));
}

// ------------------------------------------------- grid with a field list

const TClassInfo* TKVTwwDBGridDataEngine::StaticClassInfo() {
  using T = TKVTwwDBGridDataEngine;
  // DBGrid is typed as a plain TControl, so the type alone does not keep out other controls; the
  // setter checks the kind.
  static const TClassInfo info{
      "TKVTwwDBGridDataEngine",
      TKVTCustomDBDataEngine::StaticClassInfo(),
      {PropObj<T, TControl>("DBGrid", "TControl", &T::DBGrid, &T::SetDBGrid),
       PropOrd<T, bool>("ExportFooters", TypeInfoBoolean(), &T::ExportFooters,
                        &T::SetExportFooters)}};
  return &info;
}

// The check comes before the assignment, so a rejected control leaves the previous grid in place.
// Null is accepted and detaches the grid.
void TKVTwwDBGridDataEngine::SetDBGrid(TControl* v) {
  if (v) {
    bool ww = false, adv = false;
    if (!DetectGridKind(v, ww, adv) || !ww) Unsupported(v);
  }
  grid_ = v;
}

// Does not call the inherited version, so OnFillColumns is not raised. Without a list or a data
// set the columns stay empty.
void TKVTwwDBGridDataEngine::FillColumns(TKVTColumns& columns, bool rightToLeft) {
  columns.Clear();
  TStrings* selected = GetGridSelectedList(grid_);
  TDataSet* ds = GetDataset();
  if (!selected || !ds) return;
  if (selected->Count() == 0) {
    // The grid shows every visible field: write that into its own list.
    for (int i = 0; i < ds->FieldCount(); ++i) {
      TField* f = ds->Fields(i);
      // An entry is name, width and label parted by tabs, such as "CITY\t20\tTown". This changes
      // the grid's own list, so the next call finds it filled.
      if (f->Visible())
        selected->Add(f->FieldName() + "\t" + IntToStr(f->DisplayWidth()) + "\t" +
                      f->DisplayLabel());
    }
  }
  int n = selected->Count();
  for (int k = 0; k < n; ++k) {
    const std::string& entry = (*selected)[rightToLeft ? n - 1 - k : k];
    // Without a tab, find returns npos and substr takes the whole entry as the name. The width and
    // label parts are not read; both settings come from the field.
    std::string name = entry.substr(0, entry.find('\t'));
    // An entry that names no field of the dataset cannot give the column its
    // settings: it is skipped, and the fields that do exist are exported.
    TField* f = ds->FindField(name);
    if (!f) continue;
    TKVTColumn* c = columns.Add();
    c->SetFieldName(name);
    c->SetAlignment(f->Alignment());
    c->SetWidth(f->DisplayWidth());
    // The type is checked as well as the name, because the value is read as an ordinal.
    if (IsPublishedProp(grid_, "Color") && PropType(grid_, "Color") == tkInteger)
      c->SetColor(static_cast<TColor>(GetOrdProp(grid_, "Color")));
    if (auto* font = dynamic_cast<TFont*>(ObjectOf(grid_, "Font"))) c->Font()->Assign(*font);
    c->SetVisible(f->Visible());
    c->Title()->SetCaption(f->DisplayLabel());
    c->Title()->SetAlignment(f->Alignment());
    if (auto* font = dynamic_cast<TFont*>(ObjectOf(grid_, "TitleFont")))
      c->Title()->Font()->Assign(*font);
    c->Title()->SetColor(clSilver);
  }
}

// With footers on, the last counted row is reported as having no fields: for a count of 5, row
// index 4 gives false and 0 to 3 go to the inherited answer.
bool TKVTwwDBGridDataEngine::RowHasFields(int rowIndex) {
  if (exportFooters_ && rowIndex >= GetRecordCount() - 1) return false;
  return TKVTCustomDBDataEngine::RowHasFields(rowIndex);
}

// Ends by count, not by the data set's end flag: with 3 records the counter passes 0, 1 and 2 and
// stops at 3. First must run before each walk to reset it.
bool TKVTwwDBGridDataEngine::Eof() { return rowCounter_ >= GetRecordCount(); }

void TKVTwwDBGridDataEngine::First() {
  rowCounter_ = 0;
  TKVTCustomDBDataEngine::First();
}

void TKVTwwDBGridDataEngine::Next() {
  ++rowCounter_;
  TKVTCustomDBDataEngine::Next();
}

// ----------------------------------------------- grid with a field collection

const TClassInfo* TKVTDBAdvStringGridDataEngine::StaticClassInfo() {
  using T = TKVTDBAdvStringGridDataEngine;
  static const TClassInfo info{
      "TKVTDBAdvStringGridDataEngine",
      TKVTCustomDBDataEngine::StaticClassInfo(),
      {PropObj<T, TControl>("DBGrid", "TControl", &T::DBGrid, &T::SetDBGrid)}};
  return &info;
}

void TKVTDBAdvStringGridDataEngine::SetDBGrid(TControl* v) {
  if (v) {
    bool ww = false, adv = false;
    if (!DetectGridKind(v, ww, adv) || !adv) Unsupported(v);
  }
  grid_ = v;
}

// A missing or empty collection falls back to one column per data set field, and that path does
// raise OnFillColumns. The main path does not.
void TKVTDBAdvStringGridDataEngine::FillColumns(TKVTColumns& columns, bool rightToLeft) {
  columns.Clear();
  TCollection* items = GetGridColumnCollection(grid_);
  if (!items || items->Count() == 0) {
    TKVTCustomDBDataEngine::FillColumns(columns, rightToLeft);
    return;
  }
  TDataSet* ds = GetDataset();
  int n = items->Count();
  for (int k = 0; k < n; ++k) {
    TCollectionItem* item = items->GetItem(rightToLeft ? n - 1 - k : k);
    TKVTColumn* c = columns.Add();
    // Item classes differ in what they publish, so each property is tested before it is read and
    // an absent one leaves the column's default. The name must be set before the field lookup
    // below.
    if (IsPublishedProp(item, "FieldName")) c->SetFieldName(GetStrProp(item, "FieldName"));
    if (IsPublishedProp(item, "Alignment"))
      c->SetAlignment(static_cast<TAlignment>(GetOrdProp(item, "Alignment")));
    TField* f = ds ? ds->FindField(c->FieldName()) : nullptr;
    c->SetWidth(f ? f->DisplayWidth() : 10);
    if (IsPublishedProp(item, "Color")) c->SetColor(static_cast<TColor>(GetOrdProp(item, "Color")));
    if (auto* font = dynamic_cast<TFont*>(ObjectOf(item, "Font"))) c->Font()->Assign(*font);
    if (IsPublishedProp(item, "Visible")) c->SetVisible(GetOrdProp(item, "Visible") != 0);
    // Skips nothing but the title settings, which come last; the column itself stays in the list.
    if (!IsPublishedProp(item, "Title")) continue;
    // Title is either a plain string, used as the caption, or an object with its own caption,
    // alignment, font and colour.
    if (PropType(item, "Title") == tkString) {
      c->Title()->SetCaption(GetStrProp(item, "Title"));
    } else if (TObject* title = ObjectOf(item, "Title")) {
      if (IsPublishedProp(title, "Caption")) c->Title()->SetCaption(GetStrProp(title, "Caption"));
      if (IsPublishedProp(title, "Alignment"))
        c->Title()->SetAlignment(static_cast<TAlignment>(GetOrdProp(title, "Alignment")));
      if (auto* font = dynamic_cast<TFont*>(ObjectOf(title, "Font")))
        c->Title()->Font()->Assign(*font);
      if (IsPublishedProp(title, "Color"))
        c->Title()->SetColor(static_cast<TColor>(GetOrdProp(title, "Color")));
    }
  }
}

}  // namespace kvt
