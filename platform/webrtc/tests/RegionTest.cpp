// Regions: one canonical form whatever order rectangles come in.

#include <gtest/gtest.h>

#include <vector>

#include "webrtc/DesktopRegion.h"

namespace {

using webrtc::DesktopRect;
using webrtc::DesktopRegion;

// Checks that a region depends only on the pixels covered, not on how they were added. R turns
// lists of left, top, right, bottom into rectangles, and SameRects compares such lists in order,
// printing both on failure. The tests cover adding, equality and area, then clipping and
// iteration, mostly by comparing Rects() with lists written out by hand.
std::vector<DesktopRect> R(std::initializer_list<std::vector<int>> ltrb) {
  std::vector<DesktopRect> out;
  for (const auto& v : ltrb)
    out.push_back(DesktopRect::MakeLTRB(v[0], v[1], v[2], v[3]));
  return out;
}

::testing::AssertionResult SameRects(const std::vector<DesktopRect>& got,
                                     const std::vector<DesktopRect>& want) {
  // The sizes are compared first, so the loop can index both lists, and it stops at the first
  // mismatch. Order counts, because the canonical form fixes it.
  bool same = got.size() == want.size();
  for (size_t i = 0; same && i < got.size(); ++i)
    same = got[i].equals(want[i]);
  if (same)
    return ::testing::AssertionSuccess();
  auto text = [](const std::vector<DesktopRect>& rects) {
    std::string s;
    for (const DesktopRect& r : rects)
      s += "(" + std::to_string(r.left()) + "," + std::to_string(r.top()) + "," +
           std::to_string(r.right()) + "," + std::to_string(r.bottom()) + ") ";
    return s;
  };
  return ::testing::AssertionFailure() << "got " << text(got) << "want " << text(want);
}

TEST(DesktopRegion, AddsRectanglesIntoCanonicalBands) {
  struct Case {
    const char* name;
    std::vector<DesktopRect> added;
    std::vector<DesktopRect> want;
  };
  // In the gap case the tall rectangle at x 20-30 meets bands at 0-2 and 8-10. It is cut into
  // three, since the band 2-8 holds its span alone and bands join only when their spans are equal.
  // The second empty rectangle has its left edge, 3, beyond its right edge, 1.
  const std::vector<Case> cases = {
      {"empty rect adds nothing", R({{5, 5, 5, 9}, {3, 4, 1, 9}}), {}},
      {"one rect", R({{0, 0, 32, 32}}), R({{0, 0, 32, 32}})},
      {"side by side join", R({{0, 0, 32, 32}, {32, 0, 64, 32}}), R({{0, 0, 64, 32}})},
      {"stacked join", R({{0, 32, 32, 64}, {0, 0, 32, 32}}), R({{0, 0, 32, 64}})},
      {"duplicate", R({{1, 1, 5, 5}, {1, 1, 5, 5}}), R({{1, 1, 5, 5}})},
      {"contained", R({{0, 0, 10, 10}, {2, 2, 4, 4}}), R({{0, 0, 10, 10}})},
      {"apart in a row", R({{40, 0, 50, 10}, {0, 0, 10, 10}}),
       R({{0, 0, 10, 10}, {40, 0, 50, 10}})},
      {"overlap splits bands", R({{0, 0, 10, 10}, {5, 5, 15, 15}}),
       R({{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}})},
      {"gap between bands filled", R({{0, 0, 10, 2}, {0, 8, 10, 10}, {20, 0, 30, 10}}),
       R({{0, 0, 10, 2}, {20, 0, 30, 2}, {20, 2, 30, 8}, {0, 8, 10, 10}, {20, 8, 30, 10}})},
      {"bridge joins spans", R({{0, 0, 4, 4}, {8, 0, 12, 4}, {3, 0, 9, 4}}), R({{0, 0, 12, 4}})},
  };
  for (const Case& c : cases) {
    DesktopRegion region;
    for (const DesktopRect& r : c.added)
      region.AddRect(r);
    EXPECT_TRUE(SameRects(region.Rects(), c.want)) << c.name;
    EXPECT_EQ(region.is_empty(), c.want.empty()) << c.name;
  }
}

TEST(DesktopRegion, EqualWhateverTheOrderOfAdding) {
  const std::vector<DesktopRect> rects = R({{0, 0, 10, 10}, {5, 5, 15, 15}, {12, 0, 20, 3}});
  DesktopRegion forward;
  DesktopRegion backward;
  for (size_t i = 0; i < rects.size(); ++i) {
    forward.AddRect(rects[i]);
    backward.AddRect(rects[rects.size() - 1 - i]);
  }
  EXPECT_TRUE(forward.Equals(backward));
  // Only the first two rectangles overlap, in a 5x5 square, so the area is 100 + 100 - 25 + 24 =
  // 199.
  EXPECT_EQ(forward.Area(), 10 * 10 + 10 * 10 - 5 * 5 + 8 * 3);
  // This is the bounding box of the three rectangles, so equality cannot rest on the outer bounds.
  DesktopRegion other(DesktopRect::MakeWH(20, 15));
  EXPECT_FALSE(forward.Equals(other));
}

TEST(DesktopRegion, IntersectsAndIterates) {
  DesktopRegion region;
  region.AddRect(DesktopRect::MakeLTRB(0, 0, 10, 10));
  region.AddRect(DesktopRect::MakeLTRB(20, 0, 30, 10));
  // Clipping cuts the shared row 0-10 to 5-10, the left span to 5-10 and the right one to 20-25.
  region.IntersectWith(DesktopRect::MakeLTRB(5, 5, 25, 20));
  EXPECT_TRUE(SameRects(region.Rects(), R({{5, 5, 10, 10}, {20, 5, 25, 10}})));
  std::vector<DesktopRect> walked;
  for (DesktopRegion::Iterator it(region); !it.IsAtEnd(); it.Advance())
    walked.push_back(it.rect());
  EXPECT_TRUE(SameRects(walked, region.Rects()));
  // A rectangle that meets no row must leave the region empty, with no leftover rows.
  region.IntersectWith(DesktopRect::MakeLTRB(100, 100, 200, 200));
  EXPECT_TRUE(region.is_empty());
}

}  // namespace
