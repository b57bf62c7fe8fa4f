// Datasets over ODBC drivers.
//
// The rows come from a forward-only cursor in blocks: every column of a
// bounded width is bound to an array of one element per row, and one fetch
// fills a block of rows, so a walk over any number of rows holds one block
// at a time. Going back re-runs the statement inside the same transaction and
// fetches forward to the wanted row.
//
// Long columns (memos, blobs, texts wider than a few thousand characters)
// are not bound: their values are read whole with SQLGetData when a field
// asks for them. A bound value the driver had to cut (a SQLite column holds
// more than its declared length) is read whole the same way. A driver that
// cannot read a single value inside a block fetches one row at a time
// instead.
//
// All text goes through the wide (UTF-16) entry points: that is the one form
// every driver converts its own character set to, whatever the driver
// manager's idea of the narrow one. How a column is bound and read is in
// ODBCColumns.cpp.
#include "korvanta/ODBCDataSet.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "ODBCColumns.h"
#include "ODBCSupport.h"
#include "SqlText.h"
#include "korvanta/CodePages.h"

namespace kvt {

using odbc::Column;

namespace {

// Bytes the arrays of one block may take; wide rows make smaller blocks.
constexpr std::size_t kBlockBudget = 4u << 20;
// A long value is read in pieces of this many bytes.
constexpr SQLLEN kPieceBytes = 64 * 1024;
constexpr int kMaxDiagnostics = 8;

bool Succeeded(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

std::u16string Wide(const std::string& ansi) { return odbc::Utf8ToUtf16(AnsiToUtf8(ansi)); }

SQLWCHAR* WideArg(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

std::string Narrow(const SQLWCHAR* text, std::size_t units) {
  std::string utf8;
  odbc::AppendUtf16AsUtf8(utf8, text, units);
  return Utf8ToAnsi(utf8);
}

}  // namespace

// ------------------------------------------------------------------ Impl

struct TODBCDataSet::Impl {
  std::vector<std::string> secrets;
  std::string connectionString;  // as handed to the driver manager
  std::string description;       // the source as the connection string names it
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  bool connected = false;
  bool manualCommit = false;       // the rows are read in a transaction of ours
  SQLUINTEGER getDataExtensions = 0;
  char quote = '\0';
  std::string where;               // the database, for messages

  std::u16string sql;              // the statement as sent
  std::vector<Column> columns;
  int fetchSize = 1000;
  bool singleRows = false;         // a cut value forced one row per fetch
  SQLULEN blockRows = 1;           // rows per fetch in use
  SQLULEN rowsFetched = 0;
  std::vector<SQLUSMALLINT> rowStatus;

  bool broken = false;             // a call failed: re-connect before reading again
  std::int64_t batchStart = 0;     // index of the first row of the block
  std::int64_t batchRows = 0;
  std::int64_t fetched = 0;        // rows taken from the cursor so far
  std::int64_t pos = -1;           // the row the dataset is on
  bool exhausted = false;
  std::int64_t recordCount = -1;

  // Values of row demandRow read with SQLGetData; the driver hands each out once.
  std::int64_t demandRow = -1;
  std::vector<std::optional<Variant>> demand;
  bool positioned = false;
  std::unique_ptr<char[]> piece;   // one piece of a long value, kept for the next

  ~Impl() { Disconnect(); }

  std::string Redact(std::string text) const { return ODBCRedact(std::move(text), secrets); }

  // The driver's diagnostic records of a handle: "[SQLSTATE] message; ...".
  std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) const {
    std::string out;
    for (SQLSMALLINT i = 1; i <= kMaxDiagnostics; ++i) {
      SQLWCHAR state[6] = {};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      std::vector<SQLWCHAR> message(1024);
      SQLRETURN r = SQLGetDiagRecW(type, handle, i, state, &native, message.data(),
                                   static_cast<SQLSMALLINT>(message.size()), &length);
      if (r == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
        message.resize(static_cast<std::size_t>(length) + 1);
        r = SQLGetDiagRecW(type, handle, i, state, &native, message.data(),
                           static_cast<SQLSMALLINT>(message.size()), &length);
      }
      if (!Succeeded(r)) break;
      std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(length), message.size() - 1);
      if (!out.empty()) out += "; ";
      out += "[" + Narrow(state, 5) + "] " + sqltext::OneLine(Narrow(message.data(), units));
    }
    return out;
  }

