/*
 * Maps a small DAO-style object model onto SQLite calls: field types become declared column types,
 * and a recordset turns those declarations back into conversion rules. An engine opens or creates
 * a file and hands its SQLite handle to a database object, which its table list and recordsets use
 * for their statements. A record passes from AddNew through SetField to Update, which converts and
 * binds the values, has the database open or renew a transaction, and then runs the prepared
 * insert. The transaction flags in the database decide what Close commits or rolls back, and
 * whether a newly created file is kept.
 */
#include "DAOEngine.h"

#include <sqlite3.h>

#include <cmath>
#include <map>
#include <mutex>

#include "korvanta/CodePages.h"
#include "korvanta/SQLiteDataSet.h"
#include "TargetValues.h"

namespace kvt::dao {

namespace {

// Records per transaction: large enough that a million rows take seconds,
// small enough that a failing disk loses little of what was posted.
constexpr int kRecordsPerTransaction = 100000;

// A column whose declaration names no type takes every value as it comes.
constexpr int kAnyType = 0;

std::string QuoteIdentifier(std::string_view name) { return SQLiteQuoteIdentifier(name); }

// UTF-8 input is passed through as it is; other code pages are converted.
std::string ToUtf8(std::string_view text, int codePage) {
  return codePage == CP_UTF8 ? std::string(text) : ConvertCodePage(text, codePage, CP_UTF8);
}

// SQLite reserves this prefix for its own tables, such as sqlite_sequence, and they appear in
// sqlite_master beside the user's.
bool IsSystemTableName(std::string_view name) {
  return name.size() >= 7 && SameText(name.substr(0, 7), "sqlite_");
}

// The DAO type and integer range a declared column type stands for.
void ColumnTypeOfDeclared(const char* declared, int& type, std::int64_t& min, std::int64_t& max) {
  // A missing declaration counts as an empty one. The size is cut off before comparing, so "Text
  // (30)" becomes "TEXT"; without a parenthesis, find returns npos and substr keeps the whole
  // text.
  std::string base = UpperCase(Trim(declared ? declared : ""));
  base = Trim(base.substr(0, base.find('(')));
  // These three names are handled here because they carry a range narrower than 64 bits. The other
  // types leave min and max as the caller set them, which for a Column is the full 64-bit range.
  if (base == "BYTE") {
    type = dbByte;
    min = 0;
    max = 255;
    return;
  }
  if (base == "SHORT") {
    type = dbInteger;
    min = -32768;
    max = 32767;
    return;
  }
  if (base == "LONG") {
    type = dbLong;
    min = -2147483648LL;
    max = 2147483647LL;
    return;
  }
  // ftUnknown has to be caught before the mapping, since DAOTypeOfFieldType would turn it into
  // dbText and the column would lose its untyped handling.
  TFieldType ft = SQLiteDeclaredFieldType(declared);
  type = ft == ftUnknown ? kAnyType : DAOTypeOfFieldType(ft);
}

// Guards the map below; hold it for each lookup or change.
std::mutex gEnginesMutex;
// Holds weak pointers, so being listed here does not keep an engine alive. The map is built at
// first use, which avoids depending on the order of static initialisation.
std::map<std::string, std::weak_ptr<TDBEngine>>& Engines() {
  static std::map<std::string, std::weak_ptr<TDBEngine>> engines;
  return engines;
}

}  // namespace

int DAOTypeOfFieldType(TFieldType type) {
  switch (type) {
    case ftSmallint: return dbInteger;
    // A word reaches 65535, beyond the engine's 16-bit Integer.
    case ftWord: return dbLong;
    case ftInteger: case ftAutoInc: return dbLong;
    case ftLargeint: return dbBigInt;
    case ftBoolean: return dbBoolean;
    case ftFloat: case ftBCD: case ftFMTBcd: return dbDouble;
    case ftCurrency: return dbCurrency;
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: return dbDate;
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle:
    case ftDBaseOle: case ftOraBlob:
      return dbLongBinary;
    case ftTypedBinary: return dbBinary;
    case ftMemo: case ftFmtMemo: case ftOraClob: case ftVariant: return dbMemo;
    case ftGuid: return dbGUID;
    default: return dbText;  // ftUnknown, strings, ftCursor and the rest
  }
}

// The names written here are read back by ColumnTypeOfDeclared when a recordset opens, so a change
// must be made on both sides. Size counts for dbBinary and text alone: dbText with 30 gives
// TEXT(30), with 0 TEXT(255), while dbLong ignores it.
std::string DeclaredType(int daoType, int size) {
  switch (daoType) {
    case dbBoolean: return "BIT";
    case dbByte: return "BYTE";
    case dbInteger: return "SHORT";
    case dbLong: return "LONG";
    case dbCurrency: return "CURRENCY";
    case dbSingle: return "SINGLE";
    case dbDouble: return "DOUBLE";
    case dbDate: return "DATETIME";
    case dbBinary: return size > 0 ? "BINARY(" + IntToStr(size) + ")" : "BINARY";
    case dbLongBinary: return "LONGBINARY";
    case dbMemo: return "LONGTEXT";
    case dbGUID: return "GUID";
    case dbBigInt: return "BIGINT";
    case dbText:
    default:
      // A text field without a size holds the engine's longest text.
      return "TEXT(" + IntToStr(size > 0 ? size : 255) + ")";
  }
}

// --------------------------------------------------------------- TableDefs

void TTableDefs::Refresh() {
  // loaded_ is set at the very end, so a listing that fails midway is read again at the next
  // request.
  items_.clear();
  sqlite3_stmt* stmt = nullptr;
  const char* sql =
      "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name COLLATE NOCASE";
  if (sqlite3_prepare_v2(db_.Handle(), sql, -1, &stmt, nullptr) != SQLITE_OK)
    db_.Fail("Cannot list the tables of '" + db_.Name() + "'");
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    // SQLite's text pointer is valid just until the next step or finalize, so the name is copied
    // at once.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    std::string name = Utf8ToAnsi(p ? p : "");
    items_.emplace_back(name, IsSystemTableName(name) ? dbSystemObject : 0);
  }
  sqlite3_finalize(stmt);
  // The loop also ends on an error; SQLITE_DONE alone means the list is complete. The statement is
  // finalized first because Fail throws.
  if (rc != SQLITE_DONE) db_.Fail("Cannot list the tables of '" + db_.Name() + "'");
  loaded_ = true;
}

