// Aliases, folder databases, recognition of table files by their first bytes
// and tables by database and table name.
#include "korvanta/DBTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "DataTestSupport.h"
#include "korvanta/SQLiteDataSet.h"

namespace kvt::test {
namespace {

// The alias file lives under a private XDG_CONFIG_HOME.
class DBTablesTest : public DataTest {
 protected:
  // The environment and the demo path outlive a single test, so both are saved here before a test
  // changes them and put back in TearDown.
  void SetUp() override {
    DataTest::SetUp();
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because the pointer from getenv may no longer hold after the setenv
    // below.
    savedXdg_ = xdg ? xdg : "";
    // An empty saved text could mean unset or set to nothing; this flag tells the two apart, so
    // that TearDown can unset the variable again.
    hadXdg_ = xdg != nullptr;
    setenv("XDG_CONFIG_HOME", PathOf("config").c_str(), 1);
    savedDemo_ = DemoDatabasePath();
  }
  void TearDown() override {
    if (hadXdg_)
      setenv("XDG_CONFIG_HOME", savedXdg_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    SetDemoDatabasePath(savedDemo_);
    DataTest::TearDown();
  }
  void WriteAliases(const std::string& text) {
    std::filesystem::create_directories(PathOf("config/korvanta"));
    // Binary mode writes the text byte for byte, so a test decides itself which lines end in CR
    // LF.
    std::ofstream(PathOf("config/korvanta/aliases.ini"), std::ios::binary) << text;
  }
  // A dBase table of one character field.
  void MakeDbf(const std::string& name, const std::vector<std::string>& values) {
    std::string b(32, '\0');
    b[0] = 0x03, b[2] = 1, b[3] = 1;
    // Only the low byte of the record count is filled in, which limits the table to 255 values.
    b[4] = static_cast<char>(values.size());
    // The header takes 65 bytes: 32 for the fixed part, 32 for the one field and 1 for the 0x0D
    // that ends the list. A record takes 6: the deletion flag and 5 characters.
    b[8] = 65, b[10] = 6;
    std::string d(32, '\0');
    d.replace(0, 4, "NAME");
    d[11] = 'C', d[16] = 5;
    b += d + "\x0D";
    // The leading blank marks the record as not deleted. A value may have at most 5 characters,
    // because the unsigned 5 - v.size() would wrap round for a longer one.
    for (const auto& v : values) b += " " + v + std::string(5 - v.size(), ' ');
    std::ofstream(PathOf(name), std::ios::binary) << b;
  }

 private:
  std::string savedXdg_, savedDemo_;
  bool hadXdg_ = false;
};

TEST_F(DBTablesTest, AliasesAreTheDemoAliasThenTheFileInItsOrder) {
  SetDemoDatabasePath("/opt/demo");
  EXPECT_EQ(AliasFileName(), PathOf("config/korvanta/aliases.ini"));
  // No file: the demo alias alone.
  std::vector<TAlias> a = LoadAliases();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].Name, "KVTDEMO");
  EXPECT_EQ(a[0].Path, "/opt/demo");

  // The text mixes comments, a section line, an empty line, blanks around the equals sign and one
  // CR LF ending; none of them may show up in the names or paths.
  WriteAliases(
      "; my databases\n[aliases]\n\nsales = /data/sales.sqlite\r\n# old\nStock=stock\n"
      "home=~/tables\nSALES=/data/sales2.sqlite\nkvtdemo=/srv/demo\n");
  a = LoadAliases();
  // Five entries and the built-in demo alias make four: SALES falls together with sales and
  // kvtdemo with KVTDEMO, as case does not count. The first spelling and place are kept.
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].Name, "KVTDEMO");
  EXPECT_EQ(a[0].Path, "/srv/demo");  // the file moves the demo alias
  EXPECT_EQ(a[1].Name, "sales");
  EXPECT_EQ(a[1].Path, "/data/sales2.sqlite");  // the later line wins
  EXPECT_EQ(a[2].Path, PathOf("config/korvanta/stock"));  // beside the file
  EXPECT_EQ(a[3].Path, std::string(std::getenv("HOME")) + "/tables");
  TAlias found;
  EXPECT_TRUE(FindAlias("Stock", found));
  EXPECT_EQ(found.Name, "Stock");
  EXPECT_FALSE(FindAlias("nothing", found));
  TStringList names;
  GetAliasNames(&names);
  EXPECT_EQ(names.Text(), "KVTDEMO\r\nsales\r\nStock\r\nhome\r\n");

  WriteAliases("good=/x\nthis line has no equals sign\n");
  try {
    LoadAliases();
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    // The whole message is compared, which also fixes that lines are counted from 1.
    EXPECT_EQ(std::string(e.what()),
              AliasFileName() + ", line 2: expected NAME=PATH, found 'this line has no equals sign'");
  }
  // An equals sign is not enough: an entry with an empty name is an error too.
  WriteAliases("=/x\n");
  EXPECT_THROW(LoadAliases(), EDatabaseError);
}

