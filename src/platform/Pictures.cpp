// Pictures of graphic fields: format recognition by signature, natural sizes
// read from each format's own header, and decoding of the raster formats to
// 24-bit RGB. BMP and GIF are decoded here; PNG and JPEG go through libpng and
// libjpeg. Every read is bounds-checked: picture data comes from outside.
#include "korvanta/Pictures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "korvanta/Encoding.h"
#include "korvanta/SysUtils.h"

namespace kvt {

namespace {

// Larger pictures are refused rather than allocated (about 200 MB of RGB).
constexpr long long kMaxPixels = 1LL << 26;

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::uint16_t kMetaSetWindowExt = 0x020C;

// Header bytes are read as unsigned so that values from 0x80 up do not turn negative where char is
// signed.
const unsigned char* Bytes(std::string_view d) {
  return reinterpret_cast<const unsigned char*>(d.data());
}

std::int16_t S16(const unsigned char* p) { return static_cast<std::int16_t>(GetLE16(p)); }
std::int32_t S32(const unsigned char* p) { return static_cast<std::int32_t>(GetLE32(p)); }

// Being noreturn, it can end a function that has a result to return, as in DecodeGIF and
// DecodePicture.
[[noreturn]] void Fail(const std::string& what) {
  throw EConvertError("Cannot decode picture: " + what);
}

// Takes 64-bit values so that the product of two 32-bit sizes cannot overflow before it is
// compared. 8192 x 8192 is exactly the limit and still passes.
void CheckSize(long long width, long long height) {
  if (width <= 0 || height <= 0 || width * height > kMaxPixels)
    Fail("unsupported size " + std::to_string(width) + " x " + std::to_string(height));
}

// ------------------------------------------------------------ recognition

bool IsBMP(std::string_view d) { return d.size() >= 26 && d[0] == 'B' && d[1] == 'M'; }

// Relies on IsBMP having ensured 26 bytes, which covers the last field read here. The 12-byte
// header has 16-bit sizes, the larger ones 32-bit sizes. An unknown header leaves the size at 0 x
// 0.
TPictureInfo InfoBMP(std::string_view d) {
  const unsigned char* p = Bytes(d);
  TPictureInfo info{pfBMP, 0, 0};
  std::uint32_t hdr = GetLE32(p + 14);
  if (hdr == 12) {
    info.Width = S16(p + 18);
    info.Height = S16(p + 20);
  } else if (hdr >= 40 && d.size() >= 26) {
    info.Width = S32(p + 18);
    std::int32_t h = S32(p + 22);
    // A negative height only marks top-down rows, so its magnitude is the size. INT32_MIN has no
    // positive counterpart in 32 bits and is reported as 0.
    info.Height = h == INT32_MIN ? 0 : std::abs(h);
  }
  if (info.Width < 0) info.Width = 0;
  if (info.Height < 0) info.Height = 0;
  return info;
}

// The 22 bytes are the placeable header; the plain metafile starts right after it, which is why
// IdentifyPicture passes 22 as the start for the fallback scan.
bool IsPlaceableWMF(std::string_view d) { return d.size() >= 22 && GetLE32(d.data()) == kPlaceableKey; }

bool IsPlainWMF(std::string_view d) {
  if (d.size() < 18) return false;
  std::uint16_t type = GetLE16(d.data()), hdr = GetLE16(d.data() + 2),
                version = GetLE16(d.data() + 4);
  return (type == 1 || type == 2) && hdr == 9 && (version == 0x0300 || version == 0x0100);
}

// A plain metafile carries no size in its header; its window extent record
// is the nearest thing to one (logical units, which such files give in pixels).
TPictureInfo InfoPlainWMF(std::string_view d, std::size_t start) {
  TPictureInfo info{pfWMF, 0, 0};
  // Records follow the 18-byte header. Each begins with a 32-bit length in 16-bit words, then a
  // 16-bit function number, then its parameters.
  std::size_t pos = start + 18;
  while (pos + 6 <= d.size()) {
    std::uint32_t words = GetLE32(d.data() + pos);
    std::uint16_t func = GetLE16(d.data() + pos + 4);
    // A record's own length and function fields take 3 words, so a smaller length is invalid.
    // Stopping here also keeps a zero length from looping forever on the same position.
    if (words < 3 || func == 0) break;
    if (func == kMetaSetWindowExt && pos + 10 <= d.size()) {
      // The record stores the vertical extent before the horizontal one. Extents may be negative
      // to flip an axis, hence the absolute values.
      info.Height = std::abs(S16(Bytes(d) + pos + 6));
      info.Width = std::abs(S16(Bytes(d) + pos + 8));
      break;
    }
    // Compares in words against what is left, so the doubling below cannot carry the position past
    // the end of the data.
    if (words > (d.size() - pos) / 2) break;
    pos += static_cast<std::size_t>(words) * 2;
  }
  return info;
}

TPictureInfo InfoPlaceableWMF(std::string_view d) {
  const unsigned char* p = Bytes(d);
  TPictureInfo info{pfWMF, 0, 0};
  // The bounding box is stored as left, top, right, bottom in units of which the field at 14 gives
  // the number per inch. The size is converted to 96 pixels per inch: 2880 units at 1440 per inch
  // make 192 pixels. With zero units per inch the size stays 0 and the caller looks for a window
  // extent instead.
  int w = S16(p + 10) - S16(p + 6), h = S16(p + 12) - S16(p + 8);
  int inch = GetLE16(p + 14);
  if (inch > 0) {
    info.Width = std::abs(w) * 96 / inch;
    info.Height = std::abs(h) * 96 / inch;
  }
  return info;
}

// The 88 bytes cover all the header fields InfoEMF reads, the last being the 32-bit value at
// offset 84.
bool IsEMF(std::string_view d) {
  return d.size() >= 88 && GetLE32(d.data()) == 1 && GetLE32(d.data() + 40) == kEmfSignature;
}

TPictureInfo InfoEMF(std::string_view d) {
  const unsigned char* p = Bytes(d);
  TPictureInfo info{pfEMF, 0, 0};
  // The frame (hundredths of a millimetre) scaled by the reference device's
  // pixels per millimetre; the bounds rectangle when the device is not given.
  long long fw = static_cast<long long>(S32(p + 32)) - S32(p + 24);
  long long fh = static_cast<long long>(S32(p + 36)) - S32(p + 28);
  long long devX = S32(p + 72), devY = S32(p + 76), mmX = S32(p + 80), mmY = S32(p + 84);
  if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0 && fw > 0 && fh > 0) {
    // Adding half the divisor rounds to the nearest pixel. A frame of 2540 (25.4 mm) on a device
    // of 1920 pixels over 508 mm gives (2540 * 1920 + 25400) / 50800 = 96.
    info.Width = static_cast<int>((fw * devX + mmX * 50) / (mmX * 100));
    info.Height = static_cast<int>((fh * devY + mmY * 50) / (mmY * 100));
  } else {
    // The bounds include both edges, so 0 to 99 is 100 pixels wide.
    long long bw = static_cast<long long>(S32(p + 16)) - S32(p + 8) + 1;
    long long bh = static_cast<long long>(S32(p + 20)) - S32(p + 12) + 1;
    if (bw > 0 && bw < INT32_MAX && bh > 0 && bh < INT32_MAX) {
      info.Width = static_cast<int>(bw);
      info.Height = static_cast<int>(bh);
    }
  }
  return info;
}

bool IsICO(std::string_view d) {
  if (d.size() < 22 || GetLE16(d.data()) != 0 || GetLE16(d.data() + 2) != 1) return false;
  std::uint16_t count = GetLE16(d.data() + 4);
  // The directory is 6 bytes plus 16 for each image; checking it whole here lets InfoICO and
  // DecodeICO walk the entries without further tests.
  return count > 0 && d.size() >= 6 + 16u * count;
}

// An icon holds several images; its size is that of the largest.
TPictureInfo InfoICO(std::string_view d) {
  TPictureInfo info{pfICO, 0, 0};
  std::uint16_t count = GetLE16(d.data() + 4);
  for (std::uint16_t i = 0; i < count; ++i) {
    const unsigned char* e = Bytes(d) + 6 + 16 * i;
    // Width and height take one byte each, and 0 stands for 256.
    int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    if (w * h > info.Width * info.Height) {
      info.Width = w;
      info.Height = h;
    }
  }
  return info;
}

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPNG(std::string_view d) { return d.size() >= 8 && std::memcmp(d.data(), kPngSignature, 8) == 0; }

TPictureInfo InfoPNG(std::string_view d) {
  TPictureInfo info{pfPNG, 0, 0};
  // The IHDR chunk comes first in a PNG: after the 8-byte signature and a 4-byte length its name
  // is at 12, with the big-endian width and height at 16 and 20. If it is not there, the size
  // stays 0 x 0.
  if (d.size() >= 24 && std::memcmp(d.data() + 12, "IHDR", 4) == 0) {
    std::uint32_t w = GetBE32(d.data() + 16), h = GetBE32(d.data() + 20);
    if (w <= INT32_MAX && h <= INT32_MAX) {
      info.Width = static_cast<int>(w);
      info.Height = static_cast<int>(h);
    }
  }
  return info;
}

bool IsJPEG(std::string_view d) {
  return d.size() >= 3 && Bytes(d)[0] == 0xFF && Bytes(d)[1] == 0xD8 && Bytes(d)[2] == 0xFF;
}

// Walks the marker segments up to the first start-of-frame marker.
TPictureInfo InfoJPEG(std::string_view d) {
  TPictureInfo info{pfJPEG, 0, 0};
  const unsigned char* p = Bytes(d);
  // Skips the two-byte start-of-image marker that IsJPEG has matched.
  std::size_t pos = 2;
  while (pos + 4 <= d.size()) {
    if (p[pos] != 0xFF) break;
    unsigned char marker = p[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) break;  // end of image, start of scan
    std::uint16_t len = GetBE16(p + pos + 2);
    // C4, C8 and CC lie within the start-of-frame range but are not frame headers, so reading a
    // size from them would give nonsense.
    bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
               marker != 0xCC;
    if (sof) {
      // The height follows the marker (2 bytes), the length (2) and the sample precision (1); with
      // the width after it, 9 bytes are needed.
      if (pos + 9 <= d.size()) {
        info.Height = GetBE16(p + pos + 5);
        info.Width = GetBE16(p + pos + 7);
      }
      break;
    }
    if (len < 2) break;
    // The length counts its own two bytes but not the marker, hence the extra 2. A length below 2
    // is invalid and has ended the walk above.
    pos += 2 + len;
  }
  return info;
}

bool IsGIF(std::string_view d) {
  return d.size() >= 10 && (d.substr(0, 6) == "GIF87a" || d.substr(0, 6) == "GIF89a");
}

TPictureInfo InfoGIF(std::string_view d) {
  return {pfGIF, GetLE16(d.data() + 6), GetLE16(d.data() + 8)};
}

// ------------------------------------------------------------ BMP decoding

struct TBmpLayout {
  std::uint32_t offBits = 0;
  std::uint32_t headerSize = 0;
  // ReadBmpLayout leaves both positive and within kMaxPixels; the sign of the stored height
  // survives only in topDown.
  long long width = 0, height = 0;
  bool topDown = false;
  int bpp = 0;
  std::uint32_t compression = 0;
  std::vector<std::uint8_t> palette;  // RGB triples
  // Red, green and blue, filled only for kBiBitfields; otherwise DecodeBmpRows picks default
  // masks.
  std::uint32_t masks[3] = {0, 0, 0};
};

constexpr std::uint32_t kBiRGB = 0, kBiRLE8 = 1, kBiRLE4 = 2, kBiBitfields = 3;

// Turns either header form into one layout and throws if the header, size or colour table is
// unusable. It needs the 26 bytes that IsBMP checks. Pixel data is not checked here; that is left
// to the row and run-length decoders and DecodeBMP.
TBmpLayout ReadBmpLayout(std::string_view d) {
  const unsigned char* p = Bytes(d);
  TBmpLayout l;
  l.offBits = GetLE32(p + 10);
  l.headerSize = GetLE32(p + 14);
  std::size_t paletteAt = 14 + static_cast<std::size_t>(l.headerSize);
  std::size_t entrySize = 4, colours = 0;
  if (l.headerSize == 12) {
    l.width = S16(p + 18);
    l.height = S16(p + 20);
    l.bpp = GetLE16(p + 24);
    // Colour entries have 3 bytes after the 12-byte header and 4 after the others. The fourth byte
    // is ignored.
    entrySize = 3;
    if (l.bpp <= 8) colours = std::size_t{1} << l.bpp;
  } else if (l.headerSize >= 40 && l.headerSize <= 256 && d.size() >= 54) {
    l.width = S32(p + 18);
    l.height = S32(p + 22);
    l.bpp = GetLE16(p + 28);
    l.compression = GetLE32(p + 30);
    std::uint32_t used = GetLE32(p + 46);
    // A count of 0 means the full table for the depth, so 4 bits per pixel give 16 entries.
    if (l.bpp <= 8) colours = used ? used : (std::size_t{1} << l.bpp);
    if (l.compression == kBiBitfields) {
      // Masks follow a 40-byte header and are part of the larger ones.
      std::size_t at = 54;
      if (d.size() < at + 12) Fail("truncated bitmap header");
      for (int i = 0; i < 3; ++i) l.masks[i] = GetLE32(p + at + 4 * i);
      // After a 40-byte header the three masks stand between header and colour table and push the
      // table back by 12 bytes. Larger headers already include them in headerSize.
      if (l.headerSize == 40) paletteAt += 12;
    }
  } else {
    Fail("unknown bitmap header");
  }
  if (l.height < 0) {
    l.topDown = true;
    l.height = -l.height;
  }
  // Must follow the sign change above, since it refuses negative heights, and comes before
  // DecodeBMP allocates the pixels.
  CheckSize(l.width, l.height);
  if (colours > 256) colours = 256;
  if (colours) {
    if (paletteAt + colours * entrySize > d.size()) Fail("truncated colour table");
    for (std::size_t i = 0; i < colours; ++i) {
      const unsigned char* e = p + paletteAt + i * entrySize;
      // Entries are stored blue, green, red and are turned into RGB order here, so PutIndex can
      // copy them as they are.
      l.palette.insert(l.palette.end(), {e[2], e[1], e[0]});
    }
  }
  return l;
}

// Pixels outside the image are dropped silently. The run-length decoder depends on this, as its
// runs and jumps may pass the right or top edge. An index beyond the palette leaves the pixel as
// it was, black from the initial fill.
void PutIndex(TRGBImage& img, const TBmpLayout& l, long long x, long long row, unsigned index) {
  if (x < 0 || x >= img.Width || row < 0 || row >= img.Height) return;
  std::size_t at = (static_cast<std::size_t>(row) * img.Width + static_cast<std::size_t>(x)) * 3;
  if (index * 3 + 2 < l.palette.size())
    std::memcpy(&img.Pixels[at], &l.palette[index * 3], 3);
}

// Expands a channel under Mask to 8 bits.
std::uint8_t MaskedChannel(std::uint32_t value, std::uint32_t mask) {
  // Without this test a zero mask would keep the search for the lowest set bit from ending.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  std::uint32_t m = mask >> shift, v = (value & mask) >> shift;
  // Scales by the largest value the mask can hold. For 0x7C00 that is 31, so 31 becomes 255 and 16
  // becomes 16 * 255 / 31 = 131.
  return static_cast<std::uint8_t>(v * 255 / m);
}

void DecodeBmpRows(std::string_view d, const TBmpLayout& l, TRGBImage& img) {
  const unsigned char* p = Bytes(d);
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) /
  // 32 * 4 = 16 bytes.
  std::size_t stride = ((static_cast<std::size_t>(l.width) * l.bpp + 31) / 32) * 4;
  // The first test must come first, because the subtraction in the second would wrap around if
  // offBits were past the end.
  if (l.offBits > d.size() || stride * static_cast<std::size_t>(l.height) > d.size() - l.offBits)
    Fail("truncated bitmap data");
  std::uint32_t masks[3] = {l.masks[0], l.masks[1], l.masks[2]};
  if (l.compression != kBiBitfields) {
    if (l.bpp == 16) {
      // 16-bit pixels without masks of their own have 5 bits per channel with the top bit unused.
      masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF;
    }
  }
  for (long long y = 0; y < l.height; ++y) {
    const unsigned char* src = p + l.offBits + stride * static_cast<std::size_t>(y);
    // Output rows run from the top, while rows in the file run from the bottom unless topDown is
    // set.
    long long row = l.topDown ? y : l.height - 1 - y;
    std::uint8_t* dst = &img.Pixels[static_cast<std::size_t>(row) * img.Width * 3];
    for (long long x = 0; x < l.width; ++x, dst += 3) {
      switch (l.bpp) {
        case 1: case 4: case 8: {
          long long bit = x * l.bpp;
          // The leftmost pixel is in the highest bits of a byte. At 4 bits, x = 0 shifts by 4 and
          // takes the high half, x = 1 shifts by 0 and takes the low half.
          unsigned v = src[bit / 8] >> (8 - l.bpp - bit % 8) & ((1u << l.bpp) - 1);
          PutIndex(img, l, x, row, v);
          break;
        }
        case 24:
          dst[0] = src[x * 3 + 2]; dst[1] = src[x * 3 + 1]; dst[2] = src[x * 3];
          break;
        case 16: case 32: {
          std::uint32_t v = l.bpp == 16 ? GetLE16(src + x * 2) : GetLE32(src + x * 4);
          for (int c = 0; c < 3; ++c) dst[c] = MaskedChannel(v, masks[c]);
          break;
        }
      }
    }
  }
}

