// The host's portrait cache (behind its portrait manager) and its image loader.
//
// Threads: lookups come on the UI thread (queue 1); the control header's setters may
// come from any thread, so each table has its own lock. Ownership: the tables own their
// entries and bitmaps until the UI side stops; what a lookup answers is borrowed until
// then, so a bitmap that a later setter replaces is kept (retired), never freed early.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/IKelUIComponentManager.h"
#include "win32/GdiPlus.h"

namespace kelhost {
namespace hostui {

class PortraitEntry : public IKelPortraitEntry {
 public:
  explicit PortraitEntry(Gdiplus::Bitmap* bitmap) : bitmap_(bitmap) {}
  Gdiplus::Bitmap* GetBitmap() override { return bitmap_.load(std::memory_order_acquire); }
  // From any thread (a portrait becomes known while plug-ins read the entry).
  void SetBitmap(Gdiplus::Bitmap* bitmap) { bitmap_.store(bitmap, std::memory_order_release); }

 private:
  std::atomic<Gdiplus::Bitmap*> bitmap_;  // owned by the cache
};

class PortraitCache : public IKelPortraitCache, public IKelPortraitManager {
 public:
  PortraitCache();
  // IKelPortraitManager
  IKelPortraitCache* GetCache() override { return this; }
  // A picture file decoded into a bitmap the cache keeps; null when it cannot be read or
  // decoded.
  Gdiplus::Bitmap* LoadPortraitFile(const char* path) override;
  // IKelPortraitCache: the entry of the id, else the default portrait's; records the lookup.
  IKelPortraitEntry* Lookup(const char* id,
                            const char* crc,
                            int type,
                            int reserved1,
                            int reserved2) override;
  void SetKnown(const std::string& id, int width, int height);

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<Gdiplus::Bitmap>> bitmaps_;  // every bitmap ever answered
  PortraitEntry default_;
  std::map<std::string, std::unique_ptr<PortraitEntry>> entries_;
};

class ImageLoader : public IKelImageLoader {
 public:
  // The image of the key, or null; records the lookup.
  Gdiplus::Bitmap* Lookup(const char* key,
                          int reserved1,
                          int reserved2,
                          int reserved3,
                          int reserved4) override;
  void SetImage(const std::string& key, int width, int height);

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<Gdiplus::Bitmap>> bitmaps_;  // every bitmap ever answered
  std::map<std::string, Gdiplus::Bitmap*> images_;
};

}  // namespace hostui
}  // namespace kelhost
