/*
 * Turns numbers, queries, table names and messages between the form SQL servers use and the form
 * the datasets need. Decimals pass through SignificantDigits first and ParseNumber second, so a
 * value becomes a double only when its digits fit, and stays text otherwise. Table names are split
 * into parts, checked, and put together again with QuoteIdentifier. No changing state is kept
 * between calls; a bad name is reported by an exception, a bad number by false.
 */
#include "SqlText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

#include "korvanta/CodePages.h"
#include "korvanta/DB.h"

namespace kvt::sqltext {

namespace {

// A decimal of up to 15 significant digits survives the way into an IEEE double and back; with 16
// some no longer do.
constexpr int kExactDigits = 15;

bool IsPlainIdentifier(const std::string& part) {
  if (part.empty() || std::isdigit(static_cast<unsigned char>(part[0]))) return false;
  for (char c : part) {
    auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, so letters outside ASCII are taken. The cast above is needed
    // because isalnum is undefined for negative values.
    if (!(std::isalnum(u) || c == '_' || c == '$' || u >= 0x80)) return false;
  }
  return true;
}

}  // namespace

bool ParseNumber(std::string_view text, double& value) {
  // The servers' own forms ("-12.5", "1e+100") read directly; from_chars
  // takes exactly [-]digits[.digits][e[+-]digits] here, and gives the same
  // correctly rounded double as the general parser below.
  const std::size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() > first && text[first] >= '0' && text[first] <= '9') {
    double d;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::general);
    if (ec == std::errc() && end == text.data() + text.size()) {
      value = d;
      return true;
    }
  }
  static const TFormatSettings plain{};
  std::size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (text.size() > sign && text[sign] == '.') {
    std::string fixed(text);
    // The zero goes in after the sign: "-.5" becomes "-0.5".
    fixed.insert(sign, 1, '0');
    return TryStrToFloat(fixed, value, plain);
  }
  return TryStrToFloat(text, value, plain);
}

int SignificantDigits(std::string_view text) {
  std::size_t b = 0, e = text.size();
  if (b < e && (text[b] == '-' || text[b] == '+')) ++b;
  // With a point, the cut runs through it into the zeros before it: "120.00" shrinks to "12" and
  // counts 2, while "120" counts 3.
  if (text.find('.') != std::string_view::npos)
    while (e > b && (text[e - 1] == '0' || text[e - 1] == '.')) --e;
  while (b < e && (text[b] == '0' || text[b] == '.')) ++b;
  int n = 0;
  for (std::size_t i = b; i < e; ++i)
    if (text[i] >= '0' && text[i] <= '9') ++n;
  return n;
}

Variant ReadDecimal(std::string_view text) {
  double d;
  // Sixteen digits, as in "1234567890.123456", or a value too large for a double go back as text
  // instead of being rounded.
  if (SignificantDigits(text) <= kExactDigits && ParseNumber(text, d) && std::isfinite(d))
    return Variant(d);
  return Variant(Utf8ToAnsi(text));
}

std::string TrimQuery(std::string sql) {
  while (!sql.empty() && (std::isspace(static_cast<unsigned char>(sql.back())) || sql.back() == ';'))
    sql.pop_back();
  return sql;
}

std::string OneLine(std::string_view message) {
  std::string out;
  for (char c : message) {
    if (c == '\n' || c == '\t' || c == '\r') {
      // A break after a blank adds nothing, and one at the start is dropped: "\r\na\r\n\tb" gives
      // "a b".
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string QuoteIdentifier(std::string_view name, char quote) {
  std::string out(1, quote);
  for (char c : name) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

std::string QuoteQualifiedName(const std::string& name, char quote) {
  const std::string bad = "Invalid table name '" + name + "'";
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (true) {
    std::string part;
    if (quote && i < name.size() && name[i] == quote) {
      // A quoted part: as written, with the quote doubled for a quote.
      ++i;
      bool closed = false;
      while (i < name.size()) {
        if (name[i] == quote) {
          if (i + 1 < name.size() && name[i + 1] == quote) {
            part += quote;
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        part += name[i++];
      }
      // After the closing quote only a dot or the end may follow, so "a"b is refused.
      if (!closed || (i < name.size() && name[i] != '.')) throw EDatabaseError(bad);
    } else {
      auto dot = name.find('.', i);
      part = name.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
      if (quote && part.find(quote) != std::string::npos) throw EDatabaseError(bad);
      i = dot == std::string::npos ? name.size() : dot;
    }
    // Refuses an empty name and doubled dots: "a..b" has an empty second part.
    if (part.empty()) throw EDatabaseError(bad);
    if (!quote && !IsPlainIdentifier(part))
      throw EDatabaseError(bad + ": the database quotes no names, so only plain names are taken");
    parts.push_back(part);
    if (i >= name.size()) break;
    ++i;  // the dot
    if (i >= name.size()) throw EDatabaseError(bad);
  }
  if (parts.size() > 3) throw EDatabaseError(bad);
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '.';
    out += quote ? QuoteIdentifier(p, quote) : p;
  }
  return out;
}

}  // namespace kvt::sqltext
