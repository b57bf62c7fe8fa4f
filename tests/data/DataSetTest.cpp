// Fields, in-memory datasets, data sources and the grid model.
#include "korvanta/DB.h"

#include "DataTestSupport.h"

namespace kvt::test {
namespace {

using FieldTest = DataTest;

// A one-record dataset holding Value in a field of type Type.
struct OneValue {
  // The definition and the record go in before Open, because the field object that Field() returns
  // exists only while the dataset is open.
  explicit OneValue(TFieldType type, Variant value, int size = 0, int precision = 0) {
    ds.AddFieldDef("F", type, size, precision);
    ds.AppendRecord({std::move(value)});
    ds.Open();
  }
  TField* Field() const { return ds.Fields(0); }
  TMemDataSet ds;
};

// Each case reads one value twice: AsString ignores the display format, DisplayText follows it. So
// 1234.5 under "#,##0.00" stays "1234.5" in the first and becomes "1,234.50" in the second. Dates
// are day numbers counted from 1899-12-30 with the time as a fraction: 45366.5 is noon on
// 2024-03-15. The rows without a format rest on the format settings that the fixture fixes. A null
// shows as empty text even under a format, except in a graphic field, which shows "(graphic)" in
// small letters where a filled one shows "(GRAPHIC)".
TEST_F(FieldTest, DisplayTextFollowsDisplayFormatAndType) {
  struct {
    TFieldType type;
    Variant value;
    const char* format;
    const char* asString;
    const char* displayText;
  } cases[] = {
      {ftFloat, 3.5, "0.00", "3.5", "3.50"},
      {ftFloat, 3.5, "", "3.5", "3.5"},
      {ftFloat, 1234.5, "#,##0.00", "1234.5", "1,234.50"},
      {ftInteger, 42, "000", "42", "042"},
      {ftBCD, 12.5, "0.000", "12.5", "12.500"},
      {ftCurrency, Variant::Currency(12.5), "", "12.5", "$12.50"},
      {ftCurrency, Variant::Currency(-3), "", "-3", "-$3.00"},
      {ftBoolean, true, "", "True", "True"},
      {ftBoolean, true, "Yes;No", "True", "Yes"},
      {ftBoolean, false, "Yes;No", "False", "No"},
      {ftDate, Variant::Date(45366), "", "2024-03-15", "2024-03-15"},
      {ftDate, Variant::Date(45366), "dd.mm.yyyy", "2024-03-15", "15.03.2024"},
      {ftTime, Variant::Date(0.75), "", "18:00:00", "18:00:00"},
      {ftDateTime, Variant::Date(45366.5), "", "2024-03-15 12:00:00", "2024-03-15 12:00:00"},
      {ftDateTime, Variant::Date(45366.5), "yyyymmdd hh:nn", "2024-03-15 12:00:00",
       "20240315 12:00"},
      {ftString, "a;b", "", "a;b", "a;b"},
      {ftMemo, "line 1\r\nline 2", "", "line 1\r\nline 2", "line 1\r\nline 2"},
      {ftBlob, Variant::Bytes("\x01\x02"), "", "\x01\x02", "(BLOB)"},
      {ftGraphic, Variant::Bytes("BM"), "", "BM", "(GRAPHIC)"},
      {ftGraphic, Variant::Null(), "", "", "(graphic)"},
      {ftFloat, Variant::Null(), "0.00", "", ""},
      {ftDate, Variant::Null(), "dd.mm.yyyy", "", ""},
  };
  for (const auto& c : cases) {
    // Several cases share a type, so the trace adds the expected display text to tell them apart.
    SCOPED_TRACE(std::string(FieldTypeName(c.type)) + " " + c.displayText);
    // A new dataset per case keeps the format of one case from reaching the next.
    OneValue one(c.type, c.value);
    one.Field()->SetDisplayFormat(c.format);
    EXPECT_EQ(one.Field()->AsString(), c.asString);
    EXPECT_EQ(one.Field()->DisplayText(), c.displayText);
  }
}

// The number pattern is read once per display format: a new format, set
// after values were shown with the old one, is the one that shows.
TEST_F(FieldTest, ANewDisplayFormatReplacesTheOneReadBefore) {
  OneValue one(ftFloat, 1234.5);
  one.Field()->SetDisplayFormat("0.00");
  EXPECT_EQ(one.Field()->DisplayText(), "1234.50");
  // Asking again covers the path where the pattern has already been read.
  EXPECT_EQ(one.Field()->DisplayText(), "1234.50");
  // The part after the semicolon is for negative numbers; 1234.5 is positive and takes the first
  // part.
  one.Field()->SetDisplayFormat("#,##0.000;(0)");
  EXPECT_EQ(one.Field()->DisplayText(), "1,234.500");
  // An empty format must drop the stored pattern as well, so the value falls back to its plain
  // text.
  one.Field()->SetDisplayFormat("");
  EXPECT_EQ(one.Field()->DisplayText(), "1234.5");
}

TEST_F(FieldTest, OnGetTextHasTheLastWord) {
  OneValue one(ftFloat, 3.5);
  one.Field()->SetDisplayFormat("0.00");
  // The handler gets the text after the display format was applied ("3.50", not "3.5") and changes
  // it in place. It acts only when displayText is true, which keeps the plain AsString value free
  // of the brackets.
  one.Field()->OnGetText = [](TField*, std::string& text, bool displayText) {
    if (displayText) text = "<" + text + ">";
  };
  EXPECT_EQ(one.Field()->DisplayText(), "<3.50>");
  EXPECT_EQ(one.Field()->AsString(), "3.5");
}

TEST_F(FieldTest, ConversionsBetweenTypes) {
  OneValue f(ftFloat, 2.5);
  // A half is rounded up here: truncation or rounding to the even neighbour would both give 2.
  EXPECT_EQ(f.Field()->AsInteger(), 3);
  EXPECT_TRUE(f.Field()->AsBoolean());
  OneValue s(ftString, "12.25");
  EXPECT_EQ(s.Field()->AsFloat(), 12.25);
  // Text is not judged as a number when read as a boolean: "12.25" is false although it is not
  // zero, while "yes" below is true.
  EXPECT_FALSE(s.Field()->AsBoolean());
  OneValue bad(ftString, "twelve");
  // Text that is no number raises an error instead of quietly reading as 0.
  EXPECT_THROW(bad.Field()->AsFloat(), EConvertError);
  OneValue yes(ftString, "yes");
  EXPECT_TRUE(yes.Field()->AsBoolean());
  OneValue iso(ftString, "2024-03-15 12:00");
  // The time may leave out its seconds; 12:00 adds half a day to day 45366.
  EXPECT_EQ(iso.Field()->AsDateTime(), 45366.5);
  OneValue zero(ftInteger, 0);
  EXPECT_FALSE(zero.Field()->AsBoolean());
  // Zero is a value and must stay distinct from null, or sums and exports would lose it.
  EXPECT_FALSE(zero.Field()->IsNull());
  EXPECT_EQ(zero.Field()->AsString(), "0");
}

// The expected values come from the field definition alone, as no record is appended. A string's
// data size is its size plus one (20 gives 21). A BCD field of precision 10 and size 2 is 12 wide,
// and it counts as numeric but not as a float field, so code that tests only IsFloatField passes
// it by.
TEST_F(FieldTest, DescriptionDefaultsByType) {
  struct {
    TFieldType type;
    int size;
    int precision;
    int displayWidth;
    int dataSize;
    TAlignment alignment;
    bool isFloat, isNumeric, isBlob;
  } cases[] = {
      {ftString, 20, 0, 20, 21, taLeftJustify, false, false, false},
      {ftSmallint, 0, 0, 6, 2, taRightJustify, false, true, false},
      {ftInteger, 0, 0, 11, 4, taRightJustify, false, true, false},
      {ftWord, 0, 0, 5, 2, taRightJustify, false, true, false},
      {ftLargeint, 0, 0, 15, 8, taRightJustify, false, true, false},
      {ftFloat, 0, 0, 10, 8, taRightJustify, true, true, false},
      {ftCurrency, 0, 0, 10, 8, taRightJustify, true, true, false},
      {ftBCD, 2, 10, 12, 34, taRightJustify, false, true, false},
      {ftBoolean, 0, 0, 5, 2, taLeftJustify, false, false, false},
      {ftDate, 0, 0, 10, 4, taLeftJustify, false, false, false},
      {ftTime, 0, 0, 10, 4, taLeftJustify, false, false, false},
      {ftDateTime, 0, 0, 18, 8, taLeftJustify, false, false, false},
      {ftMemo, 0, 0, 10, 0, taLeftJustify, false, false, true},
      {ftGraphic, 0, 0, 10, 0, taLeftJustify, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.type));
    TMemDataSet ds;
    ds.AddFieldDef("F", c.type, c.size, c.precision);
    ds.Open();
    TField* f = ds.Fields(0);
    EXPECT_EQ(f->DisplayWidth(), c.displayWidth);
    EXPECT_EQ(f->DataSize(), c.dataSize);
    EXPECT_EQ(f->Alignment(), c.alignment);
    EXPECT_EQ(f->IsFloatField(), c.isFloat);
    EXPECT_EQ(f->IsNumericField(), c.isNumeric);
    EXPECT_EQ(f->IsBlob(), c.isBlob);
    EXPECT_EQ(f->Currency(), c.type == ftCurrency);
    // The float types are declared with precision 0 here, and 15 is what they report in its place.
    if (c.isFloat) {
      EXPECT_EQ(f->Precision(), 15);
    }
  }
  EXPECT_STREQ(FieldTypeName(ftGraphic), "ftGraphic");
  EXPECT_STREQ(FieldTypeName(ftFMTBcd), "ftFMTBcd");
}

// ------------------------------------------------------------- datasets

TEST(MemDataSet, WalksAppendedRecordsAndPadsWithNull) {
  TMemDataSet ds;
  ds.AddFieldDef("Id", ftInteger);
  ds.AddFieldDef("Name", ftString, 10);
  ds.AppendRecord({1, "one"});
  // A record may be shorter than the field list; the fields left over read as null.
  ds.AppendRecord({2});
  ds.AppendRecord({3, "three"});
  // Too many values are refused, and the refused record leaves nothing behind: the count below is
  // still 3.
  EXPECT_THROW(ds.AppendRecord({4, "four", "extra"}), EDatabaseError);
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.FieldCount(), 2);
  // The field was defined as "Name"; the lookup disregards case.
  EXPECT_EQ(ds.FieldByName("name")->Size(), 10);
  std::string seen;
  for (ds.First(); !ds.Eof(); ds.Next())
    seen += ds.FieldByName("Id")->AsString() + ":" +
            (ds.FieldByName("Name")->IsNull() ? "null" : ds.FieldByName("Name")->AsString()) + " ";
  EXPECT_EQ(seen, "1:one 2:null 3:three ");
  // Running into the end does not move the record number past the last record: it is 3, not 4.
  EXPECT_EQ(ds.RecNo(), 3);
  ds.Close();
  EXPECT_FALSE(ds.Active());
  // Closing empties the field list, so fields have to be looked up again after the next Open.
  EXPECT_EQ(ds.FieldCount(), 0);
  EXPECT_THROW(ds.First(), EDatabaseError);
}

