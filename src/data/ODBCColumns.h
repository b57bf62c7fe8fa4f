// How the ODBC datasets hold and read a result column: the field type and the
// C type a driver's SQL type maps to, and the value of one element.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "korvanta/DB.h"

namespace kvt::odbc {

enum class Kind : std::uint8_t {
  Int, UInt, Double, Real, Money, Bit, Decimal, Temporal, Text, Binary, Guid
};

struct Column {
  std::string name;         // for messages
  Kind kind = Kind::Text;
  SQLSMALLINT cType = SQL_C_WCHAR;
  TFieldType type = ftMemo;
  int size = 0;
  int precision = 0;
  bool bound = false;      // read into the block arrays
  SQLLEN elemBytes = 0;    // bytes of one array element
  std::vector<char> data;  // the array: one element per row of the block
  std::vector<SQLLEN> ind; // length or SQL_NULL_DATA per row
};

// The column a result column of SQL type SqlType (size, decimal digits, money
// and unsigned flags as the driver describes it) is read as.
Column MapColumn(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, bool money, bool isUnsigned);

// Bytes a driver adds after the data of a value of this C type.
SQLLEN TerminatorBytes(SQLSMALLINT cType);

// The value of a column from Bytes bytes at Data (a whole value).
Variant Convert(const Column& c, const char* data, std::size_t bytes);

}  // namespace kvt::odbc
