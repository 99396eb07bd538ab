// GDI bitmap handles (a size and a name) and GDI+ images with pixels: decoding through
// the picture decoder, scaling and JPEG encoding through stb (our own pixels only).
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "win32/GdiPlus.h"
#include "win32/PictureDecoder.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"

namespace {

struct BitmapRecord {
  int width = 0;
  int height = 0;
  std::wstring name;
};

// Every access to bitmaps and next holds lock. Handles are the map's keys themselves; next only
// grows, so a deleted handle is not given out again.
struct BitmapTable {
  std::mutex lock;
  std::map<uintptr_t, BitmapRecord> bitmaps;
  uintptr_t next = 0x0B050000;
};

BitmapTable& Table() {
  // Made on first use and never destroyed, so handles still work in code that runs while static
  // objects are being torn down.
  static BitmapTable* table = new BitmapTable;
  return *table;
}

// Copies the record while the lock is held, so the caller can go on using it when another thread
// deletes the handle.
bool Lookup(HGDIOBJ object, BitmapRecord* out) {
  BitmapTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.bitmaps.find(reinterpret_cast<uintptr_t>(object));
  if (it == t.bitmaps.end())
    return false;
  *out = it->second;
  return true;
}

}  // namespace

HBITMAP CreateBitmapHandle(int width, int height, const wchar_t* name) {
  if (width < 0 || height < 0)
    return nullptr;
  BitmapTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  // The first handle is 0x0B050000, the next 0x0B050004. A zero width or height is accepted; only
  // negative sizes are refused.
  const uintptr_t handle = t.next;
  t.next += 4;
  t.bitmaps[handle] = BitmapRecord{width, height, name ? name : L""};
  return reinterpret_cast<HBITMAP>(handle);
}

BOOL DeleteObject(HGDIOBJ object) {
  BitmapTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.bitmaps.erase(reinterpret_cast<uintptr_t>(object)) ? TRUE : FALSE;
}

int GetObjectW(HGDIOBJ object, int size, void* buffer) {
  BitmapRecord record;
  if (!Lookup(object, &record))
    return 0;
  // Without a buffer the call only tells the size needed; a buffer that is too small gets nothing
  // written.
  if (!buffer)
    return static_cast<int>(sizeof(BITMAP));
  if (size < static_cast<int>(sizeof(BITMAP)))
    return 0;
  BITMAP info{};
  info.bmWidth = record.width;
  info.bmHeight = record.height;
  info.bmWidthBytes = record.width * 4;
  info.bmPlanes = 1;
  info.bmBitsPixel = 32;
  *static_cast<BITMAP*>(buffer) = info;
  return static_cast<int>(sizeof(BITMAP));
}

std::wstring BitmapHandleName(HBITMAP bitmap) {
  BitmapRecord record;
  return Lookup(bitmap, &record) ? record.name : std::wstring();
}

