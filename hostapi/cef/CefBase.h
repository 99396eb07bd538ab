// The embedded browser's shared base types: reference-counted objects and the smart
// pointer that holds them, and the browser's string (UTF-16 units, made from and turned
// into UTF-8 or wide text).
//
// Threads: a reference-counted object may be added to and released from any thread;
// what else it allows says its own header. A CefString is a value: one thread at a time.
// Ownership: an object lives while a reference is held; CefRefPtr holds one. A function
// that answers a raw pointer through an out-parameter hands the caller one reference,
// which the caller gives back with Release.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "kel_export.h"

// An object that counts its references and deletes itself at the last Release.
class KEL_IFACE CefBaseRefCounted {
 public:
  virtual void AddRef() const = 0;
  // Answers true when this was the last reference (the object is gone then).
  virtual bool Release() const = 0;
  virtual bool HasOneRef() const = 0;

 protected:
  virtual ~CefBaseRefCounted();
};

// Holds one reference to a CefBaseRefCounted object (or nothing).
template <class T>
class CefRefPtr {
 public:
  CefRefPtr() = default;
  CefRefPtr(std::nullptr_t) {}
  // Takes a new reference to `object`.
  CefRefPtr(T* object) : object_(object) {
    if (object_)
      object_->AddRef();
  }
  CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.object_) {}
  template <class U>
  CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}
  CefRefPtr(CefRefPtr&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ~CefRefPtr() {
    if (object_)
      object_->Release();
  }
  CefRefPtr& operator=(CefRefPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  bool operator==(const CefRefPtr& other) const { return object_ == other.object_; }
  bool operator!=(const CefRefPtr& other) const { return object_ != other.object_; }

 private:
  T* object_ = nullptr;
};

// The browser's string: UTF-16 units. Made from UTF-8 (char), wide text (wchar_t, one
// UTF-16 unit per element, as the system's wide strings are) or UTF-16 (char16_t);
// ToString answers UTF-8, ToWString wide text. A null C string makes an empty string.
// Ill-formed UTF-8 or UTF-16 is not refused: what does not convert becomes U+FFFD.
class KEL_HOST_API CefString {
 public:
  CefString() = default;
  CefString(const char* utf8);
  CefString(const std::string& utf8);
  CefString(const wchar_t* wide);
  CefString(const std::wstring& wide);
  CefString(const char16_t* utf16);
  CefString(const std::u16string& utf16);

  std::string ToString() const;
  std::wstring ToWString() const;
  const std::u16string& ToString16() const { return units_; }
  const char16_t* c_str() const { return units_.c_str(); }
  size_t length() const { return units_.size(); }
  bool empty() const { return units_.empty(); }
  void clear() { units_.clear(); }

  bool operator<(const CefString& other) const { return units_ < other.units_; }
  bool operator==(const CefString& other) const { return units_ == other.units_; }
  bool operator!=(const CefString& other) const { return units_ != other.units_; }

 private:
  std::u16string units_;
};

// The reference count of a CEF object written by its user, as CEF's own
// IMPLEMENT_REFCOUNTING does: atomic counts, delete at the last Release. Place
// IMPLEMENT_REFCOUNTING(ClassName) in the class body; it leaves the access specifier
// private.
#include <atomic>

#define IMPLEMENT_REFCOUNTING(ClassName)                             \
 public:                                                             \
  void AddRef() const override {                                     \
    kel_ref_count_.fetch_add(1, std::memory_order_relaxed);          \
  }                                                                  \
  bool Release() const override {                                    \
    if (kel_ref_count_.fetch_sub(1, std::memory_order_acq_rel) != 1) \
      return false;                                                  \
    delete static_cast<const ClassName*>(this);                      \
    return true;                                                     \
  }                                                                  \
  bool HasOneRef() const override {                                  \
    return kel_ref_count_.load(std::memory_order_acquire) == 1;      \
  }                                                                  \
                                                                     \
 private:                                                            \
  mutable std::atomic<int> kel_ref_count_ {                          \
    0                                                                \
  }

#include <mutex>

namespace base {
// CEF's lock: a plain (not re-entrant) mutex; AutoLock holds it for a scope.
class Lock {
 public:
  void Acquire() { mutex_.lock(); }
  void Release() { mutex_.unlock(); }
  bool Try() { return mutex_.try_lock(); }

 private:
  std::mutex mutex_;
};

class AutoLock {
 public:
  explicit AutoLock(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  ~AutoLock() { lock_.Release(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  Lock& lock_;
};
}  // namespace base
