// Datasets over a PostgreSQL server.
//
// The rows come through a NO SCROLL cursor, FETCH by FETCH: one batch of
// FetchSize rows is held at a time (and the next one on its way, see below),
// so a walk over any number of rows runs in constant memory on both sides (a
// scrollable cursor would make the server keep the rows it has sent). Going
// back re-opens the cursor within the same transaction, whose snapshot keeps
// the rows the same, and skips forward with MOVE, which sends nothing.
//
// While the rows of one batch are handed out, the FETCH of the next is
// already on its way: the server reads and sends it while this side formats
// the batch before. Any other statement first takes that batch in (it stays
// the next one), so the cursor's rows are never lost.
//
// Values are asked for as text and parsed here: the text form is fixed by the
// settings the session is given at connection (ISO dates, hex bytea, floats
// in their shortest exact form), so the same value always reads the same.
#include "korvanta/PGDataSet.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <cmath>
#include <cstring>
#include <string_view>

#include "SqlText.h"
#include "korvanta/CodePages.h"

namespace kvt {

namespace {

// Type oids of the built-in types (fixed by the server's catalogue).
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kCharOid = 18;
constexpr Oid kNameOid = 19;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kMoneyOid = 790;
constexpr Oid kBpcharOid = 1042;
constexpr Oid kVarcharOid = 1043;
constexpr Oid kDateOid = 1082;
constexpr Oid kTimeOid = 1083;
constexpr Oid kTimestampOid = 1114;
constexpr Oid kTimestampTzOid = 1184;
constexpr Oid kTimeTzOid = 1266;
constexpr Oid kUuidOid = 2950;
constexpr Oid kNumericOid = 1700;

// The header the server counts in a type modifier of char, varchar and numeric.
constexpr int kVarHeaderSize = 4;
// Widths of the text forms of types shown as strings.
constexpr int kNameSize = 63;
constexpr int kUuidSize = 36;
constexpr int kTimeTzSize = 21;

constexpr const char* kCursorName = "kvt_cursor";
constexpr const char* kApplicationName = "korvanta";
// Fixed text forms of values; the time zone stays the session's. Scans of
// large tables start at the first row, so that a re-opened cursor gives the
// rows in the same order.
constexpr const char* kSessionSettings =
    "SET DateStyle TO ISO, YMD; SET IntervalStyle TO postgres; SET bytea_output TO hex; "
    "SET extra_float_digits TO 1; SET synchronize_seqscans TO off";

struct FieldMapping {
  TFieldType Type = ftMemo;
  int Size = 0;
  int Precision = 0;
};

FieldMapping MapType(Oid type, int typmod) {
  FieldMapping m;
  switch (type) {
    case kBoolOid: m.Type = ftBoolean; break;
    case kByteaOid: m.Type = ftBlob; break;
    case kCharOid: m.Type = ftString; m.Size = 1; break;
    case kNameOid: m.Type = ftString; m.Size = kNameSize; break;
    case kInt2Oid: m.Type = ftSmallint; break;
    case kInt4Oid: m.Type = ftInteger; break;
    case kInt8Oid:
    case kOidOid: m.Type = ftLargeint; break;
    case kFloat4Oid:
    case kFloat8Oid: m.Type = ftFloat; break;
    case kMoneyOid: m.Type = ftCurrency; break;
    case kNumericOid:
      if (typmod >= kVarHeaderSize) {
        m.Type = ftBCD;
        m.Precision = ((typmod - kVarHeaderSize) >> 16) & 0xFFFF;
        m.Size = (typmod - kVarHeaderSize) & 0xFFFF;
      } else {
        m.Type = ftFloat;  // no digits declared: any number
      }
      break;
    case kBpcharOid:
    case kVarcharOid:
      // Without a length the column holds texts of any length: a memo loses nothing.
      if (typmod > kVarHeaderSize) {
        m.Type = ftString;
        m.Size = typmod - kVarHeaderSize;
      }
      break;
    case kDateOid: m.Type = ftDate; break;
    case kTimeOid: m.Type = ftTime; break;
    case kTimestampOid:
    case kTimestampTzOid: m.Type = ftDateTime; break;
    case kTimeTzOid: m.Type = ftString; m.Size = kTimeTzSize; break;
    case kUuidOid: m.Type = ftString; m.Size = kUuidSize; break;
    default: m.Type = ftMemo; break;  // text, json, arrays ...: their text
  }
  return m;
}

Variant Text(std::string_view text) { return Variant(Utf8ToAnsi(text)); }

Variant ReadInteger(std::string_view text) {
  std::int64_t i;
  if (TryStrToInt64(text, i)) return Variant(i);
  return Text(text);
}

Variant ReadFloat(std::string_view text) {
  double d;
  if (sqltext::ParseNumber(text, d) && std::isfinite(d)) return Variant(d);
  return Text(text);  // NaN, Infinity
}

// Money as the session's locale writes it ("$1,234.56", "-$1,234.56",
// "1.234,56 EUR", "($5.00)"): its digits are the amount in units of the
// locale's smallest fraction.
Variant ReadMoney(std::string_view text, int fractionDigits) {
  std::int64_t units = 0;
  int digits = 0;
  bool negative = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (++digits > 18) return Text(text);
      units = units * 10 + (c - '0');
    } else if (c == '-' || c == '(') {
      negative = true;
    }
  }
  if (digits == 0) return Text(text);
  double value = static_cast<double>(units) / std::pow(10.0, fractionDigits);
  return Variant::Currency(negative ? -value : value);
}

