// Names in SQL text: the words of SQL that a name must not be written as
// unquoted, and the table a dataset reads from.
#include <algorithm>
#include <string_view>
#include <vector>

#include "korvanta/KVTUtils.h"

namespace kvt {

namespace {

// The reserved words of SQLite, PostgreSQL and the standard, sorted. A name
// among them is quoted in a script: unquoted it would be read as the word.
constexpr std::string_view kKeywords[] = {
    "ABORT", "ACTION", "ADD", "AFTER", "ALL", "ALTER", "ALWAYS", "ANALYSE", "ANALYZE", "AND",
    "ANY", "ARRAY", "AS", "ASC", "ASYMMETRIC", "ATTACH", "AUTHORIZATION", "AUTOINCREMENT",
    "BEFORE", "BEGIN", "BETWEEN", "BINARY", "BOTH", "BY", "CASCADE", "CASE", "CAST", "CHECK",
    "COLLATE", "COLUMN", "COMMIT", "CONCURRENTLY", "CONFLICT", "CONSTRAINT", "CREATE", "CROSS",
    "CURRENT", "CURRENT_CATALOG", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_SCHEMA",
    "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "DATABASE", "DEFAULT", "DEFERRABLE",
    "DEFERRED", "DELETE", "DESC", "DETACH", "DISTINCT", "DO", "DROP", "EACH", "ELSE", "END",
    "ESCAPE", "EXCEPT", "EXCLUDE", "EXCLUSIVE", "EXISTS", "EXPLAIN", "FAIL", "FALSE", "FETCH",
    "FILTER", "FIRST", "FOLLOWING", "FOR", "FOREIGN", "FREEZE", "FROM", "FULL", "GENERATED",
    "GLOB", "GRANT", "GROUP", "GROUPS", "HAVING", "IF", "IGNORE", "ILIKE", "IMMEDIATE", "IN",
    "INDEX", "INDEXED", "INITIALLY", "INNER", "INSERT", "INSTEAD", "INTERSECT", "INTO", "IS",
    "ISNULL", "JOIN", "KEY", "LAST", "LATERAL", "LEADING", "LEFT", "LIKE", "LIMIT",
    "LOCALTIME", "LOCALTIMESTAMP", "MATCH", "MATERIALIZED", "NATURAL", "NO", "NOT", "NOTHING",
    "NOTNULL", "NULL", "NULLS", "OF", "OFFSET", "ON", "ONLY", "OR", "ORDER", "OTHERS", "OUTER",
    "OVER", "OVERLAPS", "PARTITION", "PLACING", "PLAN", "PRAGMA", "PRECEDING", "PRIMARY",
    "QUERY", "RAISE", "RANGE", "RECURSIVE", "REFERENCES", "REGEXP", "REINDEX", "RELEASE",
    "RENAME", "REPLACE", "RESTRICT", "RETURNING", "RIGHT", "ROLLBACK", "ROW", "ROWS",
    "SAVEPOINT", "SELECT", "SESSION_USER", "SET", "SIMILAR", "SOME", "SYMMETRIC", "TABLE",
    "TABLESAMPLE", "TEMP", "TEMPORARY", "THEN", "TIES", "TO", "TRAILING", "TRANSACTION",
    "TRIGGER", "TRUE", "UNBOUNDED", "UNION", "UNIQUE", "UPDATE", "USER", "USING", "VACUUM",
    "VALUES", "VARIADIC", "VERBOSE", "VIEW", "VIRTUAL", "WHEN", "WHERE", "WINDOW", "WITH",
    "WITHOUT"};

// Changes only a to z, independently of the locale. Bytes of UTF-8 letters pass through untouched.
std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Bytes from 0x80 up count as word characters, which keeps a UTF-8 name in one token. The argument
// is unsigned because a negative char would fail that test.
bool IsWordChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '$' || c >= 0x80;
}

// The words and signs of a query; comments and blanks are left out, a quoted
// text or name is one token of its opening quote.
std::vector<std::string_view> Tokens(std::string_view sql) {
  // The tokens are views into the caller's text, which must outlive them.
  std::vector<std::string_view> out;
  std::size_t i = 0, n = sql.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(sql[i]);
    if (c <= ' ') {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      // A comment without a line end runs to the end of the text; min turns npos into n, which
      // stops the loop.
      i = std::min(sql.find('\n', i), n);
    } else if (sql.substr(i, 2) == "/*") {
      std::size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
    } else if (IsWordChar(c)) {
      std::size_t start = i;
      while (i < n && IsWordChar(static_cast<unsigned char>(sql[i]))) ++i;
      out.push_back(sql.substr(start, i - start));
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : static_cast<char>(c);
      // Only the quote itself is kept, so a word like FROM inside a text is not taken for the
      // clause. A doubled quote closes one token and opens another: 'it''s' gives two.
      out.push_back(sql.substr(i, 1));
      std::size_t end = sql.find(close, i + 1);
      i = end == std::string_view::npos ? n : end + 1;
    } else {
      out.push_back(sql.substr(i++, 1));
    }
  }
  return out;
}

