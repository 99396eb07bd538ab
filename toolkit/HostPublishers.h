// Reaching the host's publishers by name, and telling the host's first-generation events
// from other commands a biz publisher is given.
//
// Threads: any thread; the host's publisher table is safe to read from any of them.
#pragma once

#include "framework/KelCompatibleEvent.h"
#include "framework/KelFrameworkV2.h"

// A UI publisher by name seen as its interface; null when missing or of another kind.
template <class Interface>
Interface* FindUIPublisher(const char* name) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  return framework ? dynamic_cast<Interface*>(framework->GetUIPublisher(name)) : nullptr;
}

// A biz publisher by name seen as its interface; null when missing or of another kind.
template <class Interface>
Interface* FindBizPublisher(const char* name) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  return framework ? dynamic_cast<Interface*>(framework->GetBizPublisher(name)) : nullptr;
}

// Whether `command` is the host's "__CompatibleEvent_2_BIZV2" (id 1), whose payload is
// the borrowed IKelCompatibleEvent the receiver must Release.
inline bool IsCompatibleEventCommand(kel::KelCommandObjectV2* command) {
  return command && command->GetId() == kCompatibleEventCommandId &&
         command->GetName() == kel::KelString(kCompatibleEventCommandName);
}
