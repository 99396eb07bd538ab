// The public-account UI publisher inside a host stand-in: the contacts-tab item, the
// subscription page and its recent-list item, the chat pages of recent-contact items,
// the chat-view commands, what goes to the biz and the statistics.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "UiFixture.h"
#include "platform/hostlibs/alertwin/control/AlertwinControl.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "pubaccount/ui/AgorixUiSupport.h"
#include "pubaccount/ui/CAgorixListPanel.h"
#include "pubaccount/ui/CPubChatContentPlugin.h"
#include "pubaccount/ui/CSubscribeListPanel.h"
#include "toolkit/KelFunctionalRunnable.h"

namespace agorix_ui_test {
namespace {

using agorix::KelPublicMsgStruct;

// The id SetUp gives the subscription page plug-in and SubscriptionRegistered looks up. It has to
// differ from 0, the id under which the page replacement test finds the chat page.
constexpr int kSubscriptionPageId = 77;

// Builds a message in which the account and its kind vary and the rest is fixed, so tests can
// compare against literals. The numbers 3, 2 and 1 differ from each other, so a mix-up between
// these three fields on the way to the chat view shows.
KelPublicMsgStruct Message(const std::string& accountId, const std::string& kind) {
  KelPublicMsgStruct message;
  message.body = kel::KelString::FromUTF8("早上好");
  message.timeText = L"2026-12-18 08:00";
  message.mediaType = L"text/plain";
  message.accountId = kel::KelString::FromUTF8(accountId.c_str());
  message.msgUuid = L"u-1";
  message.displayName = kel::KelString::FromUTF8("新闻早知道");
  message.accountKind = kel::KelString::FromUTF8(kind.c_str());
  message.activeStatus = 3;
  message.receivedDirection = 2;
  message.isPicText = 1;
  return message;
}

// Loads the message-box library once, on the first call, and keeps the result for the whole
// process; a failed load is kept as null too. The library handle is not closed here, so the
// returned pointer stays usable in later tests. Callers have to check for null.
kelalertwin::AlertwinControl* Alertwin() {
  static kelalertwin::AlertwinControl* control = [] {
    void* library = dlopen(KEL_BIN_DIR "/UI/Default/libAlertwin.so", RTLD_NOW | RTLD_LOCAL);
    auto entry =
        library
            ? reinterpret_cast<PFN_AlertwinStandInControl>(dlsym(library, "AlertwinStandInControl"))
            : nullptr;
    return entry ? entry() : nullptr;
  }();
  return control;
}

// The text at a byte offset of a message-box request.
std::string RequestText(const std::vector<uint8_t>& request, size_t offset, size_t size) {
  // A request too short for the whole field gives an empty text instead of a read past its end:
  // offset 4 with size 256 needs at least 260 bytes.
  if (request.size() < offset + size)
    return std::string();
  const char* text = reinterpret_cast<const char*>(request.data() + offset);
  // The text ends at its first zero byte or, if the field is full and has none, at the field's
  // size.
  return std::string(text, strnlen(text, size));
}

// Adds the subscription page's id and shorthands for the publisher, its chat pages and the
// recorded traffic to the shared fixture. Calls that touch the publisher's panels go through OnUi,
// because those live on queue 1.
class AgorixUITest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // A failed ASSERT in the base SetUp leaves just that function, so the failure has to be
    // checked again here before the UI is used.
    if (HasFatalFailure())
      return;
    OnUi([] { SubscribeMainContentPlugin::Instance().SetId(kSubscriptionPageId); });
  }

  AgorixUI& Ui() { return AgorixUI::Instance(); }
  // Asks the platform's manager and not the plug-in itself, so it tells whether the registration
  // arrived. It reads from the test thread: call it after OnUi, which returns once the queues are
  // idle.
  bool SubscriptionRegistered() {
    return platform_.manager.FindPluginById(kSubscriptionPageId) != nullptr;
  }
  // A recent-contact item for an account, with its chat page plug-in.
  UI::IRecentContactItem* AddChatItem(int64_t id) {
    // Stays null if the added item isn't a recent-contact item. The list holds the item, so the
    // returned pointer must not be used after RemoveItem.
    UI::IRecentContactItem* item = nullptr;
    OnUi([&] {
      item = dynamic_cast<UI::IRecentContactItem*>(Recent()->Add(id, nullptr, 0));
      Ui().CreateChatPage(item);
    });
    return item;
  }
  // Takes the sends out of the recording client, so a second call returns just what was sent in
  // between. An entry reads like "text/commontemplate acc1".
  std::vector<std::string> SentPeers() {
    std::vector<std::string> out;
    for (const Sent& sent : client_.Take())
      out.push_back(sent.contentType + " " + sent.peer);
    return out;
  }
  // The server keeps its requests between calls, unlike the messaging client. A test that wants
  // its own requests has to note the count first and cut off the earlier ones.
  std::vector<std::string> PlatformRequests() {
    std::vector<std::string> out;
    for (const kelstub::PlatformRecordedRequest& request : platformServer_.Requests())
      out.push_back(request.msgname + " " + request.Field("pa_uuid"));
    return out;
  }
};

