// First-generation events as the host hands them to second-generation biz publishers:
// the command "__CompatibleEvent_2_BIZV2" with id 1, executed on the publisher
// (KelPublisherV2::OnCommandObjExecute), borrows a pointer to the event as its payload.
//
// Ownership: the receiver owns the event from the call on and gives it back with
// Release once it is done with it (the host frees it then); it reads kind and sub
// before that. Threads: the command arrives on the host's thread that raised the event.
#pragma once

#include "kel_export.h"

// The command that carries a first-generation event.
constexpr wchar_t kCompatibleEventCommandName[] = L"__CompatibleEvent_2_BIZV2";
constexpr int kCompatibleEventCommandId = 1;

class KEL_IFACE IKelCompatibleEvent {
 public:
  virtual ~IKelCompatibleEvent();
  // Gives the event back to the host (its second operation); call it once.
  virtual void Release() = 0;

  // The event's kind and sub-kind.
  int kind = 0;
  int sub = 0;
};

// Command id 2 of the same name carries the host's logon state instead of an event
// (3: logged on; 0 or 4: logged off). Ownership as for the event: the receiver reads
// the state and gives the object back with Release.
constexpr int kCompatibleStateCommandId = 2;

class KEL_IFACE IKelCompatibleState {
 public:
  virtual ~IKelCompatibleState();
  // Gives the object back to the host (its second operation); call it once.
  virtual void Release() = 0;

  int state = 0;
};
