// Toast windows on the window stand-in, the UI kernel and the manual clock: placement
// in the work area, the show and hide animations, the display time, hovering, clicks
// answered on queue 2, closing by match and the list order.
#include <gtest/gtest.h>

#include "ScaloraFixture.h"
#include "platform/hostui/control/HostUiControl.h"
#include "widgetry/RichText.h"
#include "win32/GdiPlus.h"

namespace {

using scalora::StairWindow;
using scalora_test::kFinalRect;
using scalora_test::RecordingCallback;

class ToastTest : public scalora_test::ScaloraFixture {};

// Counts the display-timer ticks the UI thread's input hook sees; UI thread.
class TimerWatch : public CPreTranslateMessageImpl {
 public:
  // The listener is added on queue 1, the thread whose messages it sees, so adding, counting and
  // removing happen on one thread and need no lock.
  TimerWatch() {
    kelhost::RunOnQueue(1, [this] { kelhost::WindowsInputHook()->AddListener(0, this); });
  }
  // The hook is handed a bare pointer, so the watch must be removed before its storage ends;
  // otherwise the next message would call into a dead object.
  ~TimerWatch() override {
    kelhost::RunOnQueue(1, [this] { kelhost::WindowsInputHook()->RemoveListener(0, this); });
  }
  // The window is not looked at: ticks of every toast that uses this timer number add up, so a
  // test that wants the count of one toast must show only that one.
  int PreTranslateMessage(HWND window, UINT message, WPARAM wParam, LPARAM) override {
    if (message == WM_TIMER && wParam == StairWindow::kDisplayTimer)
      ++ticks_;
    return 0;
  }
  // The lambda writes to a local by reference, which works because RunOnQueue returns only after
  // the lambda has run.
  int Ticks() {
    int ticks = 0;
    kelhost::RunOnQueue(1, [&] { ticks = ticks_; });
    return ticks;
  }