// Run-length encoded 8- and 4-bit bitmaps (always bottom-up).
void DecodeBmpRLE(std::string_view d, const TBmpLayout& l, TRGBImage& img) {
  const unsigned char* p = Bytes(d);
  std::size_t pos = l.offBits, end = d.size();
  long long x = 0, y = 0;  // y counts from the bottom row
  bool four = l.compression == kBiRLE4;
  // Advances x even when PutIndex drops the pixel, so an overlong run does not shift what follows.
  // It wraps to no new row; only an end-of-line code or a jump changes y.
  auto put = [&](unsigned index) { PutIndex(img, l, x++, l.height - 1 - y, index); };
  // Data that ends early is accepted between codes; rows not reached stay black.
  while (pos + 2 <= end && y < l.height) {
    unsigned count = p[pos], code = p[pos + 1];
    pos += 2;
    if (count) {
      // Repeats one byte's colour. In the 4-bit form its halves alternate, high half first: count
      // 5 with code 0x1A gives 1, 10, 1, 10, 1.
      for (unsigned i = 0; i < count; ++i)
        put(four ? (i % 2 ? code & 0x0F : code >> 4) : code);
    } else if (code == 0) {
      x = 0;
      ++y;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      if (pos + 2 > end) break;
      // Moves right and up without drawing; the pixels passed over keep the black of the initial
      // fill.
      x += p[pos];
      y += p[pos + 1];
      pos += 2;
    } else {
      // A literal run of code pixels, 3 or more since the smaller codes are handled above. Five
      // 4-bit pixels take (5 + 1) / 2 = 3 bytes, and the position then moves on by 4.
      std::size_t bytes = four ? (code + 1) / 2 : code;
      if (pos + bytes > end) Fail("truncated run-length data");
      for (unsigned i = 0; i < code; ++i)
        put(four ? (i % 2 ? p[pos + i / 2] & 0x0F : p[pos + i / 2] >> 4) : p[pos + i]);
      pos += (bytes + 1) & ~std::size_t{1};  // runs are word aligned
    }
  }
}

