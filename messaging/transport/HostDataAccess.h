// The messaging client's ways to the host: the framework kept at plug-in start,
// cached accessors of the host's data objects, and small helpers around them.
//
// Every accessor answers null (or an empty text) while the framework, a registry
// or a data object is missing; callers check and give up that step quietly. Safe
// from any thread. The host keeps its data objects for the process's lifetime.
#pragma once

#include <string>

#include "basekit/KelString.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"

// Keeps the framework pointer (null too) for the accessors below and forgets what
// they cached from an earlier framework. Called by SetFramework.
void KeepFramework(IKelFramework* framework);
IKelFramework* KeptFramework();

// Data object 101, checked to be an IKelConfigData; cached once found.
IKelConfigData* GetConfigData();
// The runtime object of data object 105; looked up on every call.
IKelRuntimeInfo* GetRuntimeInfo();
// The logged-in user's record of data object 102 (the data object is cached once
// found; its owner record is asked for on every call).
IKelContactInfo* GetOwnerInfo();
// The client configuration's endpoint id; empty when unknown.
kel::KelString GetClientEpid();

// "host:port": false (outputs untouched) without a colon; otherwise host = the part
// before the first colon and port = the leading decimal number of the rest (atoi's
// reading; 0 when there is none, clamped to the int range).
bool SplitHostPort(const char* text, std::string* host, int* port);

// Writes the folder of the running executable followed by "net/scripts.bundle"
// into `buffer` (260 UTF-16 units with the terminating zero) and answers it; the
// buffer holds the empty text when the path cannot be had or does not fit.
wchar_t* BuildExeFolderPath(wchar_t* buffer);
constexpr size_t kExeFolderPathUnits = 260;
