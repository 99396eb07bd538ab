// Frames of the desktop-capture kit: pixels (4 bytes per pixel, B, G, R, A in memory
// order, rows `stride` bytes apart) with the frame's size, the region updated since the
// capturer's previous frame, the resolution and the capture time.
//
// BasicDesktopFrame owns a buffer of its own; SharedMemoryDesktopFrame takes its pixels
// from a SharedMemory it owns; SharedDesktopFrame is a handle on another frame whose
// pixels any number of handles share (Share), each handle with its own updated region,
// resolution and time. The shared frame ends with its last handle; handles may end on
// any thread, otherwise a frame is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "kel_export.h"
#include "webrtc/DesktopGeometry.h"
#include "webrtc/DesktopRegion.h"
#include "webrtc/SharedMemory.h"

namespace webrtc {

class KEL_IFACE DesktopFrame {
 public:
  static constexpr int kBytesPerPixel = 4;

  virtual ~DesktopFrame();
  DesktopFrame(const DesktopFrame&) = delete;
  DesktopFrame& operator=(const DesktopFrame&) = delete;

  const DesktopSize& size() const { return size_; }
  // Bytes from one row to the next.
  int stride() const { return stride_; }
  uint8_t* data() const { return data_; }
  // The shared memory the pixels lie in; null when they do not (borrowed).
  SharedMemory* shared_memory() const { return shared_memory_; }

  const DesktopRegion& updated_region() const { return updated_region_; }
  DesktopRegion* mutable_updated_region() { return &updated_region_; }
  // Dots per inch; (0, 0) when unknown.
  const DesktopVector& dpi() const { return dpi_; }
  void set_dpi(const DesktopVector& dpi) { dpi_ = dpi; }
  int64_t capture_time_ms() const { return capture_time_ms_; }
  void set_capture_time_ms(int64_t time_ms) { capture_time_ms_ = time_ms; }

  // The first byte of pixel `pos`.
  uint8_t* GetFrameDataAtPos(const DesktopVector& pos) const {
    return data_ + static_cast<ptrdiff_t>(stride_) * pos.y() + kBytesPerPixel * pos.x();
  }
  // Copies `dest_rect`'s pixels from `src_buffer` (its first row at the rectangle's top
  // left, rows `src_stride` bytes apart). A rectangle not inside the frame copies nothing
  // and answers false.
  bool CopyPixelsFrom(const uint8_t* src_buffer, int src_stride, const DesktopRect& dest_rect);

 protected:
  DesktopFrame(DesktopSize size, int stride, uint8_t* data, SharedMemory* shared_memory);

 private:
  const DesktopSize size_;
  const int stride_;
  uint8_t* const data_;
  SharedMemory* const shared_memory_;
  DesktopRegion updated_region_;
  DesktopVector dpi_;
  int64_t capture_time_ms_ = 0;
};

// A frame with a zero-filled buffer of its own (stride width x 4).
class KEL_IFACE BasicDesktopFrame : public DesktopFrame {
 public:
  // A size with a side of 0 or less gives a frame of no pixels (null data).
  explicit BasicDesktopFrame(DesktopSize size);
  ~BasicDesktopFrame() override;
};

// A frame whose pixels lie in `shared_memory`, which the frame owns. The memory must
// hold `stride` x height bytes; Create answers null when it is missing or too small.
class KEL_IFACE SharedMemoryDesktopFrame : public DesktopFrame {
 public:
  static std::unique_ptr<SharedMemoryDesktopFrame>
  Create(DesktopSize size, int stride, std::unique_ptr<SharedMemory> shared_memory);
  ~SharedMemoryDesktopFrame() override;

 private:
  SharedMemoryDesktopFrame(DesktopSize size, int stride, std::unique_ptr<SharedMemory> memory);
  std::unique_ptr<SharedMemory> owned_memory_;
};

class KEL_IFACE SharedDesktopFrame : public DesktopFrame {
 public:
  // A first handle on `frame` (null for null). The handle starts with the frame's
  // updated region, resolution and time.
  static std::unique_ptr<SharedDesktopFrame> Wrap(std::unique_ptr<DesktopFrame> frame);
  ~SharedDesktopFrame() override;

  // Another handle on the same pixels, with a copy of this handle's updated region,
  // resolution and time.
  std::unique_ptr<SharedDesktopFrame> Share();
  // Whether another handle on the same pixels lives.
  bool IsShared() const;
  DesktopFrame* GetUnderlyingFrame() const { return core_.get(); }
  bool ShareFrameWith(const SharedDesktopFrame& other) const { return core_ == other.core_; }

 private:
  explicit SharedDesktopFrame(std::shared_ptr<DesktopFrame> core);
  std::shared_ptr<DesktopFrame> core_;
};

}  // namespace webrtc
