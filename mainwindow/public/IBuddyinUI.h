// The new-friend plug-in's UI publisher, as the contacts tab reaches it by the name
// "Buddyin" (dynamic_cast of kel::KelFrameworkV2::GetUIPublisher's answer).
//
// Threads: UI thread (queue 1) only. Ownership: the sub-plug-in is the new-friend
// library's; callers borrow it while that library is loaded.
// Declaration order is slot order.
#pragma once

#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

class IRolodeskPlugin;  // mainwindow/public/IRolodeskPlugin.h

class KEL_IFACE IBuddyinUI : public kel::KelUIPublisherV2 {
 public:
  ~IBuddyinUI() override;
  // Shows the standalone new-friend window ("新的朋友"), made anew when it was closed;
  // brings it to the front when it is open.
  virtual void ShowDialog() = 0;
  // The new friends' contact sub-plug-in (id 0).
  virtual IRolodeskPlugin* GetContactPlugin() = 0;
};
