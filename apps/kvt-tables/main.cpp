// kvt-tables: lists the tables of a SQLite database with their row counts,
// read through the dataset layer.  Usage: kvt-tables DATABASE.sqlite
#include <cstdio>
#include <string>

#include "korvanta/SQLiteDataSet.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvt-tables DATABASE.sqlite\n");
    return 2;
  }
  try {
    for (const auto& name : kvt::SQLiteTableNames(argv[1])) {
      kvt::TSQLiteTable table(nullptr);
      table.SetDatabaseName(argv[1]);
      table.SetTableName(name);
      table.Open();
      std::printf("%s: %d rows\n", name.c_str(), table.RecordCount());
    }
  } catch (const kvt::Exception& e) {
    std::fprintf(stderr, "kvt-tables: %s\n", e.what());
    return 1;
  }
  return 0;
}