TEST_F(AgorixUITest, ContactItemDescribesItselfAndStartsTheBizOnceAdded) {
  // The item is fetched on the UI thread but checked outside the lambda, where a failing ASSERT
  // ends the test and not just the lambda.
  IRolodeskPlugin* item = nullptr;
  OnUi([&] { item = Ui().GetContactPlugin(); });
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetId(), 3);
  EXPECT_STREQ(item->GetName(), L"公众号");
  EXPECT_STREQ(item->GetIconName(), L"Rolodesk_icon_agorix");

  // The reply has to be in place before the added notification triggers the query. It holds one
  // account of type 6 and one of type 1; both are expected in the list panel, hence the 2 entries
  // below.
  platformServer_.SetListReply(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><body><generalinfo><msgname>queryusersub"
      "</msgname><timestamp>2026-12-18T01:00:00</timestamp></generalinfo>"
      "<publicaccounts><logo></logo><name>新闻</name><pa_uuid>sip:12590News@pa.example"
      "</pa_uuid><intro>i</intro><accounttype>6</accounttype></publicaccounts>"
      "<publicaccounts><logo></logo><name>银行</name><pa_uuid>sip:12590Bank@pa.example"
      "</pa_uuid><intro>i</intro><accounttype>1</accounttype></publicaccounts></body>");
  // Starts at -1 so that the expected 0 can come from Notify alone. Showing the panel answers 0 as
  // well but must not query the platform.
  intptr_t answer = -1;
  OnUi([&] { answer = item->Notify(kRolodeskNotifyPanelShowing, 0, 0); });
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(platformServer_.Requests("queryusersub").empty());

  OnUi([&] { answer = item->Notify(kRolodeskNotifyAdded, 0, 0); });
  EXPECT_EQ(answer, 0);
  // The list comes over loopback: wait in real time until the panel holds it.
  size_t entries = 0;
  // WaitIdle covers the queues but not an answer still on the network, so the test polls, for at
  // most 10 seconds. On a timeout the entry count below reports the failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (entries < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The panel belongs to queue 1, so its entries are counted there. While it hasn't been made
    // yet, the count is 0 and the loop goes on.
    kelhost::RunOnQueue(
        1, [&] { entries = Ui().ListPanel() ? Ui().ListPanel()->Entries().size() : 0; });
  }
  EXPECT_EQ(entries, 2u);
  EXPECT_EQ(platformServer_.Requests("queryusersub").size(), 1u);
}

// A new message: the chat-view key, whether the subscription page registers, the record
// the chat view gets, and the statistics.
struct NewMessageCase {
  // Becomes the test's name suffix, so it may hold letters and digits but no spaces or
  // punctuation.
  const char* name;
  const char* accountId;
  const char* kind;
  const char* key;
  // True for the cases of kind "6"; kind "1" and an empty kind must leave the subscription page
  // unregistered.
  bool registers;
};

class NewMessageTest : public AgorixUITest, public ::testing::WithParamInterface<NewMessageCase> {};

