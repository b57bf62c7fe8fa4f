#include "Source.h"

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
                                     const std::string& odbc) {
  int sources = !db.empty() + !pg.empty() + !odbc.empty();
  if (sources == 0)
    throw UsageErrorText{"no data source (--db FILE, --pg CONNINFO or --odbc CONNSTR)"};
  if (sources > 1)
    throw UsageErrorText{"give only one of --db FILE, --pg CONNINFO and --odbc CONNSTR"};
  if (table.empty() == query.empty())
    throw UsageErrorText{"give exactly one of --table NAME and --query SQL"};
  if (!pg.empty()) return OpenServer<TPGTable, TPGQuery>(pg, table, query);
  if (!odbc.empty()) return OpenServer<TODBCTable, TODBCQuery>(odbc, table, query);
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

std::string ListTables(const std::string& db, const std::string& pg) {
  if (db.empty() && pg.empty()) throw UsageErrorText{"no data source (--db FILE or --pg CONNINFO)"};
  if (!db.empty() && !pg.empty())
    throw UsageErrorText{"give only one of --db FILE and --pg CONNINFO"};
  std::string out;
  for (const std::string& name : pg.empty() ? SQLiteTableNames(db) : PGTableNames(pg)) {
    std::unique_ptr<TDataSet> table = OpenSource(db, name, "", pg);
    out += name + ": " + IntToStr(table->RecordCount()) + " rows\n";
  }
  return out;
}

}  // namespace kvt::cli
