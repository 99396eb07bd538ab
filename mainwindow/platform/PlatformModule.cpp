// The module state and the two senders of the platform.
#include "mainwindow/platform/PlatformModule.h"

#include "framework/KelFrameworkV2.h"
#include "stats/public/IMetricboxBiz.h"
#include "toolkit/UsageCount.h"

namespace sidedock {

PlatformState& State() {
  static PlatformState state;
  return state;
}

// The leading :: picks the global function; without it this one would call itself without end.
void SendUsageCount(const char* name) {
  ::SendUsageCount(name);
}

// Looks the publisher up on each call; dynamic_cast gives null when it is missing or of another
// type.
void SendStatisticsEvent(int code) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  auto* metricbox =
      framework ? dynamic_cast<IMetricboxBiz*>(framework->GetBizPublisher("Metricbox")) : nullptr;
  if (metricbox)
    metricbox->RecordEvent(code, nullptr);
}

}  // namespace sidedock
