// kvt-tables: lists the tables of a database with their row counts, read
// through the dataset layer, or the database aliases.
//
//   kvt-tables DATABASE        an SQLite file, a folder of tables, or an alias
//   kvt-tables --alias NAME    the tables of an alias
//   kvt-tables --aliases       the aliases, NAME<TAB>PATH a line
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korvanta/DBTables.h"

namespace {

const char* kUsage =
    "usage: kvt-tables DATABASE | --alias NAME | --aliases\n"
    "  DATABASE is an SQLite file, a folder of dBase, Paradox and SQLite tables,\n"
    "  or an alias (the aliases come from $XDG_CONFIG_HOME/korvanta/aliases.ini)\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool listAliases = args.size() == 1 && args[0] == "--aliases";
  const bool byAlias = args.size() == 2 && args[0] == "--alias";
  if (!listAliases && !byAlias && (args.size() != 1 || args[0].rfind("--", 0) == 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    if (listAliases) {
      for (const kvt::TAlias& a : kvt::LoadAliases())
        std::printf("%s\t%s\n", a.Name.c_str(), a.Path.c_str());
      return 0;
    }
    std::string database = args.back();
    if (byAlias) {
      kvt::TAlias alias;
      if (!kvt::FindAlias(database, alias)) {
        std::fprintf(stderr, "kvt-tables: no alias '%s' (see kvt-tables --aliases)\n",
                     database.c_str());
        return 2;
      }
      database = alias.Path;
    }
    for (const std::string& name : kvt::GetTableNames(database)) {
      kvt::TTable table(nullptr);
      table.SetDatabaseName(database);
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
