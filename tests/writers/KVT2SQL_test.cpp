// SQL script writer.
#include <gtest/gtest.h>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/CodePages.h"
#include "korvanta/KVT2SQL.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/SQLiteDataSet.h"

using namespace kvt;
using kvt::test::ExportToString;

namespace {

// Runs small in-memory datasets through the SQL writer and compares the script text, mostly
// character for character. Tests define the fields of ds, append records, change settings on w and
// call ExportToString; several export more than once, so settings made earlier in the test still
// hold in later runs. SetUp clears the file name and sets the table to t, the name that the
// expected text from Insert carries. A test that changes the table name has to spell out its
// expected statement itself.
struct SQLWriter : ::testing::Test {
  // Being the first member, it is constructed before the dataset and the writer and destroyed
  // after both.
  kvt::test::RecordingServices services;
  TMemDataSet ds;
  TKorvantaToSQL w{nullptr};
  void SetUp() override {
    // The letter-case test depends on this page: there the byte C9 must count as a letter whose
    // lower-case form is E9.
    SetAnsiCodePage(1252);
    w.SetFileName("");
    w.SetTableName("t");
  }
  void IdName() {
    ds.AddFieldDef("ID", ftInteger);
    // The size 20 appears in CREATE TABLE as CHAR(21), one more than the field's own size.
    ds.AddFieldDef("NAME", ftString, 20);
  }
  void Set(TKVOption option) {
    // The options are a set that is replaced as a whole, so the current set is copied and
    // extended; passing only the new option would drop the others.
    TKVOptions o = w.Options();
    o.insert(option);
    w.SetOptions(o);
  }
  // Both lists must arrive already quoted and joined with a comma and a space. The result ends in
  // a blank line, so statements for successive records can simply be concatenated.
  static std::string Insert(const std::string& columns, const std::string& values) {
    return "INSERT INTO t\r\n  (" + columns + ")\r\nVALUES\r\n  (" + values + ");\r\n\r\n";
  }
};

}  // namespace

TEST_F(SQLWriter, DefaultsOfANewWriter) {
  // A separate writer is needed because SetUp has already changed the file and table names of w.
  TKorvantaToSQL fresh(nullptr);
  EXPECT_FALSE(fresh.AddCreateTable());
  EXPECT_EQ(fresh.CommitTerm(), "COMMIT;");
  // This is the largest signed 32-bit value, so with the default an ordinary export never fills a
  // batch and writes no commit.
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
  // The type texts sit in a nested object, so that object is fetched by property name first and
  // its own property is then set by name.
  SetStrProp(GetObjectProp(&fresh, "SQLTypes"), "ftMemo", "TEXT");
  EXPECT_EQ(fresh.FieldNameCharCase(), ecProper);
  EXPECT_EQ(fresh.BatchRecCount(), 10);
  EXPECT_EQ(fresh.SQLTypes()->ftMemoText(), "TEXT");
  // Assign has to carry over a changed text, not just the defaults, and TypeText finds the same
  // entry by field type that ftMemoText reads by name.
  TKVTSQLTypes copy;
  copy.Assign(*fresh.SQLTypes());
  EXPECT_EQ(copy.TypeText(ftMemo), "TEXT");
}

TEST_F(SQLWriter, WorkedExampleCreateTableAndInsert) {
  IdName();
  // Only the first field is required, so ID gets NOT NULL while NAME gets an explicit NULL.
  ds.FieldDefs()[0].Required = true;
  ds.AppendRecord({Variant(1), Variant("Ann")});
  w.SetAddCreateTable(true);
  w.SetTableName("customer");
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
  // The cases fit a counter that restarts at each commit and takes one more step at the end of the
  // file. Batch 2 with 3 records commits after record 2, stands at 1 after record 3 and reaches 2
  // at the end, hence the last commit. Batch 10 with 25 records stands at 5 after the last record
  // and only reaches 6, so nothing follows.
  const Case cases[] = {
      {2147483647, 3, {}},
      {10, 25, {10, 20}},
      {1, 3, {1, 2, 3, 0}},
      {2, 3, {2, 0}},
  };
  ds.AddFieldDef("ID", ftInteger);
  for (const Case& c : cases) {
    // The field is defined once before the loop; only the records are replaced, so each case
    // exports exactly its own count.
    ds.Close();
    ds.ClearRecords();
    for (int i = 1; i <= c.records; ++i) ds.AppendRecord({Variant(i)});
    w.SetBatchRecCount(c.batch);
    w.SetCommitTerm("COMMIT WORK;");
    std::string expected;
    for (int i = 1; i <= c.records; ++i) {
      expected += Insert("ID", IntToStr(i));
      // Record numbers start at 1, so the 0 marker never matches here and is left to the check
      // after the loop.
      for (int after : c.commitsAfter)
        if (after == i) expected += "COMMIT WORK;\r\n\r\n";
    }
    // The 0 must be the last entry of its list, since only back() is examined. The empty test has
    // to come first because back() on an empty vector is undefined.
    if (!c.commitsAfter.empty() && c.commitsAfter.back() == 0) expected += "COMMIT WORK;\r\n\r\n";
    EXPECT_EQ(ExportToString(w, ds), expected) << "batch " << c.batch;
  }
}

