// PostgreSQL datasets against a real server: the private cluster the test
// fixture starts (tests/support/pg-cluster.sh); its connection string is in
// $KVT_PG_STATE/conninfo.
#include "korvanta/PGDataSet.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "PGCluster.h"
#include "RecordingServices.h"
#include "TypeCases.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2TXT.h"

namespace kvt::test {
namespace {

const std::string& ConnInfo() { return PGConnInfo(); }
std::string ConnPart(const std::string& key) { return PGConnPart(key); }

// Base of the cases that need tables. They prepare data through Exec on the fixture's connection,
// while the datasets under test get ConnInfo and open their own.
class PGTest : public PGSchemaTest {
 protected:
  // A table of N rows: id 0..N-1 and a name "row <id>".
  void MakeRows(const std::string& table, int n) {
    // generate_series includes both ends, so the upper bound is n - 1: 250 rows have the ids 0 to
    // 249. With n = 0 the series runs from 0 to -1 and the table stays empty. As ids start at 0
    // without gaps, an id equals the row's position when ordered by id.
    Exec("CREATE TABLE " + T(table) + " (id int4 PRIMARY KEY, name varchar(20))");
    Exec("INSERT INTO " + T(table) + " SELECT i, 'row ' || i FROM generate_series(0, " +
         std::to_string(n - 1) + ") AS i");
  }
};

// ------------------------------------------------------------ type mapping

class PGTypeTest : public PGTest, public ::testing::WithParamInterface<TypeCase> {};

// Type and literal are pasted into the SQL as they stand, so a literal that needs quotes or a cast
// carries them itself. Each case has one row with one column, and the dataset is on that row once
// opened.
TEST_P(PGTypeTest, ColumnTypeGivesFieldTypeAndValue) {
  const TypeCase& c = GetParam();
  Exec("CREATE TABLE " + T("v") + " (v " + c.type + ")");
  Exec("INSERT INTO " + T("v") + " VALUES (" + c.literal + ")");
  TPGTable table(nullptr);
  table.SetConnectionString(ConnInfo());
  table.SetTableName(T("v"));
  table.Open();
  CheckTypeCase(table, c);
}

// After type and literal come the expected field type, two numbers, the variant type and the text.
// numeric(10,2) gives 2 and 10, the scale before the precision; char(5) gives 5. A value its usual
// variant cannot hold, such as NaN, infinity, 24:00:00, a BC date or a 30-digit numeric, keeps the
// field type but arrives as a string. Text changes from UTF-8 to one byte a character: the euro
// sign's three bytes become 0x80. The bytea text needs its explicit length 3, since it begins with
// a zero byte.
INSTANTIATE_TEST_SUITE_P(
    PG, PGTypeTest,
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
        TypeCase{"numeric", "0.125", ftFloat, 0, 0, varDouble, "0.125"},
        TypeCase{"money", "-1234.56", ftCurrency, 0, 0, varCurrency, "-1234.56"},
        TypeCase{"bool", "true", ftBoolean, 0, 0, varBoolean, "True"},
        TypeCase{"date", "'2024-03-05'", ftDate, 0, 0, varDate, "2024-03-05"},
        TypeCase{"date", "'0044-03-15 BC'", ftDate, 0, 0, varString, "0044-03-15 BC"},
        TypeCase{"time", "'13:45:10.25'", ftTime, 0, 0, varDate, "13:45:10"},
        TypeCase{"time", "'24:00:00'", ftTime, 0, 0, varString, "24:00:00"},
        TypeCase{"timestamp", "'2024-03-05 13:45:10'", ftDateTime, 0, 0, varDate, "2024-03-05 13:45:10"},
        TypeCase{"timestamp", "'infinity'", ftDateTime, 0, 0, varString, "infinity"},
        TypeCase{"char(5)", "'ab'", ftString, 5, 0, varString, "ab   "},
        TypeCase{"varchar(20)", "'Caf\xc3\xa9 \xe2\x82\xac'", ftString, 20, 0, varString, "Caf\xe9 \x80"},
        TypeCase{"varchar", "'any length'", ftMemo, 0, 0, varString, "any length"},
        TypeCase{"text", "E'line one\\nline two'", ftMemo, 0, 0, varString, "line one\nline two"},
        TypeCase{"bytea", "'\\x00ff41'", ftBlob, 0, 0, varBytes, std::string("\x00\xff" "A", 3)},
        TypeCase{"int4[]", "'{1,2}'", ftMemo, 0, 0, varString, "{1,2}"},
        TypeCase{"int4", "NULL", ftInteger, 0, 0, varNull, ""},
        TypeCase{"bytea", "NULL", ftBlob, 0, 0, varNull, ""}),
    CaseName);

// timestamptz is the local time of the session's zone, as psql shows it.
TEST_F(PGTest, TimestampWithZoneIsTheSessionsLocalTime) {
  Exec("CREATE TABLE " + T("z") + " (v timestamptz)");
  // Both values are fixed instants. The second is 01:30:00.5 UTC on 2 July, so New York shows it
  // on the day before. The dates lie in March and July so that New York is once 5 and once 4 hours
  // behind UTC: 12:00 becomes 07:00, and 01:30 becomes 21:30.
  Exec("INSERT INTO " + T("z") + " VALUES ('2024-03-05 12:00:00+00'), ('2024-07-01 23:30:00.5-02')");
  struct {
    const char* zone;
    const char* first;
    const char* second;
  } cases[] = {{"UTC", "2024-03-05 12:00:00", "2024-07-02 01:30:00"},
               {"Asia/Kolkata", "2024-03-05 17:30:00", "2024-07-02 07:00:00"},
               {"America/New_York", "2024-03-05 07:00:00", "2024-07-01 21:30:00"}};
  for (const auto& c : cases) {
    TPGTable table(nullptr);
    // The zone is set as a server option while connecting, so each pass needs a dataset of its
    // own. The single quotes hold the option together, because its value contains a space.
    table.SetConnectionString(ConnInfo() + " options='-c TimeZone=" + c.zone + "'");
    table.SetTableName(T("z"));
    table.Open();
    TField* f = table.Fields(0);
    EXPECT_EQ(f->DataType(), ftDateTime);
    EXPECT_EQ(f->AsString(), c.first) << c.zone;
    table.Next();
    // Formatted with milliseconds to show that the half second of the stored value survives.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", f->AsDateTime()),
              std::string(c.second) + ".500") << c.zone;
  }
}

