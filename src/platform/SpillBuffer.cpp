/*
 * Collects bytes in memory until an append would pass limit_, then moves them to a temporary file
 * that takes all later appends. A null file_ means memory_ holds everything; otherwise the file
 * does. CopyTo replays the bytes in order, and Clear goes back to empty memory.
 */
#include "korvanta/SpillBuffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "korvanta/SysUtils.h"

namespace kvt {

namespace {

[[noreturn]] void Fail(const char* what) {
  throw Exception(std::string("Cannot ") + what + " the temporary file of the export: " +
                  std::strerror(errno));
}

}  // namespace

TSpillBuffer::~TSpillBuffer() {
  if (file_) std::fclose(file_);
}

void TSpillBuffer::Clear() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // Swapping with a fresh string gives the memory back; clear() could keep the capacity.
  std::string().swap(memory_);
  size_ = 0;
}

// The file has no name from the start: it goes when it is closed, however
// the process ends.
void TSpillBuffer::Spill() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/korvanta-XXXXXX";
  int fd = ::mkstemp(path.data());
  if (fd < 0) Fail("create");
  ::unlink(path.c_str());
  file_ = ::fdopen(fd, "w+b");
  if (!file_) {
    ::close(fd);
    Fail("open");
  }
  if (std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) Fail("write");
  std::string().swap(memory_);
}

void TSpillBuffer::Append(std::string_view bytes) {
  size_ += bytes.size();
  // Reaching the limit exactly still fits: with a limit of 10 and 8 bytes held, 2 more stay in
  // memory, 3 spill.
  if (!file_ && memory_.size() + bytes.size() <= limit_) {
    memory_.append(bytes);
    return;
  }
  if (!file_) Spill();
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail("write");
}

void TSpillBuffer::CopyTo(const std::function<void(std::string_view)>& sink) {
  if (!file_) {
    if (!memory_.empty()) sink(memory_);
    return;
  }
  // A stream that was just written needs a flush or a seek before it may be read.
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) Fail("read");
  std::string chunk(1u << 16, '\0');
  std::uint64_t left = size_;
  while (left > 0) {
    std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file_);
    if (n == 0) {
      if (std::ferror(file_)) Fail("read");
      throw Exception("The temporary file of the export ended early");
    }
    // The view lasts only for this call: the next read overwrites chunk.
    sink(std::string_view(chunk.data(), n));
    left -= n;
  }
  // Appends after a copy go on at the end.
  if (std::fseek(file_, 0, SEEK_END) != 0) Fail("read");
}

}  // namespace kvt
