// Datasets over a PostgreSQL server: a table by name or an SQL query, read
// through a server-side cursor in batches, so that any number of rows streams
// in constant memory.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "korvanta/DB.h"
#include "korvanta/SQLSource.h"

struct pg_conn;
struct pg_result;

namespace kvt {

// Common part: the connection, the cursor and the type mapping.
//
// ConnectionString is a libpq connection string or URI; what it leaves out
// comes from libpq's defaults (PGHOST, PGPASSWORD, the password file ...). A
// password never appears in a message of this dataset.
//
// The rows are read inside one read-only transaction at REPEATABLE READ: every
// statement of it sees the same snapshot, so re-opening the cursor to go back
// (First after a walk, a bookmark behind the current batch) and counting the
// records see exactly the rows of the walk.
//
// Server types map to field types: int2 -> ftSmallint, int4 -> ftInteger,
// int8/oid -> ftLargeint, float4/float8 -> ftFloat, numeric(p,s) -> ftBCD with
// precision p and scale s (numeric without digits -> ftFloat), money ->
// ftCurrency, bool -> ftBoolean, date -> ftDate, time -> ftTime,
// timestamp/timestamptz -> ftDateTime, char(n)/varchar(n) -> ftString of size
// n, text (and varchar without a length) -> ftMemo, bytea -> ftBlob; other
// types arrive as their text (ftMemo). A timestamptz is the local time of the
// session's time zone (TimeZone of the connection), as psql shows it, without
// the offset. A value a field type cannot hold exactly (a number of more than
// 15 significant digits, NaN, infinity, a date before Christ, 24:00:00) stays
// the server's text, so nothing is lost. Text arrives as UTF-8 and is handed
// out in the ANSI code page.
class TPGDataSet : public TDataSet {
  KVT_CLASS_INFO
 public:
  explicit TPGDataSet(TComponent* owner);
  ~TPGDataSet() override;

  std::string ConnectionString() const { return connectionString_; }
  void SetConnectionString(const std::string& v);
  // Rows fetched from the cursor at a time (default 1000). While a batch is
  // read the next one is already asked for, so two batches may be held.
  int FetchSize() const { return fetchSize_; }
  void SetFetchSize(int v);
  // Seconds a connection attempt may take before it fails (default 15), so
  // that a server that never answers does not hold the caller for ever; 0
  // waits without limit. A connect_timeout in ConnectionString or the
  // environment's PGCONNECT_TIMEOUT take its place.
  int ConnectTimeout() const { return connectTimeout_; }
  void SetConnectTimeout(int v);
  int RecordCount() override;
  // The process id of the server backend serving the open dataset, 0 when closed.
  int BackendPID() const;

 protected:
  // The SQL text the cursor runs.
  virtual std::string SelectText() const = 0;
  void OpenCursor() override;
  void CloseCursor() override;
  bool MoveTo(std::int64_t index) override;
  Variant ReadField(int fieldNo) override;

 private:
  struct Column {
    unsigned Oid = 0;
    TFieldType Type = ftUnknown;
  };

  void Connect();
  void Disconnect();
  void StartCursor();
  void ReopenCursor();
  void Fetch();
  void Skip(std::int64_t count);
  void ClearBatch();
  std::string FetchText() const;
  void SendAhead();
  void LandAhead();
  void DropAhead();
  // Runs one statement; a failed statement raises EDatabaseError with
  // Context and the server's message (and leaves the cursor to be re-opened).
  pg_result* Exec(const std::string& sql, const std::string& context, bool wantRows);
  std::set<std::pair<long long, int>> NotNullColumns();
  [[noreturn]] void Fail(const std::string& context, pg_result* res);
  std::string Where() const;
  int MoneyDigits();
  static void Notice(void* self, const pg_result* res);

  std::string connectionString_;
  int fetchSize_ = 1000;
  int connectTimeout_ = 15;
  pg_conn* conn_ = nullptr;
  pg_result* batch_ = nullptr;
  pg_result* ahead_ = nullptr;    // the batch after batch_, taken in but not handed out yet
  bool inFlight_ = false;         // the FETCH of the batch after batch_ is on its way
  int aheadSize_ = 0;             // the rows that FETCH asked for
  std::string fatal_;            // the server's FATAL message, sent before it closed the session
  void (*prevNotice_)(void*, const pg_result*) = nullptr;
  std::string sql_;               // the query as sent (UTF-8)
  std::vector<Column> columns_;
  bool broken_ = false;           // a statement failed: the cursor is re-opened before use
  std::int64_t batchStart_ = 0;   // index of the first row of batch_
  std::int64_t batchRows_ = 0;
  std::int64_t fetched_ = 0;      // rows taken from the cursor so far
  std::int64_t pos_ = -1;         // the row the dataset is on
  bool exhausted_ = false;        // the cursor has no more rows
  std::int64_t recordCount_ = -1;
  int moneyDigits_ = -1;
};

// A table by name (published "TableName"). The name may be schema-qualified
// ("sales.orders"); a part in double quotes is taken as written, so that a
// name holding a dot can be given ("sales.\"q1.orders\""). Every part is
// quoted as an identifier: the name is never SQL.
class TPGTable : public TPGDataSet {
  KVT_CLASS_INFO
 public:
  using TPGDataSet::TPGDataSet;
  std::string TableName() const { return tableName_.Get(); }
  void SetTableName(const std::string& v) { tableName_.Set(*this, v); }

 protected:
  std::string SelectText() const override;

 private:
  TSQLTableName tableName_;
};

// The result of an SQL query (published "SQL", a string list). The query runs
// as given, as one statement.
class TPGQuery : public TPGDataSet {
  KVT_CLASS_INFO
 public:
  using TPGDataSet::TPGDataSet;
  TStrings* SQL() const { return sql_.Lines(); }
  void SetSQL(TStrings* v) { sql_.Set(*this, v); }

 protected:
  std::string SelectText() const override { return sql_.Text(); }

 private:
  TSQLQueryText sql_;
};

// The SQL form of a table name as TPGTable reads it: every part quoted as an
// identifier. Raises EDatabaseError for an empty or malformed name.
std::string PGQuoteTableName(const std::string& name);

// The tables and views the connection string's user can see, outside the
// system schemas, as TPGTable takes them: "schema.table", a part that holds
// a dot or a double quote written in double quotes.
std::vector<std::string> PGTableNames(const std::string& connectionString);

}  // namespace kvt
