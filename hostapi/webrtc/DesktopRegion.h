// A set of pixels of the desktop, kept as bands of rows.
//
// The region is held in one canonical form: horizontal bands, sorted from the top, none
// empty and none touching another with the same spans; in each band sorted spans that
// neither overlap nor touch. So two regions that cover the same pixels compare equal
// and iterate the same rectangles (left to right within a band, bands from the top),
// however they were built. A value; one thread at a time.
#pragma once

#include <cstddef>
#include <vector>

#include "kel_export.h"
#include "webrtc/DesktopGeometry.h"

namespace webrtc {

class KEL_IFACE DesktopRegion {
 public:
  DesktopRegion() = default;
  explicit DesktopRegion(const DesktopRect& rect) { AddRect(rect); }

  bool is_empty() const { return rows_.empty(); }
  bool Equals(const DesktopRegion& other) const;

  void Clear() { rows_.clear(); }
  void SetRect(const DesktopRect& rect);
  // Adds the pixels of `rect`; an empty rectangle adds nothing.
  void AddRect(const DesktopRect& rect);
  void AddRegion(const DesktopRegion& region);
  // Keeps only the pixels inside `rect`.
  void IntersectWith(const DesktopRect& rect);

  // The canonical rectangles (see above).
  std::vector<DesktopRect> Rects() const;
  // The number of pixels covered.
  long long Area() const;

  // Walks the canonical rectangles: for (Iterator it(region); !it.IsAtEnd(); it.Advance()).
  class KEL_IFACE Iterator {
   public:
    explicit Iterator(const DesktopRegion& region);
    bool IsAtEnd() const { return index_ >= rects_.size(); }
    void Advance() { ++index_; }
    const DesktopRect& rect() const { return rects_[index_]; }

   private:
    std::vector<DesktopRect> rects_;
    size_t index_ = 0;
  };

 private:
  struct Span {
    int32_t left;
    int32_t right;
    bool operator==(const Span& o) const { return left == o.left && right == o.right; }
  };
  struct Row {
    int32_t top;
    int32_t bottom;
    std::vector<Span> spans;
  };
  static void AddSpan(std::vector<Span>* spans, Span span);
  void MergeRows();

  std::vector<Row> rows_;
};

}  // namespace webrtc
