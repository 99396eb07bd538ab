// The picture decoder of pictures from outside: every kind of each format with its
// pixels, sizes read from headers and prefixes, the limits checked before decoding, and
// hostile bytes (cut short, corrupt, lying headers) refused cleanly, also through the
// GDI+ images that read picture files.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "platform/win32/testing/TempFolder.h"
#include "platform/winuser/testing/TestPictures.h"
#include "win32/GdiPlus.h"
#include "win32/PictureDecoder.h"

namespace {

using kel::win32::DecodedPicture;
using kel::win32::DecodePicture;
using kel::win32::PictureFormat;
using kel::win32::PictureHeader;
using kel::win32::PictureStatus;
using kel::win32::ReadPictureHeader;
using kel::win32::testing::EncodeTga;
using kel::win32::testing::JpegSegmentAt;
using kel::win32::testing::PngHeader;
using kel::win32::testing::TempFolder;
using kel::win32::testing::TestPicture;
using kel::win32::testing::WithJpegSize;
using kel::win32::testing::WithoutJpegSegments;
using kel::win32::testing::WriteBytes;

// A view into the string, not a copy: the pointer holds only while the string lives and is not
// changed.
const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// Passes the string's own length, so zero bytes inside a picture count like others.
PictureStatus Decode(const std::string& bytes, DecodedPicture* picture) {
  return DecodePicture(Bytes(bytes), bytes.size(), picture);
}

// The RGBA pixel at (x, y) of a decoded picture.
std::vector<int> PixelOf(const DecodedPicture& picture, uint32_t x, uint32_t y) {
  // Pixels are stored row by row from the top, four bytes each, with no padding between rows. In a
  // picture 3 wide, pixel (2, 1) starts at byte (1 * 3 + 2) * 4 = 20. The cast comes before the
  // product so that it is not computed in 32 bits. The position is not checked, so callers compare
  // the size first.
  const uint8_t* p = picture.rgba.get() + (size_t(y) * picture.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Gives the whole pixel buffer as one string, so that two pictures compare with a single ==. A
// picture without pixels gives an empty string instead of reading through null.
std::string AllPixels(const DecodedPicture& picture) {
  if (!picture.rgba)
    return std::string();
  return std::string(reinterpret_cast<const char*>(picture.rgba.get()),
                     size_t(picture.width) * picture.height * 4);
}

// ---- encoders of the libraries, for kinds stb does not write

// A picture of 8-bit samples of `components` channels in the colour space, encoded by
// libjpeg-turbo with its standard tables.
std::string EncodeJpegOf(const std::vector<uint8_t>& samples,
                         int width,
                         int height,
                         int components,
                         J_COLOR_SPACE space,
                         bool progressive,
                         int quality = 95) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error manager has to be in place before jpeg_create_compress, which already reports
  // through it, and it has to live as long as info, which keeps the pointer. With the standard
  // manager a fatal error ends the process, so no call below returns a status to check.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from null and 0 makes libjpeg allocate the buffer and replace it as the data grows.
  // The final pointer and length are stored in these two variables by jpeg_finish_compress, so
  // they are read only after it.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = components;
  info.in_color_space = space;
  // Chooses the stored colour space from in_color_space, which must therefore be set already. It
  // also resets the tables and scan settings, so quality and progression have to follow it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive)
    jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop and also selects the row.
  // With 16 pixels of 3 channels, row 2 starts at sample 2 * 16 * 3 = 96. The samples must hold
  // width * height * components values.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(&samples[size_t(info.next_scanline) * width * components]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Copied by length, since JPEG data contains zero bytes.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  // The buffer came from libjpeg's malloc and belongs to the caller; jpeg_destroy_compress does
  // not release it.
  free(buffer);
  return out;
}

// A flat RGB picture as JPEG.
std::string FlatJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b, bool progressive) {
  // One colour over the whole picture leaves little for the compression to lose, so the tests can
  // compare a single pixel within a few levels.
  std::vector<uint8_t> samples;
  for (int i = 0; i < width * height; ++i)
    samples.insert(samples.end(), {r, g, b});
  return EncodeJpegOf(samples, width, height, 3, JCS_RGB, progressive);
}

// A picture whose every pixel differs, as JPEG.
std::string GradientJpeg(int width, int height, int seed) {
  // The seed shifts all three channels, so two seeds give different pictures of the same size.
  // Pixel (1, 2) with seed 3 is (7 + 3, 10 + 9, 3 * 3 + 3) = (10, 19, 12). Larger values wrap at
  // 256.
  std::vector<uint8_t> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      samples.insert(samples.end(), {uint8_t(x * 7 + seed), uint8_t(y * 5 + seed * 3),
                                     uint8_t((x ^ y) * 3 + seed)});
  return EncodeJpegOf(samples, width, height, 3, JCS_RGB, false, 90);
}

// What EncodePngOf writes. There must be exactly `height` rows, each long enough for the width at
// the depth and colour type: 4 pixels of a 4-bit palette take 2 bytes, 2 pixels of 16-bit RGB take
// 12. Neither is checked.
struct PngPicture {
  int width = 0;
  int height = 0;
  int depth = 8;
  int colour = PNG_COLOR_TYPE_RGBA;
  bool interlaced = false;
  std::vector<png_color> palette;
  // May be shorter than the palette; the entries after its end are opaque.
  std::vector<uint8_t> alphas;             // tRNS of a palette
  std::vector<std::vector<uint8_t>> rows;  // packed as stored
};

// The write callback of libpng: it may be called many times for one picture, and each call appends
// to the string that EncodePngOf registered with png_set_write_fn.
void AppendPng(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

std::string EncodePngOf(const PngPicture& p) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendPng, nullptr);
  // The header goes first, because libpng checks the palette and the transparency against the
  // colour type and depth given here.
  png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), p.depth, p.colour,
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!p.palette.empty())
    png_set_PLTE(png, info, p.palette.data(), int(p.palette.size()));
  if (!p.alphas.empty())
    png_set_tRNS(png, info, p.alphas.data(), int(p.alphas.size()), nullptr);
  png_write_info(png, info);
  // libpng takes an array of row pointers and reads one for each row of the header's height. The
  // pointers lead into p.rows, and the const_cast is only for its signature.
  std::vector<png_bytep> rows;
  for (const auto& row : p.rows)
    rows.push_back(const_cast<png_bytep>(row.data()));
  // Writes all seven passes by itself when the picture is interlaced, so the rows are given whole
  // and in normal order in either case.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A frame at a position on the GIF's screen. Its indexes stand in normal row order even when it is
