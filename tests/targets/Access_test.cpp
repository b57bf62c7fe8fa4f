// The desktop-database target: tables of SQLite files, read back with the
// SQLite library itself and with our SQLite dataset.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/SQLiteDataSet.h"
#include "korvanta/Streams.h"

using namespace kvt;
using kvt::test::TempDir;

namespace {

// Rows of an SQL query as text: "NULL" for a null, hex for a blob, the
// storage class before every value ("i:5", "r:1.5", "t:abc", "b:00ff").
std::vector<std::string> Query(const std::string& file, const std::string& sql) {
  // Both pointers start null because a failed open skips the prepare. The cleanup at the end can
  // then run on every path: SQLite ignores a null statement or connection.
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  std::vector<std::string> rows;
  // The read-only flag keeps the check from creating a database that the export did not make. A
  // missing file or bad SQL comes back as a single "error: ..." row, so the comparison in the test
  // fails and shows the reason.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
  } else {
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (i) row += "|";
        switch (sqlite3_column_type(st, i)) {
          case SQLITE_NULL: row += "NULL"; break;
          case SQLITE_INTEGER: row += "i:" + std::to_string(sqlite3_column_int64(st, i)); break;
          case SQLITE_FLOAT: {
            char buf[40];
            // Seventeen significant digits are enough to tell any two doubles apart, so a value
            // that lost its last bit on the way would show: 0.1 + 0.2 prints as
            // 0.30000000000000004, not as 0.3.
            std::snprintf(buf, sizeof buf, "r:%.17g", sqlite3_column_double(st, i));
            row += buf;
            break;
          }
          case SQLITE_TEXT:
            row += "t:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            break;
          default: {
            auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
            row += "b:";
            for (int k = 0; k < sqlite3_column_bytes(st, i); ++k) row += IntToHex(p[k], 2);
          }
        }
      }
      rows.push_back(row);
    }
  }
  // The statement must go before its connection, since sqlite3_close refuses to close while a
  // statement is still open.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// The order of the members matters. The initializer of file calls dir, so dir has to be built
// first, and members are destroyed in reverse, so access goes before the dataset it points to and
// before the services that collect its messages.
struct AccessTarget : ::testing::Test {
  kvt::test::RecordingServices services;
  TempDir dir;
  TMemDataSet ds;
  TKorvantaToAccess access{nullptr};
  std::string file = dir.File("sales.mdb");

  void SetUp() override {
    // Texts in the tests are written in code page 1252. The byte E9 in "Caf\xe9" is therefore an e
    // with an acute accent and must arrive in the file as UTF-8, C3 A9.
    SetAnsiCodePage(1252);
    access.SetAnimatedStatus(false);
    access.SetColumnSource(csDataSet);
    access.SetDataSet(&ds);
    access.SetFileName(file);
    access.SetTableName("Orders");
  }
  void Set(TKVOption option, bool on = true) {
    TKVOptions o = access.Options();
    on ? o.insert(option) : o.erase(option);
    access.SetOptions(o);
  }
  // Runs the export; the message it ended with, "" when it completed.
  std::string Run() {
    // The dataset is opened as late as this so that a test can still define fields and append
    // records after SetUp. A second run finds it open and uses it again.
    if (!ds.Active()) ds.Open();
    // Boxes left by an earlier run would otherwise be taken for the message of this one.
    services.boxes.clear();
    access.Execute();
    if (access.ExportResult() == erCompleted) return "";
    // A run that did not complete and showed no box answers "no message", because "" is kept for
    // success.
    return services.boxes.empty() ? "no message" : services.boxes.back().text;
  }
  void TwoColumns() {
    ds.AddFieldDef("Id", ftInteger);
    ds.AddFieldDef("Name", ftString, 12);
    ds.AppendRecord({1, "one"});
    ds.AppendRecord({2, "two"});
  }
};

}  // namespace

TEST_F(AccessTarget, DefaultsOfANewComponent) {
  SetDefaultMSAccessVersion(avAccess97);
  TKorvantaToAccess fresh(nullptr);
  // The default is global, so it goes back to avAuto before anything is checked. The new component
  // still answers avAccess97 afterwards, which shows that it took the default when it was built.
  SetDefaultMSAccessVersion(avAuto);
  EXPECT_EQ(fresh.MSAccessVersion(), avAccess97);
  EXPECT_EQ(fresh.TableType(), teAccess);
  EXPECT_EQ(fresh.FileName(), ApplicationDir() + "Korvanta.MDB");
  EXPECT_FALSE(fresh.UseCurrentInstance());
  EXPECT_TRUE(IsAccessInstalled());
  SetPropText(&fresh, "MSAccessVersion", "avAccess2000");
  EXPECT_EQ(fresh.MSAccessVersion(), avAccess2000);
}

