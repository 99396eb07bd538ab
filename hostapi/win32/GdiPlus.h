// GDI bitmaps and GDI+ images.
//
// GDI bitmap handles are opaque: a size and a name, no pixels. GDI+ images hold 32-bit
// ARGB pixels: loaded from a PNG, JPEG, GIF (first frame) or BMP file (through the
// picture decoder of win32/PictureDecoder.h; a file cut short or corrupt is not loaded
// at all), made of a size
// (every pixel transparent black until drawn on), scaled (GetThumbnailImage), drawn on
// through a Graphics over the image, and saved as JPEG. An image made from a bitmap
// handle, or named after one, has its size and name but no picture of its own.
//
// Limits: a file over kMaxImageFileBytes, or a picture over kMaxImagePixels, is refused
// before any pixel memory is taken (the load answers OutOfMemory); a drawing or a
// scaled copy over kMaxImagePixels is refused the same way.
//
// Paths are wide native paths, read and written through the Windows stand-in's files
// (a saved file is private to its owner).
//
// HBITMAP: a handle made by CreateBitmapHandle or Gdiplus::Bitmap::GetHBITMAP, freed
// once with DeleteObject by whoever made it. Gdiplus objects (images, brushes, Graphics)
// are deleted by their creator; an Image* answered by a call is the caller's. Safe from
// any thread (the handle table is locked); one object is used by one thread at a time,
// and a brush or a Graphics does not outlive the image it was made over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kel_export.h"
#include "win32/WinUser.h"

typedef struct HBITMAP__* HBITMAP;
typedef void* HGDIOBJ;
typedef struct HPALETTE__* HPALETTE;
#ifndef KEL_WIN_HDC_DEFINED
#define KEL_WIN_HDC_DEFINED
typedef struct HDC__* HDC;
#endif
#ifndef KEL_WIN_CLSID_DEFINED
#define KEL_WIN_CLSID_DEFINED
typedef GUID CLSID;
#endif

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

// A bitmap handle of a size (32 bits per pixel) and a name (may be null); null for a
// negative size.
KEL_HOST_API HBITMAP CreateBitmapHandle(int width, int height, const wchar_t* name);
// Frees a bitmap handle; FALSE for an unknown one.
KEL_HOST_API BOOL DeleteObject(HGDIOBJ object);
// For a bitmap handle: fills a BITMAP (bmBits null) and answers sizeof(BITMAP); a null
// buffer answers the size needed; 0 for an unknown handle or a short buffer.
KEL_HOST_API int GetObjectW(HGDIOBJ object, int size, void* buffer);
// The name a bitmap handle was made with (empty when none or unknown).
KEL_HOST_API std::wstring BitmapHandleName(HBITMAP bitmap);

namespace Gdiplus {

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
};

typedef int INT;
typedef float REAL;
typedef uint32_t ULONG;
typedef int PixelFormat;
#define PixelFormat32bppARGB 0x0026200A

// The largest picture an image holds (50 megapixels) and the largest file it reads.
constexpr uint64_t kMaxImagePixels = 50000000;
constexpr uint64_t kMaxImageFileBytes = uint64_t{64} << 20;

class Color {
 public:
  Color() = default;
  Color(BYTE a, BYTE r, BYTE g, BYTE b)
      : argb_((DWORD)a << 24 | (DWORD)r << 16 | (DWORD)g << 8 | b) {}
  Color(BYTE r, BYTE g, BYTE b) : Color(255, r, g, b) {}
  DWORD GetValue() const { return argb_; }
  BYTE GetA() const { return (BYTE)(argb_ >> 24); }
  BYTE GetR() const { return (BYTE)(argb_ >> 16); }
  BYTE GetG() const { return (BYTE)(argb_ >> 8); }
  BYTE GetB() const { return (BYTE)argb_; }

 private:
  DWORD argb_ = 0xFF000000;
};

struct Rect {
  Rect() = default;
  Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}
  INT X = 0;
  INT Y = 0;
  INT Width = 0;
  INT Height = 0;
};

// Encoders: GetImageEncodersSize / GetImageEncoders list them ("image/jpeg" only).
// The strings of an ImageCodecInfo are static; the caller's buffer holds the records.
struct ImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const WCHAR* CodecName;
  const WCHAR* DllName;
  const WCHAR* FormatDescription;
  const WCHAR* FilenameExtension;
  const WCHAR* MimeType;
  DWORD Flags;
  DWORD Version;
  DWORD SigCount;
  DWORD SigSize;
  const BYTE* SigPattern;
  const BYTE* SigMask;
};

enum EncoderParameterValueType { EncoderParameterValueTypeLong = 4 };

// The JPEG quality, 0 to 100: one value of type EncoderParameterValueTypeLong (ULONG).
KEL_HOST_API extern const GUID EncoderQuality;

struct EncoderParameter {
  GUID Guid;
  ULONG NumberOfValues;
  ULONG Type;
  void* Value;
};

struct EncoderParameters {
  UINT Count;
  EncoderParameter Parameter[1];
};

// Answers the number of encoders and the size in bytes GetImageEncoders fills.
KEL_HOST_API Status GetImageEncodersSize(UINT* numEncoders, UINT* size);
// Fills `encoders` (of `size` bytes) with `numEncoders` records; InvalidParameter when
// the count or the size is not what GetImageEncodersSize answered, or a pointer is null.
KEL_HOST_API Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);

