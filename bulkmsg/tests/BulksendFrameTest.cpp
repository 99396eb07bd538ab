// The mass-message plug-in's frame against the host stand-ins: the app-store plug-in
// object and the handler registration, the panel with the host's view, every result as
// its router command (and dropped without a panel), the receive handling, the view's
// history loads and the sign-out.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BulksendTestKit.h"
#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendPlugin.h"
#include "bulkmsg/BulksendUI.h"
#include "data/KelHistoryData.h"
#include "framework/IKelFramework.h"
#include "framework/KelCompatibleEvent.h"
#include "framework/KelFrameworkV2.h"
#include "http/IKelHttpService.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/ServiceControl.h"
#include "platform/hostui/control/BulksendViewControl.h"
#include "platform/testkit/HostUiFixture.h"
#include "platform/testkit/UsageCounts.h"
#include "platform/uikernel/control/UiKernelControl.h"

namespace {

using bulksendtest::Incoming;
using bulksendtest::MakeReceived;
using kelhost::BulksendViewRecord;

// The host's HTTP service (service 2).
constexpr int kHttpService = 2;

CBulksendBiz* Biz() {
  return CBulksendBiz::Instance();
}
CBulksendUI* Ui() {
  return CBulksendUI::Instance();
}

// Both publishers are process singletons that outlive a test, so the fixture registers them
// afresh, empties the host's recorders and undoes the panel and account state afterwards. The
// helpers run plug-in code on the queue it expects: 1 for the panel, 2 for received messages.
class BulksendFrameTest : public kelhost::HostUiFixture {
 protected:
  void SetUp() override {
    // A failed ASSERT in the base SetUp leaves only that function, so it has to be asked for here
    // before the host is used.
    HostUiFixture::SetUp();
    if (HasFatalFailure())
      return;
    kelhost::RegisterPublisher("Bulksend", Biz(), Ui());
    kelhost::TakeBulksendViewRecords();
    kelhost::TakeServiceCommands();
  }
  void TearDown() override {
    // The panel goes first, on its own thread, then the account's state. The wait lets work still
    // queued for the publishers finish before they are unregistered.
    kelhost::RunOnQueue(1, [] { Ui()->DestroyPanel(); });
    Biz()->ClearAccountState();
    kelhost::WaitIdle();
    kelhost::UnregisterPublisher("Bulksend");
    HostUiFixture::TearDown();
  }

  // The window is filled in by the lambda through a reference to a local, so this relies on
  // RunOnQueue returning after the lambda has run.
  UI::IObject* OpenPanel() {
    UI::IObject* window = nullptr;
    kelhost::RunOnQueue(
        1, [&] { window = Ui()->CreatePanel(kelhost::HostMainPlatformInfo().contentRoot); });
    return window;
  }
  void ClosePanel() {
    kelhost::RunOnQueue(1, [] { Ui()->DestroyPanel(); });
  }
  // Runs the receive handling on the worker, as the messaging client does, and waits
  // for what it posted.
  void Receive(const Incoming& incoming) {
    // The record belongs to the test and is destroyed as soon as the handler returns. What the
    // handler posts for later must therefore not point into it.
    rcs::msg::RecvMessageInfo* record = MakeReceived(incoming);
    kelhost::RunOnQueue(2, [&] { BulksendHandler::Instance()->OnRecvMsg(record); });
    record->Destroy();
    kelhost::WaitIdle();
  }
  // The view commands of this test other than the view request of the panel's load.
  static std::vector<BulksendViewRecord> Commands() {
    std::vector<BulksendViewRecord> out;
    for (BulksendViewRecord& r : kelhost::TakeBulksendViewRecords()) {
      if (r.command != kBulksendGetView)
        out.push_back(std::move(r));
    }
    return out;
  }
};

// ---- The app-store plug-in object ----

TEST_F(BulksendFrameTest, OnlyTheStartCodeRegistersTheOneHandlerForBothTypesAndSchedules) {
  // Without a messaging client the start ends quietly.
  EXPECT_EQ(BulksendPlugin::Instance()->Notify(kAppStoreContentStartCode, 0, 0), 0);

  bulksendtest::RecordingMqttClient client;
  ASSERT_TRUE(Biz()->Framework()->GetComponentRegistry()->RegisterComponent(3, &client));
  // The codes next to the start code, 0x0A1581A3 and 0x0A1581A5, are among those tried, so a
  // comparison by range would show up here.
  for (int code : {0, 1, 0x0A1581A3, 0x0A1581A5, -1})
    EXPECT_EQ(BulksendPlugin::Instance()->Notify(code, 7, 8), 0) << code;
  EXPECT_TRUE(client.registrations.empty());

  EXPECT_EQ(BulksendPlugin::Instance()->Notify(0x0A1581A4, 0, 0), 0);
  EXPECT_EQ(BulksendPlugin::Instance()->Notify(0x0A1581A4, 1, 2), 0);
  // One start gives these three registrations in this order. Two starts give six, since repeated
  // starts are not merged, and i % 3 maps entries 3 to 5 back to 0 to 2.
  const std::vector<std::string> once = {"type 9", "type 11", "content notify/ScheduleMsgNotify"};
  ASSERT_EQ(client.registrations.size(), 6u);
  for (size_t i = 0; i < client.registrations.size(); ++i) {
    EXPECT_EQ(client.registrations[i].first, once[i % 3]) << i;
    EXPECT_EQ(client.registrations[i].second, BulksendHandler::Instance()) << i;
  }
}

TEST_F(BulksendFrameTest, TitleAndIconFollowTheEditionFlag) {
  struct Case {
    const char* flag;
    const wchar_t* title;
    const wchar_t* icon;
  };
  // An empty flag and "0" select the first title and icon; "1" and "true" select the second pair.
  const Case cases[] = {
      {"", L"超级短信", L"rcs.appstore.supersms.icon"},
      {"0", L"超级短信", L"rcs.appstore.supersms.icon"},
      {"1", L"群发助手", L"rcs.appstore.bulksend.icon"},
      {"true", L"群发助手", L"rcs.appstore.bulksend.icon"},
  };
  BulksendPlugin* plugin = BulksendPlugin::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    ASSERT_TRUE(kelhost::SetServerSetting("editionFlag", c.flag));
    EXPECT_STREQ(plugin->GetTitle(), c.title);
    EXPECT_STREQ(plugin->GetIconName(), c.icon);
  }
  EXPECT_EQ(plugin->GetId(), 169191446);
  EXPECT_EQ(plugin->Reserved(), 0);
  // Without the framework's first generation: the plain edition.
  kelhost::SetFrameworkV1Absent(true);
  // The loop left the flag at "true", so the first title can come only from the fallback for the
  // absent framework and not from the setting.
  EXPECT_STREQ(plugin->GetTitle(), L"超级短信");
  EXPECT_STREQ(plugin->GetIconName(), L"rcs.appstore.supersms.icon");
  kelhost::SetFrameworkV1Absent(false);
}

