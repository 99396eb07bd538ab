// The host's portrait cache and image loader (Portraits.h).
#include "platform/hostui/Portraits.h"

#include "platform/hostui/Recorder.h"
#include "platform/win32/control/Win32Control.h"

namespace kelhost {
namespace hostui {
namespace {

constexpr int kDefaultPortraitSize = 40;

std::unique_ptr<Gdiplus::Bitmap> NamedBitmap(int width, int height, const std::wstring& name) {
  return std::make_unique<Gdiplus::Bitmap>(width, height, name.c_str());
}

}  // namespace

// The vector owns the bitmap, and default_ only points at it. It therefore starts null and is set
// once the vector holds the bitmap.
PortraitCache::PortraitCache() : default_(nullptr) {
  bitmaps_.push_back(NamedBitmap(kDefaultPortraitSize, kDefaultPortraitSize, kDefaultPortraitName));
  default_.SetBitmap(bitmaps_.back().get());
}

// Never answers null: a null or unknown id gets the default entry. The crc and type are only
// recorded and have no say in the choice.
IKelPortraitEntry* PortraitCache::Lookup(const char* id,
                                         const char* crc,
                                         int type,
                                         int reserved1,
                                         int reserved2) {
  PortraitLookup lookup;
  lookup.id = id ? id : "";
  lookup.crc = crc ? crc : "";
  lookup.type = type;
  IKelPortraitEntry* entry = &default_;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = entries_.find(lookup.id);
    // The test of `id` matters because a null id was turned into "", which could otherwise match
    // an entry stored under the empty id.
    if (id && it != entries_.end()) {
      entry = it->second.get();
      lookup.known = true;
    }
  }
  // Recorded after the lock is released, so the recorder is never entered with the cache locked.
  Records().Portrait(lookup);
  return entry;
}

void PortraitCache::SetKnown(const std::string& id, int width, int height) {
  std::lock_guard<std::mutex> guard(lock_);
  // The old bitmap stays in the vector. Setting "a" at 40x40 and then at 96x96 leaves one entry
  // and two bitmaps, and a caller still drawing the first is not hurt.
  bitmaps_.push_back(NamedBitmap(width, height, kel::win32::Utf8ToUtf16(id)));
  // A known id keeps its entry object, so an entry borrowed earlier shows the new bitmap at once.
  // A caller that was given the default entry must look up again.
  std::unique_ptr<PortraitEntry>& entry = entries_[id];
  if (entry)
    entry->SetBitmap(bitmaps_.back().get());
  else
    entry = std::make_unique<PortraitEntry>(bitmaps_.back().get());
}

Gdiplus::Bitmap* PortraitCache::LoadPortraitFile(const char* path) {
  if (!path || !*path)
    return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> bitmap(
      Gdiplus::Bitmap::FromFile(kel::win32::Utf8ToUtf16(path).c_str()));
  // FromFile can return an object even when decoding failed, so the status has to be checked as
  // well as the pointer.
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok)
    return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  // Growing the vector moves the owning pointers, not the bitmaps, so addresses handed out earlier
  // stay valid. Loading one path twice keeps two bitmaps.
  bitmaps_.push_back(std::move(bitmap));
  return bitmaps_.back().get();
}

// Unlike the portrait lookup there is no fallback: a null or unknown key gives null, and the miss
// is recorded with found false.
Gdiplus::Bitmap* ImageLoader::Lookup(const char* key,
                                     int reserved1,
                                     int reserved2,
                                     int reserved3,
                                     int reserved4) {
  ImageLookup lookup;
  lookup.key = key ? key : "";
  Gdiplus::Bitmap* image = nullptr;
  if (key) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = images_.find(lookup.key);
    if (it != images_.end())
      image = it->second;
  }
  lookup.found = image != nullptr;
  Records().Image(lookup);
  return image;
}

// Replaces the image for later lookups only; a bitmap already answered stays alive in bitmaps_.
void ImageLoader::SetImage(const std::string& key, int width, int height) {
  std::lock_guard<std::mutex> guard(lock_);
  bitmaps_.push_back(NamedBitmap(width, height, kel::win32::Utf8ToUtf16(key)));
  images_[key] = bitmaps_.back().get();
}

}  // namespace hostui
}  // namespace kelhost
