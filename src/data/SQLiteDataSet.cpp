// Datasets over SQLite files.
//
// One prepared statement is stepped forward; going back (First after a walk,
// a bookmark behind the cursor) resets it and steps again. Nothing of earlier
// rows is kept, so a walk over any number of rows runs in constant memory.
// The file is always opened read-only: a dataset never creates or changes a
// database. Reading is one read transaction from the first read until the
// walk reaches the end or the cursor is released, so a writer on the file
// meanwhile neither changes what a run reads nor fails it (it is waited for,
// up to the busy timeout).
#include "korvanta/SQLiteDataSet.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <string_view>

#include "SqlText.h"
#include "korvanta/CodePages.h"

namespace kvt {

namespace {

// Julian day number of 30 December 1899, the day 0 of TDateTime, and of
// 1 January 0001, below which no Julian day number of a real date lies.
constexpr double kJulianDayOfZeroDate = 2415018.5;
constexpr double kJulianDayOfYearOne = 1721425.5;

// Text columns without a declared length (query expressions) get the usual
// default length of string fields.
constexpr int kDefaultStringSize = 255;

struct ColumnType {
  TFieldType Type = ftUnknown;  // ftUnknown: take the type of the first value
  int Size = 0;
  int Precision = 0;
};

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// "DECIMAL ( 10, 2 )" -> base "DECIMAL", args {10, 2}.
void SplitDeclaredType(std::string_view decl, std::string& base, std::vector<int>& args) {
  std::string upper = UpperCase(Trim(decl));
  auto paren = upper.find('(');
  std::string head = upper.substr(0, paren);
  // Collapse runs of blanks so that "DOUBLE   PRECISION" is one name.
  base.clear();
  for (char c : head) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!base.empty() && base.back() != ' ') base += ' ';
    } else {
      base += c;
    }
  }
  if (!base.empty() && base.back() == ' ') base.pop_back();
  args.clear();
  if (paren == std::string::npos) return;
  auto close = upper.find(')', paren);
  std::string inner = upper.substr(paren + 1, close == std::string::npos ? std::string::npos
                                                                         : close - paren - 1);
  std::size_t start = 0;
  while (start <= inner.size()) {
    auto comma = inner.find(',', start);
    std::string part = Trim(inner.substr(start, comma == std::string::npos ? std::string::npos
                                                                           : comma - start));
    std::int64_t n = 0;
    args.push_back(TryStrToInt64(part, n) && n >= 0 && n <= 1000000000 ? static_cast<int>(n) : -1);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

ColumnType MapDeclaredType(const char* declared) {
  ColumnType t;
  if (!declared || !*declared) return t;
  std::string base;
  std::vector<int> args;
  SplitDeclaredType(declared, base, args);
  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (base == n) return true;
    return false;
  };
  const int n = !args.empty() ? args[0] : -1;
  if (is({"INTEGER", "INT", "MEDIUMINT", "INT4", "LONG"})) {
    t.Type = ftInteger;
  } else if (is({"SMALLINT", "TINYINT", "INT2", "SHORT", "BYTE"})) {
    t.Type = ftSmallint;
  } else if (is({"BIGINT", "INT8", "UNSIGNED BIG INT"})) {
    t.Type = ftLargeint;
  } else if (is({"REAL", "DOUBLE", "DOUBLE PRECISION", "FLOAT", "SINGLE"})) {
    t.Type = ftFloat;
  } else if (is({"NUMERIC", "DECIMAL"})) {
    if (n > 0) {
      t.Type = ftBCD;
      t.Precision = n;
      t.Size = args.size() > 1 && args[1] >= 0 ? args[1] : 0;
    } else {
      t.Type = ftFloat;  // no digits declared: any number, held as a float
    }
  } else if (is({"MONEY", "CURRENCY", "SMALLMONEY"})) {
    t.Type = ftCurrency;
  } else if (is({"BOOLEAN", "BOOL", "BIT", "YESNO"})) {
    t.Type = ftBoolean;
  } else if (is({"DATE"})) {
    t.Type = ftDate;
  } else if (is({"TIME"})) {
    t.Type = ftTime;
  } else if (is({"DATETIME", "TIMESTAMP"})) {
    t.Type = ftDateTime;
  } else if (is({"CHAR", "VARCHAR", "CHARACTER", "NCHAR", "NVARCHAR", "VARCHAR2", "NVARCHAR2",
                 "VARYING CHARACTER", "CHARACTER VARYING", "NATIVE CHARACTER"})) {
    // Without a length the column holds texts of any length: a memo loses nothing.
    if (n > 0) {
      t.Type = ftString;
      t.Size = n;
    } else {
      t.Type = ftMemo;
    }
  } else if (is({"TEXT"}) && n > 0) {
    // TEXT(n) is a text of at most n characters, as the desktop-database
    // target declares its Text fields.
    t.Type = ftString;
    t.Size = n;
  } else if (is({"TEXT", "MEMO", "CLOB", "LONGTEXT", "MEDIUMTEXT", "NTEXT"})) {
    t.Type = ftMemo;
  } else if (is({"BLOB", "LONGBINARY"})) {
    t.Type = ftBlob;
  } else if (is({"BINARY", "VARBINARY"})) {
    t.Type = ftTypedBinary;
    t.Size = n > 0 ? n : 0;
  } else if (is({"GUID"})) {
    t.Type = ftGuid;
    t.Size = 38;
  } else if (is({"PICTURE", "IMAGE", "GRAPHIC"})) {
    t.Type = ftGraphic;
  } else if (Contains(base, "INT")) {
    // SQLite's own affinity rules for the names above do not list.
    t.Type = ftLargeint;
  } else if (Contains(base, "CHAR") || Contains(base, "CLOB") || Contains(base, "TEXT")) {
    t.Type = n > 0 ? ftString : ftMemo;
    t.Size = n > 0 ? n : 0;
  } else if (Contains(base, "BLOB")) {
    t.Type = ftBlob;
  } else if (Contains(base, "REAL") || Contains(base, "FLOA") || Contains(base, "DOUB")) {
    t.Type = ftFloat;
  }
  return t;
}

}  // namespace