TEST_F(BulksendFrameTest, ThePanelLoadsOnceAndHoldsTheHostViewInItsPlaceholder) {
  // Before a panel exists there is no view to ask, and the handle is null.
  EXPECT_EQ(Ui()->GetViewHandle(), nullptr);
  UI::IObject* window = OpenPanel();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(OpenPanel(), window) << "a second creation answers the first window";
  // Taken with the raw call instead of Commands(), which would filter out the very request being
  // counted. Two creations must still give a single request.
  const std::vector<BulksendViewRecord> records = kelhost::TakeBulksendViewRecords();
  ASSERT_EQ(records.size(), 1u) << "the view is asked for once";
  EXPECT_EQ(records[0].command, kBulksendGetView);
  EXPECT_FALSE(records[0].payload);

  const HWND view = kelhost::BulksendViewWindow();
  ASSERT_NE(view, nullptr);
  // Objects of the window are read on the UI thread. An ASSERT in this lambda ends the lambda and
  // not the test.
  kelhost::RunOnQueue(1, [&] {
    kelui::ObjectInfo info;
    ASSERT_TRUE(kelui::ReadObject(kelui::FindObject(window, L"ChatDlgPlaceholder"), &info));
    EXPECT_EQ(info.hostWindow, view);
    EXPECT_TRUE(info.hostShown);
    EXPECT_EQ(Ui()->GetViewHandle(), view);
  });

  ClosePanel();
  // Closing must let go of the view component as well as the window; otherwise the host's view
  // would live on without a place to be shown.
  EXPECT_FALSE(kelhost::BulksendViewExists()) << "the view component is released";
  EXPECT_EQ(Ui()->GetViewHandle(), nullptr);
  EXPECT_FALSE(Ui()->HasPanel());
  // A second close finds no panel and has to return quietly, which teardown relies on too when a
  // test has already closed its panel.
  ClosePanel();  // nothing to close
  // The plug-in object brackets the same panel.
  kelhost::RunOnQueue(1, [&] {
    // The plug-in object keeps no panel of its own: what it creates and destroys is seen through
    // the UI publisher's HasPanel().
    EXPECT_NE(BulksendPlugin::Instance()->CreatePanel(kelhost::HostMainPlatformInfo().contentRoot),
              nullptr);
    EXPECT_TRUE(Ui()->HasPanel());
    BulksendPlugin::Instance()->DestroyPanel();
    EXPECT_FALSE(Ui()->HasPanel());
  });
}

// ---- Results as router commands ----

// One result: how the biz posts it, and what the view must have seen.
struct ResultCase {
  const char* name;
  std::function<void()> post;  // runs on the worker
  // Gets the commands taken after the post has been carried out. An ASSERT inside leaves this
  // function only, so the remaining cases still run.
  std::function<void(const std::vector<BulksendViewRecord>&)> check;
};

std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}

