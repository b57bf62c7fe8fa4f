// Date-time values: encoding, the formatting routine and parsing under the settings.
#include <gtest/gtest.h>

#include <cmath>

#include "korvanta/SysUtils.h"

namespace kvt {
namespace {

// Default settings and a clock fixed on 15 June 2026 for every test.
class SysUtilsDateTime : public ::testing::Test {
 protected:
  void SetUp() override {
    // FormatSettings() gives access to the process-wide settings, so they are copied before the
    // defaults overwrite them. Tests may then change them in place.
    saved_ = FormatSettings();
    FormatSettings() = TFormatSettings{};
    SetFixedClock(EncodeDate(2026, 6, 15) + EncodeTime(10, 30, 0, 0));
  }
  // Runs after a failed ASSERT as well, so neither changed settings nor a fixed clock reach the
  // next test. The nullopt returns Now() to the real clock.
  void TearDown() override {
    FormatSettings() = saved_;
    SetFixedClock(std::nullopt);
  }
  TFormatSettings saved_;
};

// 7 March 2004 (a Sunday), 13:05:09.045
const TDateTime kSample = 38053.0 + (13 * 3600 + 5 * 60 + 9 + 0.045) / 86400.0;

// Takes a plain function pointer, so the lambdas passed in can't capture anything. Only
// EConvertError is caught; if nothing is thrown, the placeholder text makes the comparison fail
// readably.
std::string ExceptionText(void (*f)()) {
  try {
    f();
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return "(no exception)";
}

TEST_F(SysUtilsDateTime, EncodeDateCountsDaysFrom30December1899) {
  // Day 0 is 30 December 1899, so 1 January 1900 is day 2 and the day before the start is -1.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2004, 3, 7), 38053);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
  EXPECT_EQ(EncodeDate(1, 1, 1), MinDateTime);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
  EXPECT_EQ(EncodeDate(2000, 2, 29), 36585);
  TDateTime v;
  EXPECT_FALSE(TryEncodeDate(2001, 2, 29, v));
  // 1900 is divisible by 100 but not by 400 and so has no 29 February, while 2000 has one.
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, v));
  EXPECT_FALSE(TryEncodeDate(2000, 13, 1, v));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
  EXPECT_FALSE(TryEncodeDate(2000, 4, 31, v));
  EXPECT_THROW(EncodeDate(2000, 0, 1), EConvertError);
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
}

TEST_F(SysUtilsDateTime, DecodeDateRoundTripsEveryYear) {
  // Takes every seventh year, from 1 to 9997, which still meets leap years, century years and
  // dates on both sides of day 0.
  for (int y = 1; y <= 9999; y += 7) {
    for (int m : {1, 2, 7, 12}) {
      // The last day of the month is used. The months other than February in the list all have 31
      // days.
      int d = m == 2 ? (IsLeapYear(y) ? 29 : 28) : 31;
      int yy, mm, dd;
      const TDateTime date = EncodeDate(y, m, d);
      // The fraction moves away from zero on both sides, because a negative value holds its time
      // of day as a magnitude. Adding 0.75 to a negative day would land on another date.
      DecodeDate(date >= 0 ? date + 0.75 : date - 0.75, yy, mm, dd);
      // Year, month and day are packed into one number, so a single comparison shows all three.
      // ASSERT stops at the first mismatch instead of reporting hundreds.
      ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
    }
  }
}

TEST_F(SysUtilsDateTime, TimesAndNegativeValues) {
  int h, n, s, z, y, m, d;
  DecodeTime(0.5, h, n, s, z);
  // Hour, minute, second and millisecond are packed as hhmmsszzz, so noon reads 120000000.
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 120000000);
  // A third of a day has no exact binary form, so the decoder must round to the millisecond to
  // give 8:00 and not 7:59:59.999.
  DecodeTime(1.0 / 3, h, n, s, z);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 80000000);
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, z);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 235959999);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  TDateTime v;
  EXPECT_FALSE(TryEncodeTime(10, 60, 0, 0, v));
  EXPECT_FALSE(TryEncodeTime(10, 0, 0, 1000, v));
  // Before 30 December 1899 the fraction is still the time of day.
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, n, s, z);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  // Less than half a millisecond before midnight is midnight of the next day.
  DecodeDate(EncodeDate(2004, 3, 7) + 0.9999999999, y, m, d);
  DecodeTime(EncodeDate(2004, 3, 7) + 0.9999999999, h, n, s, z);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20040308);
  EXPECT_EQ(h + n + s + z, 0);
  // Days are numbered 1 to 7 from Sunday. The negative value below falls on 29 December 1899, a
  // Friday, hence 6.
  EXPECT_EQ(DayOfWeek(kSample), 1);  // Sunday
  EXPECT_EQ(DayOfWeek(0), 7);        // Saturday
  EXPECT_EQ(DayOfWeek(-1.25), 6);
}

