// Thread message queues: made by a thread's first queue call, posting only while one
// exists, order and quit, filters, thread timers on the manual clock, who frees what a
// posted message carries (also when the queue closes with messages in it), and the host
// loop threads, which keep their own loops.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"
#include "win32/WinThread.h"
#include "win32/WinTime.h"
#include "win32/WinUser.h"

namespace {

constexpr UINT kNote = WM_APP + 1;     // note wParam in the journal
constexpr UINT kQuitAt = WM_APP + 2;   // PostQuitMessage(wParam)
constexpr UINT kPayload = WM_APP + 3;  // lParam: a Payload the receiver frees
constexpr UINT kSetTimer = WM_APP + 4;
constexpr UINT kKillTimer = WM_APP + 5;

std::atomic<int> g_payloadsAlive{0};

// What a posted message may carry: the receiver owns it once the post succeeded.
struct Payload {
  explicit Payload(int poster, int sequence) : poster(poster), sequence(sequence) {
    ++g_payloadsAlive;
  }
  ~Payload() { --g_payloadsAlive; }
  int poster;
  int sequence;
};

// A thread with a queue that notes what it gets, frees payloads, and closes its queue at
// the end, freeing what was still queued. Its records are written on its thread and read
// by the test after the host's loops are idle (the thread counts as idle only once it
// asks for its next message).
class Receiver {
 public:
  // `gated`: the thread makes its queue, then waits until Open() before it takes a
  // message, so that the test can queue several first.
  explicit Receiver(bool gated = false) : gated_(gated) {}
  ~Receiver() { Join(); }

  void Start() {
    handle_ = CreateThread(nullptr, 0, &Receiver::Main, this, 0, &id_);
    ASSERT_NE(nullptr, handle_);
    ready_.get_future().wait();  // its queue exists from here on
  }

  void Open() {
    std::lock_guard<std::mutex> guard(gateLock_);
    open_ = true;
    gate_.notify_all();
  }

  // Waits for the thread's end; answers its exit code.
  DWORD Join() {
    if (!handle_)
      return exitCode_;
    Open();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(handle_, INFINITE));
    GetExitCodeThread(handle_, &exitCode_);
    CloseHandle(handle_);
    handle_ = nullptr;
    return exitCode_;
  }

  DWORD id() const { return id_; }
  const std::vector<WPARAM>& notes() const { return notes_; }
  const std::vector<std::pair<int, int>>& handled() const { return handled_; }
  const std::vector<std::pair<int, int>>& dropped() const { return dropped_; }
  int timerCalls() const { return timerCalls_; }
  UINT_PTR timerId() const { return timerId_; }

 private:
  static DWORD Main(void* self) { return static_cast<Receiver*>(self)->Run(); }

  static void OnTimer(HWND window, UINT message, UINT_PTR id, DWORD) {
    if (t_self && !window && message == WM_TIMER && id == t_self->timerId_)
      ++t_self->timerCalls_;
  }

  static void Drop(const MSG* message, void* context) {
    auto* self = static_cast<Receiver*>(context);
    if (message->message == kPayload) {
      std::unique_ptr<Payload> payload(reinterpret_cast<Payload*>(message->lParam));
      self->dropped_.emplace_back(payload->poster, payload->sequence);
    }
  }

  DWORD Run() {
    t_self = this;
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue
    ready_.set_value();
    if (gated_) {
      std::unique_lock<std::mutex> guard(gateLock_);
      gate_.wait(guard, [this] { return open_; });
    }
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0 && got != -1) {
      switch (message.message) {
        case kNote:
          notes_.push_back(message.wParam);
          break;
        case kQuitAt:
          PostQuitMessage(static_cast<int>(message.wParam));
          break;
        case kPayload: {
          std::unique_ptr<Payload> payload(reinterpret_cast<Payload*>(message.lParam));
          handled_.emplace_back(payload->poster, payload->sequence);
          break;
        }
        case kSetTimer:
          timerId_ = SetTimer(nullptr, timerId_, static_cast<UINT>(message.wParam), &OnTimer);
          break;
        case kKillTimer:
          killed_ = KillTimer(nullptr, timerId_);
          break;
        default:
          DispatchMessageW(&message);
      }
    }
    KelCloseThreadQueue(&Receiver::Drop, this);
    t_self = nullptr;
    return got == 0 ? static_cast<DWORD>(message.wParam) : 0xFFFFu;
  }

  static thread_local Receiver* t_self;

  const bool gated_;
  HANDLE handle_ = nullptr;
  DWORD id_ = 0;
  DWORD exitCode_ = 0;
  std::promise<void> ready_;
  std::mutex gateLock_;
  std::condition_variable gate_;
  bool open_ = false;
  std::vector<WPARAM> notes_;
  std::vector<std::pair<int, int>> handled_;
  std::vector<std::pair<int, int>> dropped_;
  int timerCalls_ = 0;
  UINT_PTR timerId_ = 0;
  BOOL killed_ = FALSE;
};