namespace Gdiplus {

const GUID EncoderQuality = {0x1d5be4b5,
                             0xfa4a,
                             0x452d,
                             {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};

namespace {

const CLSID kJpegEncoder = {0x557cf401,
                            0x1a04,
                            0x11d3,
                            {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GUID kJpegFormat = {0xb96b3cae,
                          0x0728,
                          0x11d3,
                          {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const BYTE kJpegSignature[] = {0xFF, 0xD8};
const BYTE kJpegSignatureMask[] = {0xFF, 0xFF};
constexpr ULONG kDefaultJpegQuality = 75;

// The pointers refer to literals and constants that last as long as the program, so a caller's
// copy stays valid and owns nothing.
ImageCodecInfo JpegCodec() {
  ImageCodecInfo info{};
  info.Clsid = kJpegEncoder;
  info.FormatID = kJpegFormat;
  info.CodecName = L"Built-in JPEG Codec";
  info.DllName = nullptr;
  info.FormatDescription = L"JPEG";
  info.FilenameExtension = L"*.JPG;*.JPEG;*.JPE;*.JFIF";
  info.MimeType = L"image/jpeg";
  info.Flags = 0x00010007;  // encoder, decoder, raster, built in
  info.Version = 1;
  info.SigCount = 1;
  info.SigSize = sizeof(kJpegSignature);
  info.SigPattern = kJpegSignature;
  info.SigMask = kJpegSignatureMask;
  return info;
}

// Taking 64-bit values lets both INT and UINT sizes in unchanged, and the product of two 32-bit
// sizes cannot overflow uint64_t. Zero and negative sizes are refused.
bool WithinPixelLimit(int64_t width, int64_t height) {
  return width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= kMaxImagePixels;
}

// Has to run before any further call that may set the last error, which is why callers take the
// status before CloseHandle.
Status StatusOfLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return FileNotFound;
    case ERROR_ACCESS_DENIED:
      return AccessDenied;
    default:
      return Win32Error;
  }
}

// Reads a whole file of at most kMaxImageFileBytes.
Status ReadWholeFile(const WCHAR* path, std::vector<uint8_t>* bytes) {
  if (!path || !*path)
    return InvalidParameter;
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return StatusOfLastError();
  Status status = Ok;
  LARGE_INTEGER size{};
  // Too large a file and a failed allocation both end as OutOfMemory, while an empty file counts
  // as an unknown format.
  if (!GetFileSizeEx(file, &size)) {
    status = StatusOfLastError();
  } else if (size.QuadPart <= 0) {
    status = UnknownImageFormat;
  } else if (uint64_t(size.QuadPart) > kMaxImageFileBytes) {
    status = OutOfMemory;
  } else {
    try {
      bytes->resize(size_t(size.QuadPart));
    } catch (const std::bad_alloc&) {
      CloseHandle(file);
      return OutOfMemory;
    }
    DWORD read = 0;
    size_t done = 0;
    while (done < bytes->size()) {
      if (!ReadFile(file, bytes->data() + done, DWORD(bytes->size() - done), &read, nullptr)) {
        status = StatusOfLastError();
        break;
      }
      if (read == 0)
        break;  // the file shrank while being read
      done += read;
    }
    // Drops the zero bytes after the last one read when the file turned out shorter than its
    // reported size.
    bytes->resize(done);
  }
  CloseHandle(file);
  return status;
}

Status WriteWholeFile(const WCHAR* path, const std::vector<uint8_t>& bytes) {
  // CREATE_ALWAYS empties an existing file, so Save calls this only once the encoded bytes are
  // complete.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return StatusOfLastError();
  DWORD written = 0;
  const BOOL wrote =
      bytes.empty() || WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  const Status status = wrote && written == bytes.size() ? Ok : StatusOfLastError();
  CloseHandle(file);
  return status;
}

// The JPEG quality of the parameters: the default without them, -1 when they are not
// understood.
int JpegQuality(const EncoderParameters* params) {
  if (!params)
    return kDefaultJpegQuality;
  // One entry that is not understood refuses the whole list. When the quality is given more than
  // once, the last one counts.
  int quality = kDefaultJpegQuality;
  for (UINT i = 0; i < params->Count; ++i) {
    const EncoderParameter& p = params->Parameter[i];
    if (p.Guid != EncoderQuality)
      return -1;
    if (p.Type != EncoderParameterValueTypeLong || p.NumberOfValues != 1 || !p.Value)
      return -1;
    const ULONG value = *static_cast<const ULONG*>(p.Value);
    if (value > 100)
      return -1;
    quality = int(value);
  }
  return quality;
}

// stb hands over the encoded picture in pieces; context is the vector Save passes, and each piece
// goes at its end.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Source over, straight (not premultiplied) alpha.
void Blend(const uint8_t* src, uint8_t* dst) {
  const unsigned sa = src[3];
  // Nothing shows through an opaque source, and nothing lies below a clear target, so the source
  // is copied whole.
  if (sa == 255 || dst[3] == 0) {
    std::memcpy(dst, src, 4);
    return;
  }
  if (sa == 0)
    return;
  // da is what the source leaves of the target's alpha. With sa 128 over alpha 255, da is 127 and
  // oa 255; a red of 200 over 100 gives (200 * 128 + 100 * 127 + 127) / 255 = 150. Adding oa / 2
  // rounds to nearest, and oa is not zero because sa is not.
  const unsigned da = dst[3] * (255 - sa) / 255;
  const unsigned oa = sa + da;
  for (int c = 0; c < 3; ++c)
    dst[c] = uint8_t((src[c] * sa + dst[c] * da + oa / 2) / oa);
  dst[3] = uint8_t(oa);
}

// True when every pixel's alpha is 255.
bool IsOpaque(const uint8_t* rgba, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i)
    if (rgba[i * 4 + 3] != 255)
      return false;
  return true;
}

}  // namespace

// The decoder's buffers come from malloc, as do the ones made here.
static_assert(kMaxImagePixels == kel::win32::kMaxPicturePixels &&
                  kMaxImageFileBytes == kel::win32::kMaxPictureBytes,
              "images and the decoder keep one set of limits");
void PixelMemoryFree::operator()(uint8_t* pixels) const {
  free(pixels);
}

Status GetImageEncodersSize(UINT* numEncoders, UINT* size) {
  if (!numEncoders || !size)
    return InvalidParameter;
  *numEncoders = 1;
  *size = sizeof(ImageCodecInfo);
  return Ok;
}

// Accepts exactly the count and size that GetImageEncodersSize reports, so a caller asks for those
// first.
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders) {
  if (!encoders || numEncoders != 1 || size != sizeof(ImageCodecInfo))
    return InvalidParameter;
  encoders[0] = JpegCodec();
  return Ok;
}

// ---- Image

Image::Image(const WCHAR* filename, BOOL) {
  std::vector<uint8_t> bytes;
  // A constructor cannot return a failure, so status_ carries it. The size and pixels are set only
  // after a complete decode.
  status_ = ReadWholeFile(filename, &bytes);
  if (status_ != Ok)
    return;
  kel::win32::DecodedPicture picture;
  switch (kel::win32::DecodePicture(bytes.data(), bytes.size(), &picture)) {
    case kel::win32::PictureStatus::kOk:
      break;
    case kel::win32::PictureStatus::kTooLarge:
      status_ = OutOfMemory;
      return;
    case kel::win32::PictureStatus::kUnknownFormat:
    case kel::win32::PictureStatus::kBroken:
      status_ = UnknownImageFormat;
      return;
  }
  // release gives up the decoder's hold before reset takes over, so the buffer has one owner at a
  // time and is freed once.
  rgba_.reset(picture.rgba.release());
  width_ = INT(picture.width);
  height_ = INT(picture.height);
}

Image::~Image() = default;

// Returns an object even when loading failed; the caller finds that out from GetLastStatus and has
// to delete the object in any case.
Image* Image::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement) {
  return new Image(filename, useEmbeddedColorManagement);
}

void Image::InitSize(INT width, INT height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  if (width <= 0 || height <= 0)
    status_ = InvalidParameter;
}

uint8_t* Image::WritablePixels() {
  if (status_ != Ok || !WithinPixelLimit(width_, height_))
    return nullptr;
  // Pixels are made on the first write, zeroed and so transparent. Null comes back for a failed
  // image, a size beyond the limit or a failed allocation, and status_ stays as it is.
  if (!rgba_)
    rgba_.reset(static_cast<uint8_t*>(calloc(size_t(width_) * size_t(height_), 4)));
  return rgba_.get();
}

DWORD Image::PixelAt(INT x, INT y) const {
  if (!rgba_)
    return 0;
  // The position is not checked here; GetPixel does that first. Bytes lie as red, green, blue,
  // alpha and come out as ARGB: 1, 2, 3, 255 gives 0xFF010203.
  const uint8_t* p = &rgba_.get()[(size_t(y) * size_t(width_) + size_t(x)) * 4];
  return DWORD(p[3]) << 24 | DWORD(p[0]) << 16 | DWORD(p[1]) << 8 | p[2];
}

Image* Image::GetThumbnailImage(UINT thumbWidth, UINT thumbHeight, GetThumbnailImageAbort, void*) {
  if (status_ != Ok)
    return nullptr;
  // The INT32_MAX checks keep the conversions to INT below from going negative. A failure is also
  // recorded in this image's status_, which Save and WritablePixels test.
  if (!WithinPixelLimit(thumbWidth, thumbHeight) || thumbWidth > INT32_MAX ||
      thumbHeight > INT32_MAX) {
    status_ = InvalidParameter;
    return nullptr;
  }
  auto* thumb = new Bitmap(INT(thumbWidth), INT(thumbHeight));
  if (!rgba_)
    return thumb;  // nothing drawn yet: transparent at any size
  uint8_t* out = thumb->WritablePixels();
  // Colours are weighted by their alpha only where some pixel is not opaque (weighting
  // changes nothing for an opaque picture and costs a third of the time).
  const int alphaChannel =
      IsOpaque(rgba_.get(), size_t(width_) * size_t(height_)) ? STBIR_ALPHA_CHANNEL_NONE : 3;
  // The strides of 0 tell stb that rows follow each other without gaps. Until it is returned thumb
  // belongs to this call, so a failure deletes it.
  if (!out || !stbir_resize_uint8_generic(rgba_.get(), width_, height_, 0, out, INT(thumbWidth),
                                          INT(thumbHeight), 0, 4, alphaChannel, 0, STBIR_EDGE_CLAMP,
                                          STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr)) {
    delete thumb;
    status_ = OutOfMemory;
    return nullptr;
  }
  return thumb;
}

Status Image::Save(const WCHAR* filename,
                   const CLSID* clsidEncoder,
                   const EncoderParameters* params) {
  if (!filename || !*filename || !clsidEncoder)
    return InvalidParameter;
  if (status_ != Ok)
    return status_;
  if (*clsidEncoder != kJpegEncoder)
    return InvalidParameter;
  const int quality = JpegQuality(params);
  if (quality < 0)
    return InvalidParameter;
  if (!WithinPixelLimit(width_, height_))
    return OutOfMemory;
  // JPEG holds no alpha: the colour channels as they are.
  std::vector<uint8_t> rgb(size_t(width_) * size_t(height_) * 3, 0);
  // An image without pixels is saved black, as rgb starts zeroed. Otherwise alpha is dropped
  // without blending: a pixel of 10, 20, 30 with alpha 0 becomes 10, 20, 30.
  if (rgba_) {
    const uint8_t* from = rgba_.get();
    for (size_t i = 0, n = size_t(width_) * size_t(height_); i < n; ++i)
      std::memcpy(&rgb[i * 3], &from[i * 4], 3);
  }
  std::vector<uint8_t> encoded;
  // stb treats 0 as its own default; the lowest quality it writes is 1.
  if (!stbi_write_jpg_to_func(AppendBytes, &encoded, width_, height_, 3, rgb.data(),
                              std::max(quality, 1)))
    return GenericError;
  return WriteWholeFile(filename, encoded);
}

// ---- Bitmap

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  InitSize(width, height);
  format_ = format;
}

