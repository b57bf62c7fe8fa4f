// An export from a SQLite file that another connection writes meanwhile: the
// export reads the rows as they were when it began, and the writer's commit,
// waiting for the read to end, neither fails the run nor shows in it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

#include "RecordingServices.h"
#include "WriterFixture.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/SQLiteDataSet.h"

using namespace kvt;

namespace {

int Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace

TEST(SQLiteSource, AWriterDuringTheExportNeitherChangesNorFailsIt) {
  kvt::test::RecordingServices services;
  kvt::test::TempDir dir;
  const std::string db = dir.File("busy.sqlite");
  std::string rows = "CREATE TABLE t (id INTEGER, name VARCHAR(20));";
  for (int i = 1; i <= 300; ++i)
    rows += "INSERT INTO t VALUES (" + IntToStr(i) + ", 'row " + IntToStr(i) + "');";
  sqlite3* setup = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &setup), SQLITE_OK);
  ASSERT_EQ(Exec(setup, rows), SQLITE_OK);
  sqlite3_close(setup);

  std::string expected = "id\tname\r\n";
  for (int i = 1; i <= 300; ++i) expected += IntToStr(i) + "\trow " + IntToStr(i) + "\r\n";

  TSQLiteTable table(nullptr);
  table.SetDatabaseName(db);
  table.SetTableName("t");
  table.Open();
  TKorvantaToText w(nullptr);
  w.SetAnimatedStatus(false);
  w.SetAddTitle(true);
  w.SetColumnSource(csDataSet);
  w.SetDataSet(&table);
  w.SetFileName(dir.File("out.txt"));

  // A writer that changes every row and adds many more, started while the
  // export is in its first rows and committing while it still reads.
  std::promise<void> pending;
  std::future<int> committed;
  w.OnProgress = [&](TObject*, int done, int, bool&) {
    if (done != 10) return;
    committed = std::async(std::launch::async, [&] {
      sqlite3* other = nullptr;
      sqlite3_open(db.c_str(), &other);
      sqlite3_busy_timeout(other, 60000);
      std::string change = "BEGIN IMMEDIATE; UPDATE t SET name = 'changed';";
      for (int i = 0; i < 5; ++i) change += "INSERT INTO t SELECT id + 1000, name FROM t;";
      int rc = Exec(other, change);
      pending.set_value();
      if (rc == SQLITE_OK) rc = Exec(other, "COMMIT");
      sqlite3_close(other);
      return rc;
    });
    pending.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  w.Execute();
  ASSERT_FALSE(services.boxes.empty());
  EXPECT_EQ(w.ExportResult(), erCompleted) << services.boxes.back().text;
  EXPECT_EQ(ReadFileBytes(w.FileName()), expected);
  // Back on its first record, the dataset reads again, as any cursor on the
  // file would; closed, it lets the writer commit.
  table.Close();
  ASSERT_TRUE(committed.valid());
  EXPECT_EQ(committed.get(), SQLITE_OK);
  table.Open();
  EXPECT_EQ(table.FieldByName("name")->AsString(), "changed");
}
