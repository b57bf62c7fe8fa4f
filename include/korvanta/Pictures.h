// Pictures held in graphic fields: recognising the format, its natural size,
// its file extension, and decoding to 24-bit RGB for writers that embed
// pixels (PDF images, device-independent bitmaps in RTF metafiles).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

enum TPictureFormat : std::uint8_t {
  pfUnknown,
  pfBMP,   // Windows bitmap ("BM"), also the bitmap stream of a graphic field
  pfWMF,   // Windows metafile, placeable or plain
  pfEMF,   // enhanced metafile
  pfICO,   // icon
  pfPNG,
  pfJPEG,
  pfGIF,
};

struct TPictureInfo {
  TPictureFormat Format = pfUnknown;
  int Width = 0;   // pixels, from the picture's own header (0 when unknown)
  int Height = 0;
};

// Recognises the picture in Data by its signature and reads its size.
TPictureInfo IdentifyPicture(std::string_view data);
// ".bmp", ".wmf", ".emf", ".ico", ".png", ".jpg", ".gif"; ".bin" for unknown data.
const char* PictureExtension(TPictureFormat format);

// A picture decoded to rows of 8-bit red, green, blue triples, top row first.
struct TRGBImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // Width * Height * 3 bytes
};

// Decodes BMP (1, 4, 8, 24 and 32 bits per pixel, uncompressed and RLE),
// PNG, JPEG, GIF (first frame) and icons (their largest image, transparent
// pixels white) to RGB; raises EConvertError for data it cannot decode
// (metafiles are not raster pictures here).
TRGBImage DecodePicture(std::string_view data);

// A picture as a 24-bit bottom-up device-independent bitmap: the
// BITMAPINFOHEADER followed by the pixel rows (no file header).
std::string EncodeDIB24(const TRGBImage& image);

}  // namespace kvt
