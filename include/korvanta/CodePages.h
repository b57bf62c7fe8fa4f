// Code pages. Text inside the engine is 8-bit in the process's ANSI code page
// (a Windows code page such as 1252, or 65001 for UTF-8); csASCII_MSDOS output
// is in the OEM code page. Beside them stands the legacy code page of the
// user's language, which the formats that hold a single one-byte code page
// write. Conversions go through iconv; a character the target code page
// cannot hold becomes '?', and is counted (TReplacementCounter).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

constexpr int CP_UTF8 = 65001;

// The process's code pages. Defaults come from the locale (LC_ALL, else
// LC_CTYPE, else LANG): the ANSI code page follows its character set (65001
// for UTF-8 and for a locale that names none), the legacy and OEM code pages
// are the Windows pair of its language (1252/850 when the language is not
// known). Each setter raises EConvertError for a code page iconv lacks.
int AnsiCodePage();
int OEMCodePage();
int LegacyCodePage();
void SetAnsiCodePage(int codePage);
void SetOEMCodePage(int codePage);
void SetLegacyCodePage(int codePage);  // 65001 is refused: the page is single-byte

// The name of the locale the defaults come from: LC_ALL, else LC_CTYPE, else LANG.
std::string EnvironmentLocale();
// The ANSI code page of a locale name by its character set ("de_DE.ISO-8859-1"
// 1252, "ru_RU.KOI8-R" 1251): 65001 for UTF-8 and for a name without one.
int AnsiCodePageOfLocale(std::string_view locale);
// The legacy Windows pair (ANSI, OEM) of a locale name's language
// ("ru_RU.UTF-8" 1251/866); 1252/850 for any other.
void CodePagesOfLocale(std::string_view locale, int& ansi, int& oem);

// The code page a format that holds one legacy code page writes text of
// TextCodePage in: that page itself, unless it is UTF-8; then the legacy page.
int LegacyCodePageFor(int textCodePage);

// The iconv name of a code page ("CP1252", "UTF-8"); empty when unknown.
std::string CodePageName(int codePage);
bool IsCodePageSupported(int codePage);

// Counts the characters the conversions of this thread replace while it lives
// (one counter spans a run). Counters nest: when an inner one ends, its count
// goes on to the enclosing one.
class TReplacementCounter {
 public:
  TReplacementCounter();
  ~TReplacementCounter();
  TReplacementCounter(const TReplacementCounter&) = delete;
  TReplacementCounter& operator=(const TReplacementCounter&) = delete;

  std::int64_t Count() const { return count_; }
  // The code pages characters were replaced for, in the order first met.
  const std::vector<int>& CodePages() const { return codePages_; }

 private:
  friend void CountReplacedCharacters(int codePage, std::int64_t count);
  void Add(int codePage, std::int64_t count);

  TReplacementCounter* outer_;
  std::int64_t count_ = 0;
  std::vector<int> codePages_;
};

// The count of the innermost counter of this thread so far (0 without one):
// a run sees where its first replacement happened.
std::int64_t CurrentReplacementCount();
// The innermost counter of this thread (none: nullptr), for a loop that
// looks at its count for every cell.
const TReplacementCounter* CurrentReplacementCounter();

// The one counting point: Count characters could not be written in CodePage
// and were replaced. Every lossy conversion reports here.
void CountReplacedCharacters(int codePage, std::int64_t count);

// Converts Text between two code pages; characters the target cannot hold
// become '?', bytes that are not valid in the source become '?' (from UTF-8
// to UTF-8: each ill-formed sequence becomes U+FFFD, so that what a data
// source hands on is always well-formed). Each replacement is counted.
std::string ConvertCodePage(std::string_view text, int fromCodePage, int toCodePage);
// Converts Text only when every character has its place in the target code
// page; false (and nothing counted) otherwise.
bool TryConvertCodePage(std::string_view text, int fromCodePage, int toCodePage,
                        std::string& out);
std::string Utf8ToAnsi(std::string_view text);
// The same into Out, whose storage is reused.
void Utf8ToAnsiTo(std::string_view text, std::string& out);
std::string AnsiToUtf8(std::string_view text);
// ANSI to OEM, as the platform's character-to-OEM conversion does (same length
// for the single-byte code pages).
std::string AnsiToOem(std::string_view text);
// Text converted as ConvertCodePage does and cut to at most MaxBytes bytes
// without cutting a character in two. Characters cut away are not counted as
// replaced; Cut, when given, tells whether anything was cut away.
std::string ConvertFitted(std::string_view text, int fromCodePage, int toCodePage,
                          std::size_t maxBytes, bool* cut = nullptr);

// Number of characters in Text under the ANSI code page (bytes, or UTF-8
// sequences when the code page is 65001).
std::size_t AnsiLength(std::string_view text);
// The number of bytes of the longest start of Text that fits in MaxBytes
// without cutting a character in two (UTF-8 under code page 65001).
std::size_t AnsiFitBytes(std::string_view text, std::size_t maxBytes);
// The same for text in any code page: UTF-8 sequences and the two-byte
// characters of the East Asian pages stay whole.
std::size_t FitBytes(std::string_view text, int codePage, std::size_t maxBytes);

// Reads the UTF-8 character at Pos and advances Pos past it. A byte that does
// not start a well-formed sequence is taken alone and gives U+FFFD.
char32_t NextUtf8Char(std::string_view text, std::size_t& pos);
void AppendUtf8Char(std::string& out, char32_t ch);

// Upper- and lower-case conversion of ANSI text by the Unicode case rules of
// every character (accented letters included), not only ASCII letters.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

}  // namespace kvt
