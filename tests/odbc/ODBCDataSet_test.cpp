// ODBC datasets against two real drivers: the PostgreSQL driver on the
// private cluster the test fixture starts (tests/support/pg-cluster.sh), and
// the SQLite driver on database files made here. The drivers are named by
// their path in the connection string, so no odbcinst.ini is needed.
#include "korvanta/ODBCDataSet.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>

#include "PGCluster.h"
#include "RecordingServices.h"
#include "TypeCases.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2TXT.h"

namespace kvt::test {
namespace {

// A connection string of the PostgreSQL driver for the test role. Booleans
// as Booleans (the driver's default gives them as text), and a cursor on the
// server, so that the driver too holds one block of rows at a time.
std::string PgOdbc(const std::string& extra = "") {
  return std::string("Driver=") + KVT_PSQLODBC_DRIVER + ";Server=127.0.0.1;Port=" +
         PGConnPart("port") + ";Database=kvt;UID=kvt;PWD=" + PGConnPart("password") +
         ";BoolsAsChar=0;UseDeclareFetch=1;Fetch=100" + extra;
}

std::string SqliteOdbc(const std::string& file) {
  return std::string("Driver=") + KVT_SQLITEODBC_DRIVER + ";Database=" + file;
}

template <typename T = TODBCQuery>
std::unique_ptr<T> Query(const std::string& conn, const std::string& sql, int fetch = 1000) {
  auto q = std::make_unique<T>(nullptr);
  q->SetConnectionString(conn);
  q->SetFetchSize(fetch);
  q->SQL()->SetText(sql);
  return q;
}

std::unique_ptr<TODBCTable> Table(const std::string& conn, const std::string& name, int fetch = 1000) {
  auto t = std::make_unique<TODBCTable>(nullptr);
  t->SetConnectionString(conn);
  t->SetFetchSize(fetch);
  t->SetTableName(name);
  return t;
}

// A schema of the test's own on the cluster, and SQLite files in a folder
// of its own.
class ODBCTest : public PGSchemaTest {
 protected:
  // A SQLite file in the test's folder, made by the SQL given.
  std::string MakeSqlite(const std::string& sql) {
    std::string file = dir_.File("db" + std::to_string(files_++) + ".sqlite");
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << "\n" << sql;
    sqlite3_free(error);
    sqlite3_close(db);
    return file;
  }

  TempDir dir_;

