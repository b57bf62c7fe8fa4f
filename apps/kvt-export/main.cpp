// kvt-export: exports a table or query of a database with any Korvanta writer
// or database target.
//
//   kvt-export (--db FILE | --pg CONNINFO | --odbc CONNSTR | --alias NAME) (--table NAME | --query SQL)
//              -o OUT [--format NAME] [options]
//
// Exit status: 0 completed, 1 error, 2 bad usage, 130 cancelled.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Formats.h"
#include "Source.h"
#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/KVT2TXT.h"
#include "korvanta/KVTEngDB.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Services.h"

using namespace kvt;
using namespace kvt::cli;

namespace {

constexpr int kExitCompleted = 0, kExitError = 1, kExitUsage = 2, kExitCanceled = 130;

const char* kHelp = R"(Usage: kvt-export (--db FILE | --pg CONNINFO | --odbc CONNSTR | --alias NAME)
                  (--table NAME | --query SQL) -o OUT [options]
       kvt-export --list-formats

Exports a table or query of a SQLite or PostgreSQL database, of any database
with an ODBC driver, or a table of a database alias, with a Korvanta writer.

Source and output:
  --db FILE               SQLite database file (opened read-only)
  --pg CONNINFO           PostgreSQL connection string or URI; give the password
                          through PGPASSWORD or the password file
  --odbc CONNSTR          ODBC data source name or driver connection string
                          ("Driver=...;Server=...;UID=..."); keep the password
                          in the data source's definition (odbc.ini)
  --alias NAME            a database by alias (kvt-tables --aliases lists
                          them): a folder of dBase, Paradox and SQLite
                          tables, or an SQLite file
  --table NAME            table to export
  --query SQL             SQL query to export
  -o, --output OUT        output file
  --format NAME           output format (default: from the extension of OUT);
                          see --list-formats
  --list-formats          print the formats this build writes, one per line

Database tables:
  access                  a table in a desktop database, an SQLite 3 file
                          (.mdb); the table is --set TableName=NAME, by
                          default the name of the source table; --merge
                          appends to an existing table
  paradox                 a Paradox (.db), dBase (.dbf) or ASCII (.txt with
                          its .sch schema) table, by the extension of OUT or
                          --set TableType=ttParadox|ttDBase|ttASCII; --merge
                          appends to an existing table

Common settings:
  --title                 write the column titles (AddTitle)
  --blank-row             an empty row after the titles
  --header TEXT           a header line (repeatable)
  --footer TEXT           a footer line (repeatable)
  --layout L              columnar, reversed or tabular
  --rows-per-file N       split the output after N records per file
  --separator C           field separator: one character, tab or none
  --qualifier C           text qualifier: one character or none
  --qualifying Q          which cells are qualified: any, string or nonumber
  --record-separator S    crlf, lf, cr, none, or the text itself
  --fixed                 fixed-width columns
  --field-mask            format values through the fields' display settings
  --blank-if-zero         zero, zero-date and null values as empty cells
  --colors-fonts          export colours and fonts (writers that support them)
  --merge                 append to an existing file (writers that allow it)
  --use-field-names       field names instead of captions in title cells
  --columns A,B,...       export only these fields, in this order
  --codepage N            the ANSI code page of the export (default: from the locale)
  --oem-codepage N        the OEM code page used by --charset oem
  --charset C             ansi (default) or oem
  --date-order O          MDY, DMY, YMD, YDM, DYM or MYD
  --date-separator C      date separator
  --time-separator C      time separator
  --four-digit-year       four-digit years (--two-digit-year for two)
  --leading-zeros         leading zeros in days and months (--no-leading-zeros)
  --date-format PATTERN   custom date-time pattern (CustomDateTimeFormat)
  --decimal-separator C   decimal separator
  --thousand-separator C  thousand separator
  --currency TEXT         currency string
  --true TEXT             text of a true Boolean (--false TEXT for false)
  --set NAME=VALUE        set any published property of the writer by name
                          (enumerations by value name, Booleans true/false,
                          characters as themselves or #n); repeatable;
                          NAME may be a path such as DataFormats.DateOrder
  --spec FILE             load a specification file (.kvt) before the other
                          options; without --format and a known extension of
                          OUT it also names the format
  --save-spec FILE        save the settings the command line gives to a
                          specification file, then export
  --office-pipe NAME      with --set UseCurrentInstance=true, the pipe of the
                          running office to use (default: korvanta)
  --no-progress           no progress line
  -h, --help              this text

Exit status: 0 completed, 1 export error, 2 bad usage, 130 cancelled.
)";

// Signals a mistake in the command line, found while parsing or later, when a stored setting is
// applied to the writer. It derives from no exception class, so a handler for Exception lets it
// pass and main needs a handler of its own for it. OpenSource reports its mistakes with the
// separate type UsageErrorText.
struct UsageError {
  std::string message;
};

// "tab", "none", "#n" or one character.
char ParseChar(const std::string& option, const std::string& value) {
  // The order of the tests matters: words first, then a single character, then the # form. So a
  // lone # stands for itself, #9 gives a tab, and #300 is refused as out of range. A character
  // that takes several bytes is refused too, because the result is one char. #0 gives the same
  // value as none.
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

int ParseInt(const std::string& option, const std::string& value, int min) {
  // Parsing into 64 bits lets 3000000000 be refused instead of wrapping. The upper bound is the
  // largest 32-bit int, so the cast below loses nothing. n is compared only after the conversion
  // has succeeded.
  std::int64_t n;
  if (!TryStrToInt64(value, n) || n < min || n > 0x7FFFFFFF)
    throw UsageError{option + ": expected a number, got '" + value + "'"};
  return static_cast<int>(n);
}

std::vector<std::string> SplitList(const std::string& s) {
  // Items are trimmed and empty ones dropped, so "A, B,,C" gives A, B and C.
  std::vector<std::string> out;
  std::size_t start = 0;
  // After a trailing comma start equals the size. substr accepts that position and returns an
  // empty item, which is dropped, and the missing comma then ends the loop.
  while (start <= s.size()) {
    std::size_t comma = s.find(',', start);
    std::string item = Trim(s.substr(start, comma == std::string::npos ? std::string::npos
                                                                        : comma - start));
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Sets a published property, following a dotted path through object properties.
void SetByPath(TObject* obj, const std::string& path, const std::string& value) {
  // For DataFormats.DateOrder the head is DataFormats; its object becomes the new target and
  // DateOrder the remaining path. Each level returns or throws inside the loop body, so the depth
  // comes from the recursion.
  std::size_t dot = path.find('.');
  while (dot != std::string::npos) {
    std::string head = path.substr(0, dot);
    if (!PropIsObject(obj, head))
      throw EPropertyError("Property " + head + " does not exist or holds no object");
    obj = GetObjectProp(obj, head);
    // A published object property may hold no object. Stopping here keeps the next level from
    // working on a null pointer.
    if (!obj) throw EPropertyError("Property " + head + " is empty");
    return SetByPath(obj, path.substr(dot + 1), value);
  }
  SetPropText(obj, path, value);
}

// What the command line asked for. An empty string or a code page of 0 means the option was not
// given; ParseInt is called with a minimum of 1 for code pages, so a given one cannot be 0.
struct Options {
  std::string db, table, query, output, format, spec, saveSpec, columns;
  std::string pg, odbc, alias;
  bool listFormats = false, help = false, noProgress = false;
  int codePage = 0, oemCodePage = 0;
  // Settings applied to the writer in command-line order, after --spec.
  std::vector<std::function<void(TKorvantaBaseComponent&)>> settings;
};

Options ParseArgs(int argc, char** argv) {
  // The writer does not exist yet while arguments are parsed, because its class depends on the
  // format. Options that change it are therefore stored as functions and run later by main. Their
  // values are still checked here, so a bad one is reported before a database is opened. The
  // stored functions outlive this call and must capture by value, not by reference.
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    // value() moves i forward, but a stays bound to the option itself, so messages built after the
    // value is read still name the option. The args vector must not change size in this loop, or
    // the reference would dangle.
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      // The next argument is taken whatever it looks like, so "--decimal-separator -" works and a
      // value may begin with a dash.
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    auto set = [&](std::function<void(TKorvantaBaseComponent&)> f) { o.settings.push_back(std::move(f)); };
    auto option = [&](TKVOption opt) {
      set([opt](TKorvantaBaseComponent& w) {
        // The set is read, extended and written back, so options loaded from a specification or
        // added by earlier arguments stay in it.
        TKVOptions s = w.Options();
        s.insert(opt);
        w.SetOptions(s);
      });
    };
    // Captures nothing, so the stored functions below can hold their own copy of it after
    // ParseArgs has returned.
    auto formats = [](TKorvantaBaseComponent& w) { return w.DataFormats(); };
    // Help is only noted here and parsing goes on, so an unknown option after --help is still a
    // usage error. For the plain text options a repeated one replaces the earlier value.
    if (a == "-h" || a == "--help") o.help = true;
    else if (a == "--list-formats") o.listFormats = true;
    else if (a == "--db") o.db = value();
    else if (a == "--pg") o.pg = value();
    else if (a == "--odbc") o.odbc = value();
    else if (a == "--alias") o.alias = value();
    else if (a == "--table") o.table = value();
    else if (a == "--query") o.query = value();
    else if (a == "-o" || a == "--output") o.output = value();
    else if (a == "--format") o.format = value();
    else if (a == "--spec") o.spec = value();
    else if (a == "--save-spec") o.saveSpec = value();
    else if (a == "--columns") o.columns = value();
    else if (a == "--no-progress") o.noProgress = true;
    else if (a == "--office-pipe") OfficeSettings().PipeName = value();
    else if (a == "--codepage") o.codePage = ParseInt(a, value(), 1);
    else if (a == "--oem-codepage") o.oemCodePage = ParseInt(a, value(), 1);
    else if (a == "--title") set([](TKorvantaBaseComponent& w) { w.SetAddTitle(true); });
    else if (a == "--blank-row") option(soBlankRowAfterCaptions);
    else if (a == "--field-mask") option(soFieldMask);
    else if (a == "--colors-fonts") option(soColorsFonts);
    else if (a == "--merge") option(soMergeData);
    else if (a == "--use-field-names") option(soUseFieldNameAsCaption);
    else if (a == "--blank-if-zero") set([](TKorvantaBaseComponent& w) { w.SetBlankIfZero(true); });
    else if (a == "--fixed") set([](TKorvantaBaseComponent& w) { w.SetFixed(true); });
    else if (a == "--header") {
      // Read now and captured by value, since the stored function runs after the arguments are
      // gone. Repeating the option adds further lines, in the order given.
      std::string t = value();
      set([t](TKorvantaBaseComponent& w) { w.Header()->Add(t); });
    } else if (a == "--footer") {
      std::string t = value();
      set([t](TKorvantaBaseComponent& w) { w.Footer()->Add(t); });
    } else if (a == "--layout") {
      // Lower-casing lets "Tabular" match. The throw takes the place of a last value in the
      // conditional, so an unknown word leaves before a setting is stored.
      std::string v = LowerCase(value());
      TKVTLayout l = v == "columnar" ? elColumnar
                     : v == "reversed" ? elReversedColumnar
                     : v == "tabular" ? elTabularForm
                                      : throw UsageError{"--layout: columnar, reversed or tabular, not '" + v + "'"};
      set([l](TKorvantaBaseComponent& w) { w.SetLayout(l); });
    } else if (a == "--rows-per-file") {
      int n = ParseInt(a, value(), 0);
      set([n](TKorvantaBaseComponent& w) { w.SetRowsPerFile(n); });
    } else if (a == "--separator") {
      char c = ParseChar(a, value());
      set([c](TKorvantaBaseComponent& w) { w.SetSeparator(c); });
    } else if (a == "--qualifier") {
      char c = ParseChar(a, value());
      set([c](TKorvantaBaseComponent& w) { w.SetTextQualifier(c); });
    } else if (a == "--qualifying") {
      std::string v = LowerCase(value());
      TKVTTextQualifying q = v == "any" ? tqAny
                             : v == "string" ? tqStringOnly
                             : v == "nonumber" ? tqNoNumber
                                               : throw UsageError{"--qualifying: any, string or nonumber, not '" + v + "'"};
      set([q](TKorvantaBaseComponent& w) {
        // This property belongs to the text writer. With a writer that is not one, the cast gives
        // null and the option has no effect.
        if (auto* t = dynamic_cast<TKorvantaToText*>(&w)) t->SetTextQualifying(q);
      });
    } else if (a == "--record-separator") {
      std::string v = value();
      // The value is not lower-cased, because anything other than the four words is used
      // literally: crlf becomes the two control characters, while CRLF stays those four letters.
      std::string s = v == "crlf" ? "\r\n" : v == "lf" ? "\n" : v == "cr" ? "\r" : v == "none" ? "" : v;
      set([s](TKorvantaBaseComponent& w) { w.SetRecordSeparator(s); });
    } else if (a == "--charset") {
      std::string v = LowerCase(value());
      if (v != "ansi" && v != "oem") throw UsageError{"--charset: ansi or oem, not '" + v + "'"};
      TCharacterSet cs = v == "oem" ? csASCII_MSDOS : csANSI_WINDOWS;
      set([cs](TKorvantaBaseComponent& w) { w.SetCharacterSet(cs); });
    } else if (a == "--date-order") {
      std::string v = UpperCase(value());
      // The position in this array is cast to TKVTDateOrder below, so its order must match the
      // enumeration: DMY is found at 1 and becomes the value numbered 1. A new entry also needs
      // the loop bound raised.
      static const char* kOrders[] = {"MDY", "DMY", "YMD", "YDM", "DYM", "MYD"};
      int order = -1;
      for (int k = 0; k < 6; ++k)
        if (v == kOrders[k]) order = k;
      if (order < 0) throw UsageError{"--date-order: MDY, DMY, YMD, YDM, DYM or MYD, not '" + v + "'"};
      set([=](TKorvantaBaseComponent& w) { formats(w)->SetDateOrder(static_cast<TKVTDateOrder>(order)); });
    } else if (a == "--date-separator") {
      char c = ParseChar(a, value());
      set([=](TKorvantaBaseComponent& w) { formats(w)->SetDateSeparator(c); });
    } else if (a == "--time-separator") {
      char c = ParseChar(a, value());
      set([=](TKorvantaBaseComponent& w) { formats(w)->SetTimeSeparator(c); });
    } else if (a == "--decimal-separator") {
      char c = ParseChar(a, value());
      set([=](TKorvantaBaseComponent& w) { formats(w)->SetDecimalSeparator(c); });
    } else if (a == "--thousand-separator") {
      char c = ParseChar(a, value());
      set([=](TKorvantaBaseComponent& w) { formats(w)->SetThousandSeparator(c); });
    } else if (a == "--four-digit-year" || a == "--two-digit-year") {
      bool four = a == "--four-digit-year";
      set([=](TKorvantaBaseComponent& w) { formats(w)->SetFourDigitYear(four); });
    } else if (a == "--leading-zeros" || a == "--no-leading-zeros") {
      bool zeros = a == "--leading-zeros";
      set([=](TKorvantaBaseComponent& w) { formats(w)->SetLeadingZerosInDate(zeros); });
    } else if (a == "--date-format") {
      std::string v = value();
      set([=](TKorvantaBaseComponent& w) { formats(w)->SetCustomDateTimeFormat(v); });
    } else if (a == "--currency") {
      std::string v = value();
      set([=](TKorvantaBaseComponent& w) { formats(w)->SetCurrencyString(v); });
    } else if (a == "--true") {
      std::string v = value();
      set([=](TKorvantaBaseComponent& w) { formats(w)->SetBooleanTrue(v); });
    } else if (a == "--false") {
      std::string v = value();
      set([=](TKorvantaBaseComponent& w) { formats(w)->SetBooleanFalse(v); });
    } else if (a == "--set") {
      std::string v = value();
      // The first equals sign separates name and value, so Name=a=b sets Name to "a=b". Nothing
      // after the sign is an empty value and is allowed; nothing before it is refused.
      std::size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) throw UsageError{"--set: expected NAME=VALUE, got '" + v + "'"};
      std::string name = v.substr(0, eq), val = v.substr(eq + 1);
      set([=](TKorvantaBaseComponent& w) {
        // The name can be checked only against the real writer, so a wrong one surfaces when main
        // configures it. Turning the property error into a UsageError there gives the same exit
        // status as mistakes found while parsing.
        try {
          SetByPath(&w, name, val);
        } catch (const EPropertyError& e) {
          throw UsageError{"--set " + name + ": " + e.what()};
        }
      });
    } else {
      throw UsageError{"unknown option '" + a + "'"};
    }
  }
  return o;
}

// The columns the engine would fill for all fields of the source.
void SourceColumns(TDataSet& ds, TKVTColumns& all) {
  // The engine serves just this call. It is handed the address of a dataset that the caller goes
  // on owning.
  TKVTDatasetDataEngine engine(nullptr);
  engine.SetDataset(&ds);
  engine.FillColumns(all, false);
}

// Column model of the chosen fields, in the given order, as the engine
// would fill it for all fields.
void SelectColumns(TKorvantaBaseComponent& writer, TDataSet& ds, const std::string& list) {
  // The full list serves as a lookup table. Taking columns from it gives a chosen field the same
  // caption, type and width it would have had in an export of all fields.
  TKVTColumns all;
  SourceColumns(ds, all);
  // Columns that a specification has loaded are dropped here, so the list on the command line
  // replaces them instead of adding to them.
  writer.Columns()->Clear();
  // The order of the list decides the order of the columns, and a name given twice yields two
  // columns. Field names are matched without regard to case.
  for (const std::string& name : SplitList(list)) {
    int found = -1;
    for (int i = 0; i < all.Count(); ++i)
      if (SameText(all.Items(i)->FieldName(), name)) found = i;
    if (found < 0) throw UsageError{"--columns: the source has no field '" + name + "'"};
    writer.Columns()->Add()->Assign(*all.Items(found));
  }
}

// ----------------------------------------------------- specification files

// Loads a specification into the writer. The writer keeps its own format:
// the file's table type only renames a file name that -o replaces anyway.
void ApplySpecification(TKorvantaBaseComponent& writer, const std::string& file,
                        TTableTypeExport ownType) {
  // Checked separately so that a missing file gets a plain message of its own; other load failures
  // carry the text of the exception.
  if (!FileExists(file)) throw UsageError{"--spec: cannot find the file '" + file + "'"};
  try {
    writer.LoadSpecification(file);
  } catch (const Exception& e) {
    throw UsageError{"--spec " + file + ": " + e.what()};
  }
  // Loading can change the table type to the one in the file. The type of the chosen format is put
  // back because the writer's class is already fixed.
  writer.SetTableType(ownType);
}

// The table type a specification file names, or -1.
int SpecificationTableType(const std::string& file) {
  if (!FileExists(file)) return -1;
  // A bare base component is enough to read the type, so no format has to be known yet.
  TKorvantaBaseComponent probe(nullptr);
  // The type of a fresh component serves as the mark for "none named": if loading leaves it
  // unchanged, the result is -1. This has to be read before LoadSpecification.
  TTableTypeExport none = probe.TableType();
  try {
    probe.LoadSpecification(file);
  } catch (const Exception&) {
    return -1;  // reported when the writer loads it
  }
  return probe.TableType() == none ? -1 : probe.TableType();
}

// A specification keeps the columns a run exported but not all of what the
// source says about them: the text formats save numbered names ("Field0",
// "Text0-12") in place of titles, and no column keeps its data type or
// precision. Columns of the source's fields take these from the source again,
// as --columns gave them.
void CompleteColumnsFromSource(TKorvantaBaseComponent& writer, TDataSet& ds) {
  TKVTColumns all;
  SourceColumns(ds, all);
  TKVTColumns& cols = *writer.Columns();
  // The numbers in generated titles count visible columns, so the position among those is needed
  // besides the index i.
  const TKVTVisibleColumns visibleColumns(cols);
  for (int i = 0; i < cols.Count(); ++i) {
    TKVTColumn* c = cols.Items(i);
    const int visible = visibleColumns.PositionOf(i);
    // A column whose field the source does not have gets a negative index and keeps what the
    // specification gave it.
    int found = all.IndexOfField(c->FieldName());
    if (found >= 0) {
      const TKVTColumn* s = all.Items(found);
      c->SetDataType(s->DataType());
      c->SetPrecision(s->Precision());
      // A title is replaced only when it equals the generated name for this very column. At
      // visible position 0 with width 12 those are "Field0" and "Text0-12"; a title such as
      // "Price" is kept. The width used is the one loaded from the specification.
      const std::string& caption = c->Title()->Caption();
      if (visible >= 0 && (caption == SField + IntToStr(visible) ||
                           caption == SText + IntToStr(visible) + "-" + IntToStr(c->Width())))
        c->Title()->SetCaption(s->Title()->Caption());
    }
  }
}

// The published settings of a writer as path and text, following the
// objects it owns; the source references, the column model (saved in full)
// and events are left out.
void CollectSettings(const TObject* obj, const std::string& prefix,
                     std::vector<std::pair<std::string, std::string>>& out, int depth = 0) {
  // Objects are followed down to depth 4, the writer itself being depth 0. The limit ends the
  // recursion even if objects refer to each other, and the null test covers object properties that
  // hold nothing.
  if (!obj || depth > 4) return;
  // A string list is recorded as one entry with its whole text, so a change in one line shows up
  // as a change of that one setting.
  if (auto* lines = dynamic_cast<const TStrings*>(obj)) {
    out.emplace_back(prefix, lines->Text());
    return;
  }
  for (const TPropInfo* p : obj->ClassInfo()->PublishedProps()) {
    // Nested names are joined with dots, giving paths of the form that --set accepts, such as
    // DataFormats.DateOrder.
    std::string path = prefix.empty() ? p->Name : prefix + "." + p->Name;
    if (p->Kind() == tkMethod) continue;
    if (p->Kind() == tkClass) {
      // These names are skipped at every depth, not just on the writer itself.
      if (SameText(p->Name, "DataSet") || SameText(p->Name, "DBGrid") ||
          SameText(p->Name, "DataEngine") || SameText(p->Name, "Columns"))
        continue;
      CollectSettings(p->GetObj(obj), path, out, depth + 1);
      continue;
    }
    out.emplace_back(path, GetPropText(obj, p->Name));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  try {
    // Nothing has been opened or created at this point, so a usage error can simply return.
    o = ParseArgs(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "kvt-export: %s\nTry 'kvt-export --help'.\n", e.message.c_str());
    return kExitUsage;
  }
  // Help and the format list are answered before the checks for output and source, so neither
  // needs further arguments.
  if (o.help) {
    std::fputs(kHelp, stdout);
    return kExitCompleted;
  }
  if (o.listFormats) {
    for (const auto& f : Formats())
      if (Available(f)) std::printf("%s\n", f.name.c_str());
    return kExitCompleted;
  }
  try {
    // The code pages are set for the whole process, not on the writer, and before the source is
    // opened and the writer made. A page that is refused counts as bad usage.
    if (o.codePage) SetAnsiCodePage(o.codePage);
    if (o.oemCodePage) SetOEMCodePage(o.oemCodePage);
  } catch (const Exception& e) {
    std::fprintf(stderr, "kvt-export: %s\n", e.what());
    return kExitUsage;
  }
  if (o.output.empty()) {
    std::fprintf(stderr, "kvt-export: no output file (-o OUT)\n");
    return kExitUsage;
  }
  // An explicit --format wins over the extension. If its name is unknown, neither the extension
  // nor the specification is tried instead. The pointer leads into the static list of Formats(),
  // so it stays valid for the whole run.
  const FormatEntry* format = o.format.empty() ? FormatForFile(o.output) : FindFormat(o.format);
  // Without --format and a known extension the specification names the format.
  if (!format && o.format.empty() && !o.spec.empty()) {
    int type = SpecificationTableType(o.spec);
    // Several formats can share a table type; the first in the list wins. A specification of type
    // teText therefore selects "text", not "csv".
    for (const auto& f : Formats())
      if (type >= 0 && f.tableType == type && !format) format = &f;
  }
  if (!format) {
    std::fprintf(stderr, "kvt-export: %s\n",
                 o.format.empty() ? ("cannot tell the format from '" + o.output + "'; use --format").c_str()
                                  : ("unknown format '" + o.format + "'; see --list-formats").c_str());
    return kExitUsage;
  }

  // Declared before the writer on purpose of lifetime: locals are destroyed in reverse order, so
  // the writer, which is given a raw pointer to this dataset, goes first.
  std::unique_ptr<TDataSet> source;
  try {
    source = OpenSource(o.db, o.table, o.query, o.pg, o.odbc, o.alias);
  } catch (const UsageErrorText& e) {
    std::fprintf(stderr, "kvt-export: %s\n", e.message.c_str());
    return kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvt-export: %s\n", e.what());
    return kExitError;
  }

  // The writer's settings: the specification first, then the options in
  // command-line order, then the run's own (source, output, progress).
  auto configure = [&](TKorvantaBaseComponent& w, const std::string& spec, bool options) {
    // This step must come first, since the later ones change what the file has loaded. It runs for
    // the real writer and again for the comparison writer of --save-spec, which gets the saved
    // file and no options.
    if (!spec.empty()) ApplySpecification(w, spec, format->tableType);
    if (options)
      for (auto& apply : o.settings) apply(w);
    // --columns takes its columns straight from the source, so they need no completing. Columns
    // from a specification do, and the comparison writer takes that path even when --columns was
    // given.
    if (!o.columns.empty() && options)
      SelectColumns(w, *source, o.columns);
    else if (!spec.empty())
      CompleteColumnsFromSource(w, *source);
    // A desktop-database table is named after its source unless told otherwise.
    if (format->tableType == teAccess && w.TableName().empty())
      w.SetTableName(GetDatasetTableName(source.get()));
    // Coming last, these calls override a source or file name that the specification or --set may
    // have put in.
    w.SetColumnSource(csDataSet);
    w.SetDataSet(source.get());
    w.SetFileName(o.output);
    w.SetAnimatedStatus(!o.noProgress);
  };
  std::unique_ptr<TKorvantaBaseComponent> writer = format->make();
  try {
    // Stored settings run in this call, so errors in --set, --columns and --spec appear here and
    // end the program before anything is exported.
    configure(*writer, o.spec, true);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "kvt-export: %s\n", e.message.c_str());
    return kExitUsage;
  }
  THeadlessServices::SetStatusLineEnabled(!o.noProgress);

  if (!o.saveSpec.empty()) {
    // The specification is named after its file: "daily.kvt" gives "daily". If nothing is left,
    // SExportSpecification is used.
    std::string name = ChangeFileExt(ExtractFileName(o.saveSpec), "");
    try {
      writer->SaveSpecification(name.empty() ? SExportSpecification : name, o.saveSpec, false);
      // Settings the file cannot hold are named, so that they can be given
      // again next to --spec: the same writer configured from the file alone
      // shows which.
      std::unique_ptr<TKorvantaBaseComponent> probe = format->make();
      // The same function sets source, output and progress on both writers, so these cause no
      // differences. What still differs are settings the file did not bring back.
      configure(*probe, o.saveSpec, false);
      std::vector<std::pair<std::string, std::string>> want, got;
      CollectSettings(writer.get(), "", want);
      CollectSettings(probe.get(), "", got);
      std::string lost;
      // Entries are compared by position, which works because both writers come from the same
      // factory and list their properties in the same order. The loop stops at the end of the
      // shorter list.
      for (std::size_t i = 0; i < want.size() && i < got.size(); ++i)
        if (want[i] != got[i]) lost += (lost.empty() ? "" : ", ") + want[i].first;
      // The code pages are no properties of the writer, so the comparison cannot find them. They
      // are named whenever they were given.
      if (o.codePage) lost += (lost.empty() ? "" : ", ") + std::string("--codepage");
      if (o.oemCodePage) lost += (lost.empty() ? "" : ", ") + std::string("--oem-codepage");
      // This is a note, not an error: the export goes on.
      if (!lost.empty())
        std::fprintf(stderr,
                     "kvt-export: note: %s does not hold %s; give them again with --spec\n",
                     o.saveSpec.c_str(), lost.c_str());
    } catch (const UsageError& e) {
      // A usage error here concerns the file this run has just written, not the command line, so
      // the status is 1 and not 2.
      std::fprintf(stderr, "kvt-export: %s\n", e.message.c_str());
      return kExitError;
    } catch (const Exception& e) {
      std::fprintf(stderr, "kvt-export: --save-spec %s: %s\n", o.saveSpec.c_str(), e.what());
      return kExitError;
    }
  }
  // The outcome is read from ExportResult afterwards. Results other than completed and cancelled
  // share the error status.
  writer->Execute();
  switch (writer->ExportResult()) {
    case erCompleted: return kExitCompleted;
    case erCanceled: return kExitCanceled;
    default: return kExitError;
  }
}
