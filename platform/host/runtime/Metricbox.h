// The host's stand-in for the usage-statistics publisher "Metricbox": it records
// every call, so that the host program and tests can see the events the plug-ins
// record. Registered by the host at start; a loaded statistics plug-in that
// registers under the same name replaces it.
#pragma once

#include <mutex>
#include <vector>

#include "platform/host/control/HostControl.h"
#include "stats/public/IMetricboxBiz.h"

namespace kelhost {

class MetricboxRecorder : public IMetricboxBiz {
 public:
  void RecordEvent(int code, const wchar_t* key, const wchar_t* value) override;
  void RecordEvent(int code, const wchar_t* params) override;
  void RecordEvent(int module, int page, int action, const wchar_t* params) override;
  void SetNetworkAddress(const char* address) override;
  void Login(const char* account, const char* userId) override;
  void Flush() override;

  std::vector<MetricboxEvent> Take();

 private:
  void Add(MetricboxEvent event);

  std::mutex lock_;
  std::vector<MetricboxEvent> events_;
};

}  // namespace kelhost
