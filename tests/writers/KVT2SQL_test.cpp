// SQL script writer.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2SQL.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/SQLiteDataSet.h"

using namespace kvt;
using kvt::test::ExportToString;

namespace {

// ASSERT_EQ works only in a function that returns void, and a failed open returns from this helper
// alone: the test that called it carries on. sqlite3_exec runs all the statements of the script in
// turn, so one string can both create a table and fill it.
void MakeDatabase(const std::string& path, const char* script) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, script, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// googletest builds a new fixture for each test, so no setting of the writer and no record
// outlives a test. Members are destroyed in reverse order: the writer goes first, then the
// dataset, and the recording services last.
struct SQLWriter : ::testing::Test {
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  TKorvantaToSQL w{nullptr};
  void SetUp() override {
    // Bytes such as \xc9 are letters, with an upper and a lower case, only under a known code
    // page; the caption test depends on this one.
    SetAnsiCodePage(1252);
    w.SetFileName("");
    w.SetTableName("t");
  }
  void IdName() {
    ds.AddFieldDef("ID", ftInteger);
    ds.AddFieldDef("NAME", ftString, 20);
  }
  // Adds one option to a copy of the current set and hands the whole set back, so the options
  // already on stay on.
  void Set(TKVOption option) {
    TKVOptions o = w.Options();
    o.insert(option);
    w.SetOptions(o);
  }
  // The expected text of one record, down to the blank line after it. The table name is fixed to
  // the "t" of SetUp, so tests that use another name spell their script out.
  static std::string Insert(const std::string& columns, const std::string& values) {
    return "INSERT INTO t\r\n  (" + columns + ")\r\nVALUES\r\n  (" + values + ");\r\n\r\n";
  }
};

}  // namespace

TEST_F(SQLWriter, DefaultsOfANewWriter) {
  // A writer of its own, because SetUp has already changed the fixture's writer.
  TKorvantaToSQL fresh(nullptr);
  EXPECT_FALSE(fresh.AddCreateTable());
  EXPECT_EQ(fresh.CommitTerm(), "COMMIT;");
  // The largest signed 32-bit number: a batch that in practice never fills, so by default no
  // commit term is written.
  EXPECT_EQ(fresh.BatchRecCount(), 2147483647);
  EXPECT_EQ(fresh.FieldNameCharCase(), ecNormal);
  EXPECT_EQ(fresh.SQLQuote(), '"');
  EXPECT_EQ(fresh.SQLTerm(), ";");
  EXPECT_EQ(fresh.TableType(), teSQL);
  EXPECT_FALSE(fresh.Options().contains(soBlankRowAfterCaptions));
  EXPECT_TRUE(fresh.CanMergeData());
  EXPECT_FALSE(fresh.CanAddTitle());
  EXPECT_EQ(fresh.SQLTypes()->ftStringText(), "CHAR(%d)");
  EXPECT_EQ(fresh.SQLTypes()->ftAutoIncText(), "IDENTITY");
  EXPECT_EQ(fresh.SQLTypes()->ftGraphicText(), "IMAGE");
  std::string ext;
  fresh.GetDefaultExt(ext);
  EXPECT_EQ(ext, ".SQL");
  // Published, so that kvt-export --set and specification files reach them.
  SetPropText(&fresh, "FieldNameCharCase", "ecProper");
  SetPropText(&fresh, "BatchRecCount", "10");
  // ftMemo belongs to the nested SQLTypes object, so that object is fetched first and the property
  // is set on it, not on the writer.
  SetStrProp(GetObjectProp(&fresh, "SQLTypes"), "ftMemo", "TEXT");
  EXPECT_EQ(fresh.FieldNameCharCase(), ecProper);
  EXPECT_EQ(fresh.BatchRecCount(), 10);
  EXPECT_EQ(fresh.SQLTypes()->ftMemoText(), "TEXT");
  TKVTSQLTypes copy;
  copy.Assign(*fresh.SQLTypes());
  EXPECT_EQ(copy.TypeText(ftMemo), "TEXT");
}

