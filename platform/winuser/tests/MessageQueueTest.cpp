// Posted and sent messages in queue 1's one FIFO, the input hook, simulated input and
// window timers.
#include <atomic>
#include <thread>

#include "basekit/KelRunnable.h"
#include "platform/winuser/tests/WinUserTestSupport.h"

namespace winusertest {
namespace {

class MessageQueueTest : public WindowFixture {};

// Notes its name in the journal when it runs (on queue 1).
class NoteRunnable : public kel::KelRunnable {
 public:
  explicit NoteRunnable(UINT mark) : mark_(mark) {}
  void OnRunning() override { Journal().push_back(Received{nullptr, mark_, 0, 0, "runnable"}); }

 private:
  UINT mark_;
};

TEST_F(MessageQueueTest, PostedMessagesAndRunnablesShareOneFifoWhileSentOnesRunAtOnce) {
  HWND w = Make(WS_POPUP, RECT{0, 0, 10, 10});
  Journal().clear();
  // While this task occupies queue 1 nothing queued from inside it can start. The sent message
  // runs within SendMessageW instead, so 4 is noted first and 1, 2, 3 and 5 follow once the task
  // ends.
  OnUi([w] {
    // Everything below is queued behind this task except the sent message.
    ASSERT_TRUE(PostMessageW(w, WM_USER + 1, 0, 0));
    ASSERT_TRUE(kel::queueNonWorkflowRunnable(1, new NoteRunnable(WM_USER + 2), false));
    ASSERT_TRUE(PostMessageW(w, WM_USER + 3, 0, 0));
    EXPECT_EQ(SendMessageW(w, WM_USER + 4, 0, 0), 0);
    ASSERT_TRUE(kel::queueNonWorkflowRunnable(1, new NoteRunnable(WM_USER + 5), false));
  });
  // Expected last because OnUi comes back only after the task has queued the others.
  ASSERT_TRUE(PostMessageW(w, WM_USER + 6, 0, 0));  // from another thread
  kelhost::WaitIdle();
  std::vector<UINT> order;
  for (const Received& r : Journal())
    order.push_back(r.message - WM_USER);
  EXPECT_EQ(order, (std::vector<UINT>{4, 1, 2, 3, 5, 6}));
}

LRESULT AnswerOnUi(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Doubles wParam on the thread of queue 1 and gives -1 on others, so that a call on the wrong
  // thread shows up as a wrong answer at the sender.
  if (message == WM_USER)
    return kelhost::QueueThreadId(1) == std::this_thread::get_id() ? LRESULT(wParam * 2) : -1;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MessageQueueTest, SendMessageFromOtherThreadsRunsOnTheUiThreadAndWaitsForTheAnswer) {
  HWND w = Make(WS_POPUP, RECT{0, 0, 10, 10});
  OnUi([w] { SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AnswerOnUi)); });
  std::atomic<int> wrong{0};
  std::vector<std::thread> senders;
  // t is captured by copy because the loop changes it while the threads run; wrong is shared and
  // therefore atomic. The highest request, from t = 3 and i = 49, is 52 and must come back as 104.
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, t] {
      for (WPARAM i = 0; i < 50; ++i)
        if (SendMessageW(w, WM_USER, i + t, 0) != LRESULT((i + t) * 2))
          wrong.fetch_add(1);
    });
  for (std::thread& s : senders)
    s.join();
  EXPECT_EQ(wrong.load(), 0);
  OnUi([w] { DestroyWindow(w); });
  // Cleared first, so the error read below must come from this call. A return of 0 alone could
  // also be an answer; the live procedure would have given 2.
  SetLastError(0);
  EXPECT_EQ(SendMessageW(w, WM_USER, 1, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// A filter that notes what it sees, consumes one message number and may take itself
// or another filter out of the hook from inside its call.
class NoteFilter : public CPreTranslateMessageImpl {
 public:
  NoteFilter(std::string name, UINT consumes) : name_(std::move(name)), consumes_(consumes) {}
  int PreTranslateMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    Journal().push_back(Received{window, message, wParam, lParam, name_});
    if (removeOnSight_)
      kelhost::WindowsInputHook()->RemoveListener(0, removeOnSight_);
    // A return of 1 stops the message before later filters and the window. A filter built with 0
    // lets everything posted in these tests pass.
    return message == consumes_ ? 1 : 0;
  }
  // Null means remove nothing. It is not cleared after use, so the removal is tried again on later
  // messages.
  CPreTranslateMessageImpl* removeOnSight_ = nullptr;

 private:
  std::string name_;
  UINT consumes_;
};

TEST_F(MessageQueueTest, AMessageToAWindowDestroyedMeanwhileIsDropped) {
  NoteFilter filter("filter", 0);
  // Runs twice, since a queued message goes through the filters when there are some, and neither
  // way may deliver it to a window that is gone.
  for (bool filtered : {false, true}) {
    SCOPED_TRACE(filtered ? "with a filter" : "without filters");
    if (filtered)
      OnUi([&] { kelhost::WindowsInputHook()->AddListener(0, &filter); });
    HWND w = Make(WS_POPUP, RECT{0, 0, 10, 10});
    Journal().clear();
    OnUi([w] {
      // Posting and destroying in one task makes sure the message is still queued when the window
      // goes. The first post has already reported success and its message vanishes silently; the
      // second fails at once.
      ASSERT_TRUE(PostMessageW(w, WM_USER + 1, 0, 0));
      DestroyWindow(w);
      SetLastError(0);
      EXPECT_FALSE(PostMessageW(w, WM_USER + 2, 0, 0));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    });
    Make(WS_POPUP, RECT{0, 0, 10, 10});  // a window made meanwhile does not get it either
    kelhost::WaitIdle();
    for (const Received& r : Journal())
      EXPECT_NE(r.message, static_cast<UINT>(WM_USER + 1)) << r.by;
  }
  OnUi([&] { kelhost::WindowsInputHook()->RemoveListener(0, &filter); });
}

TEST_F(MessageQueueTest, TheInputHookSeesQueuedMessagesFirstAndMayConsumeThem) {
  HWND w = Make(WS_POPUP, RECT{0, 0, 10, 10});
  NoteFilter first("first", WM_USER + 1);
  NoteFilter second("second", 0);
  IKelInputHook* hook = kelhost::WindowsInputHook();
  OnUi([&] {
    EXPECT_TRUE(hook->AddListener(0, &first));
    EXPECT_FALSE(hook->AddListener(0, &first));
    EXPECT_TRUE(hook->AddListener(0, &second));
    EXPECT_FALSE(hook->AddListener(1, &second));
  });
  Journal().clear();
  PostMessageW(w, WM_USER + 1, 0, 0);                 // consumed by the first filter
  PostMessageW(w, WM_USER + 2, 0, 0);                 // seen by both, then dispatched
  // This task is queued behind the two posts, so all three messages are done when it returns and
  // no WaitIdle is needed.
  OnUi([w] { SendMessageW(w, WM_USER + 3, 0, 0); });  // sent: no filter sees it
  std::vector<std::string> seen;
  for (const Received& r : Journal())
    seen.push_back(r.by + ":" + std::to_string(r.message - WM_USER));
  // Missing are second:1 and class:1: once a filter consumes a message, neither the filters after
  // it nor the window get it.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"first:1", "first:2", "second:2", "class:2", "class:3"}));
  OnUi([&] {
    EXPECT_TRUE(hook->RemoveListener(0, &first));
    EXPECT_TRUE(hook->RemoveListener(0, &second));
    EXPECT_FALSE(hook->RemoveListener(0, &second));
  });
}

TEST_F(MessageQueueTest, AFilterMayRemoveItselfOrALaterFilterDuringItsCall) {
  HWND w = Make(WS_POPUP, RECT{0, 0, 10, 10});
  NoteFilter first("first", 0);
  NoteFilter second("second", 0);
  NoteFilter third("third", 0);
  IKelInputHook* hook = kelhost::WindowsInputHook();
  // The first filter takes itself out while being called, and the second must still get its turn;
  // the second takes out the one that would be next.
  first.removeOnSight_ = &first;
  second.removeOnSight_ = &third;
  OnUi([&] {
    hook->AddListener(0, &first);
    hook->AddListener(0, &second);
    hook->AddListener(0, &third);
  });
  Journal().clear();
  PostMessageW(w, WM_USER + 1, 0, 0);
  PostMessageW(w, WM_USER + 2, 0, 0);
  kelhost::WaitIdle();
  std::vector<std::string> seen;
  for (const Received& r : Journal())
    seen.push_back(r.by + ":" + std::to_string(r.message - WM_USER));
  // The third filter, removed by the second during the first message, never sees it.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"first:1", "second:1", "class:1", "second:2", "class:2"}));
  OnUi([&] { EXPECT_TRUE(hook->RemoveListener(0, &second)); });
}

TEST_F(MessageQueueTest, SimulatedInputReachesTheWindowUnderThePointOrTheFocus) {
  HWND back = Make(WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 400});
  HWND child = Make(WS_CHILD | WS_VISIBLE, RECT{100, 100, 200, 200}, back);
  HWND front = Make(WS_POPUP | WS_VISIBLE, RECT{300, 300, 500, 500});
  OnUi([child] { SetFocus(child); });
  Journal().clear();
  // Lies in the child at (100, 100), so the window gets (150 - 100, 120 - 100) = (50, 20) in its
  // own coordinates. The next click does the same in front: 450 - 300 = 150.
  ASSERT_TRUE(kelhost::PostMouseButton(POINT{150, 120}));
  ASSERT_TRUE(kelhost::PostMouseButton(POINT{450, 450}, WM_RBUTTONDOWN));
  // A click that hits no window still succeeds and moves the cursor, which the last check reads;
  // it only leaves nothing in the journal.
  ASSERT_TRUE(kelhost::PostMouseButton(POINT{900, 900}));  // nothing there
  ASSERT_TRUE(kelhost::PostKeyDown(VK_ESCAPE));
  kelhost::WaitIdle();
  ASSERT_EQ(Journal().size(), 3u);
  EXPECT_EQ(Journal()[0].window, child);
  EXPECT_EQ(Journal()[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(Journal()[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(Journal()[0].lParam, MAKELPARAM(50, 20));
  EXPECT_EQ(Journal()[1].window, front);
  EXPECT_EQ(Journal()[1].message, static_cast<UINT>(WM_RBUTTONDOWN));
  EXPECT_EQ(Journal()[1].lParam, MAKELPARAM(150, 150));
  EXPECT_EQ(Journal()[2].window, child);
  EXPECT_EQ(Journal()[2].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(Journal()[2].wParam, static_cast<WPARAM>(VK_ESCAPE));
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 900);
}

TEST_F(MessageQueueTest, FocusMovesWithKillFocusToTheOldWindowThenSetFocusToTheNew) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  HWND a = Make(WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, top);
  HWND b = Make(WS_CHILD | WS_VISIBLE, RECT{20, 0, 30, 10}, top);
  OnUi([&] {
    // The first focus is set up and then cleared from the journal, so only the change from a to b
    // is left. Each of the two messages carries the other window in wParam.
    SetFocus(a);
    Journal().clear();
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(GetFocus(), b);
  });
  ASSERT_EQ(Journal().size(), 2u);
  EXPECT_EQ(Journal()[0].window, a);
  EXPECT_EQ(Journal()[0].message, static_cast<UINT>(WM_KILLFOCUS));
  EXPECT_EQ(Journal()[0].wParam, reinterpret_cast<WPARAM>(b));
  EXPECT_EQ(Journal()[1].window, b);
  EXPECT_EQ(Journal()[1].message, static_cast<UINT>(WM_SETFOCUS));
  EXPECT_EQ(Journal()[1].wParam, reinterpret_cast<WPARAM>(a));

  // A disabled window cannot take the focus; hiding the focused window takes it away.
  OnUi([&] {
    EnableWindow(a, FALSE);
    EXPECT_EQ(SetFocus(a), nullptr);
    EXPECT_EQ(GetFocus(), b);
    Journal().clear();
    // Hides the parent, not b itself: the focus is lost with the parent, and wParam 0 says that no
    // window takes it over.
    ShowWindow(top, SW_HIDE);
    EXPECT_EQ(GetFocus(), nullptr);
  });
  std::vector<WPARAM> killedFor;
  for (const Received& r : Journal())
    if (r.window == b && r.message == WM_KILLFOCUS)
      killedFor.push_back(r.wParam);
  EXPECT_EQ(killedFor, (std::vector<WPARAM>{0}));
}

TEST_F(MessageQueueTest, AFocusChangeAsInputPassesTheFilters) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  HWND a = Make(WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, top);
  NoteFilter keep("filter", WM_KILLFOCUS);
  OnUi([&] {
    SetFocus(a);
    kelhost::WindowsInputHook()->AddListener(0, &keep);
  });
  Journal().clear();
  ASSERT_TRUE(kelhost::PostFocusChange(nullptr));
  kelhost::WaitIdle();
  EXPECT_EQ(GetFocus(), a);  // consumed: the focus stays
  OnUi([&] { kelhost::WindowsInputHook()->RemoveListener(0, &keep); });
  ASSERT_TRUE(kelhost::PostFocusChange(nullptr));
  kelhost::WaitIdle();
  EXPECT_EQ(GetFocus(), nullptr);
  // One note each from two attempts: the filter saw the first and stopped it, and was gone by the
  // second, which reached the window.
  EXPECT_EQ(MessagesOf(a, "filter"), (std::vector<UINT>{WM_KILLFOCUS}));
  EXPECT_EQ(MessagesOf(a, "class"), (std::vector<UINT>{WM_KILLFOCUS}));
}

// A timer callback is a plain function without a context argument, so its calls are collected in a
// global, which a test has to clear before use.
std::vector<UINT_PTR> g_timerCalls;
void TimerCallback(HWND, UINT message, UINT_PTR id, DWORD) {
  if (message == WM_TIMER)
    g_timerCalls.push_back(id);
}

TEST_F(MessageQueueTest, TimersFireOnTheManualClockUntilKilledOrTheWindowGoes) {
  HWND w = Make(WS_POPUP, RECT{0, 0, 10, 10});
  g_timerCalls.clear();
  UINT_PTR free = 0;
  OnUi([&] {
    EXPECT_EQ(SetTimer(w, 7, 100, nullptr), UINT_PTR{7});
    EXPECT_EQ(SetTimer(w, 8, 1, nullptr), UINT_PTR{8});  // counts as 10 ms
    free = SetTimer(nullptr, 0, 50, &TimerCallback);
    EXPECT_NE(free, UINT_PTR{0});
  });
  Journal().clear();
  // 200 ms give 200 / 100 = 2 ticks of timer 7, 200 / 10 = 20 of timer 8 and 200 / 50 = 4 calls of
  // the callback.
  kelhost::AdvanceClock(200);
  auto count = [w](WPARAM id) {
    int n = 0;
    for (const Received& r : Journal())
      n += r.window == w && r.message == WM_TIMER && r.wParam == id;
    return n;
  };
  EXPECT_EQ(count(7), 2);
  EXPECT_EQ(count(8), 20);
  EXPECT_EQ(g_timerCalls.size(), 4u);
  OnUi([&] {
    EXPECT_TRUE(KillTimer(w, 8));
    EXPECT_FALSE(KillTimer(w, 8));
    EXPECT_TRUE(KillTimer(nullptr, free));
    EXPECT_EQ(SetTimer(w, 7, 300, nullptr), UINT_PTR{7});  // restarts with the new period
  });
  Journal().clear();
  // Set again at 200 with a period of 300, the timer is due at 500: 299 ms end one short of it.
  kelhost::AdvanceClock(299);
  EXPECT_EQ(count(7), 0);
  kelhost::AdvanceClock(1);
  EXPECT_EQ(count(7), 1);
  OnUi([w] { DestroyWindow(w); });
  EXPECT_EQ(kelhost::LiveTimerCount(), 0u);
  kelhost::AdvanceClock(1000);
  EXPECT_EQ(g_timerCalls.size(), 4u);
}

}  // namespace
}  // namespace winusertest