// Payloads are allocated inside the post functions, not while the list is built. A list can thus
// be made and partly used without leaking, and running a post twice would give two separate
// payloads.
std::vector<ResultCase> ResultCases() {
  std::vector<ResultCase> cases;
  cases.push_back({"551 list saved",
                   [] {
                     // From the moment it is wrapped in a ViewPayload the record belongs to the
                     // wrapper, so the case does not delete it, whether or not a view receives it.
                     auto* r = new RCSCreateBulksendArgs();
                     std::snprintf(r->massId, sizeof(r->massId), "%s", "list-7");
                     r->context = 99;
                     PostResult(&CBulksendUI::OnListSaved, ViewPayload<RCSCreateBulksendArgs>(r));
                   },
                   [](const std::vector<BulksendViewRecord>& rs) {
                     ASSERT_EQ(rs.size(), 1u);
                     EXPECT_EQ(rs[0].command, 551);
                     EXPECT_EQ(rs[0].id, "list-7");
                     EXPECT_EQ(rs[0].value, 99);
                   }});
  cases.push_back(
      {"552 send result cut to its fields",
       [] { PostResult(&CBulksendUI::OnSendResult, Repeat('u', 80), 499, 1, Repeat('t', 600)); },
       [](const std::vector<BulksendViewRecord>& rs) {
         ASSERT_EQ(rs.size(), 1u);
         EXPECT_EQ(rs[0].command, 552);
         EXPECT_EQ(rs[0].id, Repeat('u', 63));
         EXPECT_EQ(rs[0].code, 499);
         EXPECT_EQ(rs[0].value, 1);
         EXPECT_EQ(rs[0].text, Repeat('t', 511));
       }});
  cases.push_back({"553 lists loaded",
                   [] {
                     auto* r = new RCSBulksendLoadListResultArgs();
                     // The two context words differ, so an exchange of them on the way to the view
                     // would be noticed: 3 arrives as the code and 4 as the value.
                     r->context1 = 3;
                     r->context2 = 4;
                     r->listJson = L"[]";
                     PostResult(&CBulksendUI::OnListsLoaded,
                                ViewPayload<RCSBulksendLoadListResultArgs>(r));
                   },
                   [](const std::vector<BulksendViewRecord>& rs) {
                     ASSERT_EQ(rs.size(), 1u);
                     EXPECT_EQ(rs[0].command, 553);
                     EXPECT_EQ(rs[0].code, 3);
                     EXPECT_EQ(rs[0].value, 4);
                     EXPECT_EQ(rs[0].text, "[]");
                   }});
  cases.push_back({"554 messages loaded",
                   [] {
                     auto* r = new RCSBulksendLoadMSGResultArgs();
                     r->first = 5;
                     r->second = 10;
                     PostResult(&CBulksendUI::OnMessagesLoaded,
                                ViewPayload<RCSBulksendLoadMSGResultArgs>(r));
                   },
                   [](const std::vector<BulksendViewRecord>& rs) {
                     ASSERT_EQ(rs.size(), 1u);
                     EXPECT_EQ(rs[0].command, 554);
                     EXPECT_EQ(rs[0].code, 5);
                     EXPECT_EQ(rs[0].value, 10);
                   }});
  cases.push_back(
      {"556 receivers found",
       [] {
         // The record and its entries share one block, whose size depends on the number of
         // entries. The block is zeroed by the trailing parentheses, so fields not written below
         // read as empty texts, and count must agree with the number given to BlockSize.
         char* block = new char[RCSMassReceiversSearchRstArgs::BlockSize(1)]();
         auto* r = reinterpret_cast<RCSMassReceiversSearchRstArgs*>(block);
         std::snprintf(r->keyword, sizeof(r->keyword), "%s", "zh");
         r->count = 1;
         std::snprintf(r->entries[0].name, sizeof(r->entries[0].name), "%s", "Zhang");
         std::snprintf(r->entries[0].number, sizeof(r->entries[0].number), "%s", "13900000001");
         PostResult(&CBulksendUI::OnReceiversFound, ViewPayload<RCSMassReceiversSearchRstArgs>(r));
       },
       [](const std::vector<BulksendViewRecord>& rs) {
         ASSERT_EQ(rs.size(), 1u);
         EXPECT_EQ(rs[0].command, 556);
         EXPECT_EQ(rs[0].id, "zh");
         ASSERT_EQ(rs[0].receivers.size(), 1u);
         EXPECT_EQ(rs[0].receivers[0].name, "Zhang");
         EXPECT_EQ(rs[0].receivers[0].number, "13900000001");
       }});
  for (int bare : {557, 558, 559, 568, 571}) {
    // The lambdas run after this loop has ended, so they take the number by value; a reference to
    // the loop variable would dangle.
    cases.push_back({"bare notification",
                     [bare] {
                       switch (bare) {
                         case 557:
                           PostResult(&CBulksendUI::OnSaveFailed);
                           break;
                         case 558:
                           PostResult(&CBulksendUI::OnListsDeleted);
                           break;
                         case 559:
                           PostResult(&CBulksendUI::OnDeleteListsFailed);
                           break;
                         case 568:
                           PostResult(&CBulksendUI::OnListChangeFailed);
                           break;
                         // Reached by 571, the one number of the list without a case of its own.
                         default:
                           PostResult(&CBulksendUI::OnMessageDeleted);
                           break;
                       }
                     },
                     [bare](const std::vector<BulksendViewRecord>& rs) {
                       ASSERT_EQ(rs.size(), 1u);
                       EXPECT_EQ(rs[0].command, bare);
                       EXPECT_FALSE(rs[0].payload);
                     }});
  }
  cases.push_back(
      {"561 lists changed",
       [] {
         auto* r = new RcsUpdateMassListUiArgs();
         r->lists = {{"a", true}, {"b", false}};
         PostResult(&CBulksendUI::OnListsChanged, ViewPayload<RcsUpdateMassListUiArgs>(r));
       },
       [](const std::vector<BulksendViewRecord>& rs) {
         ASSERT_EQ(rs.size(), 1u);
         EXPECT_EQ(rs[0].command, 561);
         EXPECT_EQ(rs[0].lists, (std::map<std::string, bool>{{"a", true}, {"b", false}}));
       }});
  cases.push_back({"563 object status",
                   [] {
                     // The record is on the stack and gone when the post function returns, while
                     // the command runs later on the UI thread. The call has to copy it before
                     // returning.
                     KelUpdateObjStatusInfo info;
                     info.texts[0] = L"obj";
                     info.texts[3] = L"done";
                     info.word = 42;
                     Biz()->UpdateObjStatus(&info);  // copies it
                   },
                   [](const std::vector<BulksendViewRecord>& rs) {
                     ASSERT_EQ(rs.size(), 1u);
                     EXPECT_EQ(rs[0].command, 563);
                     // Texts 1 and 2 were left unset and arrive as empty ones in their places, so
                     // the position of "done" is kept.
                     EXPECT_EQ(rs[0].texts, (std::vector<std::string>{"obj", "", "", "done"}));
                     EXPECT_EQ(rs[0].value, 42);
                   }});
  cases.push_back({"566 members changed",
                   [] {
                     auto* r = new KelMassInfoChangedUiArgs();
                     std::snprintf(r->massId, sizeof(r->massId), "%s", "list-2");
                     r->kind = 1;
                     // The names are a separate allocation that hangs on the record. Freeing the
                     // payload has to free them too, also when the result is dropped.
                     r->names = new std::vector<std::string>{"A", "B"};
                     PostResult(&CBulksendUI::OnMembersChanged,
                                ViewPayload<KelMassInfoChangedUiArgs>(r));
                   },
                   [](const std::vector<BulksendViewRecord>& rs) {
                     ASSERT_EQ(rs.size(), 1u);
                     EXPECT_EQ(rs[0].command, 566);
                     EXPECT_EQ(rs[0].id, "list-2");
                     EXPECT_EQ(rs[0].code, 1);
                     EXPECT_EQ(rs[0].texts, (std::vector<std::string>{"A", "B"}));
                   }});
  cases.push_back({"567 list deleted",
                   [] {
                     auto* r = new KelDeleteMassGroupSuccessArgs();
                     std::snprintf(r->massId, sizeof(r->massId), "%s", "list-3");
                     PostResult(&CBulksendUI::OnListDeleted,
                                ViewPayload<KelDeleteMassGroupSuccessArgs>(r));
                   },
                   [](const std::vector<BulksendViewRecord>& rs) {
                     ASSERT_EQ(rs.size(), 1u);
                     EXPECT_EQ(rs[0].command, 567);
                     EXPECT_EQ(rs[0].id, "list-3");
                   }});
  cases.push_back({"570 SMS states, borrowed",
                   [] {
                     auto* r = new BulksendSmsStates();
                     r->messageUuid = L"m-1";
                     // The key is the receiver's number and the value its state as JSON text; the
                     // check below looks at the number alone.
                     r->states[L"13900000001"] = L"{\"status\":\"ok\"}";
                     PostResult(&CBulksendUI::OnSmsStates, ViewPayload<BulksendSmsStates>(r));
                   },
                   [](const std::vector<BulksendViewRecord>& rs) {
                     ASSERT_EQ(rs.size(), 1u);
                     EXPECT_EQ(rs[0].command, 570);
                     EXPECT_EQ(rs[0].id, "m-1");
                     ASSERT_EQ(rs[0].states.size(), 1u);
                     EXPECT_EQ(rs[0].states[0].first, "13900000001");
                   }});
  cases.push_back({"572 schedule result",
                   [] {
                     PostResult(&CBulksendUI::OnScheduleResult, std::string("s-1"), 200, 3,
                                std::string("ok"));
                   },
                   [](const std::vector<BulksendViewRecord>& rs) {
                     ASSERT_EQ(rs.size(), 1u);
                     EXPECT_EQ(rs[0].command, 572);
                     EXPECT_EQ(rs[0].id, "s-1");
                     EXPECT_EQ(rs[0].code, 200);
                     EXPECT_EQ(rs[0].value, 3);
                     EXPECT_EQ(rs[0].text, "ok");
                   }});
  cases.push_back({"573 schedule sent, a copy taken over",
                   [] {
                     auto* r = new ScheduleBulksendSendedResultArgs();
                     r->messageUuid = L"m-2";
                     r->scheduleId = L"s-2";
                     // The vector is made with one default entry, which is then filled in place.
                     // It is reached through a raw pointer in the record, as the names of 566 are.
                     r->receivers = new std::vector<ScheduleReceiverStatus>(1);
                     (*r->receivers)[0].uri = L"tel:+8613900000001";
                     (*r->receivers)[0].code = 200;
                     PostResult(&CBulksendUI::OnScheduleSent,
                                ViewPayload<ScheduleBulksendSendedResultArgs>(r));
                   },
                   [](const std::vector<BulksendViewRecord>& rs) {
                     ASSERT_EQ(rs.size(), 1u);
                     EXPECT_EQ(rs[0].command, 573);
                     EXPECT_EQ(rs[0].id, "m-2");
                     ASSERT_EQ(rs[0].statuses.size(), 1u);
                     EXPECT_EQ(rs[0].statuses[0].second, 200);
                   }});
  cases.push_back({"574 one command per schedule, in key order",
                   [] {
                     // The map is written out of order to show that the commands follow its sorted
                     // keys: a, then the b's, then c. The key of 70 b's is cut to 63.
                     PostResult(
                         &CBulksendUI::OnSchedulesDeleted,
                         std::map<std::string, int>{{"c", 1}, {"a", 200}, {Repeat('b', 70), 486}});
                   },
                   [](const std::vector<BulksendViewRecord>& rs) {
                     ASSERT_EQ(rs.size(), 3u);
                     const std::vector<std::pair<std::string, int>> want = {
                         {"a", 200}, {Repeat('b', 63), 486}, {"c", 1}};
                     // The count of three was asserted above, which keeps want[i] inside its three
                     // entries.
                     for (size_t i = 0; i < rs.size(); ++i) {
                       EXPECT_EQ(rs[i].command, 574);
                       EXPECT_EQ(rs[i].id, want[i].first);
                       EXPECT_EQ(rs[i].code, want[i].second);
                     }
                   }});
  return cases;
}