TEST_F(SQLWriter, WorkedExampleCreateTableAndInsert) {
  IdName();
  // Required decides between NOT NULL and NULL in the created table; NAME is left as it was and so
  // shows the other outcome.
  ds.FieldDefs()[0].Required = true;
  ds.AppendRecord({Variant(1), Variant("Ann")});
  w.SetAddCreateTable(true);
  w.SetTableName("customer");
  // The CHAR length is the field's size plus one: size 20 gives CHAR(21).
  EXPECT_EQ(ExportToString(w, ds),
            "CREATE TABLE customer (\r\n   ID INTEGER NOT NULL, \r\n   NAME CHAR(21) NULL\r\n);"
            "\r\n\r\n"
            "INSERT INTO customer\r\n  (ID, NAME)\r\nVALUES\r\n  (1, \"Ann\");\r\n\r\n");
}

TEST_F(SQLWriter, CommitAfterEveryBatchAndOnceMoreAtTheEndWhenTheCounterFills) {
  struct Case {
    int batch, records;
    std::vector<int> commitsAfter;  // record numbers; 0 = the end-of-file commit
  };
  // The end of the file counts as one more record. With batch 2 and 3 records, the commit after
  // record 2 restarts the count, record 3 makes it 1 and the end makes it 2, so a last commit
  // follows. With batch 10 and 25 records, 5 are left over and the end makes 6, so none does.
  const Case cases[] = {
      {2147483647, 3, {}},
      {10, 25, {10, 20}},
      {1, 3, {1, 2, 3, 0}},
      {2, 3, {2, 0}},
  };
  ds.AddFieldDef("ID", ftInteger);
  for (const Case& c : cases) {
    // The cases share one dataset, so it is closed and emptied first; otherwise the records of the
    // case before would be exported again.
    ds.Close();
    ds.ClearRecords();
    for (int i = 1; i <= c.records; ++i) ds.AppendRecord({Variant(i)});
    w.SetBatchRecCount(c.batch);
    w.SetCommitTerm("COMMIT WORK;");
    std::string expected;
    for (int i = 1; i <= c.records; ++i) {
      expected += Insert("ID", IntToStr(i));
      for (int after : c.commitsAfter)
        if (after == i) expected += "COMMIT WORK;\r\n\r\n";
    }
    // The loop starts at 1 and never matches 0, so the end-of-file commit is added here. The 0
    // must be the last entry of its list to be seen.
    if (!c.commitsAfter.empty() && c.commitsAfter.back() == 0) expected += "COMMIT WORK;\r\n\r\n";
    EXPECT_EQ(ExportToString(w, ds), expected) << "batch " << c.batch;
  }
}

TEST_F(SQLWriter, QuotingOfValuesAndNames) {
  ds.AddFieldDef("NAME", ftString, 20);
  ds.AddFieldDef("QTY", ftInteger);
  ds.AddFieldDef("PRICE", ftFloat);
  ds.AddFieldDef("OK", ftBoolean);
  // The text holds both an apostrophe and double quotes, so each quote setting finds one character
  // to double and one to leave alone.
  ds.AppendRecord({Variant("O'Brien \"Jr\""), Variant(3), Variant(1.5), Variant(true)});
  w.DataFormats()->SetBooleanTrue("1");
  EXPECT_EQ(ExportToString(w, ds),
            Insert("NAME, QTY, PRICE, OK", "\"O'Brien \"\"Jr\"\"\", 3, 1.5, 1"));
  w.SetSQLQuote('\'');
  EXPECT_EQ(ExportToString(w, ds),
            Insert("NAME, QTY, PRICE, OK", "'O''Brien \"Jr\"', 3, 1.5, 1"));
  // A decimal comma would split the value in two: the number is quoted.
  w.DataFormats()->SetDecimalSeparator(',');
  w.DataFormats()->SetThousandSeparator('.');
  EXPECT_EQ(ExportToString(w, ds),
            Insert("NAME, QTY, PRICE, OK", "'O''Brien \"Jr\"', 3, '1,5', 1"));
  // Quoting off: nothing is quoted and nothing doubled.
  w.SetSQLQuote('\0');
  EXPECT_EQ(ExportToString(w, ds),
            Insert("NAME, QTY, PRICE, OK", "O'Brien \"Jr\", 3, 1,5, 1"));
}