thread_local Receiver* Receiver::t_self = nullptr;

// Runs `fn` on a thread of its own (the test's thread must keep no queue: it drives the
// manual clock) and waits for it.
void OnOwnThread(const std::function<void()>& fn) {
  std::thread thread(fn);
  thread.join();
}

class ThreadQueues : public kelhost::HostFixture {
 protected:
  void TearDown() override {
    kelhost::HostFixture::TearDown();
    EXPECT_EQ(0, g_payloadsAlive.load());
  }
};

TEST_F(ThreadQueues, PostingWorksOnlyWhileTheThreadHasItsQueue) {
  std::promise<DWORD> idKnown;
  std::promise<void> mayMakeQueue;
  std::promise<void> queueMade;
  std::promise<void> mayEnd;
  std::thread thread([&] {
    idKnown.set_value(GetCurrentThreadId());
    mayMakeQueue.get_future().wait();
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
    queueMade.set_value();
    mayEnd.get_future().wait();
  });
  const DWORD id = idKnown.get_future().get();

  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(id, kNote, 1, 0));  // no queue yet
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_THREAD_ID), GetLastError());
  mayMakeQueue.set_value();
  queueMade.get_future().wait();
  EXPECT_TRUE(PostThreadMessageW(id, kNote, 1, 0));
  mayEnd.set_value();
  thread.join();

  // Its queue went with it; what was left carried words only.
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(id, kNote, 2, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_THREAD_ID), GetLastError());
  EXPECT_FALSE(PostThreadMessageW(0, kNote, 3, 0));
}

TEST_F(ThreadQueues, MessagesComeOutInPostingOrderAndQuitAfterThem) {
  Receiver receiver(/*gated=*/true);
  receiver.Start();
  // Queued before the thread takes any: the quit it asks for comes after all of them.
  ASSERT_TRUE(PostThreadMessageW(receiver.id(), kNote, 1, 0));
  ASSERT_TRUE(PostThreadMessageW(receiver.id(), kQuitAt, 7, 0));
  for (WPARAM i = 2; i <= 5; ++i)
    ASSERT_TRUE(PostThreadMessageW(receiver.id(), kNote, i, 0));
  receiver.Open();
  EXPECT_EQ(7u, receiver.Join());  // GetMessageW answered 0 with the exit code
  EXPECT_EQ((std::vector<WPARAM>{1, 2, 3, 4, 5}), receiver.notes());
  // A thread started with CreateThread has lost its queue once its handle is signalled.
  EXPECT_FALSE(PostThreadMessageW(receiver.id(), kNote, 6, 0));
}

TEST_F(ThreadQueues, IdleWaitsUntilTheThreadIsDoneWithWhatItTook) {
  Receiver receiver;
  receiver.Start();
  for (WPARAM i = 0; i < 200; ++i)
    ASSERT_TRUE(PostThreadMessageW(receiver.id(), kNote, i, 0));
  kelhost::WaitIdle();
  ASSERT_EQ(200u, receiver.notes().size());
  EXPECT_EQ(199u, receiver.notes().back());
  ASSERT_TRUE(PostThreadMessageW(receiver.id(), WM_QUIT, 3, 0));  // a posted quit ends it too
  EXPECT_EQ(3u, receiver.Join());
}

TEST_F(ThreadQueues, ThreadTimersFireOnTheManualClockUntilKilled) {
  Receiver receiver;
  receiver.Start();
  ASSERT_TRUE(PostThreadMessageW(receiver.id(), kSetTimer, 100, 0));
  kelhost::WaitIdle();
  const UINT_PTR id = receiver.timerId();
  ASSERT_NE(0u, id);
  kelhost::AdvanceClock(350);
  EXPECT_EQ(3, receiver.timerCalls());

  // The same id again restarts the timer with the new period.
  ASSERT_TRUE(PostThreadMessageW(receiver.id(), kSetTimer, 1, 0));  // counts as 10 ms
  kelhost::WaitIdle();
  EXPECT_EQ(id, receiver.timerId());
  kelhost::AdvanceClock(100);
  EXPECT_EQ(13, receiver.timerCalls());

  ASSERT_TRUE(PostThreadMessageW(receiver.id(), kKillTimer, 0, 0));
  kelhost::WaitIdle();
  kelhost::AdvanceClock(1000);
  EXPECT_EQ(13, receiver.timerCalls());
  ASSERT_TRUE(PostThreadMessageW(receiver.id(), WM_QUIT, 0, 0));
  receiver.Join();
}