TEST_F(DBTablesTest, XdgConfigHomeMustBeAbsoluteElseTheHomeConfigFolder) {
  // Replaces the private folder from SetUp for this test; a relative value must be ignored, not
  // resolved against the current folder.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(AliasFileName(), std::string(std::getenv("HOME")) + "/.config/korvanta/aliases.ini");
}

// A folder's tables are found by their first bytes, whatever their names say.
TEST_F(DBTablesTest, AFolderListsItsTablesRecognisedByTheirFirstBytes) {
  std::filesystem::create_directories(PathOf("db"));
  MakeDbf("db/INDUSTRY.DBF", {"a", "b"});
  MakeDbf("db/plain.dat", {"c"});  // a dBase table by its bytes
  MakeDb("CREATE TABLE t1 (a INTEGER); CREATE TABLE t2 (b TEXT); INSERT INTO t2 VALUES ('x');",
         "db/sales.db");
  MakeDb("CREATE TABLE only (a INTEGER);", "db/more.sqlite");
  std::ofstream(PathOf("db/fake.dbf")) << "this is text, not a table, although it is named so";
  // The memo file starts with 0x03, the same byte as the tables of MakeDbf, so recognition has to
  // look at more than the first byte.
  std::ofstream(PathOf("db/INDUSTRY.DBT"), std::ios::binary) << std::string("\x03\0\0\0", 4) << std::string(508, '\0');
  std::ofstream(PathOf("db/empty.db")).flush();
  // A folder with a table's name must be passed over as well.
  std::filesystem::create_directories(PathOf("db/sub.dbf"));

  struct Case {
    const char* file;
    TTableFileKind kind;
  };
  for (const Case& c : {Case{"INDUSTRY.DBF", tfDBase}, {"plain.dat", tfDBase}, {"sales.db", tfSQLite},
                        {"fake.dbf", tfNone}, {"INDUSTRY.DBT", tfNone}, {"empty.db", tfNone},
                        {"sub.dbf", tfNone}, {"missing.dbf", tfNone}})
    EXPECT_EQ(DetectTableFile(PathOf(std::string("db/") + c.file)), c.kind) << c.file;

  // The order is compared too. A dBase file is listed by its own name, an SQLite file once for
  // each table as FILE/TABLE.
  std::vector<std::string> want{"INDUSTRY.DBF", "more.sqlite/only", "plain.dat", "sales.db/t1",
                                "sales.db/t2"};
  EXPECT_EQ(GetTableNames(PathOf("db")), want);
  // The same list through an alias, and an SQLite file as the database.
  WriteAliases("mine=" + PathOf("db") + "\nfile=" + PathOf("db/sales.db") + "\n");
  EXPECT_EQ(GetTableNames("MINE"), want);
  // With the SQLite file itself as the database, the file name in front of the table is dropped.
  EXPECT_EQ(GetTableNames("file"), (std::vector<std::string>{"t1", "t2"}));
  EXPECT_THROW(GetTableNames(PathOf("nowhere")), EDatabaseError);
  EXPECT_THROW(GetTableNames(PathOf("db/fake.dbf")), EDatabaseError);

  // Every listed name opens as a table of that database.
  for (const std::string& name : want) {
    TTable t(nullptr);
    t.SetDatabaseName("mine");
    t.SetTableName(name);
    EXPECT_NO_THROW(t.Open()) << name;
  }
  TTable t(nullptr);
  t.SetDatabaseName("mine");
  t.SetTableName("sales.db/t2");
  t.Open();
  EXPECT_EQ(t.TableKind(), tfSQLite);
  EXPECT_EQ(t.FieldByName("b")->AsString(), "x");
  // The same object moves to another database without a Close in between; Open has to take up the
  // new names. It reaches the same table t2, whose one row was inserted above.
  t.SetDatabaseName("file");
  t.SetTableName("t2");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 1);

  struct Bad {
    const char* table;
    const char* message;
  };
  // The four cases are a file of the wrong content, a missing file, an SQLite file without a table
  // name, and a table name asked of a dBase file, which holds just one.
  for (const Bad& b : {Bad{"fake.dbf", "is not a dBase, Paradox or SQLite file"},
                       {"nothing.dbf", "not found"},
                       {"sales.db", "name one of its tables as sales.db/TABLE"},
                       {"INDUSTRY.DBF/x", "is not an SQLite database"}}) {
    TTable bad(nullptr);
    bad.SetDatabaseName("mine");
    bad.SetTableName(b.table);
    try {
      bad.Open();
      ADD_FAILURE() << b.table << " opened";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
  }
}

