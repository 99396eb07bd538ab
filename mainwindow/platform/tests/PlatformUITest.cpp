// The platform publisher: listeners and their dispatch, the chat entry's event, the
// senders and the library's entry.
#include <cstring>

#include <gtest/gtest.h>

#include "framework/KelFrameworkV2.h"
#include "mainwindow/platform/MainBiz.h"
#include "mainwindow/platform/tests/PlatformFixture.h"
#include "platform/host/runtime/MessageLoop.h"

namespace sidedock_test {
namespace {

// Drives the platform publisher through its public calls and checks the result mostly in a shared
// journal, where a listener notes a line when it is called. Platform calls run as tasks on queue
// 1, and OnUi returns when its task is done, so the test thread can read the journal right after
// it. An add asked for during a dispatch runs as a later task, so those tests call WaitIdle before
// they look. The listener tests start the platform in SetUp and the fixture stops it in TearDown;
// the library and sender tests use the bare host.
sidedock::MainUI& Ui() {
  return *sidedock::MainUIInstance();
}

constexpr int kEvent = 0x1234;

class PlatformListenerTest : public PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    StartPlatform();
  }
  // Publishes kEvent on the UI thread and answers what the listeners noted.
  Journal PublishOnce() {
    // TakeJournal also empties the journal, so lines left by earlier steps would show up in this
    // answer unless they were taken first.
    OnUi([] { Ui().Publish(kEvent, 7, 0); });
    return TakeJournal();
  }
  // Reads the list from the test thread, so call it only when no UI task can be changing it.
  bool HoldsNoNullSlot() {
    for (auto* listener : Ui().Listeners().Listeners()) {
      if (!listener)
        return false;
    }
    return true;
  }
  // The event prints in decimal: 0x1234 is 4660, so A notes "A:4660:7" when called with the value
  // 7.
  const std::string kA = "A:" + std::to_string(kEvent) + ":7";
  const std::string kB = "B:" + std::to_string(kEvent) + ":7";
  const std::string kC = "C:" + std::to_string(kEvent) + ":7";
};

TEST_F(PlatformListenerTest, PublishCallsEachListenerOnceInOrderAndAddingTwiceKeepsOneSlot) {
  TestListener a("A", &journal), b("B", &journal);
  OnUi([&] {
    EXPECT_EQ(Ui().Publish(kEvent, 7, 0), 0) << "no listeners";
    Ui().AddListener(&a);
    Ui().AddListener(&b);
    // The second add of A neither adds a slot nor moves the first one: the journal below is A, B
    // and not B, A or A, B, A. The null add and the null remove change nothing either.
    Ui().AddListener(&a);
    Ui().AddListener(nullptr);
    Ui().RemoveListener(nullptr);
  });
  EXPECT_EQ(PublishOnce(), (Journal{kA, kB}));
  TestListener stranger("S", &journal);
  OnUi([&] {
    // Removing a listener that was never added leaves the others listed; only the removal of A
    // changes the next dispatch.
    Ui().RemoveListener(&stranger);
    Ui().RemoveListener(&a);
  });
  EXPECT_EQ(PublishOnce(), (Journal{kB}));
  // The platform holds plain pointers to these locals, and they are gone when TearDown runs.
  // UnInitialize publishes to whoever is still listed, so a listener must be removed before its
  // test returns.
  OnUi([&] { Ui().RemoveListener(&b); });
}

TEST_F(PlatformListenerTest, ListenerAddedDuringDispatchIsAddedOnceAfterItThroughTheUiQueue) {
  TestListener a("A", &journal), b("B", &journal);
  // The hook runs inside the dispatch, and both adds come before the first has been carried out,
  // so neither can see B in the list yet.
  a.hook = [&] {
    Ui().AddListener(&b);
    Ui().AddListener(&b);
  };
  OnUi([&] {
    Ui().AddListener(&a);
    Ui().Publish(kEvent, 7, 0);
    // The add waits on queue 1 behind this task.
    EXPECT_FALSE(Ui().Listeners().IsListed(&b));
  });
  EXPECT_EQ(TakeJournal(), (Journal{kA}));
  kelhost::WaitIdle();
  // Without this the next Publish would run the hook and ask for B again during the dispatch.
  a.hook = nullptr;
  EXPECT_EQ(PublishOnce(), (Journal{kA, kB}));
  // Two requests for B became one slot, beside that of A.
  EXPECT_EQ(Ui().Listeners().Listeners().size(), 2u);
  OnUi([&] {
    Ui().RemoveListener(&a);
    Ui().RemoveListener(&b);
  });
}