TEST_F(BulksendFrameTest, EveryResultReachesTheViewAsItsCommandWithItsPayload) {
  // The panel has to exist first, since results are dropped without one.
  ASSERT_NE(OpenPanel(), nullptr);
  Commands();
  for (const ResultCase& c : ResultCases()) {
    SCOPED_TRACE(c.name);
    // The post runs on the worker as in real use and merely queues the command. The wait lets the
    // UI thread deliver it before the records are read.
    kelhost::RunOnQueue(2, c.post);
    kelhost::WaitIdle();
    c.check(Commands());
  }
}

// The view reads its fields as whole characters: a text cut to its field ends before a
// character that would not fit whole, whatever the character's length.
TEST_F(BulksendFrameTest, TextsCutToTheirFieldsEndOnACharacterBoundary) {
  // The lengths in bytes are what matters: 2, 3 and 4. Fields hold 63 bytes of an id and 511 of a
  // text before the closing NUL.
  const std::string two = "\xC3\xA9";           // é
  const std::string three = "\xE4\xB8\xAD";     // 中
  const std::string four = "\xF0\x9F\x98\x80";  // an emoji
  struct Case {
    const char* name;
    int command;
    std::function<void()> post;  // runs on the worker
    std::string id;              // what the view reads
    std::string text;
  };
  // Worked sizes: 62 + 3 is 65 bytes, over 63, so the whole character goes and 62 stay. 509 + 4 is
  // 513, over 511, so 509 stay. 61 + 2 and 508 + 3 fill their fields exactly and are kept.
  const std::vector<Case> cases = {
      {"552, a character of three across the uuid's end", 552,
       [=] { PostResult(&CBulksendUI::OnSendResult, Repeat('u', 62) + three, 0, 0, three); },
       Repeat('u', 62), three},
      {"552, a character of four across the text's end", 552,
       [=] {
         PostResult(&CBulksendUI::OnSendResult, std::string("m"), 0, 0, Repeat('t', 509) + four);
       },
       "m", Repeat('t', 509)},
      {"552, characters that fit to the last byte stay", 552,
       [=] {
         PostResult(&CBulksendUI::OnSendResult, Repeat('u', 61) + two, 0, 0,
                    Repeat('t', 508) + three);
       },
       Repeat('u', 61) + two, Repeat('t', 508) + three},
      {"572, a character of two across the text's end", 572,
       [=] {
         // The id is 60 + 3 + 1 = 64 bytes, one too many, so just the "x" falls away and the
         // three-byte character before it survives. The text is 510 + 2 = 512 bytes and loses its
         // last character whole.
         PostResult(&CBulksendUI::OnScheduleResult, Repeat('s', 60) + three + "x", 200, 0,
                    Repeat('t', 510) + two);
       },
       Repeat('s', 60) + three, Repeat('t', 510)},
      {"574, a character of three across the uuid's end", 574,
       [=] {
         // With 61 + 3 = 64 bytes the last character ends one byte past the room for it. Cutting
         // at 63 would leave two bytes of it behind.
         PostResult(&CBulksendUI::OnSchedulesDeleted,
                    std::map<std::string, int>{{Repeat('b', 61) + three, 200}});
       },
       Repeat('b', 61), ""},
  };
  ASSERT_NE(OpenPanel(), nullptr);
  Commands();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kelhost::RunOnQueue(2, c.post);
    kelhost::WaitIdle();
    const std::vector<BulksendViewRecord> rs = Commands();
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].command, c.command);
    EXPECT_EQ(rs[0].id, c.id);
    // Command 574 is posted with an id and a code but no text, so there is nothing to compare.
    if (c.command != 574) {
      EXPECT_EQ(rs[0].text, c.text);
    }
  }
}

