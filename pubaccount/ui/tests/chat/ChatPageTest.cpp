// A public account's chat page: the content plug-in bound to its recent-contact item
// (answers, references, one page however often it is asked, going away with its item)
// and the page itself (the chat view embedded, the last messages loaded only for a new
// view, the menus asked for, the subscription accounts' way back, the page's buttons).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ChatFixture.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "pubaccount/ui/AgorixUiSupport.h"
#include "pubaccount/ui/CAgorixRecentChatPanel.h"
#include "pubaccount/ui/CPubChatContentPlugin.h"
#include "views/PubChatView.h"
#include "widgetry/Button.h"
#include "widgetry/Edit.h"

namespace {

using agorix_chat_test::ChatFixture;

constexpr int64_t kItemId = 10086;
constexpr char kAccount[] = "10086";

class ChatPageTest : public ChatFixture {
 protected:
  void TearDown() override {
    // Pages still bound to items go with them.
    ChatFixture::TearDown();
  }

  // A recent-contact item for the account.
  UI::IRecentContactItem* AddItem(int64_t id) {
    UI::IRecentContactItem* item = nullptr;
    OnUi([&] {
      UI::RecentContactItemInfo info;
      info.title = L"公众号";
      item = dynamic_cast<UI::IRecentContactItem*>(Recent()->Add(id, &info, 0));
    });
    EXPECT_NE(item, nullptr);
    return item;
  }

  // The page plug-in bound to its item as the UI publisher binds it: registered with the
  // content manager, the item's data, one more reference, the item's destroy callback.
  CPubChatContentPlugin* BindPage(UI::IRecentContactItem* item) {
    CPubChatContentPlugin* page = nullptr;
    OnUi([&] {
      page = new CPubChatContentPlugin(item);
      platform_.manager.RegisterPlugin(page);
      item->SetData(page);
      page->AddRef();
      item->SetPItemDestroyCallback(page);
    });
    return page;
  }

  // The page of an account opened as the UI publisher opens it.
  CPubChatContentPlugin* OpenPage(const std::string& account, int64_t itemId) {
    UI::IRecentContactItem* item = AddItem(itemId);
    CPubChatContentPlugin* page = BindPage(item);
    OnUi([&] {
      page->SetAccount(account, "");
      page->Activate();
    });
    return page;
  }

  UI::IObject* Control(CPubChatContentPlugin* page, const wchar_t* name) {
    UI::IObject* found = nullptr;
    OnUi([&] {
      UI::IObject* root = page->Panel() ? page->Panel()->Root() : nullptr;
      found = root ? root->FindDecendantUIObject(name) : nullptr;
    });
    return found;
  }
  UI::IObject* InfoControl(CPubChatContentPlugin* page, const wchar_t* name) {
    UI::IObject* info = Control(page, L"PanelInfo");
    UI::IObject* found = nullptr;
    OnUi([&] { found = info ? info->FindDecendantUIObject(name) : nullptr; });
    return found;
  }
  void Click(UI::IObject* object) {
    ASSERT_NE(object, nullptr);
    kelui::Click(object);
    kelhost::WaitIdle();
  }
  // The window the page's placeholder holds.
  HWND HeldWindow(CPubChatContentPlugin* page) {
    return Read(Control(page, L"ChatDlgPlaceholder")).hostWindow;
  }

