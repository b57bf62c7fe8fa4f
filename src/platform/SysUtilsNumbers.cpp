// Integer and floating-point conversion to and from text.
//
// Everything here runs once per exported cell, so it stays away from iostreams
// and locales: digits come from std::to_chars and are laid out by hand. A float
// is first turned into its decimal digits rounded to the wanted number of
// significant digits (15 for the plain conversions); rounding to a number of
// decimals then works on those decimal digits, half away from zero. That is
// why 2.675 with two decimals gives 2.68: its 15-digit form is 2.67500000000000
// even though the binary value lies a little below.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "korvanta/SysUtils.h"

namespace kvt {

namespace {

// |value| = 0.d[0]d[1]...d[n-1] x 10^e; no trailing zeros; n == 0 is zero.
struct Decimal {
  char d[48];
  int n = 0;
  int e = 0;
  bool neg = false;
  char Dig(int k) const { return (k >= 0 && k < n) ? d[k] : '0'; }
  bool IsZero() const { return n == 0; }
};

// Reads the output of to_chars in scientific form ("d.ddde+XX") into r.
void ReadScientific(const char* p, const char* end, Decimal& r) {
  r.n = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.' && r.n < static_cast<int>(sizeof r.d)) r.d[r.n++] = *p;
  int exp = 0;
  if (p < end) {
    ++p;  // 'e'
    bool negExp = false;
    if (p < end && (*p == '-' || *p == '+')) negExp = *p++ == '-';
    for (; p < end; ++p) exp = exp * 10 + (*p - '0');
    if (negExp) exp = -exp;
  }
  while (r.n > 0 && r.d[r.n - 1] == '0') --r.n;
  r.e = r.n ? exp + 1 : 0;
}

void RoundKeep(Decimal& r, int keep);

// The decimal digits of a finite value rounded to `precision` significant digits.
void ToDecimal(double value, int precision, Decimal& r) {
  r.neg = std::signbit(value);
  r.n = 0;
  r.e = 0;
  double a = std::fabs(value);
  if (a == 0) {
    r.neg = false;
    return;
  }
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  char buf[64];
  if (precision <= 15 && a < 1e15 && a >= 1e-7) {
    // Fastest path, for the values data are made of (amounts, measures):
    // when a x 10^k computes to a whole number m below 10^15, a lies within
    // 2^-53 (relative) of m / 10^k, far closer than half a unit of its 15th
    // digit, so the digits of m are the rounded digits of a.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    for (int k = 0; k <= 22; ++k) {
      double scaled = a * kPow10[k];
      if (scaled >= 1e15) break;
      const auto whole = static_cast<std::uint64_t>(scaled);
      if (scaled == static_cast<double>(whole)) {
        auto res = std::to_chars(buf, buf + sizeof buf, whole);
        int len = static_cast<int>(res.ptr - buf);
        if (len > precision) break;
        int n = len;
        while (n > 0 && buf[n - 1] == '0') --n;
        std::memcpy(r.d, buf, static_cast<std::size_t>(n));
        r.n = n;
        r.e = len - k;
        return;
      }
    }
  }
  if (precision <= 15 && a >= std::numeric_limits<double>::min()) {
    // Fast path: when the shortest round-trip form has no more digits than
    // wanted, it is also the correctly rounded one (a double carries more
    // than 15 significant digits, so half an ulp is below half a unit of the
    // 15th digit; not so for subnormal values, which go the slow way).
    auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const char* ePos = static_cast<const char*>(std::memchr(buf, 'e', res.ptr - buf));
    int digits = ePos ? static_cast<int>(ePos - buf) : static_cast<int>(res.ptr - buf);
    if (digits > 1) --digits;  // the point
    ReadScientific(buf, res.ptr, r);
    if (digits <= precision) return;
    // Rounding the shortest form gives the same digits as rounding the exact
    // value, unless the shortest form itself ends in a tie (one digit more
    // than wanted, a 5): a boundary strictly between the value and its
    // shortest form would be a shorter or closer form.
    if (!(r.n == precision + 1 && r.d[precision] == '5')) {
      RoundKeep(r, precision);
      return;
    }
  }
  // Slow path: 41 exact-enough digits, rounded half away from zero as the
  // platform does (to_chars alone would round an exact tie to even, giving
  // 1.234E3 for 1234.5 at four digits instead of 1.235E3).
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 40);
  ReadScientific(buf, res.ptr, r);
  RoundKeep(r, precision);
}