Variant ReadBoolean(std::string_view text) {
  if (text == "t") return Variant(true);
  if (text == "f") return Variant(false);
  return Text(text);
}

// "2024-03-05", "13:45:10.25", "2024-03-05 13:45:10.123456[+01[:30]]".
Variant ReadDateTime(std::string_view text, bool withZone) {
  std::string_view s = text;
  if (withZone && s.size() > 19) {
    // The offset of the session's zone follows the seconds (and their fraction).
    auto sign = s.find_first_of("+-", 19);
    if (sign != std::string_view::npos) s = s.substr(0, sign);
  }
  TDateTime d;
  if (TryISOToDateTime(s, d)) return Variant::Date(d);
  return Text(text);  // infinity, BC, years past 9999, 24:00:00
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// bytea in hex output: "\x0a1b...".
Variant ReadBytes(std::string_view text) {
  if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0)
    return Variant::Bytes(std::string(text));
  std::string out;
  out.reserve((text.size() - 2) / 2);
  for (std::size_t i = 2; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return Variant::Bytes(std::string(text));
    out += static_cast<char>(hi * 16 + lo);
  }
  return Variant::Bytes(std::move(out));
}

// libpq quotes the parts of a connection string it cannot read; a part may
// be a password. Only quoted keywords stay.
std::string RedactConninfoError(std::string_view message) {
  std::string out;
  std::size_t i = 0;
  while (i < message.size()) {
    auto open = message.find('"', i);
    if (open == std::string_view::npos) {
      out.append(message.substr(i));
      break;
    }
    auto close = message.find('"', open + 1);
    if (close == std::string_view::npos) {
      out.append(message.substr(i, open - i));
      out += "\"...\"";
      break;
    }
    std::string_view quoted = message.substr(open + 1, close - open - 1);
    bool keyword = quoted == "=";
    if (!keyword) {
      if (PQconninfoOption* defaults = PQconndefaults()) {
        for (PQconninfoOption* o = defaults; o->keyword; ++o)
          if (quoted == o->keyword) keyword = true;
        PQconninfoFree(defaults);
      }
    }
    out.append(message.substr(i, open - i));
    out += '"';
    out += keyword ? std::string(quoted) : std::string("...");
    out += '"';
    i = close + 1;
  }
  return out;
}

}  // namespace

