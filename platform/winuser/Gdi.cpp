// Opaque bitmaps: GDI bitmap handles and GDI+ Bitmap objects with a size and a name.
#include <algorithm>
#include <map>
#include <mutex>

#include "win32/GdiPlus.h"

namespace {

struct BitmapRecord {
  int width = 0;
  int height = 0;
  std::wstring name;
};

struct BitmapTable {
  std::mutex lock;
  std::map<uintptr_t, BitmapRecord> bitmaps;
  uintptr_t next = 0x0B050000;
};

BitmapTable& Table() {
  static BitmapTable* table = new BitmapTable;
  return *table;
}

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

Bitmap::Bitmap(INT width, INT height, PixelFormat format)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), format_(format) {
  if (width <= 0 || height <= 0)
    status_ = InvalidParameter;
}

Bitmap::Bitmap(INT width, INT height, const wchar_t* name) : Bitmap(width, height) {
  name_ = name ? name : L"";
}

Bitmap::~Bitmap() = default;

Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE) {
  BitmapRecord record;
  if (!Lookup(bitmap, &record))
    return nullptr;
  return new Bitmap(record.width, record.height, record.name.c_str());
}

Status Bitmap::GetHBITMAP(const Color&, HBITMAP* bitmap) const {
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
  const INT left = std::max(x, 0);
  const INT top = std::max(y, 0);
  const INT right = std::min<int64_t>(int64_t(x) + width, width_);
  const INT bottom = std::min<int64_t>(int64_t(y) + height, height_);
  if (right <= left || bottom <= top)
    return nullptr;
  auto* out = new Bitmap(right - left, bottom - top, name_.c_str());
  out->format_ = format;
  return out;
}

}  // namespace Gdiplus
