// The host's message loops: one FIFO for runnables and messages, timers per loop
// on the one clock, nested loops on queue 1, and the calls refused on a loop thread.
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "basekit/KelRunnable.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/testkit/HostFixture.h"
#include "toolkit/KelFunctionalRunnable.h"

namespace {

// What ran, in order, and on which thread; safe from any thread.
struct Journal {
  // Guards both vectors below. They grow together, so threads[i] is the thread that recorded
  // entries[i].
  std::mutex lock;
  std::vector<std::string> entries;
  std::vector<std::thread::id> threads;
  // Runs on the recording thread itself, so get_id() names the loop thread that ran the work. Both
  // pushes happen under one lock, or entries from two loops could pair with the wrong thread.
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> guard(lock);
    entries.push_back(what);
    threads.push_back(std::this_thread::get_id());
  }
  // Returns a copy made under the lock, so the caller can compare it while loops go on adding.
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> guard(lock);
    return entries;
  }
};

// The text is copied into the runnable but the journal is held by pointer, so the journal must
// outlive the run. The runnable is handed over to the queue or loop it is posted to; no test
// deletes it.
kel::KelRunnable* Note(Journal* journal, std::string what) {
  return new kel::KelFunctionalRunnable__([journal, what] { journal->Add(what); });
}

// Counts its own destruction and does nothing when run, so the counter moves only when somebody
// deletes the runnable. The counter is atomic because that may happen on a loop thread.
class Deleted : public kel::KelRunnable {
 public:
  explicit Deleted(std::atomic<int>* deleted) : deleted_(deleted) {}
  ~Deleted() override { ++*deleted_; }
  void OnRunning() override {}

 private:
  std::atomic<int>* deleted_;
};

IKelMessageCenter* Center() {
  return kel::globalFrameworkV2()->GetFrameworkV1()->GetMessageCenter();
}

// Copies the payload without its terminating zero: "seven" becomes 5 bytes. Readers must take the
// length from payloadSize and not treat the payload as a C string.
KelMessage* Message(int id, const char* payload) {
  KelMessage* message = Center()->AllocMessage(strlen(payload), 0);
  message->messageId = id;
  memcpy(message->payload, payload, strlen(payload));
  return message;
}

using HostLoops = kelhost::HostFixture;

TEST_F(HostLoops, MessagesShareTheFifoOfTheirQueueAndReachItsHandler) {
  Journal journal;
  kelhost::HostQueueLoop(1)->SetMessageHandler([&](KelMessage& m) {
    journal.Add("message " + std::to_string(m.messageId) + " " +
                std::string(static_cast<const char*>(m.payload), m.payloadSize));
  });
  ASSERT_TRUE(Center()->PostRunnable(1, Note(&journal, "runnable 1")));
  ASSERT_TRUE(Center()->PostMessage(1, Message(7, "seven")));
  ASSERT_TRUE(Center()->PostRunnable(1, Note(&journal, "runnable 2")));
  ASSERT_TRUE(Center()->PostMessage(1, Message(8, "eight")));
  // Everything posted has run once this returns, which is why journal.threads can be read below
  // without its lock.
  kelhost::WaitIdle();
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"runnable 1", "message 7 seven",
                                                         "runnable 2", "message 8 eight"}));
  for (std::thread::id id : journal.threads)
    EXPECT_EQ(id, kelhost::QueueThreadId(1));

  // Without a handler the loop keeps what the message said, and frees it.
  ASSERT_TRUE(Center()->PostMessage(2, Message(9, "nine")));
  kelhost::WaitIdle();
  auto recorded = kelhost::HostQueueLoop(2)->TakeRecordedMessages();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].messageId, 9);
  EXPECT_EQ(recorded[0].payload, "nine");
  // Messages 7 and 8 went to the handler of queue 1, so nothing was recorded there.
  EXPECT_TRUE(kelhost::HostQueueLoop(1)->TakeRecordedMessages().empty());

  // Nobody reading them: only the newest 4096 stay, so memory does not grow with traffic.
  for (int id = 1; id <= 4100; ++id)
    ASSERT_TRUE(Center()->PostMessage(2, Message(id, "x")));
  kelhost::WaitIdle();
  recorded = kelhost::HostQueueLoop(2)->TakeRecordedMessages();
  ASSERT_EQ(recorded.size(), 4096u);
  // 4100 messages less the 4096 kept leaves four dropped from the old end, ids 1 to 4, so the
  // first one left is 5.
  EXPECT_EQ(recorded.front().messageId, 5);
  EXPECT_EQ(recorded.back().messageId, 4100);
}

