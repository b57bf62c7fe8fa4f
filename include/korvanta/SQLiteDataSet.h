// Datasets over SQLite database files: a table by name or an SQL query, read
// through a forward cursor so that any number of rows streams in constant
// memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "korvanta/DB.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kvt {

// Common part: the database file, the cursor and the type mapping.
//
// Declared column types map to field types: INTEGER/INT -> ftInteger,
// SMALLINT -> ftSmallint, BIGINT -> ftLargeint, REAL/DOUBLE/FLOAT -> ftFloat,
// NUMERIC/DECIMAL(p,s) -> ftBCD with precision p and scale s, MONEY/CURRENCY ->
// ftCurrency, BOOLEAN -> ftBoolean, DATE -> ftDate, TIME -> ftTime,
// DATETIME/TIMESTAMP -> ftDateTime, CHAR/VARCHAR(n) -> ftString of size n,
// TEXT/MEMO/CLOB -> ftMemo, BLOB -> ftBlob, PICTURE/IMAGE/GRAPHIC -> ftGraphic;
// a column without a declared type (an expression in a query) takes the type
// of its first value. Dates and times may be stored as ISO-8601 text or as
// day numbers; text is UTF-8 in the file and handed out in the ANSI code page.
class TSQLiteDataSet : public TDataSet {
  KVT_CLASS_INFO
 public:
  explicit TSQLiteDataSet(TComponent* owner);
  ~TSQLiteDataSet() override;

  std::string DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& v);
  int RecordCount() override;

 protected:
  // The SQL text the cursor runs.
  virtual std::string SelectText() const = 0;
  void OpenCursor() override;
  void CloseCursor() override;
  bool MoveTo(std::int64_t index) override;
  Variant ReadField(int fieldNo) override;

 private:
  void Step();
  void Restart();
  [[noreturn]] void Fail(const std::string& context) const;

  std::string databaseName_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::int64_t pos_ = -1;   // index of the row the statement is on
  bool atEnd_ = false;
  int recordCount_ = -1;
};

// A table by name (published "TableName").
class TSQLiteTable : public TSQLiteDataSet {
  KVT_CLASS_INFO
 public:
  using TSQLiteDataSet::TSQLiteDataSet;
  std::string TableName() const { return tableName_; }
  void SetTableName(const std::string& v);

 protected:
  std::string SelectText() const override;

 private:
  std::string tableName_;
};

// The result of an SQL query (published "SQL", a string list).
class TSQLiteQuery : public TSQLiteDataSet {
  KVT_CLASS_INFO
 public:
  using TSQLiteDataSet::TSQLiteDataSet;
  TStrings* SQL() const { return &sql_; }
  void SetSQL(TStrings* v) { sql_.Assign(*v); }

 protected:
  std::string SelectText() const override { return sql_.Text(); }

 private:
  mutable TStringList sql_;
};

// The tables of a SQLite database file in the order they were made, SQLite's
// own left out. Raises EDatabaseError when the file cannot be read.
std::vector<std::string> SQLiteTableNames(const std::string& databaseName);

}  // namespace kvt
