// Editing SQLite tables.
//
// The reading connection stays read-only; a second connection opened on the
// first write does the writing. Before it writes, the reading statement is
// reset, so that no read transaction of ours stands in the writer's way, and
// afterwards the cursor steps to the record anew. A record is found by its
// row id, which the cursor carries as a hidden last column and by which the
// records are ordered, so that a record's index follows from its row id.
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "SqlText.h"
#include "korvanta/CodePages.h"
#include "korvanta/SQLiteDataSet.h"

namespace kvt {

namespace {

// A statement that is finalized however the scope is left.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) Fail();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  // Steps to the end; answers the integer of the first row, if a row came.
  bool Run(std::int64_t* first = nullptr) {
    bool row = false;
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
      if (!row && first) *first = sqlite3_column_int64(stmt_, 0);
      row = true;
    }
    if (rc != SQLITE_DONE) Fail();
    return row;
  }
  [[noreturn]] void Fail() const { throw EDatabaseError(Utf8ToAnsi(sqlite3_errmsg(db_))); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Dates and times as the ISO text SQLite's own date functions read.
std::string IsoText(TDateTime d, TFieldType type) {
  char buf[40];
  std::string out;
  if (type != ftTime) {
    int y, m, day;
    DecodeDate(d, y, m, day);
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, day);
    out = buf;
  }
  if (type != ftDate) {
    int h, mi, s, ms;
    DecodeTime(d, h, mi, s, ms);
    std::snprintf(buf, sizeof buf, ms ? "%02d:%02d:%02d.%03d" : "%02d:%02d:%02d", h, mi, s, ms);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

void Bind(sqlite3_stmt* stmt, int index, const Variant& v, TFieldType type) {
  int rc = SQLITE_OK;
  switch (v.VarType()) {
    case varEmpty:
    case varNull: rc = sqlite3_bind_null(stmt, index); break;
    case varBoolean:
    case varInteger: rc = sqlite3_bind_int64(stmt, index, v.ToInt64()); break;
    case varDouble:
    case varCurrency: rc = sqlite3_bind_double(stmt, index, v.ToDouble()); break;
    case varDate: {
      std::string text = IsoText(v.ToDouble(), type);
      rc = sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT);
      break;
    }
    case varString: {
      std::string text = AnsiToUtf8(v.Str());
      rc = sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT);
      break;
    }
    case varBytes:
      rc = sqlite3_bind_blob(stmt, index, v.Str().data(), static_cast<int>(v.Str().size()),
                             SQLITE_TRANSIENT);
      break;
  }
  if (rc != SQLITE_OK) throw EDatabaseError("Cannot pass a value to the database");
}

}  // namespace

TSQLiteTable::~TSQLiteTable() { Close(); }