TEST_F(ThreadQueues, DispatchCallsOnlyALiveTimersOwnProcedure) {
  static std::atomic<int> calls{0};
  calls = 0;
  TIMERPROC counted = [](HWND, UINT, UINT_PTR, DWORD) { ++calls; };
  TIMERPROC stranger = [](HWND, UINT, UINT_PTR, DWORD) { calls += 100; };
  OnOwnThread([&] {
    const UINT_PTR id = SetTimer(nullptr, 0, 1000, counted);
    ASSERT_NE(0u, id);
    struct Case {
      const char* name;
      UINT_PTR id;
      TIMERPROC procedure;
      int calls;
    };
    const std::vector<Case> cases = {
        {"the live timer's own procedure", id, counted, 1},
        {"another procedure", id, stranger, 0},
        {"no live timer of that id", id + 1, counted, 0},
        {"no procedure", id, nullptr, 0},
    };
    for (const Case& c : cases) {
      calls = 0;
      MSG forged{nullptr, WM_TIMER, c.id, reinterpret_cast<LPARAM>(c.procedure), 0, {0, 0}};
      EXPECT_EQ(0, DispatchMessageW(&forged)) << c.name;
      EXPECT_EQ(c.calls, calls.load()) << c.name;
    }
    EXPECT_TRUE(KillTimer(nullptr, id));
    calls = 0;
    MSG late{nullptr, WM_TIMER, id, reinterpret_cast<LPARAM>(counted), 0, {0, 0}};
    DispatchMessageW(&late);  // the timer was killed: its procedure is not reached
    EXPECT_EQ(0, calls.load());
    SetLastError(0);
    EXPECT_FALSE(KillTimer(nullptr, id));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    KelCloseThreadQueue(nullptr, nullptr);
  });
}

TEST_F(ThreadQueues, FiltersLeaveOtherMessagesQueuedInTheirOrder) {
  OnOwnThread([] {
    const DWORD self = GetCurrentThreadId();
    MSG m;
    ASSERT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // makes the queue
    ASSERT_TRUE(PostThreadMessageW(self, WM_APP + 10, 1, 0));
    ASSERT_TRUE(PostThreadMessageW(self, WM_USER + 5, 2, 0));
    ASSERT_TRUE(PostThreadMessageW(self, WM_APP + 11, 3, 0));

    // Without PM_REMOVE the message stays where it is.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_APP + 10), m.message);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_USER + 5), m.message);
    EXPECT_EQ(nullptr, m.hwnd);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
    ASSERT_EQ(1, GetMessageW(&m, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0));
    EXPECT_EQ(1u, m.wParam);
    ASSERT_EQ(1, GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(3u, m.wParam);

    // A quit comes out whatever the filter.
    PostQuitMessage(9);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_QUIT), m.message);
    EXPECT_EQ(0, GetMessageW(&m, nullptr, WM_USER, WM_USER));
    EXPECT_EQ(9u, m.wParam);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(0u, KelCloseThreadQueue(nullptr, nullptr));
  });
}

TEST_F(ThreadQueues, BadRequestsAnswerTheirErrors) {
  OnOwnThread([] {
    MSG m;
    HWND someWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    struct Case {
      const char* name;
      std::function<BOOL()> call;
      BOOL answer;
      DWORD error;
    };
    const std::vector<Case> cases = {
        {"GetMessageW without a record", [] { return GetMessageW(nullptr, nullptr, 0, 0); }, -1,
         ERROR_INVALID_PARAMETER},
        {"PeekMessageW without a record",
         [] { return PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE); }, FALSE,
         ERROR_INVALID_PARAMETER},
        {"GetMessageW for a window", [&] { return GetMessageW(&m, someWindow, 0, 0); }, -1,
         ERROR_INVALID_WINDOW_HANDLE},
        {"PeekMessageW for a window", [&] { return PeekMessageW(&m, someWindow, 0, 0, PM_REMOVE); },
         FALSE, ERROR_INVALID_WINDOW_HANDLE},
        {"DispatchMessageW without a record",
         [] { return static_cast<BOOL>(DispatchMessageW(nullptr)); }, 0, ERROR_INVALID_PARAMETER},
        {"DispatchMessageW of a window message off the UI thread",
         [&] {
           MSG windowMessage{someWindow, WM_CLOSE, 0, 0, 0, {0, 0}};
           return static_cast<BOOL>(DispatchMessageW(&windowMessage));
         },
         0, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
      SetLastError(0);
      EXPECT_EQ(c.answer, c.call()) << c.name;
      EXPECT_EQ(c.error, GetLastError()) << c.name;
    }
    EXPECT_FALSE(TranslateMessage(&m));

    // A closed queue stays closed: no new one is made behind the thread's back.
    EXPECT_EQ(0u, KelCloseThreadQueue(nullptr, nullptr));
    SetLastError(0);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_THREAD_ID), GetLastError());
    EXPECT_EQ(-1, GetMessageW(&m, nullptr, 0, 0));
    EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), kNote, 0, 0));
    EXPECT_EQ(0u, SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {}));
  });
}

