// First-generation events of layer components: the argument base classes, and the
// framework library's export that hands an event to a subscriber known only by name.
//
// An event posted with IKelMessageCenter::PostEvent carries its arguments as a
// KelEventArgs* in the message's payload (payloadSize 0); the host owns both from the
// post on and frees the arguments with the release function given beside them, on
// the thread that handled the message, once the handler returned.
#pragma once

#include <cstdint>

#include "framework/KelServices.h"
#include "kel_export.h"

// The host's object base and event-argument base: plain classes without virtual
// operations. An event's own argument class derives from KelEventArgs.
class KelObject {};
class KelEventArgs : public KelObject {};

// The host's logon-state event (name-service event 200): the state left and the state
// entered (4 = logged on). A component that registered for it with the name service
// receives it as the command its registration names, the argument borrowed for the call.
class KelLogonStateEventArg : public KelEventArgs {
 public:
  int32_t stateLeft = 0;
  int32_t stateEntered = 0;
};

// Frees the arguments (a KelEventArgs*) a component posted with IKelMessageCenter::PostEvent.
typedef void (*KelEventArgsRelease)(void* arguments);

// The framework library's file name as a module name (win32/WinModule.h) and its export
// that delivers an event to a subscriber registered by name only: the listener record
// and the arguments are borrowed for the call. Answers 0 when the host took the event.
constexpr const wchar_t* kKelFrameworkV2ModuleName = L"KelFrameworkV2.dll";
constexpr const char* kKelForwardV1EventExport = "ForwardV1Event";
typedef int (*PFN_ForwardV1Event)(const KelEventListener* listener, KelEventArgs* arguments);