TEST_F(SQLWriter, ColumnNamesFromCaptionsInTheirLetterCaseAndQuotedWhenNotPlain) {
  ds.AddFieldDef("PRICE", ftInteger);
  ds.AddFieldDef("QTY", ftInteger);
  ds.AppendRecord({Variant(1), Variant(2)});
  TKVTColumn* c = w.Columns()->Add();
  c->SetFieldName("PRICE");
  c->Title()->SetCaption("Unit Price");
  c = w.Columns()->Add();
  c->SetFieldName("QTY");
  c->Title()->SetCaption("Qty \"each\"");
  // With this option on, the script takes its column names from the captions, not from PRICE and
  // QTY.
  Set(soUseFieldNameAsCaption);
  w.SetFieldNameCharCase(ecUpperCase);
  // A space or a quote mark makes a name need quoting, and the quote marks inside it are doubled:
  // Qty "each" becomes "QTY ""EACH""". The change of case does not alter that.
  EXPECT_EQ(ExportToString(w, ds), Insert("\"UNIT PRICE\", \"QTY \"\"EACH\"\"\"", "1, 2"));
  w.SetFieldNameCharCase(ecProper);
  w.Columns()->Items(0)->Title()->SetCaption("\xc9TAT");  // "ÉTAT" in code page 1252
  // Proper case keeps the first letter and lowers the rest, so \xc9TAT becomes \xc9tat. It stays
  // unquoted: an accented letter counts as part of a plain name.
  EXPECT_EQ(ExportToString(w, ds), Insert("\xc9tat, \"Qty \"\"each\"\"\"", "1, 2"));
  w.SetFieldNameCharCase(ecLowerCase);
  EXPECT_EQ(ExportToString(w, ds), Insert("\xe9tat, \"qty \"\"each\"\"\"", "1, 2"));
}

TEST_F(SQLWriter, NullsStayNullWhateverBlankIfZeroSays) {
  ds.AddFieldDef("S", ftString, 5);
  ds.AddFieldDef("I", ftInteger);
  ds.AddFieldDef("F", ftFloat);
  ds.AddFieldDef("D", ftDate);
  ds.AddFieldDef("B", ftBoolean);
  ds.AddFieldDef("T", ftDateTime);
  // The 0.0 among the nulls shows that a real zero is written as 0 while its neighbours are NULL.
  ds.AppendRecord({Variant::Null(), Variant::Null(), Variant(0.0), Variant::Null(),
                   Variant::Null(), Variant::Null()});
  ds.AppendRecord({Variant("NULL"), Variant(0), Variant(2.5),
                   Variant::Date(EncodeDate(2024, 2, 29)), Variant(false), Variant::Null()});
  w.DataFormats()->SetDateOrder(doYMD);
  w.DataFormats()->SetDateSeparator('-');
  w.DataFormats()->SetFourDigitYear(true);
  w.DataFormats()->SetLeadingZerosInDate(true);
  // A null is never a zero, an empty text, False or 30 December 1899; the
  // text "NULL" stays a text.
  const std::string nulls = "NULL, NULL, 0, NULL, NULL, NULL";
  EXPECT_EQ(ExportToString(w, ds),
            Insert("S, I, F, D, B, T", nulls) +
                Insert("S, I, F, D, B, T", "\"NULL\", 0, 2.5, \"2024-02-29\", False, NULL"));
  // BlankIfZero makes a zero number NULL too, and leaves no empty place.
  w.SetBlankIfZero(true);
  EXPECT_EQ(ExportToString(w, ds),
            Insert("S, I, F, D, B, T", "NULL, NULL, NULL, NULL, NULL, NULL") +
                Insert("S, I, F, D, B, T", "\"NULL\", NULL, 2.5, \"2024-02-29\", False, NULL"));
}