// The two lookups differ on a missing name: FindField answers nullptr for callers that can do
// without the field, FieldByName raises an error that quotes the name asked for.
TEST(MemDataSet, FieldByNameNamesTheMissingField) {
  TMemDataSet ds;
  ds.AddFieldDef("Amount", ftFloat);
  ds.Open();
  EXPECT_EQ(ds.FieldByName("AMOUNT"), ds.Fields(0));
  EXPECT_EQ(ds.FindField("Nope"), nullptr);
  try {
    ds.FieldByName("Nope");
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'Nope' not found");
  }
}

TEST(MemDataSet, DisableControlsNestsAndCounts) {
  TMemDataSet ds;
  EXPECT_FALSE(ds.ControlsDisabled());
  ds.DisableControls();
  ds.DisableControls();
  EXPECT_EQ(ds.DisableCount(), 2);
  ds.EnableControls();
  EXPECT_TRUE(ds.ControlsDisabled());
  ds.EnableControls();
  EXPECT_FALSE(ds.ControlsDisabled());
  ds.EnableControls();  // one too many is not a negative count
  EXPECT_EQ(ds.DisableCount(), 0);
  // One call must be enough to disable again. Had the surplus EnableControls taken the count to
  // -1, this call would only bring it back to 0 and the controls would stay enabled.
  ds.DisableControls();
  EXPECT_TRUE(ds.ControlsDisabled());
}

