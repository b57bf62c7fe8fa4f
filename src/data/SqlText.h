// Text helpers shared by the datasets over SQL servers: numbers in the
// servers' own syntax, queries, qualified names and one-line messages.
#pragma once

#include <string>
#include <string_view>

#include "korvanta/Variant.h"

namespace kvt::sqltext {

// A number in SQL syntax: '.' as decimal separator whatever the settings, an
// exponent allowed, a missing leading zero (".5", "-.5") accepted.
bool ParseNumber(std::string_view text, double& value);

// Significant digits of a plain decimal numeral ("-0012.3400" has 4).
int SignificantDigits(std::string_view text);

// A decimal numeral (UTF-8): a double when the double shows it exactly (at
// most 15 significant digits), else its own text in the ANSI code page.
Variant ReadDecimal(std::string_view text);

// The query without what ends it: blanks and semicolons after its last statement.
std::string TrimQuery(std::string sql);

// Name as one quoted identifier: Quote around it, a Quote inside doubled, so
// the name can never end the quoting and become SQL.
std::string QuoteIdentifier(std::string_view name, char quote = '"');

// Runs of line breaks and tabs as one blank; no blank at the end.
std::string OneLine(std::string_view message);

// A table name of up to three dot-separated parts, each quoted with Quote as
// an identifier; a part written between quotes is taken as written (a quote
// doubled inside stands for one). With Quote '\0' nothing can be quoted, so
// only plain identifiers are taken and given as they are. Raises
// EDatabaseError "Invalid table name '...'".
std::string QuoteQualifiedName(const std::string& name, char quote);

}  // namespace kvt::sqltext