// Keeps the first `keep` digits, rounding half away from zero on the next one.
void RoundKeep(Decimal& r, int keep) {
  if (keep >= r.n) return;
  if (keep < 0) {
    r.n = 0;
    r.e = 0;
    return;
  }
  bool up = r.d[keep] >= '5';
  r.n = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && r.d[i] == '9') --i;
    if (i < 0) {
      r.d[0] = '1';
      r.n = 1;
      r.e += 1;
    } else {
      r.d[i]++;
      r.n = i + 1;
    }
  }
  while (r.n > 0 && r.d[r.n - 1] == '0') --r.n;
  if (r.n == 0) r.e = 0;
}

inline void RoundDecimals(Decimal& r, int decimals) {
  if (r.n) RoundKeep(r, r.e + decimals);
}

void AppendUnsigned(std::string& out, std::uint64_t v, int minDigits = 1) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  for (int len = static_cast<int>(res.ptr - buf); len < minDigits; ++len) out += '0';
  out.append(buf, res.ptr);
}

// Non-finite values: the platform's own texts.
bool AppendNonFinite(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NAN";
    return true;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-INF" : "INF";
    return true;
  }
  return false;
}

// "d.dddE-x" / fixed text of ffGeneral; r holds at most `precision` (<= 18)
// digits, so the text fits a small buffer and reaches the string in one append.
void AppendGeneral(std::string& out, const Decimal& r, int precision, char decSep) {
  if (r.IsZero()) {
    out += '0';
    return;
  }
  char buf[64];
  char* p = buf;
  if (r.neg) *p++ = '-';
  if (r.e > precision || r.e < -3) {
    *p++ = r.d[0];
    if (r.n > 1) {
      *p++ = decSep;
      std::memcpy(p, r.d + 1, static_cast<std::size_t>(r.n - 1));
      p += r.n - 1;
    }
    *p++ = 'E';
    int exp = r.e - 1;
    if (exp < 0) {
      *p++ = '-';
      exp = -exp;
    }
    p = std::to_chars(p, buf + sizeof buf, exp).ptr;
  } else if (r.e <= 0) {
    *p++ = '0';
    *p++ = decSep;
    for (int k = r.e; k < 0; ++k) *p++ = '0';
    std::memcpy(p, r.d, static_cast<std::size_t>(r.n));
    p += r.n;
  } else {
    for (int k = 0; k < r.e; ++k) *p++ = r.Dig(k);
    if (r.n > r.e) {
      *p++ = decSep;
      std::memcpy(p, r.d + r.e, static_cast<std::size_t>(r.n - r.e));
      p += r.n - r.e;
    }
  }
  out.append(buf, p);
}

// Integer digits (at least "0"), optional thousand separators, then exactly
// `digits` decimals. The sign is the caller's business.
void AppendFixedBody(std::string& out, const Decimal& r, int digits, char decSep, char thouSep) {
  if (r.e <= 0) {
    out += '0';
  } else {
    for (int k = 0; k < r.e; ++k) {
      out += r.Dig(k);
      int rest = r.e - 1 - k;
      if (thouSep != '\0' && rest > 0 && rest % 3 == 0) out += thouSep;
    }
  }
  if (digits > 0) {
    out += decSep;
    for (int j = 0; j < digits; ++j) out += r.Dig(r.e + j);
  }
}

