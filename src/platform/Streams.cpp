#include "korvanta/Streams.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "korvanta/OutputFile.h"

namespace kvt {

const TClassInfo* TStream::StaticClassInfo() {
  static const TClassInfo info{"TStream", TObject::StaticClassInfo(), {}};
  return &info;
}
const TClassInfo* TMemoryStream::StaticClassInfo() {
  static const TClassInfo info{"TMemoryStream", TStream::StaticClassInfo(), {}};
  return &info;
}
const TClassInfo* TFileStream::StaticClassInfo() {
  static const TClassInfo info{"TFileStream", TStream::StaticClassInfo(), {}};
  return &info;
}

const TClassInfo* THandleStream::StaticClassInfo() {
  static const TClassInfo info{"THandleStream", TFileStream::StaticClassInfo(), {}};
  return &info;
}

// For callers that need exactly count bytes: a short read, which Read itself allows, becomes an
// exception.
void TStream::ReadBuffer(void* buffer, std::size_t count) {
  if (Read(buffer, count) != count) throw EFileError("Stream read error");
}

void TStream::CopyFrom(TStream& source, std::int64_t count) {
  // Zero or less means the rest of the source: size 100 at position 40 copies 60 bytes.
  if (count <= 0) count = source.Size() - source.Position();
  char buf[1 << 15];
  while (count > 0) {
    std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof buf));
    source.ReadBuffer(buf, n);
    Write(buf, n);
    count -= static_cast<std::int64_t>(n);
  }
}

// ------------------------------------------------------------ memory stream

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  // Seek may leave the position past the end; this test also keeps the unsigned subtraction below
  // from wrapping.
  if (pos_ >= data_.size()) return 0;
  std::size_t n = std::min(count, data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return;
  if (pos_ == data_.size()) {
    data_.append(static_cast<const char*>(buffer), count);
  } else {
    // resize fills a gap with zero bytes: 2 bytes written at position 5 of a 3-byte stream give
    // size 7, with bytes 3 and 4 zero.
    if (pos_ + count > data_.size()) data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, buffer, count);
  }
  pos_ += count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == soBeginning ? 0
                      : origin == soCurrent ? static_cast<std::int64_t>(pos_)
                                            : static_cast<std::int64_t>(data_.size());
  std::int64_t p = base + offset;
  // A position before the start is clamped to 0; one past the end is kept.
  if (p < 0) p = 0;
  pos_ = static_cast<std::size_t>(p);
  return p;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  data_ = ReadFileBytes(fileName);
  pos_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) const { WriteFileBytes(fileName, data_); }

// -------------------------------------------------------------- file stream

namespace {
// Reads errno, so call it before anything else can change it.
[[noreturn]] void FileFail(const char* what, const std::string& fileName) {
  throw EFileError(Format("%s %s: %s", {what, fileName, std::strerror(errno)}));
}
}  // namespace

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName) {
  int flags = 0;
  switch (mode) {
    case fmCreate: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case fmOpenRead: flags = O_RDONLY; break;
    case fmOpenWrite: flags = O_WRONLY; break;
    case fmAppend: flags = O_WRONLY; break;
    case fmOpenReadWrite: flags = O_RDWR; break;
  }
  // A pipe or device opened for reading too would be its own reader: a
  // write would wait for ever once nobody else reads.
  struct stat st;
  if (mode == fmCreate && ::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    flags = O_WRONLY;
  const int fd = ::open(fileName.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0)
    FileFail(mode == fmCreate ? "Cannot create file" : "Cannot open file", fileName);
  Adopt(fd);
  if (mode == fmAppend && seekable_ && ::lseek(fd_, 0, SEEK_END) < 0)
    FileFail("Cannot seek in file", fileName);
  if (mode != fmOpenRead) buf_.reserve(kBufferSize);
}

TFileStream::TFileStream(int handle, const std::string& name, bool owns)
    : fileName_(name), ownsHandle_(owns) {
  Adopt(handle);
  buf_.reserve(kBufferSize);
}

void TFileStream::Adopt(int handle) {
  fd_ = handle;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return;
  seekable_ = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
  pipe_ = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) {
    try {
      FlushWrite();
    } catch (...) {
      // A destructor cannot report; Close() to see the error.
    }
    Abandon();
  }
}

void TFileStream::Abandon() noexcept {
  if (fd_ < 0) return;
  if (forcing_.valid()) forcing_.wait();
  forcing_ = {};
  if (ownsHandle_) ::close(fd_);
  fd_ = -1;
  // A closed stream may be kept a while (a run keeps its files until it
  // ends): it holds no buffer.
  std::string().swap(buf_);
  std::string().swap(rbuf_);
  rpos_ = 0;
}

void TFileStream::Close() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (...) {
    Abandon();
    throw;
  }
  const int fd = fd_;
  fd_ = -1;
  std::string().swap(buf_);
  std::string().swap(rbuf_);
  rpos_ = 0;
  if (ownsHandle_ && ::close(fd) != 0 && errno != EINTR) FileFail("Cannot close file", fileName_);
}

