#include "COrgdeskBiz.h"

#include "framework/KelCompatibleEvent.h"

namespace orgdesk {

COrgdeskBiz* COrgdeskBiz::Instance() {
  static COrgdeskBiz instance;
  return &instance;
}

bool COrgdeskBiz::OnCommandObjExecute(kel::KelCommandObjectV2* command) {
  if (!command || command->GetId() != kCompatibleEventCommandId ||
      command->GetName() != kel::KelString(kCompatibleEventCommandName)) {
    return false;
  }
  auto* event = static_cast<IKelCompatibleEvent*>(command->GetPayload());
  if (!event)
    return false;
  event->Release();
  return true;
}

}  // namespace orgdesk
