#include "korvanta/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "korvanta/SysUtils.h"

namespace kvt {

const TClassInfo* TOutputFileStream::StaticClassInfo() {
  static const TClassInfo info{"TOutputFileStream", TFileStream::StaticClassInfo(), {}};
  return &info;
}

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& fileName, int error) {
  throw EFileError(what + " " + fileName + ": " + std::strerror(error));
}

// The file a target name stands for: a symbolic link is followed, so that the
// new file takes the place of the file it points to, not of the link.
std::string ResolvedTarget(const std::string& target) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  char* real = ::realpath(target.c_str(), nullptr);
  if (!real) return target;
  std::string out(real);
  std::free(real);
  return out;
}

// A hidden name beside Target no other file has: ".NAME.kvtNNNNNN".
int CreateTemporary(const std::string& target, std::string& name) {
  static std::atomic<unsigned> counter{0};
  std::string base = ExtractFileName(target).substr(0, 200);
  const std::string folder = ExtractFilePath(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const unsigned long tag =
        (static_cast<unsigned long>(now) ^ (static_cast<unsigned long>(::getpid()) << 16)) +
        counter++;
    name = folder + "." + base + ".kvt" + IntToStr(static_cast<std::int64_t>(tag % 1000000007UL));
    // Created as any new file is: the umask decides who may read it.
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void CopyInto(int to, const std::string& from, const std::string& temp) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("Cannot open file", from, errno);
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(in);
      Fail("Cannot read file", from, error);
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        const int error = errno;
        ::close(in);
        Fail("Cannot write file", temp, error);
      }
      done += w;
    }
  }
  ::close(in);
}

}  // namespace

bool TOutputFileStream::WritesDirectly(const std::string& target) {
  struct stat st;
  return ::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

TOutputFileStream::Opened TOutputFileStream::Open(const std::string& given, bool append) {
  struct stat st;
  const bool exists = ::stat(given.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) Fail("Cannot create file", given, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A pipe or device: written as it goes, and never opened for reading
    // too (a FIFO that is its own reader never tells that its reader left).
    int fd = ::open(given.c_str(), O_WRONLY | O_CLOEXEC | (append ? O_APPEND : 0));
    if (fd < 0) Fail("Cannot open file", given, errno);
    return {fd, given, "", false, 0};
  }
  Opened out{-1, ResolvedTarget(given), "", exists, exists ? st.st_mode & 07777u : 0u};
  out.handle = CreateTemporary(out.target, out.temp);
  if (out.handle < 0) Fail("Cannot create file", given, errno);
  try {
    // The new file keeps the permissions of the one it replaces.
    if (exists && ::fchmod(out.handle, st.st_mode & 07777) != 0)
      Fail("Cannot set the permissions of", out.temp, errno);
    if (append && exists) CopyInto(out.handle, out.target, out.temp);
  } catch (...) {
    ::close(out.handle);
    ::unlink(out.temp.c_str());
    throw;
  }
  return out;
}

TOutputFileStream::TOutputFileStream(const std::string& target, bool append)
    : TOutputFileStream(Open(target, append)) {}

TOutputFileStream::TOutputFileStream(Opened opened)
    : TFileStream(opened.handle, opened.target, true),
      target_(std::move(opened.target)),
      tempName_(std::move(opened.temp)),
      replaces_(opened.replaces),
      mode_(opened.mode) {
  struct stat st;
  if (!tempName_.empty() && ::fstat(Handle(), &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
}

TOutputFileStream::~TOutputFileStream() { Discard(); }

void TOutputFileStream::Close() {
  if (!IsOpen()) return;
  if (replaces_) {
    Flush();
    // Forced to disk before it takes the place of the file there: after a
    // crash that is the old file or the whole new one. (A file with nothing
    // to replace is spared the wait: a crash can lose no earlier data.)
    if (::fdatasync(Handle()) != 0 && errno != EINVAL) {
      const int error = errno;
      Abandon();
      Fail("Cannot write file", target_, error);
    }
  }
  TFileStream::Close();
}

void TOutputFileStream::Commit() {
  if (finished_) return;
  Close();
  if (!Direct()) {
    SettleReplacedTemporary();
    if (::rename(tempName_.c_str(), target_.c_str()) != 0)
      Fail("Cannot replace file", target_, errno);
  }
  finished_ = true;
}

void TOutputFileStream::SettleReplacedTemporary() {
  struct stat st;
  if (::stat(tempName_.c_str(), &st) != 0) Fail("Cannot write file", target_, errno);
  if (st.st_dev == device_ && st.st_ino == inode_) return;  // still the file made here
  int fd = ::open(tempName_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("Cannot write file", target_, errno);
  const bool ok = (mode_ == 0 || ::fchmod(fd, mode_) == 0) &&
                  (::fsync(fd) == 0 || errno == EINVAL);
  const int error = errno;
  ::close(fd);
  if (!ok) Fail("Cannot write file", target_, error);
}

void TOutputFileStream::Discard() noexcept {
  Abandon();
  if (!finished_ && !Direct()) ::unlink(tempName_.c_str());
  finished_ = true;  // nothing left to commit or remove
}

}  // namespace kvt