TEST_F(BulksendFrameTest, ResultsWithoutAPanelOrWithoutTheViewAreDroppedAndFreed) {
  // No panel: nothing reaches a view (the payloads are freed; the leak check sees it).
  for (const ResultCase& c : ResultCases()) {
    SCOPED_TRACE(c.name);
    // Several results are queued before the single wait below, so dropping one must not disturb
    // those behind it.
    kelhost::RunOnQueue(2, c.post);
  }
  kelhost::WaitIdle();
  // Here the unfiltered records are checked: without a panel not even the request for the view may
  // appear.
  EXPECT_TRUE(kelhost::TakeBulksendViewRecords().empty());

  // A panel once opened and closed again: a late result changes nothing.
  ASSERT_NE(OpenPanel(), nullptr);
  ClosePanel();
  // Opening the panel recorded a view request, which has to be taken away before the unfiltered
  // check that follows.
  kelhost::TakeBulksendViewRecords();
  for (const ResultCase& c : ResultCases())
    kelhost::RunOnQueue(2, c.post);
  kelhost::WaitIdle();
  EXPECT_TRUE(kelhost::TakeBulksendViewRecords().empty());

  // Results posted while the panel exists but run after it closed: dropped too.
  ASSERT_NE(OpenPanel(), nullptr);
  // The posts run on the UI thread itself, so their commands wait until this lambda has ended, and
  // by then the panel is gone. A check for the panel at posting time alone would let them through.
  kelhost::RunOnQueue(1, [] {
    for (const ResultCase& c : ResultCases())
      c.post();  // queued on the UI thread behind this call
    Ui()->DestroyPanel();
  });
  kelhost::WaitIdle();
  // Filtered this time, because the panel opened above has added its view request.
  EXPECT_TRUE(Commands().empty());
}

// ---- Receive handling ----

struct ReceiveCase {
  const char* name;
  Incoming incoming;
  // Whether the view, the command service and the history get the message are separate flags,
  // because they vary independently: an audio message without raw content is forwarded and stored
  // but not shown.
  bool shown;           // reaches the view (562)
  std::string display;  // the display text (UTF-8)
  std::string mediaId;
  bool forwarded;             // handed to the command service
  bool stored;                // written to the history
  std::string storedContent;  // the history's body
};