TFieldType SQLiteDeclaredFieldType(const char* declared, int* size) {
  ColumnType t = MapDeclaredType(declared);
  if (size) *size = t.Size;
  return t.Type;
}

namespace {

ColumnType TypeOfValue(sqlite3_stmt* stmt, int column, bool hasRow) {
  ColumnType t;
  switch (hasRow ? sqlite3_column_type(stmt, column) : SQLITE_NULL) {
    case SQLITE_INTEGER: t.Type = ftLargeint; break;
    case SQLITE_FLOAT: t.Type = ftFloat; break;
    case SQLITE_BLOB: t.Type = ftBlob; break;
    default:
      t.Type = ftString;
      t.Size = kDefaultStringSize;
      break;
  }
  return t;
}

std::string_view CellText(sqlite3_value* cell) {
  auto* p = reinterpret_cast<const char*>(sqlite3_value_text(cell));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(cell)))
           : std::string_view();
}

// The values below are read into the value the field held in the record
// before: a text or a blob goes into the storage it already has.
void ReadBytes(sqlite3_value* cell, Variant& value) {
  const void* p = sqlite3_value_blob(cell);
  auto n = static_cast<std::size_t>(sqlite3_value_bytes(cell));
  std::string& bytes = value.TextStorage(varBytes);
  if (p)
    bytes.assign(static_cast<const char*>(p), n);
  else
    bytes.clear();
}

// A number that is not what the column promises stays a text, so nothing is
// lost; the field's conversions decide what to make of it.
void ReadText(sqlite3_value* cell, Variant& value) {
  Utf8ToAnsiTo(CellText(cell), value.TextStorage());
}

// SQLite's own number syntax: "." as decimal separator, whatever the settings.
bool ParseNumber(std::string_view text, double& value) {
  static const TFormatSettings plain{};
  return TryStrToFloat(text, value, plain);
}

void ReadInteger(sqlite3_value* cell, int storage, Variant& value) {
  if (storage == SQLITE_INTEGER) {
    value = Variant(static_cast<std::int64_t>(sqlite3_value_int64(cell)));
  } else if (storage == SQLITE_FLOAT) {
    double d = sqlite3_value_double(cell);
    if (d == static_cast<double>(static_cast<std::int64_t>(d)))
      value = Variant(static_cast<std::int64_t>(d));
    else
      value = Variant(d);
  } else if (storage == SQLITE_TEXT) {
    std::int64_t i;
    double d;
    if (TryStrToInt64(CellText(cell), i))
      value = Variant(i);
    else if (ParseNumber(CellText(cell), d))
      value = Variant(d);
    else
      ReadText(cell, value);
  } else {
    ReadBytes(cell, value);
  }
}

