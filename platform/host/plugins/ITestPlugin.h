// What the host program and the host tests ask of the test plug-ins.
//
// The type information of these interfaces lives in libtestplugin_iface.so (the
// out-of-line destructors are their key functions), which both plug-ins and
// their callers link: a dynamic_cast to them works across libraries because
// there is one type_info object for each, whatever library asks.
#pragma once

#include "framework/KelFrameworkV2.h"

class KEL_IFACE ITestPluginBiz : public kel::KelBizPublisherV2 {
 public:
  ~ITestPluginBiz() override;
  // The flavour the library was built as ("alpha", "beta").
  virtual const char* PluginName() = 0;
  // How many biz objects this library has built (must stay 1).
  virtual int BuiltCount() = 0;
  // The last command number received through OnCommandObjExecute (0: none).
  virtual int LastCommand() = 0;
  // The bytes carried by the last command received with a payload of its own.
  virtual const char* LastPayloadText() = 0;
  // Casts the biz publisher bound as `publisher` to this interface from inside
  // this library and answers its PluginName(), or null when that fails.
  virtual const char* PeerName(const char* publisher) = 0;
  // &typeid(ITestPluginBiz) as this library sees it.
  virtual const void* InterfaceType() = 0;
};

// Command the test plug-ins take: fetch the URL given as payload (const char*)
// through the host's HTTP service with the logon header, and log the answer
// from the UI thread.
constexpr int kTestCommandFetch = 100;

// Command the test plug-ins take: write the text given as payload (const wchar_t*)
// as a packed cache file in the owner's account folder, read it back and log the
// folders used and whether the text came back whole.
constexpr int kTestCommandCache = 101;

// Commands the test plug-ins take: parse the display body given as payload
// (const wchar_t*) through the host's tag parser cache, with the filter the
// mass-message plug-in uses (1) or the public-account plug-in's (0), and log
// its plain text.
constexpr int kTestCommandPlainTextFiltered = 102;
constexpr int kTestCommandPlainText = 103;

class KEL_IFACE ITestPluginUI : public kel::KelUIPublisherV2 {
 public:
  ~ITestPluginUI() override;
  virtual const char* PluginName() = 0;
};
