// The Windows metafile an RTF picture is embedded as: a placeable header,
// the metafile header, the window origin and extent, one META_STRETCHDIB
// record with the picture as a 24-bit device-independent bitmap, and the end
// record. All numbers are little-endian; sizes of records count 16-bit words.
// A metafile stored without placeable header gets one computed from its
// window extent.
#include "korvanta/Encoding.h"
#include "korvanta/KVT2RTF.h"

namespace kvt {

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint16_t kUnitsPerInch = 96;  // one unit per pixel on a 96-dpi screen
constexpr std::uint16_t kMemoryMetafile = 1;
constexpr std::uint16_t kHeaderWords = 9;
constexpr std::uint16_t kWmfVersion = 0x0300;

constexpr std::uint16_t META_EOF = 0x0000;
constexpr std::uint16_t META_SETWINDOWORG = 0x020B;
constexpr std::uint16_t META_SETWINDOWEXT = 0x020C;
constexpr std::uint16_t META_STRETCHDIB = 0x0F43;

constexpr std::uint32_t SRCCOPY = 0x00CC0020;
constexpr std::uint16_t DIB_RGB_COLORS = 0;

void PutS16(std::string& out, int v) { PutLE16(out, static_cast<std::uint16_t>(v)); }

void EmitRecordHead(std::string& out, std::uint32_t words, std::uint16_t function) {
  PutLE32(out, words);
  PutLE16(out, function);
}

void EmitPlaceableHeader(std::string& out, int width, int height) {
  std::string h;
  PutLE32(h, kPlaceableKey);
  PutLE16(h, 0);  // metafile handle
  PutS16(h, 0);   // bounds: left, top, right, bottom
  PutS16(h, 0);
  PutS16(h, width);
  PutS16(h, height);
  PutLE16(h, kUnitsPerInch);
  PutLE32(h, 0);  // reserved
  std::uint16_t checksum = 0;
  for (std::size_t i = 0; i < h.size(); i += 2) checksum ^= GetLE16(h.data() + i);
  PutLE16(h, checksum);
  out += h;
}

void EmitMetaHeader(std::string& out, std::uint32_t totalWords, std::uint32_t maxRecordWords) {
  PutLE16(out, kMemoryMetafile);
  PutLE16(out, kHeaderWords);
  PutLE16(out, kWmfVersion);
  PutLE32(out, totalWords);
  PutLE16(out, 0);  // objects
  PutLE32(out, maxRecordWords);
  PutLE16(out, 0);  // unused
}

void EmitSetWindowOrg(std::string& out, int x, int y) {
  EmitRecordHead(out, 5, META_SETWINDOWORG);
  PutS16(out, y);
  PutS16(out, x);
}

void EmitSetWindowExt(std::string& out, int width, int height) {
  EmitRecordHead(out, 5, META_SETWINDOWEXT);
  PutS16(out, height);
  PutS16(out, width);
}

// The whole bitmap stretched onto (0, 0, Width, Height).
void EmitStretchDIB(std::string& out, const std::string& dib, int width, int height) {
  EmitRecordHead(out, static_cast<std::uint32_t>(14 + dib.size() / 2), META_STRETCHDIB);
  PutLE32(out, SRCCOPY);
  PutLE16(out, DIB_RGB_COLORS);
  PutS16(out, height);  // source height, width, y, x
  PutS16(out, width);
  PutS16(out, 0);
  PutS16(out, 0);
  PutS16(out, height);  // destination height, width, y, x
  PutS16(out, width);
  PutS16(out, 0);
  PutS16(out, 0);
  out += dib;
}

void EmitEOF(std::string& out) { EmitRecordHead(out, 3, META_EOF); }

}  // namespace

std::string BuildPlaceableDIBMetafile(const TRGBImage& image) {
  if (image.Width <= 0 || image.Height <= 0 || image.Width > 32767 || image.Height > 32767)
    throw EConvertError("A picture of " + IntToStr(image.Width) + " x " + IntToStr(image.Height) +
                        " pixels cannot be drawn into a metafile");
  std::string dib = EncodeDIB24(image);
  if (dib.size() % 2) dib += '\0';  // records are whole words
  std::string records;
  EmitSetWindowOrg(records, 0, 0);
  EmitSetWindowExt(records, image.Width, image.Height);
  EmitStretchDIB(records, dib, image.Width, image.Height);
  const std::uint32_t stretchWords = static_cast<std::uint32_t>(14 + dib.size() / 2);
  EmitEOF(records);

  std::string out;
  out.reserve(22 + 18 + records.size());
  EmitPlaceableHeader(out, image.Width, image.Height);
  EmitMetaHeader(out, static_cast<std::uint32_t>(kHeaderWords + records.size() / 2),
                 stretchWords);
  out += records;
  return out;
}

std::string PlaceableMetafile(std::string_view plain, int width, int height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
    throw EConvertError("A metafile of " + IntToStr(width) + " x " + IntToStr(height) +
                        " pixels cannot be placed");
  std::string out;
  out.reserve(22 + plain.size());
  EmitPlaceableHeader(out, width, height);
  out += plain;
  return out;
}

}  // namespace kvt