TRGBImage DecodeBMP(std::string_view d) {
  TBmpLayout l = ReadBmpLayout(d);
  TRGBImage img;
  img.Width = static_cast<int>(l.width);
  img.Height = static_cast<int>(l.height);
  // Zero means black, which is what remains wherever the decoders write nothing. The size has
  // passed CheckSize in ReadBmpLayout, so the int conversions above lose nothing.
  img.Pixels.assign(static_cast<std::size_t>(img.Width) * img.Height * 3, 0);
  bool rle = l.compression == kBiRLE8 || l.compression == kBiRLE4;
  if (rle) {
    // Each run-length form fits one depth only, and DecodeBmpRLE places its rows from the bottom,
    // so a top-down bitmap is refused.
    if ((l.compression == kBiRLE8 && l.bpp != 8) || (l.compression == kBiRLE4 && l.bpp != 4) ||
        l.topDown)
      Fail("inconsistent run-length bitmap");
    if (l.offBits > d.size()) Fail("truncated bitmap data");
    DecodeBmpRLE(d, l, img);
    return img;
  }
  bool known = l.bpp == 1 || l.bpp == 4 || l.bpp == 8 || l.bpp == 16 || l.bpp == 24 || l.bpp == 32;
  if (!known || (l.compression != kBiRGB && l.compression != kBiBitfields) ||
      (l.compression == kBiBitfields && l.bpp != 16 && l.bpp != 32))
    Fail("unsupported bitmap of " + std::to_string(l.bpp) + " bits, compression " +
         std::to_string(l.compression));
  if (l.bpp <= 8 && l.palette.empty()) Fail("bitmap without colour table");
  DecodeBmpRows(d, l, img);
  return img;
}

