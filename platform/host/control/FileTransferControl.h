// Controls of the host pieces the file-transfer plug-in talks to, for tests and the
// host program: events posted with IKelMessageCenter::PostEvent, the framework
// library's ForwardV1Event, the SIP-C service (service 100) and client (component 1),
// runtime texts and the logon-state event. Not part of the host interface: system code
// never includes this header.
//
// Threads: every control may be called from any thread. Lists keep at most their last
// 1024 entries; the readers answer copies and empty the list. StopHost clears the
// scripted answers, unblocks waiting sends and resets the switches.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/KelEvents.h"
#include "kel_export.h"

struct KelMessage;

namespace kelhost {

// An event posted with PostEvent, as the host received it.
struct PostedEvent {
  int queue = 0;
  intptr_t registry = 0;
  int targetModule = 0;
  int messageId = 0;
  bool hasArguments = false;
};
KEL_HOST_API std::vector<PostedEvent> TakePostedEvents();
// Called on the queue's thread with each posted event and its arguments (borrowed for
// the call; null when none) before the host frees them. Empty: events are only recorded.
using EventHandler = std::function<void(const KelMessage& message, KelEventArgs* arguments)>;
KEL_HOST_API void SetEventHandler(EventHandler handler);

// Calls of the framework library's ForwardV1Event export (the built-in module
// "KelFrameworkV2.dll"): the listener's words and name (UTF-8).
struct ForwardedEvent {
  int messageId = 0;
  int moduleId = 0;
  std::string name;
  bool hasArguments = false;
};
KEL_HOST_API std::vector<ForwardedEvent> TakeForwardedEvents();
// Called during each ForwardV1Event call with the listener and the arguments (both
// borrowed), on the caller's thread.
using ForwardHandler = std::function<void(const KelEventListener& listener, KelEventArgs* args)>;
KEL_HOST_API void SetForwardHandler(ForwardHandler handler);
// Takes the module "KelFrameworkV2.dll" away (GetModuleHandleW answers null), or puts it
// back.
KEL_HOST_API void SetFrameworkV2ModuleAbsent(bool absent);
// True while the module is there (for the win32 stand-in's module lookup).
KEL_HOST_API bool FrameworkV2ModulePresent();
// The export itself (what GetProcAddress answers for "ForwardV1Event").
KEL_HOST_API int ForwardV1EventStandIn(const KelEventListener* listener, KelEventArgs* arguments);

// One scripted answer of the SIP-C service: SendAndWait takes the first one queued. With
// `fails` the exchange fails (SendAndWait answers 1, no response). `declaredLength`,
// unless kBodyLength, is the body length the response reports in place of the body's
// own (a wrong length).
struct SipcAnswer {
  static constexpr int kBodyLength = -2147483647 - 1;
  int status = 200;
  std::string body;  // UTF-8
  int declaredLength = kBodyLength;
  bool fails = false;
};
KEL_HOST_API void QueueSipcAnswer(const SipcAnswer& answer);
// A SendAndWait without a queued answer fails (answers 1).

// Requests the service and the client received, in order, as wire text.
struct SipcRequestRecord {
  bool waited = false;  // through the service (SendAndWait); else the client
  int handle = 0;       // the client's connection handle
  std::string text;     // the request's text form (ToString)
};
KEL_HOST_API std::vector<SipcRequestRecord> TakeSipcRequests();
// While blocked, SendAndWait waits after recording the request, until unblocked (or the
// host stops). BlockedSipcSends counts the calls waiting now.
KEL_HOST_API void SetSipcBlocked(bool blocked);
KEL_HOST_API int BlockedSipcSends();
// What the client's SendRequest answers (0 at start: taken).
KEL_HOST_API void SetSipcClientAnswer(int answer);
// Takes the client (component 1) or the service (service 100, also SetServiceAbsent)
// away, or puts it back.
KEL_HOST_API void SetSipcClientAbsent(bool absent);

// A runtime value (data 105, IKelRuntimeInfo): "connectionType", "logonState",
// "sipcHandle" (decimal; 0 or absent: no SIP-C connection). False when no host runs.
KEL_HOST_API bool SetRuntimeSetting(const std::string& key, const std::string& value);
// A text IKelRuntimeInfo::LookupText answers for `key` (empty value: none). False when no
// host runs.
KEL_HOST_API bool SetRuntimeLookupText(const std::string& key, const std::string& value);

// The host's logon-state event (name-service event 200): sets "logonState" to `entered`,
// then executes, on the calling thread, for every registration for event 200 that names
// a layer registry, the command numbered by its kind on the layer component numbered by
// its module, with a KelLogonStateEventArg-shaped argument {left, entered}. Answers the
// number of components that got it.
KEL_HOST_API int RaiseLogonStateChange(int left, int entered);

}  // namespace kelhost