TEST_F(HostLoops, EveryLoopRunsItsOwnTimersInDueOrderOnTheOneClock) {
  kelhost::MessageLoop worker("kel-test-worker");
  ASSERT_TRUE(worker.Start());
  Journal journal;
  // Entries are stamped relative to this tick. The subtraction is unsigned, so the difference
  // stays right even if the counter wraps in between.
  const uint32_t start = kelhost::TickCount();
  auto stamped = [&](const char* name) {
    return new kel::KelFunctionalRunnable__([&journal, &start, name] {
      journal.Add(std::string(name) + "@" + std::to_string(kelhost::TickCount() - start));
    });
  };
  // Three loops with three periods: 300 on queue 1, 250 on the worker and 400 through the message
  // center. Within 800 ms they are due at 300 and 600, at 250, 500 and 750, and at 400 and 800;
  // the end of the advance itself still counts.
  ASSERT_TRUE(kelhost::HostQueueLoop(1)->SetTimer(stamped("toast"), 300));
  ASSERT_TRUE(worker.SetTimer(stamped("stats"), 250));
  ASSERT_TRUE(Center()->SetTimer(stamped("center"), 400, 0));
  kelhost::AdvanceClock(800);
  EXPECT_EQ(journal.Entries(),
            (std::vector<std::string>{"stats@250", "toast@300", "center@400", "stats@500",
                                      "toast@600", "stats@750", "center@800"}));
  std::lock_guard<std::mutex> guard(journal.lock);
  for (size_t i = 0; i < journal.entries.size(); ++i) {
    const std::string& e = journal.entries[i];
    // rfind with position 0 matches only at the start, so it is a prefix test. What is neither
    // toast nor stats is the center's timer, which runs on queue 2.
    const std::thread::id want = e.rfind("toast", 0) == 0   ? kelhost::QueueThreadId(1)
                                 : e.rfind("stats", 0) == 0 ? worker.ThreadId()
                                                            : kelhost::QueueThreadId(2);
    EXPECT_EQ(journal.threads[i], want) << e;
  }
}

TEST_F(HostLoops, AdvancingTheClockWaitsForLoopWorkButNotForOtherThreads) {
  // Work handed to a thread that is no loop (an HTTP request its server holds).
  kelhost::WorkStarted();
  std::atomic<int> runs{0};
  ASSERT_TRUE(Center()->SetTimer(new kel::KelFunctionalRunnable__([&runs] { ++runs; }), 100, 0));
  kelhost::AdvanceClock(250);  // must come back although that work goes on
  // Due at 100 and 200; the third run would come at 300, beyond the 250 advanced.
  EXPECT_EQ(runs, 2);
  // Balances WorkStarted before the wait for idle that follows.
  kelhost::WorkFinished();
  kelhost::WaitIdle();
}

TEST_F(HostLoops, NestedLoopOnQueue1ServesTheSameFifoUntilItsConditionHolds) {
  Journal journal;
  // A plain bool is enough because both the nested loop's condition and the runnable that sets it
  // run on queue 1.
  bool closed = false;  // touched on queue 1 only
  std::atomic<bool> nestedResult{false};
  ASSERT_TRUE(kel::queueNonWorkflowRunnable(
      1, new kel::KelFunctionalRunnable__([&] {
        journal.Add("modal opens");
        // Blocks inside this runnable while the nested loop serves the queue, so "modal closed"
        // can only be recorded once the condition holds.
        nestedResult = kelhost::HostQueueLoop(1)->RunNestedUntil([&] { return closed; });
        journal.Add("modal closed");
      }),
      false));
  ASSERT_TRUE(kel::queueNonWorkflowRunnable(1, Note(&journal, "queued before"), false));
  kelhost::WaitIdle();  // idle while the modal loop waits for input
  ASSERT_TRUE(kel::queueNonWorkflowRunnable(1, Note(&journal, "click"), false));
  kelhost::WaitIdle();
  ASSERT_TRUE(kel::queueNonWorkflowRunnable(1, new kel::KelFunctionalRunnable__([&] {
                                              journal.Add("close");
                                              closed = true;
                                            }),
                                            false));
  // May already be queued when "close" runs. The nested loop has to check its condition before
  // taking another item, or "after" would come ahead of "modal closed".
  ASSERT_TRUE(kel::queueNonWorkflowRunnable(1, Note(&journal, "after"), false));
  kelhost::WaitIdle();
  EXPECT_TRUE(nestedResult);
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"modal opens", "queued before", "click",
                                                         "close", "modal closed", "after"}));
  // Only the loop's own thread nests.
  EXPECT_FALSE(kelhost::HostQueueLoop(1)->RunNestedUntil([] { return true; }));
}