int TTableDefs::Count() {
  if (!loaded_) Refresh();
  return static_cast<int>(items_.size());
}

// The reference points into items_, which Refresh rebuilds: do not keep it across Delete or Append
// followed by another access to the collection.
TTableDef& TTableDefs::Item(int index) {
  if (!loaded_) Refresh();
  if (index < 0 || index >= static_cast<int>(items_.size()))
    throw EDAOError("Item not found in this collection.");
  return items_[static_cast<std::size_t>(index)];
}

// Count loads the list if needed, which makes the direct indexing below valid. The DROP uses the
// name as stored, not the caller's spelling, and the list is then marked stale.
void TTableDefs::Delete(const std::string& name) {
  for (int i = 0; i < Count(); ++i) {
    if (!SameText(items_[static_cast<std::size_t>(i)].Name(), name)) continue;
    db_.Exec("DROP TABLE " + QuoteIdentifier(AnsiToUtf8(items_[static_cast<std::size_t>(i)].Name())));
    loaded_ = false;
    return;
  }
  throw EDAOError("Item not found in this collection.");
}

// Builds one CREATE TABLE statement. A required dbLong field ID and a dbText field Name of size 30
// give the columns ID LONG NOT NULL and Name TEXT(30). Field names are read in the database's text
// code page, the table name in ANSI, so SetTextCodePage must come before this call to affect them.
void TTableDefs::Append(const TTableDef& def) {
  if (def.Fields().empty())
    throw EDAOError("The table '" + def.Name() + "' must have at least one field.");
  std::string sql = "CREATE TABLE " + QuoteIdentifier(AnsiToUtf8(def.Name())) + " (";
  bool first = true;
  for (const TDAOField& f : def.Fields()) {
    if (!first) sql += ", ";
    first = false;
    sql += QuoteIdentifier(ToUtf8(f.Name, db_.TextCodePage()));
    sql += ' ';
    sql += DeclaredType(f.Type, f.Size);
    if (f.Required) sql += " NOT NULL";
  }
  sql += ")";
  db_.Exec(sql);
  loaded_ = false;
}

// --------------------------------------------------------------- Recordset

