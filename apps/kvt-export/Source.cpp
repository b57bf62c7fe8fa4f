/*
 * Turns the source options of a command line into an open dataset, or into a text listing of
 * tables with their row counts. OpenSource first checks that exactly one source and exactly one of
 * table and query are given, then configures the matching dataset class and opens it before
 * handing it to the caller, who owns it. ListTables makes its own check of the sources, reads the
 * table names and counts each table's rows, going through OpenSource except for an alias. Wrong
 * combinations are thrown as UsageErrorText before any source is opened.
 */
#include <algorithm>
#include "Source.h"

#include "korvanta/DBTables.h"
#include "korvanta/ODBCDataSet.h"
#include "korvanta/PGDataSet.h"
#include "korvanta/SQLiteDataSet.h"

namespace kvt::cli {

namespace {

// A table or query of a database server (PostgreSQL or ODBC). The
// connection string may hold a password: it goes to the dataset and nowhere
// else.
template <typename Table, typename Query>
std::unique_ptr<TDataSet> OpenServer(const std::string& connection, const std::string& table,
                                     const std::string& query) {
  // Name or query text and connection are set before Open, and the caller gets the dataset already
  // open. If Open throws, the unique_ptr frees it.
  std::unique_ptr<TDataSet> ds;
  if (!table.empty()) {
    auto t = std::make_unique<Table>(nullptr);
    t->SetTableName(table);
    t->SetConnectionString(connection);
    ds = std::move(t);
  } else {
    auto q = std::make_unique<Query>(nullptr);
    q->SQL()->SetText(query);
    q->SetConnectionString(connection);
    ds = std::move(q);
  }
  ds->Open();
  return ds;
}

}  // namespace

std::unique_ptr<TDataSet> OpenSource(const std::string& db, const std::string& table,
                                     const std::string& query, const std::string& pg,
                                     const std::string& odbc, const std::string& alias) {
  // Each comparison adds 0 or 1, so the sum is the number of sources given.
  const int sources = !db.empty() + !pg.empty() + !odbc.empty() + !alias.empty();
  if (sources == 0)
    throw UsageErrorText{"no data source (--db FILE, --pg CONNINFO, --odbc CONNSTR or --alias NAME)"};
  if (sources > 1)
    throw UsageErrorText{"give only one of --db FILE, --pg CONNINFO, --odbc CONNSTR and --alias NAME"};
  // Equal means both empty or both given, and either is an error. Past this point an empty table
  // implies a query.
  if (table.empty() == query.empty())
    throw UsageErrorText{"give exactly one of --table NAME and --query SQL"};
  if (!pg.empty()) return OpenServer<TPGTable, TPGQuery>(pg, table, query);
  if (!odbc.empty()) return OpenServer<TODBCTable, TODBCQuery>(odbc, table, query);
  if (!alias.empty()) {
    TAlias found;
    if (!FindAlias(alias, found))
      throw UsageErrorText{"--alias: no alias '" + alias + "' (see kvt-tables --aliases)"};
    if (!query.empty()) {
      if (DetectTableFile(found.Path) != tfSQLite)
        throw UsageErrorText{"--query needs an alias of an SQLite file; '" + alias +
                             "' names the folder '" + found.Path + "'"};
      // The alias is now resolved to a file, so the call runs once more as if that path had been
      // given with --db, and it ends in the SQLite branch below.
      return OpenSource(found.Path, table, query);
    }
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(found.Path);
    t->SetTableName(table);
    t->Open();
    return t;
  }
  std::unique_ptr<TDataSet> ds;
  if (!table.empty()) {
    auto t = std::make_unique<TSQLiteTable>(nullptr);
    t->SetDatabaseName(db);
    t->SetTableName(table);
    ds = std::move(t);
  } else {
    auto q = std::make_unique<TSQLiteQuery>(nullptr);
    q->SetDatabaseName(db);
    q->SQL()->SetText(query);
    ds = std::move(q);
  }
  ds->Open();
  return ds;
}

std::string ListTables(const std::string& db, const std::string& pg, const std::string& odbc,
                       const std::string& alias) {
  // Tested before the sources are counted, so --odbc gets this message even when another source is
  // given beside it.
  if (!odbc.empty())
    throw UsageErrorText{"--list-tables reads SQLite files (--db), PostgreSQL servers (--pg) "
                         "and aliases (--alias); the tables of an ODBC source are not listed"};
  const int sources = !db.empty() + !pg.empty() + !alias.empty();
  if (sources == 0)
    throw UsageErrorText{"no data source (--db FILE, --pg CONNINFO or --alias NAME)"};
  if (sources > 1)
    throw UsageErrorText{"give only one of --db FILE, --pg CONNINFO and --alias NAME"};
  TAlias found;
  // FindAlias runs only when an alias was given. Otherwise found stays as constructed, and the
  // lambdas below do not read it.
  if (!alias.empty() && !FindAlias(alias, found))
    throw UsageErrorText{"--alias: no alias '" + alias + "' (see kvt-tables --aliases)"};
  // Each call reads the list anew from the source, which the check after a failed count relies on.
  const auto names = [&] {
    return !alias.empty() ? GetTableNames(found.Path)
           : pg.empty()   ? SQLiteTableNames(db)
                          : PGTableNames(pg);
  };
  const auto rows = [&](const std::string& name) {
    // One of db and pg is empty here, so OpenSource sees a single source. The temporary dataset
    // lives until its count has been read, then closes with the end of the statement.
    if (alias.empty()) return OpenSource(db, name, "", pg)->RecordCount();
    TTable table(nullptr);
    table.SetDatabaseName(found.Path);
    table.SetTableName(name);
    table.Open();
    return table.RecordCount();
  };
  std::string out;
  // The loop runs over the list as first read, so a table created meanwhile is not shown.
  for (const std::string& name : names()) {
    int count;
    try {
      count = rows(name);
    } catch (const Exception&) {
      // A table another session dropped after the list was read is no
      // longer one of the source's; any other failure is the user's to see.
      const std::vector<std::string> now = names();
      // Still listed means the failure has another cause, and the original exception goes on to
      // the caller. If reading the list again fails, that newer exception leaves instead.
      if (std::find(now.begin(), now.end(), name) != now.end()) throw;
      continue;
    }
    out += name + ": " + IntToStr(count) + " rows\n";
  }
  return out;
}

}  // namespace kvt::cli
