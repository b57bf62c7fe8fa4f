#include "Options.h"

#include <optional>

#include "korvanta/KVT2TXT.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/SysUtils.h"

namespace kvt::cli {

namespace {

using Apply = std::function<void(CommandLine&, const OptionValue&)>;
using WriterSetting = std::function<void(TKorvantaToCellFile&, const OptionValue&)>;
using K = ValueKind;

// A setting of the writer, applied when the writer is made.
Apply Writer(WriterSetting set) {
  return [set](CommandLine& cl, const OptionValue& v) {
    cl.settings.push_back([set, v](TKorvantaToCellFile& w) { set(w, v); });
  };
}

Apply AddOption(TKVOption option) {
  return Writer([option](TKorvantaToCellFile& w, const OptionValue&) {
    TKVOptions s = w.Options();
    s.insert(option);
    w.SetOptions(s);
  });
}

Apply DataFormat(std::function<void(TKVTDataFormats&, const OptionValue&)> set) {
  return Writer([set](TKorvantaToCellFile& w, const OptionValue& v) { set(*w.DataFormats(), v); });
}

// A setting only the text writers have: any other format refuses it rather
// than leave it unapplied without a word.
Apply TextWriter(std::function<void(TKorvantaToText&, const OptionValue&)> set) {
  return Writer([set](TKorvantaToCellFile& w, const OptionValue& v) {
    auto* text = dynamic_cast<TKorvantaToText*>(&w);
    if (!text)
      throw UsageError{v.option + ": the " + GetTableTypeName(w.TableType()) +
                       " format has no such setting (the text formats have)"};
    set(*text, v);
  });
}

// Sets a published property, following a dotted path through object properties.
void SetByPath(TObject* obj, const std::string& path, const std::string& value) {
  std::size_t dot = path.find('.');
  if (dot != std::string::npos) {
    std::string head = path.substr(0, dot);
    if (!PropIsObject(obj, head))
      throw EPropertyError("Property " + head + " does not exist or holds no object");
    TObject* inner = GetObjectProp(obj, head);
    if (!inner) throw EPropertyError("Property " + head + " is empty");
    return SetByPath(inner, path.substr(dot + 1), value);
  }
  SetPropText(obj, path, value);
}

const std::vector<OptionDef>& Table() {
  static const std::string_view kSource = "Source and output",
                                kSettings = "Settings of every format",
                                kText = "Text formats",
                                kValues = "Dates, numbers and code pages",
                                kSpec = "Specification files and any property",
                                kInfo = "Information";
  static const std::vector<OptionDef> table = {
      // ---------------------------------------------------- source and output
      {.name = "db", .kind = K::kText, .valueName = "FILE",
       .help = "SQLite database file (opened read-only)", .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue& v) {
         if (v.text == "-")
           throw UsageError{"--db -: a database cannot be read from standard input; give its file name"};
         cl.db = v.text;
       }},
      {.name = "pg", .kind = K::kText, .valueName = "CONNINFO",
       .help = "PostgreSQL connection string or URI; give the password through PGPASSWORD or "
               "the password file",
       .group = kSource, .apply = [](CommandLine& cl, const OptionValue& v) { cl.pg = v.text; }},
      {.name = "table", .kind = K::kText, .valueName = "NAME", .help = "table to export",
       .group = kSource, .apply = [](CommandLine& cl, const OptionValue& v) { cl.table = v.text; }},
      {.name = "query", .kind = K::kText, .valueName = "SQL", .help = "SQL query to export",
       .group = kSource, .apply = [](CommandLine& cl, const OptionValue& v) { cl.query = v.text; }},
      {.name = "output", .shortName = 'o', .kind = K::kText, .valueName = "OUT",
       .help = "output file; - writes a text format (csv, text, html, xml ...) to standard "
               "output, without the progress line",
       .group = kSource, .apply = [](CommandLine& cl, const OptionValue& v) { cl.output = v.text; }},
      {.name = "format", .kind = K::kText, .valueName = "NAME",
       .help = "output format (default: from the extension of OUT); see --list-formats",
       .group = kSource, .apply = [](CommandLine& cl, const OptionValue& v) { cl.format = v.text; }},
      {.name = "columns", .kind = K::kText, .valueName = "A,B,...",
       .help = "export only these fields, in this order", .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.columns = v.text; }},

