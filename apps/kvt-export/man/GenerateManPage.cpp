// Writes the manual page kvt-export(1) from its text, filling in what the
// tool itself knows: @VERSION@, @OPTIONS@ (the option table) and @FORMATS@.
//   kvt-export-man TEMPLATE OUTPUT
#include <cstdio>
#include <string>

#include "../Formats.h"
#include "../Options.h"
#include "korvanta/Streams.h"
#include "korvanta/SysUtils.h"
#include "korvanta/Version.h"

namespace {

// Text with the one line that holds only Mark replaced by Lines.
std::string Fill(std::string text, const std::string& mark, const std::string& lines) {
  std::size_t at = text.find(mark);
  if (at == std::string::npos) throw kvt::Exception("the template has no " + mark);
  return text.replace(at, mark.size(), lines);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kvt-export-man TEMPLATE OUTPUT\n");
    return 2;
  }
  try {
    std::string formats;
    for (const auto& f : kvt::cli::Formats()) {
      formats += ".TP\n.B " + f.name + "\n";
      std::string exts;
      for (const auto& e : f.extensions) exts += (exts.empty() ? "" : ", ") + e;
      formats += (exts.empty() ? std::string("no file extension") : "files ending in " + exts) +
                 (f.text ? "; can be written to standard output" : "") + ".\n";
    }
    std::string text = kvt::ReadFileBytes(argv[1]);
    text = Fill(text, "@VERSION@", KVT_VERSION);
    text = Fill(text, "@OPTIONS@\n", kvt::cli::ManPageOptions());
    text = Fill(text, "@FORMATS@\n", formats);
    kvt::WriteFileBytes(argv[2], text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvt-export-man: %s\n", e.what());
    return 1;
  }
  return 0;
}
