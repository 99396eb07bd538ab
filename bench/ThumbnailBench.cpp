// The thumbnail of a sent picture (a 1600 x 1200 JPEG photo to a 120 x 90 JPEG of
// quality 70, written beside the target and moved into place) through MakeThumbnail,
// against the same job done with stb directly: load, resize, write, rename.
#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>
#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bulkmsg/Thumbnail.h"
#include "platform/win32/control/Win32Control.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

// Owns a fresh folder under /tmp holding the source photo, and the names both benches write to.
// ready() stays false when either the folder or the JPEG could not be made, and callers must check
// it before using the paths.
class Pictures {
 public:
  Pictures() {
    char pattern[] = "/tmp/kelbench-thumbnail-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array. On failure
    // folder_ stays empty, which is what tells the destructor that there is nothing to remove.
    if (!mkdtemp(pattern))
      return;
    folder_ = pattern;
    // Smooth shapes with some grain, as a photo has.
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    // The fixed seed gives the same grain, and so the same picture, in every run.
    std::mt19937 random(5);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
        const int grain = int(random() % 16);
        // The sums have to stay within a byte: 120 ± 100 plus at most 7 of grain spans 20 to 227.
        // The third channel reaches at most 199 + 15 = 214, because the remainder is taken before
        // the grain is added.
        p[0] = uint8_t(120 + 100 * std::sin(x / 90.0) + grain / 2);
        p[1] = uint8_t(120 + 100 * std::cos(y / 70.0) + grain / 2);
        p[2] = uint8_t((x + y) / 12 % 200 + grain);
      }
    ready_ = stbi_write_jpg(Source().c_str(), kWidth, kHeight, 3, rgb.data(), 90) != 0;
  }
  ~Pictures() {
    std::error_code ec;
    if (!folder_.empty())
      std::filesystem::remove_all(folder_, ec);
  }

  bool ready() const { return ready_; }
  std::string Source() const { return folder_ + "/photo.jpg"; }
  std::string Target() const { return folder_ + "/thumb.jpg"; }
  std::string Temp() const { return folder_ + "/.thumb.tmp"; }

 private:
  std::string folder_;
  bool ready_ = false;
};

// Built on the first call and shared by both benches; as a function static it is destroyed at
// normal exit, which removes the folder.
Pictures& Files() {
  static Pictures pictures;
  return pictures;
}

void ThumbnailProject(benchmark::State& state) {
  if (!Files().ready()) {
    state.SkipWithError("no source picture");
    return;
  }
  // The paths are converted ahead of the loop so that the conversion is not timed.
  const std::wstring source = kel::win32::Utf8ToUtf16(Files().Source());
  const std::wstring target = kel::win32::Utf8ToUtf16(Files().Target());
  const std::string narrowTarget = Files().Target();
  for (auto _ : state) {
    if (!MakeThumbnail(source, target)) {
      state.SkipWithError("MakeThumbnail failed");
      return;
    }
    // Each round starts without a target. The removal is timed, as it is in the baseline.
    remove(narrowTarget.c_str());
  }
}

void ThumbnailBaseline(benchmark::State& state) {
  if (!Files().ready()) {
    state.SkipWithError("no source picture");
    return;
  }
  const std::string source = Files().Source();
  const std::string target = Files().Target();
  const std::string temp = Files().Temp();
  std::vector<uint8_t> small(120 * 90 * 3);
  for (auto _ : state) {
    int w = 0, h = 0, n = 0;
    // The last argument asks for three channels whatever the file holds, matching the 3 given to
    // the resize and the write; n receives the file's own count.
    uint8_t* pixels = stbi_load(source.c_str(), &w, &h, &n, 3);
    // The steps run left to right and stop at the first failure. A stride of 0 means tightly
    // packed rows, and rename reports success as 0, unlike the stb calls.
    if (!pixels || !stbir_resize_uint8(pixels, w, h, 0, small.data(), 120, 90, 0, 3) ||
        !stbi_write_jpg(temp.c_str(), 120, 90, 3, small.data(), 70) ||
        rename(temp.c_str(), target.c_str()) != 0) {
      // Also reached when the load returned null, which the free accepts.
      stbi_image_free(pixels);
      state.SkipWithError("baseline failed");
      return;
    }
    stbi_image_free(pixels);
    remove(target.c_str());
  }
}

}  // namespace

BENCHMARK(ThumbnailProject)->Name("Thumbnail/project")->Unit(benchmark::kMillisecond);
BENCHMARK(ThumbnailBaseline)->Name("Thumbnail/baseline")->Unit(benchmark::kMillisecond);
