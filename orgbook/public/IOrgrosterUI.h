// The enterprise address book's UI publisher, as the host reaches it through the
// component loader's UI object.
//
// The host starts it with Initialize once the main-window platform runs: the
// organisation entry ("组织架构") joins the side bar and its page is made, hidden until
// the entry is selected.
//
// Threads: UI thread (queue 1) only. Ownership: the publisher is the plug-in library's
// singleton; it lives until the library unloads. Declaration order is slot order.
#pragma once

#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

class KEL_IFACE IOrgrosterUI : public kel::KelUIPublisherV2 {
 public:
  ~IOrgrosterUI() override;
  // Registers the content plug-in with the "MainPlatform" publisher's content manager
  // and makes the page, hidden, in its container; nothing without the platform. The
  // argument is not read.
  virtual void Initialize(void* arg) = 0;
};
