// The module state and the two senders of the platform.
#include "mainwindow/platform/PlatformModule.h"

#include <cstdint>
#include <cstring>

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "stats/public/IMetricboxBiz.h"

namespace sidedock {

PlatformState& State() {
  static PlatformState state;
  return state;
}

void SendUsageCount(const char* name) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
  if (!v1 || !name || !*name)
    return;
  IKelMessageCenter* center = v1->GetMessageCenter();
  IKelLayerRegistry* layers = v1->GetLayerRegistry();
  if (!center || !layers)
    return;
  KelMessage* message = center->AllocMessage(68, 0);
  if (!message)
    return;
  message->layerRegistry = layers;
  message->targetModule = 149;
  message->messageId = 101;
  char* payload = static_cast<char*>(message->payload);
  strncpy(payload, name, 63);
  const int32_t count = 1;
  memcpy(payload + 64, &count, sizeof(count));
  center->PostMessage(2, message);
}

void SendStatisticsEvent(int code) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  auto* metricbox =
      framework ? dynamic_cast<IMetricboxBiz*>(framework->GetBizPublisher("Metricbox")) : nullptr;
  if (metricbox)
    metricbox->RecordEvent(code, nullptr);
}

}  // namespace sidedock