 private:
  int files_ = 0;
};

// ------------------------------------------------------------ type mapping

class PgTypeTest : public ODBCTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(PgTypeTest, ColumnTypeGivesFieldTypeAndValue) {
  const TypeCase& c = GetParam();
  Exec("CREATE TABLE " + T("v") + " (v " + c.type + ")");
  Exec("INSERT INTO " + T("v") + " VALUES (" + c.literal + ")");
  auto t = Table(PgOdbc(), T("v"));
  t->Open();
  CheckTypeCase(*t, c);
}

INSTANTIATE_TEST_SUITE_P(
    PG, PgTypeTest,
    ::testing::Values(
        TypeCase{"int2", "-32768", ftSmallint, 0, 0, varInteger, "-32768"},
        TypeCase{"int4", "2147483647", ftInteger, 0, 0, varInteger, "2147483647"},
        TypeCase{"int8", "-9000000000000000000", ftLargeint, 0, 0, varInteger, "-9000000000000000000"},
        TypeCase{"float4", "0.1", ftFloat, 0, 0, varDouble, "0.1"},
        TypeCase{"float8", "-2.5e-10", ftFloat, 0, 0, varDouble, "-2.5E-10"},
        TypeCase{"float8", "'NaN'", ftFloat, 0, 0, varString, "NaN"},
        TypeCase{"numeric(10,2)", "12.50", ftBCD, 2, 10, varDouble, "12.5"},
        TypeCase{"numeric(30,10)", "12345678901234567890.0123456789", ftBCD, 10, 30, varString,
                 "12345678901234567890.0123456789"},
        TypeCase{"money", "-1234.56", ftCurrency, 0, 0, varCurrency, "-1234.56"},
        TypeCase{"bool", "true", ftBoolean, 0, 0, varBoolean, "True"},
        TypeCase{"date", "'2024-03-05'", ftDate, 0, 0, varDate, "2024-03-05"},
        TypeCase{"time", "'13:45:10.25'", ftTime, 0, 0, varDate, "13:45:10"},
        TypeCase{"time", "'24:00:00'", ftTime, 0, 0, varString, "24:00:00"},
        TypeCase{"timestamp", "'2024-03-05 13:45:10'", ftDateTime, 0, 0, varDate, "2024-03-05 13:45:10"},
        TypeCase{"char(5)", "'ab'", ftString, 5, 0, varString, "ab   "},
        TypeCase{"varchar(20)", "'Caf\xc3\xa9 \xe2\x82\xac'", ftString, 20, 0, varString, "Caf\xe9 \x80"},
        TypeCase{"varchar(20)", "'\xf0\x9f\x98\x80 \xd0\x96'", ftString, 20, 0, varString, "? ?"},
        TypeCase{"text", "E'line one\\nline two'", ftMemo, 0, 0, varString, "line one\nline two"},
        TypeCase{"bytea", "'\\x00ff41'", ftBlob, 0, 0, varBytes, std::string("\x00\xff" "A", 3)},
        TypeCase{"uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", ftString, 36, 0, varString,
                 "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
        TypeCase{"int4", "NULL", ftInteger, 0, 0, varNull, ""},
        TypeCase{"text", "NULL", ftMemo, 0, 0, varNull, ""},
        TypeCase{"bytea", "NULL", ftBlob, 0, 0, varNull, ""}),
    CaseName);

class SqliteTypeTest : public ODBCTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(SqliteTypeTest, ColumnTypeGivesFieldTypeAndValue) {
  const TypeCase& c = GetParam();
  std::string file = MakeSqlite(std::string("CREATE TABLE t (v ") + c.type + "); INSERT INTO t VALUES (" +
                                c.literal + ");");
  auto t = Table(SqliteOdbc(file), "t");
  t->Open();
  CheckTypeCase(*t, c);
}

INSTANTIATE_TEST_SUITE_P(
    SQLite, SqliteTypeTest,
    ::testing::Values(
        TypeCase{"SMALLINT", "-20", ftSmallint, 0, 0, varInteger, "-20"},
        TypeCase{"INTEGER", "1001", ftInteger, 0, 0, varInteger, "1001"},
        TypeCase{"BIGINT", "9000000000000000000", ftLargeint, 0, 0, varInteger, "9000000000000000000"},
        TypeCase{"REAL", "0.1", ftFloat, 0, 0, varDouble, "0.1"},
        TypeCase{"BOOLEAN", "1", ftBoolean, 0, 0, varBoolean, "True"},
        TypeCase{"DATE", "'2024-01-04'", ftDate, 0, 0, varDate, "2024-01-04"},
        TypeCase{"DATE", "'next Tuesday'", ftDate, 0, 0, varString, "next Tuesday"},
        TypeCase{"TIME", "'09:00:00'", ftTime, 0, 0, varDate, "09:00:00"},
        TypeCase{"DATETIME", "'2024-02-08 09:13:29'", ftDateTime, 0, 0, varDate, "2024-02-08 09:13:29"},
        TypeCase{"VARCHAR(10)", "'Caf\xc3\xa9'", ftString, 10, 0, varString, "Caf\xe9"},
        // SQLite keeps longer texts than declared: the value is read whole.
        TypeCase{"VARCHAR(3)", "'longer than three'", ftString, 3, 0, varString, "longer than three"},
        TypeCase{"TEXT", "'line one' || char(10) || 'line two'", ftMemo, 0, 0, varString,
                 "line one\nline two"},
        TypeCase{"BLOB", "x'00ff41'", ftBlob, 0, 0, varBytes, std::string("\x00\xff" "A", 3)},
        TypeCase{"INTEGER", "NULL", ftInteger, 0, 0, varNull, ""}),
    CaseName);

// Money is read as the amount, whatever the locale's form of it.
TEST_F(ODBCTest, MoneyAmounts) {
  auto q = Query(PgOdbc(), "SELECT v::money FROM (VALUES (1234567.89), (-0.05), (0)) AS t(v)");
  q->Open();
  std::vector<double> got;
  for (; !q->Eof(); q->Next()) {
    EXPECT_EQ(q->Fields(0)->DataType(), ftCurrency);
    EXPECT_EQ(q->Fields(0)->Value().VarType(), varCurrency);
    got.push_back(q->Fields(0)->AsFloat());
  }
  EXPECT_EQ(got, (std::vector<double>{1234567.89, -0.05, 0}));
}

// Times keep their fractions of a second.
TEST_F(ODBCTest, FractionsOfSeconds) {
  std::string file = MakeSqlite("CREATE TABLE f (t TIME, ts DATETIME);"
                                "INSERT INTO f VALUES ('12:34:56.789', '2025-06-30T12:34:56.789');");
  for (const std::string& conn : {PgOdbc(), SqliteOdbc(file)}) {
    auto q = Query(conn, conn == PgOdbc() ? "SELECT time '12:34:56.789' AS t, "
                                            "timestamp '2025-06-30 12:34:56.789' AS ts"
                                          : "SELECT t, ts FROM f");
    q->Open();
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", q->FieldByName("t")->AsDateTime()), "12:34:56.789");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", q->FieldByName("ts")->AsDateTime()),
              "2025-06-30 12:34:56.789");
  }
}

// Required follows the column's nullability as the driver reports it.
TEST_F(ODBCTest, RequiredFromNullability) {
  Exec("CREATE TABLE " + T("n") + " (a int4 NOT NULL, b int4, c varchar(5) NOT NULL)");
  auto t = Table(PgOdbc(), T("n"));
  t->Open();
  EXPECT_TRUE(t->FieldByName("a")->Required());
  EXPECT_FALSE(t->FieldByName("b")->Required());
  EXPECT_TRUE(t->FieldByName("c")->Required());
}

// Values longer than one piece of SQLGetData, with characters outside the
// basic plane, arrive whole.
TEST_F(ODBCTest, LongValuesArriveWhole) {
  SetAnsiCodePage(CP_UTF8);
  std::string text;
  for (int i = 0; i < 30000; ++i) text += i % 1000 == 0 ? "\xf0\x9f\x98\x80" : "\xc3\xa9x";
  std::string bytes;
  for (int i = 0; i < 150000; ++i) bytes += static_cast<char>(i * 7);
  Exec("CREATE TABLE " + T("l") + " (id int4, t text, b bytea)");
  PGresult* r = PQexecParams(conn_, ("INSERT INTO " + T("l") + " VALUES (1, $1, $2), (2, 'short', NULL)").c_str(),
                             2, nullptr, std::vector<const char*>{text.c_str(), bytes.data()}.data(),
                             std::vector<int>{0, static_cast<int>(bytes.size())}.data(),
                             std::vector<int>{0, 1}.data(), 0);
  ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
  PQclear(r);
  for (int fetch : {1, 2}) {
    auto q = Query(PgOdbc(), "SELECT id, t, b FROM " + T("l") + " ORDER BY id", fetch);
    q->Open();
    // Asked for out of column order, as an export with its columns reversed does.
    EXPECT_EQ(q->FieldByName("b")->Value().Str(), bytes);
    EXPECT_EQ(q->FieldByName("t")->AsString(), text);
    q->Next();
    EXPECT_EQ(q->FieldByName("t")->AsString(), "short");
    EXPECT_TRUE(q->FieldByName("b")->IsNull());
  }
}

// ---------------------------------------------------- cursor and bookmarks

// The same rows whatever the block size and whichever columns are read value
// by value, through both drivers; positions behind the block re-run the query.
TEST_F(ODBCTest, WalkAndPositionsAreTheSameForEveryFetchSize) {
  Exec("CREATE TABLE " + T("r") + " (id int4 PRIMARY KEY, name varchar(20), note text)");
  Exec("INSERT INTO " + T("r") + " SELECT i, 'row ' || i, 'note ' || i FROM generate_series(0, 249) AS i");
  std::string sqlite = MakeSqlite(
      "CREATE TABLE r (id INTEGER PRIMARY KEY, name VARCHAR(20), note TEXT);"
      "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < 249) "
      "INSERT INTO r SELECT i, 'row ' || i, 'note ' || i FROM s;");
  struct Source {
    std::string conn, table;
  } sources[] = {{PgOdbc(), T("r")}, {PgOdbc(";UseDeclareFetch=0"), T("r")}, {SqliteOdbc(sqlite), "r"}};
  for (const auto& src : sources) {
    for (const char* columns : {"id, name", "id, name, note"}) {
      for (int fetch : {1, 7, 100, 250, 1000}) {
        SCOPED_TRACE(src.conn.substr(src.conn.size() - 20) + " | " + columns + " | " + std::to_string(fetch));
        auto q = Query(src.conn, std::string("SELECT ") + columns + " FROM " + src.table + " ORDER BY id;\n", fetch);
        q->Open();
        EXPECT_EQ(q->RecordCount(), 250);
        int n = 0;
        for (; !q->Eof(); q->Next(), ++n) ASSERT_EQ(q->FieldByName("id")->AsInteger(), n);
        EXPECT_EQ(n, 250);
        for (int row : {3, 240, 0, 120, 121}) {
          q->GotoBookmark(std::to_string(row));
          EXPECT_EQ(q->FieldByName("name")->AsString(), "row " + std::to_string(row));
          if (q->FindField("note")) {
            EXPECT_EQ(q->FieldByName("note")->AsString(), "note " + std::to_string(row));
          }
          EXPECT_EQ(q->RecNo(), row + 1);
        }
        q->First();
        EXPECT_EQ(q->FieldByName("id")->AsInteger(), 0);
        EXPECT_THROW(q->GotoBookmark("250"), EDatabaseError);
      }
    }
  }
}

// A value longer than the driver declared turns up in the middle of a block
// of the SQLite driver, which cannot read single values inside a block: the
// dataset goes on one row at a time and loses nothing.
TEST_F(ODBCTest, LongerValuesThanDeclaredInTheMiddleOfABlock) {
  std::string file = MakeSqlite(
      "CREATE TABLE c (id INTEGER, code VARCHAR(4));"
      "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < 99) "
      "INSERT INTO c SELECT i, CASE WHEN i = 57 THEN 'much longer than four' ELSE 'c' || i END FROM s;");
  auto t = Table(SqliteOdbc(file), "c", 20);
  t->Open();
  int n = 0;
  for (; !t->Eof(); t->Next(), ++n)
    ASSERT_EQ(t->FieldByName("code")->AsString(), n == 57 ? "much longer than four" : "c" + std::to_string(n));
  EXPECT_EQ(n, 100);
  EXPECT_EQ(t->FieldByName("code")->Size(), 4);
}

TEST_F(ODBCTest, EmptyResultHasFieldsButNoRecords) {
  Exec("CREATE TABLE " + T("e") + " (a int4, b text)");
  auto t = Table(PgOdbc(), T("e"));
  t->Open();
  EXPECT_EQ(t->FieldCount(), 2);
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecordCount(), 0);
}

