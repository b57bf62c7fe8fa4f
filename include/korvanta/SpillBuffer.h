// A byte buffer for a document part that must wait for the end of the
// export before it can be written (a body behind tables known only at the
// end): in memory up to a limit, beyond it in an unnamed temporary file, so
// that memory stays bounded whatever the data. The bytes are the same either way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace kvt {

class TSpillBuffer {
 public:
  static constexpr std::size_t kDefaultLimit = 4u << 20;

  explicit TSpillBuffer(std::size_t limit = kDefaultLimit) : limit_(limit) {}
  ~TSpillBuffer();
  TSpillBuffer(const TSpillBuffer&) = delete;
  TSpillBuffer& operator=(const TSpillBuffer&) = delete;

  // Bytes held in memory before the buffer moves to a temporary file.
  void SetLimit(std::size_t limit) { limit_ = limit; }
  void Append(std::string_view bytes);
  // Empties the buffer and removes its temporary file.
  void Clear();
  std::uint64_t Size() const { return size_; }
  bool Spilled() const { return file_ != nullptr; }
  // Hands the bytes, in order, to Sink in pieces.
  void CopyTo(const std::function<void(std::string_view)>& sink);

 private:
  void Spill();

  std::size_t limit_;
  std::string memory_;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
};

}  // namespace kvt
