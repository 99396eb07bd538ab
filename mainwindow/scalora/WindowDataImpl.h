// The toast's reference-counted copy of a caller's Scalora::WindowData record.
//
// Threads: any thread; the count changes atomically (the UI thread and the worker queue
// take and drop references to one object), the copied fields never change.
// Ownership: made with one reference for its maker; deleted by the last Release.
#pragma once

#include <atomic>
#include <string>

#include "mainwindow/scalora/public/IScaloraBiz.h"

namespace scalora {

class WindowDataImpl : public Scalora::IWindowData {
 public:
  // Copies the record; its texts may go once this returns.
  explicit WindowDataImpl(const Scalora::WindowData& data);

  void AddRef() override;
  void Release() override;
  const wchar_t* GetName() override { return name_.c_str(); }
  int32_t GetOrder() override { return order_; }
  uint32_t GetFlags() override { return flags_; }
  int32_t GetDuration() override;
  int32_t GetKey1() override { return key1_; }
  int32_t GetKey2() override { return key2_; }
  const char* GetKeyText1() override { return keyText1_.c_str(); }
  const char* GetKeyText2() override { return keyText2_.c_str(); }
  int32_t GetReserved() override { return 0; }

 private:
  ~WindowDataImpl() override = default;

  std::atomic<int32_t> refs_{1};
  std::wstring name_;
  int32_t order_;
  uint32_t flags_;
  int32_t duration_;
  int32_t key1_;
  int32_t key2_;
  std::string keyText1_;
  std::string keyText2_;
  uint32_t reserved_;
};

}  // namespace scalora
