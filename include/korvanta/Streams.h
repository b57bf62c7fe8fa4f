// Byte streams: the sinks and sources writers and readers work on.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <string_view>

#include "korvanta/Classes.h"

namespace kvt {

enum TSeekOrigin : std::uint8_t { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
  KVT_CLASS_INFO
 public:
  // Read returns the number of bytes read (fewer at the end of the data).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Write writes all bytes or raises EFileError.
  virtual void Write(const void* buffer, std::size_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual std::int64_t Size() const = 0;
  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t pos) { Seek(pos, soBeginning); }

  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  void WriteByte(std::uint8_t b) { Write(&b, 1); }
  // Reads exactly Count bytes or raises EFileError.
  void ReadBuffer(void* buffer, std::size_t count);
  // Copies Count bytes (all the rest when 0) from Source at its position.
  void CopyFrom(TStream& source, std::int64_t count);
  // Whether this stream is a file on disk (writers force file data to disk
  // from time to time; memory streams have nothing to force).
  virtual bool IsFileStream() const { return false; }
  // Hands buffered data to the operating system and forces it to disk.
  virtual void FlushToDisk() {}
  // Whether the stream can go back to rewrite what it wrote (a pipe or a
  // terminal cannot).
  virtual bool CanSeek() const { return true; }
};

// A growable block of memory.
class TMemoryStream : public TStream {
  KVT_CLASS_INFO
 public:
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  using TStream::Write;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
  void Clear() {
    data_.clear();
    pos_ = 0;
  }
  const std::string& Data() const { return data_; }
  std::string& Data() { return data_; }
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

enum TFileMode : std::uint8_t {
  fmCreate,     // create the file, replacing an existing one
  fmOpenRead,   // open an existing file for reading
  fmOpenWrite,  // open an existing file for writing, positioned at its start
  fmAppend,     // open an existing file for writing, positioned at its end
  fmOpenReadWrite,
};

// A file, buffered in user space: writers emit many small strings.
class TFileStream : public TStream {
  KVT_CLASS_INFO
 public:
  // Raises EFileError with the system's reason when the file cannot be opened.
  TFileStream(const std::string& fileName, TFileMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  using TStream::Write;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() const override;
  bool IsFileStream() const override { return true; }
  // Hands the buffered data to the operating system and starts forcing the
  // file to disk in the background; the export goes on meanwhile. The next
  // call, Flush and the destructor wait for it, so a file is never closed
  // before its last forcing has ended. A failed forcing raises EFileError
  // from the next call or from Flush.
  void FlushToDisk() override;
  // Hands buffered data to the operating system (no forcing to disk) and
  // waits for a forcing to disk still under way.
  void Flush();
  // Flushes and closes the file, raising EFileError when its data could not
  // all be written (the destructor cannot report that). Later calls do nothing.
  virtual void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool CanSeek() const override { return seekable_; }
  const std::string& FileName() const { return fileName_; }

 protected:
  // Adopts a descriptor opened elsewhere; it is closed at the end only when Owns.
  TFileStream(int handle, const std::string& name, bool owns);
  int Handle() const { return fd_; }
  // Closes the file without writing what is still buffered.
  void Abandon() noexcept;

 private:
  void Adopt(int handle);
  void FlushWrite();
  void DropReadBuffer();
  void WaitForDisk();

  std::string fileName_;
  int fd_ = -1;
  bool ownsHandle_ = true;
  bool seekable_ = true;  // a regular file or a block device
  bool pipe_ = false;     // a pipe or socket: a reader that went away is EPIPE
  std::string buf_;          // pending output
  std::string rbuf_;         // read-ahead
  std::size_t rpos_ = 0;     // position within rbuf_
  std::future<int> forcing_;  // the fdatasync under way: 0 or its errno
  static constexpr std::size_t kBufferSize = 1 << 16;
};

// A stream over a descriptor the process already has (standard output),
// buffered like a file: flushed at the end, never closed here. Writing to a
// pipe needs no seeking, so the text writers can stream through one.
class THandleStream : public TFileStream {
  KVT_CLASS_INFO
 public:
  THandleStream(int handle, const std::string& name) : TFileStream(handle, name, false) {}
};

// Whole-file helpers.
std::string ReadFileBytes(const std::string& fileName);  // raises EFileError
// Replaces the file whole (see TOutputFileStream): on an error it stays as it was.
void WriteFileBytes(const std::string& fileName, std::string_view bytes);

}  // namespace kvt
