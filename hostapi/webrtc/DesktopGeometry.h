// Points, sizes and rectangles of the desktop-capture kit, in pixels.
//
// Plain values: copy them freely, from any thread.
#pragma once

#include <cstdint>

namespace webrtc {

// Positions, sizes and rectangles are held as 32-bit integers and stored exactly as given:
// negative sizes and inverted rectangles are accepted, and is_empty is how a caller detects them.
// A rectangle stores its four edges and derives its width, height and size from them on request.
// Apart from assignment, only IntersectWith changes a value after construction.
class DesktopVector {
 public:
  DesktopVector() = default;
  DesktopVector(int32_t x, int32_t y) : x_(x), y_(y) {}
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  bool equals(const DesktopVector& other) const { return x_ == other.x_ && y_ == other.y_; }

 private:
  int32_t x_ = 0;
  int32_t y_ = 0;
};

class DesktopSize {
 public:
  DesktopSize() = default;
  DesktopSize(int32_t width, int32_t height) : width_(width), height_(height) {}
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // True when either side is 0 or less.
  bool is_empty() const { return width_ <= 0 || height_ <= 0; }
  bool equals(const DesktopSize& other) const {
    return width_ == other.width_ && height_ == other.height_;
  }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// A rectangle of [left, right) x [top, bottom).
class DesktopRect {
 public:
  DesktopRect() = default;
  static DesktopRect MakeSize(const DesktopSize& size) {
    return DesktopRect(0, 0, size.width(), size.height());
  }
  static DesktopRect MakeWH(int32_t width, int32_t height) {
    return DesktopRect(0, 0, width, height);
  }
  // Turns extents into edges: (10, 20, 30, 40) gives right 40 and bottom 60, so column 40 is
  // already outside. Both sums must fit in int32_t.
  static DesktopRect MakeXYWH(int32_t x, int32_t y, int32_t width, int32_t height) {
    return DesktopRect(x, y, x + width, y + height);
  }
  static DesktopRect MakeLTRB(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return DesktopRect(left, top, right, bottom);
  }

  int32_t left() const { return left_; }
  int32_t top() const { return top_; }
  int32_t right() const { return right_; }
  int32_t bottom() const { return bottom_; }
  // Negative when the edges are inverted, so test is_empty before using it as a count.
  int32_t width() const { return right_ - left_; }
  int32_t height() const { return bottom_ - top_; }
  DesktopVector top_left() const { return DesktopVector(left_, top_); }
  DesktopSize size() const { return DesktopSize(width(), height()); }

  bool is_empty() const { return left_ >= right_ || top_ >= bottom_; }
  // Compares edges, not covered pixels: two empty rectangles at different places are unequal.
  bool equals(const DesktopRect& other) const {
    return left_ == other.left_ && top_ == other.top_ && right_ == other.right_ &&
           bottom_ == other.bottom_;
  }
  // Shared edges count as inside. An empty `rect` is judged by its edges too, so (0, 0, 0, 0) is
  // not contained in a rectangle starting at (10, 10).
  bool ContainsRect(const DesktopRect& rect) const {
    return rect.left_ >= left_ && rect.right_ <= right_ && rect.top_ >= top_ &&
           rect.bottom_ <= bottom_;
  }
  // Keeps the part shared with `rect` (empty when none).
  void IntersectWith(const DesktopRect& rect) {
    left_ = left_ > rect.left_ ? left_ : rect.left_;
    top_ = top_ > rect.top_ ? top_ : rect.top_;
    right_ = right_ < rect.right_ ? right_ : rect.right_;
    bottom_ = bottom_ < rect.bottom_ ? bottom_ : rect.bottom_;
    // Columns [0, 10) and [20, 30) leave left 20, right 10; resetting to zeros avoids a negative
    // width and makes every empty result equal.
    if (is_empty())
      *this = DesktopRect();
  }

 private:
  DesktopRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
      : left_(left), top_(top), right_(right), bottom_(bottom) {}
  int32_t left_ = 0;
  int32_t top_ = 0;
  int32_t right_ = 0;
  int32_t bottom_ = 0;
};

}  // namespace webrtc
