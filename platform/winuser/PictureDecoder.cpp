// Picture bytes from outside: the format and size from the header, the limits, and the
// decoder of the format.
#include "win32/PictureDecoder.h"

#include <cstring>

#include "PictureFormats.h"

namespace kel::win32 {

namespace {

// Recognises a picture's format by its leading bytes, reads its size from the header, applies the
// limits and passes the bytes to the decoder of that format. DecodePicture goes through
// ReadPictureHeader first, so pixels are decoded only for a size within the limits, and the
// decoder's answer must agree with that size. The small integer readers check no bounds; the size
// functions test the length before calling them. PNG and JPEG use the big-endian readers, GIF and
// BMP the little-endian ones.
uint32_t Big16(const uint8_t* p) {
  return uint32_t(p[0]) << 8 | p[1];
}
uint32_t Big32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t Little16(const uint8_t* p) {
  return uint32_t(p[1]) << 8 | p[0];
}
uint32_t Little32(const uint8_t* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The length is compared first, so memcmp does not read past short input.
bool StartsWith(const uint8_t* bytes, size_t size, const char* signature, size_t length) {
  return size >= length && std::memcmp(bytes, signature, length) == 0;
}

PictureFormat FormatOf(const uint8_t* bytes, size_t size) {
  if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8))
    return PictureFormat::kPng;
  if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3))
    return PictureFormat::kJpeg;
  if (StartsWith(bytes, size, "GIF87a", 6) || StartsWith(bytes, size, "GIF89a", 6))
    return PictureFormat::kGif;
  if (StartsWith(bytes, size, "BM", 2))
    return PictureFormat::kBmp;
  return PictureFormat::kUnknown;
}

// The signature, then the image header chunk, which comes first.
bool PngSize(const uint8_t* bytes, size_t size, uint32_t* width, uint32_t* height) {
  // 24 bytes cover the signature (8), the chunk's length and type (4 each), and the width and
  // height at 16 and 20. An IHDR chunk holds 13 bytes of data.
  if (size < 24 || Big32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
    return false;
  *width = Big32(bytes + 16);
  *height = Big32(bytes + 20);
  return true;
}

// The marker segments up to the first frame header (SOF0 to SOF15 but for the table
// markers among them).
bool JpegSize(const uint8_t* bytes, size_t size, uint32_t* width, uint32_t* height) {
  // Starts behind the two-byte start-of-image marker. Each pass either returns or moves at
  // forward, so the loop ends at the size checks at the latest.
  size_t at = 2;
  for (;;) {
    if (at + 2 > size || bytes[at] != 0xFF)
      return false;
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // a fill byte
      // Moving one byte makes the second 0xFF the possible start of the marker.
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA)  // no frame before
      return false;
    if (at + 4 > size)
      return false;
    // The length counts its own two bytes but not the marker's. With at = 2 and a length of 16,
    // the next marker is at 20.
    const size_t length = Big16(bytes + at + 2);
    if (length < 2 || at + 2 + length > size)
      return false;
    // Within this range 0xC4 defines Huffman tables, 0xC8 is reserved and 0xCC sets arithmetic
    // conditioning; none of them starts a frame.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Length (2), precision (1), height (2), width (2) and component count (1) make 8. The
      // height comes before the width.
      if (length < 8)
        return false;
      *height = Big16(bytes + at + 5);
      *width = Big16(bytes + at + 7);
      return true;
    }
    at += 2 + length;
  }
}

// The logical screen: the canvas the first frame is drawn on.
bool GifSize(const uint8_t* bytes, size_t size, uint32_t* width, uint32_t* height) {
  // Six signature bytes and the seven of the logical screen descriptor.
  if (size < 13)
    return false;
  *width = Little16(bytes + 6);
  *height = Little16(bytes + 8);
  return true;
}