TEST_P(NewMessageTest, ReachesTheChatViewUnderItsKey) {
  const NewMessageCase& c = GetParam();
  // The view has to exist before the message comes in: without one no command is recorded.
  MakeChatView(c.key);
  OnUi([&] { Ui().RecvNewPubMsg(Message(c.accountId, c.kind)); });

  std::vector<kelhost::PubChatViewCommandRecord> records;
  // ViewCommands empties the host's record and hands the full entries over through the pointer, so
  // the fields are checked on the copy and not by a second call.
  EXPECT_EQ(ViewCommands(&records), std::vector<std::string>{std::string(c.key) + " 216"});
  ASSERT_EQ(records.size(), 1u);
  const PubMsgViewRecord& record = records[0].message;
  EXPECT_EQ(record.body.ToUTF8(), "早上好");
  EXPECT_EQ(record.timeText.ToUTF8(), "2026-12-18 08:00");
  EXPECT_EQ(record.mediaType.ToUTF8(), "text/plain");
  // The record carries the shortened key, not the address the message came with.
  EXPECT_EQ(record.accountId.ToUTF8(), c.key);
  EXPECT_EQ(record.msgUuid.ToUTF8(), "u-1");
  EXPECT_EQ(record.displayName.ToUTF8(), "新闻早知道");
  EXPECT_EQ(record.activeStatus, 3);
  EXPECT_EQ(record.flag, 2);
  EXPECT_EQ(record.direction, 2);
  EXPECT_EQ(record.isPicText, 1);

  EXPECT_EQ(SubscriptionRegistered(), c.registers);
  UI::IRecentContactItem* subscription = nullptr;
  bool hasRow = false;
  // List and panel are read on queue 1. For accounts that don't register there may be no panel, so
  // the pointer is tested before HasRow.
  OnUi([&] {
    subscription = Recent()->GetAgorixSubscribeItem();
    hasRow = Ui().SubscriptionPanel() && Ui().SubscriptionPanel()->HasRow(c.key);
  });
  EXPECT_EQ(subscription != nullptr, c.registers);
  EXPECT_EQ(hasRow, c.registers);
  EXPECT_EQ(Events(),
            std::vector<std::string>{"0A020009 \"公众号ID\":\"" + std::string(c.key) + "\""});
  EXPECT_EQ(kelhost::TakeUsageCounts(), std::vector<std::string>{"ReceivePublicSign_PushMessage"});
}

INSTANTIATE_TEST_SUITE_P(
    Accounts,
    NewMessageTest,
    ::testing::Values(
        NewMessageCase{"SubscriptionAddress", "sip:12590News@pa.example", "6", "news", true},
        NewMessageCase{"SubscriptionWithoutSip", "News@pa.example", "6", "News@pa.example", true},
        NewMessageCase{"ServiceAddress", "sip:12590Bank@pa.example", "1", "bank", false},
        NewMessageCase{"NoKindWithoutSip", "pub:Bank", "", "pub:Bank", false}),
    [](const ::testing::TestParamInfo<NewMessageCase>& info) {
      // Without this function the cases would be numbered; with it a failure names its case.
      return std::string(info.param.name);
    });

TEST_F(AgorixUITest, MessageWithoutChatViewOrHostObjectsIsSkippedQuietly) {
  // No chat view: nothing is sent, the statistics still go out.
  OnUi([&] { Ui().RecvNewPubMsg(Message("sip:12590Bank@pa.example", "1")); });
  // The skipped command must not hold back the statistics: exactly one event is still expected.
  EXPECT_TRUE(ViewCommands().empty());
  EXPECT_EQ(Events().size(), 1u);
  // Without "MainPlatform" the subscription page cannot register and no panel is made.
  kelhost::UnregisterPublisher("MainPlatform");
  OnUi([&] { Ui().RecvNewPubMsg(Message("sip:12590News@pa.example", "6")); });
  EXPECT_FALSE(SubscriptionRegistered());
  // Puts the name back as SetUp left it, since the fixture's TearDown still has to detach the
  // platform.
  kelhost::RegisterPublisher("MainPlatform", nullptr, &platform_);
}

TEST_F(AgorixUITest, MessageForTheSelectedItemClearsItsUnreadInTheHost) {
  UI::IRecentContactItem* item = AddChatItem(10086);
  OnUi([&] { Ui().RecvNewPubMsg(Message("sip:1259010086@pa.example", "1")); });
  // The item isn't selected yet, so its unread count must stay. The call also empties the record,
  // so the check at the end sees the second message alone.
  EXPECT_TRUE(ClearedUnread().empty());
  OnUi([&] {
    Recent()->SelectItem(item, false, false);
    Ui().RecvNewPubMsg(Message("sip:1259010086@pa.example", "1"));
  });
  EXPECT_EQ(ClearedUnread(), std::vector<std::string>{"10086"});
}

struct OpenChatCase {
  const char* name;
  // Whether the item gets a chat page before OpenChatPage is called; without one the call must do
  // nothing.
  bool chatPage;
  // Whether the host's friend list holds the account. It decides about the statistics, not about
  // the messages sent.
  bool hostContact;
};

class OpenChatTest : public AgorixUITest, public ::testing::WithParamInterface<OpenChatCase> {};