  static bool LogHas(const std::vector<kelhost::LogLine>& lines, const std::string& text) {
    for (const kelhost::LogLine& line : lines) {
      if (line.text.find(text) != std::string::npos)
        return true;
    }
    return false;
  }
};

TEST_F(ChatPageTest, AnswersAsTheChatPageOfItsItem) {
  UI::IRecentContactItem* item = AddItem(kItemId);
  OnUi([&] {
    CPubChatContentPlugin page(item);
    EXPECT_EQ(page.GetPluginKind(), 0);
    EXPECT_EQ(page.GetId(), 0);
    page.SetId(42);
    EXPECT_EQ(page.GetId(), 0);
    EXPECT_STREQ(page.GetKey(), L"");
    EXPECT_STREQ(page.GetTitle(), L"");
    EXPECT_EQ(page.GetContentType(), kel::kContentTypeDirectUi);
    EXPECT_EQ(page.GetPlacement(), kel::kPlacementChat);
    EXPECT_EQ(page.GetLeftSidePlugin(), nullptr);
    EXPECT_EQ(page.Notify(0x09AA645F, 0, 0), reinterpret_cast<intptr_t>(item));
    EXPECT_EQ(page.Notify(0x09AA6460, 0, 0), 0);
    EXPECT_EQ(page.CreateContent(nullptr), nullptr);
    EXPECT_EQ(page.Panel(), nullptr);
    // Without a page UnInitialize has nothing to close.
    page.UnInitialize();
  });
  EXPECT_TRUE(ViewCommands().empty());
}

TEST_F(ChatPageTest, CountsReferencesAndGoesAtZero) {
  kelhost::TakeLogLines();
  OnUi([&] {
    auto* page = new CPubChatContentPlugin(nullptr);
    EXPECT_EQ(page->AddRef(), 1);
    EXPECT_EQ(page->AddRef(), 2);
    EXPECT_EQ(page->Release(), 1);
    EXPECT_EQ(page->Release(), 0);  // deleted (the sanitizers see a leak otherwise)
  });
  const std::vector<kelhost::LogLine> lines = kelhost::TakeLogLines();
  EXPECT_TRUE(LogHas(lines, "[插件管理]--当前构造类为：CPubChatContentPlugin"));
  EXPECT_TRUE(LogHas(lines, "【插件管理】--当前析构类为：CPubChatContentPlugin"));
}

// A page without an item loads but binds to nothing: no menus asked, no chat view.
TEST_F(ChatPageTest, APageWithoutAnItemBindsToNothing) {
  AddAccount(kAccount, "一号", "5");
  OnUi([&] {
    CPubChatContentPlugin page(nullptr);
    page.SetAccount(kAccount, "");
    EXPECT_NE(page.CreateContent(ChatHolder()), nullptr);
    EXPECT_TRUE(page.Panel()->BoundAccountId().empty());
  });
  EXPECT_TRUE(platformServer_.Requests("getpublicmenu").empty());
  EXPECT_TRUE(kelhost::TakeContactHistoryQueries().empty());
  EXPECT_TRUE(ViewCommands().empty());
  EXPECT_TRUE(kelui::Children(ChatHolder()).empty());
}

TEST_F(ChatPageTest, TwoCreateContentCallsMakeOnePage) {
  AddAccount(kAccount, "一号", "5");
  CPubChatContentPlugin* page = BindPage(AddItem(kItemId));
  UI::IObject* first = nullptr;
  UI::IObject* second = nullptr;
  CAgorixRecentChatPanel* panel = nullptr;
  OnUi([&] {
    page->SetAccount(kAccount, "");
    first = page->CreateContent(ChatHolder());
    panel = page->Panel();
    second = page->CreateContent(ChatHolder());
  });
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  OnUi([&] { EXPECT_EQ(page->Panel(), panel); });
  EXPECT_EQ(kelui::Children(ChatHolder()).size(), 1u);
  // Loaded and bound once: one menu request, one history load, one window request.
  EXPECT_EQ(platformServer_.Requests("getpublicmenu").size(), 1u);
  EXPECT_EQ(kelhost::TakeContactHistoryQueries().size(), 1u);
  EXPECT_EQ(ViewCommands(), (std::vector<std::string>{"10086 541"}));
}

// A new chat view is given the account's last 20 messages before the page takes its
// window; the menus are asked for with the fixed update time.
TEST_F(ChatPageTest, OpeningEmbedsANewChatViewWithItsLastMessages) {
  AddAccount(kAccount, "一号", "5");
  CPubChatContentPlugin* page = OpenPage(kAccount, kItemId);
  const std::vector<kelhost::ContactHistoryQuery> queries = kelhost::TakeContactHistoryQueries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].peer, kAccount);
  EXPECT_EQ(queries[0].count, 20);
  const auto menus = platformServer_.Requests("getpublicmenu");
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].Field("pa_uuid"), kAccount);
  EXPECT_EQ(menus[0].Field("updatetime"), "2014-09-26T11:21:00+08:00");

  EXPECT_EQ(kelhost::PubChatViewKeys(), (std::vector<std::string>{kAccount}));
  EXPECT_EQ(ViewCommands(), (std::vector<std::string>{"10086 541"}));
  ASSERT_NE(kelhost::PubChatViewWindow(kAccount), nullptr);
  EXPECT_EQ(HeldWindow(page), kelhost::PubChatViewWindow(kAccount));
  EXPECT_TRUE(Read(Control(page, L"PanelChat")).visible);
  OnUi([&] { EXPECT_EQ(platform_.manager.CurrentPage(), page); });

  // Activated again: the window is embedded again, nothing loaded or asked again.
  const int updates = Read(Control(page, L"ChatDlgPlaceholder")).updateCount;
  OnUi([&] { page->Activate(); });
  EXPECT_GT(Read(Control(page, L"ChatDlgPlaceholder")).updateCount, updates);
  EXPECT_TRUE(kelhost::TakeContactHistoryQueries().empty());
  EXPECT_TRUE(ViewCommands().empty());
  EXPECT_EQ(platformServer_.Requests("getpublicmenu").size(), 1u);
}