constexpr const char* kPosCurrency[4] = {"$1", "1$", "$ 1", "1 $"};
constexpr const char* kNegCurrency[16] = {"($1)", "-$1",  "$-1", "$1-", "(1$)", "-1$",
                                          "1-$",  "1$-",  "-1 $", "-$ 1", "1 $-", "$ 1-",
                                          "$ -1", "1- $", "($ 1)", "(1 $)"};

}  // namespace

// ------------------------------------------------------------------ integers

void AppendInt(std::string& out, std::int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

std::string IntToStr(std::int64_t value) {
  std::string s;
  AppendInt(s, value);
  return s;
}

std::string IntToHex(std::uint64_t value, int digits) {
  char buf[20];
  auto res = std::to_chars(buf, buf + sizeof buf, value, 16);
  std::string s;
  int len = static_cast<int>(res.ptr - buf);
  if (digits > len) s.append(static_cast<std::size_t>(digits - len), '0');
  for (const char* p = buf; p < res.ptr; ++p) s += (*p >= 'a' && *p <= 'f') ? char(*p - 32) : *p;
  return s;
}

// -------------------------------------------------------------------- floats

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs) {
  std::string out;
  if (AppendNonFinite(out, value)) return out;
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  if (digits < 0) digits = 0;
  Decimal r;
  ToDecimal(value, precision, r);
  switch (format) {
    case ffExponent: {
      if (digits > 4) digits = 4;
      if (r.neg) out += '-';
      out += r.n ? r.d[0] : '0';
      if (precision > 1) {
        out += fs.DecimalSeparator;
        for (int k = 1; k < precision; ++k) out += r.Dig(k);
      }
      out += 'E';
      int exp = r.n ? r.e - 1 : 0;
      out += exp < 0 ? '-' : '+';
      AppendUnsigned(out, static_cast<std::uint64_t>(exp < 0 ? -exp : exp), digits < 1 ? 1 : digits);
      return out;
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      if (digits > 18) digits = 18;
      // More integer digits than the precision holds: the exponent form.
      if (r.e > precision) {
        AppendGeneral(out, r, precision, fs.DecimalSeparator);
        return out;
      }
      RoundDecimals(r, digits);
      char thou = format == ffFixed ? '\0' : fs.ThousandSeparator;
      if (format != ffCurrency) {
        if (r.neg && !r.IsZero()) out += '-';
        AppendFixedBody(out, r, digits, fs.DecimalSeparator, thou);
        return out;
      }
      bool neg = r.neg && !r.IsZero();
      const char* layout = neg ? kNegCurrency[fs.NegCurrFormat < 16 ? fs.NegCurrFormat : 1]
                               : kPosCurrency[fs.CurrencyFormat < 4 ? fs.CurrencyFormat : 0];
      for (const char* p = layout; *p; ++p) {
        if (*p == '$')
          out += fs.CurrencyString;
        else if (*p == '1')
          AppendFixedBody(out, r, digits, fs.DecimalSeparator, thou);
        else
          out += *p;
      }
      return out;
    }
    case ffGeneral:
    default:
      AppendGeneral(out, r, precision, fs.DecimalSeparator);
      return out;
  }
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings());
}

void AppendFloat(std::string& out, double value, const TFormatSettings& fs) {
  if (AppendNonFinite(out, value)) return;
  Decimal r;
  ToDecimal(value, 15, r);
  AppendGeneral(out, r, 15, fs.DecimalSeparator);
}

std::string FloatToStr(double value, const TFormatSettings& fs) {
  std::string out;
  AppendFloat(out, value, fs);
  return out;
}

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

// ------------------------------------------------------------- FormatFloat

