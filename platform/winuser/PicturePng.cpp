// PNG through libpng's reading functions. Errors come back through setjmp/longjmp, so
// everything the decoding holds between the two is plain memory freed on both paths.
//
// The samples are taken as stored: 16-bit samples keep their high byte, and no gamma or
// colour profile is applied (as the pictures were always shown).
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "PictureFormats.h"

namespace kel::win32::picture {

namespace {

struct PngSource {
  const uint8_t* bytes;
  size_t size;
  size_t at;
};

void Read(png_structp png, png_bytep data, size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->at)
    png_error(png, "cut short");
  std::memcpy(data, source->bytes + source->at, length);
  source->at += length;
}

[[noreturn]] void Fail(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void Warn(png_structp, png_const_charp) {}

}  // namespace

PictureStatus DecodePng(const uint8_t* bytes,
                        size_t size,
                        const PictureHeader& header,
                        DecodedPicture* out) {
  PngSource source{bytes, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
  if (!png)
    return PictureStatus::kBroken;
  png_infop info = png_create_info_struct(png);
  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return PictureStatus::kBroken;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(pixels);
    std::free(rows);
    return PictureStatus::kBroken;
  }
  png_set_read_fn(png, &source, Read);
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colour = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  if (width != header.width || height != header.height)
    png_error(png, "size differs");
  // Every kind to 8-bit RGBA.
  if (depth == 16)
    png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_PALETTE)
    png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4)
    png_error(png, "not RGBA");
  pixels = AllocatePixels(header, false);
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!pixels || !rows)
    png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = pixels + size_t(y) * size_t(width) * 4;
  png_read_image(png, rows);
  // Every row is read: the chunks that may follow add nothing.
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  out->width = header.width;
  out->height = header.height;
  out->rgba.reset(pixels);
  return PictureStatus::kOk;
}

}  // namespace kel::win32::picture