 private:
  int ticks_ = 0;
};

// Follows one toast from the filled bag to the end of its show animation. The clock moves only
// when the test moves it, so the first checks see the state before any animation frame.
TEST_F(ToastTest, ShowsAtTheWorkAreaCornerFilledFromTheBagAndFadesIn) {
  kelhost::SetKnownPortrait("13800001111", 40, 40);
  Scalora::IWindowProp* bag = nullptr;
  scalora::CScaloraBiz::Instance()->CreateWindowProp(&bag);
  ASSERT_NE(bag, nullptr);
  bag->SetString(L"title", L"云通讯录");
  bag->SetStringA(L"content", "narrow text is not shown");
  bag->SetString(L"description", L"not a label in this layout");
  bag->SetPortrait("13800001111", "crc-1", 2);
  StairWindow* toast = Show(Record(), bag);
  bag->Release();  // the toast keeps its own reference
  ASSERT_NE(toast, nullptr);
  HWND hwnd = WindowOf(toast);

  kelhost::WindowInfo info = Info(hwnd);
  EXPECT_TRUE(info.shown);
  EXPECT_TRUE(info.enabled);
  EXPECT_TRUE(info.exStyle & WS_EX_TOOLWINDOW);
  EXPECT_EQ(info.zOrder, 0);
  // Placed 24 pixels below its final place, transparent, until the animation runs.
  EXPECT_EQ(info.rect.left, kFinalRect.left);
  EXPECT_EQ(info.rect.top, kFinalRect.top + 24);
  EXPECT_EQ(info.rect.right - info.rect.left, 300);
  EXPECT_EQ(Opacity(hwnd), 0);

  UI::IObject* root = kelui::WindowRoot(hwnd);
  kelui::ObjectInfo title, content, portrait;
  ASSERT_TRUE(kelui::ReadObject(kelui::FindObject(root, L"title"), &title));
  ASSERT_TRUE(kelui::ReadObject(kelui::FindObject(root, L"content"), &content));
  ASSERT_TRUE(kelui::ReadObject(kelui::FindObject(root, L"portrait"), &portrait));
  EXPECT_EQ(title.text, L"云通讯录");
  // The bag does hold "content", but as narrow text, and the label is filled from wide text only.
  EXPECT_EQ(content.text, L"");
  ASSERT_NE(portrait.portrait, nullptr);
  EXPECT_EQ(portrait.portrait->Name(), L"13800001111");
  // The single lookup must carry the crc and type given to SetPortrait, which shows that both
  // travel through the bag unchanged.
  auto lookups = kelhost::TakePortraitLookups();
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].crc, "crc-1");
  EXPECT_EQ(lookups[0].type, 2);

  // One storyboard runs two timelines after a shared wait of 150 ms: opacity for 200 ms and the
  // top edge for 250 ms. They therefore end at 350 and 400 ms. The second timeline's param carries
  // the left edge, so a frame can place the window from the storyboard alone.
  auto boards = StoryboardsOf(toast);
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].id, 1);
  EXPECT_EQ(boards[0].delayMs, 150);
  ASSERT_EQ(boards[0].timelines.size(), 2u);
  EXPECT_EQ(boards[0].timelines[0].to, 255);
  EXPECT_EQ(boards[0].timelines[0].durationMs, 200);
  EXPECT_EQ(boards[0].timelines[0].easing, 1);
  EXPECT_EQ(boards[0].timelines[1].from, kFinalRect.top + 24);
  EXPECT_EQ(boards[0].timelines[1].to, kFinalRect.top);
  EXPECT_EQ(boards[0].timelines[1].durationMs, 250);
  EXPECT_EQ(boards[0].timelines[1].easing, 3);
  EXPECT_EQ(boards[0].timelines[1].param, kFinalRect.left);

  struct Step {
    uint64_t at;  // ms since the toast was shown
    BYTE opacity;
    LONG top;
  };
  // At 250 ms the wait has used 150, so 100 ms have run. Opacity is halfway, 127.5, rounded to
  // 128. The move is at 0.4 of its time, and its easing gives 1 - 0.6 * 0.6 = 0.64 of the way:
  // 748.64 rounds to 749, which is the final top of 740 plus 9.
  const Step steps[] = {
      {140, 0, kFinalRect.top + 24},   // still waiting for the start
      {250, 128, kFinalRect.top + 9},  // 100 ms in: 127.5 and 764 - 24 * 0.64 = 748.64
      {450, 255, kFinalRect.top},      // done
  };
  uint64_t now = 0;
  for (const Step& step : steps) {
    // The steps hold times since showing while the clock takes differences, so the advances are
    // 140, 110 and 200 ms.
    kelhost::AdvanceClock(step.at - now);
    now = step.at;
    EXPECT_EQ(Opacity(hwnd), step.opacity) << step.at;
    EXPECT_EQ(Info(hwnd).rect.top, step.top) << step.at;
    EXPECT_EQ(Info(hwnd).rect.left, kFinalRect.left) << step.at;
  }
  EXPECT_TRUE(StoryboardsOf(toast).empty());
}

