// The desktop-database engine's object model (engine, database, table
// definitions, fields, table recordsets) over SQLite database files.
//
// Every DAO field type becomes a declared column type that keeps its name
// (LONG, CURRENCY, DATETIME, TEXT(n) ...), so that the file says what the
// export meant and the SQLite datasets map it back. A Memo field is declared
// LONGTEXT, the engine's SQL name for it: a column declared MEMO would get
// SQLite's numeric affinity, which turns a memo such as "007" into 7.
//
// A recordset assigns values as the engine does: each is converted to the
// type of its column (texts to numbers and dates under the process's format
// settings), and stored as SQLite values a reader understands (integers,
// reals, UTF-8 text, blobs, ISO dates). Records are written in large
// transactions, committed when the database closes; inside BeginTrans they
// wait for CommitTrans, and a database closed before it rolls them back. A
// new database is made as a temporary file beside its name and takes that
// name when it closes with nothing rolled back.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "korvanta/DB.h"
#include "korvanta/OutputFile.h"
#include "korvanta/Variant.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kvt::dao {

// DAO's field type numbers.
enum TDAOType : int {
  dbBoolean = 1, dbByte = 2, dbInteger = 3, dbLong = 4, dbCurrency = 5, dbSingle = 6,
  dbDouble = 7, dbDate = 8, dbBinary = 9, dbText = 10, dbLongBinary = 11, dbMemo = 12,
  dbGUID = 15, dbBigInt = 16,
};

// The attribute bits that mark a system table.
constexpr std::uint32_t dbSystemObject = 0x80000002;
// The table-type recordset.
constexpr int dbOpenTable = 1;

// Failures of the engine: a database that cannot be opened or created, a
// table or field that does not exist, a value a field cannot take.
class EDAOError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// The DAO type of a field type (the engine's own table; the types it has no
// number for are mapped to their nearest kin).
int DAOTypeOfFieldType(TFieldType type);
// The declared column type of a DAO type and size ("TEXT(30)", "LONG").
std::string DeclaredType(int daoType, int size);

// A field definition, made by TTableDef::CreateField.
struct TDAOField {
  std::string Name;
  int Type = dbText;
  int Size = 0;
  bool Required = false;
};

// A table definition: a table of the database, or a new one until it is
// appended to the database's TableDefs.
class TTableDef {
 public:
  explicit TTableDef(std::string name, std::uint32_t attributes = 0)
      : name_(std::move(name)), attributes_(attributes) {}
  const std::string& Name() const { return name_; }
  std::uint32_t Attributes() const { return attributes_; }
  TDAOField CreateField(const std::string& name, int type, int size) const {
    return TDAOField{name, type, size, false};
  }
  // The Fields collection of a new definition.
  void AppendField(const TDAOField& field) { fields_.push_back(field); }
  const std::vector<TDAOField>& Fields() const { return fields_; }

 private:
  std::string name_;
  std::uint32_t attributes_;
  std::vector<TDAOField> fields_;
};

class TDatabase;

// The TableDefs collection of a database, read when asked for.
class TTableDefs {
 public:
  explicit TTableDefs(TDatabase& db) : db_(db) {}
  int Count();
  TTableDef& Item(int index);
  // Drops the table of that name (compared without regard to case, as the
  // engine compares names).
  void Delete(const std::string& name);
  // Creates the table a new definition describes.
  void Append(const TTableDef& def);

 private:
  void Refresh();
  TDatabase& db_;
  std::vector<TTableDef> items_;
  bool loaded_ = false;
};

// A table-type recordset: AddNew, assign Fields(k), Update posts the record.
class TRecordset {
 public:
  TRecordset(TDatabase& db, const std::string& tableName);
  ~TRecordset();
  TRecordset(const TRecordset&) = delete;
  TRecordset& operator=(const TRecordset&) = delete;