// Money is read in the locale's own form: amounts with thousands and the sign.
TEST_F(PGTest, MoneyAmounts) {
  TPGQuery q(nullptr);
  q.SetConnectionString(ConnInfo());
  // -0.05 has no whole part that could carry the sign, so it tests that the sign is read
  // separately from the digits; 1234567.89 has two thousands separators in locales that group by
  // three.
  q.SQL()->SetText("SELECT v::money FROM (VALUES (1234567.89), (-0.05), (0)) AS t(v)");
  q.Open();
  std::vector<double> got;
  for (; !q.Eof(); q.Next()) {
    EXPECT_EQ(q.Fields(0)->Value().VarType(), varCurrency);
    got.push_back(q.Fields(0)->AsFloat());
  }
  EXPECT_EQ(got, (std::vector<double>{1234567.89, -0.05, 0}));
}

// ---------------------------------------------------- cursor and bookmarks

// The same rows whatever the batch size, and the count before and after a walk.
TEST_F(PGTest, WalkAndPositionsAreTheSameForEveryFetchSize) {
  MakeRows("r", 250);
  // The sizes cover one row at a time, a size that does not divide 250 (7), a short last batch
  // (100 leaves 50), one exact batch, and a batch larger than the result.
  for (int fetch : {1, 7, 100, 250, 1000}) {
    TPGQuery q(nullptr);
    q.SetConnectionString(ConnInfo());
    q.SetFetchSize(fetch);
    // The closing semicolon and line break are deliberate: a statement typed with its terminator
    // must open like one without it.
    q.SQL()->SetText("SELECT id, name FROM " + T("r") + " ORDER BY id;\n");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 250) << fetch;
    int n = 0;
    // The count before the walk must not move the cursor, or the first id would not be 0. ASSERT
    // stops at the first wrong row instead of reporting all that follow.
    for (; !q.Eof(); q.Next(), ++n) ASSERT_EQ(q.FieldByName("id")->AsInteger(), n) << fetch;
    EXPECT_EQ(n, 250);
    EXPECT_EQ(q.RecordCount(), 250);
    // Back, ahead (skipped on the server) and back again.
    for (int row : {3, 240, 0, 120}) {
      // A bookmark is the row's position from 0 as text, while RecNo counts from 1: bookmark 240
      // is "row 240" with RecNo 241.
      q.GotoBookmark(std::to_string(row));
      EXPECT_EQ(q.FieldByName("name")->AsString(), "row " + std::to_string(row)) << fetch;
      EXPECT_EQ(q.RecNo(), row + 1);
    }
    q.First();
    EXPECT_EQ(q.FieldByName("id")->AsInteger(), 0);
    // The last valid bookmark is 249, so this is the first one past the end.
    EXPECT_THROW(q.GotoBookmark("250"), EDatabaseError);
  }
}