namespace {
// Writes to a pipe whose reader went away fail with EPIPE instead of ending
// the process: SIGPIPE is held back on this thread for the call, and the one
// the failed write raised is taken before it is let through again.
ssize_t WriteToPipe(int fd, const char* data, std::size_t count) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  ssize_t n = ::write(fd, data, count);
  const int error = errno;
  if (n < 0 && error == EPIPE) {
    const timespec none{0, 0};
    while (::sigtimedwait(&pipeSet, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return n;
}
}  // namespace

void TFileStream::FlushWrite() {
  std::size_t done = 0;
  while (done < buf_.size()) {
    const char* data = buf_.data() + done;
    ssize_t n = pipe_ ? WriteToPipe(fd_, data, buf_.size() - done)
                      : ::write(fd_, data, buf_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      buf_.clear();
      FileFail("Cannot write file", fileName_);
    }
    done += static_cast<std::size_t>(n);
  }
  buf_.clear();
}

void TFileStream::DropReadBuffer() {
  // The descriptor is ahead of the caller by the unread bytes: with 1000 read and 100 used, it
  // steps back 900 so the next write lands where the caller stands.
  if (rpos_ < rbuf_.size()) ::lseek(fd_, -static_cast<off_t>(rbuf_.size() - rpos_), SEEK_CUR);
  rbuf_.clear();
  rpos_ = 0;
}

void TFileStream::Flush() {
  FlushWrite();
  WaitForDisk();
}

void TFileStream::WaitForDisk() {
  if (!forcing_.valid()) return;
  const int error = forcing_.get();
  if (error != 0) {
    errno = error;
    FileFail("Cannot flush file", fileName_);
  }
}

// Waiting for the device every 1,025 rows held the export up for as long as
// the disk took (half a second a million rows on a quiet disk, far more on a
// busy one). The forcing now runs beside the export: the data of each period
// still reaches the disk in the same rhythm, and only a disk slower than the
// export makes the next period wait.
void TFileStream::FlushToDisk() {
  FlushWrite();
  WaitForDisk();
  const int fd = fd_;
  forcing_ = std::async(std::launch::async, [fd] {
    return ::fdatasync(fd) == 0 || errno == EINVAL ? 0 : errno;
  });
}

void TFileStream::Write(const void* buffer, std::size_t count) {
  if (!rbuf_.empty()) DropReadBuffer();
  if (buf_.size() + count > kBufferSize) {
    FlushWrite();
    // A block this large is sent at once; anything smaller waits in the buffer that was just
    // emptied.
    if (count >= kBufferSize) {
      buf_.assign(static_cast<const char*>(buffer), count);
      FlushWrite();
      return;
    }
  }
  buf_.append(static_cast<const char*>(buffer), count);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  // Pending output must reach the file first, or the read would start at the wrong offset.
  if (!buf_.empty()) FlushWrite();
  char* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  // Refills until count is met, so a result below count means end of file.
  while (done < count) {
    if (rpos_ == rbuf_.size()) {
      rbuf_.resize(kBufferSize);
      ssize_t n;
      do n = ::read(fd_, rbuf_.data(), rbuf_.size());
      while (n < 0 && errno == EINTR);
      if (n < 0) FileFail("Cannot read file", fileName_);
      rbuf_.resize(static_cast<std::size_t>(n));
      rpos_ = 0;
      if (n == 0) break;
    }
    std::size_t k = std::min(count - done, rbuf_.size() - rpos_);
    std::memcpy(out + done, rbuf_.data() + rpos_, k);
    rpos_ += k;
    done += k;
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // Asking for the position leaves both buffers alone: offset 500 gives 520 with 20 bytes pending,
  // or 470 with 30 unread.
  if (origin == soCurrent && offset == 0) {
    off_t p = ::lseek(fd_, 0, SEEK_CUR);
    if (p < 0) FileFail("Cannot seek in file", fileName_);
    return p + static_cast<std::int64_t>(buf_.size()) -
           static_cast<std::int64_t>(rbuf_.size() - rpos_);
  }
  FlushWrite();
  // A relative move counts from the caller's position, not from the descriptor, which has read
  // ahead.
  if (origin == soCurrent) offset -= static_cast<std::int64_t>(rbuf_.size() - rpos_);
  rbuf_.clear();
  rpos_ = 0;
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t p = ::lseek(fd_, offset, whence);
  if (p < 0) FileFail("Cannot seek in file", fileName_);
  return p;
}

std::int64_t TFileStream::Size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return 0;
  std::int64_t size = st.st_size;
  // Pending output past the end counts.
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  // A 100-byte file with the descriptor at 100 and 20 bytes pending reports 120.
  if (pos >= 0 && pos + static_cast<std::int64_t>(buf_.size()) > size)
    size = pos + static_cast<std::int64_t>(buf_.size());
  return size;
}

std::string ReadFileBytes(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead);
  std::string data;
  char buf[1 << 15];
  std::size_t n;
  while ((n = f.Read(buf, sizeof buf)) > 0) data.append(buf, n);
  return data;
}

void WriteFileBytes(const std::string& fileName, std::string_view bytes) {
  TOutputFileStream f(fileName);
  f.Write(bytes);
  f.Commit();
}

}  // namespace kvt
