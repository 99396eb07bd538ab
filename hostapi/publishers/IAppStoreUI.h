// The host's "AppStore" publisher (UI side): the application store of the main window.
//
// Threads: UI thread (queue 1) only. The host owns the publisher; callers look it up
// by name each time (kel::KelFrameworkV2::GetUIPublisher) and cast it with dynamic_cast.
#pragma once

#include "framework/KelFrameworkV2.h"

class KEL_IFACE IAppStoreUI : public kel::KelUIPublisherV2 {
 public:
  ~IAppStoreUI() override;
  // The side bar changed what it shows of the applications (its More list emptied).
  virtual void OnLeftSideAppNotify() = 0;
  // Shows the store's home page.
  virtual void ShowHomePage() = 0;
};
