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
// PostgreSQL database that the connection string Pg names, of the ODBC data
// source or driver connection string Odbc, or the table of the database an
// alias names (a query only when the alias names an SQLite file). Raises
// UsageErrorText for a missing or contradictory choice, EDatabaseError with
// the database's own message when it cannot be opened.
std::unique_ptr<TDataSet> OpenSource(const std::string& db, const std::string& table,
                                     const std::string& query, const std::string& pg = {},
                                     const std::string& odbc = {}, const std::string& alias = {});

// The tables of the source (names --table takes) with their row counts, one
// "NAME: N rows" line each, as kvt-tables prints them. ODBC sources are
// refused (UsageErrorText).
std::string ListTables(const std::string& db, const std::string& pg, const std::string& odbc,
                       const std::string& alias);

}  // namespace kvt::cli
