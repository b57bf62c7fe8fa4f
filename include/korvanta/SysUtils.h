// Process-wide format settings, exceptions, number and date-time conversion,
// file-name helpers and the platform clock.
//
// Every conversion here is locale-free and allocation-light: the per-cell
// path of an export calls these millions of times.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kvt {

// ---------------------------------------------------------------- exceptions

// Base of every failure raised inside the system; carries the message text.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A text that does not convert to the wanted type (numbers, dates, hex).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be created, opened, read or written.
class EFileError : public Exception {
 public:
  using Exception::Exception;
};

// "Format" with the two specifiers the message texts use: every "%s" and "%d"
// is replaced by the next argument in turn; "%%" is a percent sign.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args);

// ----------------------------------------------------------- format settings

using TDateTime = double;  // days since 30 December 1899, time of day as fraction

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string CurrencyString = "$";
  // Position of the currency string: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  std::uint8_t CurrencyFormat = 0;
  // Negative currency layout, numbered as the Windows setting (0 "($1)", 1 "-$1" ...).
  std::uint8_t NegCurrFormat = 1;
  std::uint8_t CurrencyDecimals = 2;
  std::string ShortDateFormat = "M/d/yyyy";
  std::string LongDateFormat = "dddd, MMMM d, yyyy";
  std::string ShortTimeFormat = "h:nn AMPM";
  std::string LongTimeFormat = "h:nn:ss AMPM";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
};

// The process-wide settings every conversion without an explicit settings
// argument uses. Initialised from the user's locale on first use; a program
// (and the run cycle of an export) may change them.
TFormatSettings& FormatSettings();

// The settings of a named locale ("" = the user's locale from the environment,
// "C" gives the defaults above). Strftime patterns of the locale are turned
// into the patterns FormatDateTime understands.
TFormatSettings LocaleFormatSettings(const char* localeName = "");

// ------------------------------------------------------------------ numbers

// Appends the decimal digits of Value: no allocation beyond the string's own.
void AppendInt(std::string& out, std::int64_t value);
std::string IntToStr(std::int64_t value);
std::string IntToHex(std::uint64_t value, int digits);  // upper case, zero padded

enum TFloatFormat : std::uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Float to text as the platform does it: ffGeneral with Precision significant
// digits (15 for FloatToStr) and no trailing zeros, switching to the exponent
// form "1.5E20" only when the fixed form would not fit (from 10^Precision on,
// and below 10^-4: 0.0001 stays fixed, 0.00001 is "1E-5"); ffFixed and ffNumber
// with Digits decimals (ffNumber with thousand separators); ffCurrency with the
// currency string placed by CurrencyFormat / NegCurrFormat.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
std::string FloatToStr(double value, const TFormatSettings& fs);
std::string FloatToStr(double value);
void AppendFloat(std::string& out, double value, const TFormatSettings& fs);  // as FloatToStr

// Pattern formatting: "0" digit, "#" optional digit, "." decimal separator
// position, "," thousand separators, "E+"/"E-"/"e+"/"e-" exponent, quoted
// literals, up to three ";"-separated sections (positive;negative;zero).
std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& fs);
std::string FormatFloat(std::string_view pattern, double value);

// A pattern of FormatFloat read once (its sections and placeholders) for
// formatting many values; separators are read from the settings given to Append.
class TFloatFormatter {
 public:
  explicit TFloatFormatter(std::string_view pattern);
  void Append(std::string& out, double value, const TFormatSettings& fs) const;

 private:
  struct Sections;
  std::shared_ptr<const Sections> sections_;
};

// Parsing. Leading and trailing blanks are allowed. The throwing forms raise
// EConvertError with the platform texts:
//   "'%s' is not a valid integer value", "'%s' is not a valid floating point value".
bool TryStrToInt64(std::string_view text, std::int64_t& value);
std::int64_t StrToInt64(std::string_view text);
int StrToInt(std::string_view text);
int StrToIntDef(std::string_view text, int def);
// Uses the decimal separator of the settings (thousand separators are not allowed;
// an exponent is).
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs);
bool TryStrToFloat(std::string_view text, double& value);
double StrToFloat(std::string_view text, const TFormatSettings& fs);
double StrToFloat(std::string_view text);