std::vector<ReceiveCase> ReceiveCases() {
  const wchar_t* image = L"<OBJECT TYPE=\"IMG\" url=\"http://f/1\" ID=\"media-1\">[图片]</OBJECT>";
  const std::string imageUtf8 = kel::KelString(image).ToUTF8();
  const wchar_t* video = L"<object type=\"VIDEO\" id=\"v-9\" url=\"u\">x</object>";
  const wchar_t* noObject = L"<IMG src=\"x\"/>";
  // Plain text is stored inside this fixed font element, whatever font the received body names.
  // Content of the other types is stored without it.
  const std::string font = "<Font Face='微软雅黑' Color='-16777216' Size='10.5'>";
  std::vector<ReceiveCase> cases;
  {
    ReceiveCase c{"text, escaped", {},   true, "a &lt;b&gt; &amp; &quot;c&quot;'", "",
                  false,           true, ""};
    // The raw content and the body differ on purpose of the check: the shown text follows the raw
    // one. Markup characters and double quotes are escaped, the single quote stays.
    c.incoming.raw = "a <b> & \"c\"'";
    c.incoming.body = L"<FONT>a</Font>";
    // Built from the display text, so the history is expected to hold the escaped form too.
    c.storedContent = font + c.display + "</Font>";
    cases.push_back(c);
  }
  {
    ReceiveCase c{"empty text: stored, not shown", {}, false, "", "", false, true, ""};
    c.incoming.body = L"<FONT></Font>";
    c.storedContent = font + "</Font>";
    cases.push_back(c);
  }
  {
    ReceiveCase c{"text with an empty display body", {}, false, "", "", false, true, ""};
    // The raw content is there but the body is empty. That is enough to make the message count as
    // empty: nothing is shown and the font element is stored with nothing in it.
    c.incoming.raw = "hello";
    c.incoming.body = L"";
    c.storedContent = font + "</Font>";
    cases.push_back(c);
  }
  {
    ReceiveCase c{
        "jpeg: the first object's id", {}, true, imageUtf8, "media-1", true, true, imageUtf8};
    // For pictures the parsed body is shown and stored as it is; the raw "wire" appears nowhere in
    // the results. The media id is read from the body's object element.
    c.incoming.contentType = "image/jpeg";
    c.incoming.raw = "wire";
    c.incoming.body = image;
    cases.push_back(c);
  }
  {
    // The first object decides even when its id is empty: the search does not go on to "second",
    // and the media id stays empty.
    const std::string two = "<OBJECT ID=\"\"/><OBJECT ID=\"second\"/>";
    ReceiveCase c{"jpg whose first object has an empty id", {}, true, two, "", true, true, two};
    c.incoming.contentType = "image/jpg";
    c.incoming.raw = "wire";
    c.incoming.body = L"<OBJECT ID=\"\"/><OBJECT ID=\"second\"/>";
    cases.push_back(c);
  }
  {
    const std::string body = kel::KelString(noObject).ToUTF8();
    // A picture whose body has no object element is still shown, forwarded and stored; just its
    // media id is empty.
    ReceiveCase c{"jpeg without an object", {}, true, body, "", true, true, body};
    c.incoming.contentType = "image/jpeg";
    c.incoming.raw = "wire";
    c.incoming.body = noObject;
    cases.push_back(c);
  }
  {
    const std::string body = kel::KelString(video).ToUTF8();
    // The element and its attributes are in lower case here, unlike the picture's, and the id must
    // be found all the same.
    ReceiveCase c{"video: the object in any letter case", {}, true, body, "v-9", true, true, body};
    c.incoming.contentType = "video/mp4";
    c.incoming.raw = "wire";
    c.incoming.body = video;
    cases.push_back(c);
  }
  {
    ReceiveCase c{
        "audio without raw content: forwarded, not shown", {}, false, "", "", true, true, ""};
    c.incoming.contentType = "audio/amr";
    // The body has an object with an id, yet without raw content nothing is shown and an empty
    // body is stored. The command service gets the full body nevertheless.
    c.incoming.body = L"<OBJECT TYPE=\"AUDIO\" ID=\"a-1\"></OBJECT>";
    cases.push_back(c);
  }
  {
    ReceiveCase c{"other types show the escaped raw content",
                  {},
                  true,
                  "&lt;p&gt;",
                  "",
                  false,
                  true,
                  "&lt;p&gt;"};
    // For a type that is neither plain text nor media the raw content is escaped, then shown and
    // stored without the font element, and nothing is forwarded.
    c.incoming.contentType = "text/htmlfragment";
    c.incoming.raw = "<p>";
    c.incoming.body = L"<p>";
    cases.push_back(c);
  }
  {
    ReceiveCase c{"no parsed record", {}, false, "", "", false, false, ""};
    c.incoming.raw = "hello";
    // Raw content alone is not enough: without the parsed record the message is dropped from the
    // view, the history and the command service.
    c.incoming.parsed = false;
    cases.push_back(c);
  }
  {
    ReceiveCase c{"no content", {}, false, "", "", false, false, ""};
    c.incoming.content = false;
    cases.push_back(c);
  }
  // These two types have content and a parsed record, so it is their type that keeps them out of
  // the view and the history. They are notifications, not messages of a conversation.
  for (const char* own : {"message/sendsms-mdn", "notify/ScheduleMsgNotify"}) {
    ReceiveCase c{own, {}, false, "", "", false, false, ""};
    c.incoming.contentType = own;
    c.incoming.raw = "x";
    cases.push_back(c);
  }
  return cases;
}

