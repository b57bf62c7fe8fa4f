// Integer and float conversion: the texts of the classic platform, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <cstring>

#include "korvanta/SysUtils.h"

namespace kvt {
namespace {

// Checks conversion between numbers and text mostly by running tables of inputs against exact
// expected strings. The fixture swaps the process-wide settings for defaults around each test, so
// calls without a settings argument give the same text wherever the test runs. This helper
// supplies the opposite separators, passed explicitly to show that a call follows its argument
// instead of the shared state. One test leaves the tables and compares exponent-form digits with a
// reference built from printf output.
TFormatSettings CommaSettings() {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  return fs;
}

// The process-wide settings are the defaults during each test.
class SysUtilsNumbers : public ::testing::Test {
 protected:
  // The copy must be taken before the defaults are assigned; in the other order the saved value
  // would be the defaults and the earlier settings would be lost.
  void SetUp() override {
    saved_ = FormatSettings();
    FormatSettings() = TFormatSettings{};
  }
  // Runs after a failed assertion too, so a test may assign to FormatSettings() without undoing it
  // itself.
  void TearDown() override { FormatSettings() = saved_; }
  TFormatSettings saved_;
};

struct FloatCase {
  double value;
  const char* expected;
};

TEST_F(SysUtilsNumbers, FloatToStrGeneralFormWith15Digits) {
  const double inf = std::numeric_limits<double>::infinity();
  // Rounding to 15 digits comes before the choice of form and the dropping of trailing zeros. 0.1
  // + 0.2 is stored as 0.30000000000000004, becomes 0.300000000000000 and prints "0.3".
  // 999999999999999.9 carries to 10^15 and so takes the exponent form, although the input itself
  // is below the limit.
  const FloatCase cases[] = {
      {3.5, "3.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {-2.5, "-2.5"},
      {0.0, "0"},
      {-0.0, "0"},
      {100, "100"},
      {123.456, "123.456"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      // fixed up to 15 integer digits, exponent form from 10^15 on
      {1e14, "100000000000000"},
      {999999999999999, "999999999999999"},
      {999999999999999.9, "1E15"},
      {1e15, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1e20, "1E20"},
      {-1.5e300, "-1.5E300"},
      // fixed down to 10^-4, exponent form below
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {-0.0001, "-0.0001"},
      {1e-5, "1E-5"},
      {1.5e-5, "1.5E-5"},
      {-1.5e-10, "-1.5E-10"},
      {5e-324, "4.94065645841247E-324"},
      // an exact tie beyond the 15th digit rounds away from zero
      {1234567890123445.0, "1.23456789012345E15"},
      {std::nan(""), "NAN"},
      {inf, "INF"},
      {-inf, "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.expected) << c.expected;
}

TEST_F(SysUtilsNumbers, FloatToStrUsesTheDecimalSeparatorOfTheSettings) {
  const TFormatSettings fs = CommaSettings();
  EXPECT_EQ(FloatToStr(3.5, fs), "3,5");
  EXPECT_EQ(FloatToStr(-1234.25, fs), "-1234,25");  // never thousand separators
  EXPECT_EQ(FloatToStr(1.5e-10, fs), "1,5E-10");
  // Changes the shared settings in mid-test: the call without a settings argument has to read them
  // when it runs, not a copy taken earlier.
  FormatSettings() = fs;
  EXPECT_EQ(FloatToStr(0.25), "0,25");
  // The prefix shows that AppendFloat adds to the text already there.
  std::string out = "x=";
  AppendFloat(out, 2.5, fs);
  EXPECT_EQ(out, "x=2,5");
}

// precision counts significant digits. digits counts decimals for fixed, number and currency, but
// is the minimum number of exponent digits for ffExponent: 1234.5 with 4 and 2 gives "1.235E+03",
// while digits 0 gives "E+3".
struct FloatFCase {
  double value;
  TFloatFormat format;
  int precision, digits;
  const char* expected;
};

TEST_F(SysUtilsNumbers, FloatToStrFFormats) {
  // Precision is applied first, then the decimals. 1.23456789 at precision 3 is 1.23, padded to
  // "1.23000". 2.675 is stored slightly below that value, but at 15 digits it is 2.67500000000000,
  // a tie that rounds to "2.68". Signs and group separators follow the rounded value: -999.996
  // gains a digit and becomes "-1,000.00", and -0.001 loses its minus.
  const FloatFCase cases[] = {
      {1234.5678, ffGeneral, 15, 0, "1234.5678"},
      {1234.5678, ffGeneral, 6, 0, "1234.57"},
      {1234.5678, ffGeneral, 3, 0, "1.23E3"},
      {0.125, ffGeneral, 2, 0, "0.13"},
      {1234.5678, ffFixed, 15, 2, "1234.57"},
      {2.675, ffFixed, 15, 2, "2.68"},
      {0.5, ffFixed, 15, 0, "1"},
      {2.5, ffFixed, 15, 0, "3"},
      {-2.5, ffFixed, 15, 0, "-3"},
      {-0.001, ffFixed, 15, 2, "0.00"},
      {0, ffFixed, 15, 3, "0.000"},
      {0.05, ffFixed, 15, 1, "0.1"},
      {1.23456789, ffFixed, 3, 5, "1.23000"},
      {1e20, ffFixed, 15, 2, "1E20"},
      {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
      {-999.996, ffNumber, 15, 2, "-1,000.00"},
      {123, ffNumber, 15, 0, "123"},
      {1234.5, ffExponent, 15, 0, "1.23450000000000E+3"},
      {1234.5, ffExponent, 4, 2, "1.235E+03"},
      {-0.00012, ffExponent, 3, 4, "-1.20E-0004"},
      {0, ffExponent, 3, 2, "0.00E+00"},
      {1234.5, ffCurrency, 15, 2, "$1,234.50"},
      {-1234.5, ffCurrency, 15, 2, "-$1,234.50"},
      {-0.001, ffCurrency, 15, 2, "$0.00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected) << c.expected;
  EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 2, CommaSettings()), "1.234,50");
}

TEST_F(SysUtilsNumbers, CurrencyLayouts) {
  TFormatSettings fs;
  // The index is the CurrencyFormat code, so the order of the entries matters.
  const char* positive[] = {"$1.50", "1.50$", "$ 1.50", "1.50 $"};
  for (int k = 0; k < 4; ++k) {
    fs.CurrencyFormat = static_cast<std::uint8_t>(k);
    EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2, fs), positive[k]) << k;
  }
  // Indexed by NegCurrFormat in the same way; each code fixes the place of the sign or
  // parentheses, the symbol and the blank.
  const char* negative[] = {"($1.50)", "-$1.50",  "$-1.50", "$1.50-", "(1.50$)", "-1.50$",
                            "1.50-$",  "1.50$-",  "-1.50 $", "-$ 1.50", "1.50 $-", "$ 1.50-",
                            "$ -1.50", "1.50- $", "($ 1.50)", "(1.50 $)"};
  for (int k = 0; k < 16; ++k) {
    fs.NegCurrFormat = static_cast<std::uint8_t>(k);
    EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2, fs), negative[k]) << k;
  }
  fs.CurrencyString = "EUR";
  fs.CurrencyFormat = 3;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  // 1234567.125 is exact in binary, so the second decimal is a true tie and rounds up to ,13.
  // NegCurrFormat is still 15 from the loop but has no effect on a positive amount.
  EXPECT_EQ(FloatToStrF(1234567.125, ffCurrency, 15, 2, fs), "1.234.567,13 EUR");
}

struct PatternCase {
  const char* pattern;
  double value;
  const char* expected;
};

TEST_F(SysUtilsNumbers, FormatFloatPatterns) {
  // Sections split by ";" serve positive, negative and zero values. The zero section is chosen
  // after rounding: 0.001 under "0.00" becomes 0 and prints "zero". A negative section supplies
  // its own marks, so -5 gives "(5.00)" without a minus; when it is empty, the first section is
  // used with a minus. Exponent patterns keep as many integer digits as there are places:
  // "00.0e+0" turns -1234 into "-12.3e+2".
  const PatternCase cases[] = {
      // rounding half away from zero on the 15-digit decimal form
      {"0.00", 2.675, "2.68"},
      {"0.00", -2.675, "-2.68"},
      {"0.00", 1.005, "1.01"},
      {"0.00", 1234.5, "1234.50"},
      {"0.00", 0, "0.00"},
      {"0.00", -0.001, "0.00"},  // rounds to zero: no "-0.00"
      {"0.00", 1e20, "100000000000000000000.00"},
      {"0.000", 1.0005, "1.001"},
      {"0.000", -3.14159, "-3.142"},
      {"0.000", 0.0004, "0.000"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", -1234567.891, "-1,234,567.89"},
      {"#,##0.00", 999.995, "1,000.00"},
      {"#,##0.00", -999.994, "-999.99"},
      {"#,##0.00", 0.5, "0.50"},
      {"#,##0.00", 100, "100.00"},
      {"#,##0", 1234567, "1,234,567"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0", 0.4, "0"},
      {"0", 123456789, "123456789"},
      {"#", 12.6, "13"},
      {"#", 0, ""},
      {"#.##", 0.5, ".5"},
      {"#.##", 1, "1"},
      {"0.##", 1.2, "1.2"},
      {"0.0#", 1.234, "1.23"},
      {"00000", 42, "00042"},
      {"000-000", 123456, "123-456"},
      {".00", 12.5, "12.50"},
      {"0.0E+00", 1234, "1.2E+03"},
      {"0.0E+00", 0.000123, "1.2E-04"},
      {"0.00E-0", 1234, "1.23E3"},
      {"00.0e+0", -1234, "-12.3e+2"},
      {"0.0E+00", 0, "0.0E+00"},
      {"0.00;(0.00);\"zero\"", -5, "(5.00)"},
      {"0.00;(0.00);\"zero\"", 5, "5.00"},
      {"0.00;(0.00);\"zero\"", 0, "zero"},
      {"0.00;(0.00);\"zero\"", 0.001, "zero"},
      {"0.00;;zero", -5, "-5.00"},
      {"0.00;(0.00)", 0, "0.00"},
      {"'#'0", 5, "#5"},
      {"\"Total: \"0.00", 3, "Total: 3.00"},
      {"0.00 'kg'", 2.5, "2.50 kg"},
      {"0%", 42, "42%"},
      {"", 3.5, "3.5"},
      {"0.00", std::nan(""), "NAN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " " << c.value;
    // The pattern read once formats as the call does, value after value (the
    // formatter keeps its own copy of the pattern).
    const TFloatFormatter formatter{std::string(c.pattern)};
    // Two appends after a prefix show that earlier text survives and that the first call leaves
    // nothing behind for the second: "'#'0" with 5 must give "<#5#5".
    std::string out = "<";
    formatter.Append(out, c.value, FormatSettings());
    formatter.Append(out, c.value, FormatSettings());
    EXPECT_EQ(out, std::string("<") + c.expected + c.expected) << c.pattern << " " << c.value;
  }
}

TEST_F(SysUtilsNumbers, FormatFloatUsesTheSeparatorsOfTheSettings) {
  const TFormatSettings fs = CommaSettings();
  EXPECT_EQ(FormatFloat("#,##0.00", -1234567.891, fs), "-1.234.567,89");
  EXPECT_EQ(FormatFloat("0.000", 2.5, fs), "2,500");
  // The formatter is bound to the pattern only; separators come with each Append, so one object
  // writes "-1.234.567,89" and then "1.50".
  const TFloatFormatter once("#,##0.00");
  std::string out;
  once.Append(out, -1234567.891, fs);
  once.Append(out, 1.5, FormatSettings());
  EXPECT_EQ(out, "-1.234.567,891.50");
  TFormatSettings none;
  // A zero character turns grouping off, even though the pattern asks for it; no zero byte may end
  // up in the text.
  none.ThousandSeparator = '\0';
  EXPECT_EQ(FormatFloat("#,##0.00", 1234567.5, none), "1234567.50");
}

TEST_F(SysUtilsNumbers, IntegerTexts) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  // The minimum has no positive counterpart in 64 bits, so a conversion that simply negates first
  // would overflow here.
  EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  std::string out = "n=";
  AppendInt(out, 1234);
  EXPECT_EQ(out, "n=1234");
  // The second argument is a minimum width: short values are padded with zeros, longer ones keep
  // all their digits, and zero still prints one digit at width 0.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
  EXPECT_EQ(IntToHex(0, 0), "0");
}

TEST_F(SysUtilsNumbers, IntegerParsing) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t value;
  } cases[] = {
      {"42", true, 42},
      {"  -42 ", true, -42},
      {"+7", true, 7},
      {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", false, 0},
      {"$1F", true, 31},
      {"0x1f", true, 31},
      {"", false, 0},
      {"-", false, 0},
      {"1 2", false, 0},
      {"12a", false, 0},
      {"1.0", false, 0},
      {"1,000", false, 0},
  };
  for (const auto& c : cases) {
    std::int64_t v = -1;
    EXPECT_EQ(TryStrToInt64(c.text, v), c.ok) << c.text;
    // The value is compared only on success, so this table sets no rule for what v holds after a
    // rejected text.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToInt(" 123 "), 123);
  EXPECT_EQ(StrToIntDef("abc", 7), 7);
  // 3000000000 is above the 32-bit maximum of 2147483647, so the default comes back, while
  // StrToInt64 below accepts the same text.
  EXPECT_EQ(StrToIntDef("3000000000", -1), -1);
  EXPECT_EQ(StrToInt64("3000000000"), 3000000000LL);
}

TEST_F(SysUtilsNumbers, FloatParsing) {
  // The two range ends differ: 1e-400 is too small for a double and is accepted as 0, while 1e400
  // is too large and is rejected.
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"3.5", true, 3.5},
      {" -1.5e3 ", true, -1500},
      {"+2.5E-2", true, 0.025},
      {".5", true, 0.5},
      {"5.", true, 5},
      {"1e-400", true, 0},
      {"0.1", true, 0.1},
      {"1,5", false, 0},
      {"1,234.5", false, 0},
      {"1e400", false, 0},
      {"e5", false, 0},
      {"1e", false, 0},
      {".", false, 0},
      {"", false, 0},
      {"1.5x", false, 0},
      {"1.2.3", false, 0},
  };
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      // Compared without tolerance: parsing has to give the same double as the compiler does for
      // the literal.
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  double v = 0;
  EXPECT_TRUE(TryStrToFloat("-INF", v));
  EXPECT_TRUE(std::isinf(v) && v < 0);
  // The settings decide the separator: "," only.
  const TFormatSettings fs = CommaSettings();
  EXPECT_TRUE(TryStrToFloat("1,5", v, fs));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(TryStrToFloat("1.5", v, fs));
  // Thousand separators are refused on input even when they match the settings.
  EXPECT_FALSE(TryStrToFloat("1.234,5", v, fs));
  EXPECT_EQ(StrToFloat("2,5e1", fs), 25);
}

// The digits every conversion starts from, checked against another route:
// printf's 41 digits rounded half away from zero.
std::string ReferenceExponent(double v, int precision) {
  // The longest text is 47 characters: one digit, the point, 40 decimals and an exponent such as
  // "e+308". The sign is removed by fabs and put back at the end.
  char buf[80];
  std::snprintf(buf, sizeof buf, "%.40e", std::fabs(v));
  std::string digits;
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  // The loop stopped on the 'e', so the signed exponent starts one character later.
  int exp = std::atoi(p + 1);
  std::string kept = digits.substr(0, precision);
  // The first dropped digit alone decides, since 5 or more rounds away from zero whatever follows.
  // The index stays in range because callers ask for at most 15 of the 41 digits.
  if (digits[precision] >= '5') {
    int i = precision - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    // Every kept digit was a 9. For 999.5 at precision 3, "999" has become "000"; the leading 1
    // makes "1000", the last zero is dropped to keep three digits, and the exponent goes from 2 to
    // 3, giving "1.00E+3".
    if (i < 0) {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++exp;
    } else {
      kept[i]++;
    }
  }
  std::string r = v < 0 ? "-" : "";
  r += kept[0];
  if (precision > 1) r += "." + kept.substr(1);
  r += exp < 0 ? "E-" : "E+";
  // No zero padding, to match FloatToStrF called with digits 0.
  r += std::to_string(exp < 0 ? -exp : exp);
  return r;
}

TEST_F(SysUtilsNumbers, DigitsAgreeWithAnExactRouteOnManyValues) {
  // The fixed seed repeats the same generator output on each run. Values and precisions draw from
  // the same generator, so adding or removing a draw changes all later cases.
  std::mt19937_64 rng(20040307);
  std::uniform_int_distribution<int> prec(1, 15);
  for (int i = 0; i < 60000; ++i) {
    double v;
    switch (i % 4) {
      case 0: v = static_cast<double>(rng() % 100000000) / 100.0; break;       // amounts
      case 1: v = static_cast<double>(rng() % 1000000) * 1.37; break;          // products
      case 2: v = static_cast<double>(rng() % 100000) / 1024.0 + 0.5; break;   // exact ties
      default: {                                                               // any bits
        std::uint64_t bits = rng();
        std::memcpy(&v, &bits, sizeof v);
        // Infinity and NaN have no digits for the reference to read, so a finite value takes their
        // place.
        if (!std::isfinite(v)) v = 1.0 / 3;
      }
    }
    // Bit 3 is independent of i % 4, so each kind of value occurs with both signs.
    if (i & 8) v = -v;
    if (v == 0) continue;
    int p = i % 3 == 0 ? 15 : prec(rng);
    // ASSERT stops at the first mismatch instead of reporting up to 60000 of them; i and p
    // identify the case.
    ASSERT_EQ(FloatToStrF(v, ffExponent, p, 0), ReferenceExponent(v, p)) << i << " " << p;
  }
}

TEST_F(SysUtilsNumbers, FloatTextsRoundTrip) {
  const TFormatSettings fs = CommaSettings();
  // Each value has at most 15 significant digits, so its text loses nothing. 0.1 + 0.2 would fail
  // here, because it prints as "0.3" and reads back as a different double.
  for (double v : {0.1, -2.5, 1e-5, 123456.789, 1e15, 6.02214076e23}) {
    EXPECT_EQ(StrToFloat(FloatToStr(v)), v);
    EXPECT_EQ(StrToFloat(FloatToStr(v, fs), fs), v);
  }
}

}  // namespace
}  // namespace kvt
