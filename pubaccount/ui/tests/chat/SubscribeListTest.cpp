// The subscription list: rows of subscription accounts with the time and text of their
// last message, the latest activity first; dialog summaries counting unread messages
// (not for the chat open now); the unread total on the recent list's subscription item;
// choosing a row opens its chat.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ChatFixture.h"
#include "pubaccount/public/IAgorixUISide.h"
#include "pubaccount/ui/AgorixUiSupport.h"
#include "pubaccount/ui/CSubscribeListPanel.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/TextConv.h"
#include "views/PubChatView.h"
#include "widgetry/RcsSubscriptionsMsgList.h"

namespace {

using agorix_chat_test::ChatFixture;

PubMsgViewRecord Message(const std::string& account,
                         const std::wstring& time,
                         const std::wstring& body,
                         const std::wstring& mediaType,
                         const std::wstring& name = L"订阅号") {
  PubMsgViewRecord record;
  record.accountId = kel::KelString::FromUTF8(account.c_str());
  record.timeText = time;
  record.body = body;
  record.mediaType = mediaType;
  record.displayName = name;
  return record;
}

agorix::KelRecvDialogSummary Summary(const std::string& account, int count) {
  agorix::KelRecvDialogSummary summary;
  summary.userId = kel::KelString::FromUTF8(account.c_str());
  summary.displayName = L"摘要号";
  summary.readableCount = count;
  return summary;
}

class SubscribeListTest : public ChatFixture {
 protected:
  void SetUp() override {
    ChatFixture::SetUp();
    if (HasFatalFailure())
      return;
    OnUi([&] { today_ = Utf8ToWide(agorix::ServerLocalDateText().c_str()); });
    ASSERT_FALSE(today_.empty());
  }
  void TearDown() override {
    OnUi([&] { panel_.reset(); });
    ChatFixture::TearDown();
  }

  // A panel of the test's own under the chat container.
  void LoadPanel() {
    OnUi([&] {
      panel_ = std::make_unique<CSubscribeListPanel>();
      ASSERT_NE(panel_->Load(ChatHolder()), nullptr);
    });
  }
  UI::IRcsSubscriptionsMsgList* List() {
    UI::IObject* root = panel_ ? panel_->Root() : nullptr;
    return UI::QueryUIInterface<UI::IRcsSubscriptionsMsgList>(
        root ? kelui::FindObject(root, L"RcsSubscriptionsMsgList") : nullptr);
  }
  void Add(const PubMsgViewRecord& record) {
    OnUi([&] { panel_->AddMessageRow(record); });
  }
  void Summarise(const agorix::KelRecvDialogSummary& summary) {
    OnUi([&] { panel_->RecvDialogSummary(summary); });
  }
  // The rows in list order.
  std::vector<kelui::ItemInfo> Rows() {
    std::vector<kelui::ItemInfo> rows;
    for (UI::IListItemBase* item : kelui::Items(List())) {
      kelui::ItemInfo info;
      EXPECT_TRUE(kelui::ReadItem(item, &info));
      rows.push_back(info);
    }
    return rows;
  }
  std::vector<std::string> Order() {
    std::vector<std::string> ids;
    for (const kelui::ItemInfo& row : Rows())
      ids.push_back(row.bizId);
    return ids;
  }
  kelui::ItemInfo Row(const std::string& account) {
    for (const kelui::ItemInfo& row : Rows()) {
      if (row.bizId == account)
        return row;
    }
    ADD_FAILURE() << "no row " << account;
    return kelui::ItemInfo();
  }