// Covers how far opening a chat gets: nothing without a page; the displayed report, the active
// message and the cleared unread count with one; the event and the usage count just when the host
// knows the account as well.
TEST_P(OpenChatTest, SendsReportsAndStatisticsAsFarAsItCan) {
  const OpenChatCase& c = GetParam();
  if (c.hostContact)
    AddAccount("10086", "客服", "1");
  UI::IRecentContactItem* item = nullptr;
  if (c.chatPage) {
    item = AddChatItem(10086);
  } else {
    OnUi([&] { item = dynamic_cast<UI::IRecentContactItem*>(Recent()->Add(10086, nullptr, 0)); });
  }
  ASSERT_NE(item, nullptr);
  // Drops what the setup steps recorded, so the checks below see the effects of OpenChatPage
  // alone.
  Drain();
  platformServer_.Requests();
  std::string current;
  OnUi([&] {
    Ui().OpenChatPage(item, "10086", "1");
    current = Ui().GetCurrentAccountId();
  });
  // Without a page even the current account stays unset. The case ends here, because the checks
  // below read the page.
  if (!c.chatPage) {
    EXPECT_EQ(current, "");
    EXPECT_TRUE(SentPeers().empty());
    EXPECT_TRUE(ClearedUnread().empty());
    EXPECT_TRUE(Events().empty());
    return;
  }
  EXPECT_EQ(current, "10086");
  // The order counts: the displayed report goes out before the active message.
  EXPECT_EQ(SentPeers(), (std::vector<std::string>{"message/displayed-status 10086",
                                                   "text/commontemplate 10086"}));
  EXPECT_EQ(ClearedUnread(), std::vector<std::string>{"10086"});
  std::vector<std::string> expected;
  if (c.hostContact)
    expected.push_back("0A020006 \"公众号ID\":\"10086\",\"公众号类型\":\"1\"");
  EXPECT_EQ(Events(), expected);
  const std::vector<std::string> counts = kelhost::TakeUsageCounts();
  // Counts one name instead of comparing the whole list, so other usage counts don't matter here.
  EXPECT_EQ(std::count(counts.begin(), counts.end(), "ExpandPublicSign_SessionWindow"),
            c.hostContact ? 1 : 0);
  CPubChatContentPlugin* page = nullptr;
  // GetData returns an untyped pointer. The cast holds because CreateChatPage stored the page
  // there.
  OnUi([&] { page = static_cast<CPubChatContentPlugin*>(item->GetData()); });
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->AccountId(), "10086");
  EXPECT_EQ(page->AccountType(), "1");
}

INSTANTIATE_TEST_SUITE_P(Items,
                         OpenChatTest,
                         ::testing::Values(OpenChatCase{"NoChatPage", false, true},
                                           OpenChatCase{"WithContact", true, true},
                                           OpenChatCase{"WithoutContact", true, false}),
                         [](const ::testing::TestParamInfo<OpenChatCase>& info) {
                           return std::string(info.param.name);
                         });

// Follows a chat page through its life: opened, replaced by a second CreateChatPage on the same
// item, and closed when the item is removed.
TEST_F(AgorixUITest, NewChatPageReplacesTheItemsOldOneAndGoesWithTheItem) {
  UI::IRecentContactItem* item = AddChatItem(10086);
  std::string firstAccount;
  std::string secondAccount;
  void* second = nullptr;
  OnUi([&] {
    Ui().OpenChatPage(item, "10086", "1");
    // The account is copied as text while the first page still exists; the next call replaces that
    // page, so its pointer must not be kept.
    firstAccount = static_cast<CPubChatContentPlugin*>(item->GetData())->AccountId();
    Ui().CreateChatPage(item);
    second = item->GetData();
    secondAccount = static_cast<CPubChatContentPlugin*>(second)->AccountId();
  });
  EXPECT_EQ(firstAccount, "10086");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(secondAccount, "") << "a new page, not yet opened";
  // Looks up the id of chat pages. If the old page were still registered, the lookup could return
  // it instead of the new one.
  EXPECT_EQ(platform_.manager.FindPluginById(0), second) << "the old page left the manager";
  OnUi([&] {
    EXPECT_EQ(Ui().LatestChatPage(), second);
    // The item goes: its page is closed and deleted; the details have no page to reach.
    Recent()->RemoveItem(item, 0);
    // The publisher must forget the page together with the item; otherwise the account details
    // that follow would reach a deleted object.
    EXPECT_EQ(Ui().LatestChatPage(), nullptr);
    AgorixAccountDetails details;
    details.name = L"n";
    Ui().OnAccountDetails(details);
  });
  EXPECT_EQ(platform_.manager.FindPluginById(0), nullptr);
  // A null item must be tolerated. There is no expectation: the test passes if the call returns.
  OnUi([&] { Ui().CreateChatPage(nullptr); });
}