// ------------------------------------------------------------ icon decoding

TRGBImage DecodePNG(std::string_view d);

// An icon's largest image: a PNG, or a bitmap without file header whose
// height counts the colour rows and the 1-bit transparency mask after them.
// The colour rows are decoded as a bitmap; transparent pixels become white.
TRGBImage DecodeICO(std::string_view d) {
  std::uint16_t count = GetLE16(d.data() + 4);
  std::uint32_t bestOffset = 0, bestSize = 0;
  long long bestArea = -1;
  for (std::uint16_t i = 0; i < count; ++i) {
    const unsigned char* e = Bytes(d) + 6 + 16 * i;
    long long area = static_cast<long long>(e[0] ? e[0] : 256) * (e[1] ? e[1] : 256);
    // The strict comparison keeps the first of several images of equal size, as InfoICO does, so
    // the size reported and the image decoded belong to the same entry.
    if (area > bestArea) {
      bestArea = area;
      bestSize = GetLE32(e + 8);
      bestOffset = GetLE32(e + 12);
    }
  }
  // Subtracting rather than adding offset and size avoids overflow, since both come straight from
  // the file.
  if (bestOffset > d.size() || bestSize > d.size() - bestOffset) Fail("truncated icon image");
  std::string_view image = d.substr(bestOffset, bestSize);
  if (IsPNG(image)) return DecodePNG(image);
  if (image.size() < 40 || GetLE32(image.data()) < 40) Fail("unknown icon image header");
  const unsigned char* p = Bytes(image);
  std::uint32_t headerSize = GetLE32(p);
  // The stored height covers colour rows and mask rows, so 64 means an image 32 pixels high.
  long long width = S32(p + 4), height = S32(p + 8) / 2;
  int bpp = GetLE16(p + 14);
  std::uint32_t used = GetLE32(p + 32);
  std::size_t colours = bpp <= 8 ? (used ? used : std::size_t{1} << bpp) : 0;
  CheckSize(width, height);
  // The colour rows as a bitmap file of the real height.
  std::string bmp = "BM";
  // 14 bytes of file header, the image's own header and a 4-byte entry for each colour come before
  // the pixels.
  std::size_t offBits = 14 + headerSize + colours * 4;
  PutLE32(bmp, static_cast<std::uint32_t>(14 + image.size()));
  PutLE32(bmp, 0);
  PutLE32(bmp, static_cast<std::uint32_t>(offBits));
  // The mask rows are appended too. DecodeBmpRows requires only that the colour rows fit, so the
  // extra bytes do no harm, and the mask is read from this same buffer below.
  bmp.append(image);
  std::string halved;
  PutLE32(halved, static_cast<std::uint32_t>(height));
  // The height is at offset 8 of the image header, which now starts at 14. It is replaced by the
  // halved value so that the mask is not decoded as colour rows.
  bmp.replace(14 + 8, 4, halved);
  TRGBImage img = DecodeBMP(bmp);
  std::size_t stride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
  // The mask has one bit per pixel, with rows padded to 4 bytes like the colour rows: 48 pixels
  // need 8 bytes, not 6.
  std::size_t maskStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
  std::size_t maskAt = offBits + stride * static_cast<std::size_t>(height);
  if (maskAt + maskStride * static_cast<std::size_t>(height) > bmp.size()) return img;  // no mask
  for (long long y = 0; y < height; ++y) {
    const unsigned char* row = Bytes(bmp) + maskAt + maskStride * static_cast<std::size_t>(y);
    // Mask rows run bottom-up as well, so row y of the mask belongs to image row height - 1 - y. A
    // set bit, highest bit first, marks a transparent pixel.
    std::uint8_t* dst = &img.Pixels[static_cast<std::size_t>(height - 1 - y) * img.Width * 3];
    for (long long x = 0; x < width; ++x)
      if (row[x / 8] & (0x80 >> (x % 8))) std::memset(dst + x * 3, 0xFF, 3);
  }
  return img;
}

