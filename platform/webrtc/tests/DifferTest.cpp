// The block differ: exactly the 32-pixel blocks a change touches, partial blocks at the
// edges, and nothing for bytes past a row's pixels.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "webrtc/Differ.h"

namespace {

using webrtc::DesktopRect;
using webrtc::DesktopRegion;
using webrtc::Differ;

// Checks the differ against rectangles worked out by hand. The table test builds two equal buffers
// per case, flips bytes in the second for the listed pixels and padding, runs the differ and
// compares regions in canonical form. The second test changes a single byte at each position
// within a pixel, which the table test does not vary.
struct Change {
  int x, y, w, h;
};

struct Case {
  const char* name;
  // Width and height are in pixels, stride in bytes at 4 bytes per pixel.
  int width, height, stride;
  std::vector<Change> changes;            // pixels changed in the current frame
  std::vector<std::vector<int>> padding;  // {x byte, y}: bytes past the pixels changed
  std::vector<std::vector<int>> want;     // ltrb of the canonical rectangles
};

std::string Text(const DesktopRegion& region) {
  std::string s;
  for (const DesktopRect& r : region.Rects())
    s += "(" + std::to_string(r.left()) + "," + std::to_string(r.top()) + "," +
         std::to_string(r.right()) + "," + std::to_string(r.bottom()) + ") ";
  return s;
}

TEST(Differ, ReportsTheBlocksAChangeTouches) {
  // The 20x20 square at (20,20) covers 20 to 39, so it crosses the line at 32 both ways and
  // dirties four blocks. Two pixels that meet at a block corner dirty only the two diagonal
  // blocks. In the padding case pixels end at byte 400 of a 512-byte row, and the changed bytes
  // are 400 and 511, the first and last of the padding.
  const std::vector<Case> cases = {
      {"unchanged", 128, 96, 128 * 4, {}, {}, {}},
      {"one pixel", 128, 96, 128 * 4, {{40, 40, 1, 1}}, {}, {{32, 32, 64, 64}}},
      {"block corner pixels",
       128,
       96,
       128 * 4,
       {{31, 31, 1, 1}, {32, 32, 1, 1}},
       {},
       {{0, 0, 32, 32}, {32, 32, 64, 64}}},
      {"rect across four blocks", 128, 96, 128 * 4, {{20, 20, 20, 20}}, {}, {{0, 0, 64, 64}}},
      {"row of blocks", 128, 96, 128 * 4, {{0, 70, 128, 1}}, {}, {{0, 64, 128, 96}}},
      {"width no multiple of 32: partial block at the right",
       100,
       64,
       100 * 4,
       {{99, 10, 1, 1}},
       {},
       {{96, 0, 100, 32}}},
      {"height no multiple of 32: partial block at the bottom",
       64,
       70,
       64 * 4,
       {{0, 69, 1, 1}},
       {},
       {{0, 64, 32, 70}}},
      {"frame smaller than a block", 10, 7, 40, {{9, 6, 1, 1}}, {}, {{0, 0, 10, 7}}},
      {"padding past the pixels ignored",
       100,
       40,
       128 * 4,
       {},
       {{100 * 4, 3}, {127 * 4 + 3, 39}},
       {}},
      {"whole frame", 64, 64, 64 * 4, {{0, 0, 64, 64}}, {}, {{0, 0, 64, 64}}},
      {"zero width compares nothing", 0, 64, 64 * 4, {{0, 0, 1, 1}}, {}, {}},
      {"stride shorter than a row compares nothing", 64, 64, 63 * 4, {{0, 0, 1, 1}}, {}, {}},
  };
  for (const Case& c : cases) {
    const int rows = c.height > 0 ? c.height : 1;
    std::vector<uint8_t> prev(static_cast<size_t>(c.stride) * rows + 64, 0x11);
    std::vector<uint8_t> curr = prev;
    for (const Change& ch : c.changes) {
      // Flips only the second byte of each listed pixel, which is enough to make it differ.
      for (int y = ch.y; y < ch.y + ch.h; ++y)
        for (int x = ch.x; x < ch.x + ch.w; ++x)
          curr[static_cast<size_t>(y) * c.stride + x * 4 + 1] ^= 0xFF;
    }
    for (const auto& p : c.padding)
      curr[static_cast<size_t>(p[1]) * c.stride + p[0]] ^= 0xFF;
    Differ differ(c.width, c.height, 4, c.stride);
    DesktopRegion region;
    region.AddRect(DesktopRect::MakeWH(5, 5));  // stale content is replaced
    differ.CalcDirtyRegion(prev.data(), curr.data(), &region);
    // The expected region is built through AddRect as well, so both sides are in canonical form
    // and the order of the listed rectangles does not matter.
    DesktopRegion want;
    for (const auto& w : c.want)
      want.AddRect(DesktopRect::MakeLTRB(w[0], w[1], w[2], w[3]));
    EXPECT_TRUE(region.Equals(want)) << c.name << ": got " << Text(region) << "want " << Text(want);
  }
}

TEST(Differ, ChangeInAByteOtherThanTheFirstOfAPixelCounts) {
  const int width = 64, height = 32, stride = width * 4;
  std::vector<uint8_t> prev(static_cast<size_t>(stride) * height, 0);
  for (int byte = 0; byte < 4; ++byte) {
    // A fresh copy each time keeps exactly one byte different. It belongs to pixel (40,5), which
    // lies in the block from (32,0) to (64,32).
    std::vector<uint8_t> curr = prev;
    curr[static_cast<size_t>(5) * stride + 40 * 4 + byte] = 1;
    DesktopRegion region;
    Differ(width, height, 4, stride).CalcDirtyRegion(prev.data(), curr.data(), &region);
    EXPECT_TRUE(region.Equals(DesktopRegion(DesktopRect::MakeLTRB(32, 0, 64, 32))))
        << "byte " << byte << ": " << Text(region);
  }
}

}  // namespace
