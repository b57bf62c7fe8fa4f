// Helpers of the ODBC datasets that need no driver: connection strings and
// text conversion to and from the drivers' UTF-16.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvt::odbc {

// One "keyword=value" pair of a connection string, the value with its braces
// undone ("{a;b}}c}" -> "a;b}c").
struct ConnectionPair {
  std::string Keyword;
  std::string Value;
  std::string Written;  // the value as written, braces included
};

// The pairs of a connection string, in order; a part without '=' has an
// empty keyword and the part as its value.
std::vector<ConnectionPair> ParseConnectionString(std::string_view s);

// What a message may name about the source before the connection is made:
// "data source 'Sales'", "driver 'psqlodbcw.so'"; never a password.
std::string DescribeConnection(const std::string& connectionString);

// The string handed to the driver manager: a bare name is a data source.
std::string DriverConnectionString(const std::string& connectionString);

// UTF-8 <-> UTF-16 (the drivers' SQLWCHAR). A lone surrogate becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
void AppendUtf16AsUtf8(std::string& out, const void* units, std::size_t count);

}  // namespace kvt::odbc
