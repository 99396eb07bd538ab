// The block differ of the desktop-capture kit: which 32 x 32 blocks of a frame differ
// from the previous frame of the same size and layout.
//
// A block at the right or bottom edge of a frame whose sides are no multiple of 32 is
// partial: only its pixels inside the frame are compared, and its rectangle ends at the
// frame's edge. Blocks that differ are reported as rectangles of whole blocks, clipped to
// the frame. A value; one thread at a time.
#pragma once

#include <cstdint>

#include "kel_export.h"
#include "webrtc/DesktopRegion.h"

namespace webrtc {

class KEL_IFACE Differ {
 public:
  static constexpr int kBlockSize = 32;

  // Frames of `width` x `height` pixels of `bytes_per_pixel` bytes, rows `stride` bytes
  // apart. A width or height of 0 or less, or a stride shorter than a row, compares
  // nothing.
  Differ(int width, int height, int bytes_per_pixel, int stride);

  int width() const { return width_; }
  int height() const { return height_; }
  int bytes_per_pixel() const { return bytes_per_pixel_; }
  int bytes_per_row() const { return bytes_per_row_; }

  // Sets `region` to the blocks that differ between `prev_buffer` and `curr_buffer`
  // (both borrowed, both of the differ's layout).
  void CalcDirtyRegion(const uint8_t* prev_buffer,
                       const uint8_t* curr_buffer,
                       DesktopRegion* region) const;

 private:
  bool valid() const;
  int width_;
  int height_;
  int bytes_per_pixel_;
  int bytes_per_row_;
};

}  // namespace webrtc
