#include "Source.h"

#include "korvanta/DBTables.h"
#include "korvanta/PGDataSet.h"
#include "korvanta/SQLiteDataSet.h"

namespace kvt::cli {

namespace {

// The connection string may hold a password: it goes to the dataset and
// nowhere else.
std::unique_ptr<TDataSet> OpenPG(const std::string& pg, const std::string& table,
                                 const std::string& query) {
  std::unique_ptr<TPGDataSet> ds;
  if (!table.empty()) {
    auto t = std::make_unique<TPGTable>(nullptr);
    t->SetTableName(table);
    ds = std::move(t);
  } else {
    auto q = std::make_unique<TPGQuery>(nullptr);
    q->SQL()->SetText(query);
    ds = std::move(q);
  }
  ds->SetConnectionString(pg);
  ds->Open();
  return ds;
}

}  // namespace

std::unique_ptr<TDataSet> OpenSource(const std::string& db, const std::string& table,
                                     const std::string& query, const std::string& pg,
                                     const std::string& alias) {
  const int sources = !db.empty() + !pg.empty() + !alias.empty();
  if (sources == 0)
    throw UsageErrorText{"no data source (--db FILE, --pg CONNINFO or --alias NAME)"};
  if (sources > 1)
    throw UsageErrorText{"give only one of --db FILE, --pg CONNINFO and --alias NAME"};
  if (table.empty() == query.empty())
    throw UsageErrorText{"give exactly one of --table NAME and --query SQL"};
  if (!pg.empty()) return OpenPG(pg, table, query);
  if (!alias.empty()) {
    TAlias found;
    if (!FindAlias(alias, found))
      throw UsageErrorText{"--alias: no alias '" + alias + "' (see kvt-tables --aliases)"};
    if (!query.empty()) {
      if (DetectTableFile(found.Path) != tfSQLite)
        throw UsageErrorText{"--query needs an alias of an SQLite file; '" + alias +
                             "' names the folder '" + found.Path + "'"};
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

}  // namespace kvt::cli
