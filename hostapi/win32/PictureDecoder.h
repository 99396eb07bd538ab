// Decoding picture bytes that come from outside the program: received pictures and
// files, account logos, portraits, thumbnails of files being sent. The host's GDI+
// images read their files through it, and plug-ins that need the pixels or the size of
// picture bytes call it directly.
//
// Formats: PNG (libpng), JPEG (libjpeg-turbo), GIF (giflib; the first frame, on a
// canvas of the logical screen) and BMP (a checked reader of our own: uncompressed 1,
// 4, 8, 16, 24 and 32 bits per pixel, with or without bit-field masks). Anything else
// is an unknown format, whatever the decoder libraries could read besides.
//
// Limits: the size is read from the header and checked before any pixel memory is
// taken; a picture over kMaxPicturePixels, or bytes over kMaxPictureBytes, answer
// kTooLarge. A side of 0 or over kMaxPictureSide (more than any of the libraries reads)
// is a broken picture. Bytes that are cut short or corrupt anywhere before the last
// pixel answer kBroken: no part of a damaged picture is ever answered. The same bytes
// always give the same pixels, whatever was decoded before.
//
// Free functions without shared state; safe from any thread at once. The bytes are
// borrowed for the call; a decoded picture's memory is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "kel_export.h"

namespace kel::win32 {

// The largest picture decoded (50 megapixels), the most bytes read for one, and the
// longest side a header may declare.
constexpr uint64_t kMaxPicturePixels = 50000000;
constexpr uint64_t kMaxPictureBytes = uint64_t{64} << 20;
constexpr uint32_t kMaxPictureSide = 1000000;

enum class PictureFormat { kUnknown, kPng, kJpeg, kGif, kBmp };

enum class PictureStatus {
  kOk,
  kUnknownFormat,  // none of the four formats
  kTooLarge,       // over kMaxPicturePixels or kMaxPictureBytes
  kBroken,         // cut short, corrupt, or of a kind the format's decoder does not read
};

struct PictureHeader {
  PictureFormat format = PictureFormat::kUnknown;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Pixel memory from the C heap (malloc), freed with free.
struct PictureMemoryFree {
  void operator()(uint8_t* pixels) const { std::free(pixels); }
};
typedef std::unique_ptr<uint8_t, PictureMemoryFree> PictureMemory;

// A decoded picture: width * height pixels of 8-bit R, G, B, A (straight alpha), row by
// row from the top.
struct DecodedPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  PictureMemory rgba;
};

// Reads the format and size from the first bytes of a picture (a prefix of the file is
// enough) without decoding anything. kOk or kTooLarge fill *header (kTooLarge: the size
// the header declares is over kMaxPicturePixels); kUnknownFormat and kBroken leave it
// with the format only.
KEL_HOST_API PictureStatus ReadPictureHeader(const uint8_t* bytes,
                                             size_t size,
                                             PictureHeader* header);

// Decodes whole picture bytes. kOk fills *picture; any other answer leaves it empty.
KEL_HOST_API PictureStatus DecodePicture(const uint8_t* bytes,
                                         size_t size,
                                         DecodedPicture* picture);

}  // namespace kel::win32
