// Format settings read from a POSIX locale.
//
// The locale is opened with newlocale and read with nl_langinfo_l, so the
// process's global locale (and with it every C library call) stays "C". The
// strftime patterns of the locale are rewritten into FormatDateTime patterns;
// their separators become "/" and ":" so that changing DateSeparator and
// TimeSeparator changes every date and time text, as on the classic platform.
// Texts come in the locale's code set while the engine works in a Windows code
// page: only plain ASCII names are taken, anything else keeps the defaults.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "korvanta/SysUtils.h"

namespace kvt {

namespace {

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

bool IsCLocaleName(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.substr(0, 2) == "C.";
}

// One separator character from a locale text: ASCII as it is, the no-break
// spaces as the code page's no-break space (0xA0 in every Windows ANSI code
// page), anything else (or nothing) is no answer.
bool SeparatorChar(const char* s, char& out) {
  if (s == nullptr || s[0] == '\0') return false;
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  if (u[0] < 0x80 && u[1] == 0) {
    out = s[0];
    return true;
  }
  if ((u[0] == 0xC2 && u[1] == 0xA0 && u[2] == 0) ||                   // U+00A0
      (u[0] == 0xE2 && u[1] == 0x80 && u[2] == 0xAF && u[3] == 0) ||  // U+202F
      (u[0] == 0xA0 && u[1] == 0)) {                                   // Latin-1 locales
    out = static_cast<char>(0xA0);
    return true;
  }
  return false;
}

struct Converted {
  std::string pattern;
  char dateSep = '\0';
  char timeSep = '\0';
  bool ok = true;
};

void AppendLiteral(Converted& r, char c) {
  // Letters and the separator placeholders would be read as specifiers.
  bool special = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == ':' ||
                 c == '"' || c == '\'';
  if (!special) {
    r.pattern += c;
    return;
  }
  if (c == '"') {
    r.pattern += "'\"'";
  } else {
    r.pattern += '"';
    r.pattern += c;
    r.pattern += '"';
  }
}

// Rewrites a strftime pattern. A literal between two date fields becomes "/"
// (and the locale's date separator), between two time fields ":".
void ConvertStrftime(const char* fmt, Converted& r, const char* ampmFmt, int depth = 0) {
  enum Kind { kNone, kDate, kTime };
  Kind last = kNone;
  std::string pendingLiteral;  // text since the last field
  auto field = [&](Kind kind, const char* text) {
    if (!pendingLiteral.empty()) {
      if (last == kind && pendingLiteral.size() == 1 && kind != kNone &&
          !(pendingLiteral[0] >= '0' && pendingLiteral[0] <= '9')) {
        char c = pendingLiteral[0];
        if (kind == kDate && c != ' ' && (r.dateSep == '\0' || r.dateSep == c)) {
          r.dateSep = c;
          r.pattern += '/';
        } else if (kind == kTime && c != ' ' && (r.timeSep == '\0' || r.timeSep == c)) {
          r.timeSep = c;
          r.pattern += ':';
        } else {
          AppendLiteral(r, c);
        }
      } else {
        for (char c : pendingLiteral) AppendLiteral(r, c);
      }
      pendingLiteral.clear();
    }
    r.pattern += text;
    last = kind;
  };
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      pendingLiteral += *p;
      continue;
    }
    ++p;
    // glibc flags and the E / O modifiers do not change which field it is.
    while (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#') ++p;
    while (*p >= '1' && *p <= '9') ++p;
    if (*p == 'E' || *p == 'O') ++p;
    if (*p == '\0') break;
    switch (*p) {
      case 'd': field(kDate, "dd"); break;
      case 'e': field(kDate, "d"); break;
      case 'm': field(kDate, "MM"); break;
      case 'b':
      case 'h': field(kDate, "MMM"); break;
      case 'B': field(kDate, "MMMM"); break;
      case 'a': field(kDate, "ddd"); break;
      case 'A': field(kDate, "dddd"); break;
      case 'y': field(kDate, "yy"); break;
      case 'Y':
      case 'G': field(kDate, "yyyy"); break;
      case 'C': field(kDate, "yy"); break;
      case 'D': field(kDate, "MM/dd/yy"); if (!r.dateSep) r.dateSep = '/'; break;
      case 'F': field(kDate, "yyyy/MM/dd"); if (!r.dateSep) r.dateSep = '-'; break;
      case 'H': field(kTime, "hh"); break;
      case 'k': field(kTime, "h"); break;
      case 'I': field(kTime, "hh"); break;
      case 'l': field(kTime, "h"); break;
      case 'M': field(kTime, "nn"); break;
      case 'S': field(kTime, "ss"); break;
      case 'p':
      case 'P': field(kNone, "AMPM"); break;
      case 'T': field(kTime, "hh:nn:ss"); if (!r.timeSep) r.timeSep = ':'; break;
      case 'R': field(kTime, "hh:nn"); if (!r.timeSep) r.timeSep = ':'; break;
      case 'r':
        if (depth == 0 && ampmFmt && *ampmFmt) {
          Converted inner;
          ConvertStrftime(ampmFmt, inner, nullptr, depth + 1);
          if (!inner.ok) r.ok = false;
          if (!r.timeSep) r.timeSep = inner.timeSep;
          field(kTime, inner.pattern.c_str());
        } else {
          field(kTime, "hh:nn:ss AMPM");
        }
        break;
      case 'n':
      case 't': pendingLiteral += ' '; break;
      case '%': pendingLiteral += '%'; break;
      case 'Z':
      case 'z':
        // No zone in a value: drop it with the blank before it.
        if (!pendingLiteral.empty() && pendingLiteral.back() == ' ') pendingLiteral.pop_back();
        break;
      default:
        r.ok = false;  // a field we cannot express
        break;
    }
  }
  if (!pendingLiteral.empty()) {
    // Trailing text (for example the final "." of some date patterns).
    std::string lit;
    lit.swap(pendingLiteral);
    for (char c : lit) AppendLiteral(r, c);
  }
  if (!IsAscii(r.pattern)) r.ok = false;
}

// The short time pattern: the long one without its seconds.
std::string DropSeconds(const std::string& longTime) {
  std::string s = longTime;
  std::size_t p = s.find(":ss");
  if (p != std::string::npos) s.erase(p, 3);
  return s;
}

// A long date in the order of the short one.
std::string LongDateFor(const std::string& shortDate, char dateSep) {
  std::size_t d = shortDate.find_first_of("dD"), m = shortDate.find_first_of("mM"),
              y = shortDate.find_first_of("yY");
  if (d == std::string::npos || m == std::string::npos || y == std::string::npos)
    return TFormatSettings{}.LongDateFormat;
  if (y < m && y < d) return "yyyy MMMM d";
  if (d < m) return dateSep == '.' ? "dddd, d. MMMM yyyy" : "dddd, d MMMM yyyy";
  return TFormatSettings{}.LongDateFormat;
}

class LocaleHandle {
 public:
  explicit LocaleHandle(const char* name) {
    loc_ = ::newlocale(LC_TIME_MASK | LC_NUMERIC_MASK | LC_MONETARY_MASK, name, (locale_t)0);
  }
  ~LocaleHandle() {
    if (loc_) ::freelocale(loc_);
  }
  LocaleHandle(const LocaleHandle&) = delete;
  LocaleHandle& operator=(const LocaleHandle&) = delete;
  explicit operator bool() const { return loc_ != (locale_t)0; }
  const char* Info(nl_item item) const {
    const char* s = ::nl_langinfo_l(item, loc_);
    return s ? s : "";
  }
  int Byte(nl_item item) const {
    const char* s = Info(item);
    return static_cast<unsigned char>(s[0]);
  }
  std::string_view CategoryName(int category) const {
#ifdef _NL_LOCALE_NAME
    return Info(_NL_LOCALE_NAME(category));
#else
    (void)category;
    return "?";
#endif
  }