struct FormatCase {
  const char* pattern;
  const char* expected;
};

TEST_F(SysUtilsDateTime, FormatDateTimeSpecifiers) {
  // The sample has a one-digit month, day, minute and second, so padded and unpadded specifiers
  // give different text: its 45 milliseconds print as 045 with zzz and as 45 with z. An m still
  // means the minute when a quoted literal stands between it and the hour, and an empty pattern
  // acts as "c".
  const FormatCase cases[] = {
      // the date patterns the data formats build; specifiers in any case
      {"M/D/YYYY", "3/7/2004"},
      {"DD.MM.YYYY", "07.03.2004"},
      {"YY-MM-DD", "04-03-07"},
      {"m/d/yyyy", "3/7/2004"},
      {"Y", "04"},
      {"yyy", "2004"},
      {"ddd dddd mmm mmmm", "Sun Sunday Mar March"},
      {"ddddd", "3/7/2004"},
      {"dddddd", "Sunday, March 7, 2004"},
      // m after an hour is the minute
      {"yyyy-mm-dd hh:mm:ss", "2004-03-07 13:05:09"},
      {"HH:NN:SS", "13:05:09"},
      {"hh:nn:ss.zzz", "13:05:09.045"},
      {"h:n:s.z", "13:5:9.45"},
      {"h \"h\" mm", "13 h 05"},
      // am/pm markers print in the pattern's letter case and make hours 12-hour
      {"dd/mm/yyyy hh:nn am/pm", "07/03/2004 01:05 pm"},
      {"DD/MM/YYYY HH:NN AM/PM", "07/03/2004 01:05 PM"},
      {"h:nn Am/pM", "1:05 pM"},
      {"h a/p", "1 p"},
      {"h A/P", "1 P"},
      {"hh:nn ampm", "01:05 PM"},
      {"t", "1:05 PM"},
      {"tt", "1:05:09 PM"},
      {"c", "3/7/2004 1:05:09 PM"},
      {"", "3/7/2004 1:05:09 PM"},
      // literals
      {"'hh' hh", "hh 13"},
      {"\"d\"d", "d7"},
      {"yyyy\"-W\"", "2004-W"},
      {"x!", "x!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateTime(c.pattern, kSample), c.expected) << c.pattern;
    // The same pattern read once formats as the call does, value after value.
    const TDateTimeFormatter formatter(c.pattern, FormatSettings());
    // The leading character shows that Append adds to the text and doesn't replace it; the second
    // call shows that the first left nothing behind in the formatter.
    std::string out = "<";
    formatter.Append(out, kSample, FormatSettings());
    formatter.Append(out, kSample, FormatSettings());
    EXPECT_EQ(out, std::string("<") + c.expected + c.expected) << c.pattern;
  }
}

// A formatter keeps the settings' patterns it was made with (one run, one set
// of patterns); separators and names come from the settings given to Append.
TEST_F(SysUtilsDateTime, FormatterKeepsItsPatternsAndReadsSeparatorsPerValue) {
  TFormatSettings fs;
  const TDateTime day = EncodeDate(2004, 3, 7);
  // Made before the settings change, so it keeps the default month/day/year pattern to the end of
  // the test.
  const TDateTimeFormatter c("c", fs);
  fs.ShortDateFormat = "yyyy/mm/dd";
  fs.DateSeparator = '.';
  std::string out;
  // The slash in the kept pattern is a placeholder filled in on each call, so the new dot appears
  // while the new year-first order doesn't.
  c.Append(out, day + 0.75, fs);
  EXPECT_EQ(out, "3.7.2004 6:00:00 PM");
  out.clear();
  // At midnight "c" prints the date alone, so the same formatter gives a different shape from one
  // value to the next.
  c.Append(out, day, fs);
  EXPECT_EQ(out, "3.7.2004");
  out.clear();
  // A formatter made after the change takes up both the new pattern and the new separator.
  TDateTimeFormatter(fs.ShortDateFormat, fs).Append(out, day, fs);
  EXPECT_EQ(out, "2004.03.07");
}

TEST_F(SysUtilsDateTime, SeparatorsComeFromTheSettings) {
  TFormatSettings fs;
  fs.DateSeparator = '-';
  fs.TimeSeparator = '.';
  // In a pattern, / and : stand for the configured separators and aren't printed as they are.
  EXPECT_EQ(FormatDateTime("M/D/YYYY hh:nn", kSample, fs), "3-7-2004 13.05");
  fs.DateSeparator = '.';
  EXPECT_EQ(FormatDateTime("DD/MM/YYYY", kSample, fs), "07.03.2004");
  fs.DateSeparator = '\0';  // an empty separator contributes nothing
  EXPECT_EQ(FormatDateTime("YYYY/MM/DD", kSample, fs), "20040307");
  // Changes the process-wide settings, which DateToStr reads because it is given none. TearDown
  // undoes it.
  FormatSettings().DateSeparator = '-';
  EXPECT_EQ(DateToStr(kSample), "3-7-2004");
}

// A pattern is read once and kept; the settings' own patterns it names may
// change in place between two values (an export installs its formats in the
// process-wide settings), and the next value follows them.
TEST_F(SysUtilsDateTime, NestedPatternsFollowSettingsChangedInPlace) {
  // FormatDateTime differs here from a formatter object, which keeps its nested patterns: the same
  // "c" must follow fs at every call. One field changes at a time, so a stale date or time part
  // would show by itself.
  TFormatSettings fs;
  const TDateTime day = EncodeDate(2004, 3, 7);
  EXPECT_EQ(FormatDateTime("c", day + 0.75, fs), "3/7/2004 6:00:00 PM");
  EXPECT_EQ(FormatDateTime("c", day, fs), "3/7/2004");
  fs.ShortDateFormat = "yyyy-mm-dd";
  EXPECT_EQ(FormatDateTime("c", day + 0.75, fs), "2004-03-07 6:00:00 PM");
  fs.LongTimeFormat = "hh:nn";
  EXPECT_EQ(FormatDateTime("c", day + 0.75, fs), "2004-03-07 18:00");
  fs.ShortTimeFormat = "h 'h' a/p";
  fs.LongDateFormat = "dddd d mmmm";
  // Two nested patterns in one: dddddd expands to the long date and t to the short time, whose
  // quoted h stays literal while the bare h prints 6.
  EXPECT_EQ(FormatDateTime("dddddd t", day + 0.75, fs), "Sunday 7 March 6 h p");
  // More patterns in turn than the reader keeps: each still comes out right.
  for (int round = 0; round < 2; ++round)
    for (const char* pattern : {"yy", "yyyy", "m", "mm", "d", "dd", "hh", "nn"})
      EXPECT_EQ(FormatDateTime(pattern, day, fs), FormatDateTime(std::string(pattern) + "''", day, fs));
}

TEST_F(SysUtilsDateTime, FormatDateTimeEdgeValues) {
  EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", 0.5), "12:00:00.000");
  EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", 1.0 / 3), "08:00:00.000");
  // On the 12-hour clock both hour 0 and hour 12 print as 12, and only the marker tells them
  // apart.
  EXPECT_EQ(FormatDateTime("h:nn AMPM", EncodeTime(0, 30, 0, 0)), "12:30 AM");
  EXPECT_EQ(FormatDateTime("h:nn AMPM", EncodeTime(12, 0, 0, 0)), "12:00 PM");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.25), "1899-12-29 06:00");
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2004, 3, 7)), "3/7/2004");
  // With value 0 both parts are zero, yet the date is still printed, so "c" never comes out empty
  // for it.
  EXPECT_EQ(FormatDateTime("c", 0), "12/30/1899");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd", EncodeDate(1, 1, 1)), "0001-01-01");
  EXPECT_EQ(DateTimeToStr(kSample), "3/7/2004 1:05:09 PM");
  EXPECT_EQ(TimeToStr(kSample), "1:05:09 PM");
  // A short date pattern that names itself cannot recurse forever.
  TFormatSettings fs;
  // ddddd stands for the short date pattern, so this one refers to itself. The check is only that
  // the call returns without throwing; the text it gives is left open.
  fs.ShortDateFormat = "ddddd";
  EXPECT_NO_THROW(FormatDateTime("c", kSample, fs));
  std::string out = "at ";
  AppendDateTime(out, "hh:nn", kSample, fs);
  EXPECT_EQ(out, "at 13:05");
}