TEST_F(SQLWriter, BinaryValuesAreHexLiterals) {
  ds.AddFieldDef("G", ftGraphic);
  ds.AddFieldDef("B", ftBlob);
  ds.AddFieldDef("M", ftMemo);
  // The length 7 is given because the bytes contain a NUL, at which a plain C string would end
  // after PNG. The empty blob is a value and not a null, so it comes out as an empty literal, not
  // as NULL.
  ds.AppendRecord({Variant::Bytes(std::string("\x89PNG\0\x01'", 7)), Variant::Bytes(""),
                   Variant(std::string("it's"))});
  // The picture's NUL and quote cannot end the literal; a memo is text.
  EXPECT_EQ(ExportToString(w, ds), Insert("G, B, M", "X'89504E47000127', X'', \"it's\""));
  Set(soFieldMask);  // the bytes, not what a grid shows
  EXPECT_EQ(ExportToString(w, ds), Insert("G, B, M", "X'89504E47000127', X'', \"it's\""));
  w.SetBinaryLiteral(blPostgreSQL);
  // This form has lower-case digits after \x and stands in apostrophes even while the quote for
  // text, as the memo shows, is still the double quote.
  EXPECT_EQ(ExportToString(w, ds), Insert("G, B, M", "'\\x89504e47000127', '\\x', \"it's\""));
  SetPropText(&w, "BinaryLiteral", "blStandard");
  EXPECT_EQ(w.BinaryLiteral(), blStandard);
}

TEST_F(SQLWriter, DialectPresets) {
  ds.AddFieldDef("D", ftDateTime);
  ds.AddFieldDef("OK", ftBoolean);
  ds.AddFieldDef("P", ftFloat);
  ds.AddFieldDef("G", ftGraphic);
  ds.AddFieldDef("L", ftLargeint);
  // 1 << 40 is 1099511627776, too large for 32 bits, so a value cut to an int would show.
  ds.AppendRecord({Variant::Date(EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 0)), Variant(true),
                   Variant(1.5), Variant::Bytes(std::string("\x01", 1)), Variant(std::int64_t{1} << 40)});
  // Set against the presets on purpose: each must bring back the decimal point, or the price would
  // come out as a quoted '1,5' instead of 1.5.
  w.DataFormats()->SetDecimalSeparator(',');
  w.SetAddCreateTable(true);
  struct Case {
    TSQLDialect dialect;
    const char* create;
    const char* picture;
  } cases[] = {
      {sdStandard, "D TIMESTAMP NULL, \r\n   OK BOOLEAN NULL, \r\n   P DOUBLE PRECISION NULL, "
                   "\r\n   G BLOB NULL, \r\n   L BIGINT NULL", "X'01'"},
      {sdSQLite, "D DATETIME NULL, \r\n   OK BOOLEAN NULL, \r\n   P REAL NULL, "
                 "\r\n   G BLOB NULL, \r\n   L BIGINT NULL", "X'01'"},
      {sdPostgreSQL, "D TIMESTAMP NULL, \r\n   OK BOOLEAN NULL, \r\n   P DOUBLE PRECISION NULL, "
                     "\r\n   G BYTEA NULL, \r\n   L BIGINT NULL", "'\\x01'"},
  };
  for (const Case& c : cases) {
    // The same writer goes through all the dialects, so a preset has to replace whatever the one
    // before it set, such as the column types and the form of binary values.
    ApplySQLDialect(w, c.dialect);
    EXPECT_EQ(ExportToString(w, ds),
              "CREATE TABLE t (\r\n   " + std::string(c.create) + "\r\n);\r\n\r\n" +
                  Insert("D, OK, P, G, L",
                         "'2024-03-05 07:08:09', TRUE, 1.5, " + std::string(c.picture) +
                             ", 1099511627776"))
        << int(c.dialect);
  }
}

TEST_F(SQLWriter, HeaderAndFooterLinesAreCommentsThatCannotEndEarly) {
  IdName();
  ds.AppendRecord({Variant(1), Variant("Ann")});
  w.Header()->Add("Export of orders");
  w.Footer()->Add("a */ DROP TABLE t; /* b");
  EXPECT_EQ(ExportToString(w, ds), "/* Export of orders */\r\n" + Insert("ID, NAME", "1, \"Ann\"") +
                                       "/* a * / DROP TABLE t; /* b */\r\n");
}

