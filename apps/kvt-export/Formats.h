// The formats kvt-export can write: one entry per writer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvanta/KVT2Cell.h"

namespace kvt::cli {

struct FormatEntry {
  std::string name;                 // as given to --format (case-insensitive)
  TTableTypeExport tableType;       // its table type
  std::vector<std::string> extensions;  // lower case, with the dot; picks the format from -o
  std::function<std::unique_ptr<TKorvantaToCellFile>()> make;
  // Text a pipe can carry: -o - writes it to standard output.
  bool text = false;
};

// Every format of this build, in the order --list-formats prints them.
const std::vector<FormatEntry>& Formats();
// By name, or by the extension of a file name; nullptr when none matches.
const FormatEntry* FindFormat(const std::string& name);
const FormatEntry* FormatForFile(const std::string& fileName);

}  // namespace kvt::cli
