// JPEG through libjpeg-turbo. Errors come back through setjmp/longjmp, so everything
// the decoding holds between the two is plain memory freed on both paths.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "PictureFormats.h"

namespace kel::win32::picture {

namespace {

// A progressive picture of more scans than this is refused: each scan is a pass over
// the whole picture, and real pictures have a dozen at most.
constexpr int kMaxScans = 500;
// The most the library keeps for itself (a progressive picture's coefficients): enough
// for any picture within the pixel limit.
constexpr long kMaxLibraryMemory = 512L << 20;

struct JpegErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

[[noreturn]] void Fail(j_common_ptr info) {
  longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings that mean pixels were lost or made up (data cut short, entropy-coded data that
// is corrupt, scans out of order) end the decoding like errors; the others (extra bytes
// between segments, an unknown version or colour transform) are harmless.
void Message(j_common_ptr info, int level) {
  if (level >= 0)
    return;  // trace messages
  switch (info->err->msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      Fail(info);
    default:
      break;
  }
}

void Silent(j_common_ptr) {}

void CountScans(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans)
    Fail(info);
}

}  // namespace

PictureStatus DecodeJpeg(const uint8_t* bytes,
                         size_t size,
                         const PictureHeader& header,
                         DecodedPicture* out) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  uint8_t* volatile pixels = nullptr;
  JSAMPLE* volatile cmykRow = nullptr;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = Fail;
  errors.manager.emit_message = Message;
  errors.manager.output_message = Silent;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(pixels);
    std::free(cmykRow);
    return PictureStatus::kBroken;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxLibraryMemory;
  progress.progress_monitor = CountScans;
  info.progress = &progress;
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width != header.width ||
      info.image_height != header.height)
    Fail(reinterpret_cast<j_common_ptr>(&info));
  // Four-channel pictures come as they are stored and are converted here; everything
  // else the library gives as RGBA.
  const bool fourChannels = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = fourChannels ? JCS_CMYK : JCS_EXT_RGBA;
  info.scale_num = 1;
  info.scale_denom = 1;
  jpeg_start_decompress(&info);
  if (info.output_width != header.width || info.output_height != header.height ||
      info.output_components != 4)
    Fail(reinterpret_cast<j_common_ptr>(&info));
  pixels = AllocatePixels(header, false);
  if (fourChannels)
    cmykRow = static_cast<JSAMPLE*>(std::malloc(size_t(header.width) * 4));
  if (!pixels || (fourChannels && !cmykRow))
    Fail(reinterpret_cast<j_common_ptr>(&info));
  // Adobe's files store the four channels inverted (0 is full ink).
  const bool inverted = info.saw_Adobe_marker;
  const size_t stride = size_t(header.width) * 4;
  while (info.output_scanline < info.output_height) {
    uint8_t* target = pixels + size_t(info.output_scanline) * stride;
    JSAMPROW row = fourChannels ? cmykRow : target;
    if (jpeg_read_scanlines(&info, &row, 1) != 1)
      Fail(reinterpret_cast<j_common_ptr>(&info));
    if (!fourChannels)
      continue;
    for (size_t x = 0; x < header.width; ++x) {
      const JSAMPLE* ink = cmykRow + x * 4;
      const unsigned k = inverted ? ink[3] : 255u - ink[3];
      for (int c = 0; c < 3; ++c) {
        const unsigned value = inverted ? ink[c] : 255u - ink[c];
        target[x * 4 + c] = uint8_t((value * k + 127) / 255);
      }
      target[x * 4 + 3] = 255;
    }
  }
  // Every row is read: what may follow (the end-of-image marker) adds nothing.
  jpeg_destroy_decompress(&info);
  std::free(cmykRow);
  out->width = header.width;
  out->height = header.height;
  out->rgba.reset(pixels);
  return PictureStatus::kOk;
}

}  // namespace kel::win32::picture
