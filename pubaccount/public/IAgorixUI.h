// The public-account plug-in's UI publisher, as the contacts tab reaches it by the name
// "com.quendo.gzpingtai" (dynamic_cast of kel::KelFrameworkV2::GetUIPublisher's answer).
//
// Threads: UI thread (queue 1) only. Ownership: the sub-plug-in is the public-account
// library's static object; callers borrow it while that library is loaded.
// Declaration order is slot order.
#pragma once

#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

class IRolodeskPlugin;  // mainwindow/public/IRolodeskPlugin.h

class KEL_IFACE IAgorixUI : public kel::KelUIPublisherV2 {
 public:
  ~IAgorixUI() override;
  // The public accounts' contact sub-plug-in (id 3); never null.
  virtual IRolodeskPlugin* GetContactPlugin() = 0;
};