      {.name = "no-progress", .help = "no progress line", .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue&) { cl.noProgress = true; }},

      // ------------------------------------------------------------ settings
      {.name = "title",
       .help = "write the column titles (AddTitle); the csv format writes them unless --no-title",
       .group = kSettings,
       .apply = Writer([](TKorvantaToCellFile& w, const OptionValue&) { w.SetAddTitle(true); })},
      {.name = "no-title", .help = "no column titles", .group = kSettings,
       .apply = Writer([](TKorvantaToCellFile& w, const OptionValue&) { w.SetAddTitle(false); })},
      {.name = "blank-row", .help = "an empty row after the titles", .group = kSettings,
       .apply = AddOption(soBlankRowAfterCaptions)},
      {.name = "header", .kind = K::kText, .valueName = "TEXT",
       .help = "a header line (repeatable)", .group = kSettings,
       .apply = Writer([](TKorvantaToCellFile& w, const OptionValue& v) { w.Header()->Add(v.text); })},
      {.name = "footer", .kind = K::kText, .valueName = "TEXT",
       .help = "a footer line (repeatable)", .group = kSettings,
       .apply = Writer([](TKorvantaToCellFile& w, const OptionValue& v) { w.Footer()->Add(v.text); })},
      {.name = "layout", .kind = K::kChoice, .valueName = "L", .help = "layout of the records",
       .group = kSettings, .choices = {"columnar", "reversed", "tabular"},
       .apply = Writer([](TKorvantaToCellFile& w, const OptionValue& v) {
         static const TKVTLayout layouts[] = {elColumnar, elReversedColumnar, elTabularForm};
         w.SetLayout(layouts[v.choice]);
       })},
      {.name = "rows-per-file", .kind = K::kNumber, .valueName = "N",
       .help = "split the output after N records per file", .group = kSettings,
       .apply = Writer([](TKorvantaToCellFile& w, const OptionValue& v) { w.SetRowsPerFile(v.number); })},
      {.name = "field-mask", .help = "format values through the fields' display settings",
       .group = kSettings, .apply = AddOption(soFieldMask)},
      {.name = "blank-if-zero", .help = "zero, zero-date and null values as empty cells",
       .group = kSettings,
       .apply = Writer([](TKorvantaToCellFile& w, const OptionValue&) { w.SetBlankIfZero(true); })},
      {.name = "colors-fonts", .help = "export colours and fonts (writers that support them)",
       .group = kSettings, .apply = AddOption(soColorsFonts)},
      {.name = "merge", .help = "append to an existing file (writers that allow it)",
       .group = kSettings, .apply = AddOption(soMergeData)},
      {.name = "use-field-names", .help = "field names instead of captions in title cells",
       .group = kSettings, .apply = AddOption(soUseFieldNameAsCaption)},
      {.name = "charset", .kind = K::kChoice, .valueName = "C",
       .help = "character set of the output", .group = kSettings, .choices = {"ansi", "oem"},
       .apply = Writer([](TKorvantaToCellFile& w, const OptionValue& v) {
         w.SetCharacterSet(v.choice == 1 ? csASCII_MSDOS : csANSI_WINDOWS);
       })},

