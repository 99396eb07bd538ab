// Thumbnails of pictures being sent.
#include "bulkmsg/Thumbnail.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/FileUtil.h"
#include "win32/WinFile.h"

namespace {

constexpr int kThumbnailSide = 120;
// The longest side a picture may have against its shorter before only its centre is kept.
constexpr int kMaxSideRatio = 3;
constexpr Gdiplus::ULONG kThumbnailQuality = 70;

// The class id of the encoder for a MIME type.
bool FindEncoder(const wchar_t* mimeType, CLSID* clsid) {
  UINT count = 0;
  UINT size = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || count == 0 ||
      size < count * sizeof(Gdiplus::ImageCodecInfo))
    return false;
  std::vector<Gdiplus::ImageCodecInfo> codecs(size / sizeof(Gdiplus::ImageCodecInfo) + 1);
  if (Gdiplus::GetImageEncoders(count, size, codecs.data()) != Gdiplus::Ok)
    return false;
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType && std::wstring(codecs[i].MimeType) == mimeType) {
      *clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

// The image scaled so that its longer side is kThumbnailSide: each side divided by
// longer / kThumbnailSide, truncated (in whole numbers, so the longer side is exact).
std::unique_ptr<Gdiplus::Image> ScaleToThumbnail(Gdiplus::Image* image) {
  const uint64_t width = image->GetWidth();
  const uint64_t height = image->GetHeight();
  const uint64_t longer = std::max(width, height);
  const UINT scaledWidth =
      static_cast<UINT>(std::max<uint64_t>(width * kThumbnailSide / longer, 1));
  const UINT scaledHeight =
      static_cast<UINT>(std::max<uint64_t>(height * kThumbnailSide / longer, 1));
  return std::unique_ptr<Gdiplus::Image>(image->GetThumbnailImage(scaledWidth, scaledHeight));
}

// A file being written, deleted when the scope ends (on every path) unless kept.
class NewFile {
 public:
  explicit NewFile(std::wstring path) : path_(std::move(path)) {}
  ~NewFile() {
    if (!kept_)
      DeleteFileW(path_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  const wchar_t* path() const { return path_.c_str(); }
  void Keep() { kept_ = true; }

 private:
  std::wstring path_;
  bool kept_ = false;
};

// Writes the image as a JPEG to a new file beside the target and renames that to the
// target only while no target exists. True when the target exists afterwards (another
// writer's whole thumbnail counts); the new file never stays behind.
bool SaveThumbnail(Gdiplus::Image* image, const std::wstring& target) {
  CLSID jpeg;
  if (!FindEncoder(L"image/jpeg", &jpeg))
    return false;
  Gdiplus::ULONG quality = kThumbnailQuality;
  Gdiplus::EncoderParameters params;
  params.Count = 1;
  params.Parameter[0].Guid = Gdiplus::EncoderQuality;
  params.Parameter[0].NumberOfValues = 1;
  params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
  params.Parameter[0].Value = &quality;
  NewFile temp(SiblingTempPath(target));
  if (image->Save(temp.path(), &jpeg, &params) != Gdiplus::Ok)
    return false;
  if (MoveFileExW(temp.path(), target.c_str(), 0)) {
    temp.Keep();
    return true;
  }
  return FileExists(target.c_str());
}

bool WriteThumbnail(const std::wstring& source, const std::wstring& target) {
  if (target.empty())
    return false;
  if (FileExists(target.c_str()))
    return true;
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(source.c_str()));
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok)
    return false;
  const int width = static_cast<int>(bitmap->GetWidth());
  const int height = static_cast<int>(bitmap->GetHeight());
  if (width <= 0 || height <= 0)
    return false;
  if (width <= kThumbnailSide && height <= kThumbnailSide)
    return SaveThumbnail(bitmap.get(), target);

  const int64_t longer = std::max(width, height);
  const int64_t shorter = std::min(width, height);
  std::unique_ptr<Gdiplus::Image> thumbnail;
  if (longer <= shorter * kMaxSideRatio) {
    thumbnail = ScaleToThumbnail(bitmap.get());
  } else {
    // The centre strip of kMaxSideRatio : 1 along the longer side.
    std::unique_ptr<Gdiplus::Bitmap> strip(
        width > height ? CropBitmap(bitmap.get(), (width - kMaxSideRatio * height) / 2, 0,
                                    kMaxSideRatio * height, height)
                       : CropBitmap(bitmap.get(), 0, (height - kMaxSideRatio * width) / 2, width,
                                    kMaxSideRatio * width));
    if (!strip)
      return false;
    bitmap.reset();  // the source's pixels are no longer needed
    if (strip->GetWidth() > UINT(kThumbnailSide) || strip->GetHeight() > UINT(kThumbnailSide))
      thumbnail = ScaleToThumbnail(strip.get());
    else
      thumbnail = std::move(strip);
  }
  if (!thumbnail || thumbnail->GetLastStatus() != Gdiplus::Ok)
    return false;
  return SaveThumbnail(thumbnail.get(), target);
}

}  // namespace

bool MakeThumbnail(const std::wstring& source, const std::wstring& target) {
  try {
    return WriteThumbnail(source, target);
  } catch (...) {
    return false;  // out of memory: no thumbnail (a new file was deleted on the way out)
  }
}

Gdiplus::Bitmap* CropBitmap(Gdiplus::Bitmap* bitmap, int x, int y, int width, int height) {
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok || width <= 0 || height <= 0)
    return nullptr;
  Gdiplus::TextureBrush brush(bitmap, Gdiplus::Rect(x, y, width, height));
  if (brush.GetLastStatus() != Gdiplus::Ok)
    return nullptr;
  auto cropped = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
  if (cropped->GetLastStatus() != Gdiplus::Ok)
    return nullptr;
  Gdiplus::Graphics graphics(cropped.get());
  if (graphics.FillRectangle(&brush, 0, 0, width, height) != Gdiplus::Ok)
    return nullptr;
  return cropped.release();
}