bool ReadDouble(sqlite3_value* cell, int storage, double& value) {
  if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
    value = sqlite3_value_double(cell);
    return true;
  }
  return storage == SQLITE_TEXT && ParseNumber(CellText(cell), value);
}

void ReadBoolean(sqlite3_value* cell, int storage, Variant& value) {
  if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
    value = Variant(sqlite3_value_double(cell) != 0);
    return;
  }
  std::string s = LowerCase(Trim(CellText(cell)));
  for (const char* t : {"true", "t", "yes", "y", "1", "on"})
    if (s == t) {
      value = Variant(true);
      return;
    }
  for (const char* f : {"false", "f", "no", "n", "0", "off"})
    if (s == f) {
      value = Variant(false);
      return;
    }
  if (storage == SQLITE_BLOB)
    ReadBytes(cell, value);
  else
    ReadText(cell, value);
}

void ReadDateTime(sqlite3_value* cell, int storage, TFieldType type, Variant& value) {
  if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
    double d = sqlite3_value_double(cell);
    // A number as large as a Julian day number (SQLite's julianday()) is one:
    // as a day count from 1899 it would lie beyond the year 6600.
    if (type != ftTime && d >= kJulianDayOfYearOne) d -= kJulianDayOfZeroDate;
    value = Variant::Date(d);
  } else if (storage == SQLITE_TEXT) {
    TDateTime d;
    if (TryISOToDateTime(CellText(cell), d))
      value = Variant::Date(d);
    else
      ReadText(cell, value);
  } else {
    ReadBytes(cell, value);
  }
}

bool OnlyBlanksAndSemicolons(const char* s) {
  for (; s && *s; ++s)
    if (!std::isspace(static_cast<unsigned char>(*s)) && *s != ';') return false;
  return true;
}

}  // namespace

std::string SQLiteQuoteIdentifier(std::string_view name) { return sqltext::QuoteIdentifier(name); }

// ---------------------------------------------------------- TSQLiteDataSet

const TClassInfo* TSQLiteDataSet::StaticClassInfo() {
  static const TClassInfo info{
      "TSQLiteDataSet",
      TDataSet::StaticClassInfo(),
      {PropStr<TSQLiteDataSet>("DatabaseName", &TSQLiteDataSet::DatabaseName,
                               &TSQLiteDataSet::SetDatabaseName)}};
  return &info;
}

TSQLiteDataSet::TSQLiteDataSet(TComponent* owner) : TDataSet(owner) {}

TSQLiteDataSet::~TSQLiteDataSet() { Close(); }

// Another file is another set of records: an open dataset closes first.
void TSQLiteDataSet::SetDatabaseName(const std::string& v) {
  if (v == databaseName_) return;
  Close();
  databaseName_ = v;
}

void TSQLiteDataSet::Fail(const std::string& context) const {
  const char* message = db_ ? sqlite3_errmsg(db_) : "out of memory";
  throw EDatabaseError(context + ": " + Utf8ToAnsi(message));
}

