// Picture files of any bytes through the GDI+ images and the thumbnail path: the input
// is written to a file and loaded, scaled and cropped, then made into a thumbnail.
// Nothing throws or aborts; a loaded picture is within the limits; a thumbnail made is
// a JPEG of at most 120 x 120, and nothing but the source and that thumbnail is left in
// the folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bulkmsg/Thumbnail.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/GdiPlus.h"
#include "win32/PictureDecoder.h"
#include "win32/WinFile.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

// Pictures whose header declares more than this many pixels are skipped, so that each
// input stays quick: a canvas of tens of megapixels takes seconds to clear under the
// sanitizers (the limits themselves are the unit tests' business).
constexpr uint64_t kThumbnailPixels = uint64_t{4} << 20;

// The target's own folder, removed when the process ends (kept alive until then).
const std::string& Folder() {
  static const std::string* folder = [] {
    char pattern[] = "/tmp/kelfuzz-picture-XXXXXX";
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

size_t EntryCount(const std::string& folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::win32::PictureHeader declared;
  const kel::win32::PictureStatus header = kel::win32::ReadPictureHeader(data, size, &declared);
  if ((header == kel::win32::PictureStatus::kOk ||
       header == kel::win32::PictureStatus::kTooLarge) &&
      uint64_t(declared.width) * declared.height > kThumbnailPixels)
    return 0;
  const std::string folder = Folder();
  const std::string sourcePath = folder + "/source.png";
  FILE* file = fopen(sourcePath.c_str(), "wb");
  Check(file != nullptr);
  Check(size == 0 || fwrite(data, 1, size, file) == size);
  fclose(file);
  const std::wstring source = kel::win32::Utf8ToUtf16(sourcePath);
  const std::wstring target = kel::win32::Utf8ToUtf16(folder + "/thumb.jpg");

  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(source.c_str()));
  Check(bitmap != nullptr);
  if (bitmap->GetLastStatus() != Gdiplus::Ok) {
    Check(bitmap->GetWidth() == 0 && bitmap->GetHeight() == 0);
    Check(!MakeThumbnail(source, target));
    Check(EntryCount(folder) == 1);
    return 0;
  }
  const uint64_t width = bitmap->GetWidth();
  const uint64_t height = bitmap->GetHeight();
  Check(width > 0 && height > 0 && width * height <= Gdiplus::kMaxImagePixels);
  Check(header == kel::win32::PictureStatus::kOk && width == declared.width &&
        height == declared.height);
  if (width * height > kThumbnailPixels)
    return 0;

  std::unique_ptr<Gdiplus::Image> small(bitmap->GetThumbnailImage(7, 5));
  Check(small != nullptr && small->GetWidth() == 7 && small->GetHeight() == 5);
  std::unique_ptr<Gdiplus::Bitmap> centre(CropBitmap(bitmap.get(), int(width / 4), int(height / 4),
                                                     int(width - width / 4 * 2),
                                                     int(height - height / 4 * 2)));
  Check(centre != nullptr);
  bitmap.reset();

  Check(MakeThumbnail(source, target));  // a picture that loads always makes a thumbnail here
  const std::string thumb = folder + "/thumb.jpg";
  FILE* made = fopen(thumb.c_str(), "rb");
  Check(made != nullptr);
  uint8_t start[4096];
  const size_t got = fread(start, 1, sizeof start, made);
  fclose(made);
  kel::win32::PictureHeader written;
  Check(kel::win32::ReadPictureHeader(start, got, &written) == kel::win32::PictureStatus::kOk);
  Check(written.format == kel::win32::PictureFormat::kJpeg);
  Check(written.width <= 120 && written.height <= 120);
  Check(EntryCount(folder) == 2);
  Check(DeleteFileW(target.c_str()));
  return 0;
}
