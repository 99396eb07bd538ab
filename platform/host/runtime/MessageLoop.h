// kelhost::MessageLoop: the one message loop of the host stand-in. Queue 1 (the
// UI thread), queue 2 (the worker) and every thread a stand-in owns run one; a thread
// message queue (win32/WinUser.h) is one that its thread adopted and pumps itself.
//
// Guarantees:
//  - FIFO: tasks, runnables, numbered messages and window messages posted to one
//    loop go into one queue and run in posting order, one at a time on the loop's thread, each
//    finishing before the next starts. Post is safe from any thread, including
//    the loop's own.
//  - Timers belong to a loop and run on its thread. A timer that falls due runs
//    when the loop is between two items, before the next queued item; timers due
//    together run in due-time order, then in the order they were set. A timer
//    that fell behind fires once, not a burst, and is due again a period later.
//  - Time is the host's one clock. With the real clock the loop wakes itself for
//    its next due timer; with the manual clock timers fall due only as
//    kelhost::AdvanceClock moves the clock (see AdvanceLoopClocks).
//  - Ownership: the loop owns what is posted from the moment Post is called. A
//    task runs `run` exactly once, or, when it is dropped unrun (posted to a loop
//    that is not running, or still queued when the loop stops), `drop` exactly
//    once, on the posting or the stopping thread; a KelRunnable is deleted after
//    its run or when dropped; a KelMessage is freed after its handler returned
//    (or once recorded) or when dropped. A timer's runnable is owned from
//    SetTimer on and deleted when the timer is killed or the loop stops; a
//    refused SetTimer deletes it at once (except a runnable that already is a
//    timer of this loop, which stays the timer it is).
//  - An exception leaving a task, a message handler or a timer is logged; the
//    loop goes on.
//  - Stop() from the loop's own thread is refused (logged, answers false): a
//    loop cannot wait for itself.
//
// Nested (modal) loops: a task running on a loop may call RunNestedUntil(done)
// on that same loop. The nested loop serves the same FIFO and the same timers,
// in the same order, until done() answers true (it is asked before each item
// and whenever the loop is woken), or until the loop is stopped. The task that
// opened it resumes afterwards; items it did not run stay queued for the outer
// loop. Change the state done() reads from a task on the loop, or call Wake()
// after changing it from another thread. While a nested loop waits for work
// the loop counts as idle, so a test can drive a modal loop with WaitIdle.
// Only the loop's own thread may nest; any other caller is refused (false), and so
// is an adopted loop (below), whose thread pumps it itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kel_export.h"

namespace kel {
class KelRunnable;
}
struct KelMessage;

namespace kelhost {

struct Task {
  std::function<void()> run;
  std::function<void()> drop;  // may be empty
};

// What a loop keeps of a numbered message that no handler took.
struct RecordedMessage {
  int targetModule = 0;
  int messageId = 0;
  std::string payload;  // the payload block's bytes
  std::string extra;    // the extra block's bytes
};

// A window message (win32/WinUser.h) queued in a loop's FIFO: four words, nothing to
// free; what a pointer in wParam or lParam points to stays the sender's.
struct WindowMessage {
  void* window = nullptr;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// The process's one dispatcher of window messages (the window stand-in sets it); a loop
// calls it on its thread as each window message comes up. Without one they are dropped.
KEL_HOST_API void SetWindowMessageDispatcher(void (*dispatch)(const WindowMessage& message));

// Frees a message made by the message center's AllocMessage.
KEL_HOST_API void FreeMessage(KelMessage* message);

// True when this process may run on more than one core (its affinity mask, read once).
// A thread that expects work within microseconds (a loop just handed an answer, a
// reader waiting for the peer's reply) watches for it before it sleeps only then: on
// one core the thread that would hand the work over needs the core the watcher holds.
// Any thread may call it.
KEL_HOST_API bool WatchingForWorkPays();

class KEL_HOST_API MessageLoop {
 public:
  // Called on the loop's thread with each numbered message; the message is
  // borrowed for the call and freed by the loop afterwards.
  using MessageHandler = std::function<void(KelMessage& message)>;

  // `name` becomes the thread's name (its first 15 characters).
  explicit MessageLoop(std::string name);
  // Stops the loop (unless called on its own thread, which the destructor must not be).
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Starts the thread; answers false when it already runs.
  bool Start();
  // Ends the thread after the item it is running; queued items are dropped and
  // every timer's runnable is deleted. Refused (false) on the loop's own thread, and
  // for an adopted loop (below), which its own thread ends with Leave.
  bool Stop();
  bool IsRunning() const;

