// The headless data grid model: columns bound to fields by name, a data
// source reference cleared by removal notice, and the selected-rows list.
#include "korvanta/DB.h"

namespace kvt {

// ------------------------------------------------------------ TColumnTitle

const TClassInfo* TColumnTitle::StaticClassInfo() {
  // Built on the first call. The entries tie a property name to its getter and setter, so renaming
  // one changes the name by which it is found.
  static const TClassInfo info{
      "TColumnTitle",
      TPersistent::StaticClassInfo(),
      {
          PropStr<TColumnTitle>("Caption", &TColumnTitle::Caption, &TColumnTitle::SetCaption),
          PropOrd<TColumnTitle, TAlignment>("Alignment", TypeInfoAlignment(),
                                            &TColumnTitle::Alignment, &TColumnTitle::SetAlignment),
          PropObj<TColumnTitle, TFont>("Font", "TFont", &TColumnTitle::Font, &TColumnTitle::SetFont),
          PropOrd<TColumnTitle, TColor>("Color", TypeInfoColor(), &TColumnTitle::Color,
                                        &TColumnTitle::SetColor),
      }};
  return &info;
}

// Copies the members directly, without going through the setters. A source of another class is
// left to the base class.
void TColumnTitle::Assign(const TPersistent& source) {
  if (auto* t = dynamic_cast<const TColumnTitle*>(&source)) {
    caption_ = t->caption_;
    alignment_ = t->alignment_;
    font_.Assign(t->font_);
    color_ = t->color_;
    return;
  }
  TPersistent::Assign(source);
}

// ----------------------------------------------------------------- TColumn

const TClassInfo* TColumn::StaticClassInfo() {
  static const TClassInfo info{
      "TColumn",
      TCollectionItem::StaticClassInfo(),
      {
          PropStr<TColumn>("FieldName", &TColumn::FieldName, &TColumn::SetFieldName),
          PropOrd<TColumn, TAlignment>("Alignment", TypeInfoAlignment(), &TColumn::Alignment,
                                       &TColumn::SetAlignment),
          PropOrd<TColumn, TColor>("Color", TypeInfoColor(), &TColumn::Color, &TColumn::SetColor),
          PropOrd<TColumn, int>("Width", TypeInfoInteger(), &TColumn::Width, &TColumn::SetWidth),
          PropObj<TColumn, TFont>("Font", "TFont", &TColumn::Font, &TColumn::SetFont),
          PropObj<TColumn, TColumnTitle>("Title", "TColumnTitle", &TColumn::Title,
                                         &TColumn::SetTitle),
      }};
  return &info;
}

TColumn::TColumn(TCollection* collection) : TCollectionItem(collection) {}

// Returns null for a column that is in no collection, or in one that is not a TDBGridColumns;
// callers have to test for it.
TDBGrid* TColumn::Grid() const {
  auto* columns = dynamic_cast<TDBGridColumns*>(Collection());
  return columns ? columns->Grid() : nullptr;
}

// Looks the field up by name on each call and keeps no pointer, so nothing is left dangling when
// the data set closes and its fields go away. The result is null without a grid, a data set or a
// field name.
TField* TColumn::Field() const {
  TDBGrid* grid = Grid();
  TDataSet* dataSet = grid ? grid->DataSet() : nullptr;
  if (!dataSet || fieldName_.empty()) return nullptr;
  return dataSet->FindField(fieldName_);
}

// Until set, a column takes the alignment of its field.
TAlignment TColumn::Alignment() const {
  // The flag is needed because taLeftJustify may be a deliberate choice and so cannot stand for
  // "not set". Without a field the answer is left.
  if (alignmentSet_) return alignment_;
  TField* f = Field();
  return f ? f->Alignment() : taLeftJustify;
}

void TColumn::Assign(const TPersistent& source) {
  if (auto* c = dynamic_cast<const TColumn*>(&source)) {
    fieldName_ = c->fieldName_;
    alignment_ = c->alignment_;
    // The flag must travel with the value: a copy of a column that follows its field goes on
    // following its own field.
    alignmentSet_ = c->alignmentSet_;
    color_ = c->color_;
    width_ = c->width_;
    font_.Assign(c->font_);
    title_.Assign(c->title_);
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------- TDBGridColumns

const TClassInfo* TDBGridColumns::StaticClassInfo() {
  static const TClassInfo info{"TDBGridColumns", TCollection::StaticClassInfo(), {}};
  return &info;
}

// The collection gets the class of its items, and a plain pointer back to the grid. The grid owns
// this object, so the pointer does not outlive it.
TDBGridColumns::TDBGridColumns(TDBGrid* grid)
    : TCollection(TColumn::StaticClassInfo()), grid_(grid) {}

// The new item is handed over to the collection, and the caller gets a pointer it must not delete.
// The cast is sound because the item was made as a TColumn on this line.
TColumn* TDBGridColumns::Add() {
  return static_cast<TColumn*>(AddItem(std::make_unique<TColumn>(this)));
}

// ----------------------------------------------------------- TBookmarkList

int TBookmarkList::IndexOf(const TBookmark& b) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == b) return static_cast<int>(i);
  return -1;
}

// ----------------------------------------------------------------- TDBGrid

const TClassInfo* TDBGrid::StaticClassInfo() {
  // Columns has no setter, so the collection can be changed through its items but not replaced.
  static const TClassInfo info{
      "TDBGrid",
      TControl::StaticClassInfo(),
      {
          PropObj<TDBGrid, TDataSource>("DataSource", "TDataSource", &TDBGrid::DataSource,
                                        &TDBGrid::SetDataSource),
          PropObj<TDBGrid, TDBGridColumns>("Columns", "TDBGridColumns", &TDBGrid::Columns),
      }};
  return &info;
}

// The grid is still under construction when it passes itself on; this works because the
// TDBGridColumns constructor just stores the pointer.
TDBGrid::TDBGrid(TComponent* owner)
    : TControl(owner), columns_(std::make_unique<TDBGridColumns>(this)) {}

}  // namespace kvt
