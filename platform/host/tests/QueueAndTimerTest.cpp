// The host queues, timers and clock as plug-ins rely on them.
#include <atomic>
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
#include "platform/testkit/HostFixture.h"
#include "toolkit/KelFunctionalRunnable.h"

namespace {

// Counts live copies, so a test can see that a runnable's copied arguments were destroyed.
struct CopyProbe {
  explicit CopyProbe(std::shared_ptr<std::atomic<int>> live, std::string value)
      : live(std::move(live)), value(std::move(value)) {
    // The parameter hides the member of the same name and has been moved from, so only this->live
    // still points at the counter.
    ++*this->live;
  }
  // Declaring the copy constructor leaves the class without a move constructor, so a move is a
  // counted copy as well and live is never null in the destructor.
  CopyProbe(const CopyProbe& o) : live(o.live), value(o.value) { ++*live; }
  CopyProbe& operator=(const CopyProbe&) = delete;
  ~CopyProbe() { --*live; }
  std::shared_ptr<std::atomic<int>> live;
  std::string value;
};

// Collects what calls leave behind. The calls run on queue threads, so both methods lock; the
// tests read the vectors without the lock, and only once WaitIdle has returned.
struct Receiver {
  std::mutex lock;
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
  void Take(std::string text, int number, CopyProbe probe) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(text + "/" + std::to_string(number) + "/" + probe.value);
    threads.push_back(std::this_thread::get_id());
  }
  void Record(int n) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(std::to_string(n));
  }
};

// Reports its runs and its deletion through counters it borrows. The counters belong to the test
// and must outlive the runnable, because the destructor still writes to one.
class Counting : public kel::KelRunnable {
 public:
  Counting(std::atomic<int>* runs, std::atomic<int>* deleted) : runs_(runs), deleted_(deleted) {}
  ~Counting() override { ++*deleted_; }
  void OnRunning() override { ++*runs_; }

 private:
  std::atomic<int>* runs_;
  std::atomic<int>* deleted_;
};

using HostQueues = kelhost::HostFixture;

TEST_F(HostQueues, BoundCallRunsOnceOnUiThreadWithCopiedArgumentsThenIsDeleted) {
  Receiver receiver;
  auto live = std::make_shared<std::atomic<int>>(0);
  std::string text = "before";
  CopyProbe probe(live, "probe");

  // Hold queue 1 so the poster can change its originals before the call runs.
  std::promise<void> release;
  // A shared_future can be copied, so the lambda can hold it by value and stays copyable itself.
  std::shared_future<void> gate = release.get_future().share();
  kelhost::RunOnQueue(2, [] {});
  // Must be posted before the call under test: queue 1 runs in posting order, so Take cannot start
  // until the gate opens.
  ASSERT_TRUE(kel::queueNonWorkflowRunnable(
      1, new kel::KelFunctionalRunnable__([gate] { gate.wait(); }), false));
  ASSERT_TRUE(kel::PostMemberCall(1, &receiver, &Receiver::Take, text, 7, probe));
  text = "after";
  probe.value = "changed";
  // Opens the gate only after both originals have changed, so a runnable that kept references
  // would record "after/7/changed". WaitIdle has to come later, since queue 1 is blocked until
  // this point.
  release.set_value();
  kelhost::WaitIdle();

  ASSERT_EQ(receiver.calls.size(), 1u);
  EXPECT_EQ(receiver.calls[0], "before/7/probe");
  EXPECT_EQ(receiver.threads[0], kelhost::QueueThreadId(1));
  EXPECT_NE(receiver.threads[0], std::this_thread::get_id());
  // The one copy left is the test's own probe; those held by the runnable and passed to Take have
  // been destroyed.
  EXPECT_EQ(*live, 1) << "the runnable's copies must be gone once it ran";
}

TEST_F(HostQueues, RunnableNeverPostedIsDeletedWithoutCalling) {
  Receiver receiver;
  auto live = std::make_shared<std::atomic<int>>(0);
  {
    CopyProbe probe(live, "p");
    // Here unique_ptr owns the runnable because it is never handed to a queue. It is declared
    // after probe, so it is destroyed first.
    std::unique_ptr<kel::KelRunnable> runnable(
        kel::MakeFunctionalRunnable(&receiver, &Receiver::Take, std::string("x"), 1, probe));
    // One is the local probe and one is the copy stored in the runnable; temporaries made while
    // binding are already gone.
    EXPECT_EQ(*live, 2);
  }
  EXPECT_EQ(*live, 0);
  EXPECT_TRUE(receiver.calls.empty());
}

