// Selecting side-bar items: the page shown, the main window told, and the statistics
// event and usage count reported for the tabs that have them.
#include <cstring>

#include "mainwindow/platform/tests/SideBarFixture.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/testkit/UsageCounts.h"

namespace sidebar_test {
namespace {

// Raises selections and mouse notices on the side bar as a user would and checks what comes of
// them: the page shown, the messages to the main window, and the usage names and statistics codes.
// UsageNames and StatisticsCodes empty their records as they read them, so a test calls them once
// after Register to start from nothing. Messages() keeps growing until it is cleared. Direct calls
// on the bar and the managers go through Ui.
class SideBarClickTest : public SideBarTest {
 public:
  // Usage names posted to the host (module 149, message 101) since the last call.
  std::vector<std::string> UsageNames() { return kelhost::TakeUsageCounts(); }
  std::vector<int> StatisticsCodes() {
    std::vector<int> codes;
    for (const kelhost::MetricboxEvent& event : kelhost::TakeMetricboxEvents()) {
      // Events of other operations are left out of the answer, but they are taken from the record
      // all the same.
      if (event.operation == "RecordEvent")
        codes.push_back(event.code);
    }
    return codes;
  }
};

TEST_F(SideBarClickTest, SelectingATabShowsItsPageAndReportsTheUse) {
  // Same order as the cases below, because plugins[i] is matched with cases[i].
  std::vector<FakeSidePlugin*> plugins = Register({kContactsId, kOrgId, kAppId, 101});
  UsageNames();
  StatisticsCodes();
  struct Case {
    int id;
    std::vector<int> codes;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {kContactsId, {0x0F010007}, {"MainDlg_Contact_Tab"}},
      {kOrgId, {0x0F010011}, {"MainDlg_Structure_Tab"}},
      {kAppId, {0x0F010008}, {"MainDlg_App_Tab"}},
      {101, {}, {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.id);
    // Cleared for each case, since exactly one message is expected per selection.
    Messages().clear();
    EXPECT_TRUE(kelui::SelectByUser(bar_, Item(bar_, c.id)));
    EXPECT_EQ(StatisticsCodes(), c.codes);
    EXPECT_EQ(UsageNames(), c.names);
    // The count is not reset, so 1 also shows that the page was not activated by registering or by
    // an earlier case. Item 101 has no code or name to report, yet its page is shown and the main
    // window is told.
    EXPECT_EQ(plugins[i]->content.activated, 1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].message, 2305u);
    EXPECT_EQ(Messages()[0].wParam, 0x0919963Cu);
  }
}

TEST_F(SideBarClickTest, ChatEntryShowsTheEmptyChatPageWithoutChats) {
  Register({101});
  UsageNames();
  IListItemBase* chat = nullptr;
  Ui([&] {
    chat = bar_->AddChatItem(0);
    chat->SetVisible(true, true);
  });
  EXPECT_TRUE(kelui::SelectByUser(bar_, chat));
  EXPECT_EQ(UsageNames(), (std::vector<std::string>{"MainDlg_Chat_Tab"}));
  EXPECT_TRUE(StatisticsCodes().empty());
  Ui([&] {
    EXPECT_EQ(sidedock::ContentManager().CurrentPage(), sidedock::ContentManager().EmptyChatPage());
  });
  // Unlike the tabs above, selecting the chat entry here sends the main window nothing, and it
  // reports a usage name without a statistics code.
  EXPECT_TRUE(Messages().empty());
}

// A chat page beside the recent-contact list.
class FakeChatPage : public FakeContentPlugin {
 public:
  FakeChatPage() : FakeContentPlugin(9001, L"chat@test", nullptr) {}
  // The placement is what sets this page apart from an ordinary content plug-in.
  int GetPlacement() override { return kel::kPlacementChat; }
};

TEST_F(SideBarClickTest, ChatEntryShowsTheNewestChatPageAndTellsIt) {
  Register({101});
  FakeChatPage chat;
  IListItemBase* chatEntry = nullptr;
  Ui([&] {
    chatEntry = bar_->AddChatItem(0);
    chatEntry->SetVisible(true, true);
    sidedock::ContentManager().ActivatePlugin(&chat);
    // Another page is put in front of the chat, so that finding the chat current afterwards proves
    // that the click brought it back.
    sidedock::ContentManager().ActivatePlugin(Manager().FindPluginById(101)->GetContentPlugin());
  });
  // Drops the notices that the activations above may have left.
  chat.notified.clear();
  EXPECT_TRUE(kelui::SelectByUser(bar_, chatEntry));
  Ui([&] { EXPECT_EQ(sidedock::ContentManager().CurrentPage(), &chat); });
  // Must stop the test when nothing came, as back() on an empty vector is undefined. Only the last
  // notice matters; others may come before it.
  ASSERT_FALSE(chat.notified.empty());
  EXPECT_EQ(chat.notified.back(), kel::kNotifyChatEntryClicked);
}

TEST_F(SideBarClickTest, ChatEntryAndItemNoticesGoToTheMainWindow) {
  Register({101});
  IListItemBase* chat = nullptr;
  IListItemBase* item = Item(bar_, 101);
  Ui([&] { chat = bar_->AddChatItem(0); });
  kelui::RaiseNotify(bar_, UI::UI_LSN_ITEM_DBLCLICK, reinterpret_cast<WPARAM>(chat), 0);
  kelui::RaiseNotify(bar_, UI::UI_LSN_ITEM_DBLCLICK, reinterpret_cast<WPARAM>(item), 0);
  kelui::RaiseNotify(bar_, UI::UI_LSN_ITEM_RBUTTONUP, reinterpret_cast<WPARAM>(item), 0);
  // Three notices give two messages: one for the two double clicks together, then the right click,
  // which carries the item's pointer in lParam.
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0].wParam, 0x0919963Eu);
  EXPECT_EQ(Messages()[1].wParam, 0x0919963Du);
  EXPECT_EQ(Messages()[1].lParamWord, reinterpret_cast<intptr_t>(item));
}

TEST_F(SideBarClickTest, NoticesOfOtherObjectsAreLeftAlone) {
  Register({kContactsId});
  UsageNames();
  UI::IObject* other = nullptr;
  Ui([&] {
    other = kelui::WindowRoot(main_)->FindDecendantUIObject(L"RecentContactList");
    // Sends the other object's notices to the bar's own handler, which therefore has to look at
    // the sender. The item passed below is the real contacts item, so a handler that did not look
    // would report "MainDlg_Contact_Tab".
    other->SetNotify(bar_->GetNotify(), 0);
  });
  EXPECT_EQ(kelui::RaiseNotify(other, UI::UI_LCN_SELCHANGED, 0,
                               reinterpret_cast<LPARAM>(Item(bar_, kContactsId))),
            0);
  EXPECT_TRUE(UsageNames().empty());
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace sidebar_test