TEST(MemDataSet, EmptyDataSetHasNoCurrentRecord) {
  TMemDataSet ds;
  ds.AddFieldDef("A", ftInteger);
  ds.Open();
  // With no records both ends hold at once, so a loop that tests Eof first never enters its body.
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.RecNo(), 0);
  EXPECT_TRUE(ds.Fields(0)->IsNull());
  EXPECT_EQ(ds.GetBookmark(), "");
  // The empty bookmark of an empty dataset can be handed back without an error, so code that saves
  // and restores the position needs no special case. A bookmark that names a record is refused.
  ds.GotoBookmark(ds.GetBookmark());
  EXPECT_THROW(ds.GotoBookmark("0"), EDatabaseError);
}

// ------------------------------------------------ removal notices and grid

TEST(DataSource, DestroyedDataSetClearsTheReference) {
  // The source is declared outside the block so that it outlives the dataset and can be asked
  // afterwards.
  TDataSource source(nullptr);
  {
    TMemDataSet ds;
    source.SetDataSet(&ds);
    EXPECT_EQ(source.DataSet(), &ds);
  }
  EXPECT_EQ(source.DataSet(), nullptr);
}

TEST(DBGrid, DestroyedDataSourceClearsTheGridsReference) {
  TMemDataSet ds;
  TDBGrid grid(nullptr);
  {
    // Only the source dies at the end of this block; the dataset lives on. The grid reaches its
    // dataset through the source, so both of its answers turn to nullptr.
    TDataSource source(nullptr);
    source.SetDataSet(&ds);
    grid.SetDataSource(&source);
    EXPECT_EQ(grid.DataSet(), &ds);
  }
  EXPECT_EQ(grid.DataSource(), nullptr);
  EXPECT_EQ(grid.DataSet(), nullptr);
}