TEST_F(BulksendFrameTest, ReceivedMessagesReachTheViewTheHistoryAndTheCommandService) {
  ASSERT_NE(OpenPanel(), nullptr);
  Commands();
  for (const ReceiveCase& c : ReceiveCases()) {
    SCOPED_TRACE(c.name);
    // The history is emptied for each case, so that the checks below can expect one conversation
    // with one message.
    kelhost::ClearMassHistory();
    Receive(c.incoming);

    const std::vector<BulksendViewRecord> shown = Commands();
    if (c.shown) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].command, 562);
      // The seven texts are peer, display text, two empty ones, content type, uuid and media id,
      // in this order; the view tells them apart by position.
      EXPECT_EQ(shown[0].texts,
                (std::vector<std::string>{c.incoming.peer, c.display, "", "",
                                          c.incoming.contentType, c.incoming.uuid, c.mediaId}));
    } else {
      EXPECT_TRUE(shown.empty());
    }

    // Taken for each case, also when none is expected, so that a command cannot be counted in the
    // next case.
    const std::vector<kelhost::ServiceCommandRecord> commands = kelhost::TakeServiceCommands();
    if (c.forwarded) {
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(commands[0].command, 11);
      ASSERT_EQ(commands[0].bodies.size(), 1u);
      // The service gets the parsed body unescaped and not the display text, which for the audio
      // case is empty.
      EXPECT_EQ(commands[0].bodies[0], kel::KelString(c.incoming.body).ToUTF8());
      EXPECT_EQ(commands[0].kind, 7);
      EXPECT_EQ(commands[0].peerUri, c.incoming.peer);
      EXPECT_EQ(commands[0].reserved, 0);
      // The count is zero while the third argument itself must be non-zero, so both are checked.
      EXPECT_EQ(commands[0].thirdCount, 0u);
      EXPECT_NE(commands[0].third, 0);
    } else {
      EXPECT_TRUE(commands.empty());
    }

    const std::vector<kelhost::MassHistoryConversation> history = kelhost::MassHistory();
    if (!c.stored) {
      EXPECT_TRUE(history.empty());
      continue;
    }
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].listId, c.incoming.peer);
    ASSERT_EQ(history[0].messages.size(), 1u);
    const kelhost::MassHistoryMessage& m = history[0].messages[0];
    EXPECT_EQ(m.uuid, c.incoming.uuid);
    EXPECT_EQ(m.messageId, c.incoming.msgId);
    // Received messages are stored with direction 1 and status 0.
    EXPECT_EQ(m.direction, 1);
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(m.contentType, c.incoming.contentType);
    EXPECT_EQ(m.content, c.storedContent);
    // The history keeps the time in the units it arrived in; the list store converts it to
    // milliseconds.
    EXPECT_EQ(m.time, c.incoming.time);
  }
}

TEST_F(BulksendFrameTest, WithoutAPanelAReceivedMessageIsStoredButNotShown) {
  Incoming incoming;
  incoming.raw = "hello";
  incoming.body = L"<FONT>hello</Font>";
  Receive(incoming);
  EXPECT_TRUE(kelhost::TakeBulksendViewRecords().empty());
  ASSERT_EQ(kelhost::MassHistory().size(), 1u);

  // Without the history nothing is stored, and the message is still shown.
  ASSERT_NE(OpenPanel(), nullptr);
  Commands();
  // The message stored above must go first, or the empty history expected below would prove
  // nothing about the second receive.
  kelhost::ClearMassHistory();
  kelhost::SetHistoryAbsent(true);
  Receive(incoming);
  // The history is made present again before it is read, so the check sees what was stored and not
  // the absence itself.
  kelhost::SetHistoryAbsent(false);
  EXPECT_TRUE(kelhost::MassHistory().empty());
  EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(BulksendFrameTest, AReceivedMessageIsStoredWithTheMembersOfItsList) {
  MassInfo list;
  // The id equals the peer of a default Incoming. That match is how the receive handling finds the
  // list and its members.
  list.id = L"mass:list-1";
  list.members = {{"Li", "u-1", "13900000001", ""}, {"Wang", "", "13900000002", ""}};
  Biz()->GetListStore()->Insert(list);
  Incoming incoming;
  incoming.raw = "hi";
  incoming.body = L"<FONT>hi</Font>";
  Receive(incoming);

  const std::vector<kelhost::MassHistoryConversation> history = kelhost::MassHistory();
  ASSERT_EQ(history.size(), 1u);
  // The members come from the list store, since the message itself names none, and their order is
  // kept.
  ASSERT_EQ(history[0].members.size(), 2u);
  EXPECT_EQ(history[0].members[0].name, "Li");
  EXPECT_EQ(history[0].members[0].userId, "u-1");
  EXPECT_EQ(history[0].members[0].number, "13900000001");
  EXPECT_EQ(history[0].members[1].name, "Wang");
  EXPECT_EQ(history[0].members[1].number, "13900000002");
}

TEST_F(BulksendFrameTest, AReceivedMessageBecomesItsListsLastMessage) {
  MassInfo list;
  list.id = L"mass:list-1";
  Biz()->GetListStore()->Insert(list);
  Incoming incoming;
  incoming.raw = "hi";
  incoming.body = L"<FONT>hi</Font>";
  Receive(incoming);
  MassInfo stored;
  ASSERT_TRUE(Biz()->GetListStore()->Get("mass:list-1", stored));
  // The list keeps the bare text, without the font element that the history stores around it.
  EXPECT_EQ(stored.lastText.ToUTF8(), "hi");
  EXPECT_EQ(incoming.time, 16000000000000000);  // 100 ns units since 1970
  // The time is divided by 10,000: 16,000,000,000,000,000 units of 100 ns become 1,600,000,000,000
  // ms.
  EXPECT_EQ(stored.lastTime, 1600000000000);    // milliseconds
}

// ---- The view's history loads ----

TEST_F(BulksendFrameTest, AMessageLoadAnswersTheHistorysCountsAndAListLoadFreesItsRequest) {
  ASSERT_NE(OpenPanel(), nullptr);
  Incoming incoming;
  incoming.raw = "one";
  incoming.body = L"<FONT>one</Font>";
  // Three messages with uuids of their own go to one peer and so into one conversation.
  for (const char* uuid : {"u-1", "u-2", "u-3"}) {
    incoming.uuid = uuid;
    Receive(incoming);
  }
  Commands();
  // The request lives on this stack and the load runs later on the worker, so it has to stay in
  // scope until the wait has returned. Its empty anchor asks for the newest messages.
  UPDATE_BULKSEND_ST request;
  request.massId = incoming.peer;
  kelhost::RunOnQueue(1, [&] { Ui()->LoadMassMessages(&request); });
  kelhost::WaitIdle();
  std::vector<BulksendViewRecord> loaded = Commands();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].command, 554);
  // The three stored messages all fit into this load, so none older remains and the first count is
  // 0.
  EXPECT_EQ(loaded[0].code, 0) << "first: the older messages the history holds";
  EXPECT_EQ(loaded[0].value, 3) << "second: the messages found";

  // Without the history: no answer. A list load without history frees its request.
  kelhost::SetHistoryAbsent(true);
  kelhost::RunOnQueue(1, [&] {
    Ui()->LoadMassMessages(&request);
    // The two requests differ in ownership: the message request stays the test's, while the list
    // request is given away with the call and must not be deleted here.
    Ui()->LoadMassLists(new UPDATE_MASS_LIST_ST());
  });
  kelhost::WaitIdle();
  kelhost::SetHistoryAbsent(false);
  EXPECT_TRUE(Commands().empty());
  // A history that is present but refuses is a different path from an absent one; the list request
  // has to be freed on it as well.
  kelhost::SetHistoryRefusing(true);
  kelhost::RunOnQueue(1, [&] { Ui()->LoadMassLists(new UPDATE_MASS_LIST_ST()); });
  kelhost::WaitIdle();
  kelhost::SetHistoryRefusing(false);
  EXPECT_TRUE(Commands().empty());
}

