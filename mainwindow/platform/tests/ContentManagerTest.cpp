// The content manager's registry and history, on a platform started without a layout
// (no containers, no side bar): what a plug-in sees and what a caller is answered.
#include <gtest/gtest.h>

#include "mainwindow/platform/EmptyChatContentStub.h"
#include "mainwindow/platform/tests/PlatformFixture.h"

namespace sidedock_test {
namespace {

using kel::kPlacementChat;
using kel::kPlacementEmptyChat;
using kel::kPlacementLeftSide;

// Starts the platform without any UI info, so what these tests see comes from the registry, the
// history and the plug-in callbacks alone.
class ContentManagerTest : public PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    StartPlatform();
  }
  // The history as the manager shows it: current page, newest chat page.
  kel::IMainContentPlugin* Current() { return Content().CurrentPage(); }
};

// The second registration answers true like the first but changes nothing: the count stays at 1
// and the log has a single line.
TEST_F(ContentManagerTest, RegisteringTwiceAnswersTrueTwiceAndTakesOneReference) {
  auto* a = Make<DirectUiPlugin>("a", 11, 0);
  OnUi([&] {
    EXPECT_FALSE(Content().RegisterPlugin(nullptr));
    EXPECT_TRUE(Content().RegisterPlugin(a));
    EXPECT_TRUE(Content().RegisterPlugin(a));
  });
  EXPECT_EQ(a->refs, 1);
  EXPECT_EQ(Content().FindPluginById(11), a);
  EXPECT_EQ(Content().FindPluginById(12), nullptr);
  EXPECT_EQ(TakeManagerLog(),
            (std::vector<std::string>{
                "[插件管理]--[RegisterPlugin]--当前插入类为：sidedock_test::DirectUiPlugin"}));
}

// The return value says nothing about success here, so the test relies on the reference count, the
// lookup, the journal and the log.
TEST_F(ContentManagerTest, UnregisterAnswersFalseOnEveryPathAndLetsThePluginGoOnce) {
  auto* a = Make<DirectUiPlugin>("a", 11, 0);
  auto* b = Make<DirectUiPlugin>("b", 12, 0);
  OnUi([&] {
    Content().RegisterPlugin(a);
    Content().RegisterPlugin(b);
    Content().ActivatePlugin(a);
  });
  TakeManagerLog();
  TakeJournal();
  OnUi([&] {
    EXPECT_FALSE(Content().UnregisterPlugin(nullptr));
    EXPECT_FALSE(Content().UnregisterPlugin(a));
    // The repeated call must not release again; it finds the plug-in gone from the registry and
    // just logs that.
    EXPECT_FALSE(Content().UnregisterPlugin(a));
  });
  EXPECT_EQ(a->refs, 0);
  EXPECT_EQ(b->refs, 1);
  EXPECT_EQ(Content().FindPluginById(11), nullptr);
  EXPECT_EQ(Current(), nullptr) << "its page left the history";
  // Since a was the current page, it is deactivated as well, after UnInitialize. b was never
  // activated and does not take its place.
  EXPECT_EQ(TakeJournal(), (Journal{"a.UnInitialize", "a.OnDeactivate"}));
  const std::string in = "[插件管理]--[UnregisterPlugin]--进入当前移除类为：";
  // Two lines per call: null logs the bare prefix and then the null-pointer line, the first
  // removal logs entering and leaving, and the repeated removal logs entering and then that the
  // plug-in was already removed.
  EXPECT_EQ(TakeManagerLog(),
            (std::vector<std::string>{
                in, in + ",指针为空", in + "sidedock_test::DirectUiPlugin",
                "[插件管理]--[UnregisterPlugin]--离开当前移除类为：sidedock_test::DirectUiPlugin",
                in + "sidedock_test::DirectUiPlugin", in + "在队列中已被移除"}));
}