TEST_F(HostQueues, EachQueueRunsInPostingOrderOnItsOwnThread) {
  Receiver receiver;
  // Posts 0 to 199 through PostMemberCall; 200 then follows through the message center. Finding
  // each number at its own index shows that both ways of posting feed one ordered queue.
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(kel::PostMemberCall(2, &receiver, &Receiver::Record, i));
  }
  auto* center = kel::globalFrameworkV2()->GetFrameworkV1()->GetMessageCenter();
  ASSERT_TRUE(
      center->PostRunnable(2, kel::MakeFunctionalRunnable(&receiver, &Receiver::Record, 200)));
  kelhost::WaitIdle();
  ASSERT_EQ(receiver.calls.size(), 201u);
  for (int i = 0; i <= 200; ++i)
    EXPECT_EQ(receiver.calls[i], std::to_string(i));
  EXPECT_NE(kelhost::QueueThreadId(1), kelhost::QueueThreadId(2));
}

// A refused post still takes ownership, so callers must not delete the runnable after a false
// answer. Queues 3 and 0 are refused and account for the two deletions; the null runnable is
// refused even on the valid queue 1.
TEST_F(HostQueues, PostingToAnUnknownQueueDeletesTheRunnableUnrun) {
  std::atomic<int> runs{0}, deleted{0};
  EXPECT_FALSE(kel::queueNonWorkflowRunnable(3, new Counting(&runs, &deleted), false));
  EXPECT_FALSE(kel::queueNonWorkflowRunnable(0, new Counting(&runs, &deleted), false));
  EXPECT_FALSE(kel::queueNonWorkflowRunnable(1, nullptr, false));
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(deleted, 2);
}

TEST_F(HostQueues, ExceptionInARunnableDoesNotStopTheQueue) {
  std::atomic<int> runs{0}, deleted{0};
  // A runnable around a null function is accepted when posted and throws only when it is run. The
  // Counting posted behind it shows that the queue's thread survived.
  ASSERT_TRUE(kel::queueNonWorkflowRunnable(2, new kel::KelFunctionalRunnable__(nullptr), false));
  ASSERT_TRUE(kel::queueNonWorkflowRunnable(2, new Counting(&runs, &deleted), false));
  kelhost::WaitIdle();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(deleted, 1);
}

TEST_F(HostQueues, TimerFiresOncePerPeriodOnQueue2AndNeverAfterKill) {
  std::atomic<int> runs{0}, deleted{0};
  auto* center = kel::globalFrameworkV2()->GetFrameworkV1()->GetMessageCenter();
  // The raw pointer is kept only to name the timer to KillTimer; the host owns the runnable once
  // SetTimer has accepted it.
  auto* timer = new Counting(&runs, &deleted);
  ASSERT_TRUE(center->SetTimer(timer, 1000, 0));
  EXPECT_EQ(kelhost::LiveTimerCount(), 1u);

  // At 999 ms nothing is due, and one more millisecond reaches the first period. Advancing by 5000
  // crosses 2000, 3000, 4000, 5000 and 6000, so one large step yields five runs, not one, and the
  // total is 6.
  kelhost::AdvanceClock(999);
  EXPECT_EQ(runs, 0);
  kelhost::AdvanceClock(1);
  EXPECT_EQ(runs, 1);
  kelhost::AdvanceClock(5000);
  EXPECT_EQ(runs, 6);

  ASSERT_TRUE(center->KillTimer(timer));
  // The deletion is checked only once the queues are idle, so it need not have happened inside
  // KillTimer.
  kelhost::WaitIdle();
  EXPECT_EQ(deleted, 1) << "the host deletes a killed timer's runnable";
  kelhost::AdvanceClock(10000);
  EXPECT_EQ(runs, 6);
  EXPECT_EQ(kelhost::LiveTimerCount(), 0u);
  EXPECT_FALSE(center->KillTimer(timer)) << "a killed timer is unknown";
}

