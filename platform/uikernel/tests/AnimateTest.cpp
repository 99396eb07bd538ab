// The animation service on queue 1's loop and the manual clock: timeline values with
// both easings, the delayed start, the end, and storyboards removed or stopped from
// inside their own callbacks. Also the label, button and rich-text widgets.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/uikernel/tests/KernelTestUtil.h"
#include "uikernel/UIAnimate.h"
#include "widgetry/Button.h"
#include "widgetry/Label.h"
#include "widgetry/RichText.h"

namespace {

// Records frames (the two timelines' values) and the end; UI thread.
class Recorder : public UI::IAnimateCallback {
 public:
  // The values are recorded first, because after RemoveStoryboard the storyboard must not be used
  // any more. The answer tells the service whether to go on; false stops the storyboard.
  bool OnAnimateFrame(UI::IStoryboard* storyboard) override {
    frames.push_back({storyboard->GetTimelineValue(0), storyboard->GetTimelineValue(1)});
    if (removeOnFrame)
      GetUIApplication()->GetAnimate()->RemoveStoryboard(storyboard);
    return !stopOnFrame;
  }
  void OnAnimateEnd(UI::IStoryboard* storyboard, bool finished) override {
    ++ends;
    lastFinished = finished;
    // Reading the param here also checks that the storyboard can still be used during its end
    // callback.
    endParam = storyboard->GetTimelineParam(1);
  }

  struct Frame {
    double first = 0;
    double second = 0;
  };
  // Written on queue 1, so tests read it there too, through Frames or RunOnQueue.
  std::vector<Frame> frames;
  int ends = 0;
  bool lastFinished = false;
  int endParam = 0;
  bool removeOnFrame = false;
  bool stopOnFrame = false;
};

class AnimateTest : public kelhost::HostFixture {
 protected:
  UI::IAnimate* Animate() { return GetUIApplication()->GetAnimate(); }

  // A storyboard like a toast's show: timeline 0 from 0 to 255 over 200 ms (linear),
  // timeline 1 from 124 to 100 over 250 ms (ease-out) carrying 77, started after 150 ms.
  UI::IStoryboard* StartShow(Recorder* recorder) {
    UI::IStoryboard* board = nullptr;
    // Storyboards are created and started on queue 1, the thread their callbacks come on. A failed
    // ASSERT leaves only this lambda, and the caller then gets null.
    kelhost::RunOnQueue(1, [&] {
      board = Animate()->CreateStoryboard(recorder, 1);
      ASSERT_NE(board, nullptr);
      EXPECT_TRUE(board->SetTimeline(0, 0, 255, 200, UI::UI_EASING_LINEAR, 0));
      EXPECT_TRUE(board->SetTimeline(1, 124, 100, 250, UI::UI_EASING_QUAD_OUT, 77));
      // The delay comes before both timelines, so the longer one ends at 150 + 250 = 400 ms.
      board->BeginDelay(150);
    });
    return board;
  }