TEST_F(ThreadQueues, HostLoopThreadsKeepTheirOwnLoops) {
  for (int queue : {1, 2}) {
    kelhost::RunOnQueue(queue, [queue] {
      MSG m;
      SetLastError(0);
      EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) << queue;
      EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError()) << queue;
      EXPECT_EQ(-1, GetMessageW(&m, nullptr, 0, 0)) << queue;
      EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), kNote, 0, 0)) << queue;
    });
  }
  kelhost::RunOnQueue(2, [] {
    SetLastError(0);
    EXPECT_EQ(0u, SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {}));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  });
}

// On the real clock (no host runs): a timer whose WM_TIMER waits in the queue (here
// skipped by a filter) does not add another each period.
TEST(ThreadQueuesRealClock, ATimerKeepsOneWmTimerQueuedWhileItIsNotTaken) {
  OnOwnThread([] {
    MSG m;
    const UINT_PTR id = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {});
    ASSERT_NE(0u, id);
    // A period far longer than the drain below takes, even on a loaded machine, so the
    // drain cannot see the next period's WM_TIMER.
    // Once the first WM_TIMER waits (however late a loaded machine makes it), four periods
    // and more pass while it is skipped.
    const DWORD start = GetTickCount();
    while (!PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE))
      ASSERT_LT(GetTickCount() - start, 10000u) << "the timer never fired";
    const DWORD queued = GetTickCount();
    while (GetTickCount() - queued < 450)
      EXPECT_FALSE(PeekMessageW(&m, nullptr, kNote, kNote, PM_REMOVE));
    int timers = 0;
    while (PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
      timers += m.message == WM_TIMER && m.wParam == id;
    EXPECT_EQ(1, timers);
    KelCloseThreadQueue(nullptr, nullptr);
  });
}

// Four threads post payloads while the receiver quits midway and closes its queue: every
// payload is freed exactly once - by the receiver when it took it (handled) or when its
// queue closed with it inside (dropped), or by the poster when the post was refused - and
// each poster's payloads reach the receiver in posting order.
TEST_F(ThreadQueues, EveryPayloadIsFreedOnceWhenPostersRaceTheQueueClosing) {
  Receiver receiver;
  receiver.Start();
  constexpr int kPosters = 4;
  constexpr int kEach = 300;
  std::atomic<int> refused{0};
  std::vector<int> firstRefused(kPosters, kEach);
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        if (p == 0 && i == kEach / 2)
          PostThreadMessageW(receiver.id(), WM_QUIT, 0, 0);
        auto* payload = new Payload(p, i);
        if (!PostThreadMessageW(receiver.id(), kPayload, 0, reinterpret_cast<LPARAM>(payload))) {
          delete payload;  // refused: still the poster's
          ++refused;
          firstRefused[p] = std::min(firstRefused[p], i);
        } else {
          EXPECT_LT(i, firstRefused[p]) << "a post got in after one was refused";
        }
      }
    });
  }
  for (auto& t : posters)
    t.join();
  receiver.Join();

  const size_t reached = receiver.handled().size() + receiver.dropped().size();
  EXPECT_EQ(static_cast<size_t>(kPosters * kEach), reached + static_cast<size_t>(refused));
  EXPECT_GE(receiver.handled().size(), static_cast<size_t>(kEach / 2));
  std::vector<int> last(kPosters, -1);
  std::vector<std::pair<int, int>> all = receiver.handled();
  all.insert(all.end(), receiver.dropped().begin(), receiver.dropped().end());
  for (const auto& [poster, sequence] : all) {
    EXPECT_GT(sequence, last[poster]) << "poster " << poster;
    last[poster] = sequence;
  }
  EXPECT_EQ(0, g_payloadsAlive.load());
}

}  // namespace