  // Raises EDatabaseError with Context and the diagnostics of the failed call.
  [[noreturn]] void Fail(const std::string& context, SQLSMALLINT type, SQLHANDLE handle) {
    std::string diag = handle ? Diagnostics(type, handle) : std::string();
    if (diag.empty()) diag = "the driver gave no reason";
    broken = true;
    batchRows = 0;
    throw EDatabaseError(Redact(context + ": " + diag));
  }

  void Check(SQLRETURN r, const std::string& context, SQLSMALLINT type, SQLHANDLE handle) {
    if (!Succeeded(r)) Fail(context, type, handle);
  }

  std::string InfoText(SQLUSMALLINT info) {
    SQLWCHAR buf[256] = {};
    SQLSMALLINT bytes = 0;
    if (!Succeeded(SQLGetInfoW(dbc, info, buf, sizeof buf, &bytes))) return {};
    std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(bytes) / sizeof(SQLWCHAR), 255);
    return Narrow(buf, units);
  }

  template <typename T>
  T InfoValue(SQLUSMALLINT info) {
    T v = 0;
    if (!Succeeded(SQLGetInfoW(dbc, info, &v, sizeof v, nullptr))) return 0;
    return v;
  }

  void Connect() {
    const std::string context = "Cannot connect to " + description;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
      throw EDatabaseError(context + ": the ODBC driver manager cannot start");
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), context, SQL_HANDLE_ENV, env);
    std::u16string cs = Wide(connectionString);
    // No prompt: a missing setting is an error, never a dialog.
    SQLRETURN r = SQLDriverConnectW(dbc, nullptr, WideArg(cs), SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
    if (!Succeeded(r)) {
      std::string diag = Diagnostics(SQL_HANDLE_DBC, dbc);
      Disconnect();
      throw EDatabaseError(Redact(context + ": " + (diag.empty() ? "the driver gave no reason" : diag)));
    }
    connected = true;
    getDataExtensions = InfoValue<SQLUINTEGER>(SQL_GETDATA_EXTENSIONS);
    std::string q = InfoText(SQL_IDENTIFIER_QUOTE_CHAR);
    quote = q.empty() || q[0] == ' ' ? '\0' : q[0];
    std::string dbms = InfoText(SQL_DBMS_NAME), db = InfoText(SQL_DATABASE_NAME),
                server = InfoText(SQL_SERVER_NAME);
    where = (dbms.empty() ? "" : dbms + " ") + "database";
    where += db.empty() ? " of " + description : " '" + db + "'";
    if (!server.empty() && server != db) where += " on " + server;
    where = Redact(where);
    // One transaction for the whole life of the dataset, never committed.
    // Where the driver offers it, its snapshot keeps the rows the same when
    // the cursor is re-run.
    if (InfoValue<SQLUSMALLINT>(SQL_TXN_CAPABLE) != SQL_TC_NONE) {
      SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
      if (InfoValue<SQLUINTEGER>(SQL_TXN_ISOLATION_OPTION) & SQL_TXN_REPEATABLE_READ)
        SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION,
                          reinterpret_cast<SQLPOINTER>(SQL_TXN_REPEATABLE_READ), 0);
      manualCommit = Succeeded(SQLSetConnectAttr(
          dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
    }
  }

  void Disconnect() {
    if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = SQL_NULL_HSTMT;
    if (dbc) {
      if (connected) {
        if (manualCommit) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        SQLDisconnect(dbc);
      }
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    dbc = SQL_NULL_HDBC;
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    env = SQL_NULL_HENV;
    connected = false;
    manualCommit = false;
    batchRows = 0;
  }

  // Runs the statement on a fresh statement handle; the cursor is at row 0.
  void Execute(const std::string& context) {
    if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), context, SQL_HANDLE_DBC, dbc);
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
    SQLRETURN r = SQLExecDirectW(stmt, WideArg(sql), SQL_NTS);
    if (r != SQL_NO_DATA) Check(r, context, SQL_HANDLE_STMT, stmt);
    // A batch may report counts of other statements before its rows.
    SQLSMALLINT n = 0;
    while (Succeeded(SQLNumResultCols(stmt, &n)) && n == 0) {
      r = SQLMoreResults(stmt);
      if (r == SQL_NO_DATA) break;
      Check(r, context, SQL_HANDLE_STMT, stmt);
    }
    if (n == 0) throw EDatabaseError("The query returns no records");
    broken = false;
    batchStart = fetched = batchRows = 0;
    exhausted = false;
    demandRow = -1;
  }

  // Field definitions of the result.
  std::vector<TFieldDef> Describe(const std::string& context) {
    SQLSMALLINT n = 0;
    Check(SQLNumResultCols(stmt, &n), context, SQL_HANDLE_STMT, stmt);
    std::vector<TFieldDef> defs;
    columns.clear();
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(n); ++i) {
      SQLWCHAR name[512] = {};
      SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
      SQLULEN size = 0;
      Check(SQLDescribeColW(stmt, i, name, 512, &nameLength, &sqlType, &size, &digits, &nullable),
            context, SQL_HANDLE_STMT, stmt);
      SQLLEN money = SQL_FALSE, isUnsigned = SQL_FALSE;
      SQLColAttributeW(stmt, i, SQL_DESC_FIXED_PREC_SCALE, nullptr, 0, nullptr, &money);
      SQLColAttributeW(stmt, i, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
      Column c = odbc::MapColumn(sqlType, size, digits, money == SQL_TRUE, isUnsigned == SQL_TRUE);
      TFieldDef def;
      auto units = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)), 511);
      def.Name = units ? Narrow(name, units) : "Column" + std::to_string(i);
      def.DataType = c.type;
      def.Size = c.size;
      def.Precision = c.precision;
      def.Required = nullable == SQL_NO_NULLS;
      c.name = def.Name;
      defs.push_back(def);
      columns.push_back(std::move(c));
    }
    return defs;
  }

  bool HasUnbound() const {
    for (const auto& c : columns)
      if (!c.bound) return true;
    return false;
  }

  // A value can be read alone inside a block of several rows.
  bool CanReadInBlock() const { return (getDataExtensions & SQL_GD_BLOCK) != 0; }

  // Binds the arrays for blocks of as many rows as the settings and the
  // driver allow.
  void Bind(const std::string& context) {
    SQLFreeStmt(stmt, SQL_UNBIND);
    // A driver that reads values only behind the bound columns reads every
    // column from the first long one on value by value.
    if (!(getDataExtensions & SQL_GD_ANY_COLUMN)) {
      bool unbound = false;
      for (auto& c : columns) {
        unbound = unbound || !c.bound;
        c.bound = !unbound;
      }
    }
    std::size_t rowBytes = sizeof(SQLUSMALLINT);
    for (const auto& c : columns)
      if (c.bound) rowBytes += static_cast<std::size_t>(c.elemBytes) + sizeof(SQLLEN);
    SQLULEN rows = static_cast<SQLULEN>(std::max(1, fetchSize));
    rows = std::min<SQLULEN>(rows, std::max<std::size_t>(1, kBlockBudget / rowBytes));
    if (singleRows || (HasUnbound() && !CanReadInBlock())) rows = 1;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    if (!Succeeded(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)))
      rows = 1;
    // The driver may have taken fewer rows than asked for (SQLSTATE 01S02).
    SQLULEN taken = 0;
    if (Succeeded(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &taken, 0, nullptr)) && taken > 0 &&
        taken < rows)
      rows = taken;
    blockRows = rows;
    rowStatus.assign(rows, SQL_ROW_NOROW);
    Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, rowStatus.data(), 0), context, SQL_HANDLE_STMT, stmt);
    Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched, 0), context, SQL_HANDLE_STMT, stmt);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      Column& c = columns[i];
      c.ind.assign(rows, SQL_NULL_DATA);
      if (!c.bound) {
        c.data.clear();
        continue;
      }
      c.data.assign(rows * static_cast<std::size_t>(c.elemBytes), 0);
      Check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), c.cType, c.data.data(), c.elemBytes,
                       c.ind.data()),
            context, SQL_HANDLE_STMT, stmt);
    }
  }

  // A bound value of the block that the driver had to cut.
  bool Cut(const Column& c, std::int64_t row) const {
    if (!c.bound) return false;
    SQLLEN n = c.ind[static_cast<std::size_t>(row)];
    if (n == SQL_NULL_DATA) return false;
    return n == SQL_NO_TOTAL || n > c.elemBytes - odbc::TerminatorBytes(c.cType);
  }

  bool BlockHasCutValue() const {
    for (const auto& c : columns)
      if (c.bound && c.cType != SQL_C_SBIGINT)
        for (std::int64_t r = 0; r < batchRows; ++r)
          if (Cut(c, r)) return true;
    return false;
  }

  // Fetches the next block. Returns false when a cut value needs the driver
  // to fetch one row at a time: the caller re-runs the cursor.
  bool Fetch() {
    const std::string context = "Cannot read from " + where;
    batchRows = 0;
    demandRow = -1;
    rowsFetched = 0;
    SQLRETURN r = SQLFetch(stmt);
    if (r == SQL_NO_DATA) {
      exhausted = true;
      recordCount = fetched;  // the walk has counted the records for free
      return true;
    }
    Check(r, context, SQL_HANDLE_STMT, stmt);
    SQLULEN n = std::min(rowsFetched, blockRows);
    for (SQLULEN i = 0; i < n; ++i)
      if (rowStatus[i] == SQL_ROW_ERROR) Fail(context, SQL_HANDLE_STMT, stmt);
    batchStart = fetched;
    batchRows = static_cast<std::int64_t>(n);
    if (blockRows > 1 && !CanReadInBlock() && BlockHasCutValue()) {
      singleRows = true;
      batchRows = 0;
      return false;
    }
    fetched += batchRows;
    if (n < blockRows) {
      exhausted = true;
      recordCount = fetched;
    }
    return true;
  }

  // Back to row 0: the statement runs again in the same transaction, or on a
  // new connection when a call failed (a lost connection is made again).
  // The dataset's row (pos) stays what it was: the next read or move finds
  // it again.
  void Reopen() {
    const std::string context = "Cannot re-open dataset on " + where;
    if (broken) {
      Disconnect();
      Connect();
    }
    Execute(context);
    Bind(context);
  }

  bool MoveTo(std::int64_t index) {
    if (!stmt || index < 0) return false;
    if (recordCount >= 0 && index >= recordCount) return false;
    if (!broken && index >= batchStart && index < batchStart + batchRows) {
      pos = index;
      return true;
    }
    // Rows behind the block are gone from a forward-only cursor.
    if (broken || index < fetched) Reopen();
    while (index >= fetched) {
      if (exhausted) return false;
      if (!Fetch()) Reopen();  // one row at a time from here
    }
    pos = index;
    return true;
  }

  // Reads column I of the current row whole with SQLGetData.
  Variant ReadWhole(std::size_t i) {
    const Column& c = columns[i];
    const std::string context = "Cannot read from " + where;
    if (c.bound && !((getDataExtensions & SQL_GD_BOUND) &&
                     (getDataExtensions & SQL_GD_ANY_COLUMN)))
      throw EDatabaseError("The value of field '" + c.name + "' in record " + std::to_string(pos + 1) +
                           " is longer than its declared size " + std::to_string(c.size) +
                           ", and the driver cannot read it whole");
    if (!positioned) {
      if (blockRows > 1)
        Check(SQLSetPos(stmt, static_cast<SQLSETPOSIROW>(pos - batchStart + 1), SQL_POSITION,
                        SQL_LOCK_NO_CHANGE),
              context, SQL_HANDLE_STMT, stmt);
      positioned = true;
    }
    const SQLLEN terminator = odbc::TerminatorBytes(c.cType);
    std::string bytes;
    if (!piece) piece = std::make_unique<char[]>(static_cast<std::size_t>(kPieceBytes));
    while (true) {
      SQLLEN n = 0;
      SQLRETURN r = SQLGetData(stmt, static_cast<SQLUSMALLINT>(i + 1), c.cType, piece.get(),
                               kPieceBytes, &n);
      if (r == SQL_NO_DATA) break;
      Check(r, context, SQL_HANDLE_STMT, stmt);
      if (n == SQL_NULL_DATA) return Variant::Null();
      // A full piece when the value goes on (SQLSTATE 01004), else the rest.
      SQLLEN got = (r == SQL_SUCCESS_WITH_INFO && (n == SQL_NO_TOTAL || n > kPieceBytes - terminator))
                       ? kPieceBytes - terminator
                       : n;
      bytes.append(piece.get(), static_cast<std::size_t>(got));
      if (r == SQL_SUCCESS) break;
    }
    return odbc::Convert(c, bytes.data(), bytes.size());
  }

  // Values read with SQLGetData: kept for the row, and read in column order
  // when the driver wants that order.
  Variant ReadOnDemand(std::size_t i) {
    if (demandRow != pos) {
      demand.assign(columns.size(), std::nullopt);
      demandRow = pos;
      positioned = false;
    }
    if (!demand[i]) {
      if (!(getDataExtensions & SQL_GD_ANY_ORDER))
        for (std::size_t k = 0; k < i; ++k)
          if (!demand[k] && (!columns[k].bound || Cut(columns[k], pos - batchStart)))
            demand[k] = ReadWhole(k);
      demand[i] = ReadWhole(i);
    }
    return *demand[i];
  }

  Variant Read(std::size_t i) {
    if (pos < 0) return Variant::Null();
    // The block no longer holds the row (a failed call, a count by a walk):
    // it is fetched again.
    if ((broken || pos < batchStart || pos >= batchStart + batchRows) && !MoveTo(pos))
      return Variant::Null();
    const Column& c = columns.at(i);
    const std::int64_t row = pos - batchStart;
    if (!c.bound || Cut(c, row)) return ReadOnDemand(i);
    SQLLEN n = c.ind[static_cast<std::size_t>(row)];
    if (n == SQL_NULL_DATA) return Variant::Null();
    const char* p = c.data.data() + row * c.elemBytes;
    return odbc::Convert(c, p, static_cast<std::size_t>(n));
  }

  // The number of rows of the statement, counted by the database in the
  // cursor's transaction; false when the database cannot count this query.
  bool Count(std::int64_t& n) {
    SQLHSTMT s = SQL_NULL_HSTMT;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s))) return false;
    std::u16string text = u"SELECT COUNT(*) FROM (\n" + sql + u") kvt_count";
    SQLBIGINT count = 0;
    SQLLEN ind = 0;
    bool ok = Succeeded(SQLExecDirectW(s, WideArg(text), SQL_NTS)) && Succeeded(SQLFetch(s)) &&
              Succeeded(SQLGetData(s, 1, SQL_C_SBIGINT, &count, 0, &ind)) && ind != SQL_NULL_DATA;
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    n = count;
    return ok;
  }
};

