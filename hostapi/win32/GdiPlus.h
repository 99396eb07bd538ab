// GDI bitmaps and GDI+ images as opaque objects: a size and a name, no pixels. Enough
// for images that are made, passed around and released; drawing is not provided.
//
// HBITMAP: a handle made by CreateBitmapHandle or Gdiplus::Bitmap::GetHBITMAP, freed
// once with DeleteObject by whoever made it. Gdiplus::Bitmap: an object its creator
// deletes. Safe from any thread (the handle table is locked); one object is used by
// one thread at a time.
#pragma once

#include <string>

#include "kel_export.h"
#include "win32/WinUser.h"

typedef struct HBITMAP__* HBITMAP;
typedef void* HGDIOBJ;
typedef struct HPALETTE__* HPALETTE;
#ifndef KEL_WIN_HDC_DEFINED
#define KEL_WIN_HDC_DEFINED
typedef struct HDC__* HDC;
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

enum Status { Ok = 0, GenericError = 1, InvalidParameter = 2, OutOfMemory = 3 };

typedef int INT;
typedef float REAL;
typedef int PixelFormat;
#define PixelFormat32bppARGB 0x0026200A

class Color {
 public:
  Color() = default;
  Color(BYTE a, BYTE r, BYTE g, BYTE b)
      : argb_((DWORD)a << 24 | (DWORD)r << 16 | (DWORD)g << 8 | b) {}
  DWORD GetValue() const { return argb_; }

 private:
  DWORD argb_ = 0xFF000000;
};

class KEL_HOST_API Bitmap {
 public:
  // A bitmap of a size; GetLastStatus answers InvalidParameter for a size that is not
  // positive.
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // A named bitmap of a size (a stand-in for one loaded from a file or a resource).
  Bitmap(INT width, INT height, const wchar_t* name);
  virtual ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // A new bitmap of the same size and name (deleted by the caller).
  static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette);
  // A new bitmap handle of the same size and name, freed by the caller with DeleteObject.
  Status GetHBITMAP(const Color& background, HBITMAP* bitmap) const;
  // A new bitmap of a part of this one (clamped to it; deleted by the caller); null when
  // the part is empty.
  Bitmap* Clone(INT x, INT y, INT width, INT height, PixelFormat format) const;

  UINT GetWidth() const { return static_cast<UINT>(width_); }
  UINT GetHeight() const { return static_cast<UINT>(height_); }
  PixelFormat GetPixelFormat() const { return format_; }
  Status GetLastStatus() const { return status_; }
  const std::wstring& Name() const { return name_; }

 private:
  INT width_ = 0;
  INT height_ = 0;
  PixelFormat format_ = PixelFormat32bppARGB;
  Status status_ = Ok;
  std::wstring name_;
};

// Drawing on a device context: accepted and checked, nothing is drawn (the stand-in has
// no pixels).
class SolidBrush {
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

class Graphics {
 public:
  explicit Graphics(HDC dc) : status_(dc ? Ok : InvalidParameter) {}
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  Status FillRectangle(const SolidBrush* brush, INT x, INT y, INT width, INT height) {
    return status_ != Ok ? status_ : (brush && width >= 0 && height >= 0 ? Ok : InvalidParameter);
  }
  Status GetLastStatus() const { return status_; }

 private:
  Status status_;
};

}  // namespace Gdiplus
