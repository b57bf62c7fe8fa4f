// Walks a 1,000,000-row SQLite table with First/Next, reading every field of
// every record, and prints the peak resident memory along the way: it must
// stay flat, as the dataset streams through one statement.
//
// Usage: bench-walk [FOLDER]   (the database is made there, default /tmp)
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "korvanta/CodePages.h"
#include "korvanta/SQLiteDataSet.h"

namespace {

// Builds a throwaway SQLite table of mixed column types, then reads it back through TSQLiteTable
// and times both phases. MakeDatabase uses the raw SQLite API and closes its connection before the
// walk opens the file. Memory is judged by comparing the peaks printed before, during and after
// the walk.
constexpr int kRows = 1000000;

// The figure is a high-water mark for the whole process: it cannot fall, so what building the
// table used counts in every later reading.
long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// A completed insert returns SQLITE_DONE, not SQLITE_OK, so the row and done codes pass too.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void MakeDatabase(const std::string& path) {
  // CREATE TABLE would fail on a file that already holds the table.
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db, "open");
  // The BEGIN here pairs with the COMMIT after the loop: one transaction spares a commit for each
  // insert.
  Check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE walk (Id INTEGER PRIMARY KEY, Name VARCHAR(40), Amount CURRENCY,"
                     " Ratio REAL, Day DATE, Stamp DATETIME, Flag BOOLEAN, Note TEXT, Data BLOB);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr),
        db, "create");
  sqlite3_stmt* ins = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO walk VALUES (?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr),
        db, "prepare");
  const unsigned char blob[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  char text[64];
  for (int i = 0; i < kRows; ++i) {
    sqlite3_bind_int64(ins, 1, i);
    std::snprintf(text, sizeof text, "Caf\xc3\xa9 n\xc2\xb0%d", i);
    // SQLite must copy the text, because the buffer is overwritten for columns 5 and 6 before the
    // step runs.
    sqlite3_bind_text(ins, 2, text, -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 3, i * 1.25);
    sqlite3_bind_double(ins, 4, i / 7.0);
    // Days stop at 28 so that every month accepts them: i = 30 gives 2030-07-03.
    std::snprintf(text, sizeof text, "20%02d-%02d-%02d", i % 100, 1 + i % 12, 1 + i % 28);
    sqlite3_bind_text(ins, 5, text, -1, SQLITE_TRANSIENT);
    std::snprintf(text, sizeof text, "2024-%02d-%02d %02d:%02d:%02d", 1 + i % 12, 1 + i % 28,
                  i % 24, i % 60, (i / 60) % 60);
    sqlite3_bind_text(ins, 6, text, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 7, i & 1);
    if (i % 10 == 0)
      sqlite3_bind_null(ins, 8);
    else
      sqlite3_bind_text(ins, 8, "line one\nline two", -1, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 9, blob, sizeof blob, SQLITE_STATIC);
    Check(sqlite3_step(ins), db, "insert");
    // A stepped statement must be reset before the next pass can bind to it.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "/tmp";
  // The process id keeps runs in the same folder apart.
  std::string path = folder + "/kvt-bench-walk-" + std::to_string(getpid()) + ".sqlite";
  kvt::SetAnsiCodePage(1252);

  auto t0 = std::chrono::steady_clock::now();
  MakeDatabase(path);
  auto t1 = std::chrono::steady_clock::now();
  std::printf("made %d rows in %.1f s; peak RSS before the walk: %ld KiB\n", kRows,
              std::chrono::duration<double>(t1 - t0).count(), PeakRssKiB());

  kvt::TSQLiteTable table(nullptr);
  table.SetDatabaseName(path);
  table.SetTableName("walk");
  table.Open();
  std::size_t bytes = 0;
  long rows = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    // Asking for text makes each field convert its value, whatever its type.
    for (int f = 0; f < table.FieldCount(); ++f) bytes += table.Fields(f)->AsString().size();
    if (++rows == 100000)
      std::printf("after %ld rows: peak RSS %ld KiB\n", rows, PeakRssKiB());
  }
  auto t2 = std::chrono::steady_clock::now();
  std::printf("after %ld rows: peak RSS %ld KiB\n", rows, PeakRssKiB());
  std::printf("walk: %.2f s, %zu bytes of text, RecordCount %d\n",
              std::chrono::duration<double>(t2 - t1).count(), bytes, table.RecordCount());
  table.Close();
  std::remove(path.c_str());
  // A walk that skips or repeats rows fails the run through its exit status.
  return rows == kRows ? 0 : 1;
}
