/*
 * Builds small picture files in memory and checks that they are identified and decoded correctly.
 * Bitmaps, icons and metafiles are put together byte by byte, PNG and JPEG data come from libpng
 * and libjpeg, and the GIF is stored as hex text. The tests pass these bytes to IdentifyPicture
 * for format and size or to DecodePicture for pixels, and compare pixels as tightly packed RGB
 * with the top row first. Most pictures share one set of six pixels, so a change to it affects the
 * palette, the row builder and the hand-written run-length data as well.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "korvanta/Encoding.h"
#include "korvanta/Pictures.h"
#include "korvanta/SysUtils.h"

using namespace kvt;

namespace {

// A 2 x 3 picture (two columns, three rows), top row first.
const std::vector<std::uint8_t> kPixels = {
    255, 0,   0,   0,   255, 0,    // red, green
    0,   0,   255, 255, 255, 255,  // blue, white
    0,   0,   0,   128, 64,  32,   // black, brown
};
// The same picture as indexes into kPalette (RGB).
const std::vector<unsigned> kIndexes = {0, 1, 2, 3, 4, 5};
// Six RGB triples in the same order as the pixels, so index i yields pixel i.
const std::vector<std::uint8_t> kPalette = {255, 0, 0, 0,   255, 0,  0,  0, 255,
                                            255, 255, 255, 0, 0, 0, 128, 64, 32};

TRGBImage Expected() { return {2, 3, kPixels}; }

// A bitmap file: file header, 40-byte info header, colour table, pixel data.
std::string MakeBMP(int bpp, std::uint32_t compression, const std::string& bits,
                    int height = 3, bool palette = true) {
  // The info header is built first, because the file header written later needs its length.
  std::string info;
  PutLE32(info, 40);
  PutLE32(info, 2);
  // A negative height wraps to its two's complement form: -3 is stored as 0xFFFFFFFD, which the
  // format reads as rows stored top first.
  PutLE32(info, static_cast<std::uint32_t>(height));
  PutLE16(info, 1);
  PutLE16(info, static_cast<std::uint16_t>(bpp));
  PutLE32(info, compression);
  PutLE32(info, static_cast<std::uint32_t>(bits.size()));
  PutLE32(info, 0);
  PutLE32(info, 0);
  // Zero means the full table for the depth, so an indexed file made without a palette claims
  // entries that are not there.
  PutLE32(info, palette && bpp <= 8 ? 6 : 0);
  PutLE32(info, 0);
  if (palette && bpp <= 8)
    for (std::size_t i = 0; i < kPalette.size(); i += 3) {
      // Colour table entries are stored as blue, green, red and a zero byte, the reverse of the
      // palette's order.
      info += static_cast<char>(kPalette[i + 2]);
      info += static_cast<char>(kPalette[i + 1]);
      info += static_cast<char>(kPalette[i]);
      info += '\0';
    }
  std::string file = "BM";
  PutLE32(file, static_cast<std::uint32_t>(14 + info.size() + bits.size()));
  PutLE32(file, 0);
  // Offset of the pixel data from the start of the file: 14 + 40 = 54 without a colour table, and
  // 24 more, 78, with the six entries.
  PutLE32(file, static_cast<std::uint32_t>(14 + info.size()));
  return file + info + bits;
}

// Takes ints so that values above 127 need no cast at the call; each keeps its low eight bits, and
// zero bytes are kept too.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

// Pixel rows bottom-up, each padded to four bytes.
std::string Rows(int bpp) {
  std::string out;
  for (int row = 2; row >= 0; --row) {
    std::string line;
    // The row's two palette indexes: the bottom row, 2, gives 4 and 5.
    unsigned a = kIndexes[row * 2], b = kIndexes[row * 2 + 1];
    const std::uint8_t* pa = &kPixels[row * 6];
    const std::uint8_t* pb = pa + 3;
    switch (bpp) {
      case 1: line = Bytes({static_cast<int>(((a & 1) << 7) | ((b & 1) << 6))}); break;
      // The left pixel goes in the high nibble, so indexes 4 and 5 make 0x45.
      case 4: line = Bytes({static_cast<int>((a << 4) | b)}); break;
      case 8: line = Bytes({static_cast<int>(a), static_cast<int>(b)}); break;
      // Bitmaps store blue first, hence the reversed order within each pixel.
      case 24: line = Bytes({pa[2], pa[1], pa[0], pb[2], pb[1], pb[0]}); break;
      case 32: line = Bytes({pa[2], pa[1], pa[0], 0, pb[2], pb[1], pb[0], 0}); break;
    }
    // Rounds the row up to a multiple of four: six bytes of 24-bit pixels become eight, one byte
    // of 4-bit pixels becomes four, and eight bytes stay eight.
    line.resize((line.size() + 3) & ~std::size_t{3}, '\0');
    out += line;
  }
  return out;
}

// The size checks are fatal and come first, so the loop cannot index past a shorter pixel buffer.
// The tolerance is the allowed difference per colour byte, zero for lossless formats.
void ExpectImage(const TRGBImage& got, const TRGBImage& want, int tolerance = 0) {
  ASSERT_EQ(got.Width, want.Width);
  ASSERT_EQ(got.Height, want.Height);
  ASSERT_EQ(got.Pixels.size(), want.Pixels.size());
  for (std::size_t i = 0; i < want.Pixels.size(); ++i)
    EXPECT_NEAR(got.Pixels[i], want.Pixels[i], tolerance) << "byte " << i;
}

std::string MakePNG(const std::vector<std::uint8_t>& pixels, int w, int h, bool alpha) {
  png_image image;
  // The simplified libpng interface expects a cleared structure with its version set before any
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // The first write has no buffer and only reports the size needed; the second fills the buffer
  // and updates the size to the bytes written, which is why the string is resized afterwards.
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

std::string MakeJPEG(const std::vector<std::uint8_t>& pixels, int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager must be in place before the compressor is created, since creation can
  // already report errors.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With a null buffer and zero size, libjpeg allocates the output itself and leaves it to the
  // caller to free.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set before; they also overwrite the
  // sampling factors and quality, so those are set after.
  jpeg_set_defaults(&c);
  for (int i = 0; i < c.num_components; ++i)  // no chroma subsampling
    c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // Points straight into the caller's pixels. The cast is needed because libjpeg's row type is
    // not const, though compression only reads the row.
    JSAMPROW row = const_cast<JSAMPLE*>(&pixels[c.next_scanline * w * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // The buffer pointer and size are final only after jpeg_finish_compress, so the copy has to wait
  // until here.
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&c);
  // Destroying the compressor does not release the output buffer.
  std::free(buf);
  return out;
}

// A 10 x 10 four-colour picture as a common encoder writes it (LZW codes
// growing from 3 bits, table entries reused across rows).
const char kGifHex[] =
    "4749463839610A000A00910000FFFFFFFF00000000FF00000021F90400000000002C000000000A000A"
    "000002168C2D99872A1CDC33A00275EC95FAA8DE608C04914C01003B";
// The picture expected from the data above, top row first; each digit is an index into the colour
// list in the GIF test.
const char* kGifRows[10] = {"1111122222", "1111122222", "1111122222", "1110000222",
                            "1110000222", "2220000111", "2220000111", "2222211111",
                            "2222211111", "2222211111"};

std::string FromHex(const char* hex) {
  std::string out;
  // Reads two digits at a time and stops at the terminator, so a lone last digit would be dropped.
  // Copying the pair into its own string keeps strtol from reading further digits: "47" gives the
  // single byte 0x47.
  for (const char* p = hex; p[0] && p[1]; p += 2)
    out += static_cast<char>(std::strtol(std::string(p, 2).c_str(), nullptr, 16));
  return out;
}

}  // namespace

TEST(Pictures, DecodesBitmapsOfEveryDepth) {
  struct Case {
    int bpp;
    // 0 means plain rows, 1 means RLE8 and 2 means RLE4. Run-length data is a count followed by a
    // value, so 1, 4, 1, 5, 0, 0 is one pixel of index 4, one of index 5 and an end of line: the
    // bottom row.
    std::uint32_t compression;
    std::string bits;
  } cases[] = {
      {24, 0, Rows(24)},
      {32, 0, Rows(32)},
      {8, 0, Rows(8)},
      {4, 0, Rows(4)},
      // RLE8: runs of one pixel, end of line, end of bitmap.
      {8, 1, Bytes({1, 4, 1, 5, 0, 0, 1, 2, 1, 3, 0, 0, 1, 0, 1, 1, 0, 1})},
      // RLE4: runs alternate the two nibbles of their byte.
      {4, 2, Bytes({2, 0x45, 0, 0, 2, 0x23, 0, 0, 2, 0x01, 0, 1})},
  };
  for (const Case& c : cases) {
    // Names the depth and compression in any failure, since the cases share the same checks.
    SCOPED_TRACE("bpp " + std::to_string(c.bpp) + " compression " + std::to_string(c.compression));
    std::string bmp = MakeBMP(c.bpp, c.compression, c.bits);
    TPictureInfo info = IdentifyPicture(bmp);
    EXPECT_EQ(info.Format, pfBMP);
    EXPECT_EQ(info.Width, 2);
    EXPECT_EQ(info.Height, 3);
    ExpectImage(DecodePicture(bmp), Expected());
  }
}

TEST(Pictures, DecodesMonochromeAndTopDownBitmaps) {
  // 1 bit: indexes 0 and 1 only (red and green) in every row.
  std::string mono = MakeBMP(1, 0, Bytes({0x40, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 0}));
  // Each row byte 0x40 has the bits 01 at the top, so the left pixel is index 0 and the right
  // pixel index 1.
  TRGBImage img = DecodePicture(mono);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(img.Pixels[row * 6 + 0], 255);
    // Byte 4 is the green part of the right pixel: three bytes for the left one, then one for red.
    EXPECT_EQ(img.Pixels[row * 6 + 4], 255);
  }
  // A negative height stores the top row first.
  std::string topDown;
  std::string rows = Rows(24);
  // A padded 24-bit row is eight bytes. Rows() starts at the bottom, so taking the rows from last
  // to first puts the top one first.
  for (int r = 2; r >= 0; --r) topDown += rows.substr(r * 8, 8);
  ExpectImage(DecodePicture(MakeBMP(24, 0, topDown, -3)), Expected());
}

TEST(Pictures, DeviceIndependentBitmapRoundTrip) {
  std::string dib = EncodeDIB24(Expected());
  // A 40-byte header without colour table, then three rows of six bytes padded to eight: 64 bytes
  // in all.
  ASSERT_EQ(dib.size(), 40u + 3 * 8);
  EXPECT_EQ(GetLE32(dib.data()), 40u);
  EXPECT_EQ(GetLE32(dib.data() + 4), 2u);
  EXPECT_EQ(GetLE32(dib.data() + 8), 3u);
  EXPECT_EQ(GetLE16(dib.data() + 14), 24);
  EXPECT_EQ(dib.substr(40), Rows(24));  // bottom-up BGR rows, padded
  // The encoder leaves out the 14-byte file header that the decoder expects, so one is put in
  // front, with the pixels at offset 14 + 40 = 54.
  std::string file = "BM";
  PutLE32(file, static_cast<std::uint32_t>(14 + dib.size()));
  PutLE32(file, 0);
  PutLE32(file, 54);
  ExpectImage(DecodePicture(file + dib), Expected());
  // A 2 x 2 picture needs 12 bytes, and one with only three must be refused.
  EXPECT_THROW(EncodeDIB24(TRGBImage{2, 2, {1, 2, 3}}), EConvertError);
}

TEST(Pictures, DecodesPNG) {
  std::string png = MakePNG(kPixels, 2, 3, false);
  TPictureInfo info = IdentifyPicture(png);
  EXPECT_EQ(info.Format, pfPNG);
  EXPECT_EQ(info.Width, 2);
  EXPECT_EQ(info.Height, 3);
  ExpectImage(DecodePicture(png), Expected());

  // A fully transparent pixel comes out white, an opaque one unchanged.
  std::string rgba = MakePNG({10, 20, 30, 0, 10, 20, 30, 255}, 2, 1, true);
  // The left pixel's stored colour is the same as the right one's, so white can only come from its
  // zero alpha.
  ExpectImage(DecodePicture(rgba), TRGBImage{2, 1, {255, 255, 255, 10, 20, 30}});
}

TEST(Pictures, DecodesJPEGApproximately) {
  // 16 x 16 in four flat quadrants, so that compression keeps the colours close.
  const std::uint8_t quad[4][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {240, 240, 240}};
  TRGBImage want{16, 16, {}};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Picks the quadrant from the position: x = 12, y = 3 gives 0 * 2 + 1 = 1, the green one.
      // Quadrants are eight pixels wide, matching the JPEG block size, so no block mixes two
      // colours.
      const std::uint8_t* c = quad[(y / 8) * 2 + x / 8];
      want.Pixels.insert(want.Pixels.end(), c, c + 3);
    }
  std::string jpeg = MakeJPEG(want.Pixels, 16, 16);
  TPictureInfo info = IdentifyPicture(jpeg);
  EXPECT_EQ(info.Format, pfJPEG);
  EXPECT_EQ(info.Width, 16);
  EXPECT_EQ(info.Height, 16);
  // JPEG is lossy, so each colour byte may be off by up to 12.
  ExpectImage(DecodePicture(jpeg), want, 12);
}

TEST(Pictures, DecodesFirstGIFFrame) {
  std::string gif = FromHex(kGifHex);
  TPictureInfo info = IdentifyPicture(gif);
  EXPECT_EQ(info.Format, pfGIF);
  EXPECT_EQ(info.Width, 10);
  EXPECT_EQ(info.Height, 10);
  const std::uint8_t colours[3][3] = {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
  TRGBImage want{10, 10, {}};
  for (const char* row : kGifRows)
    for (int x = 0; x < 10; ++x) {
      const std::uint8_t* c = colours[row[x] - '0'];
      want.Pixels.insert(want.Pixels.end(), c, c + 3);
    }
  ExpectImage(DecodePicture(gif), want);
}

TEST(Pictures, RecognisesFormatsAndSizesFromTheirHeaders) {
  // Placeable metafile: bounding box 0,0-192,96 at 96 units per inch.
  std::string placeable;
  PutLE32(placeable, 0x9AC6CDD7);
  PutLE16(placeable, 0);
  // The box as left, top, right and bottom, followed by the units per inch.
  for (int v : {0, 0, 192, 96, 96}) PutLE16(placeable, static_cast<std::uint16_t>(v));
  PutLE32(placeable, 0);
  PutLE16(placeable, 0);
  // Plain metafile: header, then a window extent record (height, width).
  std::string plain;
  for (int v : {1, 9, 0x0300}) PutLE16(plain, static_cast<std::uint16_t>(v));
  PutLE32(plain, 14);
  PutLE16(plain, 0);
  PutLE32(plain, 5);
  PutLE16(plain, 0);
  // Record lengths are counted in 16-bit words: two for the length itself, one for the function
  // and two for its parameters.
  PutLE32(plain, 5);
  PutLE16(plain, 0x020C);
  PutLE16(plain, 40);
  PutLE16(plain, 70);
  PutLE32(plain, 3);
  PutLE16(plain, 0);
  // Enhanced metafile: bounds 0,0-49,29, frame in hundredths of a millimetre
  // on a device of 1 pixel per millimetre.
  std::string emf;
  PutLE32(emf, 1);
  PutLE32(emf, 88);
  // The bounds include their last pixel, so 0 to 49 is 50 wide and 0 to 29 is 30 high. The frame
  // of 5000 by 3000 hundredths of a millimetre gives the same size on this device.
  for (int v : {0, 0, 49, 29, 0, 0, 5000, 3000}) PutLE32(emf, static_cast<std::uint32_t>(v));
  PutLE32(emf, 0x464D4520);
  // Seven fields that do not matter here; they must still be present so that the device size
  // starts at byte 72 and the header fills its stated 88 bytes.
  for (int i = 0; i < 7; ++i) PutLE32(emf, 0);
  for (int v : {100, 100, 100, 100}) PutLE32(emf, static_cast<std::uint32_t>(v));
  // Icon with a 16 x 16 and a 32 x 32 image.
  std::string ico;
  for (int v : {0, 1, 2}) PutLE16(ico, static_cast<std::uint16_t>(v));
  // The larger image comes second and its size is the one expected below, so taking the first
  // entry would fail.
  for (int size : {16, 32}) {
    ico += static_cast<char>(size);
    ico += static_cast<char>(size);
    // Completes the 16-byte directory entry. With image size and offset at zero, the dimensions
    // have to come from the entry itself.
    ico.append(14, '\0');
  }
  ico.append(16, '\0');

  struct Case {
    std::string data;
    TPictureFormat format;
    int width, height;
    const char* ext;
  } cases[] = {
      {MakeBMP(24, 0, Rows(24)), pfBMP, 2, 3, ".bmp"},
      {placeable, pfWMF, 192, 96, ".wmf"},
      {plain, pfWMF, 70, 40, ".wmf"},
      {emf, pfEMF, 50, 30, ".emf"},
      {ico, pfICO, 32, 32, ".ico"},
      {MakePNG(kPixels, 2, 3, false), pfPNG, 2, 3, ".png"},
      {FromHex(kGifHex), pfGIF, 10, 10, ".gif"},
      {"plain text, not a picture", pfUnknown, 0, 0, ".bin"},
      {"", pfUnknown, 0, 0, ".bin"},
  };
  // Data that matches no format must give pfUnknown with a zero size and the extension .bin, not
  // an exception; the empty string is one such case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    TPictureInfo info = IdentifyPicture(c.data);
    EXPECT_EQ(info.Format, c.format);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_STREQ(PictureExtension(info.Format), c.ext);
  }
  EXPECT_STREQ(PictureExtension(pfJPEG), ".jpg");
}

// An icon with one image.
std::string MakeICO(const std::string& image, int width, int height) {
  std::string ico;
  for (int v : {0, 1, 1}) PutLE16(ico, static_cast<std::uint16_t>(v));
  ico += static_cast<char>(width);
  ico += static_cast<char>(height);
  ico.append(2, '\0');
  PutLE16(ico, 1);
  PutLE16(ico, 24);
  PutLE32(ico, static_cast<std::uint32_t>(image.size()));
  // The image starts right after the 6-byte header and the single 16-byte directory entry.
  PutLE32(ico, 22);
  return ico + image;
}

TEST(Pictures, DecodesIconsWithTheirTransparencyMask) {
  // The bitmap without file header, its height doubled, then the mask rows
  // (bottom-up, 1 = transparent): the top row's right pixel is transparent.
  std::string dib = MakeBMP(24, 0, Rows(24)).substr(14);
  std::string doubled;
  PutLE32(doubled, 6);
  // The height sits at byte 8 of the info header, after its length and the width. It becomes 6:
  // three colour rows plus three mask rows.
  dib.replace(8, 4, doubled);
  // Mask rows are also padded to four bytes. The last one written is the top row, and 0x40 sets
  // its second bit, the right pixel.
  for (int maskRow : {0, 0, 0x40}) dib += Bytes({maskRow, 0, 0, 0});
  TRGBImage want = Expected();
  // Bytes 3 to 5 are the top row's right pixel, green in the source and white once masked out.
  std::fill_n(want.Pixels.begin() + 3, 3, 255);
  std::string ico = MakeICO(dib, 2, 3);
  EXPECT_EQ(IdentifyPicture(ico).Format, pfICO);
  ExpectImage(DecodePicture(ico), want);
  // An icon whose image is a PNG.
  ExpectImage(DecodePicture(MakeICO(MakePNG(kPixels, 2, 3, false), 2, 3)), Expected());
  // The image's place lies outside the data.
  EXPECT_THROW(DecodePicture(ico.substr(0, 30)), EConvertError);
}

TEST(Pictures, RefusesWhatItCannotDecode) {
  std::string bmp = MakeBMP(24, 0, Rows(24));
  std::string gif = FromHex(kGifHex);
  std::string png = MakePNG(kPixels, 2, 3, false);
  // Each entry but the first starts as a recognisable format and breaks later, so the refusal has
  // to come from decoding. The absurd height, for example, promises 2^30 rows while the data holds
  // three.
  const std::string cases[] = {
      "not a picture",
      bmp.substr(0, bmp.size() - 5),           // pixel rows cut short
      MakeBMP(8, 0, Rows(8), 3, false),        // indexed without a colour table
      MakeBMP(24, 0, Rows(24), 1 << 30),       // absurd height
      gif.substr(0, 30),                       // stops inside the frame
      png.substr(0, 40),                       // stops inside the data
      Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}),  // JPEG header only
  };
  // The same exception type is required for each format, so a caller needs just one handler.
  for (const std::string& data : cases) EXPECT_THROW(DecodePicture(data), EConvertError);
}