// Runs each request with usable arguments and with empty or null ones. Usable ones must show up on
// exactly one side, the messaging client or the account platform; the others on neither.
TEST_F(AgorixUITest, RequestsReachTheBizWithTheirArgumentsOrNotAtAll) {
  struct Case {
    const char* name;
    std::function<void(AgorixUI&)> call;
    // Expected sends through the messaging client, as "type peer"; empty means that nothing may go
    // out.
    std::vector<std::string> sent;
    std::vector<std::string> platform;
  };
  const std::vector<Case> cases = {
      {"active message",
       [](AgorixUI& ui) {
         AgorixActiveMessageArgs args;
         strcpy(args.account, "acc1");
         strcpy(args.timeText, "2026-12-18 08:00:00");
         ui.SendActiveMessage(&args);
       },
       {"text/commontemplate acc1"},
       {}},
      {"active message without time",
       [](AgorixUI& ui) {
         AgorixActiveMessageArgs args;
         strcpy(args.account, "acc1");
         ui.SendActiveMessage(&args);
       },
       {},
       {}},
      {"active message null", [](AgorixUI& ui) { ui.SendActiveMessage(nullptr); }, {}, {}},
      {"displayed report",
       [](AgorixUI& ui) {
         AgorixDisplayedReportArgs args;
         // A full field without its terminating zero is read up to its size only.
         memset(args.peer, 'a', sizeof(args.peer));
         args.lastMsgId = 9;
         ui.SendDisplayedReport(&args);
       },
       {"message/displayed-status " + std::string(128, 'a')},
       {}},
      {"displayed report null", [](AgorixUI& ui) { ui.SendDisplayedReport(nullptr); }, {}, {}},
      {"online query",
       [](AgorixUI& ui) { ui.QueryCustomerOnline(L"acc1"); },
       {},
       {"customerisonline 12590acc1@pa.ombrel.example"}},
      {"online query without id", [](AgorixUI& ui) { ui.QueryCustomerOnline(L""); }, {}, {}},
      {"online set",
       [](AgorixUI& ui) { ui.SetCustomerOnline(L"acc1", 1); },
       {},
       {"customersetonline 12590acc1@pa.ombrel.example"}},
      {"online set without id", [](AgorixUI& ui) { ui.SetCustomerOnline(L"", 1); }, {}, {}},
      {"chat message null", [](AgorixUI& ui) { ui.SendChatMessage(nullptr); }, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server's requests add up over the cases, so the count before the call marks where this
    // case's own begin.
    const size_t before = platformServer_.Requests().size();
    OnUi([&] { c.call(Ui()); });
    // The platform answers over loopback.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits just until the expected number has arrived. A case that expects none leaves the loop
    // at once and relies on WaitIdle below.
    while (platformServer_.Requests().size() < before + c.platform.size() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kelhost::WaitIdle();
    EXPECT_EQ(SentPeers(), c.sent);
    std::vector<std::string> requests = PlatformRequests();
    // Cuts off the requests of earlier cases: with 1 before and 2 now, the second one is compared.
    requests.erase(requests.begin(), requests.begin() + static_cast<long>(before));
    EXPECT_EQ(requests, c.platform);
  }
}

TEST_F(AgorixUITest, ChatViewCommandsCarryCopiesUnderTheAccountsKey) {
  MakeChatView("acc1");
  MakeChatView("Acc2");
  std::vector<AgorixMenuItem> menus(1);
  menus[0].commandid = L"c1";
  menus[0].title = L"菜单";
  menus[0].submenu.resize(1);
  menus[0].submenu[0].title = L"子项";
  OnUi([&] {
    Ui().SetCurrentAccount("acc1");
    Ui().OnMenusLoaded("sip:12590Acc1@pa.example", menus);
    Ui().OnMenusLoaded("Acc2", menus);
    Ui().OnCustomerOnline("sip:12590ACC1@pa.example", "1");
    // No view exists for this id, so no command may appear for it in the list below.
    Ui().OnCustomerOnline("nobody", "1");
    // An empty id closes nothing: the current account stays "acc1" until the matching address is
    // closed.
    Ui().OnChatClosed(L"");
    EXPECT_EQ(Ui().GetCurrentAccountId(), "acc1");
    Ui().OnChatClosed(L"sip:12590Acc1@pa.example");
    EXPECT_EQ(Ui().GetCurrentAccountId(), "");
  });
  std::vector<kelhost::PubChatViewCommandRecord> records;
  // Six calls give four commands, since the unknown account and the empty id drop out. 209 carries
  // the menus, 225 the online answer and 210 the closing.
  EXPECT_EQ(ViewCommands(&records),
            (std::vector<std::string>{"acc1 209", "Acc2 209", "acc1 225", "acc1 210"}));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].menuAccountId, "acc1");
  ASSERT_EQ(records[0].menus.size(), 1u);
  EXPECT_EQ(records[0].menus[0].title.ToUTF8(), "菜单");
  // The submenu must come across too, not just the top level of the menu.
  ASSERT_EQ(records[0].menus[0].submenu.size(), 1u);
  EXPECT_EQ(records[0].menus[0].submenu[0].title.ToUTF8(), "子项");
  EXPECT_EQ(records[2].text, "1");
  EXPECT_EQ(records[3].menuAccountId, "acc1");
  EXPECT_TRUE(records[3].menus.empty());
}

