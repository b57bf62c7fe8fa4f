// Date-time values: encoding, decoding, formatting and parsing.
//
// A TDateTime counts days since 30 December 1899; the fraction is the time of
// day. Before that day the value is negative and the fraction is still the time
// of day, taken in absolute value: -1.25 is 29 December 1899, 06:00. Every
// split of a value into its parts first rounds the whole value to milliseconds,
// so 0.5 is exactly noon and 23:59:59.9996 is midnight of the next day.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvanta/SysUtils.h"

namespace kvt {

namespace {

constexpr std::int64_t kMSecsPerDay = 86400000;
constexpr double kMaxDateTime = 2958466.0;  // 1 January 10000, exclusive

// Proleptic Gregorian day count relative to 1970-01-01.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before. That puts
  // the leap day at the very end of a year, where it shifts no later month.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are moved down by 399 first to get a
  // rounded-down 400-year era. One era has 146097 days.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Five months from March hold 153 days, and the integer division spreads them correctly: 30
  // December has month index 9, so (153 * 9 + 2) / 5 = 275, plus 29 gives day 304 of the
  // March-based year.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Works out to -25569. Adding it to a TDateTime day number gives days since 1970, and subtracting
// it goes back; Decode and TryEncodeDate must use the same value.
constexpr std::int64_t kDelta = DaysFromCivil(1899, 12, 30);

// Inverse of DaysFromCivil, with the same March-based year and 400-year eras. Day -25569 becomes
// 693899 after the shift: era 4, year 299 of it, day 304, hence 30 December 1899.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters on the final day of an
  // era only: for doe 146096 it yields 145999 / 365 = 399, where 146000 would spill into year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Splits a value into its day number and the milliseconds of the time of day.
bool SplitDateTime(TDateTime value, std::int64_t& day, std::int64_t& msOfDay) {
  // The range test has to come before llround, whose result is unspecified when it does not fit.
  // The lower limit is a whole day below MinDateTime because the time of a negative value extends
  // away from zero: MinDateTime - 0.75 is still that day, at 18:00.
  if (!std::isfinite(value) || value <= MinDateTime - 1 || value >= kMaxDateTime) return false;
  std::int64_t t = std::llround(value * static_cast<double>(kMSecsPerDay));
  day = t / kMSecsPerDay;  // towards zero: the time of day is never negative
  // For -1.25, t is -108000000: the division gives day -1 and the remainder of the absolute value
  // is 21600000 ms, which is 06:00.
  msOfDay = (t < 0 ? -t : t) % kMSecsPerDay;
  return true;
}

// Day number and time of day to a value, after the convention above.
TDateTime Compose(TDateTime date, TDateTime time) { return date >= 0 ? date + time : date - time; }

// All parts stay 0 for a value that cannot be split. Month and dow start at 1 when valid, so code
// that indexes the name arrays must test for 0 first.
struct Parts {
  int year = 0, month = 0, day = 0;
  int hour = 0, min = 0, sec = 0, msec = 0;
  int dow = 0;  // 1 = Sunday .. 7 = Saturday, 0 when the value is out of range
  bool hasTime = false;
};

Parts Decode(TDateTime value) {
  Parts p;
  std::int64_t day, ms;
  if (!SplitDateTime(value, day, ms)) return p;
  CivilFromDays(day + kDelta, p.year, p.month, p.day);
  // Tested after rounding, so a value within half a millisecond of midnight counts as having no
  // time; the "c" format then prints the date alone.
  p.hasTime = ms != 0;
  p.msec = static_cast<int>(ms % 1000);
  ms /= 1000;
  p.sec = static_cast<int>(ms % 60);
  ms /= 60;
  p.min = static_cast<int>(ms % 60);
  p.hour = static_cast<int>(ms / 60);
  // The second "+ 7) % 7" keeps the index positive for days before 1899-12-30. Day 0 gives 6 + 1 =
  // 7, Saturday; day -8 gives -2, then 5, so 6, Friday.
  p.dow = static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;  // day 0 was a Saturday
  return p;
}

inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// Collects the text of one FormatDateTime call and hands it to the string in
// few appends: the formatting runs once per date cell.
class Sink {
 public:
  explicit Sink(std::string& out) : out_(out) {}
  // The tail of the text reaches the string only here or in an explicit Flush, so the target must
  // outlive the sink and is incomplete while the sink exists.
  ~Sink() { Flush(); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void Put(char c) {
    if (n_ == sizeof buf_) Flush();
    buf_[n_++] = c;
  }
  void Put(std::string_view s) {
    if (s.size() > sizeof buf_ - n_) {
      Flush();
      if (s.size() > sizeof buf_) {
        out_.append(s);
        return;
      }
    }
    std::memcpy(buf_ + n_, s.data(), s.size());
    n_ += s.size();
  }
  // A non-negative number, zero padded to `width` digits.
  void Number(int v, int width) {
    unsigned u = v < 0 ? 0u : static_cast<unsigned>(v);
    if (u < 100 && width <= 2) {  // days, months, hours, minutes, seconds
      if (sizeof buf_ - n_ < 2) Flush();
      if (u >= 10 || width == 2) buf_[n_++] = char('0' + u / 10);
      buf_[n_++] = char('0' + u % 10);
      return;
    }
    char digits[12];
    int n = 0;
    do {
      digits[n++] = char('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (sizeof buf_ - n_ < 16) Flush();
    for (int k = n; k < width; ++k) buf_[n_++] = '0';
    while (n > 0) buf_[n_++] = digits[--n];
  }
  void Flush() {
    out_.append(buf_, n_);
    n_ = 0;
  }

 private:
  std::string& out_;
  char buf_[128];
  std::size_t n_ = 0;
};

bool StartsWithNoCase(std::string_view s, std::size_t i, std::string_view what) {
  // Requires i <= s.size(); beyond that the unsigned subtraction would wrap around and let the
  // loop read past the end.
  if (s.size() - i < what.size()) return false;
  for (std::size_t k = 0; k < what.size(); ++k)
    if (Upper(s[i + k]) != Upper(what[k])) return false;
  return true;
}

// True when the pattern holds an am/pm marker outside quotes: then its hours
// count from 1 to 12.
bool HasAmPm(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      std::size_t close = s.find(c, i + 1);
      // An unclosed quote makes the rest of the pattern literal, as in AppendFormatted, so no
      // marker can follow.
      if (close == std::string_view::npos) return false;
      i = close;
    } else if ((c == 'a' || c == 'A') &&
               (StartsWithNoCase(s, i, "am/pm") || StartsWithNoCase(s, i, "a/p") ||
                StartsWithNoCase(s, i, "ampm"))) {
      return true;
    }
  }
  return false;
}

// A pattern is read once into a list of steps, then every value of a run is
// formatted by walking that list: a date column asks for the same pattern
// millions of times. The steps hold the nested patterns of the settings
// (ddddd, tt, c ...) expanded; names and separators are read from the
// settings when a value is formatted.
enum class Step : std::uint8_t {
  kText,           // text: as it stands
  kYear2,          // yy
  kYear4,          // yyyy
  kMonth,          // m, mm (width)
  kMonthName,      // mmm
  kLongMonthName,  // mmmm
  kDay,            // d, dd (width)
  kDayName,        // ddd
  kLongDayName,    // dddd
  kHour,           // h, hh (width; twelve: 1 to 12)
  kMinute,         // n, nn
  kSecond,         // s, ss
  kMillisecond,    // z, zzz
  kAmPmText,       // am/pm and a/p: text before noon, alt after
  kAmPmSetting,    // ampm: the settings' strings
  kDateSeparator,  // /
  kTimeSeparator,  // :
};

struct PatternStep {
  Step kind = Step::kText;
  std::uint8_t width = 1;
  bool twelveHour = false;
  bool onlyWithTime = false;  // the time part of c: left out for a value without time
  std::string text, alt;
};

using CompiledPattern = std::vector<PatternStep>;

void AddText(CompiledPattern& out, std::string_view text, bool onlyWithTime) {
  if (!out.empty() && out.back().kind == Step::kText && out.back().onlyWithTime == onlyWithTime) {
    out.back().text.append(text);
    return;
  }
  PatternStep s;
  s.text = std::string(text);
  s.onlyWithTime = onlyWithTime;
  out.push_back(std::move(s));
}

void AddStep(CompiledPattern& out, Step kind, std::size_t width, bool onlyWithTime,
             bool twelveHour = false) {
  PatternStep s;
  s.kind = kind;
  s.width = static_cast<std::uint8_t>(width > 4 ? 4 : width);
  s.twelveHour = twelveHour;
  s.onlyWithTime = onlyWithTime;
  out.push_back(std::move(s));
}

void Compile(CompiledPattern& out, std::string_view pattern, const TFormatSettings& fs, int level,
             bool onlyWithTime) {
  if (pattern.empty()) pattern = "c";
  const bool twelveHour = HasAmPm(pattern);
  char lastToken = ' ';
  std::size_t i = 0;
  const std::size_t n = pattern.size();
  while (i < n) {
    const char c = pattern[i];
    char token = Upper(c);
    std::size_t count = 1;
    if (token >= 'A' && token <= 'Z') {
      if (token == 'M' && lastToken == 'H') token = 'N';
      lastToken = token;
      const char upper = Upper(c);
      while (i + count < n && Upper(pattern[i + count]) == upper) ++count;
    }
    switch (token) {
      case 'Y':
        AddStep(out, count <= 2 ? Step::kYear2 : Step::kYear4, 1, onlyWithTime);
        i += count;
        break;
      case 'M':
        if (count <= 2)
          AddStep(out, Step::kMonth, count, onlyWithTime);
        else
          AddStep(out, count == 3 ? Step::kMonthName : Step::kLongMonthName, 1, onlyWithTime);
        i += count;
        break;
      case 'D':
        if (count <= 2)
          AddStep(out, Step::kDay, count, onlyWithTime);
        else if (count <= 4)
          AddStep(out, count == 3 ? Step::kDayName : Step::kLongDayName, 1, onlyWithTime);
        else if (level < 2)
          Compile(out, count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, fs, level + 1,
                  onlyWithTime);
        i += count;
        break;
      case 'H':
        AddStep(out, Step::kHour, count >= 2 ? 2 : 1, onlyWithTime, twelveHour);
        i += count;
        break;
      case 'N':
        AddStep(out, Step::kMinute, count >= 2 ? 2 : 1, onlyWithTime);
        i += count;
        break;
      case 'S':
        AddStep(out, Step::kSecond, count >= 2 ? 2 : 1, onlyWithTime);
        i += count;
        break;
      case 'Z':
        AddStep(out, Step::kMillisecond, count >= 3 ? 3 : 1, onlyWithTime);
        i += count;
        break;
      case 'T':
        if (level < 2)
          Compile(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, fs, level + 1,
                  onlyWithTime);
        i += count;
        break;
      case 'C':
        if (level < 2) {
          Compile(out, fs.ShortDateFormat, fs, level + 1, onlyWithTime);
          AddText(out, " ", true);
          Compile(out, fs.LongTimeFormat, fs, level + 1, true);
        }
        i += count;
        break;
      case 'A':
        // The markers print in the letter case the pattern gives them.
        if (StartsWithNoCase(pattern, i, "am/pm")) {
          AddStep(out, Step::kAmPmText, 1, onlyWithTime);
          out.back().text = std::string(pattern.substr(i, 2));
          out.back().alt = std::string(pattern.substr(i + 3, 2));
          i += 5;
        } else if (StartsWithNoCase(pattern, i, "a/p")) {
          AddStep(out, Step::kAmPmText, 1, onlyWithTime);
          out.back().text = std::string(1, pattern[i]);
          out.back().alt = std::string(1, pattern[i + 2]);
          i += 3;
        } else if (StartsWithNoCase(pattern, i, "ampm")) {
          AddStep(out, Step::kAmPmSetting, 1, onlyWithTime);
          i += 4;
        } else {
          AddText(out, std::string_view(&pattern[i], 1), onlyWithTime);
          ++i;
        }
        break;
      case '/':
        AddStep(out, Step::kDateSeparator, 1, onlyWithTime);
        ++i;
        break;
      case ':':
        AddStep(out, Step::kTimeSeparator, 1, onlyWithTime);
        ++i;
        break;
      case '"':
      case '\'': {
        std::size_t close = pattern.find(c, i + 1);
        if (close == std::string_view::npos) close = n;
        AddText(out, pattern.substr(i + 1, close - i - 1), onlyWithTime);
        i = close + 1;
        break;
      }
      default:
        AddText(out, std::string_view(&pattern[i], 1), onlyWithTime);
        ++i;
        break;
    }
  }
}

void Run(Sink& out, const CompiledPattern& steps, const Parts& p, const TFormatSettings& fs) {
  for (const PatternStep& s : steps) {
    if (s.onlyWithTime && !p.hasTime) continue;
    switch (s.kind) {
      case Step::kText: out.Put(s.text); break;
      case Step::kYear2: out.Number(p.year % 100, 2); break;
      case Step::kYear4: out.Number(p.year, 4); break;
      case Step::kMonth: out.Number(p.month, s.width); break;
      case Step::kMonthName:
        if (p.month >= 1) out.Put(fs.ShortMonthNames[p.month - 1]);
        break;
      case Step::kLongMonthName:
        if (p.month >= 1) out.Put(fs.LongMonthNames[p.month - 1]);
        break;
      case Step::kDay: out.Number(p.day, s.width); break;
      case Step::kDayName:
        if (p.dow >= 1) out.Put(fs.ShortDayNames[p.dow - 1]);
        break;
      case Step::kLongDayName:
        if (p.dow >= 1) out.Put(fs.LongDayNames[p.dow - 1]);
        break;
      case Step::kHour: {
        int h = p.hour;
        if (s.twelveHour) {
          h %= 12;
          if (h == 0) h = 12;
        }
        out.Number(h, s.width);
        break;
      }
      case Step::kMinute: out.Number(p.min, s.width); break;
      case Step::kSecond: out.Number(p.sec, s.width); break;
      case Step::kMillisecond: out.Number(p.msec, s.width); break;
      case Step::kAmPmText: out.Put(p.hour >= 12 ? s.alt : s.text); break;
      case Step::kAmPmSetting: out.Put(p.hour >= 12 ? fs.TimePMString : fs.TimeAMString); break;
      case Step::kDateSeparator:
        // A #0 separator stands for "no separator".
        if (fs.DateSeparator != '\0') out.Put(fs.DateSeparator);
        break;
      case Step::kTimeSeparator:
        if (fs.TimeSeparator != '\0') out.Put(fs.TimeSeparator);
        break;
    }
  }
}

// The last few patterns this thread compiled, with the settings' patterns they
// expanded: a row of a table usually holds a date and a date-time column.
struct CachedPattern {
  std::string pattern, shortDate, longDate, shortTime, longTime;
  CompiledPattern steps;
};

const CompiledPattern& CompiledFor(std::string_view pattern, const TFormatSettings& fs) {
  constexpr std::size_t kSlots = 4;
  thread_local CachedPattern cache[kSlots];
  thread_local std::size_t used = 0, next = 0;
  for (std::size_t k = 0; k < used; ++k) {
    CachedPattern& c = cache[k];
    if (c.pattern == pattern && c.shortDate == fs.ShortDateFormat &&
        c.longTime == fs.LongTimeFormat && c.longDate == fs.LongDateFormat &&
        c.shortTime == fs.ShortTimeFormat)
      return c.steps;
  }
  CachedPattern& c = cache[next];
  next = (next + 1) % kSlots;
  if (used < kSlots) ++used;
  c.pattern = std::string(pattern);
  c.shortDate = fs.ShortDateFormat;
  c.longDate = fs.LongDateFormat;
  c.shortTime = fs.ShortTimeFormat;
  c.longTime = fs.LongTimeFormat;
  c.steps.clear();
  Compile(c.steps, pattern, fs, 0, false);
  return c.steps;
}

}  // namespace

// ------------------------------------------------------------ encode / decode

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Leaves value untouched on failure. The month must be checked before it indexes kDays.
bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  static constexpr int kDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  if (day > kDays[IsLeapYear(year) ? 1 : 0][month - 1]) return false;
  value = static_cast<TDateTime>(DaysFromCivil(year, static_cast<unsigned>(month),
                                               static_cast<unsigned>(day)) -
                                 kDelta);
  return true;
}

// Accepts 00:00:00.000 to 23:59:59.999, so the result is at least 0 and below 1; 06:00 is 21600000
// / 86400000 = 0.25. Neither 24:00 nor second 60 passes, and value is then left as it was.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 ||
      msec > 999)
    return false;
  std::int64_t ms = ((std::int64_t(hour) * 60 + min) * 60 + sec) * 1000 + msec;
  value = static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime v;
  if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
  return v;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime v;
  if (!TryEncodeTime(hour, min, sec, msec, v))
    throw EConvertError("Invalid argument to time encode");
  return v;
}

