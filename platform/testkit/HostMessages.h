// The numbered host messages the plug-ins posted to queue 2 (IKelMessageCenter::
// PostMessage), for tests that check what a feature asked of a host module.
#pragma once

#include <vector>

#include "platform/host/control/HostControl.h"
#include "platform/host/runtime/MessageLoop.h"

namespace kelhost {

// Every message posted to queue 2 since the last call (of this or TakeUsageCounts),
// oldest first, as the loop recorded it: module, message id, payload and extra bytes.
// Call it from the test's thread while the host runs: it first waits for what was
// posted to queue 2 before the call.
inline std::vector<RecordedMessage> TakeHostMessages() {
  RunOnQueue(2, [] {});
  return HostQueueLoop(2)->TakeRecordedMessages();
}

}  // namespace kelhost
