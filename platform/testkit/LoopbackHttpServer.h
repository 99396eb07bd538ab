// The loopback HTTP server moved to platform/loopback; this header keeps the
// old names for code that still includes it here.
#pragma once

#include "platform/loopback/LoopbackHttpServer.h"

namespace testkit {
using kelstub::HttpRecordedRequest;
using kelstub::HttpScriptedAnswer;
using kelstub::HttpScriptedHandler;
using kelstub::LoopbackHttpServer;
}  // namespace testkit
