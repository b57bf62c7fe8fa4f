// Message formatting, strings, file names and the settings read from a locale.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "korvanta/SysUtils.h"

extern char** environ;

// glibc keeps the search path it builds from LOCPATH with the locale data it
// loads and never frees it; only these tests set LOCPATH.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace kvt {
namespace {

TEST(SysUtilsFormat, ReplacesSpecifiersInTurn) {
  struct Case {
    const char* pattern;
    std::initializer_list<std::string_view> args;
    const char* expected;
  } cases[] = {
      {"'%s' is not a valid date", {"31/02"}, "'31/02' is not a valid date"},
      {"%d of %d", {"1", "2"}, "1 of 2"},
      {"100%% %s", {"sure"}, "100% sure"},
      {"%s and %s", {"a"}, "a and %s"},  // missing arguments leave the rest
      {"%s", {}, "%s"},
      {"%s", {"a", "b"}, "a"},
      {"50%", {"x"}, "50%"},
      {"%x %s", {"y"}, "%x y"},
      {"%s", {"%s"}, "%s"},  // an argument is not scanned again
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.pattern, c.args), c.expected) << c.pattern;
}

TEST(SysUtilsStrings, CaseAndBlanks) {
  EXPECT_EQ(UpperCase("abc-xyz \xE9"), "ABC-XYZ \xE9");  // ASCII letters only
  EXPECT_EQ(LowerCase("ABC-XYZ \xC9"), "abc-xyz \xC9");
  EXPECT_TRUE(SameText("Price", "pRICE"));
  EXPECT_FALSE(SameText("Price", "Prices"));
  EXPECT_FALSE(SameText("\xE9", "\xC9"));
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // the no-break space is text
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_EQ(Trim("   "), "");
}

TEST(SysUtilsFileNames, PartsOfAName) {
  struct Case {
    const char* name;
    const char* path;
    const char* file;
    const char* ext;
  } cases[] = {
      {"/tmp/list.csv", "/tmp/", "list.csv", ".csv"},
      {"list.csv", "", "list.csv", ".csv"},
      {"dir.v2/list", "dir.v2/", "list", ""},
      {"a/b.tar.gz", "a/", "b.tar.gz", ".gz"},
      {"a/", "a/", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
  }
}

TEST(SysUtilsFileNames, ChangeFileExt) {
  struct Case {
    const char* name;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"list.csv", ".LDIF", "list.LDIF"},
      {"list.csv", "", "list"},
      {"list", ".csv", "list.csv"},
      {"out/dir.v2/list", ".csv", "out/dir.v2/list.csv"},
      {"out/dir.v2/list.old.txt", ".csv", "out/dir.v2/list.old.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.expected) << c.name;
  EXPECT_EQ(IncludeTrailingPathDelimiter("out"), "out/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("out/"), "out/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");  // the current folder, not the root
}

TEST(SysUtilsFileNames, FilesOnDisk) {
  const std::string dir = ::testing::TempDir() + "kvt_sysutils_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/a.txt";
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir));  // a folder is not a file
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(DeleteFile(file));
  std::filesystem::remove_all(dir);

  const std::string app = ApplicationDir();
  ASSERT_FALSE(app.empty());
  EXPECT_EQ(app.back(), '/');
  EXPECT_EQ(app.front(), '/');
  EXPECT_TRUE(FileExists(app + "test_platform"));
}

// ------------------------------------------------------------------ locales

TEST(SysUtilsLocale, CLocalesAndUnknownNamesGiveTheDefaults) {
  const TFormatSettings def;
  for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_YY.nonsense"}) {
    TFormatSettings fs = LocaleFormatSettings(name);
    EXPECT_EQ(fs.DecimalSeparator, def.DecimalSeparator) << name;
    EXPECT_EQ(fs.ThousandSeparator, def.ThousandSeparator) << name;
    EXPECT_EQ(fs.CurrencyString, def.CurrencyString) << name;
    EXPECT_EQ(fs.ShortDateFormat, def.ShortDateFormat) << name;
    EXPECT_EQ(fs.LongTimeFormat, def.LongTimeFormat) << name;
    EXPECT_EQ(fs.LongMonthNames, def.LongMonthNames) << name;
  }
}

