// Thumbnails and size texts of the file transfer.
#include "filetransfer/media/FileMedia.h"

#include <stb_image_write.h>

#include <cstdio>
#include <cwchar>
#include <limits>
#include <new>

#include "toolkit/Base64.h"
#include "win32/AtlStr.h"
#include "win32/PictureDecoder.h"
#include "win32/WinFile.h"

namespace {

// Turns a picture into a Base64 JPEG thumbnail and a byte count into a short size text. The
// thumbnail path is load, decode, choose the target size, draw on white, encode as JPEG and
// convert to text; a stage that reports failure makes the result an empty string. Limits on file
// bytes and pixels are checked along the way to bound memory use. The functions share no state.
constexpr DWORD kReadChunk = 51200;

// The JPEG writer hands over its output in pieces, so each call appends to the vector passed as
// context.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

ThumbnailSize GetThumbnailSize(int width, int height) {
  ThumbnailSize size{width, height};
  if (width <= kThumbnailSide && height <= kThumbnailSide)
    return size;
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float side = static_cast<float>(kThumbnailSide);
  // The side that exceeds the limit by the larger factor is set to the limit and the other is
  // scaled with it. A 4000x1000 picture becomes kThumbnailSide wide and a quarter of that high.
  // Pictures that already fit are never enlarged.
  if (w / side >= h / side) {
    size.width = kThumbnailSide;
    size.height = static_cast<int>((side / w) * h);
  } else {
    size.width = static_cast<int>((side / h) * w);
    size.height = kThumbnailSide;
  }
  // A very long, thin picture would truncate to a side of 0, which no picture has.
  if (size.width < 1)
    size.width = 1;
  if (size.height < 1)
    size.height = 1;
  return size;
}

bool LoadFileToStream(const std::wstring& path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  LARGE_INTEGER size;
  // The size is checked before any memory is reserved for it. An empty file passes and gives an
  // empty buffer, which DecodePicture then refuses.
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
            static_cast<uint64_t>(size.QuadPart) <= kMaxPictureFileBytes;
  if (ok) {
    // Allocation failures are caught here so that the handle below is still closed.
    try {
      bytes->reserve(static_cast<size_t>(size.QuadPart));
      std::vector<uint8_t> chunk(kReadChunk);
      for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, chunk.data(), kReadChunk, &read, nullptr)) {
          ok = false;
          break;
        }
        // A successful read of zero bytes marks the end of the file.
        if (read == 0)
          break;
        if (bytes->size() + read > kMaxPictureFileBytes) {  // grew while being read
          ok = false;
          break;
        }
        bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + read);
      }
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  CloseHandle(file);
  if (!ok)
    bytes->clear();
  return ok;
}