std::string PGQuoteTableName(const std::string& name) {
  return sqltext::QuoteQualifiedName(name, '"');
}

// -------------------------------------------------------------- TPGDataSet

const TClassInfo* TPGDataSet::StaticClassInfo() {
  using T = TPGDataSet;
  static const TClassInfo info{
      "TPGDataSet",
      TDataSet::StaticClassInfo(),
      {PropStr<T>("ConnectionString", &T::ConnectionString, &T::SetConnectionString),
       PropOrd<T, int>("FetchSize", TypeInfoInteger(), &T::FetchSize, &T::SetFetchSize),
       PropOrd<T, int>("ConnectTimeout", TypeInfoInteger(), &T::ConnectTimeout,
                       &T::SetConnectTimeout)}};
  return &info;
}

TPGDataSet::TPGDataSet(TComponent* owner) : TDataSet(owner) {}

TPGDataSet::~TPGDataSet() { Close(); }

// Another server or database is another set of records: an open dataset closes first.
void TPGDataSet::SetConnectionString(const std::string& v) {
  if (v == connectionString_) return;
  Close();
  connectionString_ = v;
}

void TPGDataSet::SetFetchSize(int v) {
  if (v < 1) throw EDatabaseError("Invalid fetch size " + std::to_string(v) + ": at least 1 row");
  fetchSize_ = v;
}

void TPGDataSet::SetConnectTimeout(int v) {
  if (v < 0) throw EDatabaseError("Invalid connect timeout " + std::to_string(v) + ": 0 or more seconds");
  connectTimeout_ = v;
}

int TPGDataSet::BackendPID() const { return conn_ ? PQbackendPID(conn_) : 0; }

// The server the dataset talks to, for messages: never the connection string,
// which may hold a password.
std::string TPGDataSet::Where() const {
  if (!conn_) return "the server";
  std::string db = PQdb(conn_) ? PQdb(conn_) : "";
  std::string host = PQhost(conn_) ? PQhost(conn_) : "";
  std::string port = PQport(conn_) ? PQport(conn_) : "";
  std::string where = "database '" + Utf8ToAnsi(db) + "'";
  if (!host.empty()) where += " on " + host + (port.empty() ? "" : ":" + port);
  return where;
}

void TPGDataSet::Fail(const std::string& context, pg_result* res) {
  std::string message;
  if (res) {
    const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    if (primary && *primary) message = primary;
  }
  if (message.empty()) message = fatal_;
  if (message.empty() && conn_) message = PQerrorMessage(conn_);
  if (message.empty()) message = "out of memory";
  PQclear(res);
  broken_ = true;
  ClearBatch();
  throw EDatabaseError(context + ": " + Utf8ToAnsi(sqltext::OneLine(message)));
}

pg_result* TPGDataSet::Exec(const std::string& sql, const std::string& context, bool wantRows) {
  LandAhead();
  // The extended protocol runs exactly one statement: a query cannot carry a
  // second one behind the cursor's back.
  pg_result* res = PQexecParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
  ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
  if (status != (wantRows ? PGRES_TUPLES_OK : PGRES_COMMAND_OK)) {
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
      PQclear(res);
      throw EDatabaseError(context + ": unexpected result");
    }
    Fail(context, res);
  }
  return res;
}

