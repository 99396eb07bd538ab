// The host's stand-in for the usage-statistics publishers "Metricbox" (biz and UI): the
// biz recorder records every call, and the UI publisher forwards each of its calls to
// it, so that the host program and tests see the events the plug-ins record through
// either. Both are registered by the host at start; a loaded statistics plug-in that
// registers under the same name replaces the pair.
#pragma once

#include <mutex>
#include <vector>

#include "platform/host/control/HostControl.h"
#include "stats/public/IMetricboxBiz.h"
#include "stats/public/IMetricboxUI.h"

namespace kelhost {

class MetricboxRecorder : public IMetricboxBiz {
 public:
  void RecordEvent(int code, const wchar_t* key, const wchar_t* value) override;
  void RecordEvent(int code, const wchar_t* params) override;
  void RecordEvent(int module, int page, int action, const wchar_t* params) override;
  void SetNetworkAddress(const char* address) override;
  void Login(const char* account, const char* userId) override;
  void Flush() override;
  // An event to be uploaded at once (the UI publisher's UploadEvent).
  void UploadEvent(int code, const wchar_t* params);

  std::vector<MetricboxEvent> Take();

 private:
  void Add(MetricboxEvent event);

  std::mutex lock_;
  std::vector<MetricboxEvent> events_;
};

// The UI publisher: every call goes to the recorder, which outlives it.
class MetricboxUIForwarder : public IMetricboxUI {
 public:
  explicit MetricboxUIForwarder(MetricboxRecorder& recorder) : recorder_(recorder) {}

  void RecordEvent(int code, const wchar_t* key, const wchar_t* value) override;
  void RecordEvent(int code, const wchar_t* params) override;
  void RecordEvent(int module, int page, int action, const wchar_t* params) override;
  void UploadEvent(int code, const wchar_t* params) override;
  void SetNetworkAddress(const char* address) override;
  void Login(const char* account, const char* userId) override;

 private:
  MetricboxRecorder& recorder_;
};

}  // namespace kelhost
