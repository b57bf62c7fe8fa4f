// Code pages. Text inside the engine is 8-bit in the process's ANSI code page
// (a Windows code page such as 1252, or 65001 for UTF-8); csASCII_MSDOS output
// is in the matching OEM code page. Conversions go through iconv; a character
// the target code page cannot hold becomes '?'.
#pragma once

#include <string>
#include <string_view>

namespace kvt {

constexpr int CP_UTF8 = 65001;

// The process's ANSI and OEM code pages. Defaults: the Windows pair of the
// user's locale (LC_ALL / LC_CTYPE / LANG), 1252/850 when it names none.
int AnsiCodePage();
int OEMCodePage();
void SetAnsiCodePage(int codePage);  // raises EConvertError for a code page iconv lacks
void SetOEMCodePage(int codePage);
// The Windows pair (ANSI, OEM) of a locale name such as "ru_RU.UTF-8".
void CodePagesOfLocale(std::string_view locale, int& ansi, int& oem);
// The iconv name of a code page ("CP1252", "UTF-8"); empty when unknown.
std::string CodePageName(int codePage);
bool IsCodePageSupported(int codePage);

// Converts Text between two code pages; characters the target cannot hold
// become '?', bytes that are not valid in the source become '?'.
std::string ConvertCodePage(std::string_view text, int fromCodePage, int toCodePage);
std::string Utf8ToAnsi(std::string_view text);
std::string AnsiToUtf8(std::string_view text);
// ANSI to OEM, as the platform's character-to-OEM conversion does (same length
// for the single-byte code pages).
std::string AnsiToOem(std::string_view text);

// Number of characters in Text under the ANSI code page (bytes, or UTF-8
// sequences when the code page is 65001).
std::size_t AnsiLength(std::string_view text);
// The number of bytes of the longest start of Text that fits in MaxBytes
// without cutting a character in two (UTF-8 under code page 65001).
std::size_t AnsiFitBytes(std::string_view text, std::size_t maxBytes);

// Reads the UTF-8 character at Pos and advances Pos past it. A byte that does
// not start a well-formed sequence is taken alone and gives U+FFFD.
char32_t NextUtf8Char(std::string_view text, std::size_t& pos);
void AppendUtf8Char(std::string& out, char32_t ch);

// Upper- and lower-case conversion of ANSI text by the Unicode case rules of
// every character (accented letters included), not only ASCII letters.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

}  // namespace kvt