TEST(DBGrid, ReassignedDataSourceNoLongerNotifiesTheGrid) {
  TDBGrid grid(nullptr);
  // Held by pointer so that it can be destroyed while the grid and the second source are still
  // alive.
  auto first = std::make_unique<TDataSource>(nullptr);
  TDataSource second(nullptr);
  grid.SetDataSource(first.get());
  grid.SetDataSource(&second);
  // If the grid still listened to the first source, this removal could clear its reference to the
  // second one.
  first.reset();
  EXPECT_EQ(grid.DataSource(), &second);
}

TEST(DBGrid, ColumnsFindTheirFieldsByName) {
  TMemDataSet ds;
  ds.AddFieldDef("Name", ftString, 10);
  ds.AddFieldDef("Price", ftCurrency);
  ds.Open();
  TDataSource source(nullptr);
  source.SetDataSet(&ds);
  TDBGrid grid(nullptr);
  grid.SetDataSource(&source);
  TColumn* price = grid.Columns()->Add();
  price->SetFieldName("Price");
  TColumn* gone = grid.Columns()->Add();
  // A column may name a field the dataset lacks: unlike FieldByName this raises nothing, the
  // column just has no field and aligns left.
  gone->SetFieldName("Missing");
  EXPECT_EQ(grid.Columns()->Count(), 2);
  EXPECT_EQ(grid.Columns()->Items(0), price);
  EXPECT_EQ(price->Grid(), &grid);
  EXPECT_EQ(price->Field(), ds.Fields(1));
  EXPECT_EQ(price->Alignment(), taRightJustify);  // the field's until set
  price->SetAlignment(taCenter);
  EXPECT_EQ(price->Alignment(), taCenter);
  EXPECT_EQ(gone->Field(), nullptr);
  EXPECT_EQ(gone->Alignment(), taLeftJustify);

  price->Title()->SetCaption("Unit price");
  price->Title()->Font()->SetSize(12);
  TColumn* copy = grid.Columns()->Add();
  // The copy takes over the title with its font, and the alignment set by hand, not just the field
  // name.
  copy->Assign(*price);
  EXPECT_EQ(copy->FieldName(), "Price");
  EXPECT_EQ(copy->Title()->Caption(), "Unit price");
  EXPECT_EQ(copy->Title()->Font()->Size(), 12);
  EXPECT_EQ(copy->Alignment(), taCenter);

  grid.SelectedRows().Add("1");
  grid.SelectedRows().Add("0");
  EXPECT_EQ(grid.SelectedRows().Count(), 2);
  // Selected rows are bookmarks kept in the order they were added, not sorted: "1" came first and
  // stays first.
  EXPECT_EQ(grid.SelectedRows().Items(0), "1");
}

