// Grids of other vendors, known only by the properties they publish.
#include <gtest/gtest.h>

#include "ListGrid.h"
#include "RecordingServices.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/KVTEngWW.h"

using namespace kvt;
using kvt::test::ListGrid;

namespace {

// A grid with a collection of field items ("Fields").
class FieldItem : public TCollectionItem {
  KVT_CLASS_INFO
 public:
  using TCollectionItem::TCollectionItem;
  std::string FieldName() const { return name; }
  std::string Title() const { return title; }
  std::string name, title;
};

// The table is a function-local static: it is built on the first call, when the base class can
// already supply its own table, and stays valid for the rest of the run. Both properties get only
// a getter, so they can be read by name but not set.
const TClassInfo* FieldItem::StaticClassInfo() {
  static const TClassInfo info{"FieldItem",
                               TCollectionItem::StaticClassInfo(),
                               {PropStr<FieldItem>("FieldName", &FieldItem::FieldName),
                                PropStr<FieldItem>("Title", &FieldItem::Title)}};
  return &info;
}

class FieldItems : public TCollection {
 public:
  FieldItems() : TCollection(FieldItem::StaticClassInfo()) {}
  // The new item is built with this collection as its owner and handed over as a unique_ptr, so
  // the pointer returned is for filling in the item, not for deleting it. The cast relies on
  // AddItem returning the item it was just given.
  FieldItem* Add(const std::string& name, const std::string& title) {
    auto* i = static_cast<FieldItem*>(AddItem(std::make_unique<FieldItem>(this)));
    i->name = name;
    i->title = title;
    return i;
  }
};

class FieldGrid : public TControl {
  KVT_CLASS_INFO
 public:
  using TControl::TControl;
  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* s) { source_ = s; }
  FieldItems* Fields() const { return &fields_; }

 private:
  TDataSource* source_ = nullptr;
  // Mutable because the const getter Fields() hands out a pointer through which callers add items.
  mutable FieldItems fields_;
};

// DataSource is given a getter and a setter, Fields only a getter. Fields is published under the
// type name "TCollection", not under the name of its C++ class.
const TClassInfo* FieldGrid::StaticClassInfo() {
  static const TClassInfo info{
      "FieldGrid",
      TControl::StaticClassInfo(),
      {PropObj<FieldGrid, TDataSource>("DataSource", "TDataSource", &FieldGrid::DataSource,
                                       &FieldGrid::SetDataSource),
       PropObj<FieldGrid, FieldItems>("Fields", "TCollection", &FieldGrid::Fields)}};
  return &info;
}

// A grid whose "Columns" items lack "FieldName".
class OddGrid : public TControl {
  KVT_CLASS_INFO
 public:
  using TControl::TControl;
  TDataSource* DataSource() const { return source_; }
  TCollection* Columns() const { return &columns_; }

 private:
  TDataSource* source_ = nullptr;
  // The items are of the base item class, which is what makes this grid odd: the collection has
  // the expected kind of property name, but its items offer no field to read.
  mutable TCollection columns_{TCollectionItem::StaticClassInfo()};
};

const TClassInfo* OddGrid::StaticClassInfo() {
  static const TClassInfo info{
      "OddGrid",
      TControl::StaticClassInfo(),
      {PropObj<OddGrid, TDataSource>("DataSource", "TDataSource", &OddGrid::DataSource),
       PropObj<OddGrid, TCollection>("Columns", "TCollection", &OddGrid::Columns)}};
  return &info;
}

