// Shared encoders: Base64 and little-endian packing. Every writer that needs
// one of these calls it here.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kvt {

// Base64 as RFC 4648 defines it, with padding and without line breaks.
std::string Base64Encode(std::string_view data);
void AppendBase64(std::string& out, std::string_view data);
// Decodes Base64, ignoring whitespace; raises EConvertError for other characters.
std::string Base64Decode(std::string_view text);

// Little-endian packing into a byte string.
inline void PutLE16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
inline void PutLE32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutLE64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutLEDouble(std::string& out, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  PutLE64(out, bits);
}
inline std::uint16_t GetLE16(const void* p) {
  auto* b = static_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
inline std::uint32_t GetLE32(const void* p) {
  auto* b = static_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
inline std::uint32_t GetBE32(const void* p) {
  auto* b = static_cast<const unsigned char*>(p);
  return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
         (static_cast<std::uint32_t>(b[2]) << 8) | static_cast<std::uint32_t>(b[3]);
}
inline std::uint16_t GetBE16(const void* p) {
  auto* b = static_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

}  // namespace kvt