// Feeds hand-made storyboards to the frame handler. Start and end of each timeline are equal, so
// the value is exact whatever the time or easing. The halves tell the roundings apart: -12.5 must
// give -13, not -12, and 12.5 must give 13, where rounding to even would give 12.
TEST_F(ToastTest, TimelineValuesRoundHalfAwayFromZero) {
  StairWindow* toast = Show(Record());
  ASSERT_NE(toast, nullptr);
  HWND hwnd = WindowOf(toast);
  // The toast's own show animation has to be over first, or its frames would overwrite the values
  // set below.
  kelhost::AdvanceClock(500);
  const struct {
    double opacity;
    double top;
    BYTE wantOpacity;
    LONG wantTop;
  } cases[] = {{12.5, -12.5, 13, -13}, {12.49, 12.5, 12, 13}, {254.5, 0.5, 255, 1}};
  for (const auto& c : cases) {
    // Creation, frame and removal run in one task on the UI queue, so the animation engine gets no
    // turn with this storyboard in between.
    kelhost::RunOnQueue(1, [&] {
      UI::IAnimate* animate = GetUIApplication()->GetAnimate();
      UI::IStoryboard* board = animate->CreateStoryboard(toast, StairWindow::kShowStoryboard);
      board->SetTimeline(0, c.opacity, c.opacity, 0, 1, 0);
      board->SetTimeline(1, c.top, c.top, 0, 1, 33);
      EXPECT_TRUE(toast->OnAnimateFrame(board));
      animate->RemoveStoryboard(board);
    });
    EXPECT_EQ(Opacity(hwnd), c.wantOpacity) << c.opacity;
    EXPECT_EQ(Info(hwnd).rect.top, c.wantTop) << c.top;
    // The left edge comes from the param of the second timeline, here 33, and not from the toast's
    // usual place.
    EXPECT_EQ(Info(hwnd).rect.left, 33);
  }
}

// The display time is checked at ticks 500 ms apart and must be exceeded, not just reached. With
// 3000 ms, the tick at 3000 finds exactly 3000 and lets the toast stay; the tick at 3500 starts
// the hide animation. A sticky toast ignores its duration, whether that is 3000 or 0.
TEST_F(ToastTest, DisplayTimeEndsWithTheHideAnimationAndStickyToastsStay) {
  const struct {
    int32_t duration;
    uint32_t flags;
    uint64_t hideAt;  // ms after showing; 0: never
  } cases[] = {
      {0, 0, 10500},  // 0 means 10 s, checked every 500 ms: over after 10 000
      {3000, 0, 3500},
      {3000, Scalora::kWindowSticky, 0},
      {0, Scalora::kWindowSticky, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "duration " << c.duration << " flags " << c.flags);
    // A new watch for each case starts the count at zero.
    TimerWatch watch;
    StairWindow* toast = Show(Record(0, c.duration, c.flags));
    ASSERT_NE(toast, nullptr);
    HWND hwnd = WindowOf(toast);
    kelhost::AdvanceClock(500);  // the show animation is over
    EXPECT_EQ(watch.Ticks(), c.hideAt ? 1 : 0) << "only a toast with a display time has a timer";
    if (!c.hideAt) {
      kelhost::AdvanceClock(60000);
      EXPECT_EQ(watch.Ticks(), 0);
      EXPECT_TRUE(Listed(toast));
      EXPECT_TRUE(Info(hwnd).enabled);
      EXPECT_TRUE(StoryboardsOf(toast).empty());
      // A sticky toast does not go by itself, so it is closed here to leave the list empty for the
      // next case.
      kelhost::RunOnQueue(1, [&] { toast->Close(); });
      kelhost::WaitIdle();
      continue;
    }
    // 500 ms have already passed, so this stops 1 ms before the hide: for 3500 it advances 2999
    // and the clock stands at 3499.
    kelhost::AdvanceClock(c.hideAt - 1 - 500);
    EXPECT_TRUE(StoryboardsOf(toast).empty()) << "not yet hiding";
    kelhost::AdvanceClock(1);
    auto boards = StoryboardsOf(toast);
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].id, 3);
    EXPECT_EQ(boards[0].delayMs, 0);
    EXPECT_EQ(boards[0].timelines[0].from, 255);
    EXPECT_EQ(boards[0].timelines[0].to, 0);
    EXPECT_EQ(boards[0].timelines[1].from, kFinalRect.top);
    EXPECT_EQ(boards[0].timelines[1].to, kFinalRect.top + 24);
    EXPECT_FALSE(Info(hwnd).enabled) << "a hiding toast takes no clicks";
    // The toast stays listed while it moves down and fades. It is still there 240 ms into hiding
    // and must be gone by 260.
    kelhost::AdvanceClock(240);
    EXPECT_TRUE(Listed(toast));
    EXPECT_GT(Info(hwnd).rect.top, kFinalRect.top);
    kelhost::AdvanceClock(20);
    EXPECT_FALSE(Listed(toast));
    kelhost::WindowInfo gone;
    EXPECT_FALSE(kelhost::ReadWindow(hwnd, &gone)) << "the window is destroyed";
    const int ticks = watch.Ticks();
    // One tick for every 500 ms up to the hide: 3500 / 500 = 7 and 10500 / 500 = 21. The 260 ms of
    // hiding are too short for another.
    EXPECT_EQ(ticks, static_cast<int>(c.hideAt / 500));
    // Long enough for two more ticks, had the timer outlived its window.
    kelhost::AdvanceClock(1000);
    EXPECT_EQ(watch.Ticks(), ticks) << "the timer went with the toast";
  }
}