TEST_F(AccessTarget, EveryTypeGetsItsDeclarationAndEveryValueItsStorage) {
  ds.AddFieldDef("Code", ftSmallint);
  ds.AddFieldDef("Count", ftInteger);
  ds.AddFieldDef("Big", ftLargeint);
  ds.AddFieldDef("Ratio", ftFloat);
  ds.AddFieldDef("Price", ftCurrency);
  ds.AddFieldDef("Ok", ftBoolean);
  ds.AddFieldDef("Day", ftDate);
  ds.AddFieldDef("At", ftDateTime);
  ds.AddFieldDef("Name", ftString, 20);
  ds.AddFieldDef("Note", ftMemo);
  ds.AddFieldDef("Pic", ftGraphic);
  // Index 8 is Name, counted from zero. It is the one column expected with "notnull" 1 below.
  ds.FieldDefs()[8].Required = true;
  // The length is given because the bytes start with a zero, which would end a plain C string at
  // once. The literal is split before "BM" because B is a hex digit and would be read as part of
  // \x1a.
  const std::string bytes("\0\x01\xff\x1a" "BM", 6);
  ds.AppendRecord({-32768, 70000, std::int64_t{9000000000}, 0.1 + 0.2, Variant::Currency(12.5), true,
                   Variant::Date(EncodeDate(2024, 2, 29)),
                   Variant::Date(EncodeDate(2024, 3, 15) + EncodeTime(14, 30, 5, 123)),
                   "Caf\xe9 \"Q\"", "007", Variant::Bytes(bytes)});
  // Empty and null values are Null, never an empty text.
  ds.AppendRecord({Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                   Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), "x", "",
                   Variant::Null()});
  ASSERT_EQ(Run(), "");
  // The word notnull stands in quotes because it is also an SQL operator in SQLite.
  EXPECT_EQ(Query(file, "SELECT name, type, \"notnull\" FROM pragma_table_info('Orders')"),
            (std::vector<std::string>{
                "t:Code|t:SHORT|i:0", "t:Count|t:LONG|i:0", "t:Big|t:BIGINT|i:0",
                "t:Ratio|t:DOUBLE|i:0", "t:Price|t:CURRENCY|i:0", "t:Ok|t:BIT|i:0",
                "t:Day|t:DATETIME|i:0", "t:At|t:DATETIME|i:0", "t:Name|t:TEXT(20)|i:1",
                "t:Note|t:LONGTEXT|i:0", "t:Pic|t:LONGBINARY|i:0"}));
  // The memo "007" must stay text with its zeros; a column of numeric affinity would turn it into
  // the integer 7. In the second row the empty memo comes back as NULL, just like the real nulls.
  EXPECT_EQ(Query(file, "SELECT * FROM Orders"),
            (std::vector<std::string>{
                "i:-32768|i:70000|i:9000000000|r:0.30000000000000004|r:12.5|i:1|t:2024-02-29|"
                "t:2024-03-15 14:30:05.123|t:Caf\xc3\xa9 \"Q\"|t:007|b:0001FF1A424D",
                "NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|t:x|NULL|NULL"}));

  // Our dataset reads the declarations back as the types they came from.
  TSQLiteTable back(nullptr);
  back.SetDatabaseName(file);
  back.SetTableName("Orders");
  back.Open();
  // Two types do not survive the round trip. Day was ftDate but shares the declaration DATETIME
  // with At, so it returns as ftDateTime, and the graphic Pic returns as ftBlob. The list runs in
  // field order and needs an entry for each field of the table.
  const TFieldType types[] = {ftSmallint, ftInteger, ftLargeint, ftFloat,  ftCurrency, ftBoolean,
                              ftDateTime, ftDateTime, ftString,  ftMemo,   ftBlob};
  for (int i = 0; i < back.FieldCount(); ++i)
    EXPECT_EQ(FieldTypeName(back.Fields(i)->DataType()), std::string(FieldTypeName(types[i])));
  EXPECT_EQ(back.FieldByName("Name")->Size(), 20);
  EXPECT_EQ(back.FieldByName("Pic")->AsString(), bytes);
  EXPECT_EQ(back.FieldByName("At")->AsDateTime(),
            EncodeDate(2024, 3, 15) + EncodeTime(14, 30, 5, 123));
}

