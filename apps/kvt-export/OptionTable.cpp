// The rows of kvt-export's option table: each option's name, value, help
// and what it sets. A new option is one more row here.
#include "Options.h"
#include "korvanta/KVT2LDIF.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/SysUtils.h"

namespace kvt::cli {

namespace {

using Apply = std::function<void(CommandLine&, const OptionValue&)>;
using WriterSetting = std::function<void(TKorvantaBaseComponent&, const OptionValue&)>;
using K = ValueKind;

// A setting of the writer, applied when the writer is made.
Apply Writer(WriterSetting set) {
  // Works in two stages. Reading the option only queues a closure in cl.settings; the setting
  // itself runs later, when there is a writer to pass to it. Both set and v are captured by value,
  // because the closure outlives the call that delivered the OptionValue. An exception thrown by a
  // setting therefore appears when the writer is prepared and not while the command line is being
  // read.
  return [set](CommandLine& cl, const OptionValue& v) {
    // The queue keeps the order in which the options were applied. Options that write the same
    // property, such as --title and --no-title, depend on that order, because the setting that
    // runs later replaces the earlier one.
    cl.settings.push_back([set, v](TKorvantaBaseComponent& w) { set(w, v); });
  };
}

// Builds the setting for a switch that stands for one member of the writer's option set. It can
// only add: an option the writer already has, from its defaults or a specification file, is not
// removed by leaving the switch out. Giving the same switch twice has no further effect, as the
// set holds each option once.
Apply AddOption(TKVOption option) {
  return Writer([option](TKorvantaBaseComponent& w, const OptionValue&) {
    // SetOptions takes the whole set, so the present one is read, extended and written back. With
    // --merge --field-mask the second setting reads a set that already holds soMergeData and adds
    // soFieldMask to it; starting from an empty set would lose the first.
    TKVOptions s = w.Options();
    s.insert(option);
    w.SetOptions(s);
  });
}

// Narrows a writer setting to the writer's data formats. The row's function receives the writer's
// own object by reference, so several options, such as --date-order and --date-separator, build up
// on the same object and nothing is written back. The pointer is dereferenced untested, which
// requires that a writer has a formats object.
Apply DataFormat(std::function<void(TKVTDataFormats&, const OptionValue&)> set) {
  return Writer([set](TKorvantaBaseComponent& w, const OptionValue& v) { set(*w.DataFormats(), v); });
}

// A setting only the text writers have: any other format refuses it rather
// than leave it unapplied without a word.
Apply TextWriter(std::function<void(TKorvantaToText&, const OptionValue&)> set) {
  // The type test sits inside the deferred setting because the format need not be known when the
  // option is read: --qualifying may come before --format, or the format may come from the
  // extension of the output file. Only the finished writer can tell whether the setting applies.
  return Writer([set](TKorvantaBaseComponent& w, const OptionValue& v) {
    // The cast also accepts classes derived from TKorvantaToText, so a text format with a writer
    // class of its own can still take these options.
    auto* text = dynamic_cast<TKorvantaToText*>(&w);
    if (!text)
      throw UsageError{v.option + ": the " + GetTableTypeName(w.TableType()) +
                       " format has no such setting (the text formats have)"};
    set(*text, v);
  });
}

// A setting of the LDIF writer; any other format refuses it.
Apply LDIFWriter(std::function<void(TKorvantaToLDIF&, const OptionValue&)> set) {
  // Follows the same pattern as TextWriter: the refusal comes when the writer is made, as a
  // UsageError that starts with the name of the option, and set runs only after the cast has
  // succeeded.
  return Writer([set](TKorvantaBaseComponent& w, const OptionValue& v) {
    auto* ldif = dynamic_cast<TKorvantaToLDIF*>(&w);
    if (!ldif) throw UsageError{v.option + ": only for the ldif format"};
    set(*ldif, v);
  });
}

// Sets a published property, following a dotted path through object properties.
void SetByPath(TObject* obj, const std::string& path, const std::string& value) {
  // Handles one step of the path per call. For DataFormats.DateOrder the first dot is at index 11,
  // so head is DataFormats; the call then repeats on that inner object with the path DateOrder,
  // which has no dot and goes to SetPropText. Deeper paths repeat the step once for each dot.
  std::size_t dot = path.find('.');
  if (dot != std::string::npos) {
    std::string head = path.substr(0, dot);
    // Asked before GetObjectProp, so that a misspelt name and a property holding a plain value
    // both end in the same EPropertyError. The message names just the part of the path that
    // failed.
    if (!PropIsObject(obj, head))
      throw EPropertyError("Property " + head + " does not exist or holds no object");
    // A property can be of object type and still hold nothing; the test stops the recursion from
    // going on with a null object.
    TObject* inner = GetObjectProp(obj, head);
    if (!inner) throw EPropertyError("Property " + head + " is empty");
    return SetByPath(inner, path.substr(dot + 1), value);
  }
  // The last name of the path is the only one that is assigned, with the value as text; the
  // objects passed on the way are looked up and not replaced.
  SetPropText(obj, path, value);
}

// Builds the table once, on the first call, and returns the same one afterwards. The rows of a
// group stand together, and the groups come in the order in which their headings are declared, so
// a new row belongs among those of its group.
const std::vector<OptionDef>& Rows() {
  // Each heading is defined once and shared by the rows of its group, so that their group texts
  // are identical. They are static because string views into literals stay valid for the whole
  // program, as the table that uses them does.
  static const std::string_view kSource = "Source and output",
                                kSettings = "Settings of every format", kText = "Text formats",
                                kSQL = "SQL scripts", kLDIF = "LDIF",
                                kValues = "Dates, numbers and code pages",
                                kSpec = "Specification files and any property",
                                kInfo = "Information";
  // The designated initializers must follow the order in which OptionDef declares its members:
  // choices and minimum stand after group and before apply, and a row in another order does not
  // compile. Members left out take their defaults, as kind and valueName do in switches such as
  // --no-progress.
  static const std::vector<OptionDef> table = {
      // ---------------------------------------------------- source and output
      {.name = "db",
       .kind = K::kText,
       .valueName = "FILE",
       .help = "SQLite database file (opened read-only)",
       .group = kSource,
       .apply =
           [](CommandLine& cl, const OptionValue& v) {
             // This row acts on the command line itself and not on a writer, so a lone dash is
             // refused as soon as the option is applied. The dash means a stream for --output,
             // which is why it needs an answer of its own here.
             if (v.text == "-")
               throw UsageError{
                   "--db -: a database cannot be read from standard input; give its file name"};
             // Only the name is stored; nothing is opened here. As this is an assignment,
             // repeating the option leaves the last name, unlike --header, whose setting adds a
             // line each time.
             cl.db = v.text;
           }},
      {.name = "pg",
       .kind = K::kText,
       .valueName = "CONNINFO",
       .help = "PostgreSQL connection string or URI; give the password through PGPASSWORD or "
               "the password file; a server that has not answered within 15 seconds is an "
               "error (connect_timeout=N in CONNINFO sets another limit, 0 none)",
       .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.pg = v.text; }},
      {.name = "odbc",
       .kind = K::kText,
       .valueName = "CONNSTR",
       .help = "ODBC data source name or driver connection string (\"Driver=...;Server=...;"
               "UID=...\"); keep the password in the data source's definition (odbc.ini)",
       .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.odbc = v.text; }},
      {.name = "alias",
       .kind = K::kText,
       .valueName = "NAME",
       .help = "a database by alias (kvt-tables --aliases lists them): a folder of dBase, "
               "Paradox and SQLite tables, or an SQLite file",
       .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.alias = v.text; }},
      {.name = "table",
       .kind = K::kText,
       .valueName = "NAME",
       .help = "table to export",
       .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.table = v.text; }},
      {.name = "query",
       .kind = K::kText,
       .valueName = "SQL",
       .help = "SQL query to export",
       .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.query = v.text; }},
      {.name = "output",
       .shortName = 'o',
       .kind = K::kText,
       .valueName = "OUT",
       .help = "output file; - writes a text format (csv, text, html, xml ...) to standard "
               "output, without the progress line",
       .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.output = v.text; }},
      {.name = "format",
       .kind = K::kText,
       .valueName = "NAME",
       .help = "output format (default: from the extension of OUT); see --list-formats",
       .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.format = v.text; }},
      {.name = "columns",
       .kind = K::kText,
       .valueName = "A,B,...",
       .help = "export only these fields, in this order",
       .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.columns = v.text; }},
      {.name = "office-pipe",
       .kind = K::kText,
       .valueName = "NAME",
       .help = "with --set UseCurrentInstance=true, the pipe of the running office to use "
               "(default: korvanta)",
       .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.officePipe = v.text; }},
      {.name = "no-progress",
       .help = "no progress line",
       .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue&) { cl.noProgress = true; }},
      {.name = "strict",
       .help = "fail (exit status 1) when the export could not write everything as the source "
               "holds it (columns left out, texts cut, characters written as '?', records split) "
               "or left older parts of a split beside it; without it these are warnings",
       .group = kSource,
       .apply = [](CommandLine& cl, const OptionValue&) { cl.strict = true; }},

      // ------------------------------------------------------------ settings
      {.name = "title",
       .help = "write the column titles (AddTitle); the csv format writes them unless --no-title",
       .group = kSettings,
       .apply = Writer([](TKorvantaBaseComponent& w, const OptionValue&) { w.SetAddTitle(true); })},
      {.name = "no-title",
       .help = "no column titles",
       .group = kSettings,
       .apply = Writer([](TKorvantaBaseComponent& w, const OptionValue&) { w.SetAddTitle(false); })},
      {.name = "blank-row",
       .help = "an empty row after the titles",
       .group = kSettings,
       .apply = AddOption(soBlankRowAfterCaptions)},
      {.name = "header",
       .kind = K::kText,
       .valueName = "TEXT",
       .help = "a header line (repeatable)",
       .group = kSettings,
       .apply =
           Writer([](TKorvantaBaseComponent& w, const OptionValue& v) { w.Header()->Add(v.text); })},
      {.name = "footer",
       .kind = K::kText,
       .valueName = "TEXT",
       .help = "a footer line (repeatable)",
       .group = kSettings,
       .apply =
           Writer([](TKorvantaBaseComponent& w, const OptionValue& v) { w.Footer()->Add(v.text); })},
      {.name = "layout",
       .kind = K::kChoice,
       .valueName = "L",
       .help = "layout of the records",
       .group = kSettings,
       .choices = {"columnar", "reversed", "tabular"},
       .apply = Writer([](TKorvantaBaseComponent& w, const OptionValue& v) {
         // Parallel to the choices above: columnar is 0, reversed 1 and tabular 2, so reversed
         // picks elReversedColumnar. Spelling the values out keeps the row independent of the
         // order of the enumeration. A new choice needs its entry at the same position, since the
         // index is used without a range check and relies on the parser having matched one of the
         // choices.
         static const TKVTLayout layouts[] = {elColumnar, elReversedColumnar, elTabularForm};
         w.SetLayout(layouts[v.choice]);
       })},
      {.name = "rows-per-file",
       .kind = K::kNumber,
       .valueName = "N",
       .help = "split the output after N records per file",
       .group = kSettings,
       .apply = Writer(
           [](TKorvantaBaseComponent& w, const OptionValue& v) { w.SetRowsPerFile(v.number); })},
      {.name = "field-mask",
       .help = "format values through the fields' display settings",
       .group = kSettings,
       .apply = AddOption(soFieldMask)},
      {.name = "blank-if-zero",
       .help = "zero, zero-date and null values as empty cells",
       .group = kSettings,
       .apply = Writer([](TKorvantaBaseComponent& w, const OptionValue&) { w.SetBlankIfZero(true); })},
      {.name = "colors-fonts",
       .help = "export colours and fonts (writers that support them)",
       .group = kSettings,
       .apply = AddOption(soColorsFonts)},
      {.name = "merge",
       .help = "append to an existing file: csv, text, sql, clipboard and the database and "
               "office targets; any other format refuses it",
       .group = kSettings,
       .apply = AddOption(soMergeData)},
      {.name = "use-field-names",
       .help = "field names instead of captions in title cells",
       .group = kSettings,
       .apply = AddOption(soUseFieldNameAsCaption)},
      {.name = "charset",
       .kind = K::kChoice,
       .valueName = "C",
       .help = "character set of the output",
       .group = kSettings,
       .choices = {"ansi", "oem"},
       .apply = Writer([](TKorvantaBaseComponent& w, const OptionValue& v) {
         // Choice 1 is oem; every other index means the Windows character set, so a third choice
         // added to the list would also land there until this test is extended.
         w.SetCharacterSet(v.choice == 1 ? csASCII_MSDOS : csANSI_WINDOWS);
       })},

      // -------------------------------------------------------- text formats
      {.name = "separator",
       .kind = K::kChar,
       .valueName = "C",
       .help = "field separator: one character, tab or none",
       .group = kText,
       .apply = Writer([](TKorvantaBaseComponent& w, const OptionValue& v) { w.SetSeparator(v.ch); })},
      {.name = "qualifier",
       .kind = K::kChar,
       .valueName = "C",
       .help = "text qualifier: one character or none",
       .group = kText,
       .apply =
           Writer([](TKorvantaBaseComponent& w, const OptionValue& v) { w.SetTextQualifier(v.ch); })},
      {.name = "qualifying",
       .kind = K::kChoice,
       .valueName = "Q",
       .help = "which cells are qualified",
       .group = kText,
       .choices = {"any", "string", "nonumber"},
       .apply = TextWriter([](TKorvantaToText& w, const OptionValue& v) {
         // The index is cast straight to the enumeration, so any, string and nonumber must stand
         // in the order of the values of TKVTTextQualifying. Reordering either side would still
         // compile and would silently change what the words mean.
         w.SetTextQualifying(static_cast<TKVTTextQualifying>(v.choice));
       })},
      {.name = "record-separator",
       .kind = K::kText,
       .valueName = "S",
       .help = "crlf, lf, cr, none, or the text itself",
       .group = kText,
       .apply = Writer([](TKorvantaBaseComponent& w, const OptionValue& v) {
         // The four keywords are compared exactly, in lower case: crlf becomes a carriage return
         // and a line feed, while CRLF is taken as the text itself and would be written as those
         // four letters.
         const std::string& s = v.text;
         // None gives an empty separator, so nothing is put between the records. Text that matches
         // no keyword is passed on unchanged; escape sequences are not interpreted here, so a
         // backslash followed by n stays two characters.
         w.SetRecordSeparator(s == "crlf"   ? "\r\n"
                              : s == "lf"   ? "\n"
                              : s == "cr"   ? "\r"
                              : s == "none" ? ""
                                            : s);
       })},
      {.name = "fixed",
       .help = "fixed-width columns",
       .group = kText,
       .apply = Writer([](TKorvantaBaseComponent& w, const OptionValue&) { w.SetFixed(true); })},
      {.name = "escape-formulas",
       .help = "a text cell that begins with =, +, -, @, a tab or a carriage return gets a "
               "single quote in front, so that a spreadsheet does not run it as a formula "
               "(EscapeFormulas); numbers are left as they are",
       .group = kText,
       .apply =
           TextWriter([](TKorvantaToText& w, const OptionValue&) { w.SetEscapeFormulas(true); })},

      // --------------------------------------------------------- SQL scripts
      {.name = "dialect",
       .kind = K::kChoice,
       .valueName = "D",
       .help = "the dialect the script is written in, so that it loads as it is (the single "
               "quote for texts, ISO 8601 dates and times, the dialect's column types and "
               "binary literals; --set SQLQuote=... and the date options still change what they "
               "name); the default is the first of",
       .group = kSQL,
       .choices = {"standard", "sqlite", "postgresql"},
       .apply =
           [](CommandLine& cl, const OptionValue& v) {
             // Indexed by the position of the word among the choices, so both lists must keep the
             // same order: sqlite is 1 and gives sdSQLite. The first entry matters twice, as the
             // help text presents the first choice as the default.
             static const TSQLDialect dialects[] = {sdStandard, sdSQLite, sdPostgreSQL};
             // The dialect is kept on the command line instead of being queued as a writer
             // setting, so it is known apart from the settings and whatever their order.
             cl.dialect = dialects[v.choice];
             // Records that the option was given at all. The value alone could not show it,
             // because --dialect standard names the same dialect as the default.
             cl.dialectGiven = true;
           }},

      // ---------------------------------------------------------------- LDIF
      {.name = "rdn-attribute",
       .kind = K::kText,
       .valueName = "NAME",
       .help = "the exported column whose value names each entry (RDNAttribute; default: the "
               "first column)",
       .group = kLDIF,
       .apply = LDIFWriter([](TKorvantaToLDIF& w, const OptionValue& v) { w.SetRDNAttribute(v.text); })},
      {.name = "base-dn",
       .kind = K::kText,
       .valueName = "DN",
       .help = "the name the entries stand under (BaseDN), such as ou=people,dc=example,dc=org",
       .group = kLDIF,
       .apply = LDIFWriter([](TKorvantaToLDIF& w, const OptionValue& v) { w.SetBaseDN(v.text); })},

      // --------------------------------------------- dates, numbers, code pages
      {.name = "codepage",
       .kind = K::kNumber,
       .valueName = "N",
       .help = "the code page of the export's text (default: the locale's character set; "
               "65001, UTF-8, on a UTF-8 system)",
       .group = kValues,
       .minimum = 1,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.codePage = v.number; }},
      {.name = "legacy-codepage",
       .kind = K::kNumber,
       .valueName = "N",
       .help = "the Windows code page written by the formats that hold one single-byte code "
               "page (default: the one of the locale's language, such as 1252)",
       .group = kValues,
       .minimum = 1,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.legacyCodePage = v.number; }},
      {.name = "oem-codepage",
       .kind = K::kNumber,
       .valueName = "N",
       .help = "the OEM code page used by --charset oem",
       .group = kValues,
       .minimum = 1,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.oemCodePage = v.number; }},
      {.name = "date-order",
       .kind = K::kChoice,
       .valueName = "O",
       .help = "order of dates",
       .group = kValues,
       .choices = {"MDY", "DMY", "YMD", "YDM", "DYM", "MYD"},
       .apply = DataFormat([](TKVTDataFormats& f, const OptionValue& v) {
         // Another direct cast: the six words must follow the order of TKVTDateOrder. YMD, for
         // instance, is index 2 and has to be the value of doYMD. A new order has to be added at
         // the same place in both lists.
         f.SetDateOrder(static_cast<TKVTDateOrder>(v.choice));
       })},
      {.name = "date-separator",
       .kind = K::kChar,
       .valueName = "C",
       .help = "date separator",
       .group = kValues,
       .apply =
           DataFormat([](TKVTDataFormats& f, const OptionValue& v) { f.SetDateSeparator(v.ch); })},
      {.name = "time-separator",
       .kind = K::kChar,
       .valueName = "C",
       .help = "time separator",
       .group = kValues,
       .apply =
           DataFormat([](TKVTDataFormats& f, const OptionValue& v) { f.SetTimeSeparator(v.ch); })},
      {.name = "four-digit-year",
       .help = "four-digit years",
       .group = kValues,
       .apply =
           DataFormat([](TKVTDataFormats& f, const OptionValue&) { f.SetFourDigitYear(true); })},
      {.name = "two-digit-year",
       .help = "two-digit years",
       .group = kValues,
       .apply =
           DataFormat([](TKVTDataFormats& f, const OptionValue&) { f.SetFourDigitYear(false); })},
      {.name = "leading-zeros",
       .help = "leading zeros in days and months",
       .group = kValues,
       .apply = DataFormat(
           [](TKVTDataFormats& f, const OptionValue&) { f.SetLeadingZerosInDate(true); })},
      {.name = "no-leading-zeros",
       .help = "no leading zeros in days and months",
       .group = kValues,
       .apply = DataFormat(
           [](TKVTDataFormats& f, const OptionValue&) { f.SetLeadingZerosInDate(false); })},
      {.name = "date-format",
       .kind = K::kText,
       .valueName = "PATTERN",
       .help = "custom date-time pattern (CustomDateTimeFormat)",
       .group = kValues,
       .apply = DataFormat(
           [](TKVTDataFormats& f, const OptionValue& v) { f.SetCustomDateTimeFormat(v.text); })},
      {.name = "decimal-separator",
       .kind = K::kChar,
       .valueName = "C",
       .help = "decimal separator",
       .group = kValues,
       .apply = DataFormat(
           [](TKVTDataFormats& f, const OptionValue& v) { f.SetDecimalSeparator(v.ch); })},
      {.name = "thousand-separator",
       .kind = K::kChar,
       .valueName = "C",
       .help = "thousand separator",
       .group = kValues,
       .apply = DataFormat(
           [](TKVTDataFormats& f, const OptionValue& v) { f.SetThousandSeparator(v.ch); })},
      {.name = "currency",
       .kind = K::kText,
       .valueName = "TEXT",
       .help = "currency string",
       .group = kValues,
       .apply = DataFormat(
           [](TKVTDataFormats& f, const OptionValue& v) { f.SetCurrencyString(v.text); })},
      {.name = "true",
       .kind = K::kText,
       .valueName = "TEXT",
       .help = "text of a true Boolean",
       .group = kValues,
       .apply =
           DataFormat([](TKVTDataFormats& f, const OptionValue& v) { f.SetBooleanTrue(v.text); })},
      {.name = "false",
       .kind = K::kText,
       .valueName = "TEXT",
       .help = "text of a false Boolean",
       .group = kValues,
       .apply =
           DataFormat([](TKVTDataFormats& f, const OptionValue& v) { f.SetBooleanFalse(v.text); })},

      // ------------------------------------------ specification files, --set
      {.name = "spec",
       .kind = K::kText,
       .valueName = "FILE",
       .help = "load a specification file (.kvt) before the other options; without --format "
               "and a known extension of OUT it also names the format",
       .group = kSpec,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.spec = v.text; }},
      {.name = "save-spec",
       .kind = K::kText,
       .valueName = "FILE",
       .help = "save the settings the command line gives to a specification file, then export",
       .group = kSpec,
       .apply = [](CommandLine& cl, const OptionValue& v) { cl.saveSpec = v.text; }},
      {.name = "set",
       .kind = K::kText,
       .valueName = "NAME=VALUE",
       .help = "set any published property of the writer by name (enumerations by value name, "
               "Booleans true/false, characters as themselves or #n); repeatable; NAME may be a "
               "path such as DataFormats.DateOrder",
       .group = kSpec,
       .apply =
           [](CommandLine& cl, const OptionValue& v) {
             // Splits at the first equals sign, so the value may contain more of them:
             // BaseDN=ou=people has its first one at index 6 and gives the name BaseDN and the
             // value ou=people.
             std::size_t eq = v.text.find('=');
             // A text without an equals sign or with nothing before it is refused at once. Nothing
             // after the sign is accepted, so a property can be given an empty text. The test has
             // to come before substr, which would otherwise compute its bounds from npos.
             if (eq == std::string::npos || eq == 0)
               throw UsageError{"--set: expected NAME=VALUE, got '" + v.text + "'"};
             std::string name = v.text.substr(0, eq), value = v.text.substr(eq + 1);
             // Whether the property exists depends on the writer, so the assignment is queued
             // among the other settings and takes its turn with them. Name and value are captured
             // as copies because the locals end with this call.
             cl.settings.push_back([name, value](TKorvantaBaseComponent& w) {
               try {
                 // The writer is passed as the root object of the path, so a name without a dot is
                 // one of its own properties.
                 SetByPath(&w, name, value);
               } catch (const EPropertyError& e) {
                 // Turns a property error into a usage error, the kind the other refusals in this
                 // table throw. The prefix carries the whole path as the user typed it, while the
                 // inner message may name only one part of it. Exceptions of other types pass
                 // through unchanged.
                 throw UsageError{"--set " + name + ": " + e.what()};
               }
             });
           }},

      // --------------------------------------------------------- information
      {.name = "list-formats",
       .help = "print the formats this build writes, one per line",
       .group = kInfo,
       .apply = [](CommandLine& cl, const OptionValue&) { cl.listFormats = true; }},
      {.name = "list-tables",
       .help = "print the tables of the source (--db, --pg or --alias) with their row counts",
       .group = kInfo,
       .apply = [](CommandLine& cl, const OptionValue&) { cl.listTables = true; }},
      {.name = "version",
       .help = "print the version and exit",
       .group = kInfo,
       .apply = [](CommandLine& cl, const OptionValue&) { cl.version = true; }},
      {.name = "help",
       .shortName = 'h',
       .help = "this text",
       .group = kInfo,
       .apply = [](CommandLine& cl, const OptionValue&) { cl.help = true; }},
  };
  // The reference stays valid after the return because the table is static; callers may keep
  // pointers to its rows, as the vector is const and does not grow.
  return table;
}

}  // namespace

// The way into the table from other source files: Rows and the helpers above are in an unnamed
// namespace and cannot be called from outside this one.
const std::vector<OptionDef>& OptionTable() { return Rows(); }

}  // namespace kvt::cli