void TPGDataSet::Connect() {
  // A connection string or URI is checked first, so that its faults are
  // reported without its values; anything else is a database name.
  const std::string& s = connectionString_;
  if (s.find('=') != std::string::npos || s.rfind("postgresql://", 0) == 0 ||
      s.rfind("postgres://", 0) == 0) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(s.c_str(), &error);
    if (!options) {
      std::string message = error ? error : "out of memory";
      PQfreemem(error);
      throw EDatabaseError("Invalid connection string: " + RedactConninfoError(sqltext::OneLine(message)));
    }
    PQconninfoFree(options);
  }
  // Later entries win: the connection string's connect_timeout over ours
  // (which gives way to PGCONNECT_TIMEOUT too: an empty value is no value);
  // the session always speaks UTF-8; the application name is only a default.
  const char* envTimeout = std::getenv("PGCONNECT_TIMEOUT");
  const std::string timeout =
      envTimeout && *envTimeout ? std::string() : std::to_string(connectTimeout_);
  const char* keywords[] = {"connect_timeout", "dbname", "fallback_application_name",
                            "client_encoding", nullptr};
  const char* values[] = {timeout.c_str(), connectionString_.c_str(), kApplicationName, "UTF8",
                          nullptr};
  conn_ = PQconnectdbParams(keywords, values, 1);
  if (!conn_) throw EDatabaseError("Cannot connect to the server: out of memory");
  if (PQstatus(conn_) != CONNECTION_OK) {
    std::string message = sqltext::OneLine(PQerrorMessage(conn_));
    Disconnect();
    throw EDatabaseError("Cannot connect to the server: " + Utf8ToAnsi(message));
  }
  fatal_.clear();
  prevNotice_ = PQsetNoticeReceiver(conn_, &TPGDataSet::Notice, this);
  // The settings are plain SETs, several in one simple query.
  pg_result* res = PQexec(conn_, kSessionSettings);
  if (!res || PQresultStatus(res) != PGRES_COMMAND_OK) Fail("Cannot set up the session on " + Where(), res);
  PQclear(res);
}

// The server's messages outside a statement's result: a FATAL one (the
// session ends) is kept for the fault it causes; the others go where libpq
// sends them by default.
void TPGDataSet::Notice(void* self, const pg_result* res) {
  auto* ds = static_cast<TPGDataSet*>(self);
  const char* severity = PQresultErrorField(res, PG_DIAG_SEVERITY_NONLOCALIZED);
  if (severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0)) {
    const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    ds->fatal_ = primary && *primary ? primary : "the server ended the session";
    return;
  }
  if (ds->prevNotice_) ds->prevNotice_(nullptr, res);  // libpq's own receiver takes no argument
}

void TPGDataSet::Disconnect() {
  ClearBatch();
  inFlight_ = false;  // what is on its way goes with the connection
  DropAhead();
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
}

void TPGDataSet::ClearBatch() {
  PQclear(batch_);
  batch_ = nullptr;
  batchRows_ = 0;
}

std::string TPGDataSet::FetchText() const {
  return "FETCH FORWARD " + std::to_string(fetchSize_) + " FROM " + kCursorName;
}

