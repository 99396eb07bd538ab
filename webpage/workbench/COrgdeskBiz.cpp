/*
 * Claims a compatible host event only when it carries a payload, which is released unread; a
 * matching command with a null payload answers false.
 */
#include "COrgdeskBiz.h"
#include "toolkit/HostPublishers.h"

namespace orgdesk {

COrgdeskBiz* COrgdeskBiz::Instance() {
  static COrgdeskBiz instance;
  return &instance;
}

bool COrgdeskBiz::OnCommandObjExecute(kel::KelCommandObjectV2* command) {
  if (!IsCompatibleEventCommand(command))
    return false;
  auto* event = static_cast<IKelCompatibleEvent*>(command->GetPayload());
  if (!event)
    return false;
  event->Release();
  return true;
}

}  // namespace orgdesk