// ------------------------------------------------------------ PNG decoding

TRGBImage DecodePNG(std::string_view d) {
  png_image image;
  // libpng's simplified interface expects a zeroed structure with only the version set before
  // reading begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, d.data(), d.size()))
    Fail(std::string("PNG: ") + image.message);
  if (image.width == 0 || image.height == 0 ||
      static_cast<long long>(image.width) * image.height > kMaxPixels) {
    // libpng's state must be released before CheckSize throws. The test above repeats CheckSize's
    // conditions, so the call does not return here.
    png_image_free(&image);
    CheckSize(image.width, image.height);
  }
  image.format = PNG_FORMAT_RGB;  // transparency is laid over white
  TRGBImage img;
  img.Width = static_cast<int>(image.width);
  img.Height = static_cast<int>(image.height);
  // PNG_IMAGE_SIZE depends on the format, so this must follow its assignment. RGB gives three
  // bytes per pixel without row padding, the layout that TRGBImage uses throughout.
  img.Pixels.resize(PNG_IMAGE_SIZE(image));
  png_color white{255, 255, 255};
  // Finishing releases libpng's state on success and on failure alike, so no png_image_free is
  // needed before throwing. The stride of 0 asks for tightly packed rows.
  if (!png_image_finish_read(&image, &white, img.Pixels.data(), 0, nullptr))
    Fail(std::string("PNG: ") + image.message);
  return img;
}