TEST_F(SysUtilsDateTime, ParseErrorMessages) {
  EXPECT_EQ(ExceptionText([] { StrToInt("abc"); }), "'abc' is not a valid integer value");
  // The comma is refused because the default decimal separator is a point.
  EXPECT_EQ(ExceptionText([] { StrToFloat("1,5"); }), "'1,5' is not a valid floating point value");
  // The shape is right but the day doesn't exist, which gives the same message as text that can't
  // be read at all.
  EXPECT_EQ(ExceptionText([] { StrToDate("2/30/2004"); }), "'2/30/2004' is not a valid date");
  EXPECT_EQ(ExceptionText([] { StrToTime("25:00"); }), "'25:00' is not a valid time");
  EXPECT_EQ(ExceptionText([] { StrToDateTime("tomorrow"); }),
            "'tomorrow' is not a valid date and time");
}

// expected is compared only where ok is true; the 0 in the refused rows is a filler.
struct ParseCase {
  const char* text;
  bool ok;
  TDateTime expected;
};

TEST_F(SysUtilsDateTime, StrToDateFollowsTheShortDatePattern) {
  // With the clock fixed in 2026, a two-digit year falls in the hundred years that start 50 before
  // it: 76 becomes 1976 and 75 becomes 2075. Four digits are taken literally, so 0004 is the year
  // 4. Spaces around the numbers are accepted, but another separator, a missing number or text
  // left over is not.
  const ParseCase mdy[] = {
      {"3/7/2004", true, 38053},
      {" 3 / 7 / 2004 ", true, 38053},
      {"03/07/2004", true, 38053},
      {"3/7/04", true, 38053},
      // two-digit years: 1976..2075 seen from 2026
      {"3/7/76", true, EncodeDate(1976, 3, 7)},
      {"3/7/75", true, EncodeDate(2075, 3, 7)},
      {"3/7/99", true, EncodeDate(1999, 3, 7)},
      {"3/7/0004", true, EncodeDate(4, 3, 7)},
      {"3/7", true, EncodeDate(2026, 3, 7)},  // the clock's year
      {"2004/3/7", true, 38053},              // a long first number is the year
      {"2/30/2004", false, 0},
      {"3-7-2004", false, 0},
      {"3/7/2004x", false, 0},
      {"3/7/2004 10:00", false, 0},
      {"3//2004", false, 0},
      {"", false, 0},
  };
  for (const auto& c : mdy) {
    // No row expects -99, so a parser that returns true without storing a value is caught.
    TDateTime v = -99;
    EXPECT_EQ(TryStrToDate(c.text, v, FormatSettings()), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.expected) << c.text;
    }
  }
  TFormatSettings dmy;
  dmy.ShortDateFormat = "dd/MM/yyyy";
  dmy.DateSeparator = '.';
  TDateTime v;
  ASSERT_TRUE(TryStrToDate("07.03.2004", v, dmy));
  EXPECT_EQ(v, 38053);
  ASSERT_TRUE(TryStrToDate("7.3", v, dmy));
  EXPECT_EQ(v, EncodeDate(2026, 3, 7));
  // The slash in the pattern stands for the configured dot, so a slash in the text no longer
  // matches.
  EXPECT_FALSE(TryStrToDate("3/7/2004", v, dmy));
  TFormatSettings ymd;
  ymd.ShortDateFormat = "yyyy/MM/dd";
  ymd.DateSeparator = '-';
  ASSERT_TRUE(TryStrToDate("2004-03-07", v, ymd));
  EXPECT_EQ(v, 38053);
  ASSERT_TRUE(TryStrToDate("04-03-07", v, ymd));
  EXPECT_EQ(v, 38053);
  // Without a year the two numbers keep the pattern's remaining order, here month then day, and
  // the year comes from the clock.
  ASSERT_TRUE(TryStrToDate("3-7", v, ymd));
  EXPECT_EQ(v, EncodeDate(2026, 3, 7));
  EXPECT_EQ(StrToDate("3/7/2004"), 38053);
}

