// Result columns of the ODBC datasets: type mapping and values.
//
// Numbers the framework holds exactly come in binary; decimals, dates and
// times come as their ISO text and are parsed here, so that a value that fits
// no field type stays text. Text comes as UTF-16.
#include "ODBCColumns.h"

#include <sqlucode.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "ODBCSupport.h"
#include "SqlText.h"
#include "korvanta/CodePages.h"

namespace kvt::odbc {

namespace {

// Widest text (characters) and binary (bytes) column bound to the block arrays.
constexpr SQLULEN kMaxBoundChars = 4000;
constexpr SQLULEN kMaxBoundBytes = 8000;
// Room for the ISO text of a date, time or timestamp with nanoseconds.
constexpr SQLLEN kTemporalBytes = 48;
// Room for the text of a decimal besides its digits: sign, point, terminator.
constexpr SQLLEN kDecimalExtra = 4;
constexpr SQLLEN kUnsizedDecimalBytes = 72;
constexpr int kGuidChars = 36;

int ClampSize(SQLULEN n) {
  return n > static_cast<SQLULEN>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                   : static_cast<int>(n);
}

}  // namespace

Column MapColumn(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, bool money, bool isUnsigned) {
  Column c;
  auto fixed = [&c](Kind kind, SQLSMALLINT cType, SQLLEN bytes, TFieldType type) {
    c.kind = kind;
    c.cType = cType;
    c.elemBytes = bytes;
    c.type = type;
    c.bound = true;
  };
  auto text = [&c](TFieldType type, int fieldSize, SQLULEN chars) {
    c.kind = Kind::Text;
    c.cType = SQL_C_WCHAR;
    c.type = type;
    c.size = fieldSize;
    c.bound = chars > 0 && chars <= kMaxBoundChars;
    c.elemBytes = c.bound ? static_cast<SQLLEN>((chars + 1) * sizeof(SQLWCHAR)) : 0;
  };
  auto integer = [&](TFieldType type) { fixed(Kind::Int, SQL_C_SBIGINT, sizeof(SQLBIGINT), type); };
  auto moneyColumn = [&] { fixed(Kind::Money, SQL_C_DOUBLE, sizeof(SQLDOUBLE), ftCurrency); };
  switch (sqlType) {
    case SQL_BIT: fixed(Kind::Bit, SQL_C_BIT, 1, ftBoolean); break;
    case SQL_TINYINT: integer(ftSmallint); break;
    case SQL_SMALLINT: integer(isUnsigned ? ftInteger : ftSmallint); break;
    case SQL_INTEGER: integer(isUnsigned ? ftLargeint : ftInteger); break;
    case SQL_BIGINT:
      if (isUnsigned)
        fixed(Kind::UInt, SQL_C_UBIGINT, sizeof(SQLUBIGINT), ftLargeint);
      else
        integer(ftLargeint);
      break;
    case SQL_REAL:
      if (money) moneyColumn();
      else fixed(Kind::Real, SQL_C_FLOAT, sizeof(SQLREAL), ftFloat);
      break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      if (money) moneyColumn();
      else fixed(Kind::Double, SQL_C_DOUBLE, sizeof(SQLDOUBLE), ftFloat);
      break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      if (money) {
        moneyColumn();
      } else if (size == 0) {
        fixed(Kind::Decimal, SQL_C_CHAR, kUnsizedDecimalBytes, ftFloat);  // any number
      } else {
        fixed(Kind::Decimal, SQL_C_CHAR, static_cast<SQLLEN>(std::min<SQLULEN>(size, kMaxBoundBytes)) + kDecimalExtra,
              ftBCD);
        c.precision = ClampSize(size);
        c.size = digits > 0 ? digits : 0;
      }
      break;
    case SQL_TYPE_DATE:
    case SQL_DATE: fixed(Kind::Temporal, SQL_C_CHAR, kTemporalBytes, ftDate); break;
    case SQL_TYPE_TIME:
    case SQL_TIME: fixed(Kind::Temporal, SQL_C_CHAR, kTemporalBytes, ftTime); break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: fixed(Kind::Temporal, SQL_C_CHAR, kTemporalBytes, ftDateTime); break;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
      // Without a length the column holds texts of any length: a memo loses nothing.
      if (size > 0) text(ftString, ClampSize(size), size);
      else text(ftMemo, 0, 0);
      break;
    case SQL_GUID:
      fixed(Kind::Guid, SQL_C_GUID, sizeof(SQLGUID), ftString);
      c.size = kGuidChars;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      c.kind = Kind::Binary;
      c.cType = SQL_C_BINARY;
      c.type = ftBlob;
      c.bound = sqlType != SQL_LONGVARBINARY && size > 0 && size <= kMaxBoundBytes;
      c.elemBytes = c.bound ? static_cast<SQLLEN>(size) : 0;
      break;
    default: text(ftMemo, 0, 0); break;  // long texts, intervals, XML ...: their text
  }
  return c;
}

SQLLEN TerminatorBytes(SQLSMALLINT cType) {
  return cType == SQL_C_WCHAR ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : cType == SQL_C_CHAR ? 1 : 0;
}

namespace {

template <typename T>
T Load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

Variant Utf16Text(const char* data, std::size_t bytes) {
  std::string utf8;
  utf8.reserve(bytes / 2);
  odbc::AppendUtf16AsUtf8(utf8, data, bytes / sizeof(SQLWCHAR));
  return Variant(Utf8ToAnsi(utf8));
}

// A double as the server writes it: NaN and the infinities keep their text.
Variant DoubleValue(double d) {
  if (std::isnan(d)) return Variant("NaN");
  if (std::isinf(d)) return Variant(d > 0 ? "Infinity" : "-Infinity");
  return Variant(d);
}

// A single-precision value as the double of its shortest decimal form: 0.1f
// reads as 0.1, as the database shows it, not as 0.100000001490116.
Variant RealValue(float f) {
  if (!std::isfinite(f)) return DoubleValue(f);
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  double d = f;
  if (ec == std::errc()) std::from_chars(buf, end, d);
  return Variant(d);
}

// The canonical form of a GUID, in lower case as RFC 4122 writes it; drivers
// differ in the case of their own text.
Variant GuidText(const SQLGUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return Variant(std::string(buf));
}

Variant TemporalValue(std::string_view text) {
  TDateTime d;
  if (TryISOToDateTime(text, d)) return Variant::Date(d);
  return Variant(Utf8ToAnsi(text));  // a form the framework cannot hold: its text
}

}  // namespace

Variant Convert(const Column& c, const char* data, std::size_t bytes) {
  switch (c.kind) {
    case Kind::Int: return Variant(static_cast<std::int64_t>(Load<SQLBIGINT>(data)));
    case Kind::UInt: {
      SQLUBIGINT u = Load<SQLUBIGINT>(data);
      if (u > static_cast<SQLUBIGINT>(std::numeric_limits<std::int64_t>::max()))
        return Variant(std::to_string(u));
      return Variant(static_cast<std::int64_t>(u));
    }
    case Kind::Double: return DoubleValue(Load<SQLDOUBLE>(data));
    case Kind::Real: return RealValue(Load<SQLREAL>(data));
    case Kind::Money: {
      double d = Load<SQLDOUBLE>(data);
      return std::isfinite(d) ? Variant::Currency(d) : DoubleValue(d);
    }
    case Kind::Bit: return Variant(data[0] != 0);
    case Kind::Decimal: return sqltext::ReadDecimal(std::string_view(data, bytes));
    case Kind::Temporal: return TemporalValue(std::string_view(data, bytes));
    case Kind::Text: return Utf16Text(data, bytes);
    case Kind::Binary: return Variant::Bytes(std::string(data, bytes));
    case Kind::Guid: return GuidText(Load<SQLGUID>(data));
  }
  return Variant::Null();
}

}  // namespace kvt::odbc