typedef BOOL (*GetThumbnailImageAbort)(void* callbackData);

// Pixel memory from the C heap, so that a decoded picture is kept in the decoder's own
// buffer without a copy.
struct PixelMemoryFree {
  void operator()(uint8_t* pixels) const;
};
typedef std::unique_ptr<uint8_t, PixelMemoryFree> PixelMemory;

class Graphics;

class KEL_HOST_API Image {
 public:
  // Loads a picture file; GetLastStatus answers FileNotFound, AccessDenied or Win32Error
  // when it cannot be read, OutOfMemory over the limits, UnknownImageFormat when it is
  // not a picture that can be decoded.
  explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // A new image loaded from the file (never null; see GetLastStatus).
  static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);

  UINT GetWidth() const { return static_cast<UINT>(width_); }
  UINT GetHeight() const { return static_cast<UINT>(height_); }
  PixelFormat GetPixelFormat() const { return format_; }
  Status GetLastStatus() const { return status_; }
  const std::wstring& Name() const { return name_; }

  // A new image of this one scaled to the size (the caller deletes it); null for a
  // size that is not positive, over kMaxImagePixels or an image that failed.
  Image* GetThumbnailImage(UINT thumbWidth,
                           UINT thumbHeight,
                           GetThumbnailImageAbort callback = nullptr,
                           void* callbackData = nullptr);
  // Writes the picture to the file (created or truncated) with the encoder of the
  // class id; parameters: EncoderQuality (default 75). Alpha is dropped.
  Status Save(const WCHAR* filename,
              const CLSID* clsidEncoder,
              const EncoderParameters* encoderParams = nullptr);

 protected:
  Image() = default;
  // A picture of a size: transparent black, its memory taken at the first drawing.
  void InitSize(INT width, INT height);
  // The pixels to draw on (taken now when still empty); null over the limit.
  uint8_t* WritablePixels();
  // The pixel at (x, y) as ARGB, inside the picture.
  DWORD PixelAt(INT x, INT y) const;

  INT width_ = 0;
  INT height_ = 0;
  PixelFormat format_ = PixelFormat32bppARGB;
  Status status_ = Ok;
  std::wstring name_;
  PixelMemory rgba_;  // width * height * 4 bytes (R, G, B, A), or null: transparent black

  friend class Graphics;
  friend class TextureBrush;
};

class KEL_HOST_API Bitmap : public Image {
 public:
  // A bitmap of a size; GetLastStatus answers InvalidParameter for a size that is not
  // positive.
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // A named bitmap of a size (a stand-in for one loaded from a resource).
  Bitmap(INT width, INT height, const wchar_t* name);
  // Loads a picture file (see Image).
  explicit Bitmap(const WCHAR* filename, BOOL useIcm = FALSE);
  ~Bitmap() override;

  // A new bitmap loaded from the file (never null; see GetLastStatus).
  static Bitmap* FromFile(const WCHAR* filename, BOOL useIcm = FALSE);
  // A new bitmap of the same size and name (deleted by the caller).
  static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette);
  // A new bitmap handle of the same size and name, freed by the caller with DeleteObject.
  Status GetHBITMAP(const Color& background, HBITMAP* bitmap) const;
  // A new bitmap of a part of this one, pixels included (clamped to it; deleted by the
  // caller); null when the part is empty.
  Bitmap* Clone(INT x, INT y, INT width, INT height, PixelFormat format) const;

  // One pixel; InvalidParameter outside the picture.
  Status GetPixel(INT x, INT y, Color* color) const;
  Status SetPixel(INT x, INT y, const Color& color);
};

class KEL_HOST_API Brush {
 public:
  virtual ~Brush();
  Status GetLastStatus() const { return status_; }

 protected:
  Brush() = default;
  Status status_ = Ok;
};

class KEL_HOST_API SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color) : color_(color) {}
  Status GetColor(Color* color) const {
    if (!color)
      return InvalidParameter;
    *color = color_;
    return Ok;
  }

 private:
  Color color_;
};

// A brush that tiles a copy of a part of an image (taken when the brush is made), the
// tiles starting at the origin of the drawing. InvalidParameter when the part is empty
// or not inside the image.
class KEL_HOST_API TextureBrush : public Brush {
 public:
  TextureBrush(Image* image, const Rect& dstRect);
  ~TextureBrush() override;

 private:
  INT width_ = 0;
  INT height_ = 0;
  std::vector<uint8_t> rgba_;  // width * height * 4 bytes

  friend class Graphics;
};

// Drawing. Over a device context: accepted and checked, nothing is drawn. Over an
// image: fills paint its pixels (source over), clipped to the picture.
class KEL_HOST_API Graphics {
 public:
  explicit Graphics(HDC dc);
  explicit Graphics(Image* image);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // A new Graphics over the image (the caller deletes it; never null).
  static Graphics* FromImage(Image* image);

  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillRectangle(const Brush* brush, const Rect& rect);
  Status GetLastStatus() const { return status_; }

 private:
  Image* image_ = nullptr;  // borrowed
  Status status_;
};

}  // namespace Gdiplus
