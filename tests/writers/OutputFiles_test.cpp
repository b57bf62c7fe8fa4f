// The files a writer puts beside its output (a page's pictures, a table's
// memo file, a document's style sheet) are part of the run: one that cannot
// be written fails it, and the output from before stays as it was. No file of
// a run may be the file its data comes from.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <functional>

#include "WriterFixture.h"
#include "korvanta/KVT2DBF.h"
#include "korvanta/KVT2HTML.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/KVT2XML.h"
#include "korvanta/SQLiteDataSet.h"

using namespace kvt;
using kvt::test::TempDir;

namespace {

struct SideFileCase {
  const char* name;
  const char* output;
  const char* sideFile;
  std::function<std::unique_ptr<TKorvantaToCellFile>()> make;
  TFieldType secondField;  // what makes the writer write the side file
};

const SideFileCase kCases[] = {
    {"Picture", "list.htm", "img1.bin", [] { return std::make_unique<TKorvantaToHTML>(nullptr); },
     ftGraphic},
    {"StyleSheet", "list.xml", "list.xsl",
     [] {
       auto w = std::make_unique<TKorvantaToXML>(nullptr);
       w->SetGenerateXSL(true);
       return w;
     },
     ftString},
    {"Memo", "list.dbf", "list.dbt", [] { return std::make_unique<TKorvantaToDBF>(nullptr); },
     ftMemo},
};

struct SideFiles : ::testing::TestWithParam<SideFileCase> {
  kvt::test::RecordingServices services;
  TempDir dir;
  TMemDataSet ds;
  void SetUp() override {
    ds.AddFieldDef("N", ftInteger);
    ds.AddFieldDef("X", GetParam().secondField, 20);
    ds.AppendRecord({Variant(1), Variant::Bytes(std::string(100, 'x'))});
    ds.Open();
  }
};

}  // namespace

TEST_P(SideFiles, OneThatCannotBeWrittenFailsTheRunAndKeepsTheOutput) {
  const std::string output = dir.File(GetParam().output);
  // The earlier page links the picture: its name is the page's to reuse.
  WriteFileBytes(output, "<img src=\"img1.bin\">");
  ASSERT_EQ(::symlink("/dev/full", dir.File(GetParam().sideFile).c_str()), 0);
  auto w = GetParam().make();
  kvt::test::ExportToFile(*w, ds, output);
  EXPECT_EQ(w->ExportResult(), erError);
  EXPECT_EQ(ReadFileBytes(output), "<img src=\"img1.bin\">");
  std::vector<std::string> left{GetParam().sideFile, GetParam().output};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(kvt::test::FolderEntries(dir.Path()), left);

  // Written where it can be, it completes the run.
  ASSERT_EQ(::unlink(dir.File(GetParam().sideFile).c_str()), 0);
  kvt::test::ExportToFile(*w, ds, output);
  EXPECT_EQ(w->ExportResult(), erCompleted);
  EXPECT_TRUE(FileExists(dir.File(GetParam().sideFile)));
}

INSTANTIATE_TEST_SUITE_P(Writers, SideFiles, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunFiles, NoneIsTheFileTheDataComesFrom) {
  kvt::test::RecordingServices services;
  TempDir dir;
  const std::string db = dir.File("demo.sqlite");
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(handle, "CREATE TABLE orders (n INTEGER); INSERT INTO orders VALUES (1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  const std::string before = ReadFileBytes(db);
  ASSERT_EQ(::symlink("demo.sqlite", dir.File("link").c_str()), 0);
  TSQLiteTable orders(nullptr);
  orders.SetDatabaseName(db);
  orders.SetTableName("orders");
  orders.Open();
  const std::string otherSpelling = dir.File("../" + ExtractFileName(dir.Path()) + "/demo.sqlite");
  for (const std::string& output : {db, dir.File("link"), otherSpelling}) {
    TKorvantaToText w(nullptr);
    kvt::test::ExportToFile(w, orders, output);
    EXPECT_EQ(w.ExportResult(), erError) << output;
  }
  EXPECT_EQ(ReadFileBytes(db), before);
}

// A merge appends to a copy of the old file: the old file is whole until the
// merged one takes its place, and stays so when the merge fails.
TEST(RunFiles, AMergeThatFailsLeavesTheOldFile) {
  kvt::test::RecordingServices services;
  TempDir dir;
  const std::string file = dir.File("list.txt");
  WriteFileBytes(file, "before\r\n");
  TMemDataSet ds;
  ds.AddFieldDef("A", ftString, 5);
  ds.AppendRecord({Variant("x")});
  ds.AppendRecord({Variant("y")});
  TKorvantaToText w(nullptr);
  TKVOptions o = w.Options();
  o.insert(soMergeData);
  w.SetOptions(o);
  w.OnGetCellParams = [](TObject*, TField* f, std::string&, TFont&, TAlignment&, TColor&,
                         TCellType&) {
    if (f && f->AsString() == "y") throw EFileError("broken");
  };
  kvt::test::ExportToFile(w, ds, file);
  EXPECT_EQ(w.ExportResult(), erError);
  EXPECT_EQ(ReadFileBytes(file), "before\r\n");

  w.OnGetCellParams = nullptr;
  kvt::test::ExportToFile(w, ds, file);
  EXPECT_EQ(w.ExportResult(), erCompleted);
  EXPECT_EQ(ReadFileBytes(file), "before\r\nx\r\ny\r\n");
  EXPECT_EQ(kvt::test::FolderEntries(dir.Path()), std::vector<std::string>{"list.txt"});
}