  int FieldCount() const { return static_cast<int>(columns_.size()); }
  void AddNew();
  // Field k of the new record takes Value (Null, a text, bytes or a typed
  // value); raises "Item not found in this collection." past the last field.
  void SetField(int index, Variant value);
  // Converts and stores the record; a value its field cannot take raises.
  void Update();
  void Close();

 private:
  struct Column {
    std::string name;
    int type = dbText;              // the DAO type its values are converted to
    std::int64_t min = std::numeric_limits<std::int64_t>::min();  // range of the declared type
    std::int64_t max = std::numeric_limits<std::int64_t>::max();
  };
  void Bind(int index, const Column& column, const Variant& value);

  TDatabase& db_;
  std::string table_;
  std::vector<Column> columns_;
  std::vector<Variant> values_;
  sqlite3_stmt* insert_ = nullptr;
  bool editing_ = false;
  std::string scratch_;
};

// An open database file.
class TDatabase {
 public:
  // NewFile: the temporary file a new database is made in, put in place of
  // Name when the database closes with its work committed.
  TDatabase(sqlite3* handle, std::string name, int textCodePage,
            std::unique_ptr<TOutputFileStream> newFile = nullptr);
  ~TDatabase();
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  const std::string& Name() const { return name_; }
  TTableDefs& TableDefs() { return tableDefs_; }
  std::unique_ptr<TTableDef> CreateTableDef(const std::string& name) const {
    return std::make_unique<TTableDef>(name);
  }
  std::unique_ptr<TRecordset> OpenRecordset(const std::string& name, int type = dbOpenTable);
  // One transaction for all that follows (table definitions and records)
  // until CommitTrans; Rollback undoes it.
  void BeginTrans();
  void CommitTrans();
  void Rollback();
  // Commits what was posted outside BeginTrans, rolls back a transaction
  // begun and not committed (a new database then goes), and closes the file.
  void Close();

  // The code page of the texts handed to recordsets (the ANSI code page, or
  // the OEM code page for an export in the OEM character set).
  int TextCodePage() const { return textCodePage_; }
  void SetTextCodePage(int codePage) { textCodePage_ = codePage; }

  // Used by the collections and recordsets of this database.
  sqlite3* Handle() const { return db_; }
  void Exec(const std::string& sql);
  [[noreturn]] void Fail(const std::string& context) const;
  // Posting: a transaction is open while records are added; it is committed
  // every so many records and when the database closes.
  void RecordPosted();

 private:
  void Commit();

  sqlite3* db_;
  std::string name_;
  int textCodePage_;
  TTableDefs tableDefs_;
  bool inTransaction_ = false;
  bool explicit_ = false;  // the transaction is BeginTrans's
  int uncommitted_ = 0;
  std::unique_ptr<TOutputFileStream> newFile_;
};

// The engine object ("DAO.DBEngine.35" or "DAO.DBEngine.36"). Both versions
// write the same SQLite 3 files.
class TDBEngine {
 public:
  explicit TDBEngine(std::string progId) : progId_(std::move(progId)) {}
  const std::string& ProgId() const { return progId_; }

  // A new engine; nullptr when no engine of that identifier exists.
  static std::shared_ptr<TDBEngine> Create(const std::string& progId);
  // An engine another part of this process holds, or nullptr.
  static std::shared_ptr<TDBEngine> Running(const std::string& progId);
  // Whether the engine library is present.
  static bool Installed();

  // Opens an existing database; Connect may carry ";PWD=..." (SQLite files
  // have no password: it is not checked). A file that is not a database
  // raises.
  std::unique_ptr<TDatabase> OpenDatabase(const std::string& name, bool readOnly = false,
                                          const std::string& connect = "");
  // Creates a new database; an existing file is never replaced. The file
  // takes Name when the database closes (see TDatabase).
  std::unique_ptr<TDatabase> CreateDatabase(const std::string& name, const std::string& locale,
                                            int options = 0);

 private:
  std::string progId_;
};

}  // namespace kvt::dao