      // -------------------------------------------------------- text formats
      {.name = "separator", .kind = K::kChar, .valueName = "C",
       .help = "field separator: one character, tab or none", .group = kText,
       .apply = Writer([](TKorvantaToCellFile& w, const OptionValue& v) { w.SetSeparator(v.ch); })},
      {.name = "qualifier", .kind = K::kChar, .valueName = "C",
       .help = "text qualifier: one character or none", .group = kText,
       .apply = Writer([](TKorvantaToCellFile& w, const OptionValue& v) { w.SetTextQualifier(v.ch); })},
      {.name = "qualifying", .kind = K::kChoice, .valueName = "Q",
       .help = "which cells are qualified", .group = kText,
       .choices = {"any", "string", "nonumber"},
       .apply = TextWriter([](TKorvantaToText& w, const OptionValue& v) {
         w.SetTextQualifying(static_cast<TKVTTextQualifying>(v.choice));
       })},
      {.name = "record-separator", .kind = K::kText, .valueName = "S",
       .help = "crlf, lf, cr, none, or the text itself", .group = kText,
       .apply = Writer([](TKorvantaToCellFile& w, const OptionValue& v) {
         const std::string& s = v.text;
         w.SetRecordSeparator(s == "crlf" ? "\r\n" : s == "lf" ? "\n" : s == "cr" ? "\r"
                              : s == "none" ? "" : s);
       })},
      {.name = "fixed", .help = "fixed-width columns", .group = kText,
       .apply = Writer([](TKorvantaToCellFile& w, const OptionValue&) { w.SetFixed(true); })},
      {.name = "escape-formulas",
       .help = "a text cell that begins with =, +, -, @, a tab or a carriage return gets a "
               "single quote in front, so that a spreadsheet does not run it as a formula "
               "(EscapeFormulas); numbers are left as they are",
       .group = kText,
       .apply = TextWriter([](TKorvantaToText& w, const OptionValue&) { w.SetEscapeFormulas(true); })},

      // --------------------------------------------- dates, numbers, code pages
      {.name = "codepage", .kind = K::kNumber, .valueName = "N",
       .help = "the ANSI code page of the export (default: from the locale)", .group = kValues,
       .minimum = 1, .apply = [](CommandLine& cl, const OptionValue& v) { cl.codePage = v.number; }},
      {.name = "oem-codepage", .kind = K::kNumber, .valueName = "N",
       .help = "the OEM code page used by --charset oem", .group = kValues, .minimum = 1,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.oemCodePage = v.number; }},
      {.name = "date-order", .kind = K::kChoice, .valueName = "O", .help = "order of dates",
       .group = kValues, .choices = {"MDY", "DMY", "YMD", "YDM", "DYM", "MYD"},
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue& v) {
         f.SetDateOrder(static_cast<TKVTDateOrder>(v.choice));
       })},
      {.name = "date-separator", .kind = K::kChar, .valueName = "C", .help = "date separator",
       .group = kValues,
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue& v) { f.SetDateSeparator(v.ch); })},
      {.name = "time-separator", .kind = K::kChar, .valueName = "C", .help = "time separator",
       .group = kValues,
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue& v) { f.SetTimeSeparator(v.ch); })},
      {.name = "four-digit-year", .help = "four-digit years", .group = kValues,
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue&) { f.SetFourDigitYear(true); })},
      {.name = "two-digit-year", .help = "two-digit years", .group = kValues,
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue&) { f.SetFourDigitYear(false); })},
      {.name = "leading-zeros", .help = "leading zeros in days and months", .group = kValues,
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue&) { f.SetLeadingZerosInDate(true); })},
      {.name = "no-leading-zeros", .help = "no leading zeros in days and months",
       .group = kValues,
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue&) { f.SetLeadingZerosInDate(false); })},
      {.name = "date-format", .kind = K::kText, .valueName = "PATTERN",
       .help = "custom date-time pattern (CustomDateTimeFormat)", .group = kValues,
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue& v) {
         f.SetCustomDateTimeFormat(v.text);
       })},
      {.name = "decimal-separator", .kind = K::kChar, .valueName = "C",
       .help = "decimal separator", .group = kValues,
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue& v) { f.SetDecimalSeparator(v.ch); })},
      {.name = "thousand-separator", .kind = K::kChar, .valueName = "C",
       .help = "thousand separator", .group = kValues,
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue& v) { f.SetThousandSeparator(v.ch); })},
      {.name = "currency", .kind = K::kText, .valueName = "TEXT", .help = "currency string",
       .group = kValues,
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue& v) { f.SetCurrencyString(v.text); })},
      {.name = "true", .kind = K::kText, .valueName = "TEXT", .help = "text of a true Boolean",
       .group = kValues,
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue& v) { f.SetBooleanTrue(v.text); })},
      {.name = "false", .kind = K::kText, .valueName = "TEXT", .help = "text of a false Boolean",
       .group = kValues,
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue& v) { f.SetBooleanFalse(v.text); })},

      // ------------------------------------------ specification files, --set
      {.name = "spec", .kind = K::kText, .valueName = "FILE",
       .help = "load a specification file (.kvt) before the other options; without --format "
               "and a known extension of OUT it also names the format",
       .group = kSpec, .apply = [](CommandLine& cl, const OptionValue& v) { cl.spec = v.text; }},
      {.name = "save-spec", .kind = K::kText, .valueName = "FILE",
       .help = "save the settings the command line gives to a specification file, then export",
       .group = kSpec,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.saveSpec = v.text; }},
      {.name = "set", .kind = K::kText, .valueName = "NAME=VALUE",
       .help = "set any published property of the writer by name (enumerations by value name, "
               "Booleans true/false, characters as themselves or #n); repeatable; NAME may be a "
               "path such as DataFormats.DateOrder",
       .group = kSpec,
       .apply = [](CommandLine& cl, const OptionValue& v) {
         std::size_t eq = v.text.find('=');
         if (eq == std::string::npos || eq == 0)
           throw UsageError{"--set: expected NAME=VALUE, got '" + v.text + "'"};
         std::string name = v.text.substr(0, eq), value = v.text.substr(eq + 1);
         cl.settings.push_back([name, value](TKorvantaToCellFile& w) {
           try {
             SetByPath(&w, name, value);
           } catch (const EPropertyError& e) {
             throw UsageError{"--set " + name + ": " + e.what()};
           }
         });
       }},

      // --------------------------------------------------------- information
      {.name = "list-formats", .help = "print the formats this build writes, one per line",
       .group = kInfo,
       .apply = [](CommandLine& cl, const OptionValue&) { cl.listFormats = true; }},
      {.name = "list-tables",
       .help = "print the tables of the source (--db or --pg) with their row counts",
       .group = kInfo, .apply = [](CommandLine& cl, const OptionValue&) { cl.listTables = true; }},
      {.name = "version", .help = "print the version and exit", .group = kInfo,
       .apply = [](CommandLine& cl, const OptionValue&) { cl.version = true; }},
      {.name = "help", .shortName = 'h', .help = "this text", .group = kInfo,
       .apply = [](CommandLine& cl, const OptionValue&) { cl.help = true; }},
  };
  return table;
}