TRecordset::TRecordset(TDatabase& db, const std::string& tableName) : db_(db), table_(tableName) {
  // table_info yields no rows for an unknown table instead of an error, hence the test for empty
  // columns_ further down. Result column 1 is the name and 2 the declared type; names stay in
  // UTF-8 as SQLite returns them.
  sqlite3_stmt* info = nullptr;
  std::string sql = "PRAGMA table_info(" + QuoteIdentifier(AnsiToUtf8(tableName)) + ")";
  if (sqlite3_prepare_v2(db_.Handle(), sql.c_str(), -1, &info, nullptr) != SQLITE_OK)
    db_.Fail("Cannot open table '" + tableName + "'");
  while (sqlite3_step(info) == SQLITE_ROW) {
    Column c;
    auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
    auto* decl = reinterpret_cast<const char*>(sqlite3_column_text(info, 2));
    c.name = name ? name : "";
    ColumnTypeOfDeclared(decl, c.type, c.min, c.max);
    columns_.push_back(c);
  }
  sqlite3_finalize(info);
  if (columns_.empty())
    throw EDAOError("The database '" + db_.Name() + "' has no table '" + tableName + "'");
  // The insert names all columns in table order, so parameter i + 1 belongs to columns_[i]; three
  // columns give "?, ?, ?". It is prepared once and reused for each record.
  std::string insert = "INSERT INTO " + QuoteIdentifier(AnsiToUtf8(tableName)) + " (";
  std::string params;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    insert += (i ? ", " : "") + QuoteIdentifier(columns_[i].name);
    params += i ? ", ?" : "?";
  }
  insert += ") VALUES (" + params + ")";
  if (sqlite3_prepare_v2(db_.Handle(), insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK)
    db_.Fail("Cannot open table '" + tableName + "'");
  values_.assign(columns_.size(), Variant::Null());
}

TRecordset::~TRecordset() { sqlite3_finalize(insert_); }

// A null insert_ is the closed state that AddNew tests for, and finalizing null does nothing, so
// Close may be repeated and the destructor may follow it.
void TRecordset::Close() {
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  editing_ = false;
}

// Fields not assigned afterwards are stored as NULL. Calling this again before Update drops the
// values set so far.
void TRecordset::AddNew() {
  if (!insert_) throw EDAOError("Operation is not allowed when the object is closed.");
  for (Variant& v : values_) v = Variant::Null();
  editing_ = true;
}

// The value is just kept here; conversion and range errors appear at Update.
void TRecordset::SetField(int index, Variant value) {
  if (index < 0 || index >= FieldCount()) throw EDAOError("Item not found in this collection.");
  if (!editing_) throw EDAOError("Update or CancelUpdate without AddNew or Edit.");
  values_[static_cast<std::size_t>(index)] = std::move(value);
}

void TRecordset::Bind(int index, const Column& column, const Variant& value) {
  using namespace targets;
  // SQLite numbers parameters from 1.
  const int slot = index + 1;
  auto fail = [&](const char* what) {
    throw EDAOError(std::string(what) + ": field '" + Utf8ToAnsi(column.name) +
                    "' cannot take the value '" + value.ToString() + "'");
  };
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which lets scratch_ be reused for the next
  // field. An empty string still has a non-null data pointer, so it is stored as empty text and
  // not as NULL.
  auto bindText = [&](std::string text) {
    scratch_ = std::move(text);
    sqlite3_bind_text(insert_, slot, scratch_.data(), static_cast<int>(scratch_.size()),
                      SQLITE_TRANSIENT);
  };
  // A NULL for a required column is not refused here but by its NOT NULL constraint when the
  // insert runs.
  if (value.IsNull() || value.IsEmpty()) {
    sqlite3_bind_null(insert_, slot);
    return;
  }
  const TVarType kind = value.VarType();
  int type = column.type;
  if (type == kAnyType) {
    // No declared type: the value is stored as what it is.
    type = kind == varBytes ? dbLongBinary
           : kind == varInteger || kind == varBoolean ? dbBigInt
           : kind == varDouble || kind == varCurrency ? dbDouble
           : kind == varDate ? dbDate
                             : dbText;
  }
  switch (type) {
    case dbBoolean: {
      bool b;
      if (!ValueToBoolean(value, b)) fail("Data type conversion error");
      sqlite3_bind_int(insert_, slot, b ? 1 : 0);
      return;
    }
    case dbByte: case dbInteger: case dbLong: case dbBigInt: {
      std::int64_t i;
      if (!ValueToInt64(value, i)) {
        // The engine rounds a fraction to the nearest whole number.
        double d;
        if (!ValueToDouble(value, d)) fail("Data type conversion error");
        // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
        // 4.
        d = std::nearbyint(d);
        // The bound lies just below 2^63, past which the cast would be undefined. Writing the test
        // negated also refuses NaN, for which the comparison is false.
        if (!(std::fabs(d) < 9.2e18)) fail("Numeric field overflow");
        i = static_cast<std::int64_t>(d);
      }
      // The range is checked after rounding: for a BYTE column 255.4 becomes 255 and passes, while
      // 255.6 becomes 256 and is refused.
      if (i < column.min || i > column.max) fail("Numeric field overflow");
      sqlite3_bind_int64(insert_, slot, i);
      return;
    }
    case dbCurrency: case dbSingle: case dbDouble: {
      double d;
      if (!ValueToDouble(value, d)) fail("Data type conversion error");
      sqlite3_bind_double(insert_, slot, d);
      return;
    }
    case dbDate: {
      TDateTime t;
      if (!ValueToDateTime(value, t)) fail("Data type conversion error");
      bindText(ISODateTime(t));
      return;
    }
    case dbBinary: case dbLongBinary: {
      scratch_ = ValueToText(value);
      sqlite3_bind_blob(insert_, slot, scratch_.data(), static_cast<int>(scratch_.size()),
                        SQLITE_TRANSIENT);
      return;
    }
    default:
      // Text, Memo, GUID: the text in UTF-8.
      bindText(ToUtf8(ValueToText(value), db_.TextCodePage()));
      return;
  }
}