// A query that ends in a comment runs and is counted; a query the database
// cannot count by wrapping it is counted by a walk (on PostgreSQL after the
// failed count ended the transaction), and the dataset stays where it was.
TEST_F(ODBCTest, RecordCountOfAnyQuery) {
  std::string file = MakeSqlite("CREATE TABLE w (id INTEGER, a TEXT, b TEXT); "
                                "INSERT INTO w VALUES (1, 'x', 'y'), (2, 'x', 'y'), (3, 'x', 'y');");
  struct {
    std::string conn, sql;
  } cases[] = {
      {SqliteOdbc(file), "SELECT id FROM w ORDER BY id -- the ids"},
      {PgOdbc(), "SELECT i AS id FROM generate_series(1, 3) AS g(i) ORDER BY i -- the ids"},
      {SqliteOdbc(file), "PRAGMA table_info(w)"},
      {PgOdbc(";UseDeclareFetch=0"), "SHOW ALL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> rows;
    auto walk = Query(c.conn, c.sql, 2);
    walk->Open();
    for (; !walk->Eof(); walk->Next()) rows.push_back(walk->Fields(0)->AsString());
    ASSERT_GE(rows.size(), 3u);
    auto q = Query(c.conn, c.sql, 2);
    q->Open();
    q->Next();
    EXPECT_EQ(q->RecordCount(), static_cast<int>(rows.size()));
    EXPECT_EQ(q->Fields(0)->AsString(), rows[1]);
    q->Next();
    EXPECT_EQ(q->Fields(0)->AsString(), rows[2]);
  }
}

// An export leaves the dataset where it was and writes the values the fields give.
TEST_F(ODBCTest, ExportRestoresThePosition) {
  Exec("CREATE TABLE " + T("r") + " (id int4 PRIMARY KEY, name varchar(20))");
  Exec("INSERT INTO " + T("r") + " SELECT i, 'row ' || i FROM generate_series(0, 29) AS i");
  auto t = Table(PgOdbc(), T("r"), 4);
  t->Open();
  t->GotoBookmark("17");
  TKorvantaToText csv(nullptr);
  std::string out = ExportToString(csv, *t);
  EXPECT_EQ(t->RecNo(), 18);
  EXPECT_EQ(t->FieldByName("id")->AsInteger(), 17);
  std::string expected;
  for (int i = 0; i < 30; ++i) expected += std::to_string(i) + "\trow " + std::to_string(i) + "\r\n";
  EXPECT_EQ(out, expected);
}

// ------------------------------------------------------------- table names

// A name that would be SQL if pasted names a table, and nothing else runs.
TEST_F(ODBCTest, TableNameIsNeverSQL) {
  Exec("CREATE TABLE " + schema_ + ".\"we\"\"ird; name\" (v int4)");
  Exec("INSERT INTO " + schema_ + ".\"we\"\"ird; name\" VALUES (7)");
  auto t = Table(PgOdbc(), schema_ + ".\"we\"\"ird; name\"");
  t->Open();
  EXPECT_EQ(t->IdentifierQuote(), '"');
  EXPECT_EQ(t->Fields(0)->AsInteger(), 7);
  Exec("CREATE TABLE " + T("victim") + " (v int4)");
  auto bad = Table(PgOdbc(), T("victim") + "; DROP TABLE " + T("victim"));
  EXPECT_THROW(bad->Open(), EDatabaseError);
  EXPECT_NO_THROW(Table(PgOdbc(), T("victim"))->Open());
}

TEST_F(ODBCTest, PublishedProperties) {
  Exec("CREATE TABLE " + T("p") + " (v int4)");
  Exec("INSERT INTO " + T("p") + " SELECT generate_series(1, 5)");
  TODBCTable t(nullptr);
  SetPropText(&t, "ConnectionString", PgOdbc());
  SetPropText(&t, "TableName", T("p"));
  SetPropText(&t, "FetchSize", "2");
  EXPECT_EQ(GetPropText(&t, "TableName"), T("p"));
  EXPECT_EQ(t.FetchSize(), 2);
  t.Open();
  EXPECT_EQ(t.RecordCount(), 5);

  TODBCQuery q(nullptr);
  SetPropText(&q, "ConnectionString", PgOdbc());
  ASSERT_TRUE(PropIsObject(&q, "SQL"));
  static_cast<TStrings*>(GetObjectProp(&q, "SQL"))->SetText("SELECT 41 + 1 AS answer");
  q.Open();
  EXPECT_EQ(q.FieldByName("answer")->AsInteger(), 42);
  EXPECT_THROW(q.SetFetchSize(0), EDatabaseError);
}

// A data source name defined in an odbc.ini of our own.
TEST_F(ODBCTest, DataSourceName) {
  std::string ini = dir_.File("odbc.ini");
  std::ofstream(ini) << "[KvtSample]\nDriver = " << KVT_SQLITEODBC_DRIVER << "\nDatabase = "
                     << KVT_SAMPLE_DB << "\n";
  const char* saved = std::getenv("ODBCINI");
  std::string savedValue = saved ? saved : "";
  setenv("ODBCINI", ini.c_str(), 1);
  auto t = Table("KvtSample", "industry");
  EXPECT_NO_THROW(t->Open());
  EXPECT_GT(t->RecordCount(), 0);
  auto missing = Table("KvtNoSuchSource", "industry");
  try {
    missing->Open();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot connect to data source 'KvtNoSuchSource': [IM002]"),
              std::string::npos) << e.what();
  }
  if (saved) setenv("ODBCINI", savedValue.c_str(), 1);
  else unsetenv("ODBCINI");
}