  std::vector<Recorder::Frame> Frames(Recorder& recorder) {
    std::vector<Recorder::Frame> frames;
    // Copies on the UI thread, so the test thread never reads the vector while a frame is being
    // added.
    kelhost::RunOnQueue(1, [&] { frames = recorder.frames; });
    return frames;
  }
};

TEST_F(AnimateTest, TimelinesFollowTheirEasingsFromTheDelayedStartToTheEnd) {
  Recorder recorder;
  StartShow(&recorder);
  auto boards = kelui::Storyboards();
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_TRUE(boards[0].running);
  EXPECT_EQ(boards[0].delayMs, 150);
  ASSERT_EQ(boards[0].timelines.size(), 2u);
  EXPECT_EQ(boards[0].timelines[1].param, 77);
  EXPECT_EQ(boards[0].timelines[1].easing, UI::UI_EASING_QUAD_OUT);

  // At 250 ms the timelines are 100 ms in: the first is at 100/200, so 255 * 0.5 = 127.5, and the
  // second at 100/250 = 0.4, so 124 - 24 * 0.64 = 108.64. At 350 ms the first has just reached 255
  // and the second, at 0.8, stands at 100.96.
  struct Step {
    uint64_t advanceTo;  // ms since the start
    double first;        // timeline values seen by the last frame
    double second;
  };
  // 100 ms into the timelines: linear 255 * 0.4; ease-out 124 - 24 * (1 - 0.6^2).
  const Step steps[] = {
      {250, 127.5, 124 - 24 * 0.64},
      {350, 255, 124 - 24 * (1 - 0.2 * 0.2)},
  };
  // Ten milliseconds short of the 150 ms delay.
  kelhost::AdvanceClock(140);
  EXPECT_TRUE(Frames(recorder).empty()) << "no frame before the delay is over";
  uint64_t at = 140;
  for (const Step& step : steps) {
    // The steps hold times since the start while the clock takes differences, so the time already
    // passed is subtracted.
    kelhost::AdvanceClock(step.advanceTo - at);
    at = step.advanceTo;
    auto frames = Frames(recorder);
    ASSERT_FALSE(frames.empty()) << at;
    EXPECT_NEAR(frames.back().first, step.first, 1e-9) << at;
    EXPECT_NEAR(frames.back().second, step.second, 1e-9) << at;
  }
  kelhost::AdvanceClock(60);  // 410 ms: past the end at 400
  kelhost::RunOnQueue(1, [&] {
    EXPECT_EQ(recorder.ends, 1);
    EXPECT_TRUE(recorder.lastFinished);
    EXPECT_EQ(recorder.endParam, 77);
    // Compared exactly, without a tolerance: the last frame must carry the end values themselves,
    // although the clock has run 10 ms past the end.
    EXPECT_EQ(recorder.frames.back().first, 255);
    EXPECT_EQ(recorder.frames.back().second, 100);
  });
  // The kernel drops a storyboard once it has ended, so the pointer StartShow answered is of no
  // use from here.
  EXPECT_TRUE(kelui::Storyboards().empty());
  // No frame timer is left once nothing runs.
  const size_t framesAtEnd = Frames(recorder).size();
  kelhost::AdvanceClock(100);
  EXPECT_EQ(Frames(recorder).size(), framesAtEnd);
}

// Both storyboards are due at the same time, so removing the first from its own callback must not
// keep the second from getting its frame.
TEST_F(AnimateTest, CallbacksMayRemoveOrStopTheirOwnStoryboard) {
  Recorder removing;
  removing.removeOnFrame = true;
  Recorder stopping;
  stopping.stopOnFrame = true;
  StartShow(&removing);
  StartShow(&stopping);
  // This is 50 ms past the delay and well before the end at 400 ms, so a storyboard that went on
  // running would still be held afterwards.
  kelhost::AdvanceClock(200);
  kelhost::RunOnQueue(1, [&] {
    EXPECT_EQ(removing.frames.size(), 1u);
    EXPECT_EQ(removing.ends, 0) << "a removed storyboard gets no end";
    EXPECT_EQ(stopping.frames.size(), 1u);
    // Stopping differs from removing: a stopped storyboard still gets its end callback, with
    // finished false.
    EXPECT_EQ(stopping.ends, 1);
    EXPECT_FALSE(stopping.lastFinished);
  });
  EXPECT_TRUE(kelui::Storyboards().empty());
}

TEST_F(AnimateTest, RefusesBadTimelinesAndUnknownStoryboards) {
  Recorder recorder;
  kelhost::RunOnQueue(1, [&] {
    EXPECT_EQ(Animate()->CreateStoryboard(nullptr, 1), nullptr);
    UI::IStoryboard* board = Animate()->CreateStoryboard(&recorder, 3);
    EXPECT_FALSE(board->SetTimeline(-1, 0, 1, 10, 1, 0));
    // Valid indexes run from 0 to UI_MAX_TIMELINES - 1; a negative duration is refused as well.
    EXPECT_FALSE(board->SetTimeline(UI::UI_MAX_TIMELINES, 0, 1, 10, 1, 0));
    EXPECT_FALSE(board->SetTimeline(0, 0, 1, -5, 1, 0));
    // Reading a timeline outside the range answers 0 and does not fail.
    EXPECT_EQ(board->GetTimelineValue(UI::UI_MAX_TIMELINES), 0);
    EXPECT_TRUE(board->SetTimeline(0, 255, 0, 200, 1, 0));
    board->Begin();
    // The set of timelines is fixed once the storyboard has begun.
    EXPECT_FALSE(board->SetTimeline(1, 0, 1, 10, 1, 0)) << "started already";
    EXPECT_TRUE(Animate()->RemoveStoryboard(board));
    // The second removal must notice that the storyboard is no longer held and answer false.
    EXPECT_FALSE(Animate()->RemoveStoryboard(board));
  });
  // Longer than the 200 ms timeline, so a storyboard still alive would have delivered frames. The
  // empty list also shows that Begin itself sends none.
  kelhost::AdvanceClock(300);
  kelhost::RunOnQueue(1, [&] { EXPECT_TRUE(recorder.frames.empty()); });
}

TEST_F(AnimateTest, LabelsButtonsAndRichTextLinks) {
  uikernel_test::Recorder target;
  kelhost::RunOnQueue(1, [&] {
    uikernel_test::UseNoWindows();
    UI::IObject* root =
        uikernel_test::LoadTextIntoWindow(L"WidgetPage", R"(<layout><Window rect="0,0,100,100">
  <Label id="title"/><Button id="ok"/><RichText id="text" links="more,,help"/>
</Window></layout>)",
                                          uikernel_test::FakeWindow(0x7001));
    ASSERT_NE(root, nullptr);
    auto* label = UI::QueryUIInterface<UI::ILabel>(root->FindDecendantUIObject(L"title"));
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->GetText(), L"");
    label->SetText(L"你好", false);
    EXPECT_STREQ(label->GetText(), L"你好");
    label->SetText(nullptr, false);
    EXPECT_STREQ(label->GetText(), L"");
    EXPECT_NE(UI::QueryUIInterface<UI::IButton>(root->FindDecendantUIObject(L"ok")), nullptr);
    // The query goes by what the object really is: a label is no button, so the answer is null.
    EXPECT_EQ(UI::QueryUIInterface<UI::IButton>(label), nullptr);
    auto* rich = UI::QueryUIInterface<UI::IRichText>(root->FindDecendantUIObject(L"text"));
    ASSERT_NE(rich, nullptr);
    rich->SetNotify(&target, 3);
    // An empty or null id matches no link, even though the links attribute has an empty entry.
    EXPECT_EQ(rich->FindLink(L""), nullptr);
    EXPECT_EQ(rich->FindLink(nullptr), nullptr);
  });
  UI::IObject* rich =
      kelui::WindowRoot(uikernel_test::FakeWindow(0x7001))->FindDecendantUIObject(L"text");
  kelui::ObjectInfo info;
  ASSERT_TRUE(kelui::ReadObject(rich, &info));
  // The empty entry between the two commas of "more,,help" is skipped and makes no link.
  EXPECT_EQ(info.links, (std::vector<std::wstring>{L"more", L"help"}));
  // An unknown link answers 0 and notifies nobody, which is why the target has seen just one
  // message below.
  EXPECT_EQ(kelui::ClickLink(rich, L"nothing"), 0);
  kelui::ClickLink(rich, L"help");
  kelhost::RunOnQueue(1, [&] {
    ASSERT_EQ(target.seen.size(), 1u);
    EXPECT_EQ(target.seen[0].code, UI::UI_RTN_LINK_CLICK);
    // wParam carries a pointer to the link's unit, from which the target learns which link was
    // clicked.
    auto* unit = reinterpret_cast<UI::IRichTextLinkUnit*>(target.seen[0].wParam);
    EXPECT_STREQ(unit->GetId(), L"help");
  });
  // The rich text still has the local target as its notify target, so the tree is deleted before
  // the target goes out of scope.
  kelui::UnloadWindowLayout(uikernel_test::FakeWindow(0x7001));
  // Restores the default windowing calls, so that the choice made by UseNoWindows does not reach
  // later tests.
  kelui::SetWindowingCalls(nullptr);
}

}  // namespace