namespace {

// What a section of a FormatFloat pattern asks for.
struct FloatPattern {
  std::string_view text;
  int intPH = 0;         // digit placeholders before the decimal point
  int firstIntZero = -1; // index of the first '0' among them
  int fracPH = 0;        // digit placeholders after the point
  int lastFracZero = -1; // index of the last '0' among them
  bool thousands = false;
  bool scientific = false;
  int expMin = 0;        // '0's after "E+" / "E-"
};

inline bool IsExponentAt(std::string_view s, std::size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

void AnalyzePattern(std::string_view s, FloatPattern& p) {
  p = FloatPattern{};
  p.text = s;
  bool afterPoint = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      std::size_t close = s.find(c, i + 1);
      i = close == std::string_view::npos ? s.size() : close;
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        if (c == '0') p.lastFracZero = p.fracPH;
        ++p.fracPH;
      } else {
        if (c == '0' && p.firstIntZero < 0) p.firstIntZero = p.intPH;
        ++p.intPH;
      }
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
    } else if (c == ',') {
      p.thousands = true;
    } else if (IsExponentAt(s, i) && !p.scientific) {
      p.scientific = true;
      i += 2;
      while (i < s.size() && (s[i] == '0' || s[i] == '#')) {
        if (s[i] == '0') ++p.expMin;
        ++i;
      }
      --i;
      // Everything after the exponent is literal text.
      afterPoint = true;
    }
  }
}

// Splits a pattern into its sections at the ';' outside quotes.
int SplitSections(std::string_view pattern, std::string_view (&sec)[3]) {
  int count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= pattern.size(); ++i) {
    if (i < pattern.size()) {
      char c = pattern[i];
      if (c == '"' || c == '\'') {
        std::size_t close = pattern.find(c, i + 1);
        i = close == std::string_view::npos ? pattern.size() - 1 : close;
        continue;
      }
      if (c != ';') continue;
    }
    if (count < 3) sec[count++] = pattern.substr(start, i - start);
    start = i + 1;
    if (count == 3) break;
  }
  return count;
}

void RoundForPattern(double value, const FloatPattern& p, Decimal& r) {
  ToDecimal(value, 15, r);
  if (p.scientific) {
    int sig = p.intPH + p.fracPH;
    RoundKeep(r, sig < 1 ? 1 : sig);
  } else {
    RoundDecimals(r, p.fracPH);
  }
}

void ApplyPattern(std::string& out, const FloatPattern& p, const Decimal& r, bool minus,
                  const TFormatSettings& fs) {
  const std::string_view s = p.text;
  // Integer digits: in the fixed form the integer part of the value; in the
  // scientific form the first intPH digits of the mantissa.
  int nInt;
  int fracStart;
  int exponent = 0;
  if (p.scientific) {
    nInt = r.IsZero() ? 0 : p.intPH;
    fracStart = p.intPH;
    exponent = r.IsZero() ? 0 : r.e - p.intPH;
  } else {
    nInt = r.e > 0 ? r.e : 0;
    fracStart = r.e;
  }
  int minInt = p.firstIntZero >= 0 ? p.intPH - p.firstIntZero : 0;
  int intDigits = nInt > minInt ? nInt : minInt;
  // Decimals shown: up to the last significant one, at least up to the last '0'.
  int nFrac = 0;
  for (int j = 0; j < p.fracPH; ++j)
    if (r.Dig(fracStart + j) != '0') nFrac = j + 1;
  if (nFrac < p.lastFracZero + 1) nFrac = p.lastFracZero + 1;

  const char thou = p.thousands ? fs.ThousandSeparator : '\0';
  // Digit at `pos` places left of the point (0 = units).
  auto emitInt = [&](int pos) {
    out += pos < nInt ? r.Dig(nInt - 1 - pos) : '0';
    if (thou != '\0' && !p.scientific && pos > 0 && pos % 3 == 0) out += thou;
  };
  auto emitAllInt = [&]() {
    for (int pos = intDigits - 1; pos >= 0; --pos) emitInt(pos);
  };

  if (minus) out += '-';
  int intIdx = 0, fracIdx = 0;
  bool afterPoint = false, exponentDone = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      std::size_t close = s.find(c, i + 1);
      if (close == std::string_view::npos) close = s.size();
      out.append(s.substr(i + 1, close - i - 1));
      i = close;
    } else if ((c == '0' || c == '#') && !exponentDone) {
      if (afterPoint) {
        if (fracIdx < nFrac) out += r.Dig(fracStart + fracIdx);
        ++fracIdx;
      } else {
        int pos = p.intPH - 1 - intIdx;
        if (intIdx == 0)  // digits beyond the placeholders go with the first one
          for (int extra = intDigits - 1; extra >= p.intPH; --extra) emitInt(extra);
        if (pos < intDigits) emitInt(pos);
        ++intIdx;
      }
    } else if (c == '.' && !afterPoint && !exponentDone) {
      afterPoint = true;
      if (p.intPH == 0) emitAllInt();
      if (nFrac > 0) out += fs.DecimalSeparator;
    } else if (c == ',' && !exponentDone) {
      // thousand separators are placed with the digits
    } else if (p.scientific && !exponentDone && IsExponentAt(s, i)) {
      exponentDone = true;
      if (!afterPoint && p.intPH == 0) emitAllInt();
      out += c;
      if (exponent < 0)
        out += '-';
      else if (s[i + 1] == '+')
        out += '+';
      i += 2;
      while (i < s.size() && (s[i] == '0' || s[i] == '#')) ++i;
      --i;
      AppendUnsigned(out, static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent),
                     p.expMin < 1 ? 1 : p.expMin);
    } else {
      out += c;
    }
  }
}

}  // namespace

