// The container of the .xlsx writer: a ZIP archive written front to back.
//
// Every entry is deflated as its bytes come and handed to the sink at once;
// its CRC and sizes follow the data in a data descriptor (flag bit 3), so
// nothing is held back and the sink never has to seek. The central directory
// closes the archive. Entries are limited to 4 GiB each and 65,535 in all
// (no ZIP64): more is refused with an error rather than written with wrapped
// sizes or counts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvt::xlsx {

class ZipWriter {
 public:
  using Sink = std::function<void(std::string_view)>;

  // Level: the deflate level (1 fast .. 9 small) of zlib; the build's faster
  // compressor, when it has one, writes at its own fast level.
  ZipWriter(Sink sink, int level);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Starts an entry; the previous one must have been ended.
  void BeginEntry(const std::string& name);
  void Write(std::string_view data);
  void EndEntry();
  // Writes the central directory and the end record; the archive is complete.
  void Finish();

  bool InEntry() const { return inEntry_; }

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0, size = 0, offset = 0;
  };
  void Emit(std::string_view bytes);
  void Deflate(std::string_view data, bool finish);

  Sink sink_;
  int level_;
  struct Stream;
  std::unique_ptr<Stream> z_;
  std::vector<Entry> entries_;
  std::string out_;  // deflate output, handed on when full
  std::uint64_t written_ = 0;
  bool inEntry_ = false;
};

}  // namespace kvt::xlsx
