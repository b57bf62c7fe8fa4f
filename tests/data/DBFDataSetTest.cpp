// dBase tables: tables written by the dbf package for Python in four versions
// read back value by value, and byte-built tables for what that writer does
// not make (dBase IV memos, many deleted records, cut-short files).
#include "korvanta/DBFDataSet.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "DataTestSupport.h"
#include "korvanta/DBTables.h"

extern char** environ;

namespace kvt::test {
namespace {

using DBFTest = DataTest;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DateText(TDateTime d, bool withTime) {
  int y, m, day, h, mi, s, ms;
  DecodeDate(d, y, m, day);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, day);
  std::string out = buf;
  if (withTime) {
    DecodeTime(d + 0.5 / 86400000.0, h, mi, s, ms);
    std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d", h, mi, s);
    out += buf;
  }
  return out;
}

// Every value the other writer stored comes back: tables in the dBase III,
// Clipper, FoxPro and Visual FoxPro forms, memos up to several blocks,
// Visual FoxPro's binary types and null flags, a deleted record skipped, and
// a table in code page 850 converted to the ANSI code page 1252.
TEST_F(DBFTest, TablesOfThePythonDbfPackageReadBackWhole) {
  const std::string dir = PathOf("py");
  ASSERT_EQ(RunProgram({"python3", KVT_SOURCE_DIR "/tests/data/dbf_tables.py", dir}), 0);
  std::ifstream in(dir + "/expected.txt");
  std::string line;
  std::map<std::string, std::unique_ptr<TTable>> tables;
  int checked = 0;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string file, record, name, kind, value;
    std::getline(row, file, '\t');
    std::getline(row, record, '\t');
    std::getline(row, name, '\t');
    std::getline(row, kind, '\t');
    std::getline(row, value, '\t');
    auto& t = tables[file];
    if (!t) {
      t = std::make_unique<TTable>(nullptr);
      t->SetDatabaseName(dir);
      t->SetTableName(file);
      t->Open();
      ASSERT_EQ(t->TableKind(), tfDBase);
    }
    t->SetBookmark(record);
    TField* f = t->FieldByName(name);
    SCOPED_TRACE(file + " record " + record + " " + name);
    if (kind == "null") {
      // An empty binary memo may be a value of no bytes.
      EXPECT_TRUE(f->IsNull() || (f->IsBlob() && f->AsString().empty())) << f->AsString();
      ++checked;
      continue;
    }
    ASSERT_FALSE(f->IsNull());
    if (kind == "int") {
      EXPECT_EQ(f->AsInteger(), std::stoll(value));
    } else if (kind == "float") {
      EXPECT_EQ(f->AsFloat(), std::stod(value));
    } else if (kind == "bool") {
      EXPECT_EQ(f->AsBoolean(), value == "1");
    } else if (kind == "date" || kind == "datetime") {
      EXPECT_EQ(DateText(f->AsDateTime(), kind == "datetime"), value);
    } else {
      EXPECT_EQ(Hex(f->AsString()), value);
    }
    ++checked;
  }
  EXPECT_EQ(checked, 175);
  ASSERT_EQ(tables.size(), 5u);
  for (auto& [file, t] : tables) EXPECT_EQ(t->RecordCount(), 5) << file;

  // The types are those the SQLite dataset gives for the same declarations.
  TTable& vfp = *tables["T_VFP.DBF"];
  struct Expect {
    const char* name;
    TFieldType type;
    int size;
  };
  for (const Expect& e : {Expect{"name", ftString, 20}, {"qty", ftInteger, 0}, {"price", ftBCD, 2},
                          {"ok", ftBoolean, 0}, {"born", ftDate, 0}, {"notes", ftMemo, 0},
                          {"n", ftInteger, 0}, {"cash", ftCurrency, 0}, {"stamp", ftDateTime, 0},
                          {"dbl", ftFloat, 0}, {"pic", ftDBaseOle, 0}}) {
    TField* f = vfp.FieldByName(e.name);
    EXPECT_STREQ(FieldTypeName(f->DataType()), FieldTypeName(e.type)) << e.name;
    EXPECT_EQ(f->Size(), e.size) << e.name;
  }
  EXPECT_EQ(vfp.FieldCount(), 11);  // _NullFlags is no field
  EXPECT_EQ(vfp.FieldByName("price")->Precision(), 10);
  EXPECT_FALSE(vfp.CanModify());
}

