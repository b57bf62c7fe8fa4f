#include "korvanta/CodePages.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "korvanta/SysUtils.h"

namespace kvt {

namespace {

// The language is compared exactly with a lower-cased name, so entries here must be in lower case.
struct LocalePair {
  const char* lang;
  int ansi;
  int oem;
};

// The Windows (ANSI, OEM) code-page pair of a language. Arabic's DOS page 720
// is missing from iconv; 864 is the nearest it has.
constexpr LocalePair kPairs[] = {
    {"ru", 1251, 866}, {"uk", 1251, 866}, {"be", 1251, 866}, {"bg", 1251, 866},
    {"mk", 1251, 866}, {"sr", 1251, 855}, {"kk", 1251, 866}, {"pl", 1250, 852},
    {"cs", 1250, 852}, {"sk", 1250, 852}, {"hu", 1250, 852}, {"sl", 1250, 852},
    {"hr", 1250, 852}, {"ro", 1250, 852}, {"sq", 1250, 852}, {"bs", 1250, 852},
    {"el", 1253, 737}, {"tr", 1254, 857}, {"az", 1254, 857}, {"he", 1255, 862},
    {"iw", 1255, 862}, {"ar", 1256, 864}, {"fa", 1256, 864}, {"ur", 1256, 864},
    {"et", 1257, 775}, {"lv", 1257, 775}, {"lt", 1257, 775}, {"vi", 1258, 1258},
    {"th", 874, 874},  {"ja", 932, 932},  {"ko", 949, 949},
};

// The Windows code page of a legacy character set, by its name without case,
// hyphens or underscores ("ISO-8859-1", "iso88591", "KOI8-R").
struct CharsetPage {
  // Must be written in capitals without hyphens or underscores, the form in which
  // AnsiCodePageOfLocale builds its key; any other spelling would never match.
  const char* charset;
  int codePage;
};

// ASCII names map to UTF-8, which contains ASCII. These are Windows pages, so even CP866, a DOS
// page, leads to 1251.
constexpr CharsetPage kCharsets[] = {
    {"UTF8", CP_UTF8},      {"ASCII", CP_UTF8},      {"ANSIX3.41968", CP_UTF8},
    {"USASCII", CP_UTF8},   {"ISO88591", 1252},      {"ISO885915", 1252},
    {"LATIN1", 1252},       {"LATIN9", 1252},        {"CP1252", 1252},
    {"WINDOWS1252", 1252},  {"ISO88592", 1250},      {"LATIN2", 1250},
    {"CP1250", 1250},       {"WINDOWS1250", 1250},   {"ISO88595", 1251},
    {"KOI8R", 1251},        {"KOI8U", 1251},         {"KOI8RU", 1251},
    {"CP1251", 1251},       {"WINDOWS1251", 1251},   {"CP866", 1251},
    {"ISO88597", 1253},     {"CP1253", 1253},        {"WINDOWS1253", 1253},
    {"ISO88599", 1254},     {"LATIN5", 1254},        {"CP1254", 1254},
    {"WINDOWS1254", 1254},  {"ISO88598", 1255},      {"CP1255", 1255},
    {"WINDOWS1255", 1255},  {"ISO88596", 1256},      {"CP1256", 1256},
    {"WINDOWS1256", 1256},  {"ISO885913", 1257},     {"ISO88594", 1257},
    {"LATIN7", 1257},       {"CP1257", 1257},        {"WINDOWS1257", 1257},
    {"TCVN57121", 1258},    {"VISCII", 1258},        {"CP1258", 1258},
    {"TIS620", 874},        {"ISO885911", 874},      {"CP874", 874},
    {"EUCJP", 932},         {"SJIS", 932},           {"SHIFTJIS", 932},
    {"CP932", 932},         {"GB2312", 936},         {"GBK", 936},
    {"GB18030", 936},       {"EUCCN", 936},          {"CP936", 936},
    {"EUCKR", 949},         {"UHC", 949},            {"CP949", 949},
    {"BIG5", 950},          {"BIG5HKSCS", 950},      {"EUCTW", 950},
    {"CP950", 950},
};

// ansi may be UTF-8. legacy is the Windows page that goes with the language and is never UTF-8,
// for targets that cannot take it.
struct Settings {
  int ansi, legacy, oem;
};

Settings& Current() {
  // Runs once, at the first use. Later changes to the environment have no effect; the setters
  // change the stored values.
  static Settings s = [] {
    const std::string locale = EnvironmentLocale();
    Settings d{};
    CodePagesOfLocale(locale, d.legacy, d.oem);
    d.ansi = AnsiCodePageOfLocale(locale);
    return d;
  }();
  return s;
}

// The counter that replacements on this thread go to.
thread_local TReplacementCounter* tCounter = nullptr;

// One open converter per (from, to) pair for the life of the process.
std::mutex gMutex;
// The caller must hold gMutex, and keep it while using the converter: the cache is shared, and so
// is the shift state inside an iconv descriptor.
iconv_t Converter(int from, int to) {
  // Never destroyed: the open converters stay reachable until the process
  // ends, so the leak checker does not count them.
  static auto* converters = new std::map<std::pair<int, int>, iconv_t>();
  auto& cache = *converters;
  auto key = std::make_pair(from, to);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::string f = CodePageName(from), t = CodePageName(to);
  // iconv_open takes the target first, then the source. A failure is cached like a success, so a
  // pair that cannot be opened is tried once.
  iconv_t cd = (f.empty() || t.empty()) ? reinterpret_cast<iconv_t>(-1)
                                        : iconv_open(t.c_str(), f.c_str());
  cache.emplace(key, cd);
  return cd;
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

void CodePagesOfLocale(std::string_view locale, int& ansi, int& oem) {
  // The answer for languages without an entry, such as "de_DE", and for "C" or an empty locale.
  ansi = 1252;
  oem = 850;
  if (locale.size() < 2) return;
  std::string lang = LowerCase(locale.substr(0, locale.find_first_of("_.@")));
  if (lang == "zh") {
    // One language with two scripts: "zh_TW" and "zh_HK" give 950, other Chinese locales 936.
    bool traditional = locale.find("TW") != std::string_view::npos ||
                       locale.find("HK") != std::string_view::npos;
    ansi = oem = traditional ? 950 : 936;
    return;
  }
  // Must come before the table, which has the Cyrillic pages for Serbian: "sr_RS" gives 1251 and
  // 855, "sr_RS@latin" gives 1250 and 852.
  if (lang == "sr" && locale.find("@latin") != std::string_view::npos) {
    ansi = 1250;
    oem = 852;
    return;
  }
  for (const auto& p : kPairs)
    if (lang == p.lang) {
      ansi = p.ansi;
      oem = p.oem;
      return;
    }
}

std::string EnvironmentLocale() {
  // The order in which POSIX ranks them. A variable set to an empty string counts as unset.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "";
}

// "de_DE.ISO-8859-15@euro" is cut to "ISO-8859-15", becomes the key "ISO885915" and gives 1252.
int AnsiCodePageOfLocale(std::string_view locale) {
  std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return CP_UTF8;  // C, POSIX, "de_DE", unset
  // Split at the first dot only, as a character set name may contain one itself: "ANSI_X3.4-1968"
  // becomes the key "ANSIX3.41968".
  std::string_view charset = locale.substr(dot + 1);
  charset = charset.substr(0, charset.find('@'));
  std::string key;
  for (char c : charset)
    if (c != '-' && c != '_') key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (key.empty()) return CP_UTF8;
  for (const auto& c : kCharsets)
    if (key == c.charset) return c.codePage;
  // A character set without a Windows page of its own: the language's.
  int ansi, oem;
  CodePagesOfLocale(locale, ansi, oem);
  return ansi;
}

// For a target that needs a Windows page: UTF-8 is replaced by the legacy page, any other page is
// kept.
int LegacyCodePageFor(int textCodePage) {
  return textCodePage == CP_UTF8 ? LegacyCodePage() : textCodePage;
}

// Gives the name iconv knows the page by. An empty name means unsupported; Converter then stores a
// failed entry without calling iconv_open.
std::string CodePageName(int codePage) {
  if (codePage == CP_UTF8) return "UTF-8";
  switch (codePage) {
    case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 862:
    case 864: case 866: case 874: case 932: case 936: case 949: case 950:
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256:
    case 1257: case 1258:
      return "CP" + IntToStr(codePage);
    case 28591: return "ISO-8859-1";
    default: return "";
  }
}

// Tests a page by opening a converter from it to UTF-8, which stays in the cache. It takes gMutex,
// which is not recursive, so it must not be called with the mutex held.
bool IsCodePageSupported(int codePage) {
  std::lock_guard lock(gMutex);
  return Converter(codePage, CP_UTF8) != reinterpret_cast<iconv_t>(-1);
}

int AnsiCodePage() { return Current().ansi; }
int OEMCodePage() { return Current().oem; }
int LegacyCodePage() { return Current().legacy; }

namespace {

// The setters call this before they store anything, so a refused page leaves the setting as it
// was.
void CheckSupported(int codePage) {
  if (!IsCodePageSupported(codePage))
    throw EConvertError(Format("Code page %d is not supported", {IntToStr(codePage)}));
}

}  // namespace

void SetAnsiCodePage(int codePage) {
  CheckSupported(codePage);
  Current().ansi = codePage;
}

void SetOEMCodePage(int codePage) {
  CheckSupported(codePage);
  Current().oem = codePage;
}

void SetLegacyCodePage(int codePage) {
  CheckSupported(codePage);
  if (codePage == CP_UTF8)
    throw EConvertError("The legacy code page is a Windows code page, not UTF-8 (65001)");
  Current().legacy = codePage;
}

// ------------------------------------------------------------ counting

TReplacementCounter::TReplacementCounter() : outer_(tCounter) { tCounter = this; }

TReplacementCounter::~TReplacementCounter() {
  // Counters nest like a stack, so they must be destroyed on their own thread in the reverse order
  // of their creation.
  tCounter = outer_;
  if (!outer_) return;
  // The pages are passed on with a count of 0 and the total is added once below. With 3
  // replacements over two pages the outer counter gets both pages and 3, not 6.
  for (int cp : codePages_) outer_->Add(cp, 0);
  outer_->count_ += count_;
}

void TReplacementCounter::Add(int codePage, std::int64_t count) {
  count_ += count;
  // Each page is listed once, in the order of its first replacement.
  for (int cp : codePages_)
    if (cp == codePage) return;
  codePages_.push_back(codePage);
}

std::int64_t CurrentReplacementCount() { return tCounter ? tCounter->Count() : 0; }
const TReplacementCounter* CurrentReplacementCounter() { return tCounter; }

void CountReplacedCharacters(int codePage, std::int64_t count) {
  // Without a counter on this thread the number is dropped. A count of 0 does not list the page.
  if (count > 0 && tCounter) tCounter->Add(codePage, count);
}

namespace {

// The bytes of the UTF-8 sequence at Pos. Well-formed: its length. Otherwise
// (a stray byte, an overlong form, a surrogate, past U+10FFFF, cut short)
// the negated length of its longest well-formed start, at least 1, which
// one U+FFFD stands for.
int Utf8SequenceAt(std::string_view s, std::size_t pos) {
  const unsigned char c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) return 1;
  int extra;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    if (pos + k >= s.size()) return -k;
    const unsigned char b = static_cast<unsigned char>(s[pos + k]);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return -k;
  }
  return extra + 1;
}

// UTF-8 as it stands, each ill-formed sequence made U+FFFD and counted.
std::string WellFormedUtf8(std::string_view text, std::int64_t& replaced) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t pos = 0; pos < text.size();) {
    const int n = Utf8SequenceAt(text, pos);
    if (n > 0) {
      out.append(text, pos, static_cast<std::size_t>(n));
      pos += static_cast<std::size_t>(n);
    } else {
      out += "\xEF\xBF\xBD";
      ++replaced;
      pos += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

// Converts Text into Out. Strict: gives up (false) at the first character
// that cannot be converted; otherwise puts '?' in its place and counts it in
// Replaced.
bool Convert(std::string_view text, int fromCodePage, int toCodePage, bool strict,
             std::string& out, std::int64_t& replaced) {
  replaced = 0;
  if (fromCodePage == CP_UTF8 && toCodePage == CP_UTF8 && !IsAscii(text)) {
    // Text read as UTF-8 is handed on well-formed: a stray byte would make
    // the XML, the HTML or the SQL script that shows it unreadable.
    out = WellFormedUtf8(text, replaced);
    return !strict || replaced == 0;
  }
  if (fromCodePage == toCodePage || text.empty() || IsAscii(text)) {
    // Every code page we name agrees with ASCII in its lower half.
    out.assign(text);
    return true;
  }
  std::lock_guard lock(gMutex);
  iconv_t cd = Converter(fromCodePage, toCodePage);
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw EConvertError(Format("No conversion from code page %d to %d",
                               {IntToStr(fromCodePage), IntToStr(toCodePage)}));
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.resize(text.size() * 4 + 16);
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    std::size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    if (strict) return false;
    // A character the target cannot hold, or a byte that is not valid in the
    // source: one '?' in its place, then go on after the offending character.
    std::size_t skip = 1;
    if (fromCodePage == CP_UTF8 && errno == EILSEQ) {
      unsigned char c = static_cast<unsigned char>(*in);
      std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      skip = std::min(len, inLeft);
      // A malformed sequence only swallows the bytes that belong to it.
      for (std::size_t k = 1; k < skip; ++k)
        if ((static_cast<unsigned char>(in[k]) & 0xC0) != 0x80) {
          skip = k;
          break;
        }
    }
    if (errno == EINVAL) skip = inLeft;  // truncated sequence at the end
    in += skip;
    inLeft -= skip;
    if (outLeft < 8) {
      std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() * 2 + 8);
      dst = out.data() + used;
      outLeft = out.size() - used;
    }
    *dst++ = '?';
    --outLeft;
    ++replaced;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return true;
}

}  // namespace

// Never fails on single characters: they become '?' and are counted for the target page. It throws
// only when there is no converter for the pair.
std::string ConvertCodePage(std::string_view text, int fromCodePage, int toCodePage) {
  std::string out;
  std::int64_t replaced;
  Convert(text, fromCodePage, toCodePage, false, out, replaced);
  CountReplacedCharacters(toCodePage, replaced);
  return out;
}

// The strict form: false if anything would be lost, and nothing is counted. out holds a result
// only when true is returned.
bool TryConvertCodePage(std::string_view text, int fromCodePage, int toCodePage,
                        std::string& out) {
  std::int64_t replaced;
  return Convert(text, fromCodePage, toCodePage, true, out, replaced);
}

std::string ConvertFitted(std::string_view text, int fromCodePage, int toCodePage,
                          std::size_t maxBytes, bool* cut) {
  // A character becomes at least one byte: what lies beyond MaxBytes
  // characters is cut before converting, so that it is not counted.
  std::size_t chars = 0, pos = 0;
  if (fromCodePage == CP_UTF8) {
    while (pos < text.size() && chars < maxBytes) {
      NextUtf8Char(text, pos);
      ++chars;
    }
  } else {
    pos = FitBytes(text, fromCodePage, maxBytes);
  }
  std::string out = ConvertCodePage(text.substr(0, pos), fromCodePage, toCodePage);
  const std::size_t fit = FitBytes(out, toCodePage, maxBytes);
  if (cut) *cut = pos < text.size() || fit < out.size();
  out.resize(fit);
  return out;
}

std::string Utf8ToAnsi(std::string_view text) {
  std::string out;
  Utf8ToAnsiTo(text, out);
  return out;
}

void Utf8ToAnsiTo(std::string_view text, std::string& out) {
  std::int64_t replaced;
  const int toCodePage = AnsiCodePage();
  Convert(text, CP_UTF8, toCodePage, false, out, replaced);
  CountReplacedCharacters(toCodePage, replaced);
}

std::string AnsiToUtf8(std::string_view text) {
  return ConvertCodePage(text, AnsiCodePage(), CP_UTF8);
}

std::string AnsiToOem(std::string_view text) {
  return ConvertCodePage(text, AnsiCodePage(), OEMCodePage());
}

// Counts characters in UTF-8 by leaving out continuation bytes, so "é" (C3 A9) is 1. In other
// pages it is the number of bytes, so a double-byte character counts as 2.
std::size_t AnsiLength(std::string_view text) {
  if (AnsiCodePage() != CP_UTF8) return text.size();
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::size_t AnsiFitBytes(std::string_view text, std::size_t maxBytes) {
  return FitBytes(text, AnsiCodePage(), maxBytes);
}

// Returns how many leading bytes of text fit into maxBytes without splitting a character; it may
// be fewer than maxBytes.
std::size_t FitBytes(std::string_view text, int codePage, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  if (codePage == CP_UTF8) {
    // text[n] is the first byte left out, and it exists because the text is longer than maxBytes.
    // For "aé" (61 C3 A9) and 2, byte A9 is a continuation, so n goes back to 1 and "a" is kept.
    std::size_t n = maxBytes;
    // Back up to the first byte of the character that would be cut.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
  }
  if (codePage != 932 && codePage != 936 && codePage != 949 && codePage != 950) return maxBytes;
  // Lead bytes take the next byte with them.
  auto lead = [codePage](unsigned char c) {
    if (codePage == 932) return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    return c >= 0x81 && c <= 0xFE;
  };
  // Has to walk from the start, since the second byte of a pair can look like a lead byte. In page
  // 932, 82 A0 82 A2 with a limit of 3 stops at 2.
  std::size_t pos = 0;
  while (pos < maxBytes) {
    std::size_t len = lead(static_cast<unsigned char>(text[pos])) ? 2 : 1;
    if (pos + len > maxBytes) break;
    pos += len;
  }
  return pos;
}

// Reads one character and moves pos past it; pos must be inside the text. It always advances by at
// least one byte, so loops over malformed text end. Malformed input gives U+FFFD, with pos left at
// the first byte that does not belong to it.
char32_t NextUtf8Char(std::string_view text, std::size_t& pos) {
  unsigned char c = static_cast<unsigned char>(text[pos++]);
  if (c < 0x80) return c;
  // The number of continuation bytes to come. C0 and C1 are refused because they could only start
  // overlong forms of ASCII, and bytes from F5 up lie beyond Unicode.
  int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
  if (extra < 0 || c >= 0xF5) return 0xFFFD;
  // Keeps the value bits of the lead byte: five, four or three for one, two or three extra bytes.
  // For E2 82 AC that gives 2, then 82, then 20AC in hexadecimal.
  char32_t ch = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80)
      return 0xFFFD;
    ch = (ch << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
  }
  return ch;
}

// The reverse of NextUtf8Char: the lead byte tells the length and each further byte carries six
// bits, so U+20AC is written as E2 82 AC.
void AppendUtf8Char(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

namespace {

// The case tables of the C.UTF-8 locale, whatever the process's own locale is.
locale_t Utf8Locale() {
  // Opened once and kept. It is null if the system lacks this locale, and MapCase then uses the
  // plain UpperCase and LowerCase.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// Goes through UTF-8 so that one table serves every page. The result may differ in length from the
// text, and a mapped character that the ANSI page lacks comes back as '?' and is counted as a
// replacement.
std::string MapCase(std::string_view text, bool upper) {
  if (IsAscii(text) || !Utf8Locale()) return upper ? UpperCase(text) : LowerCase(text);
  std::string utf8 = AnsiToUtf8(text), mapped;
  mapped.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t ch = NextUtf8Char(utf8, pos);
    wint_t w = static_cast<wint_t>(ch);
    AppendUtf8Char(mapped, static_cast<char32_t>(upper ? towupper_l(w, Utf8Locale())
                                                       : towlower_l(w, Utf8Locale())));
  }
  return Utf8ToAnsi(mapped);
}

}  // namespace

std::string AnsiUpperCase(std::string_view text) { return MapCase(text, true); }
std::string AnsiLowerCase(std::string_view text) { return MapCase(text, false); }

}  // namespace kvt
