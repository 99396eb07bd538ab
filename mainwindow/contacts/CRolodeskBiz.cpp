/*
 * Watches the host's compatible events on the raising thread and posts the relevant ones to
 * CRolodeskUI on queue 1.
 */
#include "CRolodeskBiz.h"

#include "CRolodeskUI.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/KelFunctionalRunnable.h"

namespace rolodesk {

CRolodeskBiz* CRolodeskBiz::Instance() {
  static CRolodeskBiz instance;
  return &instance;
}

bool CRolodeskBiz::OnCommandObjExecute(kel::KelCommandObjectV2* command) {
  if (!IsCompatibleEventCommand(command))
    return false;
  auto* event = static_cast<IKelCompatibleEvent*>(command->GetPayload());
  if (!event)
    return false;
  if (event->kind == 4 && (event->sub == 8 || event->sub == 0))
    kel::PostMemberCall(1, CRolodeskUI::Instance(), &CRolodeskUI::OnHostEvent);
  // Reached for every kind of event, followed or not, so reads of its fields must stay above this
  // line.
  event->Release();
  return true;
}

}  // namespace rolodesk