// The row id is reached by the first of its three names that is not the name
// of a column; tables without one (WITHOUT ROWID) and views have none.
void TSQLiteTable::OpenCursor() {
  rowidName_.clear();
  if (!DatabaseName().empty() && !TableName().empty()) {
    sqlite3* probe = nullptr;
    if (sqlite3_open_v2(DatabaseName().c_str(), &probe, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
      try {
        Statement kind(probe, "SELECT type FROM sqlite_master WHERE name = ?");
        std::string name = AnsiToUtf8(TableName());
        sqlite3_bind_text(kind.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
        bool isTable = sqlite3_step(kind.get()) == SQLITE_ROW &&
                       std::string_view(reinterpret_cast<const char*>(
                           sqlite3_column_text(kind.get(), 0))) == "table";
        for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
          if (!isTable) break;
          Statement columns(probe, "SELECT * FROM " + sqltext::QuoteIdentifier(name) + " LIMIT 0");
          bool taken = false;
          for (int i = 0; i < sqlite3_column_count(columns.get()); ++i)
            if (SameText(sqlite3_column_name(columns.get(), i), candidate)) taken = true;
          if (taken) continue;
          sqlite3_stmt* test = nullptr;
          std::string sql = std::string("SELECT ") + candidate + " FROM " + sqltext::QuoteIdentifier(name);
          bool ok = sqlite3_prepare_v2(probe, sql.c_str(), -1, &test, nullptr) == SQLITE_OK;
          sqlite3_finalize(test);
          if (ok) rowidName_ = candidate;
          break;
        }
      } catch (const EDatabaseError&) {
        rowidName_.clear();  // the open below reports what is wrong
      }
    }
    sqlite3_close_v2(probe);
  }
  TSQLiteDataSet::OpenCursor();
}

void TSQLiteTable::CloseCursor() {
  TSQLiteDataSet::CloseCursor();
  sqlite3_close_v2(writer_);
  writer_ = nullptr;
}

bool TSQLiteTable::CanModify() const {
  return Active() && !rowidName_.empty() && access(DatabaseName().c_str(), W_OK) == 0;
}

sqlite3* TSQLiteTable::Writer() {
  if (writer_) return writer_;
  if (sqlite3_open_v2(DatabaseName().c_str(), &writer_, SQLITE_OPEN_READWRITE, nullptr) !=
      SQLITE_OK) {
    std::string message = writer_ ? Utf8ToAnsi(sqlite3_errmsg(writer_)) : "out of memory";
    sqlite3_close_v2(writer_);
    writer_ = nullptr;
    throw EDatabaseError("Cannot open database '" + DatabaseName() + "' for writing: " + message);
  }
  sqlite3_busy_timeout(writer_, kBusyTimeoutMs);
  return writer_;
}

std::int64_t TSQLiteTable::RowidAt(std::int64_t index) {
  if (!MoveTo(index)) throw EDatabaseError("Record not found");
  return CurrentInt64(FieldCount());
}

std::int64_t TSQLiteTable::IndexOfRowid(std::int64_t rowid) {
  Statement count(Writer(), "SELECT COUNT(*) FROM " + sqltext::QuoteIdentifier(AnsiToUtf8(TableName())) +
                                " WHERE " + rowidName_ + " < ?");
  sqlite3_bind_int64(count.get(), 1, rowid);
  std::int64_t index = 0;
  count.Run(&index);
  return index;
}

std::int64_t TSQLiteTable::InternalPost(std::int64_t index, bool inserting,
                                        const std::vector<Variant>& values,
                                        const std::vector<bool>& changed) {
  if (rowidName_.empty()) return TSQLiteDataSet::InternalPost(index, inserting, values, changed);
  const std::int64_t rowid = inserting ? 0 : RowidAt(index);
  std::vector<int> fields;
  for (int i = 0; i < FieldCount(); ++i)
    if (changed[static_cast<std::size_t>(i)]) fields.push_back(i);
  if (!inserting && fields.empty()) return index;
  const std::string table = sqltext::QuoteIdentifier(AnsiToUtf8(TableName()));
  std::string sql;
  if (inserting) {
    if (fields.empty()) {
      sql = "INSERT INTO " + table + " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (int i : fields) {
        names += (names.empty() ? "" : ", ") + sqltext::QuoteIdentifier(AnsiToUtf8(Fields(i)->FieldName()));
        marks += marks.empty() ? "?" : ", ?";
      }
      sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
    }
  } else {
    std::string sets;
    for (int i : fields)
      sets += (sets.empty() ? "" : ", ") + sqltext::QuoteIdentifier(AnsiToUtf8(Fields(i)->FieldName())) +
              " = ?";
    sql = "UPDATE " + table + " SET " + sets + " WHERE " + rowidName_ + " = ?";
  }
  sql += " RETURNING " + rowidName_;
  ReleaseCursor();
  Statement write(Writer(), sql);
  int n = 0;
  for (int i : fields) Bind(write.get(), ++n, values[static_cast<std::size_t>(i)], Fields(i)->DataType());
  if (!inserting) sqlite3_bind_int64(write.get(), ++n, rowid);
  std::int64_t newRowid = rowid;
  if (!write.Run(&newRowid)) throw EDatabaseError("Record not found: it was deleted by another user");
  return IndexOfRowid(newRowid);
}

void TSQLiteTable::InternalDelete(std::int64_t index) {
  if (rowidName_.empty()) return TSQLiteDataSet::InternalDelete(index);
  const std::int64_t rowid = RowidAt(index);
  ReleaseCursor();
  Statement erase(Writer(), "DELETE FROM " + sqltext::QuoteIdentifier(AnsiToUtf8(TableName())) +
                                " WHERE " + rowidName_ + " = ?");
  sqlite3_bind_int64(erase.get(), 1, rowid);
  erase.Run();
  if (sqlite3_changes(writer_) == 0) throw EDatabaseError("Record not found: it was deleted by another user");
}

}  // namespace kvt