// The next batch is on its way while one is read: a batch size changed in
// the middle of the walk, a count and a skip taken between two batches lose
// no row and repeat none.
TEST_F(PGTest, BatchAskedForAheadIsNeverLost) {
  MakeRows("r", 250);
  TPGQuery q(nullptr);
  q.SetConnectionString(ConnInfo());
  q.SetFetchSize(10);
  q.SQL()->SetText("SELECT id FROM " + T("r") + " ORDER BY id");
  q.Open();
  int n = 0;
  for (; !q.Eof(); q.Next(), ++n) {
    ASSERT_EQ(q.Fields(0)->AsInteger(), n);
    if (n == 15) q.SetFetchSize(3);
    if (n == 40) {
      EXPECT_EQ(q.RecordCount(), 250);
    }
    if (n == 60) {
      q.GotoBookmark("100");
      n = 100;
      ASSERT_EQ(q.Fields(0)->AsInteger(), n);
    }
  }
  EXPECT_EQ(n, 250);
}

TEST_F(PGTest, EmptyResultHasFieldsButNoRecords) {
  Exec("CREATE TABLE " + T("e") + " (a int4, b text)");
  TPGTable t(nullptr);
  t.SetConnectionString(ConnInfo());
  t.SetTableName(T("e"));
  t.Open();
  // The fields come from the description of the result, which the server gives even when no row
  // follows.
  EXPECT_EQ(t.FieldCount(), 2);
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.RecordCount(), 0);
}

TEST_F(PGTest, NotNullColumnsGiveRequiredFieldsAndExpressionsAreReadOnly) {
  Exec("CREATE TABLE " + T("nn") + " (a int4 NOT NULL, b text, c text NOT NULL)");
  Exec("INSERT INTO " + T("nn") + " VALUES (1, 'x', 'y')");
  TPGTable t(nullptr);
  t.SetConnectionString(ConnInfo());
  t.SetTableName(T("nn"));
  t.Open();
  EXPECT_TRUE(t.FieldByName("a")->Required());
  EXPECT_FALSE(t.FieldByName("b")->Required());
  EXPECT_TRUE(t.FieldByName("c")->Required());
  EXPECT_FALSE(t.FieldByName("a")->ReadOnly());
  TPGQuery q(nullptr);
  q.SetConnectionString(ConnInfo());
  q.SQL()->Add("SELECT c, b, a + 1 AS a1 FROM " + T("nn"));
  q.Open();
  EXPECT_TRUE(q.FieldByName("c")->Required());
  EXPECT_FALSE(q.FieldByName("b")->Required());
  EXPECT_FALSE(q.FieldByName("a1")->Required());
  EXPECT_FALSE(q.FieldByName("c")->ReadOnly());
  EXPECT_TRUE(q.FieldByName("a1")->ReadOnly());
}