  bool Post(Task task);
  // Runs runnable->OnRunning() once, then deletes it.
  bool PostRunnable(kel::KelRunnable* runnable);
  // Queues a numbered message in the same FIFO; null answers false.
  bool PostMessage(KelMessage* message);
  // Queues a window message in the same FIFO (see SetWindowMessageDispatcher); false
  // when the loop is not running.
  bool PostWindowMessage(const WindowMessage& message);
  // The handler for numbered messages (empty: they are recorded, the newest 4096 kept).
  void SetMessageHandler(MessageHandler handler);
  std::vector<RecordedMessage> TakeRecordedMessages();

  // Runs the runnable on this loop every `periodMs` (0 counts as 1) until KillTimer.
  bool SetTimer(kel::KelRunnable* runnable, unsigned periodMs);
  // Stops the timer and deletes its runnable: no run starts after this returns; a
  // run in progress on another thread is waited for; a timer killed from its own
  // run is deleted when that run returns. False for a runnable that is no timer here.
  bool KillTimer(kel::KelRunnable* runnable);
  bool HasTimer(kel::KelRunnable* runnable) const;
  size_t TimerCount() const;

  // See the nested-loop rule above. Answers true when done() answered true,
  // false when the loop stopped first or the caller is not on the loop's thread.
  bool RunNestedUntil(const std::function<bool()>& done);
  // Wakes the loop (a nested loop asks its done() again).
  void Wake();

  // True when nothing is queued, no timer is due, and every item running waits
  // in a nested loop.
  bool IsIdle() const;
  // Waits until IsIdle(). Refused (false at once) on the loop's own thread.
  bool WaitIdle();

  bool IsCurrent() const;
  std::thread::id ThreadId() const;
  const std::string& Name() const;

  // --- Adopted loops: a thread serves the loop by pumping it itself ---------------------
  // (the thread message queues of win32/WinUser.h). The loop runs on the thread that
  // adopted it; every guarantee above holds, except that window messages are not handed
  // to the window dispatcher: Pump hands them out to the thread.
  //
  // Makes the calling thread the loop's thread without starting another one. False when
  // the loop runs already or the calling thread serves a loop.
  bool Adopt();
  struct PumpRequest {
    bool wait = true;    // wait for a qualifying window message (else answer kEmpty)
    bool remove = true;  // take it out of the queue (else it stays at its place)
    // Which window messages qualify (empty: every one); the others stay queued. Called
    // under the loop's lock: it must not call the loop.
    std::function<bool(const WindowMessage& message)> accept;
  };
  enum class PumpResult { kMessage, kEmpty, kStopped, kRefused };
  // On the adopting thread: runs due timers and the tasks, runnables and numbered
  // messages queued ahead of the first qualifying window message (and those behind
  // skipped ones), in the loop's order, then hands that message out in *out. From taking
  // a message out until the next Pump call the loop counts as busy (not idle). kRefused
  // for another thread or a loop that is not adopted; kStopped once the loop stopped.
  PumpResult Pump(const PumpRequest& request, WindowMessage* out);
  // From a run of one of this loop's timers on its own thread: queues `message` ahead of
  // every queued item (a thread timer's WM_TIMER). False elsewhere.
  bool PostWindowMessageFirst(const WindowMessage& message);
  // Ends an adopted loop on its own thread, as Stop ends a started one (tasks dropped,
  // runnables and numbered messages freed, timers killed), and answers the window
  // messages still queued, in order, for the caller to free what they carry. Posting
  // fails from here on. Another thread, or a loop not adopted: nothing, empty answer.
  std::vector<WindowMessage> Leave();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// The manual clock's driver: moves the host clock forward by `ms`, running on
// the way every timer of every running loop that falls due, in due-time order,
// each on its own loop, waiting after each due time until every loop is idle
// again. It waits for loop and timer work only, never for other threads' work
// (HTTP transfers). Ignored with the real clock; refused (false) on a loop thread.
bool AdvanceLoopClocks(uint64_t ms);
// Waits until every running loop is idle at once. Refused (false) on a loop thread.
bool WaitAllLoopsIdle();
bool AllLoopsIdle();
// True on the thread of any running loop.
bool OnLoopThread();

// The work-end hook: called on a host thread each time a piece of its work has
// finished - a loop's item or timer run that is not nested in another, or an HTTP
// completion - so that a library can free what it kept for that work (the push
// SDK frees the messages the work made). One hook per process; null removes it.
KEL_HOST_API void SetWorkEndHook(void (*hook)());
// Calls the hook, if any (for the host's threads that run work outside a loop).
KEL_HOST_API void RunWorkEndHook();

}  // namespace kelhost