TEST_F(SQLWriter, QuotingOfValuesAndNames) {
  ds.AddFieldDef("NAME", ftString, 20);
  ds.AddFieldDef("QTY", ftInteger);
  ds.AddFieldDef("PRICE", ftFloat);
  ds.AddFieldDef("OK", ftBoolean);
  // The name holds both kinds of quote mark, so each run shows that only the active quote
  // character is doubled.
  ds.AppendRecord({Variant("O'Brien \"Jr\""), Variant(3), Variant(1.5), Variant(true)});
  w.DataFormats()->SetBooleanTrue("1");
  EXPECT_EQ(ExportToString(w, ds),
            Insert("NAME, QTY, PRICE, OK", "\"O'Brien \"\"Jr\"\"\", 3, 1.5, 1"));
  w.SetSQLQuote('\'');
  EXPECT_EQ(ExportToString(w, ds),
            Insert("NAME, QTY, PRICE, OK", "'O''Brien \"Jr\"', 3, 1.5, 1"));
  // A decimal comma would split the value in two: the number is quoted.
  w.DataFormats()->SetDecimalSeparator(',');
  // With these marks 1.5 becomes 1,5 and needs quotes, while 3 contains no comma and stays bare.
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
  // With this option the INSERT list carries the captions instead of PRICE and QTY.
  Set(soUseFieldNameAsCaption);
  w.SetFieldNameCharCase(ecUpperCase);
  // The space forces the quotes around UNIT PRICE. In the second caption the inner quote marks are
  // doubled as well, and the letter case changes only the letters between them.
  EXPECT_EQ(ExportToString(w, ds), Insert("\"UNIT PRICE\", \"QTY \"\"EACH\"\"\"", "1, 2"));
  w.SetFieldNameCharCase(ecProper);
  w.Columns()->Items(0)->Title()->SetCaption("\xc9TAT");  // "ÉTAT" in code page 1252
  // Proper case keeps the first letter large and makes the rest small, and the word after the
  // inner quote mark also stays small. An accented letter counts as plain, so this name needs no
  // quotes.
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
  // The float is a real zero among nulls, which is why the first expected row has 0 in third
  // place.
  ds.AppendRecord({Variant::Null(), Variant::Null(), Variant(0.0), Variant::Null(),
                   Variant::Null(), Variant::Null()});
  // The text NULL must come out quoted; bare, it could not be told from a missing value.
  ds.AppendRecord({Variant("NULL"), Variant(0), Variant(2.5),
                   Variant::Date(EncodeDate(2024, 2, 29)), Variant(false), Variant::Null()});
  // The four date settings together give 2024-02-29: year first, hyphens, a four-digit year and a
  // zero before the month.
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
  // The integer 0 and the float 0.0 turn into NULL, but False is not treated as a zero number and
  // stays.
  EXPECT_EQ(ExportToString(w, ds),
            Insert("S, I, F, D, B, T", "NULL, NULL, NULL, NULL, NULL, NULL") +
                Insert("S, I, F, D, B, T", "\"NULL\", NULL, 2.5, \"2024-02-29\", False, NULL"));
}

