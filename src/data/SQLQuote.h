// Quoting of SQL identifiers, shared by the SQLite and PostgreSQL datasets.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

// Double quotes inside an identifier are doubled: the name can never end the
// quoting and become SQL.
inline std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

}  // namespace kvt
