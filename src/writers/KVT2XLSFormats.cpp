// The number formats of the worksheet writer: the 36 FORMAT records every
// file starts with, and the date and time patterns of the export written in
// the spreadsheet's own format syntax.
#include <cctype>

#include "korvanta/KVT2XLS.h"

namespace kvt {

namespace {

// A run of one pattern letter (any case) at Pos; Pos moves past it.
std::size_t Run(std::string_view p, std::size_t& pos) {
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(p[pos])));
  std::size_t n = 0;
  while (pos < p.size() && std::toupper(static_cast<unsigned char>(p[pos])) == c) {
    ++pos;
    ++n;
  }
  return n;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// One literal character of a format: plain when the syntax leaves it alone,
// else escaped.
void AppendLiteral(std::string& out, char c) {
  if (c == ' ' || c == '-' || c == '.' || c == ',' || c == '/' || c == ':') {
    out += c;
  } else if (c != '"') {
    out += '\\';
    out += c;
  }
}

// The currency symbol as a quoted literal of a format.
std::string QuotedSymbol(const std::string& symbol) {
  std::string out = "\"";
  for (char c : symbol)
    if (c != '"') out += c;
  return out + "\"";
}

}  // namespace

std::string TKorvantaToXLS::SpreadsheetDateFormat(std::string_view pattern) {
  const TFormatSettings& fs = FormatSettings();
  std::string out;
  for (std::size_t pos = 0; pos < pattern.size();) {
    const char c = pattern[pos];
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (StartsWithNoCase(pattern.substr(pos), "AM/PM")) {
      out += "AM/PM";
      pos += 5;
    } else if (StartsWithNoCase(pattern.substr(pos), "AMPM")) {
      out += "AM/PM";  // the 12-hour marker of the locale
      pos += 4;
    } else if (StartsWithNoCase(pattern.substr(pos), "A/P")) {
      out += "A/P";
      pos += 3;
    } else if (u == 'D' || u == 'M' || u == 'H' || u == 'S') {
      // Days, months, hours and seconds have the same letters in both.
      std::size_t n = Run(pattern, pos);
      out.append(std::min<std::size_t>(n, u == 'D' || u == 'M' ? 4 : 2),
                 static_cast<char>(std::tolower(static_cast<unsigned char>(u))));
    } else if (u == 'N') {
      out.append(std::min<std::size_t>(Run(pattern, pos), 2), 'm');  // minutes
    } else if (u == 'Y') {
      out += Run(pattern, pos) <= 2 ? "yy" : "yyyy";
    } else if (u == 'Z') {
      Run(pattern, pos);
      out += "000";  // milliseconds, after the seconds' point
    } else if (c == '/') {
      AppendLiteral(out, fs.DateSeparator);  // the date separator in force
      ++pos;
    } else if (c == ':') {
      AppendLiteral(out, fs.TimeSeparator);
      ++pos;
    } else if (c == '"' || c == '\'') {
      // Quoted text stays text, in the quotes the spreadsheet knows.
      std::size_t close = pattern.find(c, pos + 1);
      if (close == std::string_view::npos) close = pattern.size();
      out += '"';
      for (char q : pattern.substr(pos + 1, close - pos - 1))
        if (q != '"') out += q;
      out += '"';
      pos = close + 1;
    } else {
      AppendLiteral(out, c);
      ++pos;
    }
  }
  return out;
}

std::string TKorvantaToXLS::CellNumberFormat(TCellType type) {
  // A cell's text is its value under the patterns in force: the short date,
  // the long time (with seconds), or both.
  const TFormatSettings& fs = FormatSettings();
  switch (type) {
    case ctDate: return SpreadsheetDateFormat(fs.ShortDateFormat);
    case ctTime: return SpreadsheetDateFormat(fs.LongTimeFormat);
    case ctDateTime: return SpreadsheetDateFormat(fs.ShortDateFormat + " " + fs.LongTimeFormat);
    default: return "General";
  }
}

std::vector<std::string> TKorvantaToXLS::NumberFormats() const {
  const TFormatSettings& fs = FormatSettings();
  std::string currency;
  switch (fs.CurrencyFormat) {
    case 0: currency = fs.CurrencyString + "00.00"; break;
    case 2: currency = fs.CurrencyString + " 00.00"; break;
    case 3: currency = "00.00 " + fs.CurrencyString; break;
    default: currency = "00.00" + fs.CurrencyString; break;
  }
  // Currency cells (format 8) show the currency string in force, placed as
  // the currency format says, with negative amounts red in parentheses.
  const std::string symbol = QuotedSymbol(fs.CurrencyString);
  std::string amount;
  switch (fs.CurrencyFormat) {
    case 0: amount = symbol + "#,##0.00"; break;
    case 2: amount = symbol + " #,##0.00"; break;
    case 3: amount = "#,##0.00 " + symbol; break;
    default: amount = "#,##0.00" + symbol; break;
  }
  // Dates, times and date-times (formats 14, 18 and 22) show what the
  // export writes as their text.
  return {"General",
          "0",
          "0.00",
          "#,##0",
          "#,##0.00",
          "($#,##0_);($#,##0)",
          "($#,##0_);[Red]($#,##0)",
          currency,
          amount + "_);[Red](" + amount + ")",
          "0%",
          "0.00%",
          "0.00E+00",
          "# ?/?",
          "# ?\?/??",
          CellNumberFormat(ctDate),
          "d-mmm-yy",
          "d-mmm",
          "mmm-yy",
          CellNumberFormat(ctTime),
          "h:mm:ss AM/PM",
          "h:mm",
          "h:mm:ss",
          CellNumberFormat(ctDateTime),
          "(#,##0_);(#,##0)",
          "(#,##0_);[Red](#,##0)",
          "(#,##0.00_);(#,##0.00)",
          "(#,##0.00_);[Red](#,##0.00)",
          "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
          "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",
          "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)",
          "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)",
          "mm:ss",
          "[h]:mm:ss",
          "mm:ss.0",
          "##0.0E+0",
          "@"};
}

}  // namespace kvt