// interlaced; EncodeGifOf does the reordering.
struct GifFrame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  // Empty means that the frame uses the global colours.
  std::vector<GifColorType> localColours;
  std::vector<uint8_t> indexes;  // width * height, row by row from the top
};

// The write callback of giflib. It has to return the number of bytes taken, because giflib treats
// a different count as a write error.
int AppendGif(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(data), size_t(length));
  return length;
}

// A GIF of one frame (and a second, red one over the whole screen, which is never shown).
std::string EncodeGifOf(int screenWidth,
                        int screenHeight,
                        int background,
                        const std::vector<GifColorType>& globalColours,
                        int transparent,
                        const GifFrame& frame) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGif, &error);
  // Selects the GIF89a signature, which the graphics control extension belongs to. It must come
  // before the screen descriptor, since the signature is written together with that.
  EGifSetGifVersion(gif, true);
  // GifMakeMapObject copies the colours and accepts only counts that are a power of two, such as
  // the 4 and 2 used here; for others it returns null. No global colours means no global table in
  // the file.
  ColorMapObject* global = globalColours.empty()
                               ? nullptr
                               : GifMakeMapObject(int(globalColours.size()), globalColours.data());
  EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, background, global);
  GraphicsControlBlock control{};
  // An index of -1 means no transparent colour, and the conversion below then leaves the
  // transparency flag off. The other fields stay 0, so there is no delay and no disposal method.
  control.TransparentColor = transparent;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  // The extension applies to the image that follows it, so it has to stand directly before the
  // first frame. The second frame gets none.
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
  ColorMapObject* local =
      frame.localColours.empty()
          ? nullptr
          : GifMakeMapObject(int(frame.localColours.size()), frame.localColours.data());
  EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local);
  std::vector<int> order;
  if (frame.interlaced) {
    // giflib stores lines in the order they are given, so the interlaced order is made here: every
    // 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1. For 11 rows that is 0,
    // 8, 4, 2, 6, 10, 1, 3, 5, 7, 9.
    for (int start : {0, 4, 2, 1})
      for (int row = start; row < frame.height; row += start == 0 || start == 4 ? 8 : start * 2)
        order.push_back(row);
  } else {
    for (int row = 0; row < frame.height; ++row)
      order.push_back(row);
  }
  for (int row : order)
    EGifPutLine(gif, const_cast<GifPixelType*>(&frame.indexes[size_t(row) * frame.width]),
                frame.width);
  // The second frame.
  GifColorType red[2] = {{255, 0, 0}, {255, 0, 0}};
  // Two equal entries, because a colour map cannot have just one. Index 0 is then red, and the
  // frame covers the whole screen, so a decoder that went on to this frame would turn every
  // checked pixel red.
  ColorMapObject* redMap = GifMakeMapObject(2, red);
  EGifPutImageDesc(gif, 0, 0, screenWidth, screenHeight, false, redMap);
  std::vector<GifPixelType> zeros(size_t(screenWidth), 0);
  for (int row = 0; row < screenHeight; ++row)
    EGifPutLine(gif, zeros.data(), screenWidth);
  // Writes the closing byte and frees gif, so out is complete only after this call.
  EGifCloseFile(gif, &error);
  // giflib keeps copies of the maps it is handed, so these three still belong to this function.
  // Freeing a null map does nothing.
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  GifFreeMapObject(redMap);
  return out;
}

// Low byte first, as BMP stores its numbers; bits above the 16th are dropped.
void Put16(std::string& s, uint32_t v) {
  s.push_back(char(v));
  s.push_back(char(v >> 8));
}
// Negative numbers go in as two's complement: a height of -2 becomes FE FF FF FF.
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A BMP with the information header of the size (12, 40 or 108), the depth, the
// compression, masks (for 3), a colour table of BGR0 entries and the rows as stored.
struct BmpPicture {
  uint32_t infoSize = 40;
  int32_t width = 0;
  int32_t height = 0;  // negative: top row first
  uint16_t depth = 24;
  // 0 for plain rows, 1 for 8-bit run lengths, 3 for channels given by masks, as in the BMP
  // format. The 12-byte header has no such field and ignores the value.
  uint32_t compression = 0;
  // In the order red, green, blue, alpha.
  std::vector<uint32_t> masks;
  std::vector<uint32_t> table;  // 0x00RRGGBB
  // Each row must already be padded to a multiple of 4 bytes: 3 pixels of 8 bits take 4 bytes, 2
  // pixels of 24 bits take 8. The encoder adds no padding and does not check the length.
  std::string rows;
};