// A value out of range gives 0 for all three parts, not an error; a caller can tell by month or
// day being 0.
void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  Parts p = Decode(value);
  year = p.year;
  month = p.month;
  day = p.day;
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
  Parts p = Decode(value);
  hour = p.hour;
  min = p.min;
  sec = p.sec;
  msec = p.msec;
}

int DayOfWeek(TDateTime value) { return Decode(value).dow; }

// ---------------------------------------------------------------- formatting

void AppendDateTime(std::string& out, std::string_view pattern, TDateTime value,
                    const TFormatSettings& fs) {
  Sink sink(out);
  Run(sink, CompiledFor(pattern, fs), Decode(value), fs);
}

struct TDateTimeFormatter::Steps {
  CompiledPattern list;
};

TDateTimeFormatter::TDateTimeFormatter() : TDateTimeFormatter("", FormatSettings()) {}

TDateTimeFormatter::TDateTimeFormatter(std::string_view pattern, const TFormatSettings& fs) {
  auto steps = std::make_shared<Steps>();
  Compile(steps->list, pattern, fs, 0, false);
  steps_ = std::move(steps);
}

void TDateTimeFormatter::Append(std::string& out, TDateTime value,
                                const TFormatSettings& fs) const {
  Sink sink(out);
  Run(sink, steps_->list, Decode(value), fs);
}

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& fs) {
  std::string out;
  AppendDateTime(out, pattern, value, fs);
  return out;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  // Reads the process-wide settings on each call, so a change to them shows in the next text.
  return FormatDateTime(pattern, value, FormatSettings());
}

