// The frame classes of the desktop-capture kit.

#include "webrtc/DesktopFrame.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace webrtc {

// Gives frames their pixels under three kinds of ownership: a zeroed heap buffer, a shared memory
// block the frame takes over, and a counted handle on another frame. The base class keeps only
// size, stride and raw pointers and frees nothing, so each derived class must keep its pixels
// alive and release them. The factories return null for input they refuse, while a heap frame that
// gets no buffer still exists, with null data.
SharedMemory::~SharedMemory() = default;

DesktopFrame::DesktopFrame(DesktopSize size, int stride, uint8_t* data, SharedMemory* shared_memory)
    : size_(size), stride_(stride), data_(data), shared_memory_(shared_memory) {}

DesktopFrame::~DesktopFrame() = default;

// Copies all or nothing: a rectangle that sticks out of the frame is refused, not clipped, and a
// refusal leaves the pixels as they were. Source and destination must not overlap, because rows go
// through memcpy.
bool DesktopFrame::CopyPixelsFrom(const uint8_t* src_buffer,
                                  int src_stride,
                                  const DesktopRect& dest_rect) {
  if (!src_buffer || !data_ || dest_rect.is_empty() ||
      !DesktopRect::MakeSize(size_).ContainsRect(dest_rect))
    return false;
  const size_t rowBytes = static_cast<size_t>(dest_rect.width()) * kBytesPerPixel;
  // The sign is tested first, since a negative stride cast to size_t would look huge and pass. A
  // rectangle 3 pixels wide needs 12 bytes per row, so stride 20 is accepted and 8 refused.
  if (src_stride < 0 || static_cast<size_t>(src_stride) < rowBytes)
    return false;
  uint8_t* dest = GetFrameDataAtPos(dest_rect.top_left());
  for (int y = 0; y < dest_rect.height(); ++y) {
    std::memcpy(dest, src_buffer, rowBytes);
    dest += stride_;
    src_buffer += src_stride;
  }
  return true;
}

namespace {

// Width x 4 when the frame's bytes can be counted, else 0 (a frame of no pixels).
int BasicStride(DesktopSize size) {
  // Dividing INT_MAX keeps width times 4 within int for the return value.
  if (size.is_empty() || size.width() > INT_MAX / DesktopFrame::kBytesPerPixel)
    return 0;
  const long long bytes =
      static_cast<long long>(size.width()) * DesktopFrame::kBytesPerPixel * size.height();
  if (bytes > static_cast<long long>(PTRDIFF_MAX))
    return 0;
  return size.width() * DesktopFrame::kBytesPerPixel;
}

// The trailing parentheses zero the buffer. A failed allocation gives null rather than an
// exception, so the frame may have a valid size and stride but no data.
uint8_t* NewPixels(DesktopSize size) {
  const int stride = BasicStride(size);
  if (stride == 0)
    return nullptr;
  return new (std::nothrow) uint8_t[static_cast<size_t>(stride) * size.height()]();
}

}  // namespace

BasicDesktopFrame::BasicDesktopFrame(DesktopSize size)
    : DesktopFrame(size, BasicStride(size), NewPixels(size), nullptr) {}

BasicDesktopFrame::~BasicDesktopFrame() {
  delete[] data();
}

// Ownership passes in on every call, so a refused block is freed on return. The last row counts
// with its full stride: 4x3 pixels at stride 16 need 48 bytes, and 47 are refused.
std::unique_ptr<SharedMemoryDesktopFrame> SharedMemoryDesktopFrame::Create(
    DesktopSize size,
    int stride,
    std::unique_ptr<SharedMemory> shared_memory) {
  if (!shared_memory || !shared_memory->data() || size.is_empty() ||
      size.width() > INT_MAX / kBytesPerPixel || stride < size.width() * kBytesPerPixel)
    return nullptr;
  const unsigned long long needed =
      static_cast<unsigned long long>(stride) * static_cast<unsigned long long>(size.height());
  if (needed > shared_memory->size())
    return nullptr;
  return std::unique_ptr<SharedMemoryDesktopFrame>(
      new SharedMemoryDesktopFrame(size, stride, std::move(shared_memory)));
}

// The base is initialised before `owned_memory_`, so `memory` is still set when its pointers are
// read and is moved only afterwards.
SharedMemoryDesktopFrame::SharedMemoryDesktopFrame(DesktopSize size,
                                                   int stride,
                                                   std::unique_ptr<SharedMemory> memory)
    : DesktopFrame(size, stride, static_cast<uint8_t*>(memory->data()), memory.get()),
      owned_memory_(std::move(memory)) {}

SharedMemoryDesktopFrame::~SharedMemoryDesktopFrame() = default;

std::unique_ptr<SharedDesktopFrame> SharedDesktopFrame::Wrap(std::unique_ptr<DesktopFrame> frame) {
  if (!frame)
    return nullptr;
  std::shared_ptr<DesktopFrame> core(std::move(frame));
  std::unique_ptr<SharedDesktopFrame> wrapper(new SharedDesktopFrame(core));
  *wrapper->mutable_updated_region() = core->updated_region();
  wrapper->set_dpi(core->dpi());
  wrapper->set_capture_time_ms(core->capture_time_ms());
  return wrapper;
}

SharedDesktopFrame::SharedDesktopFrame(std::shared_ptr<DesktopFrame> core)
    : DesktopFrame(core->size(), core->stride(), core->data(), core->shared_memory()),
      core_(std::move(core)) {}

SharedDesktopFrame::~SharedDesktopFrame() = default;

// Metadata comes from this handle, not from the core, so changes made since wrapping carry over.
// Afterwards each handle has its own region, dpi and time, while pixel writes show through both.
std::unique_ptr<SharedDesktopFrame> SharedDesktopFrame::Share() {
  std::unique_ptr<SharedDesktopFrame> copy(new SharedDesktopFrame(core_));
  *copy->mutable_updated_region() = updated_region();
  copy->set_dpi(dpi());
  copy->set_capture_time_ms(capture_time_ms());
  return copy;
}

bool SharedDesktopFrame::IsShared() const {
  return core_.use_count() > 1;
}

}  // namespace webrtc
