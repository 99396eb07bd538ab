// Account logo bytes through the details page's picture loading: the bytes are written
// to a logo file and loaded as the page loads it (a whole JPEG only), and decoded as the
// default picture would be (any picture). Nothing throws or aborts; a bitmap made is
// within the GDI+ limits and the size the header declares; a logo is taken only when the
// bytes hold a whole JPEG; the same bytes decode to the same pixels every time.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "pubaccount/ui/AgorixPicture.h"
#include "toolkit/TextConv.h"
#include "win32/GdiPlus.h"
#include "win32/PictureDecoder.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

// Pictures above this many pixels are only checked, not decoded, so that each input
// stays quick (the limits themselves are the unit tests' business).
constexpr uint64_t kDecodePixels = uint64_t{4} << 20;

const std::string& Folder() {
  static const std::string* folder = [] {
    char pattern[] = "/tmp/kelfuzz-agorixlogo-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    auto* path = new std::string(pattern);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    return path;
  }();
  return *folder;
}

void CheckBitmap(const Gdiplus::Bitmap* bitmap, uint32_t width, uint32_t height) {
  if (!bitmap)
    return;
  Check(bitmap->GetLastStatus() == Gdiplus::Ok);
  Check(bitmap->GetWidth() == width);
  Check(bitmap->GetHeight() == height);
  Check(uint64_t{bitmap->GetWidth()} * bitmap->GetHeight() <= Gdiplus::kMaxImagePixels);
}

// True when both bitmaps hold the same pixels.
bool SamePixels(Gdiplus::Bitmap* a, Gdiplus::Bitmap* b) {
  if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight())
    return false;
  for (UINT y = 0; y < a->GetHeight(); ++y)
    for (UINT x = 0; x < a->GetWidth(); ++x) {
      Gdiplus::Color p;
      Gdiplus::Color q;
      a->GetPixel(int(x), int(y), &p);
      b->GetPixel(int(x), int(y), &q);
      if (p.GetValue() != q.GetValue())
        return false;
    }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool whole = agorix::IsWholeJpeg(data, size);
  kel::win32::PictureHeader declared;
  const kel::win32::PictureStatus header = kel::win32::ReadPictureHeader(data, size, &declared);
  if ((header == kel::win32::PictureStatus::kOk ||
       header == kel::win32::PictureStatus::kTooLarge) &&
      uint64_t(declared.width) * declared.height > kDecodePixels)
    return 0;
  const uint32_t width = declared.width;
  const uint32_t height = declared.height;

  std::unique_ptr<Gdiplus::Bitmap> logo = agorix::DecodePicture(data, size, true);
  Check(!logo || whole);
  CheckBitmap(logo.get(), width, height);
  std::unique_ptr<Gdiplus::Bitmap> any = agorix::DecodePicture(data, size, false);
  Check(!logo || any);
  Check(!any || header == kel::win32::PictureStatus::kOk);
  CheckBitmap(any.get(), width, height);
  // Decoded twice, in between other work: the same pixels.
  Check(!logo || SamePixels(logo.get(), any.get()));

  // The same bytes as the account's logo file.
  const std::string path = Folder() + "/bank.jpg";
  FILE* file = fopen(path.c_str(), "wb");
  Check(file != nullptr);
  Check(size == 0 || fwrite(data, 1, size, file) == size);
  fclose(file);
  std::unique_ptr<Gdiplus::Bitmap> loaded = agorix::LoadPictureFile(Utf8ToWide(path.c_str()), true);
  Check((loaded != nullptr) == (logo != nullptr));
  CheckBitmap(loaded.get(), width, height);
  Check(!loaded || SamePixels(loaded.get(), logo.get()));
  return 0;
}