// An export leaves the dataset where it was, balances the control
// disabling, and writes the values the fields give.
TEST_F(PGTest, ExportRestoresThePosition) {
  MakeRows("r", 30);
  TPGTable t(nullptr);
  t.SetConnectionString(ConnInfo());
  // Thirty rows at four a batch take several fetches, so the export leaves the batch that holds
  // row 17 and has to come back to it.
  t.SetFetchSize(4);
  t.SetTableName(T("r"));
  t.Open();
  t.GotoBookmark("17");
  // Leaves the count at 1 before the export. A run that enabled once too often would end at 0, one
  // that enabled too seldom at 2.
  t.DisableControls();
  TKorvantaToText csv(nullptr);
  std::string out = ExportToString(csv, t);
  EXPECT_EQ(t.RecNo(), 18);
  EXPECT_EQ(t.FieldByName("id")->AsInteger(), 17);
  EXPECT_EQ(t.DisableCount(), 1);
  std::string expected;
  // Starts at row 0 although the dataset stood on 17: the export covers the whole dataset, not the
  // rest from the current record.
  for (int i = 0; i < 30; ++i) expected += std::to_string(i) + "\trow " + std::to_string(i) + "\r\n";
  EXPECT_EQ(out, expected);
}

// ------------------------------------------------------------- table names

TEST(PGTableName, QuotedAsIdentifiers) {
  // Dots outside quotes separate up to three parts, and each part comes out quoted with its case
  // kept. Inside a quoted part a dot is plain text and a doubled quote stands for one. Unquoted
  // text needs no escaping for spaces or semicolons: it becomes part of the identifier.
  struct {
    const char* name;
    const char* sql;
  } cases[] = {
      {"orders", "\"orders\""},
      {"Orders", "\"Orders\""},
      {"sales.orders", "\"sales\".\"orders\""},
      {"db.sales.orders", "\"db\".\"sales\".\"orders\""},
      {"sales.\"q1.orders\"", "\"sales\".\"q1.orders\""},
      {"\"a \"\"b\"\"\"", "\"a \"\"b\"\"\""},
      {"x; DROP TABLE y", "\"x; DROP TABLE y\""},
  };
  for (const auto& c : cases) EXPECT_EQ(PGQuoteTableName(c.name), c.sql) << c.name;
  // Refused are an empty name or part, a quote inside an unquoted part, a quote left open, text
  // after a closing quote, and a fourth part.
  for (const char* bad : {"", ".", "a.", ".a", "a..b", "a\"b", "\"open", "\"a\"b", "a.b.c.d",
                          "x\"; DROP TABLE y; --"})
    EXPECT_THROW(PGQuoteTableName(bad), EDatabaseError) << bad;
}

// A name that would be SQL if pasted names a table, and nothing else runs.
TEST_F(PGTest, TableNameIsNeverSQL) {
  // The table's name is we"ird; name, with the inner quote doubled. SetTableName below takes the
  // same spelling as the SQL here.
  Exec("CREATE TABLE " + schema_ + ".\"we\"\"ird; name\" (v int4)");
  Exec("INSERT INTO " + schema_ + ".\"we\"\"ird; name\" VALUES (7)");
  TPGTable t(nullptr);
  t.SetConnectionString(ConnInfo());
  t.SetTableName(schema_ + ".\"we\"\"ird; name\"");
  t.Open();
  EXPECT_EQ(t.Fields(0)->AsInteger(), 7);
  t.Close();
  MakeRows("victim", 1);
  // The whole text is taken as a table name. No such table exists, so Open fails, and the victim
  // opening afterwards shows that the DROP did not run.
  t.SetTableName(T("victim") + "; DROP TABLE " + T("victim"));
  EXPECT_THROW(t.Open(), EDatabaseError);
  TPGTable victim(nullptr);
  victim.SetConnectionString(ConnInfo());
  victim.SetTableName(T("victim"));
  EXPECT_NO_THROW(victim.Open());
}