TEST_F(AgorixUITest, HistoryGoesToTheHistoryViewOnlyWithTheListPanel) {
  // The second message has a body and nothing else, which must not keep it out of the view.
  std::vector<AgorixRecentMessage> messages(2);
  messages[0].body = L"<b>一</b>";
  messages[0].timeText = L"2026-12-17 09:00";
  messages[0].mediaType = L"text/plain";
  messages[0].accountId = L"acc1";
  messages[1].body = L"二";
  OnUi([&] { Ui().OnHistoryLoaded(messages); });
  EXPECT_EQ(kelhost::PubHistoryViewListCount(), 0);

  OnUi([&] {
    // Making the list panel is what lets the history through; the same call before it left the
    // list count at 0.
    Ui().ListPanelOrMake();
    Ui().OnHistoryLoaded(messages);
    // The second list finds the view, which takes it in place of the first.
    Ui().OnHistoryLoaded(messages);
  });
  EXPECT_EQ(kelhost::PubHistoryViewListCount(), 2);
  const std::vector<PubMsgViewRecord> kept = kelhost::PubHistoryViewRecords();
  // Two lists of two messages leave 2 records and not 4, because the second list replaces the
  // first.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].body.ToUTF8(), "<b>一</b>");
  EXPECT_EQ(kept[0].timeText.ToUTF8(), "2026-12-17 09:00");
  EXPECT_EQ(kept[0].mediaType.ToUTF8(), "text/plain");
  EXPECT_EQ(kept[0].accountId.ToUTF8(), "") << "only body, time and media type are kept";
  EXPECT_EQ(kept[1].body.ToUTF8(), "二");
}

TEST_F(AgorixUITest, ComplaintAnswerShowsItsOutcomeOnlyWithTheListPanel) {
  ASSERT_NE(Alertwin(), nullptr);
  // The control is shared by the whole process, so boxes left by earlier steps are dropped before
  // counting.
  Alertwin()->TakeRequests();
  OnUi([&] { Ui().OnReportAnswered(true); });
  EXPECT_TRUE(Alertwin()->TakeRequests().empty());

  OnUi([&] {
    Ui().ListPanelOrMake();
    Ui().OnReportAnswered(true);
    Ui().OnReportAnswered(false);
  });
  const std::vector<std::vector<uint8_t>> boxes = Alertwin()->TakeRequests();
  ASSERT_EQ(boxes.size(), 2u);
  // The title field starts at byte 4 and is 256 bytes long, so the text field starts at 4 + 256 =
  // 260.
  EXPECT_EQ(RequestText(boxes[0], 4, 256), "提示");
  EXPECT_EQ(RequestText(boxes[0], 260, 1024), "你的举报已经成功提交，我们审核后会进行相关处理。");
  EXPECT_EQ(RequestText(boxes[1], 4, 256), "提示");
  EXPECT_EQ(RequestText(boxes[1], 260, 1024), "举报提交失败，请稍后再试。");
}

TEST_F(AgorixUITest, OpenChatFromListFindsTheItemByItsNumber) {
  UI::IRecentContactItem* item = AddChatItem(10086);
  OnUi([&] {
    // Neither an empty id nor a number without an item may change the current account.
    Ui().OpenChatFromList(L"");
    Ui().OpenChatFromList(L"99999");
    EXPECT_EQ(Ui().GetCurrentAccountId(), "");
    Ui().OpenChatFromList(L"10086");
    EXPECT_EQ(Ui().GetCurrentAccountId(), "10086");
    EXPECT_EQ(static_cast<CPubChatContentPlugin*>(item->GetData())->AccountId(), "10086");
  });
}