TEST_F(SysUtilsDateTime, StrToTimeAcceptsHoursMinutesSecondsAndMarkers) {
  // A lone number needs a marker to count as a time: "5 PM" is read, "13" isn't. With a marker the
  // hour must lie between 1 and 12, which rules out "13:05 PM" and "0:30 AM". Digits after the
  // seconds are a decimal fraction, so .5 is 500 milliseconds and .045 is 45.
  const ParseCase cases[] = {
      {"13:05", true, EncodeTime(13, 5, 0, 0)},
      {" 13:05:09 ", true, EncodeTime(13, 5, 9, 0)},
      {"13:05:09.045", true, EncodeTime(13, 5, 9, 45)},
      {"13:05:09.5", true, EncodeTime(13, 5, 9, 500)},
      {"1:05 PM", true, EncodeTime(13, 5, 0, 0)},
      {"1:05 pm", true, EncodeTime(13, 5, 0, 0)},
      {"PM 1:05", true, EncodeTime(13, 5, 0, 0)},
      {"12:00 AM", true, 0},
      {"12:30 PM", true, EncodeTime(12, 30, 0, 0)},
      {"5 PM", true, EncodeTime(17, 0, 0, 0)},
      {"0:00", true, 0},
      {"25:00", false, 0},
      {"13:60", false, 0},
      {"13", false, 0},
      {"13:05 PM", false, 0},
      {"0:30 AM", false, 0},
      {"13:", false, 0},
      {"13:05x", false, 0},
  };
  for (const auto& c : cases) {
    TDateTime v = -99;
    EXPECT_EQ(TryStrToTime(c.text, v, FormatSettings()), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.expected) << c.text;
    }
  }
  TFormatSettings fs;
  fs.TimeSeparator = '.';
  fs.DecimalSeparator = ',';
  TDateTime v;
  // The point now separates the time parts and the comma starts the fraction, so both must come
  // from the settings given.
  ASSERT_TRUE(TryStrToTime("13.05.09,250", v, fs));
  EXPECT_DOUBLE_EQ(v, EncodeTime(13, 5, 9, 250));
  EXPECT_DOUBLE_EQ(StrToTime("13:05"), EncodeTime(13, 5, 0, 0));
}