namespace {

// A pattern split into its sections, each analysed.
struct FloatSections {
  int count = 0;
  std::string_view text[3];
  FloatPattern pattern[3];
};

void AnalyzeSections(std::string_view pattern, FloatSections& s) {
  s.count = SplitSections(pattern, s.text);
  for (int i = 0; i < s.count; ++i) AnalyzePattern(s.text[i], s.pattern[i]);
}

void AppendInSection(std::string& out, double value, const FloatSections& s,
                     const TFormatSettings& fs) {
  if (AppendNonFinite(out, value)) return;
  if (s.count == 0 || s.text[0].empty()) {
    AppendFloat(out, value, fs);
    return;
  }
  // Section by sign; a missing or empty section falls back to the first one.
  int section = value > 0 ? 0 : (value < 0 ? 1 : 2);
  auto pick = [&](int i) { return (i < s.count && !s.text[i].empty()) ? i : 0; };
  int idx = pick(section);
  Decimal r;
  RoundForPattern(value, s.pattern[idx], r);
  if (r.IsZero() && section != 2) {
    // Rounded to nothing: the zero section, and never a "-0".
    section = 2;
    idx = pick(2);
  }
  const bool minus = section == 1 && idx == 0;
  ApplyPattern(out, s.pattern[idx], r, minus, fs);
}

}  // namespace

std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& fs) {
  FloatSections s;
  AnalyzeSections(pattern, s);
  std::string out;
  AppendInSection(out, value, s, fs);
  return out;
}

struct TFloatFormatter::Sections {
  std::string pattern;
  FloatSections sections;  // views into pattern
};

TFloatFormatter::TFloatFormatter(std::string_view pattern) {
  auto s = std::make_shared<Sections>();
  s->pattern = std::string(pattern);
  AnalyzeSections(s->pattern, s->sections);
  sections_ = std::move(s);
}

void TFloatFormatter::Append(std::string& out, double value, const TFormatSettings& fs) const {
  AppendInSection(out, value, sections_->sections, fs);
}

std::string FormatFloat(std::string_view pattern, double value) {
  return FormatFloat(pattern, value, FormatSettings());
}

// ------------------------------------------------------------------ parsing