// "a, b or c"
std::string ChoiceList(const OptionDef& o) {
  std::string s;
  for (std::size_t i = 0; i < o.choices.size(); ++i) {
    if (i > 0) s += i + 1 == o.choices.size() ? " or " : ", ";
    s += o.choices[i];
  }
  return s;
}

std::string FullHelp(const OptionDef& o) {
  std::string s(o.help);
  if (o.kind == K::kChoice) s += ": " + ChoiceList(o);
  return s;
}

// "tab", "space", "none", "#n" or one character.
char ReadChar(const std::string& option, const std::string& value) {
  if (value == "tab") return '\t';
  if (value == "none") return '\0';
  if (value == "space") return ' ';
  if (value.size() == 1) return value[0];
  if (value.size() > 1 && value[0] == '#') {
    std::int64_t n;
    if (TryStrToInt64(value.substr(1), n) && n >= 0 && n <= 255) return static_cast<char>(n);
  }
  throw UsageError{option + ": expected one character, 'tab' or 'none', got '" + value + "'"};
}

OptionValue ReadValue(const OptionDef& o, const std::string& option, const std::string& text) {
  OptionValue v;
  v.option = option;
  v.text = text;
  switch (o.kind) {
    case K::kNone:
    case K::kText:
      break;
    case K::kChar:
      v.ch = ReadChar(option, text);
      break;
    case K::kNumber: {
      std::int64_t n;
      if (!TryStrToInt64(text, n) || n < o.minimum || n > 0x7FFFFFFF)
        throw UsageError{option + ": expected a number" +
                         (o.minimum > 0 ? " of at least " + IntToStr(o.minimum) : std::string()) +
                         ", got '" + text + "'"};
      v.number = static_cast<int>(n);
      break;
    }
    case K::kChoice:
      for (std::size_t i = 0; i < o.choices.size(); ++i)
        if (SameText(o.choices[i], text)) v.choice = static_cast<int>(i);
      if (v.choice < 0) throw UsageError{option + ": " + ChoiceList(o) + ", not '" + text + "'"};
      break;
  }
  return v;
}

