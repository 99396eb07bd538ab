// Shared by the push SDK's tests: the schema file is registered and the SDK
// prepared once per process, and every log line the SDK writes is kept.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "relaykit/Relaykit.h"

namespace relaytest {

// Registers the build's schema file and prepares the SDK (once); true when it is ready.
bool PrepareSdk();
// Every log text the SDK wrote so far.
std::vector<std::string> SdkLogTexts();

}  // namespace relaytest