TEST_F(ContentManagerTest, UnregisteringAPluginThatDeletesItselfLogsItsNameTakenBeforeRelease) {
  // Held only by the manager: its Release deletes it (AddressSanitizer sees any later use).
  auto* heap = new SelfDeletingPlugin("heap", 21, 0, nullptr);
  // Made current first, so that the manager also has to drop it from the history without touching
  // it after its release.
  OnUi([&] {
    Content().RegisterPlugin(heap);
    Content().ActivatePlugin(heap);
  });
  TakeManagerLog();
  OnUi([&] { EXPECT_FALSE(Content().UnregisterPlugin(heap)); });
  const std::vector<std::string> log = TakeManagerLog();
  ASSERT_EQ(log.size(), 2u);
  // The leaving line is written when the object is already deleted, so the class name in it must
  // have been saved earlier.
  EXPECT_EQ(log[1],
            "[插件管理]--[UnregisterPlugin]--离开当前移除类为：sidedock_test::SelfDeletingPlugin");
  EXPECT_EQ(Current(), nullptr);
}

TEST_F(ContentManagerTest, ActivatingTheCurrentPageAgainKeepsTheHistoryAndActivatesItAgain) {
  auto* a = Make<DirectUiPlugin>("a", 1, 0);
  auto* b = Make<DirectUiPlugin>("b", 2, 0);
  OnUi([&] {
    Content().RegisterPlugin(a);
    Content().RegisterPlugin(b);
    EXPECT_FALSE(Content().ActivatePlugin(nullptr));
    EXPECT_TRUE(Content().ActivatePlugin(a));
    EXPECT_TRUE(Content().ActivatePlugin(b));
  });
  EXPECT_EQ(TakeJournal(), (Journal{"a.OnActivate", "a.OnDeactivate", "b.OnActivate"}))
      << "no container: no page is created";
  // Activating the page already on top does not deactivate it first; it just gets OnActivate once
  // more.
  OnUi([&] { Content().ActivatePlugin(b); });
  EXPECT_EQ(TakeJournal(), (Journal{"b.OnActivate"}));
  // The history was a, b and must not have become a, b, b; one close is therefore enough to reach
  // a.
  OnUi([&] { Content().ClosePlugin(b); });
  EXPECT_EQ(Current(), a) << "a stayed below b once";
}

TEST_F(ContentManagerTest, ClosingMovesBackThroughTheHistory) {
  auto* a = Make<DirectUiPlugin>("a", 1, 0);
  auto* b = Make<DirectUiPlugin>("b", 2, 0);
  auto* c = Make<DirectUiPlugin>("c", 3, 0);
  auto* stranger = Make<DirectUiPlugin>("s", 4, 0);
  OnUi([&] {
    for (auto* p : {a, b, c})
      Content().RegisterPlugin(p);
    // Activating a page that is already in the history moves it to the top instead of adding it
    // twice: a, then a b, then a b c, and the second b gives a c b.
    for (auto* p : {a, b, c, b})  // history: a c b
      Content().ActivatePlugin(p);
  });
  TakeJournal();
  OnUi([&] {
    EXPECT_FALSE(Content().ClosePlugin(nullptr));
    // A plug-in that was never registered is refused, the same answer as for null.
    EXPECT_FALSE(Content().ClosePlugin(stranger));
    EXPECT_TRUE(Content().ClosePlugin(c));  // not current: only leaves the history
  });
  EXPECT_EQ(TakeJournal(), Journal());
  EXPECT_EQ(Current(), b);
  // With c already taken out, the history is a, b, so closing b leads to a. The old page is
  // deactivated before the next one is activated.
  OnUi([&] { EXPECT_TRUE(Content().ClosePlugin(b)); });
  EXPECT_EQ(TakeJournal(), (Journal{"b.OnDeactivate", "a.OnActivate"}));
  EXPECT_EQ(Current(), a);
  // The last page, no "contact@ombrel" entry: nothing takes its place.
  OnUi([&] { EXPECT_TRUE(Content().ClosePlugin(a)); });
  EXPECT_EQ(TakeJournal(), (Journal{"a.OnDeactivate"}));
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(a->refs, 1) << "closing keeps the registration";
}