// Bookmarks of a table by name work as the dataset's own: the grid keeps
// them for its selected rows.
TEST_F(DBTablesTest, BookmarksOfATableByNameReturnToTheirRecords) {
  MakeDbf("T.DBF", {"one", "two", "three", "four"});
  TTable t(nullptr);
  t.SetDatabaseName(PathOf(""));
  t.SetTableName("t.dbf");
  t.Open();
  t.Next();
  t.Next();
  // Two steps from the first record lead to "three". The mark is used only after a walk to the
  // end, so the return cannot succeed by standing still.
  const TBookmark third = t.GetBookmark();
  t.First();
  const TBookmark first = t.GetBookmark();
  while (!t.Eof()) t.Next();
  t.GotoBookmark(third);
  EXPECT_EQ(t.Fields(0)->AsString(), "three");
  t.SetBookmark(first);
  EXPECT_EQ(t.Fields(0)->AsString(), "one");
  EXPECT_TRUE(t.BookmarkValid(third));
  // Bookmarks count from 0, so four records have "0" to "3" and "4" is the first one past the end.
  EXPECT_FALSE(t.BookmarkValid("4"));
  t.Close();
  EXPECT_FALSE(t.Active());
  // Opening again needs no new names: the database and table set before Close still apply.
  t.SetActive(true);
  EXPECT_EQ(t.RecordCount(), 4);
}

// The demo alias names the sample tables the build writes from the sample
// database: every value of every table is there, pictures and memos whole.
TEST_F(DBTablesTest, TheDemoAliasHoldsTheSampleDatabaseAsDBaseTables) {
  std::vector<std::string> tables = GetTableNames("KVTDEMO");
  const std::string sample = KVT_BINARY_DIR "/korvanta-demo.sqlite";
  std::vector<std::string> sourceNames = GetTableNames(sample);
  // Stops the test here when the counts differ; the loop below goes through the source tables only
  // and would not notice an extra dBase table.
  ASSERT_EQ(tables.size(), sourceNames.size());
  EXPECT_NE(std::find(tables.begin(), tables.end(), "INDUSTRY.DBF"), tables.end());
  int pictures = 0, memos = 0;
  for (const std::string& name : sourceNames) {
    SCOPED_TRACE(name);
    TSQLiteTable src(nullptr);
    src.SetDatabaseName(sample);
    src.SetTableName(name);
    src.Open();
    TTable dbf(nullptr);
    dbf.SetDatabaseName("KVTDEMO");
    dbf.SetTableName(UpperCase(name) + ".DBF");
    dbf.Open();
    // Both datasets are stepped together below, so equal record and field counts are needed before
    // any values are compared.
    ASSERT_EQ(dbf.RecordCount(), src.RecordCount());
    ASSERT_EQ(dbf.FieldCount(), src.FieldCount());
    for (; !src.Eof(); src.Next(), dbf.Next()) {
      for (int i = 0; i < src.FieldCount(); ++i) {
        TField* s = src.Fields(i);
        TField* d = dbf.Fields(i);
        SCOPED_TRACE(s->FieldName() + " of record " + std::to_string(src.RecNo()));
        // The DBF writer writes a missing number as 0; an empty text is no
        // value in a dBase table.
        if (s->IsNull() && s->IsNumericField()) {
          EXPECT_EQ(d->AsFloat(), 0);
          continue;
        }
        if (s->IsNull() || (s->DataType() == ftString && s->AsString().empty()) ||
            (s->DataType() == ftMemo && s->AsString().empty())) {
          EXPECT_TRUE(d->IsNull()) << d->AsString();
          continue;
        }
        ASSERT_FALSE(d->IsNull());
        switch (s->DataType()) {
          case ftGraphic:
          case ftBlob:
            EXPECT_EQ(d->AsString(), s->AsString());
            // Adds 1 only when the dBase side reports a picture; a source blob may come back as
            // another binary type with the same bytes.
            pictures += d->DataType() == ftGraphic;
            break;
          case ftMemo:
            EXPECT_EQ(d->DataType(), ftMemo);
            EXPECT_EQ(d->AsString(), s->AsString());
            ++memos;
            break;
          case ftString: EXPECT_EQ(d->AsString(), s->AsString()); break;
          case ftBoolean: EXPECT_EQ(d->AsBoolean(), s->AsBoolean()); break;
          case ftDate:
          case ftDateTime:
            // A dBase date holds no time of day.
            EXPECT_EQ(d->AsDateTime(), std::floor(s->AsDateTime()));
            break;
          // Only the presence of a text is checked here; the time itself is not compared.
          case ftTime: EXPECT_FALSE(d->AsString().empty()); break;
          // The tolerance grows with the value: 1e-9 up to 1, and 0.002 for 2,000,000.
          default: EXPECT_NEAR(d->AsFloat(), s->AsFloat(), 1e-9 * std::max(1.0, std::fabs(s->AsFloat())));
        }
      }
    }
  }
  // Without these counts the test would also pass on a sample that holds no pictures or memos at
  // all.
  EXPECT_GT(pictures, 5);
  EXPECT_GT(memos, 10);
}

}  // namespace
}  // namespace kvt::test