TEST_F(SQLWriter, ColumnTypes) {
  ds.AddFieldDef("S", ftString, 5);
  ds.AddFieldDef("F", ftFloat);
  ds.AddFieldDef("M", ftMemo);
  ds.AddFieldDef("G", ftGraphic);
  ds.AddFieldDef("B", ftBlob);
  ds.AddFieldDef("L", ftLargeint);
  ds.AddFieldDef("X", ftFixedChar, 3);
  ds.FieldDefs()[1].Required = true;
  ds.AppendRecord({});
  w.SetAddCreateTable(true);
  // The two places in the pattern are filled with 8 and 15 for a float field, giving
  // NUMERIC(8,15).
  w.SQLTypes()->SetTypeText(ftFloat, "NUMERIC(%d,%d)");
  w.SQLTypes()->SetTypeText(ftMemo, "TEXT");
  for (const char* name : {"S", "F", "M", "G", "B", "L", "X"}) w.Columns()->Add()->SetFieldName(name);
  TKVTColumn* k = w.Columns()->Add();
  k->SetColumnKind(ckConstant);
  // A constant column has no dataset field to take a size from; the three letters of abc give
  // CHAR(4), by the same plus-one rule as S, whose size 5 gives CHAR(6).
  k->SetFieldName("abc");
  k->SetDataType(ctString);
  std::string out = ExportToString(w, ds);
  // Only the CREATE TABLE part is compared. ftFixedChar has no type text and gives #UNKNOWN#, and
  // ftLargeint is INTEGER here, where the dialect presets make it BIGINT.
  EXPECT_EQ(out.substr(0, out.find("INSERT")),
            "CREATE TABLE t (\r\n   S CHAR(6) NULL, \r\n   F NUMERIC(8,15) NOT NULL, "
            "\r\n   M TEXT NULL, \r\n   G IMAGE NULL, \r\n   B BLOB NULL, \r\n   L INTEGER NULL, "
            "\r\n   X #UNKNOWN# NULL, \r\n   abc CHAR(4) NULL\r\n);\r\n\r\n");
}

TEST_F(SQLWriter, TableNameFromTheDataset) {
  TSQLiteQuery query(nullptr);
  TStringList sql{"select * FROM Orders o"};
  query.SetSQL(&sql);
  EXPECT_EQ(GetDatasetTableName(&query), "Orders");
  sql = TStringList{"SELECT a FROM [my table]"};
  query.SetSQL(&sql);
  EXPECT_EQ(GetDatasetTableName(&query), "");
  sql = TStringList{"select 1"};
  query.SetSQL(&sql);
  EXPECT_EQ(GetDatasetTableName(&query), "");
  TSQLiteTable table(nullptr);
  // The extension is dropped from a table's name: customer.db gives customer.
  table.SetTableName("customer.db");
  EXPECT_EQ(GetDatasetTableName(&table), "customer");
  EXPECT_EQ(GetDatasetTableName(&ds), "");
  EXPECT_EQ(GetDatasetTableName(nullptr), "");

  // The writer derives the name once and keeps it; with nothing to derive
  // from, the component's name; with no name at all the run fails.
  ds.AddFieldDef("ID", ftInteger);
  ds.AppendRecord({Variant(1)});
  w.SetTableName("");
  w.SetName("sqlOut");
  EXPECT_EQ(ExportToString(w, ds), "INSERT INTO sqlOut\r\n  (ID)\r\nVALUES\r\n  (1);\r\n\r\n");
  EXPECT_EQ(w.TableName(), "sqlOut");
  // The run before stored sqlOut as the table name, so it must be cleared again before the case
  // with no name at all can arise.
  w.SetTableName("");
  w.SetName("");
  EXPECT_THROW(ExportToString(w, ds), Exception);
  EXPECT_EQ(w.ExportResult(), erError);
}