// Follows the subscription item and its page separately: the item can be removed and added again
// while the page stays registered with the manager.
TEST_F(AgorixUITest, SubscriptionItemGoesButThePageStaysRegistered) {
  OnUi([&] {
    Ui().RecvNewPubMsg(Message("sip:12590News@pa.example", "6"));
    Ui().RecvNewPubMsg(Message("sip:12590Sport@pa.example", "6"));
  });
  ASSERT_TRUE(SubscriptionRegistered());
  UI::IRecentContactItem* item = nullptr;
  int items = 0;
  OnUi([&] {
    item = Recent()->GetAgorixSubscribeItem();
    // Two subscription accounts have written by now, but they share one item, so the count is 1.
    items = Recent()->GetItemCount();
    EXPECT_EQ(Recent()->GetFirstItem(), item);
    // The item is converted to its list base before it becomes a number. A pointer to another base
    // of the same object may have a different value, and the comparison would then fail.
    EXPECT_EQ(SubscribeMainContentPlugin::Instance().Notify(kAgorixNotifyGetItem, 0, 0),
              reinterpret_cast<intptr_t>(static_cast<UI::IListItemBase*>(item)));
    EXPECT_EQ(SubscribeMainContentPlugin::Instance().Notify(1, 0, 0), 0);
    platform_.manager.ActivatePlugin(&SubscribeMainContentPlugin::Instance());
  });
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(items, 1);
  EXPECT_EQ(platform_.manager.CurrentPage(), &SubscribeMainContentPlugin::Instance());

  // The recent list drops the item: the page closes, stays registered, and later
  // messages do not bring the item back.
  OnUi([&] {
    // After this the item pointer is no longer valid; it is fetched again before its next use.
    Recent()->RemoveItem(item, 0);
    Ui().RecvNewPubMsg(Message("sip:12590News@pa.example", "6"));
  });
  EXPECT_NE(platform_.manager.CurrentPage(), &SubscribeMainContentPlugin::Instance());
  EXPECT_TRUE(SubscriptionRegistered());
  OnUi([&] { EXPECT_EQ(Recent()->GetAgorixSubscribeItem(), nullptr); });

  // Opening a subscription chat adds it again and opens the chat on it.
  AddAccount("News", "新闻早知道", "6");
  OnUi([&] {
    Ui().OpenSubscribeChatDlg(L"News", kel::KelString::FromUTF8("新闻早知道"));
    item = Recent()->GetAgorixSubscribeItem();
    // An ASSERT in a lambda leaves just the lambda. That is enough to protect the GetData call
    // below, but the rest of the test still runs.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Ui().CurrentSubscriptionChatId(), "News");
    EXPECT_EQ(Ui().GetCurrentAccountId(), "News");
    auto* page = static_cast<CPubChatContentPlugin*>(item->GetData());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->AccountId(), "News");
    EXPECT_TRUE(Ui().SubscriptionPanel()->HasRow("News"));
    Ui().ActivateSubscriptionPage();
    // Going back to the page ends the chat opened on it, so the current subscription chat is empty
    // again.
    EXPECT_EQ(Ui().CurrentSubscriptionChatId(), "");
  });
  EXPECT_EQ(platform_.manager.CurrentPage(), &SubscribeMainContentPlugin::Instance());

  OnUi([&] { Ui().DestroySubscriptionPage(); });
  EXPECT_EQ(Ui().SubscriptionPanel(), nullptr);
  EXPECT_NE(platform_.manager.CurrentPage(), &SubscribeMainContentPlugin::Instance());
}

TEST_F(AgorixUITest, SubscriptionUnreadAndSummariesNeedThePanel) {
  agorix::KelRecvDialogSummary summary;
  summary.userId = L"News";
  summary.displayName = L"N";
  summary.readableCount = 2;
  OnUi([&] {
    // Without a panel both are dropped.
    Ui().RecvDialogSummary(summary);
    Ui().ClearSubscriptionUnread(L"News");
    EXPECT_EQ(Ui().SubscriptionPanel(), nullptr);
    Ui().RecvNewPubMsg(Message("News", "6"));
    ASSERT_NE(Ui().SubscriptionPanel(), nullptr);
    Ui().RecvDialogSummary(summary);
    Ui().ClearSubscriptionUnread(L"News");
    // An account without a row in the panel must be ignored without a failure.
    Ui().ClearSubscriptionUnread(L"Nobody");
  });
}