// The next batch is asked for without waiting for it.
void TPGDataSet::SendAhead() {
  // A fault the server announced while idle (its FATAL message before it
  // closes) is taken in first: a statement written to the closed connection
  // would make the system drop that message unread. The FETCH then runs in
  // turn and fails with it.
  PQconsumeInput(conn_);
  PQisBusy(conn_);
  if (!fatal_.empty()) return;
  if (PQsendQueryParams(conn_, FetchText().c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
    Fail("Cannot read from " + Where(), nullptr);
  inFlight_ = true;
  aheadSize_ = fetchSize_;
}

// Takes in the batch asked for ahead, if one is on its way: it becomes ahead_.
// A failed FETCH raises its fault here, as the FETCH itself would have.
void TPGDataSet::LandAhead() {
  if (!inFlight_) return;
  inFlight_ = false;
  pg_result* res = PQgetResult(conn_);
  // The statement's results end with a null one; a fault after the rows
  // (the session ended) is the statement's fault.
  while (pg_result* extra = PQgetResult(conn_)) {
    if (res && PQresultStatus(res) == PGRES_TUPLES_OK && PQresultStatus(extra) != PGRES_TUPLES_OK) {
      PQclear(res);
      res = extra;
    } else {
      PQclear(extra);
    }
  }
  if (!res || PQresultStatus(res) != PGRES_TUPLES_OK) Fail("Cannot read from " + Where(), res);
  ahead_ = res;
}

// Forgets the batch asked for ahead; the cursor is re-opened or closed next.
void TPGDataSet::DropAhead() {
  if (inFlight_ && conn_) {
    while (pg_result* res = PQgetResult(conn_)) {
      if (PQresultStatus(res) != PGRES_TUPLES_OK) broken_ = true;
      PQclear(res);
    }
  }
  inFlight_ = false;
  PQclear(ahead_);
  ahead_ = nullptr;
}

// A fresh transaction and cursor at row 0.
void TPGDataSet::StartCursor() {
  PQclear(Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY",
               "Cannot start a transaction on " + Where(), false));
  PQclear(Exec(std::string("DECLARE ") + kCursorName + " NO SCROLL CURSOR FOR " + sql_,
               "Cannot open dataset on " + Where(), false));
  broken_ = false;
  batchStart_ = 0;
  fetched_ = 0;
  exhausted_ = false;
}

// Back to row 0: the same snapshot when the transaction is intact, else a new
// transaction (a lost connection is made again). The dataset's row (pos_)
// stays what it was: the next read or move finds it again.
void TPGDataSet::ReopenCursor() {
  ClearBatch();
  DropAhead();
  if (!broken_) {
    PQclear(Exec(std::string("CLOSE ") + kCursorName, "Cannot re-open dataset on " + Where(), false));
    PQclear(Exec(std::string("DECLARE ") + kCursorName + " NO SCROLL CURSOR FOR " + sql_,
                 "Cannot re-open dataset on " + Where(), false));
    batchStart_ = 0;
    fetched_ = 0;
    exhausted_ = false;
    return;
  }
  if (PQstatus(conn_) != CONNECTION_OK) {
    Disconnect();
    Connect();
  } else {
    PQclear(PQexec(conn_, "ROLLBACK"));
  }
  StartCursor();
}

void TPGDataSet::Fetch() {
  ClearBatch();
  LandAhead();
  int asked = fetchSize_;
  if (ahead_) {
    batch_ = ahead_;
    ahead_ = nullptr;
    asked = aheadSize_;
  } else {
    batch_ = Exec(FetchText(), "Cannot read from " + Where(), true);
  }
  batchStart_ = fetched_;
  batchRows_ = PQntuples(batch_);
  fetched_ += batchRows_;
  if (batchRows_ < asked) {
    exhausted_ = true;
    recordCount_ = fetched_;  // the walk has counted the records for free
  } else {
    SendAhead();
  }
}

void TPGDataSet::Skip(std::int64_t count) {
  ClearBatch();
  LandAhead();
  if (ahead_) {
    // The rows asked for ahead are the first ones skipped (a skip is never
    // shorter than a batch).
    const std::int64_t rows = PQntuples(ahead_);
    PQclear(ahead_);
    ahead_ = nullptr;
    batchStart_ = fetched_ += rows;
    count -= rows;
    if (rows < aheadSize_) {
      exhausted_ = true;
      recordCount_ = fetched_;
    }
    if (exhausted_ || count <= 0) return;
  }
  pg_result* res = Exec("MOVE FORWARD " + std::to_string(count) + " FROM " + kCursorName,
                        "Cannot read from " + Where(), false);
  std::int64_t moved = 0;
  TryStrToInt64(PQcmdTuples(res), moved);
  PQclear(res);
  batchStart_ = fetched_ += moved;
  if (moved < count) {
    exhausted_ = true;
    recordCount_ = fetched_;
  }
}

void TPGDataSet::OpenCursor() {
  sql_ = sqltext::TrimQuery(AnsiToUtf8(SelectText()));
  if (Trim(sql_).empty()) throw EDatabaseError("The query is empty");
  Connect();
  recordCount_ = -1;
  moneyDigits_ = -1;
  pos_ = -1;
  StartCursor();
  Fetch();
  columns_.clear();
  const int n = PQnfields(batch_);
  if (n == 0) throw EDatabaseError("The query returns no records");
  const std::set<std::pair<long long, int>> notNull = NotNullColumns();
  for (int i = 0; i < n; ++i) {
    Column c;
    c.Oid = PQftype(batch_, i);
    FieldMapping m = MapType(c.Oid, PQfmod(batch_, i));
    c.Type = m.Type;
    columns_.push_back(c);
    TFieldDef def;
    const char* name = PQfname(batch_, i);
    def.Name = name ? Utf8ToAnsi(name) : "Column" + std::to_string(i + 1);
    def.DataType = m.Type;
    def.Size = m.Size;
    def.Precision = m.Precision;
    const Oid table = PQftable(batch_, i);
    def.Required = notNull.count({static_cast<long long>(table), PQftablecol(batch_, i)}) > 0;
    TField* field = AddField(def);
    // A column no table holds (an expression) cannot be written back.
    if (table == InvalidOid) field->SetReadOnly(true);
    if (c.Oid == kMoneyOid) MoneyDigits();
  }
}

// The table columns of the result that the catalogue declares NOT NULL, as
// (table, column number) pairs. The numbers come from the server's own
// result description, never from the query text.
std::set<std::pair<long long, int>> TPGDataSet::NotNullColumns() {
  std::string pairs;
  for (int i = 0; i < PQnfields(batch_); ++i) {
    const Oid table = PQftable(batch_, i);
    const int column = PQftablecol(batch_, i);
    if (table == InvalidOid || column <= 0) continue;
    if (!pairs.empty()) pairs += ", ";
    pairs += "(" + std::to_string(table) + ", " + std::to_string(column) + ")";
  }
  std::set<std::pair<long long, int>> out;
  if (pairs.empty()) return out;
  pg_result* res = Exec("SELECT attrelid::int8, attnum::int4 FROM pg_catalog.pg_attribute "
                        "WHERE attnotnull AND (attrelid::int8, attnum::int4) IN (VALUES " +
                            pairs + ")",
                        "Cannot read the columns of " + Where(), true);
  for (int r = 0; r < PQntuples(res); ++r)
    out.insert({std::atoll(PQgetvalue(res, r, 0)), std::atoi(PQgetvalue(res, r, 1))});
  PQclear(res);
  return out;
}

void TPGDataSet::CloseCursor() {
  // Ending the session rolls the read-only transaction back.
  Disconnect();
  columns_.clear();
  broken_ = false;
  pos_ = -1;
  batchStart_ = fetched_ = 0;
  exhausted_ = false;
  recordCount_ = -1;
}

bool TPGDataSet::MoveTo(std::int64_t index) {
  if (!conn_ || index < 0) return false;
  if (recordCount_ >= 0 && index >= recordCount_) return false;
  if (!broken_ && batch_ && index >= batchStart_ && index < batchStart_ + batchRows_) {
    pos_ = index;
    return true;
  }
  if (broken_ || index < fetched_) ReopenCursor();
  while (index >= fetched_) {
    if (exhausted_) return false;
    // Rows before the wanted batch are skipped on the server.
    if (index - fetched_ >= fetchSize_) {
      Skip(index - fetched_);
      continue;
    }
    Fetch();
  }
  pos_ = index;
  return true;
}

int TPGDataSet::MoneyDigits() {
  if (moneyDigits_ < 0) {
    // The fraction digits of the session's monetary locale, by the server's own cast.
    pg_result* res = Exec("SELECT scale('0'::money::numeric)", "Cannot read from " + Where(), true);
    std::int64_t digits = 2;
    if (PQntuples(res) == 1) TryStrToInt64(PQgetvalue(res, 0, 0), digits);
    PQclear(res);
    moneyDigits_ = static_cast<int>(digits);
  }
  return moneyDigits_;
}

Variant TPGDataSet::ReadField(int fieldNo) {
  if (pos_ < 0) return Variant::Null();
  // The batch no longer holds the row (a failed statement, a re-open): it is
  // fetched again.
  if ((broken_ || !batch_ || pos_ < batchStart_ || pos_ >= batchStart_ + batchRows_) && !MoveTo(pos_))
    return Variant::Null();
  const int row = static_cast<int>(pos_ - batchStart_);
  if (PQgetisnull(batch_, row, fieldNo)) return Variant::Null();
  std::string_view text(PQgetvalue(batch_, row, fieldNo),
                        static_cast<std::size_t>(PQgetlength(batch_, row, fieldNo)));
  const Column& c = columns_.at(static_cast<std::size_t>(fieldNo));
  switch (c.Type) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint: return ReadInteger(text);
    case ftFloat: return c.Oid == kNumericOid ? sqltext::ReadDecimal(text) : ReadFloat(text);
    case ftBCD: return sqltext::ReadDecimal(text);
    case ftCurrency: return ReadMoney(text, moneyDigits_);
    case ftBoolean: return ReadBoolean(text);
    case ftDate:
    case ftTime:
    case ftDateTime: return ReadDateTime(text, c.Oid == kTimestampTzOid);
    case ftBlob: return ReadBytes(text);
    default: return Text(text);
  }
}