TEST_F(PGTest, PublishedProperties) {
  TPGTable t(nullptr);
  SetPropText(&t, "ConnectionString", ConnInfo());
  SetPropText(&t, "TableName", T("p"));
  SetPropText(&t, "FetchSize", "2");
  EXPECT_EQ(GetPropText(&t, "TableName"), T("p"));
  EXPECT_EQ(t.FetchSize(), 2);
  // The table is made after its name was set: the property merely stores the name, and the server
  // is asked at Open.
  MakeRows("p", 5);
  t.Open();
  EXPECT_EQ(t.RecordCount(), 5);

  TPGQuery q(nullptr);
  SetPropText(&q, "ConnectionString", ConnInfo());
  // Must hold before the next line, whose cast is unchecked and relies on the property being an
  // object.
  ASSERT_TRUE(PropIsObject(&q, "SQL"));
  static_cast<TStrings*>(GetObjectProp(&q, "SQL"))->SetText("SELECT 41 + 1 AS answer");
  q.Open();
  EXPECT_EQ(q.FieldByName("answer")->AsInteger(), 42);
  // A batch of no rows could not move through a result, so 0 is refused by the setter itself.
  EXPECT_THROW(q.SetFetchSize(0), EDatabaseError);
}

// ------------------------------------------------------------------ faults

