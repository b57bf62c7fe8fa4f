/*
 * Serves reads and writes at any file position from eight 64 KB pages in memory. Read and Write
 * split a request at page borders and fetch each page through Get, which evicts the least recently
 * used page and saves it with WriteBack if it was changed. The logical size in size_ runs ahead of
 * the file on disk until changed pages are written. Call Flush before closing the descriptor,
 * since it reports a failed write by exception while the destructor swallows it.
 */
#include "PagedFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "korvanta/SysUtils.h"

namespace kvt::targets {

namespace {
constexpr std::size_t kPageSize = 1 << 16;
constexpr std::size_t kPages = 8;  // the header, the current blocks, room to spare
}  // namespace

TPagedFile::TPagedFile(int fd, std::string fileName) : fd_(fd), fileName_(std::move(fileName)) {
  struct stat st {};
  if (::fstat(fd_, &st) == 0) size_ = st.st_size;
  pages_.resize(kPages);
}

TPagedFile::~TPagedFile() {
  try {
    Flush();
  } catch (const std::exception&) {
    // Flush was called before whenever the outcome mattered.
  }
}

bool TPagedFile::WriteBack(Page& page) {
  if (!page.dirty) return true;
  const std::int64_t start = page.index * static_cast<std::int64_t>(kPageSize);
  // The last page is written only up to size_, so the file is not padded: with 70000 bytes, page 1
  // starts at 65536 and gets 4464.
  const std::size_t length =
      static_cast<std::size_t>(std::min<std::int64_t>(size_ - start, kPageSize));
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::pwrite(fd_, page.data.data() + done, length - done,
                         static_cast<off_t>(start + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The page stays dirty, so a later Flush tries it again.
      error_ = std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  page.dirty = false;
  return true;
}

// The returned pointer holds only until the next call, which may reuse the page. Pages not used
// yet have lastUse 0 and are taken first. Null means that saving the old page or reading the new
// one failed, with the reason in error_.
TPagedFile::Page* TPagedFile::Get(std::int64_t index) {
  Page* victim = &pages_[0];
  for (Page& p : pages_) {
    if (p.index == index) {
      p.lastUse = ++clock_;
      return &p;
    }
    if (p.lastUse < victim->lastUse) victim = &p;
  }
  if (!WriteBack(*victim)) return nullptr;
  victim->index = index;
  victim->data.assign(kPageSize, '\0');
  victim->lastUse = ++clock_;
  const std::int64_t start = index * static_cast<std::int64_t>(kPageSize);
  std::size_t done = 0;
  while (start + static_cast<std::int64_t>(done) < size_ && done < kPageSize) {
    ssize_t n = ::pread(fd_, victim->data.data() + done, kPageSize - done,
                        static_cast<off_t>(start + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::strerror(errno);
      // Keeps a partly read page from being found as a valid one later.
      victim->index = -1;
      return nullptr;
    }
    // The file on disk can be shorter than size_; the rest of the page stays zero.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return victim;
}

std::size_t TPagedFile::Read(std::int64_t pos, void* buffer, std::size_t count) {
  if (pos >= size_) return 0;
  count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), size_ - pos));
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::int64_t at = pos + static_cast<std::int64_t>(done);
    Page* page = Get(at / static_cast<std::int64_t>(kPageSize));
    if (!page) return done;
    const std::size_t offset = static_cast<std::size_t>(at % static_cast<std::int64_t>(kPageSize));
    // Ten bytes at 65530 take 6 from page 0 and 4 from page 1.
    const std::size_t n = std::min(count - done, kPageSize - offset);
    std::memcpy(out + done, page->data.data() + offset, n);
    done += n;
  }
  return done;
}

bool TPagedFile::Write(std::int64_t pos, const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::int64_t at = pos + static_cast<std::int64_t>(done);
    Page* page = Get(at / static_cast<std::int64_t>(kPageSize));
    if (!page) return false;
    const std::size_t offset = static_cast<std::size_t>(at % static_cast<std::int64_t>(kPageSize));
    const std::size_t n = std::min(count - done, kPageSize - offset);
    std::memcpy(page->data.data() + offset, in + done, n);
    page->dirty = true;
    done += n;
    // Raised with each piece, not at the end: the next Get may evict this page, and WriteBack
    // would cut off what lies beyond size_.
    size_ = std::max(size_, at + static_cast<std::int64_t>(n));
  }
  return true;
}

void TPagedFile::Flush() {
  for (Page& p : pages_)
    if (!WriteBack(p)) throw EFileError("Cannot write " + fileName_ + ": " + error_);
}

}  // namespace kvt::targets
