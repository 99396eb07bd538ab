// One reference to an object of the Direct3D and DXGI stand-ins, dropped when the
// holder ends or is reset. For the capture library's own use, on its one thread.
#pragma once

#include "dxgi/Unknwn.h"

namespace grabkit {

template <class T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { Reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For out-parameters: drops the reference held and answers the slot to fill.
  T** Put() {
    Reset();
    return &object_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  void Reset() {
    if (object_) {
      object_->Release();
      object_ = nullptr;
    }
  }

 private:
  T* object_ = nullptr;
};

}  // namespace grabkit
