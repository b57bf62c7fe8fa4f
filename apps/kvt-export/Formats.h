// The formats kvt-export can write: a name and file extensions per table
// type; the component that writes a type comes from the export monitor's
// dispatch (CreateExportComponent), the one table from type to writer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/ExportDS.h"

namespace kvt::cli {

struct FormatEntry {
  std::string name;                 // as given to --format (case-insensitive)
  TTableTypeExport tableType;       // its table type
  std::vector<std::string> extensions;  // lower case, with the dot; picks the format from -o
  // Settings a name implies beyond its type's component (csv: comma and
  // quotes); none for most.
  std::function<void(TKorvantaBaseComponent&)> adjust;

  // The component of the table type, with the name's own settings.
  std::unique_ptr<TKorvantaBaseComponent> make() const;
  // Text a pipe can carry: -o - writes it to standard output.
  bool text = false;
  // What --help and the manual page say of a format with settings of its own.
  std::string_view note{};
};

// Whether the format can be written on this machine: the targets in other
// applications need those applications.
bool Available(const FormatEntry& format);

// Every format of this build, in the order --list-formats prints them (those
// whose application is missing are left out of the list).
const std::vector<FormatEntry>& Formats();
// By name, or by the extension of a file name; nullptr when none matches.
const FormatEntry* FindFormat(const std::string& name);
const FormatEntry* FormatForFile(const std::string& fileName);

}  // namespace kvt::cli
