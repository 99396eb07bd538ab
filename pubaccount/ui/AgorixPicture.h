// The account portraits' pictures: whether bytes hold a whole JPEG image, and decoding
// picture bytes or files into GDI+ bitmaps (through the host's picture decoder).
//
// Free functions without state; safe from any thread. A bitmap answered is the
// caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "win32/GdiPlus.h"

namespace agorix {

// True for bytes that hold a whole JPEG image: the start-of-image marker, well-formed
// marker segments up to a frame and a scan, and the end-of-image marker after the scan
// data. A cut JPEG is not one.
bool IsWholeJpeg(const uint8_t* bytes, size_t size);
// Decodes picture bytes (a whole JPEG only when `jpegOnly`) into a new bitmap; null when
// they are no picture of that kind, are cut, or are larger than GDI+ images may be
// (Gdiplus::kMaxImageFileBytes, Gdiplus::kMaxImagePixels).
std::unique_ptr<Gdiplus::Bitmap> DecodePicture(const uint8_t* bytes, size_t size, bool jpegOnly);
// Reads a picture file whole, in reads of at most 51200 bytes, and decodes it; null when
// it is missing, a folder, unreadable, too large or not a picture of that kind.
std::unique_ptr<Gdiplus::Bitmap> LoadPictureFile(const std::wstring& path, bool jpegOnly);

}  // namespace agorix