// Three records with the values i, "n" + i, "h" and 10 * i. HIDDEN sits between NAME and QTY, so
// an export that ignored visibility would show an "h" in the middle of each line.
struct VendorGrids : ::testing::Test {
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  // Declared after the dataset, so it is destroyed first and never points to a dataset that is
  // already gone.
  TDataSource source{nullptr};
  void SetUp() override {
    SetAnsiCodePage(1252);
    ds.AddFieldDef("ID", ftInteger);
    ds.AddFieldDef("NAME", ftString, 8);
    ds.AddFieldDef("HIDDEN", ftString, 4);
    ds.AddFieldDef("QTY", ftInteger);
    for (int i = 1; i <= 3; ++i)
      ds.AppendRecord({Variant(i), Variant("n" + IntToStr(i)), Variant("h"), Variant(i * 10)});
    ds.Open();
    ds.FieldByName("HIDDEN")->SetVisible(false);
    source.SetDataSet(&ds);
  }
  // Exports through a delimited text writer and returns the text.
  std::string Export(TControl& grid, std::function<void(TKorvantaToText&)> setup = nullptr) {
    // The fixed separators make the expected texts independent of the writer's defaults. The setup
    // callback runs after all other settings, so it can override each of them.
    TKorvantaToText w(nullptr);
    w.SetAnimatedStatus(false);
    w.SetSeparator(';');
    w.SetRecordSeparator("\n");
    w.SetColumnSource(csDBGrid);
    w.SetDBGrid(&grid);
    if (setup) setup(w);
    TMemoryStream out;
    w.ExportToStream(&out);
    // A failed run is reported here, but the text is still returned, so the caller's comparison
    // shows how far the export got.
    EXPECT_EQ(w.ExportResult(), erCompleted);
    return out.Data();
  }
};

}  // namespace

TEST_F(VendorGrids, KindsAreTellByTheirProperties) {
  ListGrid list(nullptr);
  FieldGrid fields(nullptr);
  OddGrid odd(nullptr);
  TDBGrid plain(nullptr);
  TControl other(nullptr);
  // Both flags start as true so that the two false results for the plain grid prove that the call
  // writes them.
  bool ww = true, adv = true;
  EXPECT_TRUE(DetectGridKind(&plain, ww, adv));
  EXPECT_FALSE(ww);
  EXPECT_FALSE(adv);
  EXPECT_TRUE(DetectGridKind(&list, ww, adv));
  EXPECT_TRUE(ww);
  EXPECT_FALSE(adv);
  EXPECT_TRUE(DetectGridKind(&fields, ww, adv));
  EXPECT_FALSE(ww);
  EXPECT_TRUE(adv);
  // For a control it does not recognise only the return value counts; the flags are not looked at.
  EXPECT_FALSE(DetectGridKind(&odd, ww, adv));
  EXPECT_FALSE(DetectGridKind(&other, ww, adv));
  EXPECT_FALSE(DetectGridKind(&ds, ww, adv));  // not a control

  // A component that had a list grid and then gets a field grid uses the field engine.
  TKorvantaToText w(nullptr);
  w.SetDBGrid(&list);
  EXPECT_TRUE(w.IsWWGrid());
  // The second assignment has to clear what the first one recorded, or the component would go on
  // treating the field grid as a list grid.
  w.SetDBGrid(&fields);
  EXPECT_FALSE(w.IsWWGrid());
  EXPECT_TRUE(w.IsAdvGrid());
  odd.SetName("Odd1");
  EXPECT_THROW(w.SetDBGrid(&odd), Exception);

  // The engine for list grids refuses a grid of the other kind by throwing, but accepts null,
  // which simply leaves it without a grid.
  TKVTwwDBGridDataEngine e(nullptr);
  EXPECT_THROW(e.SetDBGrid(&fields), Exception);
  EXPECT_NO_THROW(e.SetDBGrid(nullptr));
}

// The first export finds Selected empty and fills it with the visible fields ID, NAME and QTY.
// Deleting entry 0 leaves NAME and QTY, and the second export must use that list as it is instead
// of filling it again. Right to left then turns the two around, so the first line is "10;n1".
TEST_F(VendorGrids, ListGridFillsItsOwnListOnceAndReversesWithRightToLeft) {
  ListGrid grid(nullptr);
  grid.SetDataSource(&source);
  EXPECT_EQ(Export(grid), "1;n1;10\n2;n2;20\n3;n3;30\n");
  ASSERT_EQ(grid.Selected()->Count(), 3);  // the visible fields
  // An entry is the field name, the width and the title, separated by tabs. NAME was defined with
  // size 8 and has no title of its own, so its name stands in.
  EXPECT_EQ((*grid.Selected())[1], "NAME\t8\tNAME");
  grid.Selected()->Delete(0);
  EXPECT_EQ(Export(grid, [](TKorvantaToText& w) { w.SetRightToLeft(true); }),
            "10;n1\n20;n2\n30;n3\n");
  EXPECT_EQ(GetGridDataset(&grid), &ds);
}

