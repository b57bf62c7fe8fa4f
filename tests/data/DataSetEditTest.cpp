// Editing datasets: the edit states of every dataset, and SQLite tables
// written back to their file.
#include <sqlite3.h>
#include <sys/stat.h>

#include "DataTestSupport.h"
#include "korvanta/DB.h"
#include "korvanta/DBTables.h"
#include "korvanta/SQLiteDataSet.h"

namespace kvt::test {
namespace {

using EditTest = DataTest;

// Reads the file through a query dataset of its own, not through the table under test, so the
// tests compare what was stored. Fields are joined by "|", Null reads as "NULL" and each record
// ends in a newline: the records (1, Null) and (2, 'b') come out as "1|NULL\n2|b\n".
std::string Query(const std::string& db, const std::string& sql) {
  TSQLiteQuery q(nullptr);
  q.SetDatabaseName(db);
  q.SQL()->SetText(sql);
  q.Open();
  std::string out;
  for (; !q.Eof(); q.Next()) {
    for (int i = 0; i < q.FieldCount(); ++i)
      out += (i ? "|" : "") + (q.Fields(i)->IsNull() ? std::string("NULL") : q.Fields(i)->AsString());
    out += "\n";
  }
  return out;
}

TEST_F(EditTest, EditStatesConvertValuesAndRefuseWhatTheFieldCannotHold) {
  TMemDataSet ds(nullptr);
  ds.AddFieldDef("Name", ftString, 5);
  ds.AddFieldDef("Qty", ftSmallint);
  ds.AddFieldDef("When", ftDate);
  ds.AddFieldDef("Ok", ftBoolean);
  ds.AppendRecord({Variant("a"), Variant(1)});
  ds.Open();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_THROW(ds.FieldByName("Name")->SetAsString("b"), EDatabaseError);  // not editing

  ds.Edit();
  EXPECT_EQ(ds.State(), dsEdit);
  // The spaces are dropped and the text becomes the field's own type on assignment, not at Post;
  // the VarType checks below run while the edit is still open.
  ds.FieldByName("Qty")->SetAsString(" 42 ");
  ds.FieldByName("When")->SetAsString("2024-02-29");
  ds.FieldByName("Ok")->SetAsString("yes");
  EXPECT_EQ(ds.FieldByName("Qty")->Value().VarType(), varInteger);
  EXPECT_EQ(ds.FieldByName("When")->Value().VarType(), varDate);
  // Two kinds of refusal: EDatabaseError for a value of the right kind that doesn't fit ("toolong"
  // has 7 characters for a size of 5, and 40000 is above the smallint limit of 32767),
  // EConvertError for text that can't be read as the type. A refused value leaves the buffer as it
  // was, so Post still stores 42 and "a".
  EXPECT_THROW(ds.FieldByName("Name")->SetAsString("toolong"), EDatabaseError);
  EXPECT_THROW(ds.FieldByName("Qty")->SetAsInteger(40000), EDatabaseError);
  EXPECT_THROW(ds.FieldByName("Qty")->SetAsString("4x"), EConvertError);
  EXPECT_THROW(ds.FieldByName("Ok")->SetAsString("perhaps"), EConvertError);
  EXPECT_TRUE(ds.Modified());
  ds.Post();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName("Qty")->AsInteger(), 42);
  EXPECT_EQ(ds.FieldByName("When")->AsString(), "2024-02-29");
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "a");  // untouched

  // Cancel drops the buffer; moving posts it.
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("zzz");
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "a");
  ds.Append();
  EXPECT_TRUE(ds.FieldByName("Name")->IsNull());
  ds.FieldByName("Name")->SetAsString("new");
  ds.First();
  // Post was not called: First() stored the pending record, so there are two, and Next() finds the
  // new one at the end.
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.Next();
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "new");

  // Required fields must have a value; a read-only field takes none.
  ds.FieldByName("Qty")->SetRequired(true);
  ds.Edit();
  // The cursor is on "new", which never got a Qty. A required field may be emptied during the
  // edit; the check waits for Post.
  ds.FieldByName("Qty")->Clear();
  EXPECT_THROW(ds.Post(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsEdit);  // still editing: the user can mend it
  ds.Cancel();
  ds.FieldByName("Ok")->SetReadOnly(true);
  // Read-only, unlike required, is checked at the assignment, so Edit() itself still succeeds.
  ds.Edit();
  EXPECT_THROW(ds.FieldByName("Ok")->SetAsBoolean(true), EDatabaseError);
  ds.Cancel();

  ds.Delete();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "a");  // the last went: the one before
  ds.Delete();
  EXPECT_TRUE(ds.Eof() && ds.Bof());
  EXPECT_THROW(ds.Delete(), EDatabaseError);
}