std::string DateToStr(TDateTime value) { return FormatDateTime("ddddd", value); }
std::string TimeToStr(TDateTime value) { return FormatDateTime("tt", value); }
std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

// ------------------------------------------------------------------- parsing

namespace {

// A cursor over the text being parsed, shared by ScanDate and ScanTime so that the time goes on
// where the date stopped. It holds a view, so the text must outlive it. A failed Number or Char
// may have moved the position; only a failed Text puts it back.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  void Blanks() {
    while (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) <= ' ') ++pos_;
  }
  bool AtEnd() {
    Blanks();
    return pos_ >= s_.size();
  }
  std::size_t Pos() const { return pos_; }
  void Reset(std::size_t pos) { pos_ = pos; }

  // Unsigned decimal number of at most 9 digits; len receives its digit count.
  bool Number(int& value, int& len) {
    Blanks();
    std::size_t start = pos_;
    int v = 0;
    // Nine digits keep v within an int (at most 999999999). A tenth digit fails the whole number
    // rather than splitting it in two.
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9' && pos_ - start < 9)
      v = v * 10 + (s_[pos_++] - '0');
    if (pos_ == start) return false;
    if (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') return false;  // too long
    value = v;
    len = static_cast<int>(pos_ - start);
    return true;
  }

  // Digits read as a fraction of a second: ".5" is 500 ms, ".25" is 250 ms;
  // digits beyond the millisecond are dropped.
  bool Milliseconds(int& ms) {
    // No blanks are skipped here: the digits must directly follow the decimal separator.
    std::size_t start = pos_;
    int v = 0, digits = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      if (digits < 3) {
        v = v * 10 + (s_[pos_] - '0');
        ++digits;
      }
      ++pos_;
    }
    if (pos_ == start) return false;
    while (digits < 3) {
      v *= 10;
      ++digits;
    }
    ms = v;
    return true;
  }

  bool Char(char c) {
    // A '\0' separator means there is none, so it matches nothing.
    if (c == '\0') return false;
    // A blank as separator needs its own path, since skipping blanks first would swallow the very
    // character looked for. Any run of blanks counts as one separator.
    if (c == ' ') {
      std::size_t start = pos_;
      Blanks();
      return pos_ > start;
    }
    Blanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool Text(std::string_view what) {
    // An empty marker text would match everywhere and turn every time into an AM time.
    if (what.empty()) return false;
    std::size_t save = pos_;
    Blanks();
    if (StartsWithNoCase(s_, pos_, what)) {
      pos_ += what.size();
      return true;
    }
    pos_ = save;
    return false;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// Goes through Now(), so a clock set with SetFixedClock also decides how short dates are read.
// DecodeDate gives year 0 for a clock value out of range; 2000 stands in then.
int CurrentYear() {
  int y, m, d;
  DecodeDate(Now(), y, m, d);
  return y > 0 ? y : 2000;
}

// The order of day, month and year in the short date pattern, as "DMY" etc.
void DateOrder(std::string_view pattern, char (&order)[3]) {
  int n = 0;
  bool seen[3] = {false, false, false};  // D, M, Y
  for (std::size_t i = 0; i < pattern.size() && n < 3; ++i) {
    char c = pattern[i];
    if (c == '"' || c == '\'') {
      std::size_t close = pattern.find(c, i + 1);
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    int k = -1;
    switch (Upper(c)) {
      case 'D': k = 0; break;
      case 'M': k = 1; break;
      case 'Y': k = 2; break;
      default: break;
    }
    // Only the first mention of a field counts, so "ddd, d MMM yyyy" gives D, M, Y.
    if (k >= 0 && !seen[k]) {
      seen[k] = true;
      order[n++] = "DMY"[k];
    }
  }
  for (char c : {'M', 'D', 'Y'}) {  // what the pattern does not name, in the default order
    int k = c == 'D' ? 0 : (c == 'M' ? 1 : 2);
    if (!seen[k] && n < 3) order[n++] = c;
  }
}

// A two-digit year lands within the 100 years that start 50 years before the
// clock's year (the classic century window of 50): in 2026, 76..99 are
// 1976..1999 and 00..75 are 2000..2075.
int ExpandYear(int year, int digits) {
  // The digit count decides, not the number: "0005" is the year 5, while "05" goes through the
  // window.
  if (digits > 2) return year;
  constexpr int kCenturyWindow = 50;
  int base = CurrentYear() - kCenturyWindow;
  // In 2026 base is 1976 and the century 1900: 80 becomes 1980, while 75 becomes 1975, falls below
  // base and moves on to 2075.
  year += base / 100 * 100;
  if (year < base) year += 100;
  return year;
}

// Reads a date at the front of the text and leaves the rest to the caller, who must check for the
// end. Field ranges are checked by TryEncodeDate alone.
bool ScanDate(Scanner& sc, const TFormatSettings& fs, TDateTime& date) {
  char order[3];
  DateOrder(fs.ShortDateFormat, order);
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
  int y, m, d;
  if (sc.Char(fs.DateSeparator)) {
    if (!sc.Number(n3, l3)) return false;
    // A first number of more than two digits is a year, whatever the pattern says.
    if (l1 > 2 && order[0] != 'Y') {
      // "2026/03/05" is thus read as year, month, day even under a day-first pattern.
      order[0] = 'Y';
      order[1] = 'M';
      order[2] = 'D';
    }
    const int nums[3] = {n1, n2, n3};
    const int lens[3] = {l1, l2, l3};
    int ylen = 4;
    y = m = d = 0;
    for (int k = 0; k < 3; ++k) {
      if (order[k] == 'Y') {
        y = nums[k];
        ylen = lens[k];
      } else if (order[k] == 'M') {
        m = nums[k];
      } else {
        d = nums[k];
      }
    }
    y = ExpandYear(y, ylen);
  } else {
    // Day and month only: the current year, day and month in the pattern's order.
    y = CurrentYear();
    bool dayFirst = false;
    for (char c : order) {
      if (c == 'D') {
        dayFirst = true;
        break;
      }
      if (c == 'M') break;
    }
    d = dayFirst ? n1 : n2;
    m = dayFirst ? n2 : n1;
  }
  return TryEncodeDate(y, m, d, date);
}

// Accepts the marker before or after the digits, "PM 5:30" or "5:30 PM". base is -1 without a
// marker, 0 for AM and 12 for PM, and is added to the hour at the end.
bool ScanTime(Scanner& sc, const TFormatSettings& fs, TDateTime& time) {
  auto scanMarker = [&](int& base) {
    if (sc.Text(fs.TimeAMString) || sc.Text("AM"))
      base = 0;
    else if (sc.Text(fs.TimePMString) || sc.Text("PM"))
      base = 12;
  };
  int base = -1;
  scanMarker(base);
  int hour, min = 0, sec = 0, msec = 0, len;
  if (!sc.Number(hour, len)) return false;
  bool hasMinutes = false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(min, len)) return false;
    hasMinutes = true;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(sec, len)) return false;
      // Char skips blanks even when it finds no match, so the position is restored if no fraction
      // follows.
      std::size_t save = sc.Pos();
      if (sc.Char(fs.DecimalSeparator) || (fs.DecimalSeparator != '.' && sc.Char('.'))) {
        if (!sc.Milliseconds(msec)) return false;
      } else {
        sc.Reset(save);
      }
    }
  }
  if (base < 0) scanMarker(base);
  // A bare hour is a time only with a marker ("5 PM").
  if (!hasMinutes && base < 0) return false;
  if (base >= 0) {
    // With a marker the hour must be 1 to 12. 12 counts as 0 before base is added: 12 AM is 0, 12
    // PM is 12 and 5 PM is 17.
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += base;
  }
  return TryEncodeTime(hour, min, sec, msec, time);
}

}  // namespace

bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc(text);
  TDateTime d;
  // Leftover text fails the parse. The result goes through a local, so value changes only on
  // success.
  if (!ScanDate(sc, fs, d) || !sc.AtEnd()) return false;
  value = d;
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc(text);
  TDateTime t;
  if (!ScanTime(sc, fs, t) || !sc.AtEnd()) return false;
  value = t;
  return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc(text);
  TDateTime d, t = 0;
  // A date alone leaves t at 0, midnight. If anything fails or is left over, the whole text is
  // tried again from its start as a time.
  if (ScanDate(sc, fs, d) && (sc.AtEnd() || (ScanTime(sc, fs, t) && sc.AtEnd()))) {
    value = Compose(d, t);
    return true;
  }
  return TryStrToTime(text, value, fs);
}

TDateTime StrToDate(std::string_view text) {
  TDateTime v;
  // Format copies its arguments verbatim, so a '%' in the user's text appears unchanged in the
  // message.
  if (!TryStrToDate(text, v, FormatSettings()))
    throw EConvertError(Format("'%s' is not a valid date", {text}));
  return v;
}

TDateTime StrToTime(std::string_view text) {
  TDateTime v;
  if (!TryStrToTime(text, v, FormatSettings()))
    throw EConvertError(Format("'%s' is not a valid time", {text}));
  return v;
}

