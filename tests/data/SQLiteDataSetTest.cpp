// SQLite datasets on real database files.
#include "korvanta/SQLiteDataSet.h"

#include <filesystem>

#include "DataTestSupport.h"

namespace kvt::test {
namespace {

using SQLiteTest = DataTest;

// ------------------------------------------------------------ type mapping

struct TypeCase {
  // Pasted unchanged after the column name, so a length or precision such as the one in
  // NUMERIC(10,2) reaches the dataset exactly as written here.
  const char* declared;  // column type as declared in CREATE TABLE
  // Pasted into VALUES as it is: text needs its own SQL quotes, and an expression with || is
  // evaluated by SQLite before the result is stored.
  const char* literal;   // the stored value, as an SQL literal
  TFieldType type;
  // The declared length for string and binary types, but the number of decimals for ftBCD:
  // NUMERIC(10,2) expects size 2 and precision 10.
  int size;
  int precision;
  // The type of the value, which can differ from what the field type suggests: text that does not
  // convert is kept, so 'n/a' in an INTEGER column expects ftInteger with varString.
  TVarType varType;
  // A std::string because blob cases contain zero bytes: x'00FF10' is built with an explicit
  // length of 3, where a plain literal would end at once.
  std::string asString;
};

// GoogleTest finds this function through the type's namespace and uses it to show the parameter in
// messages, instead of dumping the bytes of the struct.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.declared << " = " << c.literal; }

// Named after the declared type for the test's name.
std::string CaseName(const ::testing::TestParamInfo<TypeCase>& info) {
  // The index keeps the names unique, since declared types repeat: INTEGER stands at indexes 0, 4
  // and 5.
  std::string name = std::to_string(info.index) + "_";
  // GoogleTest accepts only letters, digits and underscores here, so NUMERIC(10,2) at index 9
  // becomes 9_NUMERIC_10_2_. The cast below is needed because std::isalnum is undefined for
  // negative char values.
  for (const char* p = info.param.declared; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// Joins the database helpers of DataTest with a TypeCase parameter, so each row of the table below
// runs as a test of its own.
class TypeMappingTest : public DataTest, public ::testing::WithParamInterface<TypeCase> {};

// Builds a table of one column and one row from the case and checks field and value separately:
// type, size and precision follow from the declaration, while the type of the value also depends
// on what was stored.
TEST_P(TypeMappingTest, DeclaredTypeGivesFieldTypeAndValue) {
  const TypeCase& c = GetParam();
  std::string db = MakeDb(std::string("CREATE TABLE t (v ") + c.declared + ");" +
                          "INSERT INTO t VALUES (" + c.literal + ");");
  TSQLiteTable table(nullptr);
  table.SetDatabaseName(db);
  table.SetTableName("t");
  table.Open();
  TField* f = table.FieldByName("v");
  // Compared by name, so that a failure prints type names and not enum numbers. The std::string on
  // one side makes this a comparison of text, not of pointers.
  EXPECT_EQ(FieldTypeName(f->DataType()), std::string(FieldTypeName(c.type)));
  EXPECT_EQ(f->Size(), c.size);
  EXPECT_EQ(f->Precision(), c.precision);
  EXPECT_EQ(f->Value().VarType(), c.varType);
  EXPECT_EQ(f->AsString(), c.asString);
  // This holds for values that do not suit their column too: 'not a date' in a DATETIME column is
  // kept as text and does not turn into Null.
  EXPECT_FALSE(f->IsNull());
}

// The three DATE rows store one day in different ways: as text, as 45366 days counted from
// 1899-12-30, and as the Julian day 2460384.5, whose half marks midnight. TIME 0.75 is three
// quarters of a day, hence 18:00:00. A VARCHAR without a length has no size to give and becomes a
// memo, while TEXT(20) with a length becomes a string.
INSTANTIATE_TEST_SUITE_P(
    SQLite, TypeMappingTest,
    ::testing::Values(
        TypeCase{"INTEGER", "42", ftInteger, 0, 0, varInteger, "42"},
        TypeCase{"INT", "-7", ftInteger, 0, 0, varInteger, "-7"},
        TypeCase{"SMALLINT", "32767", ftSmallint, 0, 0, varInteger, "32767"},
        TypeCase{"BIGINT", "9000000000", ftLargeint, 0, 0, varInteger, "9000000000"},
        TypeCase{"INTEGER", "'12'", ftInteger, 0, 0, varInteger, "12"},
        TypeCase{"INTEGER", "'n/a'", ftInteger, 0, 0, varString, "n/a"},
        TypeCase{"REAL", "3.5", ftFloat, 0, 15, varDouble, "3.5"},
        TypeCase{"DOUBLE", "-0.25", ftFloat, 0, 15, varDouble, "-0.25"},
        TypeCase{"FLOAT", "2", ftFloat, 0, 15, varDouble, "2"},
        TypeCase{"NUMERIC(10,2)", "1234.5", ftBCD, 2, 10, varDouble, "1234.5"},
        TypeCase{"DECIMAL(8, 3)", "'0.125'", ftBCD, 3, 8, varDouble, "0.125"},
        TypeCase{"MONEY", "19.99", ftCurrency, 0, 15, varCurrency, "19.99"},
        TypeCase{"CURRENCY", "5000", ftCurrency, 0, 15, varCurrency, "5000"},
        TypeCase{"BOOLEAN", "1", ftBoolean, 0, 0, varBoolean, "True"},
        TypeCase{"BOOLEAN", "'false'", ftBoolean, 0, 0, varBoolean, "False"},
        TypeCase{"DATE", "'2024-03-15'", ftDate, 0, 0, varDate, "2024-03-15"},
        TypeCase{"DATE", "45366", ftDate, 0, 0, varDate, "2024-03-15"},
        TypeCase{"DATE", "2460384.5", ftDate, 0, 0, varDate, "2024-03-15"},
        TypeCase{"TIME", "'14:30:05'", ftTime, 0, 0, varDate, "14:30:05"},
        TypeCase{"TIME", "0.75", ftTime, 0, 0, varDate, "18:00:00"},
        TypeCase{"DATETIME", "'2024-03-15 14:30:05'", ftDateTime, 0, 0, varDate,
                 "2024-03-15 14:30:05"},
        TypeCase{"TIMESTAMP", "'2024-03-15T08:01:02'", ftDateTime, 0, 0, varDate,
                 "2024-03-15 08:01:02"},
        TypeCase{"DATETIME", "'not a date'", ftDateTime, 0, 0, varString, "not a date"},
        TypeCase{"VARCHAR(40)", "'abc'", ftString, 40, 0, varString, "abc"},
        TypeCase{"CHAR(5)", "'ab'", ftString, 5, 0, varString, "ab"},
        TypeCase{"NVARCHAR(12)", "12", ftString, 12, 0, varString, "12"},
        TypeCase{"VARCHAR", "'no length'", ftMemo, 0, 0, varString, "no length"},
        TypeCase{"TEXT", "'line 1' || char(13, 10) || 'line 2'", ftMemo, 0, 0, varString,
                 "line 1\r\nline 2"},
        TypeCase{"MEMO", "'m'", ftMemo, 0, 0, varString, "m"},
        TypeCase{"CLOB", "'c'", ftMemo, 0, 0, varString, "c"},
        TypeCase{"BLOB", "x'00FF10'", ftBlob, 0, 0, varBytes, std::string("\0\xff\x10", 3)},
        TypeCase{"PICTURE", "x'89504E47'", ftGraphic, 0, 0, varBytes, "\x89PNG"},
        TypeCase{"IMAGE", "x'424D'", ftGraphic, 0, 0, varBytes, "BM"},
        TypeCase{"GRAPHIC", "x'4749'", ftGraphic, 0, 0, varBytes, "GI"},
        TypeCase{"UNSIGNED BIG INT", "5", ftLargeint, 0, 0, varInteger, "5"},
        // The declarations of the desktop-database target.
        TypeCase{"LONG", "-70000", ftInteger, 0, 0, varInteger, "-70000"},
        TypeCase{"SHORT", "-3", ftSmallint, 0, 0, varInteger, "-3"},
        TypeCase{"BYTE", "200", ftSmallint, 0, 0, varInteger, "200"},
        TypeCase{"SINGLE", "0.5", ftFloat, 0, 15, varDouble, "0.5"},
        TypeCase{"BIT", "1", ftBoolean, 0, 0, varBoolean, "True"},
        TypeCase{"TEXT(20)", "'007'", ftString, 20, 0, varString, "007"},
        TypeCase{"LONGTEXT", "'long'", ftMemo, 0, 0, varString, "long"},
        TypeCase{"LONGBINARY", "x'0001'", ftBlob, 0, 0, varBytes, std::string("\0\x01", 2)},
        TypeCase{"BINARY(4)", "x'FF'", ftTypedBinary, 4, 0, varBytes, "\xff"}),
    CaseName);

// Blob data must be carried by length and not by terminator: the first value has zero bytes at
// positions 0 and 2 and ends with CR LF, which must not be translated.
TEST_F(SQLiteTest, BlobsKeepEveryByte) {
  std::string db = MakeDb("CREATE TABLE t (b BLOB, p PICTURE); INSERT INTO t VALUES "
                          "(x'00FF000D0A', x'424D0000'), (x'', NULL);");
  TSQLiteTable table(nullptr);
  table.SetDatabaseName(db);
  table.SetTableName("t");
  table.Open();
  // The explicit length is needed because the literal begins with a zero byte; without it the
  // expected string would be empty.
  EXPECT_EQ(table.Fields(0)->Value().Str(), std::string("\0\xff\0\r\n", 5));
  EXPECT_EQ(table.Fields(0)->AsString(), std::string("\0\xff\0\r\n", 5));
  EXPECT_EQ(table.Fields(1)->AsString(), std::string("BM\0\0", 4));
  // Display text is a placeholder instead of the bytes: upper case when there is data, lower case
  // when the value is empty or Null, as the second record shows.
  EXPECT_EQ(table.Fields(0)->DisplayText(), "(BLOB)");
  EXPECT_EQ(table.Fields(1)->DisplayText(), "(GRAPHIC)");
  table.Next();
  // x'' has no bytes but is still a value of type varBytes, unlike the Null beside it. Their
  // display texts are both lower case, so only the value tells them apart.
  EXPECT_EQ(table.Fields(0)->Value().VarType(), varBytes);
  EXPECT_EQ(table.Fields(0)->DisplayText(), "(blob)");
  EXPECT_TRUE(table.Fields(1)->IsNull());
  EXPECT_EQ(table.Fields(1)->DisplayText(), "(graphic)");
}

// A value is read into the storage the field's value had in the record
// before: whatever the last record held (a longer text, a blob, a number, a
// Null, a value too large to keep), each record gives its own value.
TEST_F(SQLiteTest, EachRecordGivesItsOwnValueWhateverTheLastHeld) {
  // Serves as the value too large to keep. The next record has just 'd' in the same column, so
  // anything left over from this one would show.
  const std::string big(100000, 'x');
  // SQLite lets a column hold values that do not match its declared type, so n goes through 1,
  // 'seven', 3.5, 4 and Null, and b through blobs, a Null and a text.
  std::string db = MakeDb("CREATE TABLE t (s VARCHAR(10), m TEXT, n INTEGER, b BLOB);"
                          "INSERT INTO t VALUES ('long text', 'a', 1, x'0102'),"
                          "('ab', NULL, 'seven', x''),"
                          "(NULL, 'b', 3.5, NULL),"
                          "('c', '" + big + "', 4, 'text in a blob'),"
                          "('', 'd', NULL, x'00');");
  TSQLiteTable table(nullptr);
  table.SetDatabaseName(db);
  table.SetTableName("t");
  table.Open();
  // The texts of m and b are std::string because one must hold the big value and the other zero
  // bytes. nType is checked for n, the column whose kind of value changes at every step.
  struct Expected {
    const char* s;
    std::string m;
    const char* n;
    std::string b;
    TVarType nType;
  };
  // A Null is expected as empty text, just like an empty value. In b the second record is an empty
  // blob and the third a Null, and only the IsNull check in the loop separates them.
  const Expected rows[] = {
      {"long text", "a", "1", std::string("\x01\x02", 2), varInteger},
      {"ab", "", "seven", "", varString},
      {"", "b", "3.5", "", varDouble},
      {"c", big, "4", "text in a blob", varInteger},
      {"", "d", "", std::string(1, '\0'), varNull},
  };
  int k = 0;
  for (table.First(); !table.Eof(); table.Next(), ++k) {
    // Ends the test before rows is read beyond its five entries, should the walk deliver more. The
    // check after the loop catches a walk that delivers fewer.
    ASSERT_LT(k, 5);
    const Expected& e = rows[k];
    EXPECT_EQ(table.Fields(0)->AsString(), e.s) << k;
    EXPECT_EQ(table.Fields(1)->AsString(), e.m) << k;
    EXPECT_EQ(table.Fields(2)->AsString(), e.n) << k;
    EXPECT_EQ(table.Fields(2)->Value().VarType(), e.nType) << k;
    EXPECT_EQ(table.Fields(3)->AsString(), e.b) << k;
    EXPECT_EQ(table.Fields(1)->IsNull(), k == 1) << k;
    EXPECT_EQ(table.Fields(3)->IsNull(), k == 2) << k;
  }
  EXPECT_EQ(k, 5);
  // Going back reads the first record again, not what the last one left.
  table.First();
  EXPECT_EQ(table.Fields(0)->AsString(), "long text");
  EXPECT_EQ(table.Fields(3)->Value().VarType(), varBytes);
}

// Creates one column per declared type, c0 to c13, with a single row of Nulls, and checks that a
// Null reads as empty text, zero or false through the typed accessors instead of raising an error.
TEST_F(SQLiteTest, NullInEveryTypeIsNull) {
  const char* types[] = {"INTEGER",  "SMALLINT", "BIGINT", "REAL",        "NUMERIC(10,2)",
                         "MONEY",    "BOOLEAN",  "DATE",   "TIME",        "DATETIME",
                         "CHAR(10)", "TEXT",     "BLOB",   "PICTURE"};
  std::string create = "CREATE TABLE t (";
  std::string insert = "INSERT INTO t VALUES (";
  for (std::size_t i = 0; i < std::size(types); ++i) {
    // The separator goes in front of all columns but the first: i = 0 adds "c0 INTEGER" and i = 1
    // adds ", c1 SMALLINT".
    create += (i ? ", c" : "c") + std::to_string(i) + " " + types[i];
    insert += i ? ", NULL" : "NULL";
  }
  std::string db = MakeDb(create + "); " + insert + ");");
  TSQLiteTable table(nullptr);
  table.SetDatabaseName(db);
  table.SetTableName("t");
  table.Open();
  // An ASSERT, because the loop below uses the field number as an index into types.
  ASSERT_EQ(table.FieldCount(), static_cast<int>(std::size(types)));
  for (int i = 0; i < table.FieldCount(); ++i) {
    TField* f = table.Fields(i);
    // The checks are the same for each column, so a failure needs the declared type beside it to
    // be of use.
    SCOPED_TRACE(types[i]);
    EXPECT_TRUE(f->IsNull());
    EXPECT_TRUE(f->Value().IsNull());
    EXPECT_EQ(f->AsString(), "");
    EXPECT_EQ(f->AsFloat(), 0);
    EXPECT_EQ(f->AsDateTime(), 0);
    EXPECT_FALSE(f->AsBoolean());
  }
}

// An expression has no declared type, so its field goes by the first value: an integer gives
// ftLargeint, text ftString with size 255, a real number ftFloat and a blob ftBlob. A Null says
// nothing about the type and ends up as ftString.
TEST_F(SQLiteTest, ExpressionColumnsTakeTheTypeOfTheirFirstValue) {
  std::string db = MakeDb("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2), (3);");
  TSQLiteQuery q(nullptr);
  q.SetDatabaseName(db);
  q.SQL()->Add("SELECT a * 10 AS n, 'x' || a AS s, a / 2.0 AS f, x'00' AS b, NULL AS z");
  q.SQL()->Add("FROM t ORDER BY a");
  q.Open();
  EXPECT_EQ(q.FieldByName("n")->DataType(), ftLargeint);
  EXPECT_EQ(q.FieldByName("s")->DataType(), ftString);
  EXPECT_EQ(q.FieldByName("s")->Size(), 255);
  EXPECT_EQ(q.FieldByName("f")->DataType(), ftFloat);
  EXPECT_EQ(q.FieldByName("b")->DataType(), ftBlob);
  EXPECT_EQ(q.FieldByName("z")->DataType(), ftString);
  // Looking at the first row to find the types must not cost the first record.
  std::string seen;
  // The walk starts where Open left the cursor, without a call to First, which could hide a record
  // lost while the types were found.
  for (; !q.Eof(); q.Next()) seen += q.FieldByName("s")->AsString() + "=" + q.Fields(0)->AsString() + " ";
  EXPECT_EQ(seen, "x1=10 x2=20 x3=30 ");
  EXPECT_EQ(q.RecordCount(), 3);
}

// Required follows NOT NULL in the table's definition, also when a query returns the columns in
// another order. The expression a || b uses a required column but is no column itself, so it is
// neither required nor writable.
TEST_F(SQLiteTest, NotNullColumnsGiveRequiredFieldsInTablesAndQueries) {
  std::string db = MakeDb("CREATE TABLE t (a TEXT NOT NULL, b TEXT); INSERT INTO t VALUES ('x', 'y');");
  TSQLiteTable table(nullptr);
  table.SetDatabaseName(db);
  table.SetTableName("t");
  table.Open();
  EXPECT_TRUE(table.FieldByName("a")->Required());
  EXPECT_FALSE(table.FieldByName("b")->Required());
  TSQLiteQuery q(nullptr);
  q.SetDatabaseName(db);
  q.SQL()->Add("SELECT b, a, a || b AS ab FROM t");
  q.Open();
  EXPECT_TRUE(q.FieldByName("a")->Required());
  EXPECT_FALSE(q.FieldByName("b")->Required());
  EXPECT_FALSE(q.FieldByName("ab")->Required());
  // Columns of the table can be written back, an expression cannot.
  EXPECT_FALSE(q.FieldByName("a")->ReadOnly());
  EXPECT_TRUE(q.FieldByName("ab")->ReadOnly());
}

// Names and values are both converted, and characters that take several bytes in UTF-8 come out as
// one: \xe9 is é and \x80 the euro sign. The script literals rely on this source being saved as
// UTF-8.
TEST_F(SQLiteTest, Utf8TextIsHandedOutInTheAnsiCodePage) {
  std::string db = MakeDb(
      "CREATE TABLE \"Société\" (\"Né\" VARCHAR(40), memo TEXT);"
      "INSERT INTO \"Société\" VALUES ('Café Müller ñ ø', 'Zoë' || char(10) || 'Ærø €');");
  TSQLiteTable table(nullptr);
  table.SetDatabaseName(db);
  table.SetTableName("Soci\xe9t\xe9");  // the name as the program holds it: code page 1252
  table.Open();
  EXPECT_EQ(table.Fields(0)->FieldName(), "N\xe9");
  EXPECT_EQ(table.FieldByName("N\xe9")->AsString(), "Caf\xe9 M\xfcller \xf1 \xf8");
  EXPECT_EQ(table.Fields(1)->AsString(), "Zo\xeb\n\xc6r\xf8 \x80");

  // The query text is converted the other way before SQLite sees it.
  TSQLiteQuery q(nullptr);
  q.SetDatabaseName(db);
  // Both the quoted names and the LIKE pattern hold accented letters, so the count is 1 only if
  // the whole text was converted, not just the identifiers.
  q.SQL()->Add("SELECT count(*) AS n FROM \"Soci\xe9t\xe9\" WHERE \"N\xe9\" LIKE 'Caf\xe9%'");
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsInteger(), 1);
}

// ------------------------------------------------------ cursor and bookmarks

class SQLiteCursorTest : public DataTest {
 protected:
  // Gives each cursor test an open table whose values follow from the position: record 7 has n =
  // 7, sq = 49 and label 'row 7'. A test can therefore check by value that the cursor really
  // moved, and not only that RecNo changed.
  void SetUp() override {
    DataTest::SetUp();
    std::string script = "CREATE TABLE nums (n INTEGER, sq INTEGER, label VARCHAR(10));";
    for (int i = 1; i <= 10; ++i)
      script += "INSERT INTO nums VALUES (" + std::to_string(i) + ", " + std::to_string(i * i) +
                ", 'row " + std::to_string(i) + "');";
    table_.SetDatabaseName(MakeDb(script));
    table_.SetTableName("nums");
    table_.Open();
  }

  // Walks from the first record, where RecNo is 1. Here recNo must not exceed 10: at the end RecNo
  // stays at 10, so the loop would never finish for a larger number.
  void MoveToRecNo(int recNo) {
    table_.First();
    while (table_.RecNo() < recNo) table_.Next();
  }

  TSQLiteTable table_{nullptr};
};

TEST_F(SQLiteCursorTest, WalksEveryRecordOnceAndStopsAtTheEnd) {
  // Open already puts the cursor on the first record, so Bof is true and RecNo is 1, not 0.
  EXPECT_TRUE(table_.Bof());
  EXPECT_EQ(table_.RecNo(), 1);
  std::string seen;
  for (table_.First(); !table_.Eof(); table_.Next()) seen += table_.Fields(0)->AsString() + ",";
  EXPECT_EQ(seen, "1,2,3,4,5,6,7,8,9,10,");
  EXPECT_FALSE(table_.Bof());
  // Past the end the cursor stays on the last record, whose values still read,
  // also those not read before the end was found.
  EXPECT_EQ(table_.RecNo(), 10);
  EXPECT_EQ(table_.FieldByName("sq")->AsInteger(), 100);
  EXPECT_EQ(table_.FieldByName("label")->AsString(), "row 10");
  // One more Next at the end must leave Eof set and raise nothing.
  table_.Next();
  EXPECT_TRUE(table_.Eof());
  table_.First();
  EXPECT_FALSE(table_.Eof());
  EXPECT_EQ(table_.FieldByName("label")->AsString(), "row 1");
}

// An SQLite statement steps only forward, which makes the jump back the harder one. Each jump is
// checked by a field value as well as by RecNo, since the number alone could be right while the
// record is wrong.
TEST_F(SQLiteCursorTest, BookmarksBringTheCursorBackForwardAndBackward) {
  MoveToRecNo(7);
  TBookmark seven = table_.GetBookmark();
  MoveToRecNo(3);
  TBookmark three = table_.Bookmark();
  EXPECT_NE(seven, three);

  table_.GotoBookmark(seven);  // forward from 3
  EXPECT_EQ(table_.RecNo(), 7);
  EXPECT_EQ(table_.FieldByName("sq")->AsInteger(), 49);
  table_.GotoBookmark(three);  // backward from 7
  EXPECT_EQ(table_.RecNo(), 3);
  EXPECT_EQ(table_.FieldByName("label")->AsString(), "row 3");
  table_.SetBookmark(seven);
  EXPECT_EQ(table_.FieldByName("n")->AsInteger(), 7);

  // From the end of a walk back to the record that was current before it.
  for (table_.First(); !table_.Eof(); table_.Next()) {
  }
  // Leaving the end must clear Eof and let the walk go on from record 3, so that the Next below
  // gives 4.
  table_.GotoBookmark(three);
  EXPECT_FALSE(table_.Eof());
  EXPECT_EQ(table_.FieldByName("sq")->AsInteger(), 9);
  table_.Next();
  EXPECT_EQ(table_.FieldByName("n")->AsInteger(), 4);
  EXPECT_TRUE(table_.BookmarkValid(seven));
}

// "10" is refused although the table has ten records, so a bookmark's text is not the record
// number. "3x" begins like a number and must be refused as a whole.
TEST_F(SQLiteCursorTest, InvalidBookmarksRaiseAndLeaveTheCursorWhereItWas) {
  MoveToRecNo(5);
  for (const char* bad : {"10", "999", "abc", "-1", "3x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(table_.BookmarkValid(bad));
    EXPECT_THROW(table_.GotoBookmark(bad), EDatabaseError);
    EXPECT_EQ(table_.RecNo(), 5);
    EXPECT_EQ(table_.FieldByName("label")->AsString(), "row 5");
  }
  // Going on to 6 shows that a refused jump did not move the cursor underneath while RecNo still
  // said 5.
  table_.Next();
  EXPECT_EQ(table_.FieldByName("n")->AsInteger(), 6);
  // The empty bookmark is no bookmark: going to it changes nothing.
  table_.GotoBookmark("");
  EXPECT_EQ(table_.RecNo(), 6);
}

TEST_F(SQLiteCursorTest, RecordCountDoesNotMoveTheCursor) {
  MoveToRecNo(4);
  EXPECT_EQ(table_.RecordCount(), 10);
  EXPECT_EQ(table_.RecNo(), 4);
  EXPECT_EQ(table_.FieldByName("n")->AsInteger(), 4);
}

TEST_F(SQLiteTest, RecordCountOfQueries) {
  std::string db = MakeDb("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2), (3), (4);"
                          "CREATE TABLE empty (a INTEGER);");
  struct {
    const char* sql;
    int count;
  } cases[] = {
      {"SELECT * FROM t", 4},
      {"SELECT * FROM t WHERE a > 2;", 2},
      {"SELECT * FROM t; ", 4},
      {"SELECT a FROM t -- trailing comment", 4},
      {"WITH x AS (SELECT a FROM t WHERE a % 2 = 0) SELECT * FROM x", 2},
      {"SELECT * FROM empty", 0},
      {"PRAGMA table_info(t)", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    TSQLiteQuery q(nullptr);
    q.SetDatabaseName(db);
    q.SQL()->Add(c.sql);
    q.Open();
    EXPECT_EQ(q.RecordCount(), c.count);
    EXPECT_EQ(q.Eof(), c.count == 0);
    // An empty result is at both ends at once: RecNo is 0, the bookmark is the empty one that
    // GotoBookmark ignores, and the fields exist but read as Null.
    if (c.count == 0) {
      EXPECT_TRUE(q.Bof());
      EXPECT_EQ(q.RecNo(), 0);
      EXPECT_EQ(q.GetBookmark(), "");
      EXPECT_TRUE(q.Fields(0)->IsNull());
    }
  }
}

// ------------------------------------------------------------------ errors

TEST_F(SQLiteTest, MissingFileIsAnErrorAndIsNotCreated) {
  // SQLite creates a missing file by default, so a mistyped name could pass for an empty database.
  // The last check therefore looks at the disk as well as at the dataset.
  std::string missing = PathOf("no-such.sqlite");
  TSQLiteTable table(nullptr);
  table.SetDatabaseName(missing);
  table.SetTableName("t");
  try {
    table.Open();
    FAIL() << "opened a missing file";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("unable to open database file"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(table.Active());
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// Only a part of each message is looked for, so the text around it is free to vary. The DELETE
// with RETURNING does give records and fails on the read-only connection instead, while CREATE
// TABLE fails for giving none.
TEST_F(SQLiteTest, ErrorsCarrySQLitesMessage) {
  std::string db = MakeDb("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1);");
  struct {
    const char* table;  // nullptr: the query below
    const char* sql;
    const char* message;
  } cases[] = {
      {"nope", nullptr, "no such table: nope"},
      {nullptr, "SELEC * FROM t", "syntax error"},
      {nullptr, "SELECT missing FROM t", "no such column: missing"},
      {nullptr, "DELETE FROM t RETURNING a", "readonly database"},
      {nullptr, "CREATE TABLE u (b INTEGER)", "no records"},
      {nullptr, "SELECT * FROM t; DELETE FROM t", "more than one statement"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table ? c.table : c.sql);
    // Held through the common base class, so that opening and checking are written once and only
    // the naming of the source differs.
    std::unique_ptr<TSQLiteDataSet> ds;
    if (c.table) {
      auto t = std::make_unique<TSQLiteTable>(nullptr);
      t->SetTableName(c.table);
      ds = std::move(t);
    } else {
      auto q = std::make_unique<TSQLiteQuery>(nullptr);
      q->SQL()->Add(c.sql);
      ds = std::move(q);
    }
    ds->SetDatabaseName(db);
    try {
      ds->Open();
      // A statement that fails only when stepped fails on the first record.
      FAIL() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(ds->Active());
  }
  // Nothing of the above changed the file.
  TSQLiteTable t(nullptr);
  t.SetDatabaseName(db);
  t.SetTableName("t");
  t.Open();
  // The record would be gone if either DELETE had run, the one with RETURNING or the one behind
  // the semicolon.
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldCount(), 1);
}

// SQL doubles a quote inside a quoted name, so the script's "we""ird; name" creates the table
// we"ird; name. The program sets the plain name and leaves the doubling to the dataset.
TEST_F(SQLiteTest, TableNamesAreQuotedNotPasted) {
  std::string db = MakeDb("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1);"
                          "CREATE TABLE \"we\"\"ird; name\" (b TEXT); INSERT INTO \"we\"\"ird; name\" "
                          "VALUES ('odd');");
  TSQLiteTable odd(nullptr);
  odd.SetDatabaseName(db);
  odd.SetTableName("we\"ird; name");
  odd.Open();
  EXPECT_EQ(odd.Fields(0)->AsString(), "odd");

  TSQLiteTable injected(nullptr);
  injected.SetDatabaseName(db);
  // Without doubling, the quote after t would end the name and the rest would run as SQL. Quoted
  // properly, the whole text is one name that no table has.
  injected.SetTableName("t\" WHERE 0 UNION SELECT sqlite_version() --");
  try {
    injected.Open();
    FAIL() << "a table name became SQL";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
  }
}

// The open fields belong to the old table, so a new name closes the dataset and does not reopen
// it. Activating it again must build the field list anew: one field for a, two for b.
TEST_F(SQLiteTest, ChangingTheTableClosesTheDataSet) {
  std::string db = MakeDb("CREATE TABLE a (x INTEGER); CREATE TABLE b (y TEXT, z TEXT);");
  TSQLiteTable table(nullptr);
  table.SetDatabaseName(db);
  table.SetTableName("a");
  table.Open();
  EXPECT_EQ(table.FieldCount(), 1);
  table.SetTableName("b");
  EXPECT_FALSE(table.Active());
  table.SetActive(true);
  EXPECT_EQ(table.FieldCount(), 2);
  EXPECT_EQ(table.Fields(1)->FieldName(), "z");
}

// The cursor stands on the second record of the old query when the text changes. The next Open
// must start over, so ten reads 10 from the first record and not 20.
TEST_F(SQLiteTest, ChangingTheQueryClosesTheDataSet) {
  std::string db = MakeDb("CREATE TABLE a (x INTEGER); INSERT INTO a VALUES (1), (2);");
  TSQLiteQuery q(nullptr);
  q.SetDatabaseName(db);
  TStringList first{"SELECT x FROM a"}, second{"SELECT x * 10 AS ten, 'b' AS s FROM a"};
  q.SetSQL(&first);
  q.Open();
  q.Next();
  q.SetSQL(&second);
  EXPECT_FALSE(q.Active());
  q.Open();
  ASSERT_EQ(q.FieldCount(), 2);
  EXPECT_EQ(q.Fields(0)->FieldName(), "ten");
  EXPECT_EQ(q.Fields(0)->AsInteger(), 10);
}

}  // namespace
}  // namespace kvt::test

namespace kvt::test {
namespace {

// Works through property names given as text instead of the setters. Names match without regard to
// case: "tablename" reads what "TableName" set.
TEST_F(SQLiteTest, PublishedPropertiesOpenATableAndAQuery) {
  std::string db = MakeDb("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (7);");
  TSQLiteTable table(nullptr);
  SetStrProp(&table, "DatabaseName", db);
  SetStrProp(&table, "TableName", "t");
  EXPECT_EQ(GetStrProp(&table, "tablename"), "t");
  // Setting Active to 1 opens the table at once, so the database and table names have to be set
  // before it.
  SetOrdProp(&table, "Active", 1);
  ASSERT_TRUE(table.Active());
  EXPECT_EQ(table.Fields(0)->AsInteger(), 7);

  TSQLiteQuery query(nullptr);
  SetStrProp(&query, "DatabaseName", db);
  // The property must hand out the query's own list and not a copy, or the line added through it
  // would never reach Open.
  auto* sql = dynamic_cast<TStrings*>(GetObjectProp(&query, "SQL"));
  ASSERT_EQ(sql, query.SQL());
  sql->Add("SELECT a * 2 AS b FROM t");
  query.Open();
  EXPECT_EQ(query.FieldByName("b")->AsInteger(), 14);
  EXPECT_FALSE(IsPublishedProp(&query, "TableName"));
}

}  // namespace
}  // namespace kvt::test