// A timer that kills itself from its own run: the run finishes, nothing runs again.
class SelfKilling : public kel::KelRunnable {
 public:
  explicit SelfKilling(std::atomic<int>* runs) : runs_(runs) {}
  void OnRunning() override {
    // Only the third run kills the timer, while the host is still inside this object's OnRunning.
    if (++*runs_ == 3) {
      kel::globalFrameworkV2()->GetFrameworkV1()->GetMessageCenter()->KillTimer(this);
    }
  }

 private:
  std::atomic<int>* runs_;
};

TEST_F(HostQueues, TimerMayKillItselfFromItsOwnRun) {
  std::atomic<int> runs{0};
  auto* center = kel::globalFrameworkV2()->GetFrameworkV1()->GetMessageCenter();
  ASSERT_TRUE(center->SetTimer(new SelfKilling(&runs), 100, 0));
  // One step covers ten periods of 100 ms, but the kill at 300 ms must also cancel the seven still
  // to come within that step.
  kelhost::AdvanceClock(1000);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(kelhost::LiveTimerCount(), 0u);
}

TEST_F(HostQueues, TimersFireInTimeOrderAndSeeTheirDueTime) {
  auto* center = kel::globalFrameworkV2()->GetFrameworkV1()->GetMessageCenter();
  std::vector<std::pair<char, uint32_t>> fired;
  std::mutex lock;
  // Due times are recorded relative to this tick, so the test does not depend on where the clock
  // starts.
  const uint32_t start = kelhost::TickCount();
  auto make = [&](char name) {
    // name is captured by value because it is a parameter of make and is gone when the timer
    // fires; the rest are locals of the test and are captured by reference.
    return new kel::KelFunctionalRunnable__([&, name] {
      std::lock_guard<std::mutex> guard(lock);
      fired.emplace_back(name, kelhost::TickCount() - start);
    });
  };
  ASSERT_TRUE(center->SetTimer(make('a'), 300, 0));
  ASSERT_TRUE(center->SetTimer(make('b'), 200, 0));
  kelhost::AdvanceClock(600);
  std::vector<std::pair<char, uint32_t>> expected = {
      {'b', 200}, {'a', 300}, {'b', 400}, {'a', 600}, {'b', 600}};
  ASSERT_EQ(fired.size(), expected.size());
  // Only the times are compared: at 600 both timers are due, and the test leaves their order open.
  // The names are checked below for the first two, whose times differ.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(fired[i].second, expected[i].second) << i;
  }
  EXPECT_EQ(fired[0].first, 'b');
  EXPECT_EQ(fired[1].first, 'a');
}

// Uses plain TEST so that no fixture starts a host. With no queue to take it, the runnable is
// still deleted by the refused post.
TEST(HostQueuesStopped, PostingWithoutAHostDeletesTheRunnable) {
  ASSERT_FALSE(kelhost::IsHostRunning());
  std::atomic<int> runs{0}, deleted{0};
  EXPECT_FALSE(kel::queueNonWorkflowRunnable(1, new Counting(&runs, &deleted), false));
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(kel::globalFrameworkV2(), nullptr);
}

TEST(HostQueuesStopped, StoppingLeavesNoRunnableBehind) {
  kelhost::HostOptions options;
  char pattern[] = "/tmp/kelhost-test-XXXXXX";
  // mkdtemp writes the final name over the X characters, so pattern must be a writable array and
  // not a pointer to a literal.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  options.dataRoot = pattern;
  ASSERT_TRUE(kelhost::StartHost(options));
  std::atomic<int> runs{0}, deleted{0};
  for (int i = 0; i < 50; ++i) {
    // Alternates between queues 1 and 2, 25 runnables each. Whether one runs before the stop does
    // not matter, since only deletions are counted.
    kel::queueNonWorkflowRunnable(1 + i % 2, new Counting(&runs, &deleted), false);
  }
  auto* center = kel::globalFrameworkV2()->GetFrameworkV1()->GetMessageCenter();
  ASSERT_TRUE(center->SetTimer(new Counting(&runs, &deleted), 60000, 0));
  kelhost::StopHost();
  // 50 posted runnables and the timer's make 51; the post refused after the stop adds the 52nd.
  EXPECT_EQ(deleted, 51)
      << "every runnable, timers included, is deleted by the time the host stops";
  EXPECT_FALSE(kel::queueNonWorkflowRunnable(2, new Counting(&runs, &deleted), false));
  EXPECT_EQ(deleted, 52);
  std::filesystem::remove_all(pattern);
}

}  // namespace
