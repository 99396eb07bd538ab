/*
 * Turns picture bytes or a picture file into a GDI+ bitmap. LoadPictureFile reads the file into
 * memory and hands the bytes to DecodePicture, which checks the limits, demands a complete JPEG
 * through IsWholeJpeg when asked to, has the host's decoder produce RGBA pixels and copies them
 * into a new bitmap. A check or step that fails along the way ends in a null pointer.
 */
#include "pubaccount/ui/AgorixPicture.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "toolkit/FileUtil.h"
#include "toolkit/TextConv.h"
#include "win32/PictureDecoder.h"

namespace agorix {

namespace {

constexpr size_t kReadChunk = 51200;

// Reads a whole file in chunks; false when it cannot be read or exceeds the picture
// file limit.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& out) {
  out.clear();
  const std::string native = WideToUtf8(path.c_str());
  std::FILE* file = std::fopen(native.c_str(), "rb");
  if (!file)
    return false;
  bool ok = true;
  std::vector<uint8_t> chunk(kReadChunk);
  for (;;) {
    const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (got > 0) {
      // Checked before the append, so `out` never grows past the limit; a file of exactly that
      // size still passes.
      if (out.size() + got > Gdiplus::kMaxImageFileBytes) {
        ok = false;
        break;
      }
      out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
    // A short read means the end or an error, and ferror tells the two apart. A file of exactly
    // 51200 bytes fills the first chunk, so a second read returning 0 ends the loop.
    if (got < chunk.size()) {
      ok = !std::ferror(file);
      break;
    }
  }
  std::fclose(file);
  return ok;
}

}  // namespace

bool IsWholeJpeg(const uint8_t* bytes, size_t size) {
  if (!bytes || size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
    return false;
  // Walk the marker segments up to the start of scan, then look for the end-of-image
  // marker in the entropy-coded data (where 0xFF is only followed by 0x00 or a restart
  // marker, so 0xFF 0xD9 can only be the end).
  size_t at = 2;
  bool frame = false;
  while (at + 4 <= size) {
    if (bytes[at] != 0xFF)
      return false;
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // The big-endian length counts its own two bytes but not the marker: 00 10 gives 16, so the
    // next marker lies 18 bytes further on.
    const size_t length = static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length < 2 || at + 2 + length > size)
      return false;
    // C0 to CF are frame headers, except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // conditioning).
    if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      frame = true;
    if (marker == 0xDA) {
      if (!frame)
        return false;
      for (size_t scan = at + 2 + length; scan + 1 < size; ++scan) {
        if (bytes[scan] == 0xFF && bytes[scan + 1] == 0xD9)
          return true;
      }
      return false;
    }
    at += 2 + length;
  }
  return false;
}

std::unique_ptr<Gdiplus::Bitmap> DecodePicture(const uint8_t* bytes, size_t size, bool jpegOnly) {
  if (!bytes || size == 0 || size > Gdiplus::kMaxImageFileBytes || size > INT_MAX)
    return nullptr;
  if (jpegOnly && !IsWholeJpeg(bytes, size))
    return nullptr;
  kel::win32::DecodedPicture decoded;
  // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and slip under the pixel
  // limit.
  if (kel::win32::DecodePicture(bytes, size, &decoded) != kel::win32::PictureStatus::kOk ||
      uint64_t(decoded.width) * decoded.height > Gdiplus::kMaxImagePixels)
    return nullptr;
  const int width = static_cast<int>(decoded.width);
  const int height = static_cast<int>(decoded.height);
  auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height);
  if (bitmap->GetLastStatus() != Gdiplus::Ok)
    return nullptr;
  for (int y = 0; y < height; ++y) {
    // Rows are packed without padding, four bytes a pixel: at width 10, row 2 starts at byte 80.
    const uint8_t* row = decoded.rgba.get() + static_cast<size_t>(y) * decoded.width * 4;
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * 4;
      // Color takes alpha first, while the decoder's bytes run red, green, blue, alpha.
      if (bitmap->SetPixel(x, y, Gdiplus::Color(p[3], p[0], p[1], p[2])) != Gdiplus::Ok)
        return nullptr;
    }
  }
  return bitmap;
}

std::unique_ptr<Gdiplus::Bitmap> LoadPictureFile(const std::wstring& path, bool jpegOnly) {
  if (path.empty() || !FileExists(path.c_str()))
    return nullptr;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes) || bytes.empty())
    return nullptr;
  return DecodePicture(bytes.data(), bytes.size(), jpegOnly);
}

}  // namespace agorix