TEST(PublishedProperties, GridAndDataClassesAnswerByName) {
  TDBGrid grid(nullptr);
  TDataSource source(nullptr);
  EXPECT_TRUE(PropIsObject(&grid, "DataSource"));
  // Property names are matched without regard to case.
  EXPECT_TRUE(PropIsObject(&grid, "columns"));
  EXPECT_EQ(GetObjectProp(&grid, "Columns"), grid.Columns());
  SetObjectProp(&grid, "DataSource", &source);
  EXPECT_EQ(grid.DataSource(), &source);
  EXPECT_EQ(GetObjectProp(&grid, "DataSource"), &source);

  // The item class is known while the collection is still empty, so a column's properties can be
  // listed before any column exists.
  const TClassInfo* item = grid.Columns()->ItemClass();
  ASSERT_NE(item, nullptr);
  for (const char* name : {"FieldName", "Alignment", "Color", "Font", "Title"})
    EXPECT_NE(item->FindProp(name), nullptr) << name;
  EXPECT_EQ(item->FindProp("FieldName")->Kind(), tkString);
  EXPECT_EQ(item->FindProp("Title")->Kind(), tkClass);
  for (const char* name : {"Caption", "Alignment", "Font", "Color"})
    EXPECT_NE(TColumnTitle::StaticClassInfo()->FindProp(name), nullptr) << name;

  TColumn* column = grid.Columns()->Add();
  SetStrProp(column, "FieldName", "Amount");
  EXPECT_EQ(column->FieldName(), "Amount");
  EXPECT_EQ(GetObjectProp(column, "Title"), column->Title());

  // Declared last and so destroyed first, while the source still refers to it; the removal notice
  // clears that reference.
  TMemDataSet ds;
  EXPECT_TRUE(PropIsObject(&source, "DataSet"));
  SetObjectProp(&source, "DataSet", &ds);
  EXPECT_EQ(source.DataSet(), &ds);
  // An unknown name is answered with false, not with an error, so callers can probe for a property
  // before using it.
  EXPECT_FALSE(IsPublishedProp(&grid, "NoSuchProperty"));
}

}  // namespace
}  // namespace kvt::test