TEST_F(PlatformListenerTest,
       DeferredAddIsDroppedWhenThePlatformStopsOrTheListenerIsRemovedMeanwhile) {
  struct Case {
    const char* what;
    // Runs in the same UI task as the dispatch, thus after the add was asked for and before queue
    // 1 can carry it out.
    std::function<void(TestListener* b)> meanwhile;
  };
  const std::vector<Case> cases = {
      {"uninitialised", [](TestListener*) { Ui().UnInitialize(); }},
      {"uninitialised and started again",
       [](TestListener*) {
         // The platform is running again when the deferred add gets its turn, so being started is
         // not enough for the add to go through: it belongs to the run that ended.
         Ui().UnInitialize();
         kel::MainPlatformUIInfo info;
         Ui().Initialize(&info);
       }},
      {"removed", [](TestListener* b) { Ui().RemoveListener(b); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestListener a("A", &journal), b("B", &journal);
    a.hook = [&] { Ui().AddListener(&b); };
    OnUi([&] {
      Ui().AddListener(&a);
      Ui().Publish(kEvent, 7, 0);
      // Cleared before the meanwhile step because UnInitialize publishes to A, which is still
      // listed; the hook would then ask for B once more.
      a.hook = nullptr;
      c.meanwhile(&b);
    });
    // Gives the deferred add its turn; without the wait the check could pass just because the add
    // had not run yet.
    kelhost::WaitIdle();
    EXPECT_FALSE(Ui().Listeners().IsListed(&b));
    // Each case leaves the platform in another state, so it is stopped and started here for the
    // next one. In the first case it is already stopped, and UnInitialize is called a second time.
    OnUi([&] {
      Ui().RemoveListener(&a);
      Ui().UnInitialize();
      kel::MainPlatformUIInfo info;
      Ui().Initialize(&info);
    });
    TakeJournal();
  }
}

TEST_F(PlatformListenerTest, ListenersRemovedDuringDispatchAreNotCalledAfterwardsAndLeaveNoSlot) {
  struct Case {
    const char* what;
    // Run by B during the dispatch.
    std::function<void(TestListener* a, TestListener* b, TestListener* c)> inB;
    // The calls made by the dispatch in which B acts; next holds those of the dispatch after it.
    Journal calls;
    Journal next;
  };
  const std::vector<Case> cases = {
      {"B removes itself",
       [](auto*, auto* b, auto*) { Ui().RemoveListener(b); },
       {"A", "B", "C"},
       {"A", "C"}},
      {"B removes C",
       [](auto*, auto*, auto* c) { Ui().RemoveListener(c); },
       {"A", "B"},
       {"A", "B"}},
      {"B removes A, called before",
       [](auto* a, auto*, auto*) { Ui().RemoveListener(a); },
       {"A", "B", "C"},
       {"B", "C"}},
      {"B removes itself and publishes again",
       [](auto*, auto* b, auto*) {
         // The outer dispatch calls A and B, the inner one calls A and C since B is already gone,
         // and the outer one then goes on to C: A, B, A, C, C.
         Ui().RemoveListener(b);
         Ui().Publish(kEvent, 7, 0);
       },
       {"A", "B", "A", "C", "C"},
       {"A", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestListener a("A", &journal), b("B", &journal), cl("C", &journal);
    bool once = true;
    b.hook = [&] {
      // exchange answers the old value, so B acts on its first call only. In the cases where B
      // stays listed, the second PublishOnce calls it again and must find nothing to do.
      if (std::exchange(once, false))
        c.inB(&a, &b, &cl);
    };
    OnUi([&] {
      Ui().AddListener(&a);
      Ui().AddListener(&b);
      Ui().AddListener(&cl);
    });
    auto names = [](const Journal& j) {
      Journal out;
      for (const std::string& line : j)
        out.push_back(line.substr(0, 1));
      return out;
    };
    EXPECT_EQ(names(PublishOnce()), c.calls);
    // Checked once the dispatch is over, when the slots of removed listeners must be gone and not
    // just emptied.
    EXPECT_TRUE(HoldsNoNullSlot());
    EXPECT_EQ(names(PublishOnce()), c.next);
    OnUi([&] {
      Ui().RemoveListener(&a);
      Ui().RemoveListener(&b);
      Ui().RemoveListener(&cl);
    });
  }
}

TEST_F(PlatformListenerTest, InitializeAndUnInitializePublishTheirEventsAroundTheManagers) {
  TestListener a("A", &journal);
  OnUi([&] {
    Ui().UnInitialize();
    kel::MainPlatformUIInfo info;
    Ui().Initialize(&info);
    // A joins after the start and is forgotten by the stop, so it misses the events of both
    // Initialize calls and notes only the one from UnInitialize.
    Ui().AddListener(&a);
    Ui().UnInitialize();
    Ui().Initialize(&info);
  });
  EXPECT_EQ(TakeJournal(),
            (Journal{"A:" + std::to_string(kel::kPlatformEventUninitializing) + ":0"}))
      << "UnInitialize publishes first, then forgets the listeners";
  EXPECT_TRUE(Ui().Listeners().Listeners().empty());
  a.hook = nullptr;
  OnUi([&] {
    Ui().UnInitialize();
    // A listener added while the platform is stopped stays listed through Initialize, which is how
    // A gets to see the two start events in their order.
    Ui().AddListener(&a);
    kel::MainPlatformUIInfo info;
    Ui().Initialize(&info);
  });
  EXPECT_EQ(TakeJournal(), (Journal{"A:" + std::to_string(kel::kPlatformEventSideBarShown) + ":0",
                                    "A:" + std::to_string(kel::kPlatformEventInitialized) + ":0"}));
  OnUi([&] { Ui().RemoveListener(&a); });
}

TEST_F(PlatformListenerTest, ChatEntryEventIsPublishedOnlyWhenTheFlagChanges) {
  TestListener a("A", &journal);
  OnUi([&] {
    Ui().AddListener(&a);
    // The flag starts as false, so this call publishes nothing. Of the four calls only the second
    // and the fourth change it, giving the values 1 and 0.
    Ui().SetChatEntryVisible(false);
    Ui().SetChatEntryVisible(true);
    Ui().SetChatEntryVisible(true);
    Ui().SetChatEntryVisible(false);
    Ui().RemoveListener(&a);
  });
  const std::string event = std::to_string(kel::kPlatformEventChatEntryVisible);
  EXPECT_EQ(TakeJournal(), (Journal{"A:" + event + ":1", "A:" + event + ":0"}));
}

TEST_F(PlatformListenerTest, GettersAnswerTheManagersAndWhatInitializeWasGiven) {
  EXPECT_NE(Ui().GetContentPluginManager(), nullptr);
  EXPECT_NE(Ui().GetLeftSidePluginManager(), nullptr);
  EXPECT_EQ(Ui().GetContentPluginManager(), &Content());
  EXPECT_TRUE(Ui().ShowUiConfigPage(L"ombrel@imagetheme"));
  EXPECT_TRUE(sidedock::MainBizInstance()->Ping(0));
  EXPECT_EQ(Ui().GetRecentContactList(), nullptr);
  OnUi([] { Ui().UnInitialize(); });
  EXPECT_NE(Ui().GetContentPluginManager(), nullptr) << "never null";
  // A null info is accepted and answers 0, even straight after UnInitialize; TearDown then stops
  // this run.
  OnUi([] { EXPECT_EQ(Ui().Initialize(nullptr), 0); });
}

using SidedockLibraryTest = kelhost::HostFixture;

TEST_F(SidedockLibraryTest, TheHostFindsThePlatformThroughTheLibrarysPublishers) {
  kelhost::PluginInfo info;
  std::string error;
  ASSERT_TRUE(kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libSidedock.so", "MainPlatform",
                                  &info, &error))
      << error;
  EXPECT_EQ(info.entry, "KelLoadModuleV2");
  auto* platform =
      dynamic_cast<kel::IMainPlatformUI*>(kel::globalFrameworkV2()->GetUIPublisher("MainPlatform"));
  ASSERT_NE(platform, nullptr);
  // The library carries its own instance, so what is set up on the test's Ui() does not show in
  // the library's platform, which has to be initialised by itself.
  EXPECT_NE(platform, static_cast<kel::IMainPlatformUI*>(&Ui())) << "the library's own publisher";
  auto* biz = dynamic_cast<kel::IMainPlatformBiz*>(
      kel::globalFrameworkV2()->GetBizPublisher("MainPlatform"));
  ASSERT_NE(biz, nullptr);
  EXPECT_TRUE(biz->Ping(0));
  // The whole life of the library's platform fits in one UI task, and the local page is taken out
  // before UnInitialize. A failing ASSERT in here leaves the lambda only, not the test.
  kelhost::RunOnQueue(1, [&] {
    kel::MainPlatformUIInfo none;
    EXPECT_EQ(platform->Initialize(&none), 0);
    kel::IMainContentPluginManager* manager = platform->GetContentPluginManager();
    ASSERT_NE(manager, nullptr);
    Journal journal;
    DirectUiPlugin page("page", 5, 0, &journal);
    EXPECT_TRUE(manager->RegisterPlugin(&page));
    // Another library takes a page out through the shared declaration.
    EXPECT_TRUE(static_cast<sidedock::ContentPluginManager*>(manager)->RemovePlugin(&page));
    EXPECT_EQ(manager->FindPluginById(5), nullptr);
    platform->UnInitialize();
  });
}

using SenderTest = kelhost::HostFixture;

TEST_F(SenderTest, UsageCountPostsTheHostUsageMessageAndNothingForNoName) {
  kelhost::RunOnQueue(1, [] {
    sidedock::SendUsageCount("MainDlg_Chat_Tab");
    sidedock::SendUsageCount("");
    sidedock::SendUsageCount(nullptr);
    sidedock::SendUsageCount(std::string(80, 'x').c_str());
  });
  // The messages are recorded on queue 2. Waiting for an empty task there lets the ones posted
  // before it through first.
  kelhost::RunOnQueue(2, [] {});
  auto messages = kelhost::HostQueueLoop(2)->TakeRecordedMessages();
  ASSERT_EQ(messages.size(), 2u);
  // Four calls give two messages, as the empty and the null name post none. The name of 80 letters
  // is cut to 63, which keeps one byte for the closing zero.
  const std::string expectedNames[] = {"MainDlg_Chat_Tab", std::string(63, 'x')};
  for (size_t i = 0; i < messages.size(); ++i) {
    const kelhost::RecordedMessage& m = messages[i];
    EXPECT_EQ(m.targetModule, 149);
    EXPECT_EQ(m.messageId, 101);
    // 64 bytes of name, then a count of 4 bytes.
    ASSERT_EQ(m.payload.size(), 68u);
    std::string name(m.payload.data(), 64);
    // Compares all 64 bytes, so the rest of the field must be zeros: "MainDlg_Chat_Tab" has 16
    // letters and needs 48 of them.
    EXPECT_EQ(name, expectedNames[i] + std::string(64 - expectedNames[i].size(), '\0'));
    int32_t count = 0;
    memcpy(&count, m.payload.data() + 64, sizeof(count));
    EXPECT_EQ(count, 1);
  }
}

TEST_F(SenderTest, StatisticsEventGoesToMetricboxWithoutParametersAndNowhereWithoutIt) {
  // Drops events recorded earlier, so that the size check below counts this call alone.
  kelhost::TakeMetricboxEvents();
  kelhost::RunOnQueue(1, [] { sidedock::SendStatisticsEvent(0x0F010007); });
  auto events = kelhost::TakeMetricboxEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].operation, "RecordEvent");
  EXPECT_EQ(events[0].code, 0x0F010007);
  EXPECT_EQ(events[0].text, "");
  // With the publisher gone the sender must drop the event quietly; nothing may be recorded.
  kelhost::UnregisterPublisher("Metricbox");
  kelhost::RunOnQueue(1, [] { sidedock::SendStatisticsEvent(0x0F010008); });
  EXPECT_TRUE(kelhost::TakeMetricboxEvents().empty());
}

}  // namespace
}  // namespace sidedock_test
