// Thumbnails of pictures being sent.
#include "bulkmsg/Thumbnail.h"

bool MakeThumbnail(const std::wstring&, const std::wstring&) {
  return false;
}

Gdiplus::Bitmap* CropBitmap(Gdiplus::Bitmap*, int, int, int, int) {
  return nullptr;
}