TEST_F(SysUtilsDateTime, StrToDateTimeTakesADateATimeOrBoth) {
  // In the 1899 row the time is subtracted, because the day is negative: -1 and 06:00 give -1.25.
  // Adding would give -0.75, which is 18:00 on 30 December.
  const ParseCase cases[] = {
      {"3/7/2004 13:05:09", true, 38053 + EncodeTime(13, 5, 9, 0)},
      {"3/7/2004 1:05 PM", true, 38053 + EncodeTime(13, 5, 0, 0)},
      {"3/7/2004", true, 38053},
      {"13:05", true, EncodeTime(13, 5, 0, 0)},
      {"12/29/1899 06:00", true, -1.25},
      {"3/7/2004 25:00", false, 0},
      {"3/7/2004 13:05 x", false, 0},
      {"tomorrow", false, 0},
  };
  for (const auto& c : cases) {
    TDateTime v = -99;
    EXPECT_EQ(TryStrToDateTime(c.text, v, FormatSettings()), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.expected) << c.text;
    }
  }
  // What FormatDateTime writes, StrToDateTime reads back.
  TDateTime back = StrToDateTime(DateTimeToStr(kSample));
  // The default time pattern has no milliseconds, so the sample's 45 are lost on the way and the
  // comparison goes down to the second only.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", back), "2004-03-07 13:05:09");
}