// ---- The host's events and the SMS details ----

class RecordingEvent : public IKelCompatibleEvent {
 public:
  // Counts instead of freeing, as the event is a local of the test. The count shows whether the
  // publisher released it once, twice or not at all.
  void Release() override { ++released; }
  int released = 0;
};

TEST_F(BulksendFrameTest, SignOutClearsTheAccountsListStateAndOtherEventsChangeNothing) {
  struct Case {
    int id;
    const wchar_t* name;
    int kind;
    int sub;
    bool clears;
    bool handled;
  };
  // The sign-out needs id 1, the BIZV2 name, kind 4 and sub 8 or 0. With the right id and name but
  // another kind or sub, the event is handled without clearing anything. A wrong id or name leaves
  // it unhandled.
  const Case cases[] = {
      {1, L"__CompatibleEvent_2_BIZV2", 4, 8, true, true},
      {1, L"__CompatibleEvent_2_BIZV2", 4, 0, true, true},
      {1, L"__CompatibleEvent_2_BIZV2", 4, 3, false, true},
      {1, L"__CompatibleEvent_2_BIZV2", 2, 4, false, true},
      {2, L"__CompatibleEvent_2_BIZV2", 4, 8, false, false},
      {1, L"__CompatibleEvent_2_UIV2", 4, 8, false, false},
  };
  // The HTTP service is absent, so the add below sends nothing.
  kelhost::SetServiceAbsent(kHttpService, true);
  // The add carries a pointer to this map, so it is declared outside the loop and outlives the
  // queued work.
  std::map<std::string, std::string> members = {{"13900000001", "Li"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.sub) + " id " +
                 std::to_string(c.id));
    // The state is set up again in every round, because a clearing case has emptied it. The add is
    // what makes "list-9" the current list; the list and the version are put in directly.
    SYNC_ADD_BULKSEND_MEMBER add;
    add.massId = "list-9";
    add.members = &members;
    kelhost::RunOnQueue(1, [&] { Ui()->AddMembers(add); });
    kelhost::WaitIdle();
    ASSERT_EQ(Biz()->CurrentListId(), "list-9");
    MassInfo list;
    list.id = L"list-9";
    Biz()->GetListStore()->Insert(list);
    Biz()->SaveVersionToLocal("7");
    ASSERT_EQ(Biz()->StoredVersion(), "7");

    RecordingEvent event;
    event.kind = c.kind;
    event.sub = c.sub;
    kel::KelCommandObjectV2 command(c.id, kel::KelString(c.name), &event);
    EXPECT_EQ(Biz()->OnCommandObjExecute(&command), c.handled);
    // A handled event is released exactly once, also when it changes nothing. An unhandled one
    // must not be released, since it still belongs to whoever sent it.
    EXPECT_EQ(event.released, c.handled ? 1 : 0);
    // The current list, the stored version and the list store are checked together: a sign-out
    // that cleared just some of them would leave the next account with the last one's data.
    EXPECT_EQ(Biz()->CurrentListId(), c.clears ? "" : "list-9");
    EXPECT_EQ(Biz()->StoredVersion(), c.clears ? "" : "7");
    EXPECT_EQ(Biz()->GetListStore()->Contains("list-9"), !c.clears);
  }
  kelhost::SetServiceAbsent(kHttpService, false);
  // A null command is answered as unhandled and nothing is read from it.
  EXPECT_FALSE(Biz()->OnCommandObjExecute(nullptr));
}

TEST_F(BulksendFrameTest, SmsDetailsCountTheirUseAndANullUuidDoesNothing) {
  // Emptied first, so that the checks below see the counts of these calls alone.
  kelhost::TakeMetricboxEvents();
  kelhost::TakeUsageCounts();
  kelhost::RunOnQueue(1, [] { EXPECT_EQ(Ui()->QuerySmsDetails(nullptr), nullptr); });
  EXPECT_TRUE(kelhost::TakeMetricboxEvents().empty());
  EXPECT_TRUE(kelhost::TakeUsageCounts().empty());

  const wchar_t* uuid = L"m-7";
  // Both sides are pointers, so this compares addresses: the very argument comes back, not a copy.
  // The statistics run on the calling thread, which is why no wait is needed before they are read.
  kelhost::RunOnQueue(1, [&] { EXPECT_EQ(Ui()->QuerySmsDetails(uuid), uuid); });
  const std::vector<kelhost::MetricboxEvent> events = kelhost::TakeMetricboxEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].operation, "RecordEvent");
  EXPECT_EQ(events[0].code, 0x0E02001F);
  EXPECT_EQ(events[0].text, "");
  EXPECT_EQ(kelhost::TakeUsageCounts(),
            (std::vector<std::string>{"New_Msg_Bulksend_Send_SMS_Details"}));
}

}  // namespace