// RemovePlugin is the bare counterpart of UnregisterPlugin: it takes the entry out of the registry
// and leaves the reference, the callbacks and the history alone.
TEST_F(ContentManagerTest, RemovePluginForgetsTheRegistrationButKeepsTheHistory) {
  auto* a = Make<DirectUiPlugin>("a", 1, 0);
  OnUi([&] {
    Content().RegisterPlugin(a);
    Content().ActivatePlugin(a);
  });
  TakeJournal();
  sidedock::ContentPluginManager* manager = nullptr;
  OnUi([&] {
    // How another library reaches it.
    manager = static_cast<sidedock::ContentPluginManager*>(Ui().GetContentPluginManager());
    EXPECT_FALSE(manager->RemovePlugin(nullptr));
    EXPECT_TRUE(manager->RemovePlugin(a));
    EXPECT_FALSE(manager->RemovePlugin(a));
  });
  // The reference taken by registering is still there, so it is not given back by this call.
  EXPECT_EQ(a->refs, 1) << "no Release";
  EXPECT_EQ(TakeJournal(), Journal()) << "no callback";
  EXPECT_EQ(Content().FindPluginById(1), nullptr);
  EXPECT_EQ(Current(), a);
  // Being current is not enough to be closed: the registration is checked first, so the page stays
  // in the history.
  OnUi([&] { EXPECT_FALSE(Content().ClosePlugin(a)) << "no longer registered"; });
}

TEST_F(ContentManagerTest, ChatPagesAreFoundFromTheNewestAndCountAsCurrentChat) {
  auto* chat1 = Make<ChildWndPlugin>("c1", 1, kPlacementChat);
  auto* chat2 = Make<DirectUiPlugin>("c2", 2, kPlacementChat);
  auto* page = Make<DirectUiPlugin>("p", 3, 0);
  EXPECT_EQ(Content().FindLastChatPage(), nullptr);
  EXPECT_FALSE(Content().IsChatPageCurrent());
  OnUi([&] {
    for (auto* p : std::vector<kel::IMainContentPlugin*>{chat1, chat2, page})
      Content().RegisterPlugin(p);
    // Activated in another order than registered, which shows that newest means last activated:
    // the history is c2, c1, p, and the newest chat page is c1.
    for (auto* p : std::vector<kel::IMainContentPlugin*>{chat2, chat1, page})
      Content().ActivatePlugin(p);
  });
  EXPECT_EQ(Content().FindLastChatPage(), chat1);
  EXPECT_FALSE(Content().IsChatPageCurrent());
  // Moves c2 to the top, so it is both the current page and the newest chat page.
  OnUi([&] { Content().ActivatePlugin(chat2); });
  EXPECT_TRUE(Content().IsChatPageCurrent());
  EXPECT_EQ(Content().FindLastChatPage(), chat2);
  OnUi([&] { Content().ActivatePlugin(Content().EmptyChatPage()); });
  EXPECT_TRUE(Content().IsChatPageCurrent()) << "the empty chat page counts";
  EXPECT_EQ(Content().EmptyChatPage()->GetId(), sidedock::EmptyChatContentStub::kId);
  // A chat page being activated is asked for its recent-contact item.
  const Journal j = TakeJournal();
  // Searched for instead of compared as a whole, because the journal also holds the other
  // callbacks of the activations above.
  EXPECT_NE(
      std::find(j.begin(), j.end(), "c2.Notify:" + std::to_string(kel::kNotifyChatPageActivating)),
      j.end());
}

TEST_F(ContentManagerTest, NotifyCurrentContentReachesTheNewestPageOnly) {
  auto* a = Make<DirectUiPlugin>("a", 1, 0);
  auto* b = Make<DirectUiPlugin>("b", 2, 0);
  OnUi([&] { Ui().NotifyCurrentContent(77); });  // nothing shown: nothing to notify
  OnUi([&] {
    Content().RegisterPlugin(a);
    Content().RegisterPlugin(b);
    Content().ActivatePlugin(a);
    Content().ActivatePlugin(b);
  });
  TakeJournal();
  OnUi([&] { Ui().NotifyCurrentContent(77); });
  // The whole journal is compared, so a notification that also reached a, lower in the history,
  // would fail here.
  EXPECT_EQ(TakeJournal(), (Journal{"b.Notify:77"}));
}