std::string EncodeBmpOf(const BmpPicture& p) {
  std::string info;
  Put32(info, p.infoSize);
  // The OS/2 header has only 16-bit sizes, the plane count and the depth. The compression and the
  // masks of the picture are not written.
  if (p.infoSize == 12) {
    Put16(info, uint32_t(p.width));
    Put16(info, uint32_t(p.height));
    Put16(info, 1);
    Put16(info, p.depth);
  } else {
    Put32(info, uint32_t(p.width));
    Put32(info, uint32_t(p.height));
    Put16(info, 1);
    Put16(info, p.depth);
    Put32(info, p.compression);
    Put32(info, uint32_t(p.rows.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    // The number of colour-table entries really written, so a short table is declared as short:
    // the 4-bit case below declares 2 of 16 possible entries.
    Put32(info, uint32_t(p.table.size()));
    Put32(info, 0);
    // The 108-byte header holds the masks itself: four words, 0 where none is given. The 40 bytes
    // so far and the 16 of the masks make 56, and 52 zeros fill the rest.
    if (p.infoSize == 108) {
      for (size_t i = 0; i < 4; ++i)
        Put32(info, i < p.masks.size() ? p.masks[i] : 0);
      info.append(108 - info.size(), '\0');
    } else {
      // With the 40-byte header the masks follow it as extra words. They are not counted in
      // infoSize, but they do move the colour table and the rows back, which the offset below
      // takes in through info.size().
      for (uint32_t mask : p.masks)
        Put32(info, mask);
    }
  }
  std::string table;
  // From 0x00RRGGBB the low byte goes first, which gives blue, green, red: 0x112233 is stored as
  // 33 22 11 00. The OS/2 header uses entries of 3 bytes, without the closing 0.
  for (uint32_t entry : p.table) {
    table.push_back(char(entry));
    table.push_back(char(entry >> 8));
    table.push_back(char(entry >> 16));
    if (p.infoSize != 12)
      table.push_back('\0');
  }
  std::string out = "BM";
  // Where the rows start, counted from the start of the file, with 14 for the file header. Without
  // a table and with the 40-byte header that is 54; the OS/2 case with two entries has 14 + 12 + 6
  // = 32.
  const uint32_t offset = uint32_t(14 + info.size() + table.size());
  Put32(out, uint32_t(offset + p.rows.size()));
  Put32(out, 0);
  Put32(out, offset);
  return out + info + table + p.rows;
}

// ---- every kind with its pixels

struct PixelCase {
  const char* name;
  std::string bytes;
  PictureFormat format;
  uint32_t width;
  uint32_t height;
  // The one pixel that is checked, counted from the top left corner.
  uint32_t x, y;
  std::vector<int> rgba;
  // The allowed difference for each channel: 0 for the lossless formats, a few levels for JPEG.
  int tolerance;
};

// Builds each file in memory and names one telling pixel with its expected RGBA value. The pixels
// are picked where a wrong row order, channel order or index would give another value.
std::vector<PixelCase> PixelCases() {
  std::vector<PixelCase> cases;
  // JPEG: baseline, progressive, grey, and four channels as Adobe's programs store them
  // (inverted: 255 is no ink).
  cases.push_back({"jpeg baseline",
                   FlatJpeg(16, 8, 200, 40, 90, false),
                   PictureFormat::kJpeg,
                   16,
                   8,
                   15,
                   7,
                   {200, 40, 90, 255},
                   4});
  cases.push_back({"jpeg progressive",
                   FlatJpeg(16, 8, 20, 140, 230, true),
                   PictureFormat::kJpeg,
                   16,
                   8,
                   3,
                   5,
                   {20, 140, 230, 255},
                   4});
  // 12 x 10 is no multiple of the 8 x 8 JPEG blocks, so the last pixel (11, 9) lies in a block
  // that is only partly shown.
  cases.push_back({"jpeg grey",
                   EncodeJpegOf(std::vector<uint8_t>(12 * 10, 77), 12, 10, 1, JCS_GRAYSCALE, false),
                   PictureFormat::kJpeg,
                   12,
                   10,
                   11,
                   9,
                   {77, 77, 77, 255},
                   2});
  // Four samples a pixel in the order cyan, magenta, yellow, black.
  std::vector<uint8_t> ink;
  for (int i = 0; i < 8 * 8; ++i)
    ink.insert(ink.end(), {255, 0, 0, 255});  // no cyan, full magenta and yellow, no black
  // No cyan leaves red at 255, while full magenta and yellow take away green and blue, so red is
  // expected. Reading the samples without the inversion would not give that.
  cases.push_back({"jpeg cmyk",
                   EncodeJpegOf(ink, 8, 8, 4, JCS_CMYK, false),
                   PictureFormat::kJpeg,
                   8,
                   8,
                   4,
                   4,
                   {255, 0, 0, 255},
                   6});

  // PNG: 8-bit RGBA, 16-bit RGB (the high byte), a palette with transparency, 2-bit grey
  // and interlaced.
  PngPicture rgba;
  rgba.width = 3;
  rgba.height = 2;
  // The bytes count upwards, so each channel of each pixel has a value of its own. Pixel (2, 1) is
  // the last four bytes, 21 to 24.
  rgba.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
               {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}};
  cases.push_back(
      {"png rgba", EncodePngOf(rgba), PictureFormat::kPng, 3, 2, 2, 1, {21, 22, 23, 24}, 0});
  PngPicture deep;
  deep.width = 2;
  deep.height = 1;
  deep.depth = 16;
  deep.colour = PNG_COLOR_TYPE_RGB;
  // PNG stores 16-bit samples high byte first, so the second pixel is 0x8001, 0x00FF, 0x7F00.
  // Green shows the rule: its high byte is 0, while scaling 255 / 65535 to 8 bits would round to
  // 1.
  deep.rows = {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0x80, 0x01, 0x00, 0xFF, 0x7F, 0x00}};
  cases.push_back({"png 16-bit",
                   EncodePngOf(deep),
                   PictureFormat::kPng,
                   2,
                   1,
                   1,
                   0,
                   {0x80, 0x00, 0x7F, 255},
                   0});
  PngPicture palette;
  palette.width = 4;
  palette.height = 1;
  palette.depth = 4;
  palette.colour = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  // Two alphas for three colours: entry 0 is clear, entry 1 has 128, and entry 2 has none and so
  // is opaque.
  palette.alphas = {0, 128};
  // Two indexes a byte, high half first: 0, 1, 2, 0.
  palette.rows = {{0x01, 0x20}};
  cases.push_back({"png palette, second entry half clear",
                   EncodePngOf(palette),
                   PictureFormat::kPng,
                   4,
                   1,
                   1,
                   0,
                   {40, 50, 60, 128},
                   0});
  cases.push_back({"png palette, entry without alpha",
                   EncodePngOf(palette),
                   PictureFormat::kPng,
                   4,
                   1,
                   2,
                   0,
                   {70, 80, 90, 255},
                   0});
  PngPicture grey;
  grey.width = 4;
  grey.height = 1;
  grey.depth = 2;
  grey.colour = PNG_COLOR_TYPE_GRAY;
  grey.rows = {{0x1B}};  // 0, 1, 2, 3
  // Two bits span 0 to 3, so the value 2 at x = 2 becomes 2 * 255 / 3 = 170.
  cases.push_back({"png 2-bit grey",
                   EncodePngOf(grey),
                   PictureFormat::kPng,
                   4,
                   1,
                   2,
                   0,
                   {170, 170, 170, 255},
                   0});
  PngPicture interlaced;
  interlaced.width = 9;
  interlaced.height = 9;
  interlaced.colour = PNG_COLOR_TYPE_RGB;
  interlaced.interlaced = true;
  // Red tells the column and green the row, so a pixel put in the wrong place shows at once. Pixel
  // (5, 3) is (100, 60, 7). A side of 9 goes one past the 8 x 8 pattern of the interlacing, so
  // some passes have partial rows.
  for (int y = 0; y < 9; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 9; ++x)
      row.insert(row.end(), {uint8_t(x * 20), uint8_t(y * 20), 7});
    interlaced.rows.push_back(row);
  }
  cases.push_back({"png interlaced",
                   EncodePngOf(interlaced),
                   PictureFormat::kPng,
                   9,
                   9,
                   5,
                   3,
                   {100, 60, 7, 255},
                   0});

  // GIF: the first frame on its screen; the transparent index and indexes beyond the
  // colours stay clear; outside the frame, the background colour when its index is not 0.
  const std::vector<GifColorType> colours = {{0, 0, 0}, {255, 255, 255}, {0, 128, 255}, {9, 8, 7}};
  GifFrame inner;
  inner.left = 1;
  inner.top = 1;
  inner.width = 3;
  inner.height = 2;
  inner.indexes = {1, 2, 3, 3, 2, 1};
  // The frame covers x 1 to 3 and y 1 to 2 of a 5 x 4 screen, with background index 2 and
  // transparent index 3. Screen pixel (2, 1) is index 2 of the frame, (3, 1) is index 3 and stays
  // clear rather than taking the background, and (0, 3) lies outside and takes the background
  // colour.
  const std::string framed = EncodeGifOf(5, 4, 2, colours, 3, inner);
  cases.push_back(
      {"gif frame pixel", framed, PictureFormat::kGif, 5, 4, 2, 1, {0, 128, 255, 255}, 0});
  cases.push_back(
      {"gif transparent index", framed, PictureFormat::kGif, 5, 4, 3, 1, {0, 0, 0, 0}, 0});
  cases.push_back({"gif background outside the frame",
                   framed,
                   PictureFormat::kGif,
                   5,
                   4,
                   0,
                   3,
                   {0, 128, 255, 255},
                   0});
  GifFrame local;
  local.width = 2;
  local.height = 2;
  local.localColours = {{1, 2, 3}, {4, 5, 6}};
  local.indexes = {0, 1, 1, 0};
  // Pixel (1, 0) has index 1, which is {4, 5, 6} in the frame's own table but white in the global
  // one, so the result shows which table was used.
  cases.push_back({"gif local colours",
                   EncodeGifOf(2, 2, 0, colours, -1, local),
                   PictureFormat::kGif,
                   2,
                   2,
                   1,
                   0,
                   {4, 5, 6, 255},
                   0});
  GifFrame rows;
  rows.width = 2;
  rows.height = 11;
  rows.interlaced = true;
  // The first column holds the row number modulo 3: row 5 has index 2 (blue) and row 10 has index
  // 1 (white). Left in stored order, position 5 would show row 10 and position 10 would show row
  // 9, so both checks would differ.
  for (int y = 0; y < 11; ++y)
    rows.indexes.insert(rows.indexes.end(), {uint8_t(y % 3), 1});
  const std::string interlacedGif = EncodeGifOf(2, 11, 0, colours, -1, rows);
  cases.push_back({"gif interlaced, row 5",
                   interlacedGif,
                   PictureFormat::kGif,
                   2,
                   11,
                   0,
                   5,
                   {0, 128, 255, 255},
                   0});
  cases.push_back({"gif interlaced, row 10",
                   interlacedGif,
                   PictureFormat::kGif,
                   2,
                   11,
                   0,
                   10,
                   {255, 255, 255, 255},
                   0});
  // The frame is one pixel narrower than the screen, so pixel (2, 0) is outside it. Entry 0 of the
  // global colours is black, but with background index 0 the pixel is expected clear.
  GifFrame wide;
  wide.width = 2;
  wide.height = 1;
  wide.indexes = {0, 1};
  cases.push_back({"gif background index 0 stays clear",
                   EncodeGifOf(3, 1, 0, colours, -1, wide),
                   PictureFormat::kGif,
                   3,
                   1,
                   2,
                   0,
                   {0, 0, 0, 0},
                   0});

  // BMP: the colour-table depths, 16 bits plain and through masks, 24 bits, 32 bits
  // with alpha (masks) and without (alpha bytes all 0), top row first, the OS/2 header.
  BmpPicture one;
  one.width = 9;
  one.height = 2;
  one.depth = 1;
  one.table = {0x000000, 0xFF8000};
  // Nine pixels need 2 bytes of bits, padded to 4. In the bottom row the first bit of each byte is
  // set, so pixel 8 takes entry 1; the top row is all entry 0. The length is given because the
  // text contains zero bytes.
  one.rows = std::string("\x80\x80\0\0\x00\x00\0\0", 8);  // bottom row, then the top row
  cases.push_back({"bmp 1-bit, bottom row stored first",
                   EncodeBmpOf(one),
                   PictureFormat::kBmp,
                   9,
                   2,
                   8,
                   1,
                   {255, 128, 0, 255},
                   0});
  BmpPicture four;
  four.width = 3;
  four.height = 1;
  four.depth = 4;
  four.table = {0x112233, 0x445566};
  four.rows = std::string("\x01\x50\0\0", 4);  // entries 0, 1, then 5 beyond the table
  cases.push_back({"bmp 4-bit",
                   EncodeBmpOf(four),
                   PictureFormat::kBmp,
                   3,
                   1,
                   1,
                   0,
                   {0x44, 0x55, 0x66, 255},
                   0});
  cases.push_back({"bmp index beyond the table",
                   EncodeBmpOf(four),
                   PictureFormat::kBmp,
                   3,
                   1,
                   2,
                   0,
                   {0, 0, 0, 255},
                   0});
  BmpPicture eight = four;
  eight.depth = 8;
  // Indexes 1, 0, 1 and a padding byte.
  eight.rows = std::string("\x01\x00\x01\0", 4);
  cases.push_back({"bmp 8-bit",
                   EncodeBmpOf(eight),
                   PictureFormat::kBmp,
                   3,
                   1,
                   2,
                   0,
                   {0x44, 0x55, 0x66, 255},
                   0});
  // The same rows and table under the other header: the entries now take 3 bytes, so reading them
  // as 4 would give pixel 0, which uses entry 1, a wrong colour.
  BmpPicture core = eight;
  core.infoSize = 12;
  cases.push_back({"bmp OS/2 header",
                   EncodeBmpOf(core),
                   PictureFormat::kBmp,
                   3,
                   1,
                   0,
                   0,
                   {0x44, 0x55, 0x66, 255},
                   0});
  BmpPicture plain16;
  plain16.width = 1;
  plain16.height = 1;
  plain16.depth = 16;
  plain16.rows = std::string("\x1F\x7C\0\0", 4);  // 5-5-5: red 31, green 0, blue 31
  cases.push_back({"bmp 16-bit 5-5-5",
                   EncodeBmpOf(plain16),
                   PictureFormat::kBmp,
                   1,
                   1,
                   0,
                   0,
                   {255, 0, 255, 255},
                   0});
  // Keeps the 40-byte header, so the masks are written behind it and not inside.
  BmpPicture masked16 = plain16;
  masked16.compression = 3;
  masked16.masks = {0xF800, 0x07E0, 0x001F};
  // The bytes form 0x0420, and (0x0420 & 0x07E0) >> 5 = 33. From 6 bits to 8 that is 33 * 255 / 63
  // = 133.6, expected as 134.
  masked16.rows = std::string("\x20\x04\0\0", 4);  // 5-6-5: red 0, green 33, blue 0
  cases.push_back({"bmp 16-bit 5-6-5 masks",
                   EncodeBmpOf(masked16),
                   PictureFormat::kBmp,
                   1,
                   1,
                   0,
                   0,
                   {0, 134, 0, 255},
                   0});
  BmpPicture rgb;
  rgb.width = 2;
  rgb.height = -2;
  rgb.depth = 24;
  // Each row has 6 bytes of colour and 2 of padding. With the top row first, pixel (1, 0) is the
  // bytes 04 05 06, stored as blue, green, red, so it reads {6, 5, 4}. The header must still
  // report the height as 2.
  rgb.rows = std::string("\x01\x02\x03\x04\x05\x06\0\0\x07\x08\x09\x0A\x0B\x0C\0\0", 16);
  cases.push_back({"bmp 24-bit top row first",
                   EncodeBmpOf(rgb),
                   PictureFormat::kBmp,
                   2,
                   2,
                   1,
                   0,
                   {6, 5, 4, 255},
                   0});
  BmpPicture noAlpha;
  noAlpha.width = 1;
  noAlpha.height = 1;
  noAlpha.depth = 32;
  // Blue, green, red and a fourth byte of 0. Without an alpha mask, and with that byte 0 in the
  // whole picture, the pixel is expected opaque instead of invisible.
  noAlpha.rows = std::string("\x30\x20\x10\0", 4);
  cases.push_back({"bmp 32-bit alpha bytes all 0",
                   EncodeBmpOf(noAlpha),
                   PictureFormat::kBmp,
                   1,
                   1,
                   0,
                   0,
                   {0x10, 0x20, 0x30, 255},
                   0});
  BmpPicture alpha = noAlpha;
  alpha.infoSize = 108;
  alpha.compression = 3;
  alpha.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  // The same four bytes as before, but now a mask declares the fourth byte to be alpha, so its 0
  // counts and the pixel is clear.
  alpha.rows = std::string("\x30\x20\x10\0", 4);
  cases.push_back({"bmp 32-bit alpha mask keeps 0",
                   EncodeBmpOf(alpha),
                   PictureFormat::kBmp,
                   1,
                   1,
                   0,
                   0,
                   {0x10, 0x20, 0x30, 0},
                   0});
  return cases;
}

