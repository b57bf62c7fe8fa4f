// A grid of another vendor's kind, known only by the properties it publishes:
// a data source and a string list of the fields it shows ("Selected").
#pragma once

#include "korvanta/DB.h"
#include "korvanta/Graphics.h"

namespace kvt::test {

class ListGrid : public TControl {
  KVT_CLASS_INFO
 public:
  using TControl::TControl;
  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* s) { source_ = s; }
  TStrings* Selected() const { return &selected_; }
  TColor Color() const { return 0x00FFEE; }
  TFont* Font() const { return &font_; }
  TFont* TitleFont() const { return &titleFont_; }

 private:
  TDataSource* source_ = nullptr;
  mutable TStringList selected_;
  mutable TFont font_, titleFont_;
};

inline const TClassInfo* ListGrid::StaticClassInfo() {
  static const TClassInfo info{
      "ListGrid",
      TControl::StaticClassInfo(),
      {PropObj<ListGrid, TDataSource>("DataSource", "TDataSource", &ListGrid::DataSource,
                                      &ListGrid::SetDataSource),
       PropObj<ListGrid, TStrings>("Selected", "TStrings", &ListGrid::Selected),
       PropOrd<ListGrid, TColor>("Color", TypeInfoColor(), &ListGrid::Color),
       PropObj<ListGrid, TFont>("Font", "TFont", &ListGrid::Font),
       PropObj<ListGrid, TFont>("TitleFont", "TFont", &ListGrid::TitleFont)}};
  return &info;
}

}  // namespace kvt::test