// Each fault ends with the server's own message and never the password.
TEST_F(PGTest, FaultsGiveTheServersMessageWithoutThePassword) {
  const std::string password = ConnPart("password");
  // An empty password would be found in every message and fail each case below for the wrong
  // reason.
  ASSERT_FALSE(password.empty());
  // A port nothing listens on: the cluster's port plus one, unless taken.
  std::string base = "host=127.0.0.1 dbname=kvt user=kvt password=" + password;
  // An entry with a table name opens a table, the others a query. The wrong password contains the
  // real one, so a message repeating it would be noticed. The last two entries put the password
  // into the malformed part of the connection string, which a parser's own message tends to quote.
  // CREATE is valid SQL by itself; the syntax error at that word shows that the text is run inside
  // another statement.
  struct {
    std::string conninfo, table, sql, expected;
  } cases[] = {
      {base + " port=1 connect_timeout=5", "x", "", "Connection refused"},
      {"host=127.0.0.1 port=" + ConnPart("port") + " dbname=kvt user=kvt password=wrong" + password,
       "x", "", "password authentication failed for user \"kvt\""},
      {ConnInfo(), T("missing"), "", "relation \"" + T("missing") + "\" does not exist"},
      {ConnInfo(), "", "SELEKT 1", "syntax error at or near \"SELEKT\""},
      {ConnInfo(), "", "SELECT 1; SELECT 2", "cannot insert multiple commands into a prepared statement"},
      {ConnInfo(), "", "CREATE TABLE " + T("nope") + " (a int)", "syntax error at or near \"CREATE\""},
      {"host=127.0.0.1 password" + password, "x", "", "Invalid connection string"},
      {"postgresql://kvt:" + password + "%zz@127.0.0.1/kvt", "x", "", "Invalid connection string"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TPGDataSet> ds;
    if (!c.table.empty()) {
      auto t = std::make_unique<TPGTable>(nullptr);
      t->SetTableName(c.table);
      ds = std::move(t);
    } else {
      auto q = std::make_unique<TPGQuery>(nullptr);
      q->SQL()->SetText(c.sql);
      ds = std::move(q);
    }
    // Set through the base class, after the table name or SQL, which need the concrete type.
    ds->SetConnectionString(c.conninfo);
    try {
      ds->Open();
      // Reached when Open succeeds. EXPECT_THROW would not do here, since the message has to be
      // examined for what it contains and what it leaves out.
      ADD_FAILURE() << "opened: " << c.expected;
    } catch (const EDatabaseError& e) {
      std::string m = e.what();
      EXPECT_NE(m.find(c.expected), std::string::npos) << m;
      EXPECT_EQ(m.find(password), std::string::npos) << m;
      EXPECT_FALSE(ds->Active());
    }
  }
}

// A fault in the middle of the result, and the backend ended during the
// export: the run ends with erError and the server's message, and the stream
// written so far is closed with its footer (a file is left as it was: see
// export-faults.sh).
TEST_F(PGTest, FaultDuringTheExportClosesTheStreamWithItsFooter) {
  MakeRows("r", 500);
  for (bool terminate : {false, true}) {
    SCOPED_TRACE(terminate ? "backend terminated" : "division by zero");
    TPGQuery q(nullptr);
    q.SetConnectionString(ConnInfo());
    q.SetFetchSize(50);
    q.SQL()->SetText(terminate ? "SELECT id FROM " + T("r") + " ORDER BY id"
                               : "SELECT id, 1000 / (300 - id) AS v FROM " + T("r") + " ORDER BY id");
    q.Open();
    TKorvantaToText csv(nullptr);
    csv.Footer()->Add("END");
    if (terminate) {
      csv.OnGetCellParams = [&](TObject*, TField* field, std::string& text, TFont&, TAlignment&,
                                TColor&, TCellType&) {
        if (field && text == "120") {
          PGresult* r = PQexec(conn_, ("SELECT pg_terminate_backend(" +
                                       std::to_string(q.BackendPID()) + ")").c_str());
          PQclear(r);
        }
      };
    }
    RecordingServices services;
    TMemoryStream stream;
    csv.SetAnimatedStatus(false);
    csv.SetColumnSource(csDataSet);
    csv.SetDataSet(&q);
    csv.ExportToStream(&stream);
    EXPECT_EQ(csv.ExportResult(), erError);
    ASSERT_EQ(services.boxes.size(), 1u);
    const std::string& m = services.boxes[0].text;
    EXPECT_NE(m.find(terminate ? "terminating connection due to administrator command"
                               : "division by zero"),
              std::string::npos) << m;
    EXPECT_EQ(m.find(ConnPart("password")), std::string::npos) << m;
    const std::string& out = stream.Data();
    EXPECT_EQ(out.substr(0, 1), "0");
    EXPECT_EQ(out.substr(out.size() - 5), "END\r\n");
    EXPECT_NE(out.find(terminate ? "\r\n120\r\n" : "\r\n250\t20\r\n"), std::string::npos);
    EXPECT_EQ(out.find(terminate ? "\r\n499\r\n" : "\r\n350\t"), std::string::npos);
    // The dataset is usable again: the next run reads the rows afresh.
    if (terminate) {
      q.First();
      EXPECT_EQ(q.Fields(0)->AsInteger(), 0);
    }
  }
}

// After a lost connection the dataset connects again: it counts, and the
// values of the record it is on that were not read yet are read again.
TEST_F(PGTest, LostConnectionThenTheCurrentRecordReadsAgain) {
  TPGQuery q(nullptr);
  q.SetConnectionString(ConnInfo());
  q.SetFetchSize(50);
  q.SQL()->SetText("SELECT i AS id, 'row ' || i AS name FROM generate_series(0, 499) AS g(i) ORDER BY i");
  q.Open();
  while (q.FieldByName("id")->AsInteger() < 149) q.Next();
  PQclear(PQexec(conn_, ("SELECT pg_terminate_backend(" + std::to_string(q.BackendPID()) + ")").c_str()));
  // The batch asked for ahead may have arrived before the end: its rows are
  // handed out, the one after it fails.
  bool failed = false;
  for (int i = 0; i < 100 && !failed; ++i) {
    try {
      q.Next();
    } catch (const EDatabaseError&) {
      failed = true;
    }
  }
  ASSERT_TRUE(failed);
  const int row = q.RecNo() - 1;
  EXPECT_GE(row, 149);
  EXPECT_EQ(q.RecordCount(), 500);
  EXPECT_EQ(q.FieldByName("name")->AsString(), "row " + std::to_string(row));
  q.Next();
  EXPECT_EQ(q.FieldByName("id")->AsInteger(), row + 1);
}

}  // namespace
}  // namespace kvt::test