TEST(PictureDecoderTest, DecodesEveryKindOfEachFormatWithItsPixels) {
  for (const PixelCase& c : PixelCases()) {
    SCOPED_TRACE(c.name);
    PictureHeader header;
    // An assertion, because the checks below need a header that was read; a failure here ends the
    // whole test, not just this case.
    ASSERT_EQ(ReadPictureHeader(Bytes(c.bytes), c.bytes.size(), &header), PictureStatus::kOk);
    EXPECT_EQ(header.format, c.format);
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    DecodedPicture picture;
    ASSERT_EQ(Decode(c.bytes, &picture), PictureStatus::kOk);
    // The sizes are asserted before PixelOf, which reads at the position without checking it.
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    const std::vector<int> got = PixelOf(picture, c.x, c.y);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(got[i], c.rgba[i], c.tolerance) << "channel " << i;
  }
}

// ---- sizes from headers, and the limits

TEST(PictureDecoderTest, HeadersGiveTheSizeAndTheLimitsBeforeAnyDecoding) {
  const std::string jpeg = FlatJpeg(16, 8, 1, 2, 3, false);
  // A JPEG whose frame header comes after 100 KB of metadata.
  std::string metadata = jpeg.substr(0, 2);
  // Each round adds an APP1 segment. Its length FFFF counts its own two bytes, so 0xFFFD bytes of
  // content follow, 65537 bytes with the marker. The two go between the start marker and the rest
  // of the file and end at byte 131076, so the 70000-byte prefix below stops inside the second.
  for (int i = 0; i < 2; ++i)
    metadata += std::string("\xFF\xE1\xFF\xFF", 4) + std::string(0xFFFD, 'm');
  metadata += jpeg.substr(2);
  struct Case {
    const char* name;
    std::string bytes;
    PictureStatus status;
    PictureFormat format;
    uint32_t width;
    uint32_t height;
  };
  // A picture that is too large still reports its format and size, while a broken one reports the
  // format with size 0 x 0. The limit itself is allowed: 10000 * 5000 is exactly 50000000 pixels,
  // and 8000 * 6251 = 50008000 is over it. Several entries are only the first bytes of a file,
  // enough to read a size from.
  const std::vector<Case> cases = {
      {"png", PngHeader(40, 30), PictureStatus::kOk, PictureFormat::kPng, 40, 30},
      {"png exactly 50 megapixels", PngHeader(10000, 5000), PictureStatus::kOk, PictureFormat::kPng,
       10000, 5000},
      {"png over 50 megapixels", PngHeader(8000, 6251), PictureStatus::kTooLarge,
       PictureFormat::kPng, 8000, 6251},
      {"png side over what any decoder reads", PngHeader(1000001, 1), PictureStatus::kBroken,
       PictureFormat::kPng, 0, 0},
      {"png side of 0", PngHeader(0, 30), PictureStatus::kBroken, PictureFormat::kPng, 0, 0},
      {"png cut in its header", PngHeader(40, 30).substr(0, 20), PictureStatus::kBroken,
       PictureFormat::kPng, 0, 0},
      {"jpeg", jpeg, PictureStatus::kOk, PictureFormat::kJpeg, 16, 8},
      {"jpeg after large metadata", metadata, PictureStatus::kOk, PictureFormat::kJpeg, 16, 8},
      {"jpeg prefix ending in the metadata", metadata.substr(0, 70000), PictureStatus::kBroken,
       PictureFormat::kJpeg, 0, 0},
      {"jpeg of 65535 x 65535", WithJpegSize(jpeg, 65535, 65535), PictureStatus::kTooLarge,
       PictureFormat::kJpeg, 65535, 65535},
      {"jpeg height left to a later marker", WithJpegSize(jpeg, 16, 0), PictureStatus::kBroken,
       PictureFormat::kJpeg, 0, 0},
      {"gif", kel::win32::testing::RedGif(), PictureStatus::kOk, PictureFormat::kGif, 1, 1},
      {"gif screen of 65535 x 65535", std::string("GIF89a\xFF\xFF\xFF\xFF\0\0\0", 13),
       PictureStatus::kTooLarge, PictureFormat::kGif, 65535, 65535},
      {"bmp 16000 x 16000",
       std::string("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x80\x3E\0\0\x80\x3E\0\0", 26),
       PictureStatus::kTooLarge, PictureFormat::kBmp, 16000, 16000},
      {"bmp negative width",
       std::string("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\xFF\xFF\xFF\xFF\x01\0\0\0", 26),
       PictureStatus::kBroken, PictureFormat::kBmp, 0, 0},
      {"targa", EncodeTga(TestPicture(2, 2)), PictureStatus::kUnknownFormat,
       PictureFormat::kUnknown, 0, 0},
      {"text", "no picture at all", PictureStatus::kUnknownFormat, PictureFormat::kUnknown, 0, 0},
      {"nothing", "", PictureStatus::kUnknownFormat, PictureFormat::kUnknown, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureHeader header;
    EXPECT_EQ(ReadPictureHeader(Bytes(c.bytes), c.bytes.size(), &header), c.status);
    EXPECT_EQ(header.format, c.format);
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    // Decoding answers the same before it takes any memory.
    DecodedPicture picture;
    // Accepted cases are not decoded here, so their picture just keeps its null buffer for the
    // check below.
    if (c.status != PictureStatus::kOk) {
      EXPECT_EQ(Decode(c.bytes, &picture), c.status);
    }
    EXPECT_EQ(picture.rgba, nullptr);
  }
  // More bytes than any picture may have are not looked at.
  const std::string big(size_t(kel::win32::kMaxPictureBytes) + 1, '\0');
  DecodedPicture picture;
  // The JPEG is passed with a length far beyond its real one, so this call depends on the length
  // being refused before the bytes are read.
  EXPECT_EQ(DecodePicture(Bytes(jpeg), big.size(), &picture), PictureStatus::kTooLarge);
  EXPECT_EQ(DecodePicture(nullptr, 0, &picture), PictureStatus::kUnknownFormat);
}

// ---- hostile bytes

// The bytes with a part replaced.
std::string Patched(std::string bytes, size_t at, const std::string& with) {
  // Overwrites as many bytes as `with` holds and so keeps the length, as long as the part lies
  // inside. A plain literal ends at its first zero byte; to write zeros, pass a string built with
  // a length.
  bytes.replace(at, with.size(), with);
  return bytes;
}

// The offset of a PNG chunk of the kind.
size_t PngChunkAt(const std::string& png, const char* kind) {
  // The kind stands behind the chunk's 4-byte length, hence the step back to where the chunk
  // begins. The kind must occur in the file; the first match is taken.
  return png.find(kind) - 4;
}

struct HostileCase {
  const char* name;
  std::string bytes;
  // The status that decoding must give. HostileCases expects kTooLarge where the header claims too
  // many pixels, and kBroken for the other damage.
  PictureStatus status;
};

std::vector<HostileCase> HostileCases() {
  const std::string jpeg = GradientJpeg(64, 48, 1);
  const std::string progressive = FlatJpeg(64, 48, 10, 200, 30, true);
  // Where the start-of-scan segment lies; the cases below cut and overwrite the compressed data
  // behind it.
  const size_t scan = JpegSegmentAt(jpeg, 0xDA);
  PngPicture p;
  p.width = 40;
  p.height = 30;
  p.colour = PNG_COLOR_TYPE_RGB;
  for (int y = 0; y < 30; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 40; ++x)
      row.insert(row.end(), {uint8_t(x * y), uint8_t(x + y), uint8_t(x ^ y)});
    p.rows.push_back(row);
  }
  const std::string png = EncodePngOf(p);
  // The start of the chunk's length field, so idat + 8 is its first data byte. Changing bytes 10
  // further on leaves the stored check value no longer matching.
  const size_t idat = PngChunkAt(png, "IDAT");
  GifFrame frame;
  frame.width = 30;
  frame.height = 20;
  // 600 indexes fill the 30 x 20 frame, cycling through 0, 3, 2, 1.
  for (int i = 0; i < 600; ++i)
    frame.indexes.push_back(uint8_t(i * 7 % 4));
  const std::vector<GifColorType> colours = {{0, 0, 0}, {255, 255, 255}, {0, 128, 255}, {9, 8, 7}};
  // The file begins with 13 bytes of signature and screen, 12 of colours (4 * 3) and 8 of the
  // control extension. The cases below cut at these sums: 25 bytes end after the colours, 33 just
  // before the first frame.
  const std::string gif = EncodeGifOf(30, 20, 0, colours, -1, frame);
  GifFrame outside = frame;
  // 5 + 30 = 35 goes past the screen width of 30. Such a frame is refused as a whole, not clipped.
  outside.left = 5;
  const std::string gifOutside = EncodeGifOf(30, 20, 0, colours, -1, outside);
  BmpPicture rgb;
  rgb.width = 4;
  rgb.height = 4;
  // Four rows of 4 * 3 = 12 bytes, which need no padding. Cutting 5 bytes off the end leaves the
  // last stored row short.
  rgb.rows = std::string(48, '\x40');
  const std::string bmp = EncodeBmpOf(rgb);
  BmpPicture runs = rgb;
  runs.depth = 8;
  runs.compression = 1;
  runs.table = {0x000000};
  // A run of four pixels of entry 0, then the end-of-picture code. The file is refused because of
  // its compression, which is not decoded.
  runs.rows = std::string("\x04\x00\x00\x01", 4);

  // The claimed sizes are chosen with care: 4000 x 3000 is 12 million pixels, and the patched PNG
  // width of 0x1000 gives 4096 x 30, both under the pixel limit. These cases therefore have to
  // fail on their contents and not on their size. A file whose rows are partly there counts as
  // broken too; no partial picture is expected.
  return {
      // JPEG
      {"jpeg cut in the headers", jpeg.substr(0, 30), PictureStatus::kBroken},
      {"jpeg cut in the scan", jpeg.substr(0, scan + (jpeg.size() - scan) / 2),
       PictureStatus::kBroken},
      {"progressive jpeg cut between scans",
       progressive.substr(0, JpegSegmentAt(progressive, 0xDA) + 200), PictureStatus::kBroken},
      {"jpeg scan broken by an end marker", Patched(jpeg, scan + 60, "\xFF\xD9"),
       PictureStatus::kBroken},
      {"jpeg without quantisation tables", WithoutJpegSegments(jpeg, 0xDB), PictureStatus::kBroken},
      {"jpeg frame larger than its data", WithJpegSize(jpeg, 4000, 3000), PictureStatus::kBroken},
      {"jpeg over the pixel limit", WithJpegSize(jpeg, 65535, 65535), PictureStatus::kTooLarge},
      // PNG
      {"png cut in the data", png.substr(0, idat + 40), PictureStatus::kBroken},
      {"png data with a wrong check value", Patched(png, idat + 8 + 10, "\x55\xAA"),
       PictureStatus::kBroken},
      {"png header claiming more than it holds", Patched(png, 16, std::string("\0\0\x10\0", 4)),
       PictureStatus::kBroken},
      {"png over the pixel limit", PngHeader(16000, 16000), PictureStatus::kTooLarge},
      // GIF
      {"gif cut in the frame", gif.substr(0, gif.size() / 2), PictureStatus::kBroken},
      {"gif cut before the frame", gif.substr(0, 13 + 12), PictureStatus::kBroken},
      {"gif frame outside the screen", gifOutside, PictureStatus::kBroken},
      {"gif without a frame", gif.substr(0, 13 + 12 + 8) + ";", PictureStatus::kBroken},
      {"gif without colours", EncodeGifOf(30, 20, 0, {}, -1, frame), PictureStatus::kBroken},
      {"gif over the pixel limit", Patched(gif, 6, "\xFF\xFF\xFF\xFF"), PictureStatus::kTooLarge},
      // BMP
      {"bmp cut in the rows", bmp.substr(0, bmp.size() - 5), PictureStatus::kBroken},
      {"bmp data offset past the end", Patched(bmp, 10, "\xFF\xFF\0\0"), PictureStatus::kBroken},
      {"bmp run-length compressed", EncodeBmpOf(runs), PictureStatus::kBroken},
      {"bmp unknown header size", Patched(bmp, 14, "\x29"), PictureStatus::kBroken},
  };
}