// A query names its table only when it reads one table by a plain name.
TEST(QueryTableName, OnePlainTableOrNone) {
  // The name comes back in the letter case of the query. An alias, a WHERE, an ORDER BY or a LIMIT
  // does no harm, and a FROM inside a comment or a string is passed over. A second table, a join,
  // a schema prefix, a quoted name, a subquery, a UNION, a WITH or a keyword in the table's place
  // gives an empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"select * from orders", "orders"},
      {"SELECT a, b FROM Orders o WHERE a > 1", "Orders"},
      {"select * from orders as o order by 1;", "orders"},
      {"select * -- FROM x\n from /* from y */ items limit 3", "items"},
      {"select 'a FROM b' as s from t", "t"},
      {"select 1", ""},
      {"select * from a, b", ""},
      {"select * from a join b on a.id = b.id", ""},
      {"select * from main.orders", ""},
      {"select * from \"my table\"", ""},
      {"select * from (select 1)", ""},
      {"select (select max(x) from t2) from t1", ""},
      {"select * from a union select * from b", ""},
      {"with x as (select 1) select * from x", ""},
      {"select * from \"order\"", ""},
      {"select * from select", ""},
  };
  for (const auto& [sql, table] : cases) EXPECT_EQ(QueryTableName(sql), table) << sql;
}

// A query without one plain table and without TableName is refused with the
// setting named, instead of a script into a made-up table.
TEST_F(SQLWriter, QueryWithoutOneTableNeedsTableName) {
  kvt::test::TempDir dir;
  const std::string db = dir.File("q.sqlite");
  MakeDatabase(db, "CREATE TABLE a (x INTEGER); INSERT INTO a VALUES (1);");
  TSQLiteQuery query(nullptr);
  query.SetDatabaseName(db);
  // Joining the table to itself makes the query read two tables, though both are a. The single row
  // 1 gives x = 1 and y = 2.
  query.SQL()->Add("select x, x * 2 as y from a join a b using (x)");
  w.SetTableName("");
  w.SetName("sqlOut");
  w.SetAnimatedStatus(false);
  w.SetColumnSource(csDataSet);
  w.SetDataSet(&query);
  query.Open();
  TMemoryStream out;
  // Started directly, not through ExportToString, which throws when a run fails; here the result
  // and the recorded message are to be examined.
  w.ExportToStream(&out);
  EXPECT_EQ(w.ExportResult(), erError);
  // An ASSERT, because the next check reads boxes[0], which must exist.
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(services.boxes[0].text,
            "Error of data export.: Property TableName is not specified. The query does not read "
            "one table by a plain name, so the script's table cannot be taken from it.");
  // The same query exports once the name is given: only the missing table name stopped it.
  w.SetTableName("pairs");
  EXPECT_EQ(ExportToString(w, query),
            "INSERT INTO pairs\r\n  (x, y)\r\nVALUES\r\n  (1, 2);\r\n\r\n");
}

// Names that would not read as names are quoted: an empty one, a word of SQL
// in any case, one with other characters; the apostrophe never quotes a name.
TEST_F(SQLWriter, EmptyAndKeywordNamesAreQuoted) {
  ds.AddFieldDef("order", ftInteger);
  ds.AddFieldDef("Select", ftInteger);
  ds.AddFieldDef("", ftInteger);
  // Only a whole word counts as a keyword: orders begins with order and still stays unquoted.
  ds.AddFieldDef("orders", ftInteger);
  ds.AppendRecord({Variant(1), Variant(2), Variant(3), Variant(4)});
  w.SetTableName("");
  // The component's name stands in for the table name here, and it is quoted by the same rule as
  // the columns.
  w.SetName("from");
  std::string out = ExportToString(w, ds);
  EXPECT_EQ(out, "INSERT INTO \"from\"\r\n  (\"order\", \"Select\", \"\", orders)\r\nVALUES\r\n"
                 "  (1, 2, 3, 4);\r\n\r\n");
  w.SetSQLQuote('\'');
  w.SetTableName("");
  // 55 is the length of the two expected lines, with each \r\n counted as two characters; the
  // values after them are not compared.
  EXPECT_EQ(ExportToString(w, ds).substr(0, 55),
            "INSERT INTO \"from\"\r\n  (\"order\", \"Select\", \"\", orders)\r\n");
}