// ------------------------------------------------------ byte-built tables

struct FieldSpec {
  const char* name;
  char type;
  int length;
  int decimals = 0;
};

// A table of Version with Fields and Records (each the field texts joined,
// without the deletion flag; a record starting with '*' is deleted).
std::string TableBytes(std::uint8_t version, std::uint8_t driver, const std::vector<FieldSpec>& fields,
                       const std::vector<std::string>& records, std::uint32_t announced) {
  int recordLength = 1;
  for (const auto& f : fields) recordLength += f.length;
  const int headerLength = 32 * (static_cast<int>(fields.size()) + 1) + 1;
  std::string b(32, '\0');
  b[0] = static_cast<char>(version);
  b[1] = 124, b[2] = 5, b[3] = 6;
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>(announced >> (8 * i));
  b[8] = static_cast<char>(headerLength & 0xFF), b[9] = static_cast<char>(headerLength >> 8);
  b[10] = static_cast<char>(recordLength & 0xFF), b[11] = static_cast<char>(recordLength >> 8);
  b[29] = static_cast<char>(driver);
  for (const auto& f : fields) {
    std::string d(32, '\0');
    std::memcpy(d.data(), f.name, std::strlen(f.name));
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    b += d;
  }
  b += '\x0D';
  for (const auto& r : records) {
    if (!r.empty() && r[0] == '*') {
      b += r;
    } else {
      b += ' ';
      b += r;
    }
  }
  return b;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Walking, counting and bookmarks skip deleted records also far into a table
// and when going back from its end.
TEST_F(DBFTest, DeletedRecordsAreSkippedByWalksCountsAndBookmarks) {
  std::vector<std::string> records;
  for (int i = 0; i < 3000; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%6d", i);
    records.push_back(i % 3 == 1 ? std::string("*") + buf : std::string(buf));
  }
  WriteFile(PathOf("MANY.DBF"), TableBytes(0x03, 0x03, {{"NO", 'N', 6}}, records, 3000));
  TDBFTable t(nullptr);
  t.SetDatabaseName(PathOf(""));
  t.SetTableName("many.dbf");  // found without regard to case
  t.Open();
  EXPECT_EQ(t.RecordCount(), 2000);
  std::vector<TBookmark> marks;
  int n = 0;
  for (; !t.Eof(); t.Next(), ++n) {
    const std::int64_t want = n / 2 * 3 + (n % 2 ? 2 : 0);
    ASSERT_EQ(t.Fields(0)->AsInteger(), want) << "record " << n;
    if (n % 397 == 0) marks.push_back(t.GetBookmark());
  }
  EXPECT_EQ(n, 2000);
  std::reverse(marks.begin(), marks.end());
  for (const TBookmark& m : marks) {
    t.GotoBookmark(m);
    const int i = std::stoi(m);
    EXPECT_EQ(t.Fields(0)->AsInteger(), i / 2 * 3 + (i % 2 ? 2 : 0)) << m;
  }
  EXPECT_THROW(t.GotoBookmark("2000"), EDatabaseError);
}

// dBase IV memo blocks carry their length, so binary data with zero bytes
// and 0x1A survive; the block size comes from the memo header.
TEST_F(DBFTest, DBase4MemosKeepBinaryDataAndTheirBlockSize) {
  const std::string data("\x01\x00\x1A\x1A\xFFtail", 9);
  std::string memo(1024, '\0');
  memo[0] = 2;     // next free block
  memo[21] = 0x04;  // block size 1024
  std::string block = std::string("\xFF\xFF\x08\x00", 4);
  const std::uint32_t length = static_cast<std::uint32_t>(data.size() + 8);
  for (int i = 0; i < 4; ++i) block += static_cast<char>(length >> (8 * i));
  block += data;
  block.resize(1024, ' ');
  memo += block;  // block 1
  WriteFile(PathOf("M4.DBF"),
            TableBytes(0x8B, 0x03, {{"ID", 'N', 2}, {"DATA", 'M', 10}},
                       {" 1         1", " 2          "}, 2));
  WriteFile(PathOf("M4.DBT"), memo);
  TDBFTable t(nullptr);
  t.SetTableName(PathOf("M4.DBF"));
  t.Open();
  TField* f = t.FieldByName("DATA");
  EXPECT_EQ(f->DataType(), ftBlob);  // zero bytes in the first memo: binary
  EXPECT_EQ(f->AsString(), data);
  t.Next();
  EXPECT_TRUE(f->IsNull());
}

struct BrokenCase {
  const char* what;
  std::string table;
  const char* memo;  // nullptr: no memo file
  const char* message;
};

// Tables that cannot be read say why, naming the file; a header that
// promises more records than the file holds gives the records there are.
TEST_F(DBFTest, BrokenTablesAreReportedAndCutShortFilesGiveTheirWholeRecords) {
  const std::vector<FieldSpec> fields{{"ID", 'N', 3}, {"NOTE", 'M', 10}};
  const BrokenCase cases[] = {
      {"missing memo", TableBytes(0x83, 0, fields, {"  1         1"}, 1), nullptr,
       "its memo file (.dbt) is missing"},
      {"memo past its end", TableBytes(0x83, 0, fields, {"  1        99"}, 1), "\x02",
       "memo block 99 lies outside its memo file"},
      {"dBase 7", std::string("\x04") + std::string(80, '\0'), nullptr,
       "dBase 7 tables are not supported"},
      {"not a table", "hello, world, this is just some text in a file, nothing more", nullptr,
       "not a dBase table"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(PathOf("B.DBF"), c.table);
    std::remove(PathOf("B.DBT").c_str());
    if (c.memo) WriteFile(PathOf("B.DBT"), std::string(c.memo) + std::string(1023, '\0'));
    TDBFTable t(nullptr);
    t.SetTableName(PathOf("B.DBF"));
    try {
      t.Open();
      t.FieldByName("NOTE")->AsString();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("B.DBF"), std::string::npos) << e.what();
    }
  }
  // Promises 5 records, holds 2 and half of a third.
  std::string cut = TableBytes(0x03, 0, {{"ID", 'N', 4}}, {"   1", "   2", "  "}, 5);
  WriteFile(PathOf("CUT.DBF"), cut);
  TDBFTable t(nullptr);
  t.SetTableName(PathOf("CUT.DBF"));
  t.Open();
  EXPECT_EQ(t.RecordCount(), 2);
}

// The language-driver byte names the code page of the text; CodePage
// overrides it for tables that name a wrong one.
TEST_F(DBFTest, TextIsConvertedFromTheCodePageOfTheLanguageDriver) {
  // "Жук" in code page 866.
  WriteFile(PathOf("RU.DBF"), TableBytes(0x03, 0x65, {{"NAME", 'C', 5}}, {"\x86\xE3\xAA  "}, 1));
  SetAnsiCodePage(1251);
  TDBFTable t(nullptr);
  t.SetTableName(PathOf("RU.DBF"));
  t.Open();
  EXPECT_EQ(t.TableCodePage(), 866);
  EXPECT_EQ(t.Fields(0)->AsString(), "\xC6\xF3\xEA");  // the same letters in 1251
  t.SetCodePage(1251);
  t.Open();
  EXPECT_EQ(t.Fields(0)->AsString(), "\x86\xE3\xAA");
}

}  // namespace
}  // namespace kvt::test
