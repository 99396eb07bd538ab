// The posting helper of the messaging client's library: a call of the process's
// client, looked up when it runs, posted to queue 2. Calls of one object bound at
// post time go through kel::PostMemberCall (toolkit/KelFunctionalRunnable.h).
#pragma once

#include <utility>

#include "KelRCSClient.h"
#include "basekit/KelRunnable.h"
#include "toolkit/KelFunctionalRunnable.h"

// Posts `call` (a callable taking KelRCSClient&) to queue 2. The client is looked
// up when the runnable runs, so a renewed client is the one called and records never
// reach the handlers of a replaced one. `call` must own what it carries: the host
// deletes the runnable unrun when it has stopped. Posting goes through the host's
// queue function and reads no kept framework pointer, so an SDK callback that comes
// after the host stopped touches nothing freed. Any thread.
template <class F>
void PostToClient(F&& call) {
  kel::queueNonWorkflowRunnable(
      2, new kel::KelFunctionalRunnable__([call = std::forward<F>(call)]() mutable {
        call(KelRCSClient::Instance());
      }),
      false);
}
