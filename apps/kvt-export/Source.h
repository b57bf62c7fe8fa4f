// The data source of kvt-export.
#pragma once

#include <memory>
#include <string>

#include "korvanta/DB.h"

namespace kvt::cli {

struct UsageErrorText {
  std::string message;
};

// Opens the table or query of a SQLite database (read-only), of the
// PostgreSQL database that the connection string Pg names, or of the ODBC
// data source or driver connection string Odbc. Raises
// UsageErrorText for a missing or contradictory choice, EDatabaseError with
// the database's own message when it cannot be opened.
std::unique_ptr<TDataSet> OpenSource(const std::string& db, const std::string& table,
                                     const std::string& query, const std::string& pg = {},
                                     const std::string& odbc = {});

// The tables of the source (names --table takes) with their row counts, one
// "NAME: N rows" line each, as kvt-tables prints them.
std::string ListTables(const std::string& db, const std::string& pg);

}  // namespace kvt::cli
