// A counted reference on a toast data record or property bag (AddRef/Release objects):
// copying takes a reference, destruction drops it. What the plug-in carries between
// threads travels in these, so a hand-over that never runs (a queue stopping) still
// drops its references.
//
// Threads: the objects count atomically, so copies may live on different threads; one
// holder is not written on one thread while another reads it.
#pragma once

#include <utility>

namespace scalora {

template <class T>
class ScaloraRef {
 public:
  ScaloraRef() = default;
  // Takes a new reference on `object` (may be null).
  static ScaloraRef Share(T* object) {
    if (object)
      object->AddRef();
    return ScaloraRef(object);
  }
  // Takes over a reference the caller already holds.
  static ScaloraRef Adopt(T* object) { return ScaloraRef(object); }

  ScaloraRef(const ScaloraRef& other) : object_(other.object_) {
    if (object_)
      object_->AddRef();
  }
  ScaloraRef(ScaloraRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ScaloraRef& operator=(ScaloraRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ScaloraRef() {
    if (object_)
      object_->Release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit ScaloraRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace scalora
