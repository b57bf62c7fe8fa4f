// kvt-export: exports a table or query of a database with any Korvanta writer
// or database target.
//
//   kvt-export (--db FILE | --pg CONNINFO | --odbc CONNSTR | --alias NAME)
//              (--table NAME | --query SQL) -o OUT [options]
//
// The options are one table (OptionTable.cpp) from which the parser, --help
// and the manual page are made. Exit status: 0 completed, 1 error (or, with
// --strict, data not written as the source holds it), 2 bad usage, 130
// cancelled.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Formats.h"
#include "Options.h"
#include "Source.h"
#include "korvanta/CodePages.h"
#include "korvanta/ExCnst.h"
#include "korvanta/KVT2Cell.h"
#include "korvanta/KVT2OLE.h"
#include "korvanta/KVT2SQL.h"
#include "korvanta/KVTEngDB.h"
#include "korvanta/KVTUtils.h"
#include "korvanta/Services.h"
#include "korvanta/Version.h"

using namespace kvt;
using namespace kvt::cli;

namespace {

constexpr int kExitCompleted = 0, kExitError = 1, kExitUsage = 2, kExitCanceled = 130;

constexpr const char* kUsage =
    "Usage: kvt-export (--db FILE | --pg CONNINFO | --odbc CONNSTR | --alias NAME)\n"
    "                  (--table NAME | --query SQL) -o OUT [options]\n"
    "       kvt-export (--db FILE | --pg CONNINFO | --alias NAME) --list-tables\n"
    "       kvt-export --list-formats | --version | --help\n"
    "\n"
    "Exports a table or query of a SQLite or PostgreSQL database, of any database\n"
    "with an ODBC driver, or a table of a database alias, with a Korvanta writer.\n"
    "Every option NAME VALUE may also be given as --NAME=VALUE.\n";
constexpr const char* kClosing =
    "\nText: on a UTF-8 system the export is written in UTF-8; a format that can\n"
    "hold only one single-byte code page gets the locale's legacy code page (wk1,\n"
    "wq1 and dif: the one their readers take) and says which. A character that\n"
    "code page cannot hold is written as '?' and counted in a warning on standard\n"
    "error, as are columns a format cannot hold, texts cut to a cell's or a field's\n"
    "size and records split by a separator or a line break: one line for each kind,\n"
    "with its count and the first place (column and record). --strict makes them\n"
    "errors.\n"
    "\nFiles: each file is written beside its target and takes its place when it is\n"
    "complete (a failed run leaves the old file as it was); pipes, FIFOs and\n"
    "devices are written directly. -o and --save-spec may not name the source\n"
    "database or the --spec file.\n"
    "\nExit status: 0 completed, 1 export error (or a warning under --strict), 2 bad\n"
    "usage, 130 cancelled (Ctrl-C, SIGTERM and SIGHUP end the file with its footer).\n";

std::vector<std::string> SplitList(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t comma = s.find(',', start);
    std::string item =
        Trim(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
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

// The formats with settings of their own, under a heading of --help.
std::string FormatNotes() {
  std::string out;
  for (const auto& f : Formats()) {
    if (f.note.empty() || !Available(f)) continue;
    std::string line = "  " + f.name;
    line.resize(std::max<std::size_t>(line.size() + 1, 26), ' ');
    std::string text(f.note);
    // Wrapped at 80 columns under the option column, as the option help is.
    std::size_t col = line.size();
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(start, end - start);
      if (col + word.size() > 79 && col > 26) {
        line.pop_back();  // the space after the last word
        line += "\n" + std::string(26, ' ');
        col = 26;
      }
      line += word + " ";
      col += word.size() + 1;
      start = end + 1;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out.empty() ? out : "\nFormats with settings of their own:\n" + out;
}

// Prints "kvt-export: MESSAGE" and returns Status.
int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "kvt-export: %s\n", message.c_str());
  return status;
}

// The format of the run: --format, else the extension of the output file,
// else the table type the specification names.
const FormatEntry* ChooseFormat(const CommandLine& cl) {
  if (!cl.format.empty()) return FindFormat(cl.format);
  const FormatEntry* format = cl.ToStandardOutput() ? nullptr : FormatForFile(cl.output);
  if (!format && !cl.spec.empty()) {
    int type = SpecificationTableType(cl.spec);
    for (const auto& f : Formats())
      if (type >= 0 && f.tableType == type && !format) format = &f;
  }
  return format;
}

// What standard output cannot take from the settings (the options or a
// specification), found before the first byte is written.
void CheckStandardOutput(TKorvantaBaseComponent& writer) {
  if (writer.RowsPerFile() > 0)
    throw UsageError{
        "-o -: standard output is one stream and cannot be split into files "
        "(RowsPerFile " +
        IntToStr(writer.RowsPerFile()) + ")"};
  if (writer.Options().contains(soMergeData))
    throw UsageError{"-o -: there is no file to append to (--merge)"};
}

// What a format cannot take from the settings, found before anything is
// written: --merge where the format would replace the file instead.
void CheckMerge(TKorvantaBaseComponent& writer, const std::string& format) {
  if (!writer.Options().contains(soMergeData)) return;
  // The database and office targets merge through their own bodies.
  auto* cells = dynamic_cast<TKorvantaToCellFile*>(&writer);
  if (cells && !cells->CanMergeData())
    throw UsageError{"--merge: the " + format +
                     " format cannot append to a file and would replace it"};
}

// The SQL writer's dialect preset, which the specification and the options
// then change.
void ApplyDialect(TKorvantaBaseComponent& w, const CommandLine& cl) {
  if (auto* sql = dynamic_cast<TKorvantaToSQL*>(&w))
    ApplySQLDialect(*sql, cl.dialect);
  else if (cl.dialectGiven)
    throw UsageError{"--dialect: only for the sql format"};
}

// The files the run reads (the source's files, the specification) are never
// written over: an output or a saved specification naming one of them, by
// any path, is refused before anything is written. (--save-spec may rewrite
// the --spec file: it has been read by then.)
std::string OverwritesInput(const CommandLine& cl, const TDataSet& source) {
  struct Input {
    std::string file;
    const char* what;
  };
  std::vector<Input> inputs;
  for (const std::string& f : source.StorageFiles()) inputs.push_back({f, "the source database"});
  if (!cl.db.empty()) inputs.push_back({cl.db, "the source database"});
  const Input spec{cl.spec, "the specification file (--spec)"};
  const std::string outputs[] = {cl.saveSpec, cl.ToStandardOutput() ? "" : cl.output};
  const char* options[] = {"--save-spec", "-o"};
  for (int k = 0; k < 2; ++k) {
    if (k == 1) inputs.push_back(spec);
    for (const Input& in : inputs)
      if (SameFile(outputs[k], in.file))
        return std::string(options[k]) + " " + outputs[k] + " is " + in.what +
               "; it would be written over";
  }
  if (SameFile(outputs[0], outputs[1]))
    return "-o and --save-spec name the same file " + cl.saveSpec;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine cl;
  try {
    cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "kvt-export: %s\nTry 'kvt-export --help'.\n", e.message.c_str());
    return kExitUsage;
  }
  if (cl.help) {
    std::printf("%s%s%s%s", kUsage, HelpText().c_str(), FormatNotes().c_str(), kClosing);
    return kExitCompleted;
  }
  if (cl.version) {
    std::printf("kvt-export (Korvanta) %s\n", KVT_VERSION);
    return kExitCompleted;
  }
  if (cl.listFormats) {
    for (const auto& f : Formats())
      if (Available(f)) std::printf("%s\n", f.name.c_str());
    return kExitCompleted;
  }
  try {
    if (cl.codePage) SetAnsiCodePage(cl.codePage);
    if (cl.oemCodePage) SetOEMCodePage(cl.oemCodePage);
    if (cl.legacyCodePage) SetLegacyCodePage(cl.legacyCodePage);
  } catch (const Exception& e) {
    return Fail(kExitUsage, e.what());
  }
  if (cl.listTables) {
    try {
      std::fputs(ListTables(cl.db, cl.pg, cl.odbc, cl.alias).c_str(), stdout);
      return kExitCompleted;
    } catch (const UsageErrorText& e) {
      return Fail(kExitUsage, e.message);
    } catch (const std::exception& e) {
      return Fail(kExitError, e.what());
    }
  }
  if (cl.output.empty())
    return Fail(kExitUsage, "no output file (-o OUT, or -o - for standard output)");
  const bool toStdout = cl.ToStandardOutput();
  const FormatEntry* format = ChooseFormat(cl);
  if (!format) {
    if (!cl.format.empty())
      return Fail(kExitUsage, "unknown format '" + cl.format + "'; see --list-formats");
    if (toStdout)
      return Fail(kExitUsage, "-o -: name the format with --format (csv, text, html ...)");
    return Fail(kExitUsage, "cannot tell the format from '" + cl.output + "'; use --format");
  }
  if (toStdout && !format->text)
    return Fail(kExitUsage, "-o -: " + format->name +
                                " is not a text format; write it to a file (text formats: csv, "
                                "text, html, xml ...)");

  std::unique_ptr<TDataSet> source;
  try {
    source = OpenSource(cl.db, cl.table, cl.query, cl.pg, cl.odbc, cl.alias);
  } catch (const UsageErrorText& e) {
    return Fail(kExitUsage, e.message);
  } catch (const std::exception& e) {
    return Fail(kExitError, e.what());
  }
  if (std::string clash = OverwritesInput(cl, *source); !clash.empty())
    return Fail(kExitUsage, clash);

  // The writer's settings: the specification first, then the options in
  // command-line order, then the run's own (source, output, progress).
  // A run into standard output draws no progress line and, having no file
  // to name, reports only failures: it keeps the status window (without its
  // line), which takes the place of the closing message.
  const bool progressLine = !cl.noProgress && !toStdout;
  auto runSettings = [&](TKorvantaBaseComponent& w) {
    // A desktop-database table is named after its source unless told otherwise.
    if (format->tableType == teAccess && w.TableName().empty())
      w.SetTableName(GetDatasetTableName(source.get()));
    w.SetColumnSource(csDataSet);
    w.SetDataSet(source.get());
    // Nothing is written beside standard output (style sheets, pictures).
    w.SetFileName(toStdout ? std::string() : cl.output);
    w.SetAnimatedStatus(progressLine || toStdout);
  };
  std::unique_ptr<TKorvantaBaseComponent> writer = format->make();
  try {
    ApplyDialect(*writer, cl);
    if (!cl.spec.empty()) ApplySpecification(*writer, cl.spec, format->tableType);
    for (auto& apply : cl.settings) apply(*writer);
    if (!cl.columns.empty()) {
      SelectColumns(*writer, *source, cl.columns);
    } else if (!cl.spec.empty()) {
      TKVTColumns all;
      SourceColumns(*source, all);
      writer->RestoreColumnsFromSource(all);
    }
    runSettings(*writer);
    if (toStdout) CheckStandardOutput(*writer);
    CheckMerge(*writer, format->name);
  } catch (const UsageError& e) {
    return Fail(kExitUsage, e.message);
  }
  if (!cl.officePipe.empty()) OfficeSettings().PipeName = cl.officePipe;
  THeadlessServices::SetStatusLineEnabled(progressLine);
  // The warnings get lines of their own below, not a second telling in the
  // closing message.
  SetClosingMessageListsWarnings(false);

  if (!cl.saveSpec.empty()) {
    std::string name = ChangeFileExt(ExtractFileName(cl.saveSpec), "");
    try {
      writer->SaveSpecification(name.empty() ? SExportSpecification : name, cl.saveSpec, false);
      // Settings the file cannot hold are named, so that they can be given
      // again next to --spec.
      std::unique_ptr<TKorvantaBaseComponent> fresh = format->make();
      ApplyDialect(*fresh, cl);
      runSettings(*fresh);
      std::vector<std::string> lost = writer->SettingsNotInSpecification(*fresh);
      if (cl.codePage) lost.push_back("--codepage");
      if (cl.oemCodePage) lost.push_back("--oem-codepage");
      if (cl.legacyCodePage) lost.push_back("--legacy-codepage");
      std::string names;
      for (const std::string& n : lost) names += (names.empty() ? "" : ", ") + n;
      if (!names.empty())
        std::fprintf(stderr, "kvt-export: note: %s does not hold %s; give them again with --spec\n",
                     cl.saveSpec.c_str(), names.c_str());
    } catch (const Exception& e) {
      return Fail(kExitError, "--save-spec " + cl.saveSpec + ": " + e.what());
    }
  }
  if (toStdout) {
    THandleStream out(1, "standard output");
    auto* cells = dynamic_cast<TKorvantaToCellFile*>(writer.get());
    if (!cells) return Fail(kExitUsage, "-o -: " + format->name + " writes no stream");
    cells->ExportToStream(&out);
    try {
      out.Flush();
    } catch (const Exception& e) {
      return Fail(kExitError, e.what());
    }
  } else {
    writer->Execute();
  }
  // One line for each kind of what was not written as the source holds it;
  // --strict makes them the run's failure.
  for (const TKVTWarning& w : writer->Warnings())
    std::fprintf(stderr, "kvt-export: %s: %s\n", cl.strict ? "error" : "warning", w.Text.c_str());
  switch (writer->ExportResult()) {
    case erCompleted:
      return cl.strict && !writer->Warnings().empty() ? kExitError : kExitCompleted;
    case erCanceled:
      return kExitCanceled;
    default:
      return kExitError;
  }
}
