// Editing a dataset, moving back and forth, and what data sources hear.
#include "DataTestSupport.h"
#include "korvanta/DB.h"

namespace kvt::test {
namespace {

// Opens four records, (1, "n1") to (4, "n4"), for each test. GoogleTest builds a new fixture every
// time, so a test may delete or change records freely. The base SetUp has to be called by hand
// because this one overrides it.
struct Editing : DataTest {
  TMemDataSet ds;
  void SetUp() override {
    DataTest::SetUp();
    ds.AddFieldDef("ID", ftInteger);
    ds.AddFieldDef("NAME", ftString, 8);
    for (int i = 1; i <= 4; ++i) ds.AppendRecord({Variant(i), Variant("n" + std::to_string(i))});
    ds.Open();
  }
  // The ID column, first to last.
  std::vector<int> Ids() {
    // The walk moves the cursor and leaves it on the last record, so a test that cares about its
    // position must check it before calling this.
    std::vector<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(static_cast<int>(ds.Fields(0)->AsInteger()));
    return ids;
  }
};

// Records what a data source passes on.
struct Listener : TDataLink {
  std::vector<TDataEvent> events;
  void DataEvent(TDataEvent e) override { events.push_back(e); }
};

}  // namespace

TEST_F(Editing, EditPostAndCancelGoThroughTheBuffer) {
  // RecordBookmark counts from 0 while RecNo counts from 1, so this is the second record, "n2".
  ds.GotoBookmark(ds.RecordBookmark(1));
  ds.Edit();
  EXPECT_EQ(ds.State(), dsEdit);
  ds.Fields(1)->SetAsString("changed");
  EXPECT_EQ(ds.Fields(1)->AsString(), "changed");  // the buffer is what the fields show
  EXPECT_TRUE(ds.Modified());
  ds.Cancel();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.Fields(1)->AsString(), "n2");

  ds.Edit();
  ds.Fields(0)->SetAsString(" 20 ");
  ds.Next();  // moving on posts
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 20, 3, 4}));
}

TEST_F(Editing, InsertGoesBeforeTheCurrentRecordAppendAfterTheLast) {
  // Index 2 is the record with ID 3. The new record takes that index and pushes 3 and 4 back, so
  // after Post RecNo is 2 + 1 = 3.
  ds.GotoBookmark(ds.RecordBookmark(2));
  ds.Insert();
  EXPECT_EQ(ds.InsertIndex(), 2);
  EXPECT_TRUE(ds.Fields(0)->IsNull());
  ds.Fields(0)->SetValue(Variant(30));
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 3);  // the new record is the current one
  EXPECT_EQ(ds.Fields(0)->AsInteger(), 30);
  ds.Append();
  ds.Fields(0)->SetValue(Variant(50));
  ds.Post();
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 30, 3, 4, 50}));

  ds.Insert();
  ds.Cancel();  // nothing was written
  EXPECT_EQ(ds.RecordCount(), 6);
}

TEST_F(Editing, DeleteMakesTheNextRecordCurrentOrTheNewLast) {
  // From 1, 2, 3, 4 this removes 2 and lands on 3. Last() then goes to 4, and with nothing after
  // it the cursor falls back to 3.
  ds.GotoBookmark(ds.RecordBookmark(1));
  ds.Delete();
  EXPECT_EQ(ds.Fields(0)->AsInteger(), 3);
  ds.Last();
  ds.Delete();
  EXPECT_EQ(ds.Fields(0)->AsInteger(), 3);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
  ds.Delete();
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Eof() && ds.Bof());
  EXPECT_THROW(ds.Delete(), EDatabaseError);
}