// ----------------------------------------------------------- TODBCDataSet

const TClassInfo* TODBCDataSet::StaticClassInfo() {
  using T = TODBCDataSet;
  static const TClassInfo info{
      "TODBCDataSet",
      TDataSet::StaticClassInfo(),
      {PropStr<T>("ConnectionString", &T::ConnectionString, &T::SetConnectionString),
       PropOrd<T, int>("FetchSize", TypeInfoInteger(), &T::FetchSize, &T::SetFetchSize)}};
  return &info;
}

TODBCDataSet::TODBCDataSet(TComponent* owner) : TDataSet(owner) {}

TODBCDataSet::~TODBCDataSet() { Close(); }

// Another database is another set of records: an open dataset closes first.
void TODBCDataSet::SetConnectionString(const std::string& v) {
  if (v == connectionString_) return;
  Close();
  connectionString_ = v;
}

void TODBCDataSet::SetFetchSize(int v) {
  if (v < 1) throw EDatabaseError("Invalid fetch size " + std::to_string(v) + ": at least 1 row");
  fetchSize_ = v;
}

char TODBCDataSet::IdentifierQuote() const { return impl_ && impl_->connected ? impl_->quote : '\0'; }

void TODBCDataSet::OpenCursor() {
  if (Trim(connectionString_).empty()) throw EDatabaseError("No connection string given");
  impl_ = std::make_unique<Impl>();
  impl_->secrets = ODBCConnectionSecrets(connectionString_);
  impl_->connectionString = odbc::DriverConnectionString(connectionString_);
  impl_->description = odbc::DescribeConnection(connectionString_);
  impl_->fetchSize = fetchSize_;
  impl_->Connect();
  std::string sql = sqltext::TrimQuery(SelectText());
  if (Trim(sql).empty()) throw EDatabaseError("The query is empty");
  // A line break after the query ends a comment on its last line: drivers
  // add to the text (a cursor declaration, a count) behind it.
  impl_->sql = Wide(sql + "\n");
  const std::string context = "Cannot open dataset on " + impl_->where;
  impl_->Execute(context);
  std::vector<TFieldDef> defs = impl_->Describe(context);
  impl_->Bind(context);
  for (const auto& def : defs) AddField(def);
}