  std::wstring today_;
  std::unique_ptr<CSubscribeListPanel> panel_;
};

// The time shown is the date part for another day and the clock part for today; a time
// without a blank has no date; the text is the body for "text/plain", a notice for
// anything else, nothing without a body.
TEST_F(SubscribeListTest, ARowShowsTheTimeAndTextOfTheLastMessage) {
  struct Case {
    const char* account;
    std::wstring time;
    std::wstring body;
    std::wstring mediaType;
    std::wstring shownTime;
    std::wstring shownText;
  };
  const std::vector<Case> cases = {
      {"30001", today_ + L" 09:30", L"早上好", L"text/plain", L"09:30", L"早上好"},
      {"30002", L"2020-01-02 09:30", L"<msg>图片</msg>", L"image/jpeg", L"2020-01-02",
       L"收到一条消息"},
      {"30003", L"2020-01-02 09:30", L"正文", L"", L"2020-01-02", L"收到一条消息"},
      {"30004", L"", L"", L"text/plain", L"", L""},
      {"30005", L"12:30", L"x", L"text/plain", L"", L"x"},
      {"30006", L" 08:00", L"<a&b>", L"text/plain", L"", L"<a&b>"},
  };
  LoadPanel();
  ASSERT_NE(List(), nullptr);
  for (const Case& c : cases)
    Add(Message(c.account, c.time, c.body, c.mediaType, L"名<字>&"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    const kelui::ItemInfo row = Row(c.account);
    EXPECT_EQ(row.time, c.shownTime);
    EXPECT_EQ(row.lastMsg, c.shownText);
    EXPECT_EQ(row.title, L"名<字>&");
    EXPECT_EQ(row.unreadCount, 0);
  }
}

TEST_F(SubscribeListTest, TheLatestNewRowComesFirstAndAnUpdateKeepsItsPlace) {
  LoadPanel();
  for (const char* account : {"1", "2", "3"})
    Add(Message(account, today_ + L" 10:00", L"a", L"text/plain"));
  EXPECT_EQ(Order(), (std::vector<std::string>{"3", "2", "1"}));
  const int sortOfOne = Row("1").sortValue;

  Add(Message("1", L"2021-03-04 11:00", L"新消息", L"text/plain", L"别的名字"));
  EXPECT_EQ(Order(), (std::vector<std::string>{"3", "2", "1"}));
  const kelui::ItemInfo one = Row("1");
  EXPECT_EQ(one.sortValue, sortOfOne);
  EXPECT_EQ(one.time, L"2021-03-04");
  EXPECT_EQ(one.lastMsg, L"新消息");
  EXPECT_EQ(one.title, L"订阅号");  // the title stays the row's
  // An empty account id makes no row.
  Add(Message("", today_ + L" 10:00", L"a", L"text/plain"));
  EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(SubscribeListTest, ANewRowTakesTheCachedPortraitOfTheAccount) {
  kelhost::SetKnownPortrait("40001", 48, 48);
  LoadPanel();
  kelhost::TakePortraitLookups();
  Add(Message("40001", L"", L"", L""));
  const std::vector<kelhost::PortraitLookup> lookups = kelhost::TakePortraitLookups();
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].id, "40001");
  EXPECT_EQ(lookups[0].crc, "0");
  EXPECT_EQ(lookups[0].type, 2);
  EXPECT_TRUE(lookups[0].known);
  EXPECT_NE(Row("40001").portrait, nullptr);
}

TEST_F(SubscribeListTest, DialogSummariesCountUnreadMessagesAndBringTheRowFirst) {
  LoadPanel();
  Add(Message("1", today_ + L" 10:00", L"a", L"text/plain"));
  Add(Message("2", today_ + L" 10:00", L"a", L"text/plain"));

  Summarise(Summary("1", 0));  // nothing unread: nothing changes
  EXPECT_EQ(Order(), (std::vector<std::string>{"2", "1"}));
  Summarise(Summary("1", 2));
  Summarise(Summary("1", 3));
  EXPECT_EQ(Order(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Row("1").unreadCount, 5);
  EXPECT_EQ(Row("1").lastMsg, L"a");

  // An account without a row gets one: its name, no time, no text, no count.
  Summarise(Summary("3", 4));
  EXPECT_EQ(Order(), (std::vector<std::string>{"3", "1", "2"}));
  const kelui::ItemInfo three = Row("3");
  EXPECT_EQ(three.title, L"摘要号");
  EXPECT_EQ(three.time, L"");
  EXPECT_EQ(three.lastMsg, L"");
  EXPECT_EQ(three.unreadCount, 0);
  OnUi([&] { EXPECT_EQ(List()->GetUnreadTotal(), 5); });

  OnUi([&] {
    EXPECT_TRUE(panel_->HasRow("3"));
    EXPECT_FALSE(panel_->HasRow("4"));
    panel_->ClearUnread("1");
    panel_->ClearUnread("4");
  });
  EXPECT_EQ(Row("1").unreadCount, 0);
}

// A new row of a summary shows the account's logo file when it is a picture, else the
// cached portrait.
TEST_F(SubscribeListTest, ASummaryRowShowsTheLogoFileWhenThereIsOne) {
  IKelContactInfo* owner = agorix::FriendListData()->GetOwnerInfo();
  ASSERT_NE(owner, nullptr);
  const std::string ownerId = owner->GetUserId();
  const std::string logoOf50001 =
      WideToUtf8((agorix::GetAgorixAccountFolder(ownerId, "50001") + L"50001.jpg").c_str());
  const std::string logoOf50002 =
      WideToUtf8((agorix::GetAgorixAccountFolder(ownerId, "50002") + L"50002.jpg").c_str());
  ASSERT_FALSE(logoOf50001.empty());
  std::filesystem::create_directories(std::filesystem::path(logoOf50001).parent_path());
  std::filesystem::copy_file(std::string(KEL_BIN_DIR) + "/#TestImage/Portraits/V5AgorixDefault.png",
                             logoOf50001);
  std::filesystem::create_directories(logoOf50002);  // a folder, no picture

  LoadPanel();
  kelhost::TakePortraitLookups();
  Summarise(Summary("50001@pa.example", 1));
  EXPECT_TRUE(kelhost::TakePortraitLookups().empty());
  EXPECT_NE(Row("50001@pa.example").portrait, nullptr);

  Summarise(Summary("50002", 1));
  Summarise(Summary("../50003", 1));  // no cache file can have that name
  const std::vector<kelhost::PortraitLookup> lookups = kelhost::TakePortraitLookups();
  ASSERT_EQ(lookups.size(), 2u);
  EXPECT_EQ(lookups[0].id, "50002");
  EXPECT_EQ(lookups[1].id, "../50003");
}

// The subscription item of the recent list shows the list's unread total; when the
// recent list destroys that item, later counts go to the item there is then (none, or
// a new one) and never to the destroyed one.
TEST_F(SubscribeListTest, TheSubscriptionItemShowsTheUnreadTotal) {
  UI::IRecentContactItem* item = nullptr;
  OnUi([&] { item = Recent()->AddAgorixSubscribeItem(); });
  ASSERT_NE(item, nullptr);
  LoadPanel();
  Summarise(Summary("1", 2));
  Summarise(Summary("2", 1));
  Summarise(Summary("2", 1));
  OnUi([&] { EXPECT_EQ(item->GetUnreadCount(), 1); });
  Summarise(Summary("1", 3));
  OnUi([&] {
    EXPECT_EQ(item->GetUnreadCount(), 4);
    panel_->ClearUnread("1");
    EXPECT_EQ(item->GetUnreadCount(), 1);
    Recent()->RemoveItem(item, 0);
  });
  Summarise(Summary("2", 5));  // no item: counted in the list only
  OnUi([&] {
    EXPECT_EQ(List()->GetUnreadTotal(), 6);
    item = Recent()->AddAgorixSubscribeItem();
  });
  Summarise(Summary("2", 1));
  OnUi([&] { EXPECT_EQ(item->GetUnreadCount(), 7); });
}

// A summary of the subscription chat open now changes nothing; choosing a row clears
// its count, opens its chat and records the choice.
TEST_F(SubscribeListTest, TheOpenSubscriptionChatIsNotCounted) {
  AddAccount("60001", "订阅甲", "6");
  AddAccount("60002", "订阅乙", "6");
  OnUi([&] {
    AgorixUI::Instance().OpenSubscribeChatDlg(L"60001", L"订阅甲");
    AgorixUI::Instance().OpenSubscribeChatDlg(L"60002", L"订阅乙");
  });
  CSubscribeListPanel* panel = nullptr;
  OnUi([&] { panel = AgorixUI::Instance().SubscriptionPanel(); });
  ASSERT_NE(panel, nullptr);
  OnUi([&] {
    EXPECT_EQ(AgorixUI::Instance().CurrentSubscriptionChatId(), "60002");
    panel->RecvDialogSummary(Summary("60002", 3));
    panel->RecvDialogSummary(Summary("60001", 2));
  });
  auto* list = UI::QueryUIInterface<UI::IRcsSubscriptionsMsgList>(
      kelui::FindObject(panel->Root(), L"RcsSubscriptionsMsgList"));
  ASSERT_NE(list, nullptr);
  UI::IRcsSubscriptionsMsgListItem* first = nullptr;
  OnUi([&] {
    EXPECT_EQ(list->Find("60002")->GetUnreadCount(), 0);
    first = list->Find("60001");
    EXPECT_EQ(first->GetUnreadCount(), 2);
  });
  kelhost::TakeMetricboxEvents();
  kelhost::TakeUsageCounts();

  ASSERT_TRUE(kelui::SelectByUser(list, first));
  ASSERT_TRUE(kelui::ClickItem(list, first));
  kelhost::WaitIdle();
  OnUi([&] {
    EXPECT_EQ(list->Find("60001")->GetUnreadCount(), 0);
    EXPECT_EQ(AgorixUI::Instance().CurrentSubscriptionChatId(), "60001");
  });
  const std::vector<kelhost::MetricboxEvent> events = kelhost::TakeMetricboxEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().code, 0x0A010004);
  EXPECT_EQ(events.back().text, "\"公众号ID\":\"60001\"");
  const std::vector<std::string> usage = kelhost::TakeUsageCounts();
  EXPECT_NE(
      std::find(usage.begin(), usage.end(), "ConversationTab_SubscriptionNumber_ChoosePublicSign"),
      usage.end());
}

}  // namespace