TEST_F(Editing, PriorAndLastSetTheEndFlags) {
  // Last() sets Eof although the cursor stands on a real record, so a loop that tests Eof would
  // not run after it. Prior() clears the flag again.
  ds.Last();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 4);
  ds.Prior();
  EXPECT_FALSE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 3);
  ds.First();
  // Prior() on the first record stays there and only raises Bof; RecNo does not drop to 0.
  ds.Prior();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(Editing, RefusalsNameTheProblem) {
  // The first two cases act in browse state. The other two call Edit() first, so the refusal comes
  // from the value: "x1" is no number, and "nine char" has 9 characters for a size of 8.
  struct {
    std::function<void()> act;
    const char* message;
  } cases[] = {
      {[&] { ds.Fields(0)->SetAsString("1"); }, "Dataset not in edit or insert mode"},
      {[&] { ds.Post(); }, "Dataset not in edit or insert mode"},
      {[&] { ds.Edit(); ds.Fields(0)->SetAsString("x1"); }, "'x1' is not a valid integer value"},
      {[&] { ds.Edit(); ds.Fields(1)->SetAsString("nine char"); },
       "Value of field 'NAME' is longer than 8 characters"},
  };
  for (auto& c : cases) {
    // The base class Exception is caught because conversion errors and dataset errors are
    // different classes. The Cancel() after each case ends any edit the refusal left open, so the
    // next case starts from browse state.
    try {
      c.act();
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    ds.Cancel();
  }
  ds.Fields(0)->SetRequired(true);
  ds.Append();
  try {
    ds.Post();
    ADD_FAILURE() << "posted without a required value";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'ID' must have a value");
  }
  EXPECT_EQ(ds.State(), dsInsert);  // still there to be completed
  ds.Cancel();
  ds.Fields(0)->SetReadOnly(true);
  ds.Edit();
  EXPECT_THROW(ds.Fields(0)->SetAsString("7"), EDatabaseError);
  ds.Cancel();
  // A read-only dataset refuses at Edit() and stays in browse state, while a read-only field
  // refuses only when it is assigned.
  ds.SetReadOnly(true);
  EXPECT_THROW(ds.Edit(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(Editing, TextIsParsedAsTheFieldsTypeTakesIt) {
  TMemDataSet typed;
  typed.AddFieldDef("B", ftBoolean);
  typed.AddFieldDef("D", ftDate);
  typed.AddFieldDef("F", ftFloat);
  typed.AddFieldDef("S", ftSmallint);
  typed.Open();
  typed.Append();
  // A single letter is enough for a Boolean. The result is a stored False, which must not be
  // mistaken for Null.
  typed.Fields(0)->SetAsString("f");
  typed.Fields(1)->SetAsString("2024-03-15");
  typed.Fields(2)->SetAsString("2.5");
  typed.Fields(3)->SetAsString("");
  typed.Post();
  EXPECT_FALSE(typed.Fields(0)->AsBoolean());
  EXPECT_FALSE(typed.Fields(0)->IsNull());
  // Dates count days from 30 December 1899: 29 February 2024 is 45351, and 15 days later is 45366.
  EXPECT_EQ(typed.Fields(1)->AsDateTime(), 45366);
  EXPECT_EQ(typed.Fields(2)->AsFloat(), 2.5);
  EXPECT_TRUE(typed.Fields(3)->IsNull());
  typed.Edit();
  EXPECT_THROW(typed.Fields(3)->SetAsString("40000"), EDatabaseError);
  EXPECT_THROW(typed.Fields(0)->SetAsString("maybe"), EConvertError);
  EXPECT_THROW(typed.Fields(1)->SetAsString("15th March"), EConvertError);
}

TEST_F(Editing, SourcesHearMovesAndChangesButNotALoopThatComesBack) {
  TDataSource source(nullptr);
  Listener link;
  // The link joins the source before the dataset does, so it hears the layout event sent when the
  // dataset is attached.
  link.SetDataSource(&source);
  int stateChanges = 0, dataChanges = 0;
  source.OnStateChange = [&](TObject*) { ++stateChanges; };
  source.OnDataChange = [&](TObject*, TField*) { ++dataChanges; };
  source.SetDataSet(&ds);
  EXPECT_EQ(link.events, std::vector<TDataEvent>{deLayoutChange});

  link.events.clear();
  ds.Next();
  ds.Edit();
  ds.Fields(1)->SetAsString("x");
  ds.Post();
  // Next() sends the scroll, Edit() the first state event and the assignment the field change.
  // Post() sends the last three: the record update, the return to browse state and the dataset
  // change.
  EXPECT_EQ(link.events, (std::vector<TDataEvent>{deDataSetScroll, deUpdateState, deFieldChange,
                                                  deUpdateRecord, deUpdateState, deDataSetChange}));
  EXPECT_EQ(stateChanges, 3);
  EXPECT_EQ(dataChanges, 4);  // the layout, the scroll, the field, the change

  // An export's walk that comes back to where it started is not heard...
  link.events.clear();
  // The loop ends on the last record, so the bookmark is needed to restore the position before
  // EnableControls(), which reports only the net result.
  TBookmark here = ds.GetBookmark();
  ds.DisableControls();
  for (ds.First(); !ds.Eof(); ds.Next()) {
  }
  ds.GotoBookmark(here);
  ds.EnableControls();
  EXPECT_TRUE(link.events.empty());
  // ... one that ends elsewhere is one scroll; a change while detached, one change.
  ds.DisableControls();
  // The cursor was on the second record, so this is a real move.
  ds.Last();
  ds.EnableControls();
  ds.DisableControls();
  ds.Delete();
  ds.EnableControls();
  EXPECT_EQ(link.events, (std::vector<TDataEvent>{deDataSetScroll, deDataSetChange}));

  // A source that goes away is forgotten by its link and its dataset.
  {
    // This source is destroyed at the end of the block while link and ds still refer to it. Both
    // references must be dropped, or link would return a dangling pointer and the Next() below
    // would notify a dead object.
    TDataSource gone(nullptr);
    gone.SetDataSet(&ds);
    link.SetDataSource(&gone);
  }
  EXPECT_EQ(link.DataSource(), nullptr);
  ds.Next();  // nobody left to tell
}

}  // namespace kvt::test