Bitmap::Bitmap(INT width, INT height, const wchar_t* name) : Bitmap(width, height) {
  name_ = name ? name : L"";
}

Bitmap::Bitmap(const WCHAR* filename, BOOL useIcm) : Image(filename, useIcm) {}

Bitmap::~Bitmap() = default;

Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL useIcm) {
  return new Bitmap(filename, useIcm);
}

Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE) {
  // The new bitmap takes size and name but has no pixels, since the record holds none. It does not
  // take over the handle, which the caller still deletes.
  BitmapRecord record;
  if (!Lookup(bitmap, &record))
    return nullptr;
  return new Bitmap(record.width, record.height, record.name.c_str());
}

Status Bitmap::GetHBITMAP(const Color&, HBITMAP* bitmap) const {
  // The background colour is not used. Each success makes a new handle with its own copy of size
  // and name, to be released with DeleteObject.
  if (!bitmap)
    return InvalidParameter;
  if (status_ != Ok) {
    *bitmap = nullptr;
    return status_;
  }
  *bitmap = CreateBitmapHandle(width_, height_, name_.c_str());
  return *bitmap ? Ok : OutOfMemory;
}

Bitmap* Bitmap::Clone(INT x, INT y, INT width, INT height, PixelFormat format) const {
  // The rectangle is clipped to the image, with sums in 64 bits so that x + width cannot overflow.
  // On an image 10 wide, x -2 and width 5 leave columns 0 to 2. The result is null when nothing is
  // left.
  const INT left = std::max(x, 0);
  const INT top = std::max(y, 0);
  const INT right = INT(std::min<int64_t>(int64_t(x) + width, width_));
  const INT bottom = INT(std::min<int64_t>(int64_t(y) + height, height_));
  if (right <= left || bottom <= top)
    return nullptr;
  auto* out = new Bitmap(right - left, bottom - top, name_.c_str());
  out->format_ = format;
  if (rgba_) {
    uint8_t* to = out->WritablePixels();
    const size_t row = size_t(right - left) * 4;
    for (INT r = top; r < bottom; ++r)
      std::memcpy(to + size_t(r - top) * row,
                  rgba_.get() + (size_t(r) * size_t(width_) + size_t(left)) * 4, row);
  }
  return out;
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
  if (!color || x < 0 || y < 0 || x >= width_ || y >= height_)
    return InvalidParameter;
  const DWORD argb = PixelAt(x, y);
  *color = Color(BYTE(argb >> 24), BYTE(argb >> 16), BYTE(argb >> 8), BYTE(argb));
  return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    return InvalidParameter;
  uint8_t* pixels = WritablePixels();
  if (!pixels)
    return OutOfMemory;
  uint8_t* p = pixels + (size_t(y) * size_t(width_) + size_t(x)) * 4;
  // Replaces the pixel, alpha included, without the blending that FillRectangle does.
  p[0] = color.GetR();
  p[1] = color.GetG();
  p[2] = color.GetB();
  p[3] = color.GetA();
  return Ok;
}