TEST_F(HostLoops, StoppingFromALoopThreadIsRefusedInsteadOfWaitingForItself) {
  // Counts refusals: three on queue 2 (StopHost, Stop, WaitIdle) and one on queue 1 (StopHost).
  // Each of these calls would otherwise wait for the very thread it is made on.
  std::atomic<int> answers{0};
  kelhost::RunOnQueue(2, [&] {
    if (!kelhost::StopHost())
      ++answers;
    if (!kelhost::HostQueueLoop(2)->Stop())
      ++answers;
    if (!kelhost::HostQueueLoop(2)->WaitIdle())
      ++answers;
  });
  kelhost::RunOnQueue(1, [&] {
    if (!kelhost::StopHost())
      ++answers;
  });
  EXPECT_EQ(answers, 4);
  EXPECT_TRUE(kelhost::IsHostRunning());
  EXPECT_TRUE(kelhost::HostQueueLoop(2)->IsRunning());
  bool refusalLogged = false;
  for (const kelhost::LogLine& line : kelhost::TakeLogLines())
    refusalLogged = refusalLogged || (line.level == 3 && line.function == "StopHost");
  EXPECT_TRUE(refusalLogged);
  std::atomic<bool> ran{false};
  ASSERT_TRUE(kel::queueNonWorkflowRunnable(
      2, new kel::KelFunctionalRunnable__([&ran] { ran = true; }), false));
  kelhost::WaitIdle();
  EXPECT_TRUE(ran) << "the queue keeps serving";
}

TEST_F(HostLoops, RefusedTimersDeleteTheirRunnableExceptOneAlreadySet) {
  std::atomic<int> deleted{0};
  kelhost::MessageLoop stopped("kel-test-idle");
  EXPECT_FALSE(stopped.SetTimer(new Deleted(&deleted), 10));
  EXPECT_EQ(deleted, 1) << "a loop that does not run deletes the runnable it refuses";

  auto* timer = new Deleted(&deleted);
  ASSERT_TRUE(Center()->SetTimer(timer, 10, 0));
  // Deleting the runnable on this refusal, as is done for other refused timers, would leave the
  // first timer with a dangling pointer.
  EXPECT_FALSE(Center()->SetTimer(timer, 20, 0)) << "one runnable is one timer";
  EXPECT_EQ(deleted, 1) << "the timer that is already set stays alive";
  // Killing the timer deletes its runnable, so the pointer must not be used after this.
  EXPECT_TRUE(Center()->KillTimer(timer));
  EXPECT_EQ(deleted, 2);
}

TEST(MessageLoopRealClock, TimersFireFromTheLoopItselfUntilItStops) {
  // A plain TEST without the host fixture: no host is running and nothing advances a clock, so the
  // timers have to fire by real time.
  ASSERT_FALSE(kelhost::IsHostRunning());
  kelhost::MessageLoop loop("kel-test-real");
  ASSERT_TRUE(loop.Start());
  std::mutex lock;
  std::condition_variable fired;
  int runs = 0;
  std::atomic<int> deleted{0};
  // Due only after a minute, so it is still set when the loop stops and its deletion shows what
  // Stop does with leftover timers.
  ASSERT_TRUE(loop.SetTimer(new Deleted(&deleted), 60000));
  ASSERT_TRUE(loop.SetTimer(new kel::KelFunctionalRunnable__([&] {
                              std::lock_guard<std::mutex> guard(lock);
                              ++runs;
                              fired.notify_all();
                            }),
                            2));
  {
    // The scope releases the lock before Stop. The timer's runnable takes the same lock, so
    // holding it while stopping could leave both threads waiting for each other.
    std::unique_lock<std::mutex> guard(lock);
    // Three runs show that the timer repeats; the predicate also covers runs that happened before
    // the wait began.
    fired.wait(guard, [&] { return runs >= 3; });
  }
  ASSERT_TRUE(loop.Stop());
  const int runsAtStop = runs;
  std::atomic<int> dropped{0};
  std::atomic<int> ran{0};
  EXPECT_EQ(loop.TimerCount(), 0u);
  EXPECT_EQ(deleted, 1) << "stopping deletes the runnables of the timers left";
  // The first function is the work and the second is called in its place when the task is dropped,
  // so a refused post still lets its owner clean up.
  EXPECT_FALSE(loop.Post({[&] { ++ran; }, [&] { ++dropped; }}));
  EXPECT_EQ(dropped, 1) << "a stopped loop drops what is posted to it";
  EXPECT_EQ(ran, 0);
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(runs, runsAtStop);
}

}  // namespace