TEST_F(VendorGrids, ListGridColumnsTakeTheGridsColourAndFonts) {
  ListGrid grid(nullptr);
  grid.SetDataSource(&source);
  grid.Font()->SetSize(13);
  grid.TitleFont()->SetName("Arial");
  grid.Selected()->Add("QTY\t5\tQuantity");
  grid.Selected()->Add("GONE\t5\tNothing");  // names no field: skipped
  TKVTwwDBGridDataEngine e(nullptr);
  e.SetDBGrid(&grid);
  TKVTColumns cols;
  e.FillColumns(cols, false);
  // Two entries were added, but only QTY exists in the dataset, so a single column remains.
  ASSERT_EQ(cols.Count(), 1);
  EXPECT_EQ(cols.Items(0)->Color(), 0x00FFEE);
  EXPECT_EQ(cols.Items(0)->Font()->Size(), 13);
  EXPECT_EQ(cols.Items(0)->Title()->Font()->Name(), "Arial");
  EXPECT_EQ(cols.Items(0)->Title()->Color(), clSilver);
}

TEST_F(VendorGrids, ExportFootersReadsTheLastRecordRaw) {
  ListGrid grid(nullptr);
  grid.SetDataSource(&source);
  grid.Selected()->Add("ID\t5\tID");
  TKVTwwDBGridDataEngine e(nullptr);
  e.SetDBGrid(&grid);
  e.SetExportFooters(true);
  EXPECT_TRUE(e.RowHasFields(1));
  // The argument 2 is refused here and accepted two lines on, with nothing but the footer switch
  // changed in between.
  EXPECT_FALSE(e.RowHasFields(2));
  e.SetExportFooters(false);
  EXPECT_TRUE(e.RowHasFields(2));
}

TEST_F(VendorGrids, FieldGridUsesItsItemsOrAllFields) {
  FieldGrid grid(nullptr);
  grid.SetDataSource(&source);
  // An empty collection exports every field of the dataset.
  EXPECT_EQ(Export(grid), "1;n1;10\n2;n2;20\n3;n3;30\n");  // HIDDEN is invisible
  grid.Fields()->Add("QTY", "Quantity");
  grid.Fields()->Add("NOPE", "Missing");
  TKVTDBAdvStringGridDataEngine e(nullptr);
  e.SetDBGrid(&grid);
  TKVTColumns cols;
  // With true as the second argument the columns come back in reverse order, so NOPE, added last,
  // is column 0.
  e.FillColumns(cols, true);
  // Unlike the list grid, a field grid keeps an item that names no field. Such a column gets the
  // width 10, while QTY takes the display width of its field.
  ASSERT_EQ(cols.Count(), 2);
  EXPECT_EQ(cols.Items(0)->FieldName(), "NOPE");
  EXPECT_EQ(cols.Items(0)->Width(), 10);
  EXPECT_EQ(cols.Items(1)->Title()->Caption(), "Quantity");
  EXPECT_EQ(cols.Items(1)->Width(), ds.FieldByName("QTY")->DisplayWidth());
}

TEST_F(VendorGrids, DestroyedGridIsForgotten) {
  // Allocated by hand so that it can be deleted while the engine is still alive. The engine has to
  // drop its pointer at that moment, or DBGrid() would return the address of a destroyed grid.
  auto* grid = new ListGrid(nullptr);
  TKVTwwDBGridDataEngine e(nullptr);
  grid->SetDataSource(&source);
  e.SetDBGrid(grid);
  delete grid;
  EXPECT_EQ(e.DBGrid(), nullptr);
}