TEST_F(SysUtilsDateTime, IsoForms) {
  // This parser takes no settings and wants fixed widths, so "2004-3-7" and "13:5" are refused.
  // Further fraction digits round to the millisecond: .0456 becomes 46, and 23:59:59.9999 carries
  // over to the next day, 38054. An hour of 24 is refused even though such a carry is allowed.
  const ParseCase cases[] = {
      {"2004-03-07", true, 38053},
      {"2004-03-07T13:05:09", true, 38053 + EncodeTime(13, 5, 9, 0)},
      {"2004-03-07 13:05:09.045", true, 38053 + EncodeTime(13, 5, 9, 45)},
      {"2004-03-07 13:05:09.0456", true, 38053 + EncodeTime(13, 5, 9, 46)},
      {"2004-03-07 13:05", true, 38053 + EncodeTime(13, 5, 0, 0)},
      {"2004-03-07 23:59:59.9999", true, 38054},
      {" 13:05 ", true, EncodeTime(13, 5, 0, 0)},
      {"1899-12-29 06:00", true, -1.25},
      {"2004-3-7", false, 0},
      {"2004-03-07X", false, 0},
      {"2004-02-30", false, 0},
      {"2004-03-07 24:00", false, 0},
      {"2004-03-07 13:05:09.", false, 0},
      {"2004-03-07T", false, 0},
      {"13:5", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    TDateTime v = -99;
    EXPECT_EQ(TryISOToDateTime(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.expected) << c.text;
    }
  }
}

TEST_F(SysUtilsDateTime, TheClockCanBeFixed) {
  const TDateTime fixed = EncodeDate(2001, 5, 17) + EncodeTime(13, 45, 30, 250);
  SetFixedClock(fixed);
  // Now() must return the very value that was set, while Date() and Time() give its whole-day and
  // fractional parts.
  EXPECT_EQ(Now(), fixed);
  EXPECT_EQ(Date(), EncodeDate(2001, 5, 17));
  EXPECT_DOUBLE_EQ(Time(), EncodeTime(13, 45, 30, 250));
  SetFixedClock(std::nullopt);
  // With the real clock back only bounds can be checked, and the first one relies on the machine's
  // date being later than 1 January 2020.
  const TDateTime now = Now();
  EXPECT_GT(now, EncodeDate(2020, 1, 1));
  EXPECT_LE(Date(), now);
  EXPECT_LT(now, Date() + 1.001);
  EXPECT_GE(Time(), 0);
  EXPECT_LT(Time(), 1);
}

}  // namespace
}  // namespace kvt