// Only the token is converted, so upperWord must be given in capitals.
bool Is(std::string_view token, std::string_view upperWord) {
  return AsciiUpper(token) == upperWord;
}

// A name that may stand unquoted: no leading digit and no reserved word. A quoted name fails too,
// since its token is just the quote.
bool IsPlainName(std::string_view token) {
  return !token.empty() && IsWordChar(static_cast<unsigned char>(token[0])) &&
         !(token[0] >= '0' && token[0] <= '9') && !IsSQLKeyword(token);
}

}  // namespace

// The binary search needs kKeywords in byte order, so a new word must go in its sorted place, in
// capitals.
bool IsSQLKeyword(std::string_view word) {
  return std::binary_search(std::begin(kKeywords), std::end(kKeywords), AsciiUpper(word));
}

// Returns a name only when the query plainly reads from one table, and otherwise an empty string.
// "select * from customer c where id = 1" has FROM at 2, the name at 3, the alias at 4 and WHERE
// at 5, and gives "customer".
std::string QueryTableName(std::string_view sql) {
  const std::vector<std::string_view> t = Tokens(sql);
  if (t.empty() || !Is(t[0], "SELECT")) return "";
  std::size_t from = 0;
  int froms = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (Is(t[k], "FROM")) {
      ++froms;
      from = k;
    }
    // Two sources or two queries: no one table the rows come from.
    if (Is(t[k], "JOIN") || Is(t[k], "UNION") || Is(t[k], "INTERSECT") || Is(t[k], "EXCEPT"))
      return "";
  }
  // A second FROM, as in a subquery, makes the source uncertain. The bound is tested before the
  // token after FROM is read.
  if (froms != 1 || from + 1 >= t.size() || !IsPlainName(t[from + 1])) return "";
  std::size_t k = from + 2;
  if (k < t.size() && Is(t[k], "AS")) ++k;
  // The clause words tested below are all keywords, so none of them is swallowed here as an alias.
  if (k < t.size() && IsPlainName(t[k])) ++k;  // an alias
  if (k == t.size() || t[k] == ";") return std::string(t[from + 1]);
  for (std::string_view clause : {"WHERE", "GROUP", "ORDER", "LIMIT", "HAVING", "WINDOW",
                                  "OFFSET", "FETCH"})
    if (Is(t[k], clause)) return std::string(t[from + 1]);
  // What follows the name is something else, such as the comma in "FROM a, b" or the dot in "FROM
  // s.t".
  return "";
}

// Recognises a query by a published SQL property that holds a TStrings, whatever the dataset's
// class. Null gives False.
bool IsQueryDataSet(const TDataSet* dataSet) {
  return dataSet && PropIsObject(dataSet, "SQL") &&
         dynamic_cast<const TStrings*>(GetObjectProp(dataSet, "SQL"));
}

// A TableName property takes precedence; the SQL text is consulted only when that is absent or
// empty.
std::string GetDatasetTableName(const TDataSet* dataSet) {
  if (!dataSet) return "";
  std::string name;
  if (PropType(dataSet, "TableName") == tkString) name = GetStrProp(dataSet, "TableName");
  // IsQueryDataSet has already made the same cast succeed, so its result is used below without a
  // null check.
  if (name.empty() && IsQueryDataSet(dataSet))
    return QueryTableName(dynamic_cast<const TStrings*>(GetObjectProp(dataSet, "SQL"))->Text());
  // A table's name may carry the extension of its file ("customer.db").
  std::size_t dot = name.find('.');
  // Only a TableName value can be cut here, since a name found in a query is a single word token
  // without a dot.
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace kvt
