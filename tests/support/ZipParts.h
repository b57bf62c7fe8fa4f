// The parts of a ZIP archive (a workbook) as a reader finds them: through
// the central directory, inflated, each checked against its CRC and size.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>

#include "korvanta/Encoding.h"

namespace kvt::test {

// The entries of a ZIP archive, found through its central directory and
// inflated; each must match the CRC and size the directory states.
inline std::map<std::string, std::string> Unzip(const std::string& zip) {
  std::map<std::string, std::string> out;
  const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  EXPECT_NE(end, std::string::npos);
  if (end == std::string::npos) return out;
  const std::size_t count = GetLE16(zip.data() + end + 10);
  std::size_t pos = GetLE32(zip.data() + end + 16);
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(GetLE32(zip.data() + pos), 0x02014b50u);
    const std::uint32_t crc = GetLE32(zip.data() + pos + 16);
    const std::uint32_t csize = GetLE32(zip.data() + pos + 20);
    const std::uint32_t size = GetLE32(zip.data() + pos + 24);
    const std::size_t nameLen = GetLE16(zip.data() + pos + 28);
    const std::size_t local = GetLE32(zip.data() + pos + 42);
    const std::string name = zip.substr(pos + 46, nameLen);
    pos += 46 + nameLen + GetLE16(zip.data() + pos + 30) + GetLE16(zip.data() + pos + 32);
    const std::size_t data = local + 30 + GetLE16(zip.data() + local + 26) +
                             GetLE16(zip.data() + local + 28);
    std::string text(size, '\0');
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
    z.avail_in = csize;
    z.next_out = reinterpret_cast<Bytef*>(text.data());
    z.avail_out = size;
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << name;
    inflateEnd(&z);
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(text.data()), size), crc) << name;
    out[name] = text;
  }
  return out;
}

}  // namespace kvt::test
