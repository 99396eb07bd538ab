// The block differ: rows are compared whole first, so an unchanged frame costs about one
// memcmp; only rows that differ are compared block by block.

#include "webrtc/Differ.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace webrtc {

// Compares two frames of the same geometry and reports changes as block-aligned rectangles. The
// constructor only stores the geometry; CalcDirtyRegion checks it through valid() and leaves the
// region empty if it or a buffer is unusable. It works in bands one block high, marks dirty
// blocks, then adds each run of them to the region.
Differ::Differ(int width, int height, int bytes_per_pixel, int stride)
    : width_(width), height_(height), bytes_per_pixel_(bytes_per_pixel), bytes_per_row_(stride) {}

// Dividing the stride avoids overflow in width times pixel size, and the earlier tests rule out
// division by zero. At 4 bytes per pixel, stride 252 holds 63 pixels, so width 64 is invalid.
bool Differ::valid() const {
  return width_ > 0 && height_ > 0 && bytes_per_pixel_ > 0 &&
         width_ <= bytes_per_row_ / bytes_per_pixel_;
}

void Differ::CalcDirtyRegion(const uint8_t* prev_buffer,
                             const uint8_t* curr_buffer,
                             DesktopRegion* region) const {
  if (!region)
    return;
  region->Clear();
  if (!valid() || !prev_buffer || !curr_buffer)
    return;
  // Rounds up so a partial block counts: width 100 gives 131 / 32 = 4 blocks.
  const int blocksX = (width_ + kBlockSize - 1) / kBlockSize;
  const size_t rowBytes = static_cast<size_t>(width_) * bytes_per_pixel_;
  const size_t blockBytes = static_cast<size_t>(kBlockSize) * bytes_per_pixel_;
  std::vector<uint8_t> dirty(static_cast<size_t>(blocksX));
  for (int y0 = 0; y0 < height_; y0 += kBlockSize) {
    const int rows = std::min(kBlockSize, height_ - y0);
    std::fill(dirty.begin(), dirty.end(), 0);
    int dirtyCount = 0;
    // Once every block in the band is dirty, its remaining rows cannot change the result.
    for (int r = 0; r < rows && dirtyCount < blocksX; ++r) {
      const size_t offset = static_cast<size_t>(y0 + r) * static_cast<size_t>(bytes_per_row_);
      const uint8_t* prev = prev_buffer + offset;
      const uint8_t* curr = curr_buffer + offset;
      if (std::memcmp(prev, curr, rowBytes) == 0)
        continue;
      for (int bx = 0; bx < blocksX; ++bx) {
        if (dirty[bx])
          continue;
        const size_t start = bx * blockBytes;
        // Keeps the last block inside the row's pixels: at width 100 it starts at byte 384 and
        // compares 16 bytes.
        const size_t length = std::min(blockBytes, rowBytes - start);
        if (std::memcmp(prev + start, curr + start, length) != 0) {
          dirty[bx] = 1;
          ++dirtyCount;
        }
      }
    }
    if (dirtyCount == 0)
      continue;
    for (int bx = 0; bx < blocksX;) {
      if (!dirty[bx]) {
        ++bx;
        continue;
      }
      int end = bx;
      while (end < blocksX && dirty[end])
        ++end;
      region->AddRect(DesktopRect::MakeLTRB(bx * kBlockSize, y0, std::min(end * kBlockSize, width_),
                                            y0 + rows));
      bx = end;
    }
  }
}

}  // namespace webrtc