// editing_ is cleared first, so after a failed Update the record must be started again with
// AddNew. The reset has to precede the binding, because SQLite refuses to bind to a statement that
// has been stepped and not reset.
void TRecordset::Update() {
  if (!editing_) throw EDAOError("Update or CancelUpdate without AddNew or Edit.");
  editing_ = false;
  sqlite3_reset(insert_);
  sqlite3_clear_bindings(insert_);
  for (std::size_t i = 0; i < columns_.size(); ++i)
    Bind(static_cast<int>(i), columns_[i], values_[i]);
  // Comes after the binding, so a value that cannot be converted neither opens a transaction nor
  // counts as a record, and before the step, so that the insert runs inside the transaction.
  db_.RecordPosted();
  if (sqlite3_step(insert_) != SQLITE_DONE) {
    // The message is copied before further SQLite calls can replace it.
    std::string message = Utf8ToAnsi(sqlite3_errmsg(db_.Handle()));
    sqlite3_reset(insert_);
    throw EDAOError("Cannot add the record to table '" + table_ + "': " + message);
  }
}

// ---------------------------------------------------------------- Database

TDatabase::TDatabase(sqlite3* handle, std::string name, int textCodePage,
                     std::unique_ptr<TOutputFileStream> newFile)
    : db_(handle),
      name_(std::move(name)),
      textCodePage_(textCodePage),
      tableDefs_(*this),
      newFile_(std::move(newFile)) {}

// A commit that fails here goes unreported; callers that need to know must call Close themselves.
TDatabase::~TDatabase() {
  try {
    Close();
  } catch (const std::exception&) {
    // Closing after an error: the first error is the one reported.
  }
}

// SQLite's message describes the latest call on the connection, so call this straight after the
// one that failed.
void TDatabase::Fail(const std::string& context) const {
  throw EDAOError(context + ": " + Utf8ToAnsi(db_ ? sqlite3_errmsg(db_) : "not open"));
}

// SQLite allocates the error text, so it is copied and freed before the throw; the connection's
// message stands in when there is none.
void TDatabase::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = Utf8ToAnsi(error ? error : sqlite3_errmsg(db_));
    sqlite3_free(error);
    throw EDAOError("Database '" + name_ + "': " + message);
  }
}

// Runs before each insert. Record 100001 finds the count at 100000, commits those, begins a new
// transaction and becomes its first record. A transaction from BeginTrans is not split this way,
// since Rollback must be able to undo all of it.
void TDatabase::RecordPosted() {
  if (inTransaction_ && !explicit_ && uncommitted_ >= kRecordsPerTransaction) Commit();
  if (!inTransaction_) {
    Exec("BEGIN");
    inTransaction_ = true;
  }
  ++uncommitted_;
}

// Does nothing without an open transaction, so callers need not check first.
void TDatabase::Commit() {
  if (!inTransaction_) return;
  inTransaction_ = false;
  explicit_ = false;
  uncommitted_ = 0;
  Exec("COMMIT");
}

// Records posted earlier are committed first, which puts them beyond the reach of a later
// Rollback. SQLite does not nest BEGIN, so a second call likewise commits what the first began.
void TDatabase::BeginTrans() {
  Commit();
  Exec("BEGIN");
  inTransaction_ = true;
  explicit_ = true;
}

