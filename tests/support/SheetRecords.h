// Splits a worksheet file (uint16 id, uint16 length, body; little-endian)
// into its records, so that tests can look at one record at a time.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvanta/Encoding.h"

namespace kvt::test {

struct SheetRecord {
  std::uint16_t id;
  std::string body;
};

inline std::vector<SheetRecord> SheetRecords(const std::string& bytes) {
  std::vector<SheetRecord> out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 4) throw std::runtime_error("truncated record frame");
    std::uint16_t id = GetLE16(bytes.data() + pos);
    std::uint16_t len = GetLE16(bytes.data() + pos + 2);
    if (bytes.size() - pos - 4 < len) throw std::runtime_error("truncated record body");
    out.push_back({id, bytes.substr(pos + 4, len)});
    pos += 4 + len;
  }
  return out;
}

// The records with the given id, in file order.
inline std::vector<SheetRecord> RecordsWithId(const std::vector<SheetRecord>& all,
                                              std::uint16_t id) {
  std::vector<SheetRecord> out;
  for (const auto& r : all)
    if (r.id == id) out.push_back(r);
  return out;
}

// Bytes from a list of small numbers, for expected record bodies.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

}  // namespace kvt::test

#include "korvanta/CodePages.h"
#include "korvanta/SysUtils.h"

namespace kvt::test {

// Fixed settings for the worksheet tests: the default format settings
// (M/d/yyyy, "$" before the amount, '.' decimals) and the code pages 1252
// (ANSI and legacy) and 850 (OEM), taken before any writer is made (a writer
// copies the settings when it is built).
struct FixedSheetSettings {
  TFormatSettings saved = FormatSettings();
  int savedAnsi = AnsiCodePage(), savedLegacy = LegacyCodePage(), savedOem = OEMCodePage();
  FixedSheetSettings() {
    FormatSettings() = TFormatSettings{};
    SetAnsiCodePage(1252);
    SetLegacyCodePage(1252);
    SetOEMCodePage(850);
  }
  ~FixedSheetSettings() {
    FormatSettings() = saved;
    SetAnsiCodePage(savedAnsi);
    SetLegacyCodePage(savedLegacy);
    SetOEMCodePage(savedOem);
  }
};

}  // namespace kvt::test
