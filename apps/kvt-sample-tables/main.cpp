// kvt-sample-tables: writes every table of the sample SQLite database as a
// dBase table into a folder, with our own DBF writer: INDUSTRY.DBF first, then
// the rest, each named by its table in capitals.
//
//   kvt-sample-tables SAMPLE.sqlite FOLDER
//
// The tables are FoxPro tables with .fpt memo files: their memo blocks carry
// their length and kind, so that texts and pictures alike come back whole.
// Text is stored in code page 1252, which every text of the sample holds.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "korvanta/CodePages.h"
#include "korvanta/DBTables.h"
#include "korvanta/KVT2DBF.h"
#include "korvanta/SQLiteDataSet.h"

using namespace kvt;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kvt-sample-tables SAMPLE.sqlite FOLDER\n");
    return 2;
  }
  const std::string db = argv[1], folder = argv[2];
  try {
    SetAnsiCodePage(1252);
    std::filesystem::create_directories(folder);
    std::vector<std::string> tables = GetTableNames(db);
    // The demo opens INDUSTRY.DBF: it is written first.
    std::stable_partition(tables.begin(), tables.end(),
                          [](const std::string& t) { return SameText(t, "industry"); });
    for (const std::string& table : tables) {
      TSQLiteTable source(nullptr);
      source.SetDatabaseName(db);
      source.SetTableName(table);
      source.Open();
      const std::string file =
          (std::filesystem::path(folder) / (UpperCase(table) + ".DBF")).string();
      TKorvantaToDBF dbf(nullptr);
      dbf.SetDBFVersion(FoxProMemo);
      dbf.SetColumnSource(csDataSet);
      dbf.SetDataSet(&source);
      dbf.SetFileName(file);
      dbf.SetAnimatedStatus(false);
      dbf.Execute();
      if (dbf.ExportResult() != erCompleted) {
        std::fprintf(stderr, "kvt-sample-tables: writing %s failed\n", file.c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvt-sample-tables: %s\n", e.what());
    return 1;
  }
  return 0;
}