TEST_F(AccessTarget, MergeAppendsInTheTablesOwnLetterCaseWithoutNewFields) {
  TwoColumns();
  access.SetTableName("Orders");
  ASSERT_EQ(Run(), "");
  // Merging adds records, not fields. SQLite files have no password: one
  // given opens the file as without it.
  Set(soMergeData);
  // The same name in other letters must lead to the existing table. The component then takes over
  // the table's own spelling, and the file still holds one table, not Orders beside ORDERS.
  access.SetTableName("ORDERS");
  access.SetPassword("secret");
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(access.TableName(), "Orders");
  EXPECT_EQ(Query(file, "SELECT name FROM sqlite_master"), std::vector<std::string>{"t:Orders"});
  EXPECT_EQ(Query(file, "SELECT count(*) FROM pragma_table_info('Orders')"),
            std::vector<std::string>{"i:2"});
  EXPECT_EQ(Query(file, "SELECT * FROM Orders"),
            (std::vector<std::string>{"i:1|t:one", "i:2|t:two", "i:1|t:one", "i:2|t:two"}));
}

TEST_F(AccessTarget, WithoutMergeATableOfTheSameNameInAnyCaseIsReplaced) {
  TwoColumns();
  ASSERT_EQ(Run(), "");
  TMemDataSet other;
  // The new dataset has one column of another name, so a leftover of the old layout or of its
  // records would show in the queries below. Here the new spelling wins, unlike in a merge.
  other.AddFieldDef("Only", ftString, 5);
  other.AppendRecord({"new"});
  other.Open();
  access.SetDataSet(&other);
  access.SetTableName("ORDERS");
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(Query(file, "SELECT name FROM sqlite_master"), std::vector<std::string>{"t:ORDERS"});
  EXPECT_EQ(Query(file, "SELECT * FROM ORDERS"), std::vector<std::string>{"t:new"});
}

TEST_F(AccessTarget, FieldMaskMakesEveryBoundColumnTextOfTheFieldsSize) {
  ds.AddFieldDef("Amount", ftCurrency);
  ds.AddFieldDef("Name", ftString, 7);
  ds.AppendRecord({Variant::Currency(1234.5), "Ann"});
  Set(soFieldMask);
  ASSERT_EQ(Run(), "");
  // A currency field has no text size of its own and gets 255, while Name keeps its declared 7.
  EXPECT_EQ(Query(file, "SELECT type FROM pragma_table_info('Orders')"),
            (std::vector<std::string>{"t:TEXT(255)", "t:TEXT(7)"}));
  // The display text: currency in the currency format of the run.
  std::vector<std::string> rows = Query(file, "SELECT Amount, typeof(Amount) FROM Orders");
  ASSERT_EQ(rows.size(), 1u);
  // Only the grouped amount is looked for, so the check depends neither on the currency sign and
  // its place nor on the typeof column that follows in the same row.
  EXPECT_NE(rows[0].find("1,234.50"), std::string::npos) << rows[0];
}

TEST_F(AccessTarget, ConstantColumnsTakeTheTypeOfTheirCellType) {
  TwoColumns();
  // Once columns are added by hand, they alone decide what is exported. Name is a field of the
  // dataset but has no column here, so the table gets no such field.
  TKVTColumn* id = access.Columns()->Add();
  id->SetFieldName("Id");
  TKVTColumn* fee = access.Columns()->Add();
  fee->SetColumnKind(ckConstant);
  // For a constant column the field name is the value itself. "9.95" therefore serves both as the
  // name of the new field and as the content of each record, stored as a number because of
  // ctCurrency.
  fee->SetFieldName("9.95");
  fee->SetDataType(ctCurrency);
  fee->SetWidth(8);
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(Query(file, "SELECT name, type FROM pragma_table_info('Orders')"),
            (std::vector<std::string>{"t:Id|t:LONG", "t:9.95|t:CURRENCY"}));
  EXPECT_EQ(Query(file, "SELECT * FROM Orders"),
            (std::vector<std::string>{"i:1|r:9.9499999999999993", "i:2|r:9.9499999999999993"}));
}