// Each tick that finds the pointer on the toast starts the display time again. Left alone, this
// toast of 1000 ms would begin to hide at 1500.
TEST_F(ToastTest, ThePointerOnTheToastKeepsIt) {
  StairWindow* toast = Show(Record(0, 1000));
  ASSERT_NE(toast, nullptr);
  kelhost::AdvanceClock(500);
  kelhost::SetCursorPosition(POINT{kFinalRect.left + 20, kFinalRect.top + 20});
  kelhost::AdvanceClock(4500);  // t = 5000, the pointer there at every tick
  EXPECT_TRUE(Listed(toast));
  EXPECT_TRUE(StoryboardsOf(toast).empty());
  kelhost::SetCursorPosition(POINT{5, 5});
  // The last tick with the pointer on the toast was at 5000. At 6000 exactly 1000 ms have passed,
  // which is not yet more than the display time; the tick at 6500 finds 1500 and hides it.
  kelhost::AdvanceClock(1000);  // 1000 since the last tick that saw the pointer: not over
  EXPECT_TRUE(StoryboardsOf(toast).empty());
  kelhost::AdvanceClock(500);
  ASSERT_EQ(StoryboardsOf(toast).size(), 1u);
  EXPECT_EQ(StoryboardsOf(toast)[0].id, 3);
}

// A click disables the toast, asks the callback on queue 2 and then acts on the answer. Each case
// checks what the callback saw and what its answer did to the toast.
TEST_F(ToastTest, ClicksAreAnsweredOnTheWorkerQueue) {
  const struct {
    const char* name;
    bool link;
    const wchar_t* id;
    Scalora::BizCallbackResult answer;
    uint32_t flags;
    bool closed;
    bool restarted;  // the display time starts again at the answer
  } cases[] = {
      {"button closes", false, L"btnOk", Scalora::kCloseWindow, 0, true, false},
      {"button keeps", false, L"btnOk", Scalora::kKeepWindow, 0, false, false},
      {"link restarts", true, L"help", Scalora::kRestartWindow, 0, false, true},
      {"sticky restart only enables", true, L"more", Scalora::kRestartWindow,
       Scalora::kWindowSticky, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCallback callback;
    callback.answer = c.answer;
    Scalora::IWindowProp* bag = nullptr;
    scalora::CScaloraBiz::Instance()->CreateWindowProp(&bag);
    bag->SetString(L"title", L"T");
    StairWindow* toast = Show(Record(0, 3000, c.flags), bag, &callback);
    bag->Release();
    ASSERT_NE(toast, nullptr);
    HWND hwnd = WindowOf(toast);
    // The callback needs the window before the click, since it records whether that window was
    // enabled at the time of the call.
    callback.window = hwnd;
    // 2000 of the 3000 ms are used up, so the toast is still showing and a restarted countdown
    // differs clearly from the old one.
    kelhost::AdvanceClock(2000);
    const uint32_t startBefore = toast->CountdownStart();
    UI::IObject* root = kelui::WindowRoot(hwnd);
    if (c.link)
      kelui::ClickLink(kelui::FindObject(root, L"text"), c.id);
    else
      kelui::Click(kelui::FindObject(root, L"btnOk"));
    // The answer passes from the UI queue to the worker and back. Only when both are idle are the
    // recorded call and its effect complete.
    kelhost::WaitIdle();

    auto calls = callback.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].link, c.link);
    EXPECT_EQ(calls[0].id, c.id);
    EXPECT_EQ(calls[0].layout, scalora_test::kLayout);
    EXPECT_EQ(calls[0].title, L"T");
    EXPECT_EQ(calls[0].thread, kelhost::QueueThreadId(2));
    EXPECT_FALSE(calls[0].windowEnabled) << "disabled while the answer is awaited";
    EXPECT_EQ(Listed(toast), !c.closed);
    // A closed toast is destroyed, so its pointer and window must not be used below.
    if (c.closed)
      continue;
    EXPECT_TRUE(Info(hwnd).enabled);
    uint32_t startAfter = 0;
    kelhost::RunOnQueue(1, [&] { startAfter = toast->CountdownStart(); });
    // The clock has stood still since the click, so a restart at the answer lies exactly 2000 ms
    // after the first start. The sticky toast keeps its old start even though its answer was a
    // restart.
    if (c.restarted)
      EXPECT_EQ(startAfter, startBefore + 2000);
    else
      EXPECT_EQ(startAfter, startBefore);
    kelhost::RunOnQueue(1, [&] { toast->Close(); });
    kelhost::WaitIdle();
  }
}

