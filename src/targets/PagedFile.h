// A file seen through a small write-back cache of large pages.
//
// pxlib rewrites the table header and rereads the block header for every
// record it adds: dozens of seeks, reads and writes of a few bytes each.
// Through this cache they touch memory; the file gets whole pages, once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvt::targets {

class TPagedFile {
 public:
  // Fd stays the caller's; nothing is written to it before Flush, eviction
  // or the destructor.
  TPagedFile(int fd, std::string fileName);
  ~TPagedFile();
  TPagedFile(const TPagedFile&) = delete;
  TPagedFile& operator=(const TPagedFile&) = delete;

  // Bytes from Pos (fewer at the end of the file).
  std::size_t Read(std::int64_t pos, void* buffer, std::size_t count);
  // False when the file cannot take them (the reason is in Error()).
  bool Write(std::int64_t pos, const void* buffer, std::size_t count);
  std::int64_t Size() const { return size_; }
  // Writes every changed page; raises EFileError when the file refuses.
  void Flush();
  const std::string& Error() const { return error_; }

 private:
  struct Page {
    std::int64_t index = -1;
    std::vector<char> data;
    std::uint64_t lastUse = 0;
    bool dirty = false;
  };
  Page* Get(std::int64_t index);
  bool WriteBack(Page& page);

  int fd_;
  std::string fileName_;
  std::int64_t size_ = 0;
  std::vector<Page> pages_;
  std::uint64_t clock_ = 0;
  std::string error_;
};

}  // namespace kvt::targets