// The run is one transaction: a failure in the middle leaves the old table
// (replaced or merged into) and the file byte for byte, and a new database
// that fails is not left behind.
TEST_F(AccessTarget, AFailedRunLeavesTheDatabaseAsItWas) {
  ds.AddFieldDef("Name", ftString, 10);
  // Required turns into NOT NULL in the table. The null in the third record then fails only after
  // two records have gone in, which is the middle of the run that this test needs.
  ds.FieldDefs()[0].Required = true;
  ds.AppendRecord({"a"});
  ds.AppendRecord({"b"});
  ds.AppendRecord({Variant::Null()});
  ds.AppendRecord({"d"});
  Set(soShowMessage);
  std::string message = Run();
  EXPECT_EQ(access.ExportResult(), erError);
  EXPECT_NE(message.find("NOT NULL constraint failed"), std::string::npos) << message;
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

  // The abort comes while the second record is handled, so the run ends with a and b written and
  // never reaches the null that would fail it. This gives the later runs an old table to preserve.
  access.OnProgress = [](TObject*, int cur, int, bool& abort) { abort = cur == 1; };
  Run();  // a cancel commits the records written so far
  EXPECT_EQ(access.ExportResult(), erCanceled);
  EXPECT_EQ(Query(file, "SELECT * FROM Orders"), (std::vector<std::string>{"t:a", "t:b"}));
  // With the handler still set, the next runs would cancel after two records and never meet the
  // null.
  access.OnProgress = nullptr;
  const std::string before = ReadFileBytes(file);
  // Replacing comes first and merging second, both against the same bytes. Neither run may change
  // them, so the snapshot holds for both passes.
  for (bool merge : {false, true}) {
    Set(soMergeData, merge);
    EXPECT_NE(Run().find("NOT NULL constraint failed"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(file), before) << merge;
  }
  // One entry means the database alone: a journal or temporary file left by a failed run would
  // raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(AccessTarget, CancelKeepsThePostedRecords) {
  TwoColumns();
  // The third record makes the cancel visible, since a run to the end would leave three rows and
  // not two.
  ds.AppendRecord({3, "three"});
  access.OnProgress = [](TObject*, int cur, int, bool& abort) { abort = cur == 1; };
  Run();
  EXPECT_EQ(access.ExportResult(), erCanceled);
  EXPECT_EQ(Query(file, "SELECT * FROM Orders"),
            (std::vector<std::string>{"i:1|t:one", "i:2|t:two"}));
}

TEST_F(AccessTarget, RefusalsEndTheRunWithTheirMessage) {
  TwoColumns();
  Set(soShowMessage);
  access.SetTableName("");
  EXPECT_EQ(Run(), "Error of data export.: Property TableName is not specified.");
  EXPECT_FALSE(FileExists(file));

  // A file that is not a database is never replaced.
  WriteFileBytes(file, "not a database");
  access.SetTableName("Orders");
  EXPECT_NE(Run().find("already exists"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(file), "not a database");

  // A merged table with fewer fields than columns.
  DeleteFile(file);
  sqlite3* db;
  sqlite3_open(file.c_str(), &db);
  // The table has one field for two columns, Id and Name. Its name is in lower case, so the merge
  // also has to find it regardless of case before it can fail on the second column.
  sqlite3_exec(db, "CREATE TABLE orders (x TEXT)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  Set(soMergeData);
  EXPECT_EQ(Run(), "Error of data export.: Item not found in this collection.");
}

TEST_F(AccessTarget, TableNamesLeaveOutSystemTablesAndMissingFiles) {
  TStringList names;
  // This entry must be gone after the call on a missing file, which shows that the list is emptied
  // even when there is nothing to read.
  names.Add("stale");
  GetAccessTableNames(&names, dir.File("missing.mdb"));
  EXPECT_EQ(names.Count(), 0);
  sqlite3* db;
  sqlite3_open(file.c_str(), &db);
  // AUTOINCREMENT makes SQLite add its own table sqlite_sequence. The list has to leave out both
  // that table and the view v.
  sqlite3_exec(db,
               "CREATE TABLE b (id INTEGER PRIMARY KEY AUTOINCREMENT); CREATE TABLE A (x);"
               "INSERT INTO b DEFAULT VALUES; CREATE VIEW v AS SELECT 1",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // If the system table were not there, its absence from the list below would prove nothing.
  ASSERT_EQ(Query(file, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"),
            std::vector<std::string>{"i:1"});
  GetAccessTableNames(&names, file);
  // b was created before A, so the expected order is that of the names and not that of creation.
  EXPECT_EQ(names.Text(), "A\r\nb\r\n");
  WriteFileBytes(dir.File("text.mdb"), "plain text");
  GetAccessTableNames(&names, dir.File("text.mdb"));
  EXPECT_EQ(names.Count(), 0);
  try {
    GetAccessTableNames(&names, "");
    FAIL() << "an empty name must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Property DatabaseName is not specified.");
  }
}
