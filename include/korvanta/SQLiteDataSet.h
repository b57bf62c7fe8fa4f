// Datasets over SQLite database files: a table by name or an SQL query, read
// through a forward cursor so that any number of rows streams in constant
// memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "korvanta/DB.h"
#include "korvanta/SQLSource.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kvt {

// The field type of a declared column type ("VARCHAR(20)", "LONG"), by the
// mapping below; ftUnknown when the declaration says nothing (the type then
// comes from the values). Size receives the declared length, when asked.
TFieldType SQLiteDeclaredFieldType(const char* declared, int* size = nullptr);

// Name as a quoted SQL identifier ("a ""b"""): a name never becomes SQL.
std::string SQLiteQuoteIdentifier(std::string_view name);

// Common part: the database file, the cursor and the type mapping.
//
// Declared column types map to field types: INTEGER/INT -> ftInteger,
// SMALLINT -> ftSmallint, BIGINT -> ftLargeint, REAL/DOUBLE/FLOAT -> ftFloat,
// NUMERIC/DECIMAL(p,s) -> ftBCD with precision p and scale s, MONEY/CURRENCY ->
// ftCurrency, BOOLEAN -> ftBoolean, DATE -> ftDate, TIME -> ftTime,
// DATETIME/TIMESTAMP -> ftDateTime, CHAR/VARCHAR(n) -> ftString of size n,
// TEXT/MEMO/CLOB -> ftMemo, BLOB -> ftBlob, PICTURE/IMAGE/GRAPHIC -> ftGraphic;
// the names the desktop-database target declares map back to the field types
// they came from: LONG -> ftInteger, SHORT/BYTE -> ftSmallint, SINGLE ->
// ftFloat, BIT -> ftBoolean, TEXT(n) -> ftString of size n, LONGTEXT ->
// ftMemo, LONGBINARY -> ftBlob, BINARY(n) -> ftTypedBinary, GUID -> ftGuid;
// a column without a declared type (an expression in a query) takes the type
// of its first value. A column of a table declared NOT NULL gives a required
// field. Dates and times may be stored as ISO-8601 text or as
// day numbers; text is UTF-8 in the file and handed out in the ANSI code page.
class TSQLiteDataSet : public TDataSet {
  KVT_CLASS_INFO
 public:
  explicit TSQLiteDataSet(TComponent* owner);
  ~TSQLiteDataSet() override;

  std::string DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& v);
  int RecordCount() override;
  std::vector<std::string> StorageFiles() const override { return {databaseName_}; }

  // How long a read waits for a writer that holds the file, in milliseconds.
  static constexpr int kBusyTimeoutMs = 5000;

 protected:
  // The SQL text the cursor runs.
  virtual std::string SelectText() const = 0;
  // Columns at the end of the result that are not fields (a row's key).
  virtual int HiddenColumns() const { return 0; }
  // The integer in result column Column of the current row.
  std::int64_t CurrentInt64(int column) const;
  // Ends the read on the file (so that another connection may write) and
  // forgets the record count; the next MoveTo reads afresh.
  void ReleaseCursor();
  void OpenCursor() override;
  void CloseCursor() override;
  bool MoveTo(std::int64_t index) override;
  Variant ReadField(int fieldNo) override;
  void ReadFieldInto(int fieldNo, Variant& value) override;
  // Runs the statement again from the start, counting anew.
  void InternalRefresh() override;

 private:
  void Step();
  void Restart();
  void BeginRead();
  void EndRead();
  [[noreturn]] void Fail(const std::string& context) const;

  std::string databaseName_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::int64_t pos_ = -1;   // index of the row the statement is on
  bool atEnd_ = false;
  int recordCount_ = -1;
};

// A table by name (published "TableName").
//
// A table with a row id can be edited: the records come in row-id order, and
// Post and Delete write through a second, read-write connection to the file
// (the reading one stays read-only). Tables without a row id and views are
// read-only.
class TSQLiteTable : public TSQLiteDataSet {
  KVT_CLASS_INFO
 public:
  using TSQLiteDataSet::TSQLiteDataSet;
  ~TSQLiteTable() override;
  std::string TableName() const { return tableName_.Get(); }
  void SetTableName(const std::string& v) { tableName_.Set(*this, v); }
  bool CanModify() const override;

 protected:
  std::string SelectText() const override;
  int HiddenColumns() const override { return rowidName_.empty() ? 0 : 1; }
  void OpenCursor() override;
  void CloseCursor() override;
  std::int64_t InternalPost(std::int64_t index, bool inserting, const std::vector<Variant>& values,
                            const std::vector<bool>& changed) override;
  void InternalDelete(std::int64_t index) override;

 private:
  sqlite3* Writer();
  std::int64_t RowidAt(std::int64_t index);
  std::int64_t IndexOfRowid(std::int64_t rowid);

  TSQLTableName tableName_;
  std::string rowidName_;  // the name that reaches the row id; empty: none
  sqlite3* writer_ = nullptr;
};

// The result of an SQL query (published "SQL", a string list).
class TSQLiteQuery : public TSQLiteDataSet {
  KVT_CLASS_INFO
 public:
  using TSQLiteDataSet::TSQLiteDataSet;
  TStrings* SQL() const { return sql_.Lines(); }
  void SetSQL(TStrings* v) { sql_.Set(*this, v); }

 protected:
  std::string SelectText() const override { return sql_.Text(); }

 private:
  TSQLQueryText sql_;
};

// The tables of a SQLite database file in the order they were made, SQLite's
// own left out. Raises EDatabaseError when the file cannot be read.
std::vector<std::string> SQLiteTableNames(const std::string& databaseName);

}  // namespace kvt
