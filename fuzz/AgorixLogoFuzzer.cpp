// Account logo bytes through the details page's picture loading: the bytes are written
// to a logo file and loaded as the page loads it (a whole JPEG only), and decoded as the
// default picture would be (any picture). Nothing throws or aborts; a bitmap made is
// within the GDI+ limits and the size stb reads from the bytes; a logo is taken only
// when the bytes hold a whole JPEG.
#include <stb_image.h>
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

void CheckBitmap(const Gdiplus::Bitmap* bitmap, int width, int height) {
  if (!bitmap)
    return;
  Check(bitmap->GetLastStatus() == Gdiplus::Ok);
  Check(static_cast<int>(bitmap->GetWidth()) == width);
  Check(static_cast<int>(bitmap->GetHeight()) == height);
  Check(uint64_t{bitmap->GetWidth()} * bitmap->GetHeight() <= Gdiplus::kMaxImagePixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool whole = agorix::IsWholeJpeg(data, size);
  int width = 0;
  int height = 0;
  int channels = 0;
  const bool known =
      size > 0 && size <= INT32_MAX &&
      stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels);
  if (known && uint64_t(width) * uint64_t(height) > kDecodePixels)
    return 0;

  std::unique_ptr<Gdiplus::Bitmap> logo = agorix::DecodePicture(data, size, true);
  Check(!logo || whole);
  CheckBitmap(logo.get(), width, height);
  std::unique_ptr<Gdiplus::Bitmap> any = agorix::DecodePicture(data, size, false);
  Check(!logo || any);
  CheckBitmap(any.get(), width, height);

  // The same bytes as the account's logo file.
  const std::string path = Folder() + "/bank.jpg";
  FILE* file = fopen(path.c_str(), "wb");
  Check(file != nullptr);
  Check(size == 0 || fwrite(data, 1, size, file) == size);
  fclose(file);
  std::unique_ptr<Gdiplus::Bitmap> loaded = agorix::LoadPictureFile(Utf8ToWide(path.c_str()), true);
  Check((loaded != nullptr) == (logo != nullptr));
  CheckBitmap(loaded.get(), width, height);
  return 0;
}