// Shutting down goes by the registry, not by the history: b was never activated and is still
// uninitialised and released.
TEST_F(ContentManagerTest,
       UnInitializeUninitialisesAndReleasesEveryPluginOnceAndEmptiesTheHistory) {
  auto* a = Make<DirectUiPlugin>("a", 1, 0);
  auto* b = Make<ChildWndPlugin>("b", 2, kPlacementChat);
  auto* heap = new SelfDeletingPlugin("heap", 3, 0, &journal);
  OnUi([&] {
    for (auto* p : std::vector<kel::IMainContentPlugin*>{a, b, heap})
      Content().RegisterPlugin(p);
    Content().ActivatePlugin(a);
    Content().ActivatePlugin(heap);
  });
  TakeJournal();
  TakeManagerLog();
  OnUi([&] { Ui().UnInitialize(); });
  // In order of registration and without any OnDeactivate, even for heap, which was the current
  // page. This differs from UnregisterPlugin.
  EXPECT_EQ(TakeJournal(), (Journal{"a.UnInitialize", "b.UnInitialize", "heap.UnInitialize"}));
  EXPECT_EQ(a->refs, 0);
  EXPECT_EQ(b->refs, 0);
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(Content().FindPluginById(1), nullptr);
  const std::vector<std::string> log = TakeManagerLog();
  // A starting and an ending line for each of the three plug-ins: 0 and 1 for a, 2 and 3 for b, 4
  // and 5 for heap.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0], "[插件管理]--[UnInitialize]--当前开始析构类为：sidedock_test::DirectUiPlugin");
  EXPECT_EQ(log[1], "[插件管理]--[UnInitialize]--当前结束析构类");
  EXPECT_EQ(log[4],
            "[插件管理]--[UnInitialize]--当前开始析构类为：sidedock_test::SelfDeletingPlugin");
  // Started again, the manager takes the same plug-ins afresh.
  StartPlatform();
  // The registry was really emptied: a is accepted as new and its count goes from 0 to 1 again.
  OnUi([&] { EXPECT_TRUE(Content().RegisterPlugin(a)); });
  EXPECT_EQ(a->refs, 1);
}

TEST_F(ContentManagerTest, PagesWithoutContainersOrSideBarNeverBreakTheManager) {
  // Every placement and content type on a platform that has no layout at all.
  std::vector<kel::IMainContentPlugin*> plugins;
  for (int placement : {0, kPlacementLeftSide, kPlacementChat, kPlacementEmptyChat, 9}) {
    // The base numbers keep the ids of the three kinds apart: placement 9 gives 109, 209 and 309.
    auto* d = Make<DirectUiPlugin>("d", 100 + placement, placement);
    auto* w = Make<ChildWndPlugin>("w", 200 + placement, placement);
    auto* other = Make<DirectUiPlugin>("o", 300 + placement, placement);
    // A content type that is neither of the two the manager has containers for.
    other->contentType = 5;
    plugins.insert(plugins.end(), {d, w, other});
  }
  OnUi([&] {
    for (auto* p : plugins) {
      EXPECT_TRUE(Content().RegisterPlugin(p));
      // Activation succeeds even though there is nowhere to show the page, so the answer tells
      // that the plug-in was accepted, not that it is visible.
      EXPECT_TRUE(Content().ActivatePlugin(p));
    }
    Ui().SetChatEntryVisible(true);
    Ui().ShowChatRedDot();
    Ui().SetChatEntryVisible(false);
    EXPECT_EQ(Content().GetDirectUiContainer(), nullptr);
    EXPECT_EQ(Content().GetChatContainer(), nullptr);
    // Closed from the oldest on, so the pages go from below the current one until the last in the
    // list, which is current, is closed.
    for (auto* p : plugins)
      EXPECT_TRUE(Content().ClosePlugin(p));
    for (auto* p : plugins)
      EXPECT_FALSE(Content().UnregisterPlugin(p));
  });
  EXPECT_EQ(Current(), nullptr);
}

}  // namespace
}  // namespace sidedock_test
