// The command line of kvt-export: one table of options from which both the
// parser and --help are made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/ExportDS.h"
#include "korvanta/KVT2SQL.h"

namespace kvt::cli {

struct UsageError {
  std::string message;
};

// What a command line asks for: the run's own choices, and the writer's
// settings, applied in command-line order after --spec.
struct CommandLine {
  std::string db, table, query, pg, odbc, alias, output, format, spec, saveSpec, columns;
  std::string officePipe;  // the pipe of a running office (--office-pipe)
  bool help = false, version = false, listFormats = false, listTables = false;
  bool noProgress = false;
  bool strict = false;  // a warning of the run fails it (--strict)
  int codePage = 0, oemCodePage = 0, legacyCodePage = 0;
  // The SQL writer's preset, applied before --spec and the other settings.
  TSQLDialect dialect = sdStandard;
  bool dialectGiven = false;
  std::vector<std::function<void(TKorvantaBaseComponent&)>> settings;

  bool ToStandardOutput() const { return output == "-"; }
};

enum class ValueKind : std::uint8_t {
  kNone,    // a switch: --name
  kText,    // any text
  kChar,    // one character, or tab, space, none, #n
  kNumber,  // a whole number, at least the option's minimum
  kChoice,  // one of the option's words, without regard to case
};

// A value as its kind reads it.
struct OptionValue {
  std::string option;  // as given: --name or -x
  std::string text;    // as given
  char ch = '\0';      // kChar
  int number = 0;      // kNumber
  int choice = -1;     // kChoice: index into the option's choices
};

struct OptionDef {
  std::string_view name{};  // long name without the dashes
  char shortName = '\0';    // -x, or none
  ValueKind kind = ValueKind::kNone;
  std::string_view valueName{};             // the value's placeholder in --help (FILE, N ...)
  std::string_view help{};                  // one sentence, without the choices of kChoice
  std::string_view group{};                 // the heading it stands under in --help
  std::vector<std::string_view> choices{};  // kChoice
  int minimum = 0;                          // kNumber
  // What it sets.
  std::function<void(CommandLine&, const OptionValue&)> apply{};
};

// Every option, in the order --help shows them.
const std::vector<OptionDef>& OptionTable();

// Reads --name VALUE, --name=VALUE, -x VALUE and -xVALUE; raises UsageError
// with the option in the message for anything it cannot take.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// --help, made from the table.
std::string HelpText();
// The options as roff, for the manual page.
std::string ManPageOptions();

}  // namespace kvt::cli