int TPGDataSet::RecordCount() {
  CheckActive();
  if (recordCount_ >= 0) return static_cast<int>(recordCount_);
  // A batch asked for ahead that failed is the walk's fault, not the
  // count's: the cursor is re-opened (and the walk meets it again there).
  if (inFlight_) {
    try {
      LandAhead();
    } catch (const EDatabaseError&) {
    }
  }
  if (broken_) ReopenCursor();
  // In the cursor's transaction: the count is of the same snapshot.
  pg_result* res = Exec("SELECT count(*) FROM (\n" + sql_ + "\n) AS kvt_count",
                        "Cannot count the records of " + Where(), true);
  std::int64_t n = 0;
  if (PQntuples(res) == 1) TryStrToInt64(PQgetvalue(res, 0, 0), n);
  PQclear(res);
  recordCount_ = n;
  return static_cast<int>(recordCount_);
}

// ---------------------------------------------------------------- TPGTable

const TClassInfo* TPGTable::StaticClassInfo() {
  static const TClassInfo info{
      "TPGTable",
      TPGDataSet::StaticClassInfo(),
      {PropStr<TPGTable>("TableName", &TPGTable::TableName, &TPGTable::SetTableName)}};
  return &info;
}

std::string TPGTable::SelectText() const {
  return "SELECT * FROM " + PGQuoteTableName(tableName_.Given());
}