const OptionDef* FindLong(std::string_view name) {
  for (const OptionDef& o : Table())
    if (o.name == name) return &o;
  return nullptr;
}

const OptionDef* FindShort(char c) {
  for (const OptionDef& o : Table())
    if (o.shortName != '\0' && o.shortName == c) return &o;
  return nullptr;
}

// The option as --help and the manual show it, without the value's placeholder.
std::string Spelling(const OptionDef& o) {
  std::string s;
  if (o.shortName) s = std::string("-") + o.shortName + ", ";
  return s + "--" + std::string(o.name);
}

// Words of Text on lines of at most Width characters, each line after the
// first led by Indent spaces.
std::string Wrap(const std::string& text, std::size_t indent, std::size_t width) {
  std::string out, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return out + line;
}

// A line of roff text: backslashes escaped, a leading control character
// made harmless.
std::string Roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

}  // namespace

const std::vector<OptionDef>& OptionTable() { return Table(); }

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const OptionDef* o = nullptr;
    std::string option;              // the option as given, without a value
    std::optional<std::string> inlineValue;
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::size_t eq = a.find('=');
      option = a.substr(0, eq);
      if (eq != std::string::npos) inlineValue = a.substr(eq + 1);
      o = FindLong(std::string_view(option).substr(2));
    } else if (a.size() > 1 && a[0] == '-' && a[1] != '-') {
      option = a.substr(0, 2);
      o = FindShort(a[1]);
      if (a.size() > 2) inlineValue = a.substr(2);
    } else {
      throw UsageError{"unexpected argument '" + a + "'"};
    }
    if (!o) throw UsageError{"unknown option '" + option + "'"};
    std::string text;
    if (o->kind == K::kNone) {
      if (inlineValue) {
        if (o->shortName && option.size() == 2) throw UsageError{"unknown option '" + a + "'"};
        throw UsageError{option + " takes no value"};
      }
    } else if (inlineValue) {
      text = *inlineValue;
    } else {
      if (i + 1 >= args.size()) throw UsageError{option + " needs a value"};
      text = args[++i];
    }
    o->apply(cl, ReadValue(*o, option, text));
  }
  return cl;
}

std::string HelpText() {
  constexpr std::size_t kColumn = 26, kWidth = 79;
  std::string out;
  std::string_view group;
  for (const OptionDef& o : Table()) {
    if (o.group != group) {
      group = o.group;
      out += "\n" + std::string(group) + ":\n";
    }
    std::string left = "  " + Spelling(o);
    if (o.kind != K::kNone) left += " " + std::string(o.valueName);
    if (left.size() + 2 > kColumn)
      left += "\n" + std::string(kColumn, ' ');
    else
      left.resize(kColumn, ' ');
    out += left + Wrap(FullHelp(o), kColumn, kWidth) + "\n";
  }
  return out;
}

std::string ManPageOptions() {
  std::string out;
  std::string_view group;
  for (const OptionDef& o : Table()) {
    if (o.group != group) {
      group = o.group;
      out += ".SS " + std::string(group) + "\n";
    }
    out += ".TP\n";
    if (o.shortName) out += "\\fB\\-" + std::string(1, o.shortName) + "\\fR, ";
    out += "\\fB" + Roff("--" + std::string(o.name)) + "\\fR";
    if (o.kind != K::kNone) out += " \\fI" + Roff(o.valueName) + "\\fR";
    out += "\n" + Roff(FullHelp(o)) + ".\n";
  }
  return out;
}

}  // namespace kvt::cli