void TSQLiteDataSet::OpenCursor() {
  if (databaseName_.empty()) throw EDatabaseError("No database name given");
  std::string sql = AnsiToUtf8(SelectText());
  // A dataset is used by one thread: the connection's own mutex would only be
  // taken and released around every column read.
  if (sqlite3_open_v2(databaseName_.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    Fail("Cannot open database '" + databaseName_ + "'");
  // A writer that holds the file for a moment is waited for, not an error.
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size() + 1), &stmt_, &tail) !=
      SQLITE_OK)
    Fail("Cannot open dataset on '" + databaseName_ + "'");
  if (!stmt_) throw EDatabaseError("The query is empty");
  if (!OnlyBlanksAndSemicolons(tail)) {
    // Only one statement runs: refuse rather than leave the rest unrun, unless
    // what follows is only comments.
    sqlite3_stmt* next = nullptr;
    int rc = sqlite3_prepare_v2(db_, tail, -1, &next, nullptr);
    sqlite3_finalize(next);
    if (rc != SQLITE_OK) Fail("Cannot open dataset on '" + databaseName_ + "'");
    if (next) throw EDatabaseError("The query holds more than one statement");
  }
  const int columns = sqlite3_column_count(stmt_) - HiddenColumns();
  if (columns <= 0) throw EDatabaseError("The query returns no records");

  pos_ = -1;
  atEnd_ = false;
  recordCount_ = -1;
  std::vector<ColumnType> types(static_cast<std::size_t>(columns));
  bool needFirstRow = false;
  for (int i = 0; i < columns; ++i) {
    types[i] = MapDeclaredType(sqlite3_column_decltype(stmt_, i));
    if (types[i].Type == ftUnknown) needFirstRow = true;
  }
  if (needFirstRow) {
    // Expressions have no declared type: the first value tells. The row
    // stepped onto is the first record, so this costs no extra step.
    Step();
    for (int i = 0; i < columns; ++i)
      if (types[i].Type == ftUnknown) types[i] = TypeOfValue(stmt_, i, !atEnd_);
  }
  for (int i = 0; i < columns; ++i) {
    TFieldDef def;
    const char* name = sqlite3_column_name(stmt_, i);
    def.Name = name ? Utf8ToAnsi(name) : "Column" + std::to_string(i + 1);
    def.DataType = types[i].Type;
    def.Size = types[i].Size;
    def.Precision = types[i].Precision;
    // A column of a table declared NOT NULL gives a required field.
    const char* dbName = sqlite3_column_database_name(stmt_, i);
    const char* table = sqlite3_column_table_name(stmt_, i);
    const char* origin = sqlite3_column_origin_name(stmt_, i);
    int notNull = 0;
    if (table && origin &&
        sqlite3_table_column_metadata(db_, dbName, table, origin, nullptr, nullptr, &notNull,
                                      nullptr, nullptr) == SQLITE_OK)
      def.Required = notNull != 0;
    TField* field = AddField(def);
    // A column no table holds (an expression) cannot be written back.
    if (!table) field->SetReadOnly(true);
  }
}

void TSQLiteDataSet::CloseCursor() {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  EndRead();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  pos_ = -1;
  atEnd_ = false;
  recordCount_ = -1;
}

// The count and the walk up to the end read one state of the file: another
// connection's commit in between would change the rows under a run that has
// counted them. The read ends before the dataset's own edits (ReleaseCursor),
// which it would otherwise keep from being written.
void TSQLiteDataSet::BeginRead() {
  if (!sqlite3_get_autocommit(db_)) return;
  if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail("Cannot read from database '" + databaseName_ + "'");
}

void TSQLiteDataSet::EndRead() {
  if (!db_ || sqlite3_get_autocommit(db_)) return;
  if (stmt_) sqlite3_reset(stmt_);
  // A read has nothing to commit; should COMMIT fail, ROLLBACK ends it all the same.
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TSQLiteDataSet::Step() {
  BeginRead();
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    ++pos_;
  } else if (rc == SQLITE_DONE) {
    atEnd_ = true;
    // The walk has counted the records for free.
    if (recordCount_ < 0) recordCount_ = static_cast<int>(pos_ + 1);
    // Read to the end: nothing more of this state is wanted, and writers
    // need not wait for a dataset that only sits at its end.
    EndRead();
  } else {
    Fail("Cannot read from database '" + databaseName_ + "'");
  }
}

std::int64_t TSQLiteDataSet::CurrentInt64(int column) const {
  if (!stmt_ || atEnd_ || pos_ < 0) throw EDatabaseError("No current record");
  return sqlite3_column_int64(stmt_, column);
}

void TSQLiteDataSet::ReleaseCursor() {
  if (stmt_) Restart();
  EndRead();
  recordCount_ = -1;
}

void TSQLiteDataSet::Restart() {
  sqlite3_reset(stmt_);
  pos_ = -1;
  atEnd_ = false;
}

// A refresh reads the file as it is now.
void TSQLiteDataSet::InternalRefresh() {
  if (stmt_) Restart();
  EndRead();
  recordCount_ = -1;
}

bool TSQLiteDataSet::MoveTo(std::int64_t index) {
  if (!stmt_ || index < 0) return false;
  if (recordCount_ >= 0 && index >= recordCount_) return false;
  if (index == pos_ && !atEnd_) return true;
  if (index < pos_ || atEnd_) Restart();
  while (pos_ < index) {
    Step();
    if (atEnd_) return false;
  }
  return true;
}

Variant TSQLiteDataSet::ReadField(int fieldNo) {
  Variant value;
  ReadFieldInto(fieldNo, value);
  return value;
}

