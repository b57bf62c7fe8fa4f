// Datasets over any database with an ODBC driver: a table by name or an SQL
// query, read forward in blocks of rows into bound column arrays, so that any
// number of rows streams in constant memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korvanta/DB.h"
#include "korvanta/SQLSource.h"

namespace kvt {

// Common part: the connection, the cursor and the type mapping.
//
// ConnectionString is a driver connection string ("Driver=...;Server=...;
// UID=...;PWD=...") or the name of a data source (DSN) defined in odbc.ini.
// The password (PWD=, Password=) never appears in a message of this dataset,
// and neither does the connection string.
//
// The rows are read inside one transaction that is rolled back, never
// committed, when the dataset closes; where the driver offers REPEATABLE READ
// it is asked for, so that re-opening the cursor to go back (First after a
// walk, a bookmark behind the current block) and counting the records see the
// rows of the walk. A bookmark is the record's ordinal, as for every dataset.
//
// Driver types map to field types: TINYINT/SMALLINT -> ftSmallint, INTEGER ->
// ftInteger, BIGINT (and unsigned INTEGER) -> ftLargeint, REAL/FLOAT/DOUBLE ->
// ftFloat, DECIMAL/NUMERIC(p,s) -> ftBCD with precision p and scale s, a type
// the driver marks as money (fixed precision and scale) -> ftCurrency, BIT ->
// ftBoolean, DATE -> ftDate, TIME -> ftTime, TIMESTAMP -> ftDateTime,
// [W]CHAR/[W]VARCHAR(n) -> ftString of size n, [W]LONGVARCHAR -> ftMemo,
// [VAR]BINARY/LONGVARBINARY -> ftBlob, GUID -> ftString of 36; other types
// arrive as their text (ftMemo). Required is set for columns the driver
// reports as not nullable. Text is read as UTF-16 from the driver and handed
// out in the ANSI code page. A value a field type cannot hold exactly (a
// decimal of more than 15 significant digits, NaN, a time the framework cannot
// hold) stays text, so nothing is lost; so does a date the driver gives in a
// form other than ISO 8601.
class TODBCDataSet : public TDataSet {
  KVT_CLASS_INFO
 public:
  explicit TODBCDataSet(TComponent* owner);
  ~TODBCDataSet() override;

  std::string ConnectionString() const { return connectionString_; }
  void SetConnectionString(const std::string& v);
  // Rows fetched at a time (default 1000); fewer when the rows are so wide
  // that the bound arrays would pass a few megabytes, and one at a time when
  // a column must be read value by value and the driver cannot do that
  // inside a block.
  int FetchSize() const { return fetchSize_; }
  void SetFetchSize(int v);
  int RecordCount() override;
  // The quote character of identifiers the open connection's driver uses
  // (usually '"'), '\0' when closed or when the driver quotes none.
  char IdentifierQuote() const;

 protected:
  // The SQL text the cursor runs (ANSI code page); called once connected.
  virtual std::string SelectText() const = 0;
  void OpenCursor() override;
  void CloseCursor() override;
  bool MoveTo(std::int64_t index) override;
  Variant ReadField(int fieldNo) override;

 private:
  struct Impl;
  std::string connectionString_;
  int fetchSize_ = 1000;
  std::unique_ptr<Impl> impl_;
};

// A table by name (published "TableName"). The name may be qualified
// ("sales.orders", "db.sales.orders"); a part between the driver's identifier
// quotes is taken as written, so that a name holding a dot can be given. Every
// part is quoted as an identifier with the driver's quote character: the name
// is never SQL.
class TODBCTable : public TODBCDataSet {
  KVT_CLASS_INFO
 public:
  using TODBCDataSet::TODBCDataSet;
  std::string TableName() const { return tableName_.Get(); }
  void SetTableName(const std::string& v) { tableName_.Set(*this, v); }

 protected:
  std::string SelectText() const override;

 private:
  TSQLTableName tableName_;
};

// The result of an SQL query (published "SQL", a string list). The query runs
// as given.
class TODBCQuery : public TODBCDataSet {
  KVT_CLASS_INFO
 public:
  using TODBCDataSet::TODBCDataSet;
  TStrings* SQL() const { return sql_.Lines(); }
  void SetSQL(TStrings* v) { sql_.Set(*this, v); }

 protected:
  std::string SelectText() const override { return sql_.Text(); }

 private:
  TSQLQueryText sql_;
};

// The SQL form of a table name as TODBCTable reads it: every part quoted with
// Quote as an identifier. With Quote '\0' (a driver that quotes none) only
// plain identifiers (letters, digits, '_', '$'; not starting with a digit)
// are accepted. Raises EDatabaseError for an empty or malformed name.
std::string ODBCQuoteTableName(const std::string& name, char quote);

// The secrets of an ODBC connection string: the values of its password
// keywords (PWD, Password and every keyword that holds "PWD" or "PASSWORD"),
// as written and with braces undone. Messages remove them.
std::vector<std::string> ODBCConnectionSecrets(const std::string& connectionString);

// Text with every occurrence of the secrets replaced by "***".
std::string ODBCRedact(std::string text, const std::vector<std::string>& secrets);

}  // namespace kvt
