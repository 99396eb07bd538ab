// The statistics plug-in's UI publisher, registered under the publisher name "Metricbox"
// (the interface and its contract: stats/public/IMetricboxUI.h). Its operations do what
// the biz publisher's of the same form do; UploadEvent has its record uploaded at once.
//
// Threads: any thread. Ownership: one process-wide instance without state of its own,
// made on the first Instance() call and destroyed when the library is unloaded; it
// starts the worker (StatsThread::Instance) when it is made.
#pragma once

#include "stats/public/IMetricboxUI.h"

namespace metricbox {

class CMetricboxUI : public IMetricboxUI {
 public:
  static CMetricboxUI* Instance();

  void RecordEvent(int code, const wchar_t* key, const wchar_t* value) override;
  void RecordEvent(int code, const wchar_t* params) override;
  void RecordEvent(int module, int page, int action, const wchar_t* params) override;
  void UploadEvent(int code, const wchar_t* params) override;
  void SetNetworkAddress(const char* address) override;
  void Login(const char* account, const char* userId) override;

 private:
  CMetricboxUI();
};

}  // namespace metricbox