// ---------------------------------------------------------------- TPGQuery

const TClassInfo* TPGQuery::StaticClassInfo() {
  static const TClassInfo info{
      "TPGQuery",
      TPGDataSet::StaticClassInfo(),
      {PropObj<TPGQuery, TStrings>("SQL", "TStrings", &TPGQuery::SQL, &TPGQuery::SetSQL)}};
  return &info;
}

// ----------------------------------------------------------- table names

namespace {

// A part of a table name as PGQuoteTableName reads it back.
std::string TableNamePart(const std::string& part) {
  if (part.find_first_of(".\"") == std::string::npos) return part;
  std::string out = "\"";
  for (char c : part) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace

std::vector<std::string> PGTableNames(const std::string& connectionString) {
  TPGQuery list(nullptr);
  list.SetConnectionString(connectionString);
  list.SQL()->Add(
      "SELECT table_schema, table_name FROM information_schema.tables "
      "WHERE table_schema NOT IN ('pg_catalog', 'information_schema') "
      "ORDER BY table_schema, table_name");
  list.Open();
  std::vector<std::string> names;
  for (; !list.Eof(); list.Next())
    names.push_back(TableNamePart(list.Fields(0)->AsString()) + "." +
                    TableNamePart(list.Fields(1)->AsString()));
  return names;
}

}  // namespace kvt