 private:
  locale_t loc_ = (locale_t)0;
};

template <std::size_t N>
bool ReadNames(const LocaleHandle& loc, nl_item first, std::array<std::string, N>& names) {
  for (std::size_t k = 0; k < N; ++k) {
    names[k] = loc.Info(static_cast<nl_item>(first + static_cast<nl_item>(k)));
    if (names[k].empty() || !IsAscii(names[k])) return false;
  }
  return true;
}

// Negative currency layout (Windows numbering) from the POSIX monetary items.
std::uint8_t NegCurrencyFormat(bool precedes, bool space, int signPosn) {
  static constexpr std::uint8_t kTable[2][2][5] = {
      // sign: ( )  before  after  before-symbol  after-symbol
      {{4, 5, 7, 6, 7}, {15, 8, 10, 13, 10}},   // symbol after the amount (no space, space)
      {{0, 1, 3, 1, 2}, {14, 9, 11, 9, 12}}};  // symbol before the amount
  if (signPosn < 0 || signPosn > 4) signPosn = 1;
  return kTable[precedes ? 1 : 0][space ? 1 : 0][signPosn];
}

}  // namespace

TFormatSettings LocaleFormatSettings(const char* localeName) {
  TFormatSettings fs;
  if (localeName == nullptr) localeName = "";
  if (localeName[0] != '\0' && IsCLocaleName(localeName)) return fs;
  LocaleHandle loc(localeName);
  if (!loc) return fs;  // unknown or not installed: the defaults

  // ------------------------------------------------------------ numbers
  if (!IsCLocaleName(loc.CategoryName(LC_NUMERIC))) {
    char c;
    if (SeparatorChar(loc.Info(RADIXCHAR), c)) fs.DecimalSeparator = c;
    if (SeparatorChar(loc.Info(THOUSEP), c)) fs.ThousandSeparator = c;
    if (fs.ThousandSeparator == fs.DecimalSeparator)  // never both the same
      fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';
  }

  // ----------------------------------------------------------- currency
  if (!IsCLocaleName(loc.CategoryName(LC_MONETARY))) {
    // CRNCYSTR is the symbol preceded by '-' (before the amount), '+' (after)
    // or '.' (in place of the decimal point, which we show before the amount).
    std::string crncy = loc.Info(CRNCYSTR);
    if (crncy.size() > 1) {
      bool precedes = crncy[0] != '+';
      std::string symbol = crncy.substr(1);
      int pSpace = loc.Byte(P_SEP_BY_SPACE);
      bool space = pSpace == 1 || pSpace == 2;
      if (!IsAscii(symbol)) {
        // A symbol outside ASCII (the euro sign, ...) does not survive the trip
        // to an 8-bit code page; the international code ("EUR") does, set off
        // by a blank as such codes are.
        std::string code = loc.Info(INT_CURR_SYMBOL);
        while (!code.empty() && code.back() == ' ') code.pop_back();
        symbol = IsAscii(code) ? code : std::string();
        space = true;
      }
      if (!symbol.empty()) {
        fs.CurrencyString = symbol;
        // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
        fs.CurrencyFormat = static_cast<std::uint8_t>((precedes ? 0 : 1) + (space ? 2 : 0));
        int nPrecedes = loc.Byte(N_CS_PRECEDES);
        int nSpace = loc.Byte(N_SEP_BY_SPACE);
        int nSign = loc.Byte(N_SIGN_POSN);
        bool negPrecedes = nPrecedes <= 1 ? nPrecedes == 1 : precedes;
        bool negSpace = nSpace <= 2 ? (nSpace == 1 || nSpace == 2) : space;
        if (!IsAscii(crncy.substr(1))) negSpace = true;
        fs.NegCurrFormat = NegCurrencyFormat(negPrecedes, negSpace, nSign <= 4 ? nSign : 1);
      }
    }
    int frac = loc.Byte(FRAC_DIGITS);
    if (frac <= 9) fs.CurrencyDecimals = static_cast<std::uint8_t>(frac);
  }

  // -------------------------------------------------------- date & time
  if (!IsCLocaleName(loc.CategoryName(LC_TIME))) {
    Converted date;
    ConvertStrftime(loc.Info(D_FMT), date, nullptr);
    if (date.ok && !date.pattern.empty()) {
      fs.ShortDateFormat = date.pattern;
      if (date.dateSep != '\0') fs.DateSeparator = date.dateSep;
      fs.LongDateFormat = LongDateFor(fs.ShortDateFormat, fs.DateSeparator);
    }
    Converted time;
    ConvertStrftime(loc.Info(T_FMT), time, loc.Info(T_FMT_AMPM));
    if (time.ok && !time.pattern.empty()) {
      fs.LongTimeFormat = time.pattern;
      fs.ShortTimeFormat = DropSeconds(time.pattern);
      if (time.timeSep != '\0') fs.TimeSeparator = time.timeSep;
    }
    std::string am = loc.Info(AM_STR), pm = loc.Info(PM_STR);
    if (!am.empty() && !pm.empty() && IsAscii(am) && IsAscii(pm)) {
      fs.TimeAMString = am;
      fs.TimePMString = pm;
    }
    // All names or none: a date should not mix two languages.
    TFormatSettings names;
    if (ReadNames(loc, ABMON_1, names.ShortMonthNames) &&
        ReadNames(loc, MON_1, names.LongMonthNames) &&
        ReadNames(loc, ABDAY_1, names.ShortDayNames) && ReadNames(loc, DAY_1, names.LongDayNames)) {
      fs.ShortMonthNames = names.ShortMonthNames;
      fs.LongMonthNames = names.LongMonthNames;
      fs.ShortDayNames = names.ShortDayNames;
      fs.LongDayNames = names.LongDayNames;
    }
  }
  return fs;
}

}  // namespace kvt