// Real locales are compiled into a private folder (LOCPATH), so the tests need
// no locale installed system-wide; without localedef and the locale sources
// they are skipped. Each is compiled once per process, when first wanted.
class SysUtilsLocaleReal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = ::testing::TempDir() + "kvt_locales_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir_);
    const char* old = std::getenv("LOCPATH");
    hadLocPath_ = old != nullptr;
    if (old) oldLocPath_ = old;
    ::setenv("LOCPATH", dir_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (hadLocPath_)
      ::setenv("LOCPATH", oldLocPath_.c_str(), 1);
    else
      ::unsetenv("LOCPATH");
    std::filesystem::remove_all(dir_);
  }
  // Compiles "<name>.UTF-8" into the folder; false when that cannot be done.
  static bool Compile(const char* name) {
    std::string out = dir_ + "/" + name + ".UTF-8";
    if (std::filesystem::exists(out + "/LC_TIME")) return true;
    char* argv[] = {const_cast<char*>("localedef"), const_cast<char*>("-i"),
                    const_cast<char*>(name),        const_cast<char*>("-f"),
                    const_cast<char*>("UTF-8"),     const_cast<char*>(out.c_str()),
                    nullptr};
    pid_t pid;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid, "localedef", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    if (rc == 0) ::waitpid(pid, &status, 0);
    // localedef exits 1 on mere warnings but still writes the locale.
    return rc == 0 && std::filesystem::exists(out + "/LC_TIME");
  }
  static inline std::string dir_, oldLocPath_;
  static inline bool hadLocPath_ = false;
};

#define KVT_NEED_LOCALE(name) \
  if (!Compile(name)) GTEST_SKIP() << "cannot compile the locale " name " (localedef, locales)"

TEST_F(SysUtilsLocaleReal, German) {
  KVT_NEED_LOCALE("de_DE");
  TFormatSettings fs = LocaleFormatSettings("de_DE.UTF-8");
  EXPECT_EQ(fs.DecimalSeparator, ',');
  EXPECT_EQ(fs.ThousandSeparator, '.');
  // "%d.%m.%Y": the separator becomes the placeholder "/"
  EXPECT_EQ(fs.ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(fs.DateSeparator, '.');
  EXPECT_EQ(fs.LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(fs.ShortTimeFormat, "hh:nn");
  EXPECT_EQ(fs.TimeSeparator, ':');
  // The euro sign has no place in 8-bit text: the international code, after the amount.
  EXPECT_EQ(fs.CurrencyString, "EUR");
  EXPECT_EQ(fs.CurrencyFormat, 3);
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, fs), "-1.234,50 EUR");
  // "März" is not ASCII: all names stay English rather than mixing languages.
  EXPECT_EQ(fs.LongMonthNames[2], "March");
  EXPECT_EQ(fs.LongDayNames[0], "Sunday");
  EXPECT_EQ(FormatDateTime("ddddd tt", EncodeDate(2004, 3, 7) + 0.5, fs), "07.03.2004 12:00:00");
  TDateTime v;
  ASSERT_TRUE(TryStrToDate("7.3.2004", v, fs));
  EXPECT_EQ(v, EncodeDate(2004, 3, 7));
}

TEST_F(SysUtilsLocaleReal, AmericanAndFrench) {
  KVT_NEED_LOCALE("en_US");
  KVT_NEED_LOCALE("fr_FR");
  TFormatSettings us = LocaleFormatSettings("en_US.UTF-8");
  EXPECT_EQ(us.ShortDateFormat, "MM/dd/yyyy");
  EXPECT_EQ(us.LongTimeFormat, "hh:nn:ss AMPM");
  EXPECT_EQ(us.CurrencyString, "$");
  EXPECT_EQ(us.CurrencyFormat, 0);
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2004, 3, 7) + 0.75, us), "03/07/2004 06:00:00 PM");

  TFormatSettings fr = LocaleFormatSettings("fr_FR.UTF-8");
  EXPECT_EQ(fr.DecimalSeparator, ',');
  EXPECT_EQ(fr.ThousandSeparator, '\xA0');  // the no-break space of the code page
  EXPECT_EQ(fr.ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(fr.DateSeparator, '/');
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, fr), "1\xA0" "234,50");
}

TEST_F(SysUtilsLocaleReal, EmptyNameReadsTheEnvironment) {
  KVT_NEED_LOCALE("de_DE");
  const char* old = std::getenv("LC_ALL");
  std::string saved = old ? old : "";
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  TFormatSettings fs = LocaleFormatSettings("");
  ::setenv("LC_ALL", "C.UTF-8", 1);
  TFormatSettings c = LocaleFormatSettings("");
  if (old)
    ::setenv("LC_ALL", saved.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
  EXPECT_EQ(fs.DecimalSeparator, ',');
  EXPECT_EQ(fs.DateSeparator, '.');
  EXPECT_EQ(c.DecimalSeparator, '.');
  EXPECT_EQ(c.ShortDateFormat, TFormatSettings{}.ShortDateFormat);
}

}  // namespace
}  // namespace kvt