TEST_F(SQLWriter, BinaryValuesAreHexLiterals) {
  ds.AddFieldDef("G", ftGraphic);
  ds.AddFieldDef("B", ftBlob);
  ds.AddFieldDef("M", ftMemo);
  // The length 7 is given explicitly because the bytes include a NUL; built from the literal
  // alone, the string would end after four bytes. The empty blob is not null, so it yields an
  // empty literal.
  ds.AppendRecord({Variant::Bytes(std::string("\x89PNG\0\x01'", 7)), Variant::Bytes(""),
                   Variant(std::string("it's"))});
  // The picture's NUL and quote cannot end the literal; a memo is text.
  EXPECT_EQ(ExportToString(w, ds), Insert("G, B, M", "X'89504E47000127', X'', \"it's\""));
  Set(soFieldMask);  // the bytes, not what a grid shows
  EXPECT_EQ(ExportToString(w, ds), Insert("G, B, M", "X'89504E47000127', X'', \"it's\""));
  // This form uses lower-case digits after a \x prefix inside ordinary quotes, and an empty value
  // keeps the prefix.
  w.SetBinaryLiteral(blPostgreSQL);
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
  // The last value is 1099511627776, too large for 32 bits. The shift starts from a 64-bit one
  // because shifting a 32-bit int by 40 is undefined.
  ds.AppendRecord({Variant::Date(EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 0)), Variant(true),
                   Variant(1.5), Variant::Bytes(std::string("\x01", 1)), Variant(std::int64_t{1} << 40)});
  // The comma is set before any preset, so the 1.5 expected below proves that a preset puts the
  // decimal point back.
  w.DataFormats()->SetDecimalSeparator(',');
  w.SetAddCreateTable(true);
  struct Case {
    TSQLDialect dialect;
    const char* create;
    // The picture literal is the only part of the INSERT that differs between the dialects; dates,
    // TRUE and numbers are the same for all three.
    const char* picture;
  } cases[] = {
      {sdStandard, "D TIMESTAMP NULL, \r\n   OK BOOLEAN NULL, \r\n   P DOUBLE PRECISION NULL, "
                   "\r\n   G BLOB NULL, \r\n   L BIGINT NULL", "X'01'"},
      {sdSQLite, "D DATETIME NULL, \r\n   OK BOOLEAN NULL, \r\n   P REAL NULL, "
                 "\r\n   G BLOB NULL, \r\n   L BIGINT NULL", "X'01'"},
      {sdPostgreSQL, "D TIMESTAMP NULL, \r\n   OK BOOLEAN NULL, \r\n   P DOUBLE PRECISION NULL, "
                     "\r\n   G BYTEA NULL, \r\n   L BIGINT NULL", "'\\x01'"},
  };
  // The presets are applied in turn to one writer, so each must replace whatever column types and
  // literal form the previous one left.
  for (const Case& c : cases) {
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
  // A closing mark inside the line would end the comment and expose the DROP, so it is split by a
  // space; the opening mark is left alone.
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
  // The record's values do not matter, because the output is cut at the first INSERT before it is
  // compared.
  ds.AppendRecord({});
  w.SetAddCreateTable(true);
  // A type text may hold two placeholders; for this field they are filled with 8 and 15.
  w.SQLTypes()->SetTypeText(ftFloat, "NUMERIC(%d,%d)");
  w.SQLTypes()->SetTypeText(ftMemo, "TEXT");
  for (const char* name : {"S", "F", "M", "G", "B", "L", "X"}) w.Columns()->Add()->SetFieldName(name);
  TKVTColumn* k = w.Columns()->Add();
  // A constant column has no field behind it. Its text abc serves as the column name and also
  // gives the length: three letters plus one make CHAR(4).
  k->SetColumnKind(ckConstant);
  k->SetFieldName("abc");
  k->SetDataType(ctString);
  std::string out = ExportToString(w, ds);
  // A field type with no type text, here ftFixedChar, comes out as #UNKNOWN# and the export still
  // goes on.
  EXPECT_EQ(out.substr(0, out.find("INSERT")),
            "CREATE TABLE t (\r\n   S CHAR(6) NULL, \r\n   F NUMERIC(8,15) NOT NULL, "
            "\r\n   M TEXT NULL, \r\n   G IMAGE NULL, \r\n   B BLOB NULL, \r\n   L INTEGER NULL, "
            "\r\n   X #UNKNOWN# NULL, \r\n   abc CHAR(4) NULL\r\n);\r\n\r\n");
}

TEST_F(SQLWriter, TableNameFromTheDataset) {
  TSQLiteQuery query(nullptr);
  // The keyword is found in any letter case, the table name keeps its own, and the alias after it
  // is dropped.
  TStringList sql{"select * FROM Orders o"};
  query.SetSQL(&sql);
  EXPECT_EQ(GetDatasetTableName(&query), "Orders");
  sql = TStringList{"SELECT a FROM [my table]"};
  query.SetSQL(&sql);
  EXPECT_EQ(GetDatasetTableName(&query), "");
  sql = TStringList{"select 1"};
  query.SetSQL(&sql);
  EXPECT_EQ(GetDatasetTableName(&query), "select");
  TSQLiteTable table(nullptr);
  // The extension is cut off the table name.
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
  // The previous run stored sqlOut as the table name, so it has to be cleared again; otherwise
  // this run would reuse it and not fail.
  w.SetTableName("");
  w.SetName("");
  EXPECT_THROW(ExportToString(w, ds), Exception);
  // The failure is reported twice: the exception reaches the caller and the writer also records
  // the error result.
  EXPECT_EQ(w.ExportResult(), erError);
}
