// kel::KelRunnable: a unit of work for the host's queues, and the call that posts it.
//
// Guarantees of kel::queueNonWorkflowRunnable(queue, runnable, false):
//  - queue 1 is the UI thread's message loop, queue 2 the worker thread;
//  - runnables posted to one queue run in posting order, one at a time, each
//    finishing before the next starts (what one wrote is visible to the next);
//  - each runs OnRunning exactly once and is then deleted by the host;
//  - from the moment it is posted the host owns the runnable; when posting
//    fails (unknown queue, host stopped) the host deletes it without running it,
//    and a runnable still queued when the host stops is deleted unrun;
//  - queue 1 serves runnables and window messages in one FIFO.
// Safe to call from any thread.
#pragma once

#include "kel_export.h"

namespace kel {

class KEL_IFACE KelRunnable {
 public:
  virtual ~KelRunnable();
  // Runs on the queue's thread.
  virtual void OnRunning() = 0;

  // A status word that some host runnables (command results) carry.
  int status = 0;
};

// Answers true when the runnable was queued. The last argument (wait for a
// workflow) is always false in the plug-ins and is ignored.
KEL_HOST_API bool queueNonWorkflowRunnable(int queue, KelRunnable* runnable, bool workflow);

}  // namespace kel
