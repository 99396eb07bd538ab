// What the messaging client's source files share: the log line helper with the
// transport's tag, and the posting of a call of the process's client to queue 2.
#pragma once

#include <utility>

#include "HostDataAccess.h"
#include "KelRCSClient.h"
#include "basekit/KelRunnable.h"
#include "toolkit/KelFunctionalRunnable.h"

// The tag every log line of the transport begins with.
extern const char kMqttLogTag[];

// One log line: `format` is narrow printf text (UTF-8); the text is written at
// `level` under `function`. Any thread.
__attribute__((format(printf, 3, 4))) void TransportLog(int level,
                                                        const char* function,
                                                        const char* format,
                                                        ...);

// Posts a call of the process's client to queue 2. The client is looked up when
// the runnable runs, so a renewed client is the one called. `call` must own what it
// carries: the host deletes the runnable unrun when it has stopped. Posting goes
// through the host's queue function and reads no kept framework pointer, so an SDK
// callback that comes after the host stopped touches nothing freed.
template <class F>
void PostToClient(F&& call) {
  kel::queueNonWorkflowRunnable(
      2, new kel::KelFunctionalRunnable__([call = std::forward<F>(call)]() mutable {
        call(KelRCSClient::Instance());
      }),
      false);
}