void TODBCDataSet::CloseCursor() {
  // Closing the connection rolls the transaction back.
  impl_.reset();
}

bool TODBCDataSet::MoveTo(std::int64_t index) {
  return impl_ && impl_->MoveTo(index);
}

Variant TODBCDataSet::ReadField(int fieldNo) {
  return impl_ ? impl_->Read(static_cast<std::size_t>(fieldNo)) : Variant::Null();
}

int TODBCDataSet::RecordCount() {
  CheckActive();
  Impl& d = *impl_;
  if (d.recordCount >= 0) return static_cast<int>(d.recordCount);
  if (d.broken) d.Reopen();
  std::int64_t n = 0;
  if (d.Count(n)) {
    d.recordCount = n;
  } else {
    // A query the database cannot wrap (or a driver with one statement at a
    // time): the rows are counted by a walk; the dataset's row is fetched
    // again when it is read. A failed statement may have ended the
    // transaction: start afresh.
    if (d.manualCommit) d.broken = true;
    d.MoveTo(std::numeric_limits<std::int64_t>::max());
  }
  return static_cast<int>(d.recordCount);
}

// -------------------------------------------------------------- TODBCTable

const TClassInfo* TODBCTable::StaticClassInfo() {
  static const TClassInfo info{
      "TODBCTable",
      TODBCDataSet::StaticClassInfo(),
      {PropStr<TODBCTable>("TableName", &TODBCTable::TableName, &TODBCTable::SetTableName)}};
  return &info;
}

std::string TODBCTable::SelectText() const {
  return "SELECT * FROM " + ODBCQuoteTableName(tableName_.Given(), IdentifierQuote());
}

// -------------------------------------------------------------- TODBCQuery

const TClassInfo* TODBCQuery::StaticClassInfo() {
  static const TClassInfo info{
      "TODBCQuery",
      TODBCDataSet::StaticClassInfo(),
      {PropObj<TODBCQuery, TStrings>("SQL", "TStrings", &TODBCQuery::SQL, &TODBCQuery::SetSQL)}};
  return &info;
}

}  // namespace kvt
