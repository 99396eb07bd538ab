#include "toolkit/UsageCount.h"

#include <cstring>

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"

void SendUsageCount(const char* name) {
  SendUsageCount(name, 1);
}

void SendUsageCount(const char* name, int32_t count) {
  if (!name || !*name)
    return;
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
  if (!v1)
    return;
  IKelMessageCenter* center = v1->GetMessageCenter();
  IKelLayerRegistry* layers = v1->GetLayerRegistry();
  if (!center || !layers)
    return;
  KelMessage* message = center->AllocMessage(sizeof(UsageCountPayload), 0);
  if (!message)
    return;
  UsageCountPayload payload = {};
  std::strncpy(payload.name, name, sizeof(payload.name) - 1);
  payload.count = count;
  message->layerRegistry = layers;
  message->targetModule = kUsageCountModule;
  message->messageId = kUsageCountMessage;
  std::memcpy(message->payload, &payload, sizeof(payload));
  center->PostMessage(2, message);
}
