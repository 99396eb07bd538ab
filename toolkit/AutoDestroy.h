// CAutoDestroy: a scope guard that deletes a heap object when the scope ends, on every
// return path, and leaves the guarded pointer null.
//
// Ownership: the guard owns the object its pointer names from construction until it is
// destroyed or Release hands the object back. Not thread-safe; one scope only.
#pragma once

#include <utility>

template <class T>
class CAutoDestroy {
 public:
  // Guards the pointer variable itself: whatever it names when the scope ends is deleted.
  explicit CAutoDestroy(T*& pointer) : pointer_(&pointer) {}
  ~CAutoDestroy() {
    if (pointer_) {
      delete *pointer_;
      *pointer_ = nullptr;
    }
  }
  CAutoDestroy(const CAutoDestroy&) = delete;
  CAutoDestroy& operator=(const CAutoDestroy&) = delete;

  // Stops guarding; the object stays with the pointer variable.
  T* Release() {
    T* object = pointer_ ? *pointer_ : nullptr;
    pointer_ = nullptr;
    return object;
  }

 private:
  T** pointer_;
};