// -------------------------------------------------------------- date & time

constexpr TDateTime MinDateTime = -693593.0;  // 1 January 0001
bool IsLeapYear(int year);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value);
// Throwing forms raise EConvertError for out-of-range parts.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime value);  // 1 = Sunday .. 7 = Saturday

// The platform's date-time formatting routine. Specifiers are not case
// sensitive: c, d, dd, ddd, dddd, ddddd (short date), dddddd (long date), m, mm,
// mmm, mmmm (m after h/hh is minutes), yy, yyyy, h, hh, n, nn, s, ss, z, zzz,
// t (short time), tt (long time), am/pm, a/p, ampm, "/" and ":" (the separators
// in force), and literals in single or double quotes. An empty pattern acts as "c".
std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& fs);
std::string FormatDateTime(std::string_view pattern, TDateTime value);
void AppendDateTime(std::string& out, std::string_view pattern, TDateTime value,
                    const TFormatSettings& fs);

// A pattern of FormatDateTime read once, with the settings' patterns it names
// (ddddd, tt, c ...) as they are in FS when it is made, for formatting the
// many values of a run. Names and separators are read from the settings
// given to Append. A formatter made empty formats as "c" does.
class TDateTimeFormatter {
 public:
  TDateTimeFormatter();
  TDateTimeFormatter(std::string_view pattern, const TFormatSettings& fs);
  void Append(std::string& out, TDateTime value, const TFormatSettings& fs) const;

 private:
  struct Steps;
  std::shared_ptr<const Steps> steps_;
};

std::string DateToStr(TDateTime value);      // ShortDateFormat
std::string TimeToStr(TDateTime value);      // LongTimeFormat
std::string DateTimeToStr(TDateTime value);  // date, and " " + long time when there is one

// Parsing under the settings: the order of day, month and year is taken from
// ShortDateFormat, parts are separated by DateSeparator (and TimeSeparator for
// times); a two-digit year is placed within the century window of the clock's
// year (the 100 years from 50 years before it); a date of two parts is a day
// and month of the clock's year; a time is "h:n[:s[.z]]" with an optional
// AM/PM string before or after it (seconds may carry a fraction after the
// decimal separator), or a bare hour with one ("5 PM"). Failures raise EConvertError:
//   "'%s' is not a valid date", "'%s' is not a valid time",
//   "'%s' is not a valid date and time".
bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& fs);
bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& fs);
bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);

// ISO-8601 forms "YYYY-MM-DD", "HH:MM[:SS[.fff]]", "YYYY-MM-DD[T ]HH:MM[:SS[.fff]]"
// as stored by databases; independent of the settings.
bool TryISOToDateTime(std::string_view text, TDateTime& value);

// ------------------------------------------------------------------- clock

// The platform clock: every part of the system reads the time through these,
// so that tests (and reproducible builds) can fix it.
TDateTime Now();
TDateTime Date();
TDateTime Time();
// Fixes the clock at Value; std::nullopt returns to the system clock.
void SetFixedClock(std::optional<TDateTime> value);

// ------------------------------------------------------------------ strings

std::string UpperCase(std::string_view s);  // ASCII letters only
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);  // ASCII case-insensitive
std::string Trim(std::string_view s);  // removes characters <= ' ' at both ends
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// ---------------------------------------------------------------- file names

std::string ExtractFilePath(std::string_view fileName);  // with trailing '/'
std::string ExtractFileName(std::string_view fileName);
std::string ExtractFileExt(std::string_view fileName);  // with the dot, "" when none
// Replaces the extension (the part from the last dot of the name) by Ext; an
// empty Ext removes it.
std::string ChangeFileExt(std::string_view fileName, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);  // "" stays "" (current folder)
bool FileExists(const std::string& fileName);
bool DeleteFile(const std::string& fileName);
// Whether A and B name one file: the same device and inode, or, while one of
// them does not exist, the same path once links, "." and ".." are resolved.
bool SameFile(const std::string& a, const std::string& b);
// The folder of the running program's executable, with its trailing '/'.
std::string ApplicationDir();
// The program's title: the name of its executable without extension, unless
// the program sets another.
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& title);

}  // namespace kvt