TEST_F(ChatPageTest, AChatViewThatExistsIsEmbeddedWithoutLoadingAgain) {
  AddAccount(kAccount, "一号", "5");
  OnUi([&] {
    IBizUiRouter* view = nullptr;
    const KelComponentKey key = agorix::ChatViewKey(kAccount);
    ASSERT_EQ(agorix::UiComponentManager()->CreateComponent(kPubChatViewType, &key, &view), 0);
  });
  CPubChatContentPlugin* page = OpenPage(kAccount, kItemId);
  EXPECT_TRUE(kelhost::TakeContactHistoryQueries().empty());
  EXPECT_EQ(ViewCommands(), (std::vector<std::string>{"10086 541"}));
  EXPECT_EQ(HeldWindow(page), kelhost::PubChatViewWindow(kAccount));
  EXPECT_EQ(kelhost::PubChatViewKeys().size(), 1u);
}

// Only subscription accounts keep "Btn_Close" (back to the subscription list); the
// link shows the contact's display name; an account the host does not know loads the
// page without either.
TEST_F(ChatPageTest, TheHeaderFollowsTheHostContact) {
  struct Case {
    const char* account;
    const char* name;  // null: no host contact
    const char* kind;
    bool closeShown;
    const wchar_t* link;
  };
  const Case cases[] = {
      {"20001", "订阅一号", "6", true, L"订阅一号"},
      {"20002", "服务<号>&", "5", false, L"服务<号>&"},
      {"20003", "", "", false, L""},
      {"20004", nullptr, nullptr, true, L""},
  };
  int64_t itemId = 20001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    if (c.name)
      AddAccount(c.account, c.name, c.kind);
    CPubChatContentPlugin* page = OpenPage(c.account, itemId++);
    ASSERT_NE(Control(page, L"PanelChat"), nullptr);
    EXPECT_EQ(Read(Control(page, L"Btn_Close")).selfVisible, c.closeShown);
    OnUi([&] {
      auto* link = UI::QueryUIInterface<UI::IButton>(Control(page, L"Link_ShowPubInfo"));
      ASSERT_NE(link, nullptr);
      EXPECT_STREQ(link->GetText(), c.link);
    });
  }
}