// ------------------------------------------------------------ JPEG decoding

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to DecodeJPEG, whose frame holds only trivially destructible
// objects created after the jump point.
struct TJpegError {
  // Must stay the first member: libjpeg knows only the address of mgr, and JpegErrorExit casts
  // that address back to the whole structure.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Replaces libjpeg's default handler, which can print warnings to standard error.
void JpegSilence(j_common_ptr, int) {}

// Returns false with Err.message set on failure; Out is declared by the caller.
bool RunJpeg(std::string_view d, TRGBImage& out, TJpegError& err) {
  jpeg_decompress_struct cinfo;
  // Zeroing lets jpeg_destroy_decompress run even if creation itself fails, since it then finds no
  // memory manager to release.
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegSilence;
  // Must be set before the first libjpeg call that can fail. A later longjmp arrives here with a
  // nonzero value, and the decoder is released before false is returned.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, Bytes(d), static_cast<unsigned long>(d.size()));
  jpeg_read_header(&cinfo, TRUE);
  // libjpeg turns YCCK into CMYK but does not turn either into RGB, so four-channel pictures are
  // read as CMYK and converted in the row loop.
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (static_cast<long long>(cinfo.output_width) * cinfo.output_height > kMaxPixels) {
    // Uses the same message buffer as libjpeg's errors, so DecodeJPEG reports both kinds of
    // failure in one way.
    std::snprintf(err.message, sizeof err.message, "unsupported size %u x %u",
                  cinfo.output_width, cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  out.Width = static_cast<int>(cinfo.output_width);
  out.Height = static_cast<int>(cinfo.output_height);
  // The image belongs to DecodeJPEG's frame, so a longjmp from a later read does not skip its
  // destructor.
  out.Pixels.resize(static_cast<std::size_t>(out.Width) * out.Height * 3);
  std::size_t comps = static_cast<std::size_t>(cinfo.output_components);
  // The row buffer is allocated by libjpeg from its own pool, freed on destroy.
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * cinfo.output_components, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Taken before the read because jpeg_read_scanlines advances output_scanline.
    std::size_t y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, row, 1);
    std::uint8_t* dst = &out.Pixels[y * out.Width * 3];
    for (std::size_t x = 0; x < cinfo.output_width; ++x) {
      const JSAMPLE* s = row[0] + x * comps;
      // Each colour sample is dimmed by the black sample, both already inverted: 200 with 128
      // gives 200 * 128 / 255 = 100.
      if (cmyk) {
        // Adobe writes CMYK inverted: the samples are already 255 - ink.
        for (int c = 0; c < 3; ++c) dst[x * 3 + c] = static_cast<std::uint8_t>(s[c] * s[3] / 255);
      } else {
        std::memcpy(dst + x * 3, s, 3);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

TRGBImage DecodeJPEG(std::string_view d) {
  TRGBImage img;
  TJpegError err;
  std::memset(&err, 0, sizeof err);
  if (!RunJpeg(d, img, err)) Fail(std::string("JPEG: ") + err.message);
  return img;
}

// ------------------------------------------------------------ GIF decoding

// Reads the data sub-blocks that follow Pos into one buffer.
std::string ReadSubBlocks(std::string_view d, std::size_t& pos) {
  // Each sub-block is a length byte and up to 255 bytes of data; a zero length ends the chain. The
  // position is left just after that zero, where the next GIF block starts.
  std::string out;
  while (true) {
    if (pos >= d.size()) Fail("truncated GIF");
    std::size_t n = Bytes(d)[pos++];
    if (!n) return out;
    if (pos + n > d.size()) Fail("truncated GIF");
    out.append(d.substr(pos, n));
    pos += n;
  }
}

// Variable-length-code LZW as GIF uses it: codes packed from the least
// significant bit, a clear code, an end code and a 12-bit code limit.
std::vector<std::uint8_t> DecodeLZW(std::string_view data, int minCodeSize, std::size_t wanted) {
  // The upper limit keeps the first code length, one bit more than this, within 12 bits.
  if (minCodeSize < 2 || minCodeSize > 11) Fail("bad GIF code size");
  // With a minimum size of 2, codes 0 to 3 are plain values, 4 clears, 5 ends and 6 is the first
  // free entry. Reading starts with 3-bit codes.
  const int clear = 1 << minCodeSize, endCode = clear + 1;
  std::vector<std::uint16_t> prefix(4096);
  // The stack has one place more than the table, for the extra value pushed when a code names the
  // entry still being built.
  std::vector<std::uint8_t> suffix(4096), stack(4097);
  for (int i = 0; i < clear; ++i) suffix[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> out;
  out.reserve(wanted);
  int codeSize = minCodeSize + 1, next = clear + 2, prev = -1;
  std::uint8_t first = 0;
  std::uint32_t bits = 0;
  int nbits = 0;
  std::size_t pos = 0;
  while (out.size() < wanted) {
    // Fewer than 12 bits are held when a byte is added, so the 32-bit buffer cannot overflow.
    while (nbits < codeSize && pos < data.size()) {
      bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[pos++])) << nbits;
      nbits += 8;
    }
    if (nbits < codeSize) break;  // data ran out: keep what was decoded
    int code = static_cast<int>(bits & ((1u << codeSize) - 1));
    bits >>= codeSize;
    nbits -= codeSize;
    if (code == clear) {
      codeSize = minCodeSize + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == endCode) break;
    // The first code after a clear has no predecessor, so it must be a plain value and adds no
    // table entry.
    if (prev < 0) {
      if (code >= clear) Fail("bad GIF data");
      out.push_back(static_cast<std::uint8_t>(code));
      prev = code;
      first = static_cast<std::uint8_t>(code);
      continue;
    }
    int cur = code, sp = 0;
    if (code > next || (code == next && next >= 4096)) Fail("bad GIF data");
    // The code names the entry about to be created: the previous string plus its own first value.
    // After a clear and code 1, code 6 at minimum size 2 outputs 1, 1 and stores entry 6 as 1
    // followed by 1.
    if (code == next) {
      stack[sp++] = first;
      cur = prev;
    }
    // Follows the chain from the last value to the first, so the stack is needed to reverse it.
    // Every entry points to an earlier code, which makes the chain end at a plain value.
    while (cur >= clear) {
      stack[sp++] = suffix[cur];
      cur = prefix[cur];
    }
    stack[sp++] = suffix[cur];
    first = suffix[cur];
    while (sp > 0) out.push_back(stack[--sp]);
    // Once 4096 entries exist the table is frozen and codes stay at 12 bits until a clear code
    // resets both.
    if (next < 4096) {
      prefix[next] = static_cast<std::uint16_t>(prev);
      suffix[next] = first;
      ++next;
      // Codes grow by a bit as soon as the next free entry no longer fits: when next reaches 8,
      // 3-bit codes become 4-bit codes.
      if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
    }
    prev = code;
  }
  // The last string may run past the requested number of pixels. DecodeGIF depends on the cut, as
  // it looks up a row for each value returned.
  if (out.size() > wanted) out.resize(wanted);
  return out;
}

std::vector<std::uint8_t> ReadColourTable(std::string_view d, std::size_t& pos, unsigned flags) {
  // The low three bits give the table size as a power of two: 0 means 2 colours in 6 bytes, 7
  // means 256 colours in 768 bytes.
  std::size_t n = std::size_t{3} << ((flags & 7) + 1);
  if (pos + n > d.size()) Fail("truncated GIF colour table");
  std::vector<std::uint8_t> table(Bytes(d) + pos, Bytes(d) + pos + n);
  pos += n;
  return table;
}

// First frame on a canvas of the logical screen size; transparent and
// uncovered pixels are white.
TRGBImage DecodeGIF(std::string_view d) {
  const unsigned char* p = Bytes(d);
  // IsGIF ensures only 10 bytes, but the signature and the logical screen descriptor take 13.
  if (d.size() < 13) Fail("truncated GIF");
  TRGBImage img;
  img.Width = GetLE16(p + 6);
  img.Height = GetLE16(p + 8);
  CheckSize(img.Width, img.Height);
  img.Pixels.assign(static_cast<std::size_t>(img.Width) * img.Height * 3, 255);
  std::size_t pos = 13;
  std::vector<std::uint8_t> global;
  if (p[10] & 0x80) global = ReadColourTable(d, pos, p[10]);
  int transparent = -1;
  while (pos < d.size()) {
    unsigned char kind = p[pos++];
    if (kind == 0x3B) break;
    if (kind == 0x21) {
      if (pos >= d.size()) Fail("truncated GIF");
      unsigned char label = p[pos++];
      std::string block = ReadSubBlocks(d, pos);
      // The graphic control extension precedes its frame. Bit 0 of its first byte tells whether
      // the index in its fourth byte is to be treated as transparent.
      if (label == 0xF9 && block.size() >= 4 && (block[0] & 1))
        transparent = static_cast<unsigned char>(block[3]);
      continue;
    }
    if (kind != 0x2C) Fail("bad GIF block");
    if (pos + 9 > d.size()) Fail("truncated GIF");
    int left = GetLE16(p + pos), top = GetLE16(p + pos + 2);
    int w = GetLE16(p + pos + 4), h = GetLE16(p + pos + 6);
    unsigned flags = p[pos + 8];
    pos += 9;
    // A local colour table replaces the global one entirely. If there is neither, no pixel finds a
    // colour and the canvas stays white.
    std::vector<std::uint8_t> table = (flags & 0x80) ? ReadColourTable(d, pos, flags) : global;
    if (pos >= d.size()) Fail("truncated GIF");
    int minCode = p[pos++];
    std::string data = ReadSubBlocks(d, pos);
    std::size_t count = static_cast<std::size_t>(w) * h;
    std::vector<std::uint8_t> idx = DecodeLZW(data, minCode, count);
    // Interlaced frames store rows in four passes.
    std::vector<int> rows;
    rows.reserve(h);
    if (flags & 0x40) {
      // For a height of 10 the four passes give rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int r = start[pass]; r < h; r += step[pass]) rows.push_back(r);
    } else {
      for (int r = 0; r < h; ++r) rows.push_back(r);
    }
    for (std::size_t i = 0; i < idx.size(); ++i) {
      // A frame of zero width or height asks for no pixels, so the loop does not run and the
      // division by w is not reached. Data that ended early simply gives fewer values, and the
      // rest stays white.
      int r = rows[i / w], c = static_cast<int>(i % w);
      int x = left + c, y = top + r;
      unsigned v = idx[i];
      // The frame may reach beyond the logical screen; those pixels are skipped rather than
      // wrapped into the next row.
      if (x >= img.Width || y >= img.Height || static_cast<int>(v) == transparent) continue;
      if (v * 3 + 2 >= table.size()) continue;
      std::memcpy(&img.Pixels[(static_cast<std::size_t>(y) * img.Width + x) * 3], &table[v * 3], 3);
    }
    return img;
  }
  Fail("GIF without a frame");
}

}  // namespace

// Each size reader relies on the length checked by its own test, so the two must stay paired. A
// recognised format may still come back with size 0 x 0 when its header gives no usable size.
TPictureInfo IdentifyPicture(std::string_view data) {
  if (IsBMP(data)) return InfoBMP(data);
  if (IsPNG(data)) return InfoPNG(data);
  if (IsJPEG(data)) return InfoJPEG(data);
  if (IsGIF(data)) return InfoGIF(data);
  if (IsPlaceableWMF(data)) {
    TPictureInfo info = InfoPlaceableWMF(data);
    // The 22-byte placeable header gave no usable size, so the window extent of the metafile
    // behind it is tried.
    if (!info.Width || !info.Height) info = InfoPlainWMF(data, 22);
    return info;
  }
  if (IsEMF(data)) return InfoEMF(data);
  if (IsPlainWMF(data)) return InfoPlainWMF(data, 0);
  if (IsICO(data)) return InfoICO(data);
  return {};
}

const char* PictureExtension(TPictureFormat format) {
  switch (format) {
    case pfBMP: return ".bmp";
    case pfWMF: return ".wmf";
    case pfEMF: return ".emf";
    case pfICO: return ".ico";
    case pfPNG: return ".png";
    case pfJPEG: return ".jpg";
    case pfGIF: return ".gif";
    case pfUnknown: break;
  }
  return ".bin";
}

// Identifying first also establishes the minimum lengths that the decoders assume. Metafiles are
// recognised but hold drawing commands rather than pixels, so they end in EConvertError, as does
// unknown data.
TRGBImage DecodePicture(std::string_view data) {
  switch (IdentifyPicture(data).Format) {
    case pfBMP: return DecodeBMP(data);
    case pfPNG: return DecodePNG(data);
    case pfJPEG: return DecodeJPEG(data);
    case pfGIF: return DecodeGIF(data);
    case pfWMF: case pfEMF: Fail("a metafile is not a raster picture");
    case pfICO: return DecodeICO(data);
    case pfUnknown: break;
  }
  Fail("unknown picture format");
}

// Builds a 40-byte bitmap header followed by the pixels, without the 14-byte "BM" file header. The
// size check comes first because the loops below index Pixels purely by width and height.
std::string EncodeDIB24(const TRGBImage& image) {
  if (image.Width <= 0 || image.Height <= 0 ||
      image.Pixels.size() != static_cast<std::size_t>(image.Width) * image.Height * 3)
    throw EConvertError("Cannot encode picture: pixel data does not match its size");
  // Rounds the row up to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
  std::size_t stride = (static_cast<std::size_t>(image.Width) * 3 + 3) & ~std::size_t{3};
  std::string out;
  out.reserve(40 + stride * image.Height);
  PutLE32(out, 40);
  PutLE32(out, static_cast<std::uint32_t>(image.Width));
  PutLE32(out, static_cast<std::uint32_t>(image.Height));
  PutLE16(out, 1);   // planes
  PutLE16(out, 24);  // bits per pixel
  PutLE32(out, 0);   // uncompressed
  PutLE32(out, static_cast<std::uint32_t>(stride * image.Height));
  PutLE32(out, 3780);  // 96 dots per inch, in pixels per metre
  PutLE32(out, 3780);
  PutLE32(out, 0);  // colours used
  PutLE32(out, 0);  // important colours
  // A positive height in the header means bottom-up rows, so the last image row is written first,
  // with each pixel turned from RGB to blue, green, red.
  for (int y = image.Height - 1; y >= 0; --y) {
    const std::uint8_t* row = &image.Pixels[static_cast<std::size_t>(y) * image.Width * 3];
    for (int x = 0; x < image.Width; ++x) {
      out += static_cast<char>(row[x * 3 + 2]);
      out += static_cast<char>(row[x * 3 + 1]);
      out += static_cast<char>(row[x * 3]);
    }
    out.append(stride - static_cast<std::size_t>(image.Width) * 3, '\0');
  }
  return out;
}

}  // namespace kvt