TEST(PictureDecoderTest, HostileBytesAreRefusedCleanly) {
  TempFolder temp;
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.name);
    DecodedPicture picture;
    EXPECT_EQ(Decode(c.bytes, &picture), c.status);
    // A refusal must leave no pixels and no size behind, even where decoding had already begun, as
    // in the files cut in their data.
    EXPECT_EQ(picture.rgba, nullptr);
    EXPECT_EQ(picture.width, 0u);
    // The same file through the GDI+ images.
    WriteBytes(temp.Native("hostile"), c.bytes);
    // The file name has no extension, and the same file is rewritten in each round. The bitmap
    // goes out of scope at the end of the round, before the next write.
    Gdiplus::Bitmap bitmap(temp.Wide("hostile").c_str());
    // The GDI+ images have their own status values: too large appears as OutOfMemory and broken as
    // UnknownImageFormat.
    EXPECT_EQ(bitmap.GetLastStatus(), c.status == PictureStatus::kTooLarge
                                          ? Gdiplus::OutOfMemory
                                          : Gdiplus::UnknownImageFormat);
    EXPECT_EQ(bitmap.GetWidth(), 0u);
  }
}

// ---- the same bytes, the same pixels

TEST(PictureDecoderTest, SameBytesGiveSamePixelsWhateverWasDecodedBefore) {
  // Two small JPEG files: the second without its tables of codes (a decoder then uses
  // the standard ones, which these were written with).
  const std::string first = GradientJpeg(24, 16, 3);
  // Same size as the first file but another seed, so pixels or tables carried over from one to the
  // other would show.
  const std::string whole = GradientJpeg(24, 16, 40);
  const std::string second = WithoutJpegSegments(whole, 0xC4);
  // Makes sure that the tables were really taken out. With an unchanged file the comparisons below
  // would pass without testing anything.
  ASSERT_NE(second.size(), whole.size());
  DecodedPicture reference;
  // The complete file is the reference: taking out the tables does not change the coded data, so
  // the shortened file has to give exactly these pixels.
  ASSERT_EQ(Decode(whole, &reference), PictureStatus::kOk);

  TempFolder temp;
  WriteBytes(temp.Native("first.jpg"), first);
  WriteBytes(temp.Native("second.jpg"), second);
  // Through the GDI+ images, in both orders.
  auto load = [&](const char* name) {
    // Opened afresh in each call and released on return, so each load reads the file again.
    Gdiplus::Bitmap bitmap(temp.Wide(name).c_str());
    std::string pixels;
    if (bitmap.GetLastStatus() != Gdiplus::Ok)
      return pixels;
    for (UINT y = 0; y < bitmap.GetHeight(); ++y)
      for (UINT x = 0; x < bitmap.GetWidth(); ++x) {
        Gdiplus::Color c;
        bitmap.GetPixel(Gdiplus::INT(x), Gdiplus::INT(y), &c);
        // Red, green, blue, alpha, row by row from the top: the same layout as AllPixels, so the
        // two strings can be compared directly. The 24 x 16 picture gives 1536 bytes.
        pixels += {char(c.GetR()), char(c.GetG()), char(c.GetB()), char(c.GetA())};
      }
    return pixels;
  };
  // Must run before the first file is loaded, since it shows the result with no other file loaded
  // through the GDI+ images.
  const std::string alone = load("second.jpg");
  // The pixels are not used. The call is there for what it might leave behind, namely code tables
  // that the next file, having none of its own, could pick up.
  load("first.jpg");
  const std::string after = load("second.jpg");
  // An empty string means that the load failed, which this tells apart from wrong pixels.
  EXPECT_FALSE(alone.empty());
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not the raw pixel
  // bytes.
  EXPECT_TRUE(alone == AllPixels(reference)) << "decoded before anything else";
  EXPECT_TRUE(after == AllPixels(reference)) << "decoded after the other file";
}

}  // namespace
