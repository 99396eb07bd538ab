// The toast's property bag (Scalora::IWindowProp): wide-text keys to one value each,
// integer, narrow text or wide text.
//
// Threads: any thread; every operation holds the bag's lock, and the reference count
// changes atomically. Equals copies the other bag's value under that bag's lock, then
// compares under its own, so two bags compared both ways at once cannot deadlock.
// Ownership: made with one reference for its maker; deleted by the last Release. Texts
// answered by the getters belong to the bag: valid until their key is set again or the
// bag goes.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "mainwindow/scalora/public/IScaloraBiz.h"

namespace scalora {

class CStairWindowProp : public Scalora::IWindowProp {
 public:
  CStairWindowProp() = default;

  void AddRef() override;
  void Release() override;
  void SetInt(const wchar_t* key, int32_t value) override;
  void SetString(const wchar_t* key, const wchar_t* value) override;
  void SetStringA(const wchar_t* key, const char* value) override;
  int32_t GetType(const wchar_t* key) override;
  const char* GetStringA(const wchar_t* key) override;
  const wchar_t* GetString(const wchar_t* key) override;
  bool GetInt(const wchar_t* key, int32_t* value) override;
  void SetPortrait(const char* id, const char* crc, int32_t type) override;
  bool Equals(Scalora::IWindowProp* other, const wchar_t* key) override;

  struct Value {
    int32_t type = Scalora::kPropNone;
    int32_t integer = 0;
    std::string narrow;
    std::wstring wide;
  };
  // A copy of the key's value (type kPropNone when missing), taken under the lock.
  Value CopyValue(const wchar_t* key);

 private:
  ~CStairWindowProp() override = default;
  void Put(const wchar_t* key, Value value);

  std::atomic<int32_t> refs_{1};
  std::mutex lock_;
  std::map<std::wstring, Value> values_;
};

}  // namespace scalora
