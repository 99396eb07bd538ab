// The host's layer component 106 (the contact list): records a copy of every command 244
// (open a person's contact) and 227 (recent-list update) it is given; other commands
// are ignored. Any thread.
#pragma once

#include <mutex>
#include <vector>

#include "framework/KelLayerComponents.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/PubLayerControl.h"

namespace kelhost {

class ContactListComponent : public IKelComponentBaseImpl<IKelContactListPubliser> {
 public:
  intptr_t Execute(const KelLayerCommand* command) override;
  std::vector<OpenContactRecord> Take();
  // Command 227 (put a conversation first in the recent list), recorded the same way.
  std::vector<RecentContactUpdate> TakeRecent();

 private:
  std::mutex lock_;
  std::vector<OpenContactRecord> records_;
  std::vector<RecentContactUpdate> recent_;
};

}  // namespace kelhost