void TDatabase::CommitTrans() {
  // A transaction opened by RecordPosted does not count: explicit_ is set by BeginTrans alone.
  if (!explicit_) throw EDAOError("CommitTrans without BeginTrans.");
  Commit();
}

void TDatabase::Rollback() {
  if (!explicit_) throw EDAOError("Rollback without BeginTrans.");
  inTransaction_ = false;
  explicit_ = false;
  uncommitted_ = 0;
  Exec("ROLLBACK");
}

std::unique_ptr<TRecordset> TDatabase::OpenRecordset(const std::string& name, int type) {
  if (type != dbOpenTable) throw EDAOError("Only table-type recordsets are supported.");
  return std::make_unique<TRecordset>(*this, name);
}

// A null db_ marks the database as closed, so the destructor can call this again without effect.
void TDatabase::Close() {
  if (!db_) return;
  // Work begun with BeginTrans and not committed (the export failed) is
  // undone; records posted outside it stay.
  std::string failure;
  // Must be read before Rollback, which clears explicit_.
  const bool undone = explicit_;
  try {
    if (explicit_) Rollback();
    else Commit();
  } catch (const std::exception& e) {
    // The error is held back so that the handle is still closed and the new file still dealt with.
    failure = e.what();
  }
  // The connection is closed before the working file is committed or discarded. The v2 form
  // accepts statements not yet finalized and frees the connection once the last of them is.
  sqlite3_close_v2(db_);
  db_ = nullptr;
  if (newFile_) {
    std::unique_ptr<TOutputFileStream> file = std::move(newFile_);
    // A new file is kept just when the final commit succeeded. After a rollback or a failed commit
    // it is discarded, but only the failed commit raises below.
    if (undone || !failure.empty()) file->Discard();
    else file->Commit();
  }
  if (!failure.empty() && !undone) throw EDAOError(failure);
}

// ------------------------------------------------------------------ Engine

std::shared_ptr<TDBEngine> TDBEngine::Create(const std::string& progId) {
  if (!Installed() || (progId != "DAO.DBEngine.35" && progId != "DAO.DBEngine.36"))
    return nullptr;
  auto engine = std::make_shared<TDBEngine>(progId);
  std::lock_guard lock(gEnginesMutex);
  // A later engine with the same identifier takes over the entry; the earlier one lives on with
  // its holders, but Running no longer finds it.
  Engines()[progId] = engine;
  return engine;
}

std::shared_ptr<TDBEngine> TDBEngine::Running(const std::string& progId) {
  std::lock_guard lock(gEnginesMutex);
  auto it = Engines().find(progId);
  // lock() gives nullptr once the last holder has let the engine go, even though its entry remains
  // in the map.
  return it == Engines().end() ? nullptr : it->second.lock();
}

bool TDBEngine::Installed() { return sqlite3_initialize() == SQLITE_OK; }

std::unique_ptr<TDatabase> TDBEngine::OpenDatabase(const std::string& name, bool readOnly,
                                                   const std::string& /*connect*/) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error. NOMUTEX drops SQLite's own locking of
  // the connection, so two threads must not use one database at the same time.
  int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc == SQLITE_OK) {
    // Opening is lazy: reading the schema tells whether the file is a database.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails; it carries the message and must
    // still be closed. It is null when memory ran out.
    std::string message = Utf8ToAnsi(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close_v2(db);
    throw EDAOError("Cannot open database '" + name + "': " + message);
  }
  return std::make_unique<TDatabase>(db, name, AnsiCodePage());
}

std::unique_ptr<TDatabase> TDBEngine::CreateDatabase(const std::string& name,
                                                     const std::string& /*locale*/,
                                                     int /*options*/) {
  // The engine never replaces a file: one it could not open is the user's.
  if (FileExists(name)) throw EDAOError("Database '" + name + "' already exists.");
  auto file = std::make_unique<TOutputFileStream>(name);
  sqlite3* db = nullptr;
  // SQLite works on the temporary name, while the database object below gets the final name for
  // its messages and takes ownership of the file.
  int rc = sqlite3_open_v2(file->WorkingName().c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string message = Utf8ToAnsi(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close_v2(db);
    throw EDAOError("Cannot create database '" + name + "': " + message);
  }
  return std::make_unique<TDatabase>(db, name, AnsiCodePage(), std::move(file));
}

}  // namespace kvt::dao
