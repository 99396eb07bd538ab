// A block of memory a capturer's caller hands out for frame pixels, so that frames can
// cross to another process without another copy.
//
// Made by the caller (DesktopCapturer::Callback::CreateSharedMemory) and owned by the
// frame it is given to, which ends it with the frame. The block stays mapped for the
// object's life. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kel_export.h"

namespace webrtc {

class KEL_IFACE SharedMemory {
 public:
  // The caller's handle of the block (a file descriptor here; -1: none).
  typedef int Handle;
  static const Handle kInvalidHandle = -1;

  virtual ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  void* data() const { return data_; }
  size_t size() const { return size_; }
  Handle handle() const { return handle_; }
  // The caller's number for the block.
  int id() const { return id_; }

 protected:
  SharedMemory(void* data, size_t size, Handle handle, int id)
      : data_(data), size_(size), handle_(handle), id_(id) {}

 private:
  void* const data_;
  const size_t size_;
  const Handle handle_;
  const int id_;
};

}  // namespace webrtc