// ---- Brushes

Brush::~Brush() = default;

TextureBrush::TextureBrush(Image* image, const Rect& rect) {
  // Unlike Clone, a rectangle that reaches outside the image is refused, not clipped.
  if (!image || image->GetLastStatus() != Ok || rect.Width <= 0 || rect.Height <= 0 || rect.X < 0 ||
      rect.Y < 0 || int64_t(rect.X) + rect.Width > image->width_ ||
      int64_t(rect.Y) + rect.Height > image->height_) {
    status_ = InvalidParameter;
    return;
  }
  const size_t row = size_t(rect.Width) * 4;
  try {
    // The brush keeps its own copy, so later changes to the image do not reach it. Zeroed pixels
    // make a brush from an undrawn image transparent.
    rgba_.assign(row * size_t(rect.Height), 0);
  } catch (const std::bad_alloc&) {
    status_ = OutOfMemory;
    return;
  }
  width_ = rect.Width;
  height_ = rect.Height;
  if (!image->rgba_)
    return;
  for (INT r = 0; r < height_; ++r)
    std::memcpy(
        &rgba_[size_t(r) * row],
        &image->rgba_.get()[(size_t(rect.Y + r) * size_t(image->width_) + size_t(rect.X)) * 4],
        row);
}

TextureBrush::~TextureBrush() = default;