namespace {

inline std::string_view TrimView(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool TryStrToInt64(std::string_view text, std::int64_t& value) {
  std::string_view s = TrimView(text);
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i >= s.size()) return false;
  std::uint64_t acc = 0;
  // Hexadecimal as the platform writes it: "$1F" or "0x1F".
  bool hex = false;
  if (s[i] == '$') {
    hex = true;
    ++i;
  } else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;
  if (hex) {
    if (s.size() - i > 16) return false;
    for (; i < s.size(); ++i) {
      int h = HexValue(s[i]);
      if (h < 0) return false;
      acc = acc << 4 | static_cast<std::uint64_t>(h);
    }
    std::int64_t v = static_cast<std::int64_t>(acc);
    value = neg ? static_cast<std::int64_t>(0 - acc) : v;
    return true;
  }
  const std::uint64_t limit =
      neg ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
          : std::uint64_t(std::numeric_limits<std::int64_t>::max());
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return false;
    unsigned d = static_cast<unsigned>(c - '0');
    if (acc > (limit - d) / 10) return false;
    acc = acc * 10 + d;
  }
  value = neg ? static_cast<std::int64_t>(0 - acc) : static_cast<std::int64_t>(acc);
  return true;
}

std::int64_t StrToInt64(std::string_view text) {
  std::int64_t v;
  if (!TryStrToInt64(text, v))
    throw EConvertError(Format("'%s' is not a valid integer value", {text}));
  return v;
}

int StrToInt(std::string_view text) {
  std::int64_t v;
  if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max())
    throw EConvertError(Format("'%s' is not a valid integer value", {text}));
  return static_cast<int>(v);
}

int StrToIntDef(std::string_view text, int def) {
  std::int64_t v;
  if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max())
    return def;
  return static_cast<int>(v);
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs) {
  std::string_view s = TrimView(text);
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  std::string_view rest = s.substr(i);
  if (SameText(rest, "INF")) {
    value = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (SameText(rest, "NAN")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }

  // Copy into the form from_chars reads: '.' as the point, no '+'.
  char small[128];
  std::string large;
  char* buf = small;
  if (rest.size() + 2 > sizeof small) {
    large.resize(rest.size() + 2);
    buf = large.data();
  }
  std::size_t n = 0;
  int mantDigits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      ++mantDigits;
      buf[n++] = c;
    } else if (c == fs.DecimalSeparator && c != '\0' && !point) {
      point = true;
      buf[n++] = '.';
    } else {
      break;
    }
  }
  if (mantDigits == 0) return false;
  int exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    buf[n++] = 'e';
    ++i;
    bool negExp = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      negExp = s[i] == '-';
      if (negExp) buf[n++] = '-';
      ++i;
    }
    std::size_t digitsStart = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      buf[n++] = s[i];
      if (exp < 100000) exp = exp * 10 + (s[i] - '0');
    }
    if (i == digitsStart) return false;
    if (negExp) exp = -exp;
  }
  if (i != s.size()) return false;
  double v = 0;
  auto res = std::from_chars(buf, buf + n, v, std::chars_format::general);
  if (res.ptr != buf + n) return false;
  if (res.ec == std::errc::result_out_of_range) {
    // Too small gives 0 as the platform does; too large is not a value.
    int intLen = 0;
    std::size_t k = 0;
    while (k < n && buf[k] == '0') ++k;
    for (; k < n && buf[k] >= '0' && buf[k] <= '9'; ++k) ++intLen;
    if (intLen + exp > 0) return false;
    v = 0;
  } else if (res.ec != std::errc()) {
    return false;
  }
  value = neg ? -v : v;
  return true;
}

bool TryStrToFloat(std::string_view text, double& value) {
  return TryStrToFloat(text, value, FormatSettings());
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(text, v, fs))
    throw EConvertError(Format("'%s' is not a valid floating point value", {text}));
  return v;
}

double StrToFloat(std::string_view text) { return StrToFloat(text, FormatSettings()); }

}  // namespace kvt