TDateTime StrToDateTime(std::string_view text) {
  TDateTime v;
  if (!TryStrToDateTime(text, v, FormatSettings()))
    throw EConvertError(Format("'%s' is not a valid date and time", {text}));
  return v;
}

// --------------------------------------------------------------------- ISO

namespace {

bool Digits(std::string_view s, std::size_t at, std::size_t count, int& v) {
  // Checked first so that a short text fails instead of being read past its end; IsoTime relies on
  // this.
  if (at + count > s.size()) return false;
  v = 0;
  for (std::size_t k = at; k < at + count; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    v = v * 10 + (s[k] - '0');
  }
  return true;
}

// "HH:MM[:SS[.fff]]" to milliseconds of the day; the fraction may have any
// number of digits and is rounded to the millisecond (which may give 86400000).
bool IsoTime(std::string_view s, std::int64_t& ms) {
  int h, m, sec = 0;
  if (!Digits(s, 0, 2, h) || s.size() < 5 || s[2] != ':' || !Digits(s, 3, 2, m)) return false;
  std::size_t i = 5;
  std::int64_t frac = 0;
  if (i < s.size()) {
    if (s[i] != ':' || !Digits(s, i + 1, 2, sec)) return false;
    i += 3;
    if (i < s.size()) {
      if (s[i] != '.' && s[i] != ',') return false;
      ++i;
      if (i >= s.size()) return false;
      int digits = 0;
      bool roundUp = false;
      // The first three digits make the milliseconds, the fourth decides the rounding and later
      // ones must merely be digits: ".9996" gives 999, rounded up to 1000.
      for (; i < s.size(); ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return false;
        if (digits < 3)
          frac = frac * 10 + (c - '0');
        else if (digits == 3)
          roundUp = c >= '5';
        ++digits;
      }
      for (; digits < 3; ++digits) frac *= 10;
      if (roundUp) ++frac;
    }
  }
  if (h > 23 || m > 59 || sec > 59) return false;
  // 23:59:59.9996 becomes 86399000 + 1000 = 86400000, a full day, which the caller has to handle.
  ms = ((std::int64_t(h) * 60 + m) * 60 + sec) * 1000 + frac;
  return true;
}

}  // namespace