// Sends three notifications that must not reach the callback: another code from the button, a
// click on a label, and a link click that carries no link. The toast must also stay enabled, as no
// answer would come to enable it again.
TEST_F(ToastTest, OtherNotificationsAndToastsWithoutCallbackCallNothing) {
  StairWindow* toast = Show(Record(0, 0, Scalora::kWindowSticky));
  ASSERT_NE(toast, nullptr);
  HWND hwnd = WindowOf(toast);
  UI::IObject* root = kelui::WindowRoot(hwnd);
  kelui::RaiseNotify(kelui::FindObject(root, L"btnOk"), 5, 0, 0);  // not a click
  kelui::Click(kelui::FindObject(root, L"title"));                 // not a button
  kelui::RaiseNotify(kelui::FindObject(root, L"text"), UI::UI_RTN_LINK_CLICK, 0, 0);  // no link
  kelhost::WaitIdle();
  EXPECT_TRUE(callback_.Calls().empty());
  EXPECT_TRUE(Info(hwnd).enabled);
}

// The answer asks for a restart, but its toast is gone by the time it arrives. It must be dropped
// without touching the freed toast or the one still listed.
TEST_F(ToastTest, AnAnswerForAToastThatWentIsIgnored) {
  RecordingCallback callback;
  callback.answer = Scalora::kRestartWindow;
  StairWindow* first = Show(Record(1, 3000, 0, 7, "a"), nullptr, &callback);
  StairWindow* second = Show(Record(2, 3000, 0, 8, "b"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // While the worker answers, the toast is closed by match on the UI thread.
  callback.during = [] {
    // This runs on the worker and waits for the UI thread, so the close is complete before the
    // callback returns its answer. The UI thread must not be waiting for the worker meanwhile, or
    // both would hang.
    kelhost::RunOnQueue(1, [] {
      Scalora::WindowMatch match;
      match.key1 = 7;
      match.keyText1 = "a";
      scalora::CScaloraUI::Instance()->CloseWindow(match, 0);
    });
  };
  kelui::Click(kelui::FindObject(kelui::WindowRoot(WindowOf(first)), L"btnOk"));
  kelhost::WaitIdle();
  EXPECT_EQ(callback.Calls().size(), 1u);
  EXPECT_FALSE(Listed(first));
  EXPECT_TRUE(Listed(second));
  EXPECT_TRUE(Info(WindowOf(second)).enabled);
}

// The list is sorted by order number, and equal numbers keep the order of showing: 3, then the
// first 5, then the later 5. The order does not affect the place: every toast ends at the same
// corner.
TEST_F(ToastTest, ToastsAreListedByOrderAndClosedByMatchWithoutAnimation) {
  StairWindow* five = Show(Record(5, 0, Scalora::kWindowSticky, 1, "x"));
  StairWindow* three = Show(Record(3, 0, Scalora::kWindowSticky, 1, nullptr));
  StairWindow* laterFive = Show(Record(5, 0, Scalora::kWindowSticky, 1, ""));
  ASSERT_TRUE(five && three && laterFive);
  EXPECT_EQ(Toasts(), (std::vector<StairWindow*>{three, five, laterFive}));
  kelhost::AdvanceClock(500);
  for (StairWindow* toast : {five, three, laterFive}) {
    RECT rect = Info(WindowOf(toast)).rect;
    EXPECT_EQ(rect.left, kFinalRect.left);
    EXPECT_EQ(rect.top, kFinalRect.top);
  }
  EXPECT_EQ(Info(WindowOf(laterFive)).zOrder, 0) << "the last shown is on top";

  // The cases build on each other, each starting with the toasts the previous one left. A match
  // closes at most one toast: in the fourth case both remaining toasts fit, yet only the first in
  // the list goes.
  const struct {
    Scalora::WindowMatch match;
    std::vector<StairWindow*> left;
  } cases[] = {
      {{1, 0, "y", nullptr}, {three, five, laterFive}},  // no text "y"
      {{2, 0, nullptr, nullptr}, {three, five, laterFive}},
      {{1, 0, "x", nullptr}, {three, laterFive}},
      {{1, 0, nullptr, nullptr}, {laterFive}},  // null matches the empty texts: first in order
      {{1, 0, nullptr, ""}, {}},
  };
  for (const auto& c : cases) {
    kelhost::RunOnQueue(1, [&] { scalora::CScaloraUI::Instance()->CloseWindow(c.match, 0); });
    // This looks before the queues go idle. A toast closed with an animation would still be listed
    // here with a running storyboard.
    kelhost::RunOnQueue(1, [&] {
      for (StairWindow* toast : scalora::CScaloraUI::Instance()->Windows())
        EXPECT_TRUE(StoryboardsOf(toast).empty()) << "no hide animation";
    });
    kelhost::WaitIdle();
    EXPECT_EQ(Toasts(), c.left);
  }
}

// Every refused call gets the same bag, so a reference kept by any of them would outlive the
// single Release at the end. Refused are missing data, a missing callback, an empty or null layout
// name and an unknown layout.
TEST_F(ToastTest, RefusedRequestsMakeNoToastAndKeepNoReference) {
  Scalora::IWindowProp* bag = nullptr;
  scalora::CScaloraBiz::Instance()->CreateWindowProp(&bag);
  bag->SetInt(L"n", 1);
  Scalora::WindowData empty = Record();
  empty.name = L"";
  Scalora::WindowData unnamed = Record();
  unnamed.name = nullptr;
  Scalora::WindowData unknown = Record();
  unknown.name = L"NoSuchToastLayout";
  scalora::CScaloraBiz::Instance()->ShowWindow(nullptr, bag, &callback_);
  // This record is good in itself, so only the missing callback can be the reason for the refusal.
  const Scalora::WindowData ok = Record();
  scalora::CScaloraBiz::Instance()->ShowWindow(&ok, bag, nullptr);
  for (const Scalora::WindowData* data : {&empty, &unnamed, &unknown})
    scalora::CScaloraBiz::Instance()->ShowWindow(data, bag, &callback_);
  kelhost::WaitIdle();
  EXPECT_TRUE(Toasts().empty());
  scalora::CScaloraBiz::Instance()->CreateWindowProp(nullptr);
  // The bag has only its maker's reference left: one Release deletes it (the leak
  // checker reports it otherwise, a double release crashes).
  bag->Release();
}

}  // namespace
