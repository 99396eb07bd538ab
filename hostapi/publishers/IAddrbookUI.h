// The host's "Addrbook" publisher (UI side): the host's own address-book module, which
// the contacts tab lists as one of its sub-plug-ins.
//
// Threads: UI thread (queue 1) only. The host owns the publisher and the sub-plug-in;
// callers look the publisher up by name (kel::KelFrameworkV2::GetUIPublisher), cast it
// with dynamic_cast, and borrow the sub-plug-in for as long as the host runs.
#pragma once

#include "framework/KelFrameworkV2.h"

// The contacts tab's sub-plug-in interface (mainwindow/public, owned by the contacts tab).
class IRolodeskPlugin;

class KEL_IFACE IAddrbookUI : public kel::KelUIPublisherV2 {
 public:
  ~IAddrbookUI() override;
  // The address book's sub-plug-in; null when the host offers none.
  virtual IRolodeskPlugin* GetContactPlugin() = 0;
};