TEST_F(AgorixUITest, ClientAppTypeOfThePlugin) {
  // Loads the built plug-in itself, since the exported function has to be found by its plain name,
  // as a host would look it up.
  void* library = dlopen(KEL_BIN_DIR "/libAgorix.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto appType = reinterpret_cast<int (*)()>(dlsym(library, "GetClientAppType"));
  ASSERT_NE(appType, nullptr);
  EXPECT_EQ(appType(), 1);
  dlclose(library);
}

// Messages built on the worker thread reach the UI while its panels are being closed:
// every runnable carries its own copy (run under ThreadSanitizer).
TEST_F(AgorixUITest, MessagesFromTheWorkerWhilePanelsClose) {
  // Only "news" gets a view, so the Sport messages leave no commands and the count below is that
  // of the News messages.
  MakeChatView("news");
  kelhost::RunOnQueue(2, [] {
    for (int i = 0; i < 200; ++i) {
      // Odd numbers go to News and even ones to Sport, 100 each out of 200. The last one, 199, is
      // a News message.
      KelPublicMsgStruct message =
          Message(i % 2 ? "sip:12590News@pa.example" : "sip:12590Sport@pa.example", "6");
      message.body = kel::KelString::FromUTF8(("消息" + std::to_string(i)).c_str());
      kel::PostMemberCall(1, &AgorixUI::Instance(), &AgorixUI::RecvNewPubMsg, message);
      // Every tenth round posts the closing of the page between the messages, 20 times in all, so
      // the page is made and destroyed again while more messages wait.
      if (i % 10 == 0)
        kel::PostMemberCall(1, &AgorixUI::Instance(), &AgorixUI::DestroySubscriptionPage);
      if (i % 25 == 0) {
        agorix::KelRecvDialogSummary summary;
        summary.userId = L"Sport";
        summary.readableCount = 1;
        kel::PostMemberCall(1, &AgorixUI::Instance(), &AgorixUI::RecvDialogSummary, summary);
      }
    }
  });
  // The posted calls still wait on queue 1 when the worker is done; the records are complete only
  // after both queues are idle.
  kelhost::WaitIdle();
  std::vector<kelhost::PubChatViewCommandRecord> records;
  ViewCommands(&records);
  ASSERT_EQ(records.size(), 100u);
  // Calls posted to one queue have to run in their order, so the last record must be that of round
  // 199.
  EXPECT_EQ(records.back().message.body.ToUTF8(), "消息199");
}

}  // namespace
}  // namespace agorix_ui_test

namespace agorix_ui_test {
namespace {

// Resident set size in kB (VmRSS of /proc/self/status); 0 when unknown.
long ResidentKb() {
  FILE* status = fopen("/proc/self/status", "r");
  if (!status)
    return 0;
  char line[256];
  long kb = 0;
  while (fgets(line, sizeof(line), status)) {
    // The blank in the format matches any run of spaces or tabs, so the padding before the number
    // doesn't matter. Other lines don't match and are skipped.
    if (sscanf(line, "VmRSS: %ld kB", &kb) == 1)
      break;
  }
  fclose(status);
  return kb;
}

// Chat pages opened and their items dropped, the subscription page made and destroyed,
// 1 000 times: nothing stays behind (LeakSanitizer), and the resident size is reported.
TEST_F(AgorixUITest, PagesMadeAndDroppedManyTimesLeaveNothingBehind) {
  // The host has to know the account; otherwise opening the chat would skip its statistics and the
  // rounds would cover less.
  AddAccount("10086", "银行服务", "1");
  long warm = 0;
  for (int round = 0; round < 1000; ++round) {
    OnUi([&] {
      auto* item = dynamic_cast<UI::IRecentContactItem*>(Recent()->Add(10086, nullptr, 0));
      Ui().CreateChatPage(item);
      Ui().OpenChatPage(item, "10086", "1");
      Ui().RecvNewPubMsg(Message("sip:12590News@pa.example", "6"));
      Ui().DestroySubscriptionPage();
      // Removing the item also closes and deletes its chat page, so each round starts with a new
      // item and a new page.
      Recent()->RemoveItem(item, 0);
    });
    // The recording client keeps the sent messages until they are taken. Emptying it now and then
    // keeps the test's own records from growing over all the rounds.
    if (round % 100 == 0)
      Drain();
    // Rounds count from 0, so round 99 is the hundredth. By then one-time allocations have been
    // made, which gives a fairer start for the comparison.
    if (round == 99)
      warm = ResidentKb();
  }
  Drain();
  const long last = ResidentKb();
  // Both sizes are reported but not checked, as the resident size also depends on the allocator
  // and the system.
  RecordProperty("resident_kb_after_100", static_cast<int>(warm));
  RecordProperty("resident_kb_after_1000", static_cast<int>(last));
  printf("resident size: %ld kB after 100 rounds, %ld kB after 1000\n", warm, last);
  OnUi([&] {
    EXPECT_EQ(Ui().SubscriptionPanel(), nullptr);
    EXPECT_EQ(Ui().LatestChatPage(), nullptr);
    EXPECT_EQ(Recent()->GetItemCount(), 1) << "the subscription item stays";
  });
}

}  // namespace
}  // namespace agorix_ui_test