// ------------------------------------------------------------------ faults

// Each fault ends with the driver's diagnostics (SQLSTATE and message) and
// never the password.
TEST_F(ODBCTest, FaultsGiveTheDriversDiagnosticsWithoutThePassword) {
  const std::string password = PGConnPart("password");
  ASSERT_FALSE(password.empty());
  const std::string driver = std::string("Driver=") + KVT_PSQLODBC_DRIVER;
  struct {
    std::string conn, table, sql, expected;
  } cases[] = {
      {driver + ";Server=127.0.0.1;Port=1;Database=kvt;UID=kvt;PWD=" + password, "x", "",
       "Cannot connect to driver 'psqlodbcw.so': [08001]"},
      {driver + ";Server=127.0.0.1;Port=" + PGConnPart("port") + ";Database=kvt;UID=kvt;PWD=wrong" + password,
       "x", "", "password authentication failed for user \"kvt\""},
      {"Driver=/nonexistent/driver.so;PWD=" + password, "x", "", "[01000]"},
      {PgOdbc(), T("missing"), "", "[42P01] ERROR: relation \"" + T("missing") + "\" does not exist"},
      {PgOdbc(), "", "SELEKT 1", "[42601] ERROR: syntax error at or near \"SELEKT\""},
      {PgOdbc(), "", "CREATE TABLE " + T("nope") + " (a int)", "The query returns no records"},
      {PgOdbc(), "", "SELECT 1/0 AS v", "[22012] ERROR: division by zero"},
      {PgOdbc(), "", "   ;  ", "The query is empty"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TODBCDataSet> ds;
    if (!c.table.empty()) ds = Table(c.conn, c.table);
    else ds = Query(c.conn, c.sql);
    try {
      ds->Open();
      ADD_FAILURE() << "opened: " << c.expected;
    } catch (const EDatabaseError& e) {
      std::string m = e.what();
      EXPECT_NE(m.find(c.expected), std::string::npos) << m;
      EXPECT_EQ(m.find(password), std::string::npos) << m;
      EXPECT_FALSE(ds->Active());
    }
  }
  PGresult* r = PQexec(conn_, ("SELECT to_regclass('" + T("nope") + "') IS NULL").c_str());
  EXPECT_STREQ(PQgetvalue(r, 0, 0), "t");
  PQclear(r);
}

// The transaction of the dataset is never committed: what a query changes
// on the way is undone when the dataset closes.
TEST_F(ODBCTest, NothingIsCommitted) {
  Exec("CREATE TABLE " + T("ro") + " (v int4)");
  auto q = Query(PgOdbc(), "INSERT INTO " + T("ro") + " VALUES (1), (2) RETURNING v");
  q->Open();
  EXPECT_EQ(q->RecordCount(), 2);
  q->Close();
  PGresult* r = PQexec(conn_, ("SELECT count(*) FROM " + T("ro")).c_str());
  EXPECT_STREQ(PQgetvalue(r, 0, 0), "0");
  PQclear(r);
}

// The backend ended in the middle of the export: the run ends with erError
// and the driver's diagnostics, the stream written so far is closed with its
// footer (a file is left as it was: see export-faults.sh), and the dataset
// reads afresh afterwards.
TEST_F(ODBCTest, LostConnectionDuringTheExportClosesTheStreamWithItsFooter) {
  Exec("CREATE TABLE " + T("r") + " (id int4)");
  Exec("INSERT INTO " + T("r") + " SELECT generate_series(0, 499)");
  const std::string app = "kvt_odbc_" + schema_;
  auto q = Query(PgOdbc(";ConnSettings={SET application_name='" + app + "'}"),
                 "SELECT id FROM " + T("r") + " ORDER BY id", 50);
  q->Open();
  TKorvantaToText csv(nullptr);
  csv.Footer()->Add("END");
  csv.OnGetCellParams = [&](TObject*, TField* field, std::string& text, TFont&, TAlignment&, TColor&,
                            TCellType&) {
    if (field && text == "120") {
      PGresult* r = PQexec(conn_, ("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                   "WHERE application_name = '" + app + "'").c_str());
      EXPECT_EQ(PQntuples(r), 1);
      PQclear(r);
    }
  };
  RecordingServices services;
  TMemoryStream stream;
  csv.SetAnimatedStatus(false);
  csv.SetColumnSource(csDataSet);
  csv.SetDataSet(q.get());
  csv.ExportToStream(&stream);
  EXPECT_EQ(csv.ExportResult(), erError);
  ASSERT_EQ(services.boxes.size(), 1u);
  const std::string& m = services.boxes[0].text;
  EXPECT_NE(m.find("Cannot read from PostgreSQL database 'kvt' on 127.0.0.1: [57P01] FATAL: "
                   "terminating connection due to administrator command"), std::string::npos) << m;
  EXPECT_EQ(m.find(PGConnPart("password")), std::string::npos) << m;
  const std::string& out = stream.Data();
  EXPECT_EQ(out.substr(0, 3), "0\r\n");
  EXPECT_EQ(out.substr(out.size() - 5), "END\r\n");
  EXPECT_NE(out.find("\r\n120\r\n"), std::string::npos);
  EXPECT_EQ(out.find("\r\n499\r\n"), std::string::npos);
  q->First();
  EXPECT_EQ(q->Fields(0)->AsInteger(), 0);
  EXPECT_EQ(q->RecordCount(), 500);
}

// After a lost connection the dataset connects again: it counts, and the
// values of the record it is on that were not read yet are read again.
TEST_F(ODBCTest, LostConnectionThenTheCurrentRecordReadsAgain) {
  const std::string app = "kvt_odbc_" + schema_;
  auto q = Query(PgOdbc(";ConnSettings={SET application_name='" + app + "'}"),
                 "SELECT i AS id, 'row ' || i AS name FROM generate_series(0, 499) AS g(i) ORDER BY i", 50);
  q->Open();
  // Row 199 ends a block of ours and one of the driver's (Fetch=100).
  while (q->FieldByName("id")->AsInteger() < 199) q->Next();
  PGresult* r = PQexec(conn_, ("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                               "WHERE application_name = '" + app + "'").c_str());
  PQclear(r);
  EXPECT_THROW(q->Next(), EDatabaseError);
  EXPECT_EQ(q->RecordCount(), 500);
  EXPECT_EQ(q->FieldByName("name")->AsString(), "row 199");
  q->Next();
  EXPECT_EQ(q->FieldByName("id")->AsInteger(), 200);
}

}  // namespace
}  // namespace kvt::test