// A loop adopted by a thread that pumps it: the same FIFO runs tasks, runnables and
// numbered messages in order and hands each window message out to the thread in its
// place; the loop counts as busy until the thread pumps again; what is left when it
// ends is dropped or handed back.
TEST_F(HostLoops, AnAdoptedLoopRunsItsFifoAndHandsWindowMessagesToItsThread) {
  Journal journal;
  std::atomic<int> deleted{0};
  std::atomic<int> dropped{0};
  auto loop = std::make_shared<kelhost::MessageLoop>("kel-test-pump");
  auto window = [](uint32_t message) {
    kelhost::WindowMessage m;
    m.message = message;
    return m;
  };
  // The four promises fix the order between the two threads: the loop is adopted, the first items
  // are queued, the thread takes message 1, the rest is queued, and only then does the thread pump
  // again.
  std::promise<void> adopted;
  std::promise<void> queued;
  std::promise<void> takenFirst;
  std::promise<void> mayPumpAgain;
  std::vector<kelhost::WindowMessage> left;
  std::vector<uint32_t> handedOut;
  std::thread thread([&] {
    ASSERT_TRUE(loop->Adopt());
    EXPECT_FALSE(loop->Adopt()) << "adopted once";
    adopted.set_value();
    queued.get_future().wait();
    kelhost::MessageLoop::PumpRequest request;
    kelhost::WindowMessage m;
    // Runs "runnable a" on the way, since it is ahead in the FIFO, and returns with message 1.
    ASSERT_EQ(kelhost::MessageLoop::PumpResult::kMessage, loop->Pump(request, &m));
    handedOut.push_back(m.message);
    takenFirst.set_value();
    mayPumpAgain.get_future().wait();
    // Without waiting, the pump returns something other than kMessage once nothing acceptable is
    // left, which ends the loop below.
    request.wait = false;
    // Message 3 is passed over and stays queued, while task c and message 4 behind it are still
    // served.
    request.accept = [](const kelhost::WindowMessage& w) { return w.message != 3; };
    while (loop->Pump(request, &m) == kelhost::MessageLoop::PumpResult::kMessage)
      handedOut.push_back(m.message);
    // Ends the loop from its own thread and hands back the window messages nobody took, here
    // message 3.
    left = loop->Leave();
  });
  adopted.get_future().wait();
  EXPECT_FALSE(loop->Stop()) << "its own thread ends it";
  kelhost::WindowMessage unused;
  // Refused because the test's thread is not the one that adopted the loop.
  EXPECT_EQ(kelhost::MessageLoop::PumpResult::kRefused,
            loop->Pump(kelhost::MessageLoop::PumpRequest(), &unused));
  ASSERT_TRUE(loop->PostRunnable(Note(&journal, "runnable a")));
  ASSERT_TRUE(loop->PostWindowMessage(window(1)));
  EXPECT_FALSE(loop->PostWindowMessageFirst(window(9))) << "only from a run of its timers";
  queued.set_value();
  takenFirst.get_future().wait();
  EXPECT_FALSE(loop->IsIdle()) << "nothing is queued, but the thread works on what it took";
  ASSERT_TRUE(loop->Post({[&] { journal.Add("task b"); }, nullptr}));
  ASSERT_TRUE(loop->PostWindowMessage(window(2)));
  ASSERT_TRUE(loop->PostWindowMessage(window(3)));  // stays: the second pump skips it
  ASSERT_TRUE(loop->Post({[&] { journal.Add("task c"); }, nullptr}));  // behind it: runs
  ASSERT_TRUE(loop->PostWindowMessage(window(4)));
  mayPumpAgain.set_value();
  // handedOut and left are written by the other thread without a lock, so they may be read only
  // after the join.
  thread.join();

  EXPECT_EQ((std::vector<uint32_t>{1, 2, 4}), handedOut);
  EXPECT_EQ((std::vector<std::string>{"runnable a", "task b", "task c"}), journal.Entries());
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ(3u, left[0].message);
  EXPECT_FALSE(loop->IsRunning());
  // A loop that has ended still takes ownership of what it refuses: the runnable is deleted, and
  // the task below has its drop function called.
  EXPECT_FALSE(loop->PostRunnable(new Deleted(&deleted)));
  EXPECT_FALSE(loop->Post({[] {}, [&] { ++dropped; }}));
  EXPECT_EQ(1, deleted.load());
  EXPECT_EQ(1, dropped.load());
}

TEST_F(HostLoops, ALoopThreadCannotAdoptAnotherLoop) {
  kelhost::MessageLoop loop("kel-test-pump");
  // The thread of queue 2 already runs a loop of its own. The refusal must leave the new loop
  // untouched, hence the check that it is not running.
  kelhost::RunOnQueue(2, [&] { EXPECT_FALSE(loop.Adopt()); });
  EXPECT_FALSE(loop.IsRunning());
}