bool DecodePicture(const uint8_t* data, size_t size, Picture* picture) {
  if (!data || size == 0 || size > kMaxPictureFileBytes)
    return false;
  kel::win32::DecodedPicture decoded;
  // The dimensions are looked at only after a successful decode. The product is taken in 64 bits,
  // since 65536 x 65536 would wrap to 0 in 32. On false the caller must not use the picture.
  if (kel::win32::DecodePicture(data, size, &decoded) != kel::win32::PictureStatus::kOk ||
      uint64_t(decoded.width) * decoded.height > kMaxPicturePixels)
    return false;
  try {
    picture->width = int(decoded.width);
    picture->height = int(decoded.height);
    picture->rgba.assign(decoded.rgba.get(),
                         decoded.rgba.get() + size_t(decoded.width) * decoded.height * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Scales by picking the nearest source pixel, without averaging, and blends transparency into
// white because JPEG has no alpha channel. Bad dimensions or too few pixels give an empty picture,
// which SaveImageToBuffer refuses.
Picture DrawOnWhite(const Picture& source, int width, int height) {
  Picture out;
  if (width < 1 || height < 1 || source.width < 1 || source.height < 1 ||
      source.rgba.size() < static_cast<size_t>(source.width) * source.height * 4)
    return out;
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // The source pixel under the target pixel's centre.
    int sy = static_cast<int>((static_cast<double>(y) + 0.5) * source.height / height);
    if (sy >= source.height)
      sy = source.height - 1;
    for (int x = 0; x < width; ++x) {
      int sx = static_cast<int>((static_cast<double>(x) + 0.5) * source.width / width);
      if (sx >= source.width)
        sx = source.width - 1;
      const uint8_t* s = &source.rgba[(static_cast<size_t>(sy) * source.width + sx) * 4];
      uint8_t* d = &out.rgba[(static_cast<size_t>(y) * width + x) * 4];
      const unsigned alpha = s[3];
      // Adding 127 before the division rounds to the nearest value. Black at alpha 128 gives (0 +
      // 255 * 127 + 127) / 255 = 127; alpha 255 keeps the colour and alpha 0 gives 255.
      for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>((s[c] * alpha + 255u * (255u - alpha) + 127u) / 255u);
      d[3] = 255;
    }
  }
  return out;
}

bool SaveImageToBuffer(const Picture& picture, std::vector<uint8_t>* buffer, int quality) {
  buffer->clear();
  if (picture.width < 1 || picture.height < 1 ||
      picture.rgba.size() < static_cast<size_t>(picture.width) * picture.height * 4)
    return false;
  // -1 selects the default quality of 90; other values outside 1 to 100, such as 0, are refused.
  if (quality == -1)
    quality = 90;
  if (quality < 1 || quality > 100)
    return false;
  try {
    std::vector<uint8_t> rgb(static_cast<size_t>(picture.width) * picture.height * 3);
    // Alpha is dropped here, not blended, so a transparent picture has to go through DrawOnWhite
    // first.
    for (size_t i = 0, n = static_cast<size_t>(picture.width) * picture.height; i < n; ++i) {
      rgb[i * 3] = picture.rgba[i * 4];
      rgb[i * 3 + 1] = picture.rgba[i * 4 + 1];
      rgb[i * 3 + 2] = picture.rgba[i * 4 + 2];
    }
    if (!stbi_write_jpg_to_func(&AppendBytes, buffer, picture.width, picture.height, 3, rgb.data(),
                                quality)) {
      // The writer may already have appended some output, so the partial data is thrown away.
      buffer->clear();
      return false;
    }
  } catch (const std::bad_alloc&) {
    buffer->clear();
    return false;
  }
  return !buffer->empty();
}

std::wstring MakeJpegThumbnailFromBytes(const uint8_t* data, size_t size) {
  Picture picture;
  if (!DecodePicture(data, size, &picture))
    return std::wstring();
  const ThumbnailSize target = GetThumbnailSize(picture.width, picture.height);
  Picture thumbnail = DrawOnWhite(picture, target.width, target.height);
  picture = Picture();  // the source's pixels are no longer needed
  std::vector<uint8_t> jpeg;
  // The Base64 helper takes its length as an int, so a larger buffer is refused before the cast
  // below.
  if (!SaveImageToBuffer(thumbnail, &jpeg, kThumbnailQuality) ||
      jpeg.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return std::wstring();
  CStringW text = Base64EncodeToCString(jpeg.data(), static_cast<int>(jpeg.size()));
  return std::wstring(text.GetString());
}

std::wstring MakeJpegThumbnail(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  if (!LoadFileToStream(path, &bytes))
    return std::wstring();
  return MakeJpegThumbnailFromBytes(bytes.data(), bytes.size());
}

// Bytes are shown whole, KB rounded to a whole number, MB with one decimal and GB with two: 1023
// gives "1023B", 1536 gives "2KB", 1572864 gives "1.5MB" and 1610612736 gives "1.50GB".
std::wstring FormatSizeText(uint64_t n) {
  wchar_t text[64];
  if (n < 1024) {
    std::swprintf(text, 64, L"%dB", static_cast<int>(n));
  } else if (n < 1048576) {
    const float kb = static_cast<float>(n) * (1.0f / 1024.0f);
    // Adding 0.5 before truncating rounds to the nearest KB. Just below the MB limit, 1048575
    // therefore shows as "1024KB".
    std::swprintf(text, 64, L"%dKB", static_cast<int>(kb + 0.5f));
  } else if (n < 1073741824) {
    const float mb = static_cast<float>(n) / 1024.0f / 1024.0f;
    std::swprintf(text, 64, L"%.1fMB", static_cast<double>(mb));
  } else {
    const float gb = static_cast<float>(n) / 1024.0f / 1024.0f / 1024.0f;
    std::swprintf(text, 64, L"%.2fGB", static_cast<double>(gb));
  }
  return text;
}
