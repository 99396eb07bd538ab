// What the host tests ask of their test plug-ins.
#pragma once

#include "framework/KelFrameworkV2.h"

class KEL_IFACE ITestPluginBiz : public kel::KelBizPublisherV2 {
 public:
  // The flavour the library was built as ("alpha", "beta").
  virtual const char* PluginName() = 0;
  // How many biz objects this library has built (must stay 1).
  virtual int BuiltCount() = 0;
  // The last command number received through OnCommandObjExecute (0: none).
  virtual int LastCommand() = 0;
};

// Command the test plug-ins take: fetch the URL given as payload (const char*)
// through the host's HTTP service with the logon header, and log the answer
// from the UI thread.
constexpr int kTestCommandFetch = 100;

// Command the test plug-ins take: write the text given as payload (const wchar_t*)
// as a packed cache file in the owner's account folder, read it back and log the
// folders used and whether the text came back whole.
constexpr int kTestCommandCache = 101;

class KEL_IFACE ITestPluginUI : public kel::KelUIPublisherV2 {
 public:
  virtual const char* PluginName() = 0;
};
