// Message formatting, string and file-name helpers, the process-wide format
// settings and the platform clock.
#include "korvanta/SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>
#include <filesystem>

namespace kvt {

// ------------------------------------------------------------------ Format

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  std::size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size()) {
      char k = pattern[i + 1];
      if (k == '%') {
        out += '%';
        i += 2;
        continue;
      }
      if ((k == 's' || k == 'd') && next != args.end()) {
        out.append(next->data(), next->size());
        ++next;
        i += 2;
        continue;
      }
      // An unknown specifier, or one without an argument left, stays as written.
    }
    out += c;
    ++i;
  }
  return out;
}

// ----------------------------------------------------------- format settings

TFormatSettings& FormatSettings() {
  static TFormatSettings settings = LocaleFormatSettings("");
  return settings;
}

// ------------------------------------------------------------------ strings

namespace {
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

// ---------------------------------------------------------------- file names

namespace {
// Index just past the last '/', 0 when the name has no folder part.
std::size_t NameStart(std::string_view fileName) {
  std::size_t p = fileName.rfind('/');
  return p == std::string_view::npos ? 0 : p + 1;
}
// Index of the extension's dot within the name part, npos when there is none.
std::size_t ExtStart(std::string_view fileName) {
  std::size_t start = NameStart(fileName);
  std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot < start) return std::string_view::npos;
  return dot;
}
}  // namespace

std::string ExtractFilePath(std::string_view fileName) {
  return std::string(fileName.substr(0, NameStart(fileName)));
}

std::string ExtractFileName(std::string_view fileName) {
  return std::string(fileName.substr(NameStart(fileName)));
}

std::string ExtractFileExt(std::string_view fileName) {
  std::size_t dot = ExtStart(fileName);
  return dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot));
}

std::string ChangeFileExt(std::string_view fileName, std::string_view ext) {
  std::size_t dot = ExtStart(fileName);
  std::string r(fileName.substr(0, dot == std::string_view::npos ? fileName.size() : dot));
  r.append(ext);
  return r;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  // An empty path stays empty: it names the current folder, and a bare "/"
  // would move every file built from it to the root of the file system.
  std::string r(path);
  if (!r.empty() && r.back() != '/') r += '/';
  return r;
}

bool FileExists(const std::string& fileName) {
  struct stat st;
  return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& fileName) {
  return !fileName.empty() && ::unlink(fileName.c_str()) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa, sb;
  const bool hasA = ::stat(a.c_str(), &sa) == 0, hasB = ::stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  auto resolved = [](const std::string& name) {
    std::error_code ec;
    auto path = std::filesystem::absolute(name, ec);
    if (!ec) path = std::filesystem::weakly_canonical(path, ec);
    return ec ? std::filesystem::path() : path;
  };
  const auto pa = resolved(a);
  return !pa.empty() && pa == resolved(b);
}

std::string ApplicationDir() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n > 0) {
    std::string_view exe(buf, static_cast<std::size_t>(n));
    std::string dir = ExtractFilePath(exe);
    if (!dir.empty()) return dir;
  }
  // No /proc (a restricted sandbox): the current folder is the best guess.
  if (::getcwd(buf, sizeof buf) != nullptr) return IncludeTrailingPathDelimiter(buf);
  return "./";
}

namespace {
std::string g_applicationTitle;
}  // namespace

std::string ApplicationTitle() {
  if (!g_applicationTitle.empty()) return g_applicationTitle;
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return "";
  return ChangeFileExt(ExtractFileName(std::string_view(buf, static_cast<std::size_t>(n))), "");
}

void SetApplicationTitle(const std::string& title) { g_applicationTitle = title; }

// ------------------------------------------------------------------- clock

namespace {
std::atomic<bool> g_clockFixed{false};
std::atomic<double> g_fixedClock{0.0};
}  // namespace

void SetFixedClock(std::optional<TDateTime> value) {
  if (value) {
    g_fixedClock.store(*value);
    g_clockFixed.store(true);
  } else {
    g_clockFixed.store(false);
  }
}

TDateTime Now() {
  if (g_clockFixed.load()) return g_fixedClock.load();
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::time_t secs = ts.tv_sec;
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  TDateTime d = 0, t = 0;
  if (!TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, d)) return 0;
  // tm_sec may be 60 during a leap second: fold it into the last regular one.
  TryEncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec,
                static_cast<int>(ts.tv_nsec / 1000000), t);
  return d + t;
}

// Both go through the parts, so that they agree with what FormatDateTime
// shows for Now() (rounded to the millisecond).
TDateTime Date() {
  int y, m, d;
  DecodeDate(Now(), y, m, d);
  TDateTime v = 0;
  TryEncodeDate(y, m, d, v);
  return v;
}

TDateTime Time() {
  int h, n, s, z;
  DecodeTime(Now(), h, n, s, z);
  TDateTime v = 0;
  TryEncodeTime(h, n, s, z, v);
  return v;
}

}  // namespace kvt
