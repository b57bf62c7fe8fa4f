// Connection strings, their secrets, table names and UTF-16 text of the
// ODBC datasets.
#include "ODBCSupport.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "SqlText.h"
#include "korvanta/CodePages.h"
#include "korvanta/ODBCDataSet.h"

namespace kvt {

namespace odbc {

namespace {

// The cast matters because isspace is undefined for negative char values, which bytes above 0x7F
// can be. Text of blanks alone gives an empty string.
std::string TrimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// A keyword counts when it merely contains one of the two words, in any letter case, so
// "SSLPassword" matches as well as "PWD".
bool IsSecretKeyword(const std::string& keyword) {
  std::string upper = UpperCase(keyword);
  return upper.find("PWD") != std::string::npos || upper.find("PASSWORD") != std::string::npos;
}

}  // namespace

// Each pass takes one part and moves i past the ';' that ends it. Malformed text is not rejected:
// the pairs are read as far as they go.
std::vector<ConnectionPair> ParseConnectionString(std::string_view s) {
  std::vector<ConnectionPair> pairs;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t eq = s.find('=', i), semi = s.find(';', i);
    // No '=' comes before the next ';', so the part is bare. In "Sales;UID=me" semi is 5 and eq is
    // 9: "Sales" is stored without a keyword and i becomes 6.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      std::size_t end = semi == std::string_view::npos ? s.size() : semi;
      std::string part = TrimBlanks(s.substr(i, end - i));
      if (!part.empty()) pairs.push_back({"", part, part});
      i = end + 1;
      continue;
    }
    ConnectionPair p;
    p.Keyword = TrimBlanks(s.substr(i, eq - i));
    std::size_t v = eq + 1;
    while (v < s.size() && (s[v] == ' ' || s[v] == '\t')) ++v;
    if (v < s.size() && s[v] == '{') {
      // Braced: up to the closing brace; "}}" stands for one brace.
      std::size_t j = v + 1;
      // The semi found above may lie inside the braces, so it is not used here. For
      // "PWD={a;b}}c};X=1" semi is 6, but the closing brace is at 11, the value is "a;b}c" and the
      // next part starts at 13.
      while (j < s.size()) {
        if (s[j] == '}') {
          if (j + 1 < s.size() && s[j + 1] == '}') {
            p.Value += '}';
            j += 2;
            continue;
          }
          break;
        }
        p.Value += s[j++];
      }
      // Without a closing brace j stops at the end of the string, and the value is all that was
      // left.
      std::size_t close = j < s.size() ? j + 1 : j;
      p.Written = std::string(s.substr(v, close - v));
      std::size_t next = s.find(';', close);
      i = next == std::string_view::npos ? s.size() : next + 1;
    } else {
      std::size_t end = semi == std::string_view::npos ? s.size() : semi;
      p.Value = TrimBlanks(s.substr(v, end - v));
      p.Written = p.Value;
      i = end + 1;
    }
    pairs.push_back(std::move(p));
  }
  return pairs;
}

std::string DescribeConnection(const std::string& connectionString) {
  if (connectionString.find('=') == std::string::npos)
    return "data source '" + TrimBlanks(connectionString) + "'";
  std::string dsn, driver;
  for (const auto& p : ParseConnectionString(connectionString)) {
    if (SameText(p.Keyword, "DSN")) dsn = p.Value;
    if (SameText(p.Keyword, "DRIVER")) driver = p.Value;
  }
  if (!dsn.empty()) return "data source '" + dsn + "'";
  if (!driver.empty()) return "driver '" + ExtractFileName(driver) + "'";
  return "the data source";
}

std::string DriverConnectionString(const std::string& connectionString) {
  if (connectionString.find('=') != std::string::npos) return connectionString;
  // Braces only where the name needs them: some drivers look the name up as
  // they receive it, braces and all.
  std::string name = TrimBlanks(connectionString);
  if (name.find_first_of(";{}") == std::string::npos) return "DSN=" + name;
  // Doubling '}' mirrors what ParseConnectionString undoes: "a}b" becomes "DSN={a}}b}" and reads
  // back as "a}b".
  std::string out = "DSN={";
  for (char c : name) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = NextUtf8Char(text, pos);
    if (c >= 0x10000) {
      // For U+1F600 the remainder is 0xF600: its upper ten bits give 0xD83D, its lower ten 0xDE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

void AppendUtf16AsUtf8(std::string& out, const void* data, std::size_t units) {
  // The driver's SQLWCHAR units, read without assuming their alignment.
  const auto* bytes = static_cast<const unsigned char*>(data);
  auto unit = [bytes](std::size_t i) {
    char16_t u;
    std::memcpy(&u, bytes + 2 * i, sizeof u);
    return u;
  };
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = unit(i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // The bound is tested before the next unit is read. A pair split over two calls is not joined,
    // so callers must pass both halves together.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(++i) - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8Char(out, c);
  }
}

}  // namespace odbc

std::vector<std::string> ODBCConnectionSecrets(const std::string& connectionString) {
  std::vector<std::string> secrets;
  for (const auto& p : odbc::ParseConnectionString(connectionString)) {
    if (!odbc::IsSecretKeyword(p.Keyword)) continue;
    // A message may quote either form. Without braces the two are equal, and the search keeps just
    // one.
    for (const std::string& s : {p.Value, p.Written})
      if (!s.empty() && std::find(secrets.begin(), secrets.end(), s) == secrets.end())
        secrets.push_back(s);
  }
  // Longest first, so that a secret holding another is removed whole.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return secrets;
}

// Works through the secrets in the order given: with "abc" before "abcdef", the longer one would
// leave "***def".
std::string ODBCRedact(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& s : secrets) {
    // An empty string is found at every position, so the loop below would never end.
    if (s.empty()) continue;
    // The search resumes behind the three asterisks, so a secret such as "*" does not match its
    // own mask.
    for (std::size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + 3))
      text.replace(at, s.size(), "***");
  }
  return text;
}

std::string ODBCQuoteTableName(const std::string& name, char quote) {
  return sqltext::QuoteQualifiedName(name, quote);
}

}  // namespace kvt
