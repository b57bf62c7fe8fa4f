#include "Source.h"

#include "korvanta/SQLiteDataSet.h"

namespace kvt::cli {

std::unique_ptr<TDataSet> OpenSource(const std::string& db, const std::string& table,
                                     const std::string& query) {
  if (db.empty()) throw UsageErrorText{"no data source (--db FILE)"};
  if (table.empty() == query.empty())
    throw UsageErrorText{"give exactly one of --table NAME and --query SQL"};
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