// ---- Graphics

Graphics::Graphics(HDC dc) : status_(dc ? Ok : InvalidParameter) {}

// A null or failed image makes the Graphics fail as a whole: each fill then returns
// InvalidParameter before it looks at the image.
Graphics::Graphics(Image* image)
    : image_(image), status_(image && image->GetLastStatus() == Ok ? Ok : InvalidParameter) {}

Graphics::~Graphics() = default;

Graphics* Graphics::FromImage(Image* image) {
  return new Graphics(image);
}

Status Graphics::FillRectangle(const Brush* brush, const Rect& rect) {
  return FillRectangle(brush, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
  if (status_ != Ok)
    return status_;
  if (!brush || brush->GetLastStatus() != Ok || width < 0 || height < 0)
    return InvalidParameter;
  if (!image_)
    return Ok;  // a device context: nothing is drawn
  // Clipping keeps r and c at 0 or above, which the % in the texture lookup below relies on.
  const INT left = std::max(x, 0);
  const INT top = std::max(y, 0);
  const INT right = INT(std::min<int64_t>(int64_t(x) + width, image_->width_));
  const INT bottom = INT(std::min<int64_t>(int64_t(y) + height, image_->height_));
  if (right <= left || bottom <= top)
    return Ok;
  uint8_t* pixels = image_->WritablePixels();
  if (!pixels)
    return OutOfMemory;
  const auto* texture = dynamic_cast<const TextureBrush*>(brush);
  uint8_t solid[4] = {};
  if (!texture) {
    const auto* plain = dynamic_cast<const SolidBrush*>(brush);
    if (!plain)
      return NotImplemented;
    Color color;
    plain->GetColor(&color);
    solid[0] = color.GetR();
    solid[1] = color.GetG();
    solid[2] = color.GetB();
    solid[3] = color.GetA();
  }
  for (INT r = top; r < bottom; ++r) {
    uint8_t* out = pixels + (size_t(r) * size_t(image_->width_) + size_t(left)) * 4;
    for (INT c = left; c < right; ++c, out += 4) {
      // The texture is tiled from the image's corner, not the rectangle's, so neighbouring fills
      // join without a seam: with a texture 4 wide, column 6 reads texel 2.
      const uint8_t* src = solid;
      if (texture)
        src = &texture->rgba_[(size_t(r % texture->height_) * size_t(texture->width_) +
                               size_t(c % texture->width_)) *
                              4];
      Blend(src, out);
    }
  }
  return Ok;
}

}  // namespace Gdiplus