void TSQLiteDataSet::ReadFieldInto(int fieldNo, Variant& value) {
  // The column's value as the statement holds it, valid until the next step:
  // its type and content are read without going through the statement again.
  sqlite3_value* cell =
      !stmt_ || atEnd_ || pos_ < 0 ? nullptr : sqlite3_column_value(stmt_, fieldNo);
  const int storage = cell ? sqlite3_value_type(cell) : SQLITE_NULL;
  if (storage == SQLITE_NULL) {
    value = Variant::Null();
    return;
  }
  const TFieldType type = Fields(fieldNo)->DataType();
  double d;
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return ReadInteger(cell, storage, value);
    case ftFloat:
    case ftBCD:
      if (ReadDouble(cell, storage, d)) {
        value = Variant(d);
        return;
      }
      break;
    case ftCurrency:
      if (ReadDouble(cell, storage, d)) {
        value = Variant::Currency(d);
        return;
      }
      break;
    case ftBoolean: return ReadBoolean(cell, storage, value);
    case ftDate:
    case ftTime:
    case ftDateTime: return ReadDateTime(cell, storage, type, value);
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary: return ReadBytes(cell, value);
    default: break;
  }
  if (storage == SQLITE_BLOB)
    ReadBytes(cell, value);
  else
    ReadText(cell, value);
}

int TSQLiteDataSet::RecordCount() {
  CheckActive();
  if (recordCount_ >= 0) return recordCount_;
  BeginRead();
  std::string sql = sqlite3_sql(stmt_);
  while (!sql.empty() && (std::isspace(static_cast<unsigned char>(sql.back())) || sql.back() == ';'))
    sql.pop_back();
  sqlite3_stmt* count = nullptr;
  std::string countSql = "SELECT COUNT(*) FROM (\n" + sql + "\n)";
  if (sqlite3_prepare_v2(db_, countSql.c_str(), -1, &count, nullptr) == SQLITE_OK && count) {
    int rc = sqlite3_step(count);
    if (rc == SQLITE_ROW) recordCount_ = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    if (rc != SQLITE_ROW) Fail("Cannot count the records of '" + databaseName_ + "'");
    return recordCount_;
  }
  sqlite3_finalize(count);
  // A statement that cannot stand in a sub-query (a pragma): count by
  // stepping a second copy of it.
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &count, nullptr) != SQLITE_OK)
    Fail("Cannot count the records of '" + databaseName_ + "'");
  int n = 0;
  int rc;
  while ((rc = sqlite3_step(count)) == SQLITE_ROW) ++n;
  sqlite3_finalize(count);
  if (rc != SQLITE_DONE) Fail("Cannot count the records of '" + databaseName_ + "'");
  recordCount_ = n;
  return recordCount_;
}

// ------------------------------------------------------------ TSQLiteTable

const TClassInfo* TSQLiteTable::StaticClassInfo() {
  static const TClassInfo info{
      "TSQLiteTable",
      TSQLiteDataSet::StaticClassInfo(),
      {PropStr<TSQLiteTable>("TableName", &TSQLiteTable::TableName, &TSQLiteTable::SetTableName)}};
  return &info;
}

std::string TSQLiteTable::SelectText() const {
  const std::string table = sqltext::QuoteIdentifier(tableName_.Given());
  if (!rowidName_.empty())
    return "SELECT *, " + rowidName_ + " FROM " + table + " ORDER BY " + rowidName_;
  return "SELECT * FROM " + table;
}

// ------------------------------------------------------------ TSQLiteQuery

const TClassInfo* TSQLiteQuery::StaticClassInfo() {
  static const TClassInfo info{
      "TSQLiteQuery",
      TSQLiteDataSet::StaticClassInfo(),
      {PropObj<TSQLiteQuery, TStrings>("SQL", "TStrings", &TSQLiteQuery::SQL, &TSQLiteQuery::SetSQL)}};
  return &info;
}

// ----------------------------------------------------------- table names

std::vector<std::string> SQLiteTableNames(const std::string& databaseName) {
  TSQLiteQuery list(nullptr);
  list.SetDatabaseName(databaseName);
  list.SQL()->Add(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
      "ESCAPE '\\' ORDER BY rowid");
  list.Open();
  std::vector<std::string> names;
  for (; !list.Eof(); list.Next()) names.push_back(list.Fields(0)->AsString());
  return names;
}

}  // namespace kvt