// The file header, then the size in the information header (16 bits in the oldest
// one; a negative height is a picture stored top row first).
bool BmpSize(const uint8_t* bytes, size_t size, uint32_t* width, uint32_t* height) {
  // The 14-byte file header and the four bytes giving the information header's size.
  if (size < 18)
    return false;
  const uint32_t headerSize = Little32(bytes + 14);
  if (headerSize == 12) {
    if (size < 22)
      return false;
    *width = Little16(bytes + 18);
    *height = Little16(bytes + 20);
    return true;
  }
  // Width and height are four bytes each here, at 18 and 22, so 26 bytes are needed.
  if (headerSize < 40 || size < 26)
    return false;
  const int32_t w = int32_t(Little32(bytes + 18));
  const int32_t h = int32_t(Little32(bytes + 22));
  // INT32_MIN has no positive counterpart, so negating it below would overflow.
  if (w < 0 || h == INT32_MIN)
    return false;
  *width = uint32_t(w);
  *height = uint32_t(h < 0 ? -h : h);
  return true;
}

}  // namespace

namespace picture {

uint8_t* AllocatePixels(const PictureHeader& header, bool zeroed) {
  // Widened before multiplying: 40000 by 40000 by 4 is 6.4 billion, which would wrap in 32 bits.
  const size_t bytes = size_t(header.width) * size_t(header.height) * 4;
  // Either call takes memory from the C heap, so it must be released with std::free.
  return static_cast<uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
}

}  // namespace picture

PictureStatus ReadPictureHeader(const uint8_t* bytes, size_t size, PictureHeader* header) {
  if (!header)
    return PictureStatus::kBroken;
  *header = PictureHeader();
  if (!bytes)
    return PictureStatus::kUnknownFormat;
  // Stored before the size is read, so a recognised format stays in the header even when the
  // answer is kBroken.
  header->format = FormatOf(bytes, size);
  uint32_t width = 0;
  uint32_t height = 0;
  bool read = false;
  switch (header->format) {
    case PictureFormat::kPng:
      read = PngSize(bytes, size, &width, &height);
      break;
    case PictureFormat::kJpeg:
      read = JpegSize(bytes, size, &width, &height);
      break;
    case PictureFormat::kGif:
      read = GifSize(bytes, size, &width, &height);
      break;
    case PictureFormat::kBmp:
      read = BmpSize(bytes, size, &width, &height);
      break;
    case PictureFormat::kUnknown:
      return PictureStatus::kUnknownFormat;
  }
  if (!read || width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide)
    return PictureStatus::kBroken;
  // Filled in before the pixel limit is tested, so a caller told kTooLarge can still see the size.
  header->width = width;
  header->height = height;
  return uint64_t(width) * uint64_t(height) > kMaxPicturePixels ? PictureStatus::kTooLarge
                                                                : PictureStatus::kOk;
}

PictureStatus DecodePicture(const uint8_t* bytes, size_t size, DecodedPicture* picture) {
  if (!picture)
    return PictureStatus::kBroken;
  *picture = DecodedPicture();
  // Null bytes skip this test whatever the size, and ReadPictureHeader then answers
  // kUnknownFormat.
  if (bytes && size > kMaxPictureBytes)
    return PictureStatus::kTooLarge;
  PictureHeader header;
  const PictureStatus status = ReadPictureHeader(bytes, size, &header);
  if (status != PictureStatus::kOk)
    return status;
  // Decoded into a local, so the caller's picture stays in its reset state on every failure.
  DecodedPicture decoded;
  PictureStatus result = PictureStatus::kBroken;
  switch (header.format) {
    case PictureFormat::kPng:
      result = picture::DecodePng(bytes, size, header, &decoded);
      break;
    case PictureFormat::kJpeg:
      result = picture::DecodeJpeg(bytes, size, header, &decoded);
      break;
    case PictureFormat::kGif:
      result = picture::DecodeGif(bytes, size, header, &decoded);
      break;
    case PictureFormat::kBmp:
      result = picture::DecodeBmp(bytes, size, header, &decoded);
      break;
    // Not reached in practice, since ReadPictureHeader does not answer kOk for an unknown format.
    case PictureFormat::kUnknown:
      break;
  }
  // A decoder that answers kOk without pixels, or with another size than the header's, is turned
  // into kBroken; its own failure status passes through.
  if (result != PictureStatus::kOk || !decoded.rgba || decoded.width != header.width ||
      decoded.height != header.height)
    return result == PictureStatus::kOk ? PictureStatus::kBroken : result;
  *picture = std::move(decoded);
  return PictureStatus::kOk;
}

}  // namespace kel::win32
