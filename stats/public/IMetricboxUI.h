// The usage-statistics plug-in's UI publisher, found by the publisher name "Metricbox"
// through kel::KelFrameworkV2::GetUIPublisher (null when that plug-in is not loaded: the
// caller then records nothing). Its event operations do what the biz publisher's
// operations of the same form do (IMetricboxBiz.h).
//
// Threads: every operation may be called from any thread; none keeps the caller's
// texts, so the caller may free them at once. None fails towards the caller.
//
// Slot order: the UI publisher base's slots, then RecordEvent (code, key, value),
// RecordEvent (code, params), RecordEvent (module, page, action, params), UploadEvent,
// SetNetworkAddress, Login.
#pragma once

#include "framework/KelFrameworkV2.h"

class KEL_IFACE IMetricboxUI : public kel::KelUIPublisherV2 {
 public:
  ~IMetricboxUI() override;
  // An event with one custom key-value pair. The code packs the module (bits 24
  // to 31), the page (bits 16 to 23) and the action (bits 0 to 15).
  virtual void RecordEvent(int code, const wchar_t* key, const wchar_t* value) = 0;
  // An event with custom parameter text (JSON members without braces, such as
  // "\"发送状态\":1"); null params means none.
  virtual void RecordEvent(int code, const wchar_t* params) = 0;
  virtual void RecordEvent(int module, int page, int action, const wchar_t* params) = 0;
  // An event with custom parameter text, uploaded at once instead of with the next batch.
  virtual void UploadEvent(int code, const wchar_t* params) = 0;
  // The client's network address (UTF-8).
  virtual void SetNetworkAddress(const char* address) = 0;
  // The logged-on account and user id; ignored when either is null or empty.
  virtual void Login(const char* account, const char* userId) = 0;
};