bool TryISOToDateTime(std::string_view text, TDateTime& value) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  std::string_view s = text.substr(b, e - b);

  std::int64_t ms = 0;
  // Ten characters with dashes at 4 and 7 select the date form; other texts must be a time alone.
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
    int y, m, d;
    TDateTime date;
    if (!Digits(s, 0, 4, y) || !Digits(s, 5, 2, m) || !Digits(s, 8, 2, d) ||
        !TryEncodeDate(y, m, d, date))
      return false;
    if (s.size() > 10) {
      char sep = s[10];
      if (sep != 'T' && sep != 't' && sep != ' ') return false;
      // A separator with nothing after it fails here, and so does a zone suffix such as "Z", since
      // IsoTime accepts no trailing text.
      if (!IsoTime(s.substr(11), ms)) return false;
    }
    if (ms >= kMSecsPerDay) {  // rounded up to the next midnight
      ms -= kMSecsPerDay;
      // The carry is applied to the day before Compose, because for negative days the time is
      // subtracted: 29 December 1899 plus a full day must become 0.
      date += 1;
    }
    value = Compose(date, static_cast<double>(ms) / static_cast<double>(kMSecsPerDay));
    return true;
  }
  if (!IsoTime(s, ms)) return false;
  if (ms >= kMSecsPerDay) ms = kMSecsPerDay - 1;  // a time alone stays within its day
  value = static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
  return true;
}

}  // namespace kvt