TEST_F(EditTest, SQLiteTablesWriteEditsInsertsAndDeletesToTheFile) {
  // The index holds all the columns and starts with note, so SQLite could answer a full scan from
  // it in the order 'keep', 'y', 'z', which is ids 3, 2, 1. The rows are also inserted out of id
  // order.
  std::string db = MakeDb(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(10) NOT NULL, amount MONEY, "
      "day DATE, at TIME, pic BLOB, note TEXT);"
      "CREATE INDEX t_all ON t (note, pic, at, day, amount, name, id);"
      "INSERT INTO t VALUES (3, 'c', 3.5, '2024-01-01', '10:00:00', x'00ff', 'keep');"
      "INSERT INTO t VALUES (1, 'a', 1.0, NULL, NULL, NULL, 'z');"
      "INSERT INTO t VALUES (2, 'b', 2.0, NULL, NULL, NULL, 'y');");
  TTable t(nullptr);
  t.SetDatabaseName(db);
  t.SetTableName("t");
  t.Open();
  ASSERT_TRUE(t.CanModify());
  // Records in row-id order, also where an index would give another.
  EXPECT_EQ(t.FieldByName("name")->AsString(), "a");

  t.Next();  // b
  t.Edit();
  t.FieldByName("name")->SetAsString("B\xE9");  // é in code page 1252
  t.FieldByName("day")->SetAsDateTime(EncodeDate(2024, 2, 29));
  t.FieldByName("at")->SetAsDateTime(EncodeTime(7, 8, 9, 10));
  // The length is given because the literal starts with a zero byte; without it the string would
  // end before its first character.
  t.FieldByName("pic")->SetValue(Variant::Bytes(std::string("\0\1", 2)));
  t.Post();
  EXPECT_EQ(t.RecNo(), 2);
  EXPECT_EQ(t.FieldByName("name")->AsString(), "B\xE9");
  // Adding '' makes day and at plain text expressions, so the stored form itself is compared:
  // EncodeTime(7, 8, 9, 10) is kept as 07:08:09.010. The note was not edited and must still be
  // 'y'.
  EXPECT_EQ(Query(db, "SELECT name, day || '', at || '', hex(pic), note FROM t WHERE id = 2"),
            "B\xE9|2024-02-29|07:08:09.010|0001|y\n");

  // A new record takes its place by its row id.
  t.Append();
  t.FieldByName("id")->SetAsInteger(0);
  t.FieldByName("name")->SetAsString("first");
  t.Post();
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_EQ(t.RecordCount(), 4);
  t.Append();
  // No id is given. The column is SQLite's row id, so the database picks the largest plus one, 3 +
  // 1 = 4, and the table must read it back to place the record fifth.
  t.FieldByName("name")->SetAsString("last");
  t.FieldByName("amount")->SetAsFloat(9.25);
  t.Post();
  EXPECT_EQ(t.RecNo(), 5);
  EXPECT_EQ(t.FieldByName("id")->AsInteger(), 4);

  // A refused post keeps the edit. NOT NULL columns are required fields, so
  // the dataset refuses before the database would.
  EXPECT_TRUE(t.FieldByName("name")->Required());
  t.Edit();
  t.FieldByName("name")->Clear();
  // The exact message is compared because it tells the dataset's own refusal from an error raised
  // by SQLite.
  try {
    t.Post();
    ADD_FAILURE() << "posted";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Field 'name' must have a value");
  }
  EXPECT_EQ(t.State(), dsEdit);
  t.Cancel();

  // The bookmark is the row id as text, not a position: id 1 is the second record here, since id 0
  // comes before it.
  t.GotoBookmark("1");  // a
  t.Delete();
  EXPECT_EQ(t.FieldByName("name")->AsString(), "B\xE9");
  EXPECT_EQ(Query(db, "SELECT id, name, amount FROM t ORDER BY id"),
            "0|first|NULL\n2|B\xE9|2\n3|c|3.5\n4|last|9.25\n");
}

TEST_F(EditTest, TablesThatCannotBeWrittenAreReadOnly) {
  std::string db = MakeDb(
      "CREATE TABLE k (a TEXT PRIMARY KEY, b INT) WITHOUT ROWID; INSERT INTO k VALUES ('x', 1);"
      "CREATE VIEW v AS SELECT b FROM k;"
      "CREATE TABLE r (rowid TEXT, _rowid_ TEXT, oid TEXT); INSERT INTO r VALUES ('1', '2', '3');"
      "CREATE TABLE w (a INT); INSERT INTO w VALUES (1);");
  // None of the three offers a usable row id to address a record by: k is declared without one, v
  // is a view, and the columns of r take all three names SQLite has for it. They still open for
  // reading, with 2, 1 and 3 fields.
  for (const char* name : {"k", "v", "r"}) {
    TSQLiteTable t(nullptr);
    t.SetDatabaseName(db);
    t.SetTableName(name);
    t.Open();
    EXPECT_FALSE(t.CanModify()) << name;
    EXPECT_THROW(t.Edit(), EDatabaseError) << name;
    EXPECT_EQ(t.FieldCount(), std::string(name) == "r" ? 3 : std::string(name) == "k" ? 2 : 1);
  }
  chmod(db.c_str(), 0444);
  TSQLiteTable w(nullptr);
  w.SetDatabaseName(db);
  w.SetTableName("w");
  w.Open();
  EXPECT_EQ(w.CanModify(), geteuid() == 0);  // root may write anyway
  chmod(db.c_str(), 0644);
}

}  // namespace
}  // namespace kvt::test
