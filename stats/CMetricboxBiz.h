// The statistics plug-in's biz publisher, registered under the publisher name "Metricbox"
// (the interface and its contract: stats/public/IMetricboxBiz.h). Every operation posts
// to the statistics worker (MetricboxPosting.h) and returns at once.
//
// Threads: any thread. Ownership: one process-wide instance without state of its own,
// made on the first Instance() call and destroyed when the library is unloaded; it
// starts the worker (StatsThread::Instance) when it is made.
#pragma once

#include "stats/public/IMetricboxBiz.h"

namespace metricbox {

class CMetricboxBiz : public IMetricboxBiz {
 public:
  static CMetricboxBiz* Instance();

  // Takes the host's "__CompatibleEvent_2_BIZV2" (id 1) and releases the event it
  // carries; every other command goes to the publisher base.
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override;

  void RecordEvent(int code, const wchar_t* key, const wchar_t* value) override;
  void RecordEvent(int code, const wchar_t* params) override;
  void RecordEvent(int module, int page, int action, const wchar_t* params) override;
  void SetNetworkAddress(const char* address) override;
  void Login(const char* account, const char* userId) override;
  void Flush() override;

 private:
  CMetricboxBiz();
};

}  // namespace metricbox