TEST_F(ChatPageTest, ThePageButtonsShowTheChatTheDetailsOrTheSubscriptionList) {
  AddAccount(kAccount, "订阅一号", "6");
  CPubChatContentPlugin* page = OpenPage(kAccount, kItemId);
  kelhost::TakeMetricboxEvents();
  kelhost::TakeUsageCounts();

  // The link shows the details page of the page's account (host contact first).
  Click(Control(page, L"Link_ShowPubInfo"));
  EXPECT_TRUE(Read(Control(page, L"PanelInfo")).selfVisible);
  OnUi([&] {
    auto* name = UI::QueryUIInterface<UI::IEdit>(InfoControl(page, L"edit_agorix_name"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->GetText(), L"订阅一号");
  });
  std::vector<kelhost::MetricboxEvent> events = kelhost::TakeMetricboxEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().code, 0x0A020007);
  EXPECT_EQ(kelhost::TakeUsageCounts(),
            (std::vector<std::string>{"PublicSign_SessionWindow_ClickPublicSignName"}));

  // The details page's chat and close buttons go back to the chat, with statistics.
  for (const wchar_t* button : {L"btn_gotochat", L"btn_close"}) {
    SCOPED_TRACE(button == std::wstring(L"btn_close") ? "btn_close" : "btn_gotochat");
    OnUi([&] { Control(page, L"PanelChat")->SetVisible(false, false); });
    Click(InfoControl(page, button));
    EXPECT_TRUE(Read(Control(page, L"PanelChat")).selfVisible);
    events = kelhost::TakeMetricboxEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].operation, "RecordEvent");
    EXPECT_EQ(events[0].code, 0x0A030020);
    EXPECT_EQ(events[0].text, "\"公众号ID\":\"10086\"");
    EXPECT_EQ(kelhost::TakeUsageCounts(),
              (std::vector<std::string>{"PublicSign_DataPage_EnterPublicSign"}));
  }

  // "Btn_Close" goes back to the subscription list.
  Click(Control(page, L"Btn_Close"));
  OnUi([&] {
    EXPECT_EQ(platform_.manager.CurrentPage(), &SubscribeMainContentPlugin::Instance());
    EXPECT_TRUE(AgorixUI::Instance().CurrentSubscriptionChatId().empty());
  });
}

TEST_F(ChatPageTest, AccountDetailsFillThePageDetails) {
  AddAccount(kAccount, "一号", "5");
  CPubChatContentPlugin* page = OpenPage(kAccount, kItemId);
  OnUi([&] {
    agorix::IKelBizPubDetailInfo record;
    record.name = L"新名字";
    record.paUuid = L"10086@pa.example";
    page->Panel()->FillDetails(record);
  });
  OnUi([&] {
    auto* id = UI::QueryUIInterface<UI::IEdit>(InfoControl(page, L"edit_agorix_id"));
    auto* name = UI::QueryUIInterface<UI::IEdit>(InfoControl(page, L"edit_agorix_name"));
    ASSERT_TRUE(id && name);
    EXPECT_STREQ(id->GetText(), L"公众号：10086");
    EXPECT_STREQ(name->GetText(), L"新名字");
  });
}

// Closing the page tells the chat view (command 210, the normalised id), lets its window
// go and deletes the page; a second UnInitialize has nothing left to do.
TEST_F(ChatPageTest, UnInitializeClosesTheChat) {
  AddAccount(kAccount, "一号", "5");
  CPubChatContentPlugin* page = OpenPage(kAccount, kItemId);
  ASSERT_NE(HeldWindow(page), nullptr);
  ViewCommands();
  OnUi([&] { page->UnInitialize(); });
  EXPECT_EQ(ViewCommands(), (std::vector<std::string>{"10086 210"}));
  OnUi([&] { EXPECT_EQ(page->Panel(), nullptr); });
  EXPECT_TRUE(kelui::Children(ChatHolder()).empty());
  OnUi([&] { page->UnInitialize(); });
  EXPECT_TRUE(ViewCommands().empty());
}

// Destroying the item of an open chat closes the page, tells the chat view and deletes
// page and plug-in whatever the references it still had.
TEST_F(ChatPageTest, DeletingTheItemOfAnOpenChatTakesThePageAway) {
  AddAccount(kAccount, "一号", "5");
  CPubChatContentPlugin* page = OpenPage(kAccount, kItemId);
  kel::IMainContentPlugin* asContent = page;
  ViewCommands();
  kelhost::TakeLogLines();
  OnUi([&] {
    UI::IRecentContactItem* item = Recent()->FindRecentContactItem(kItemId);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetData(), page);
    Recent()->RemoveItem(item, 0);
  });
  EXPECT_EQ(ViewCommands(), (std::vector<std::string>{"10086 210"}));
  EXPECT_TRUE(kelui::Children(ChatHolder()).empty());
  EXPECT_TRUE(LogHas(kelhost::TakeLogLines(), "当前析构类为：CPubChatContentPlugin"));
  OnUi([&] {
    EXPECT_NE(platform_.manager.CurrentPage(), asContent);
    EXPECT_EQ(platform_.manager.FindLastChatPage(), nullptr);
    // No longer registered: taking it out finds nothing.
    EXPECT_FALSE(platform_.manager.RemovePlugin(asContent));
  });
}

}  // namespace
