// Requests about single accounts, the account notification and the customer-service
// state, against the account platform on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "messaging/transport/ProtobufParser.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/RecvMessageInfo.h"
#include "platform/servers/accountplatform/AccountPlatformServer.h"
#include "platform/testkit/HostFixture.h"
#include "pubaccount/biz/AgorixAccountRequests.h"
#include "pubaccount/biz/AgorixCustomerService.h"
#include "pubaccount/tests/ParsingMqttClient.h"
#include "pubaccount/util/AgorixUtil.h"
#include "relaykit/Relaykit.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace {

namespace fs = std::filesystem;
using agorix::AgorixAccountRequests;
using agorix::AgorixCustomerService;
using agorix::TReportAgorixData;
using kelstub::AccountPlatformServer;

constexpr const char* kPrefix = "12590";
// Starts with the "@", so it can be appended directly to an id. It is also the initial value of
// Recorder::serviceUri, whose host the sender of a removal notification is compared with.
constexpr const char* kServiceUri = "@pa.ombrel.example";

// The inner text goes in unescaped: callers pass finished markup and write their entities
// themselves.
std::string Body(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><body>" + inner + "</body>";
}

using agorixtest::ParsingMqttClient;

// The biz side and the UI side, recording what they are handed (read after WaitIdle).
class Recorder : public agorix::IAccountRequestsHost,
                 public agorix::ICustomerServiceHost,
                 public IAgorixRequestsUISide {
 public:
  std::string NumberPrefix() override { return kPrefix; }
  // Read under the lock and returned as a copy, because a test replaces the address between its
  // cases.
  std::string ServiceUri() override {
    std::lock_guard<std::mutex> hold(lock);
    return serviceUri;
  }
  // The id is recorded with a tag in the shared `calls` list, so a test can check the order across
  // different callbacks, and the text is kept apart in `savedTexts`.
  void SaveDetailFile(const std::string& text, const std::string& id) override {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back("info " + id);
    savedTexts.push_back(text);
  }
  void SaveMenuFile(const std::string& text, const std::string& id) override {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back("menu " + id);
    savedTexts.push_back(text);
  }
  void ApplyDetail(const kel::KelString& logo, const kel::KelString& id) override {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back("logo " + id.ToUTF8() + " " + logo.ToUTF8());
  }
  void RefreshPublicDetail(const std::string& id) override {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back("refresh " + id);
  }
  void RequestAgorixList() override {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back("list");
  }
  void SetSubscribedJustNow() override {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back("subscribed");
  }
  // Hands out the address of a member, so the client lives exactly as long as the recorder.
  IKelMqttClient* MessagingClient() override { return &client; }
  std::vector<std::string> ListedAccountIds() override {
    std::lock_guard<std::mutex> hold(lock);
    return listed;
  }
  // The recorder is its own UI side for both interfaces, so results arrive here without a
  // registered UI publisher.
  IAgorixRequestsUISide* UISide() override { return this; }
  IAgorixRequestsUISide* CustomerUISide() override { return this; }

  void OnAccountDetails(const AgorixAccountDetails& d) override {
    std::lock_guard<std::mutex> hold(lock);
    details.push_back(d);
  }
  void OnHistoryLoaded(const std::vector<AgorixRecentMessage>& m) override {
    std::lock_guard<std::mutex> hold(lock);
    histories.push_back(m);
  }
  void OnReportAnswered(bool accepted) override {
    std::lock_guard<std::mutex> hold(lock);
    reports.push_back(accepted);
  }
  void OnAccountRemoved(const std::string& id) override {
    std::lock_guard<std::mutex> hold(lock);
    removed.push_back(id);
  }
  void OnCustomerOnline(const std::string& address, const std::string& state) override {
    std::lock_guard<std::mutex> hold(lock);
    online.push_back(address + " " + state);
  }

  // Guards the recorded lists and the service address. It is not recursive and the callbacks take
  // it, so a test must let go of it before it calls OnWorker; otherwise the wait for the queues
  // would never end.
  std::mutex lock;
  ParsingMqttClient client;
  std::string serviceUri = kServiceUri;
  // The host's account list as the code under test sees it. Tests fill it before the first
  // notification is delivered, so no callback is reading it at that moment.
  std::vector<std::string> listed;
  std::vector<std::string> calls;
  std::vector<std::string> savedTexts;
  std::vector<AgorixAccountDetails> details;
  std::vector<std::vector<AgorixRecentMessage>> histories;
  std::vector<bool> reports;
  std::vector<std::string> removed;
  std::vector<std::string> online;
};

// Runs the request classes inside a host fixture, with a real HTTP round trip to a loopback
// platform and the Recorder in place of the biz and the UI.
class AccountRequestsTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // The notification tests create "PubAccNotify" messages by name, so the message descriptions
    // are registered before a test body runs.
    ASSERT_EQ(rly_proto_register(KEL_BIN_DIR "/net/scripts.bundle/rly_contents.pb"), 0);
    platform_ = std::make_unique<AccountPlatformServer>();
    ASSERT_TRUE(platform_->IsListening());
    // Sends the requests to this test's own server. Two tests point the setting at another server
    // later, so it is set anew for each test.
    ASSERT_TRUE(kelhost::SetServerSetting("platformAddress", platform_->BaseUrl()));
    // The platform reports only the value part of this header, "test-session", which the
    // field-order test compares.
    ASSERT_TRUE(kelhost::SetLogonHeader("X-Kel-Logon: test-session"));
    // Made before the two request classes, because both are given its raw pointer.
    recorder_ = std::make_unique<Recorder>();
    requests_ = std::make_unique<AgorixAccountRequests>(recorder_.get());
    customers_ = std::make_unique<AgorixCustomerService>(recorder_.get());
  }
  void TearDown() override {
    // Work still queued may use the raw pointers and references the tests handed out, so the
    // queues must run dry before the objects go. The recorder is left to the fixture's destruction
    // and so outlives both request classes.
    kelhost::WaitIdle();
    requests_.reset();
    customers_.reset();
    platform_.reset();
    HostFixture::TearDown();
  }
  // Runs on queue 2, then waits for the transfers and what they post.
  void OnWorker(const std::function<void()>& fn) {
    // The tests' lambdas capture locals by reference, which holds only because this helper does
    // not return before the work is done.
    kelhost::RunOnQueue(2, fn);
    kelhost::WaitIdle();
  }
  // The folder of the fixture's user 10001, with a trailing slash. The id is inserted as it is,
  // without normalising.
  std::wstring AccountFolder(const std::string& id) {
    return GetAccountDataPath("10001") + L"Agorix/" + Utf8ToWide(id.c_str()) + L"/";
  }
  // Creates the missing folders and replaces an existing file, so a case can restore a file that
  // the case before it deleted. Binary mode keeps the bytes as given.
  static void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A received notification of the given content type carrying `bytes`.
  static rcs::msg::RecvMessageInfo* Notification(const std::string& contentType,
                                                 const std::string& bytes) {
    // The caller owns the record and must end it with Destroy() once the worker has finished with
    // it.
    auto* message = new rcs::msg::RecvMessageInfo();
    message->peerUri = "sip:12590news@pa.ombrel.example";
    rcs::msg::RecvMsgContent* content = message->GetContent();
    content->contentType = contentType;
    // A sender at the platform's host, so that a removal is accepted by default; the sender test
    // overwrites this field and the peer.
    content->fromUri = "sip:platform@pa.ombrel.example";
    // The length is passed explicitly, so the content may be empty or hold bytes that are not
    // text.
    content->SetRawContent(bytes.data(), static_cast<int>(bytes.size()));
    return message;
  }
  // A null argument leaves its field out of the message altogether, which differs from an empty
  // value; the "no id" case relies on this.
  static std::string NotifyBytes(const char* type, const char* paUuid) {
    rly_proto* message = rly_proto_new("PubAccNotify");
    if (type)
      rly_proto_put_string(message, "type", type);
    if (paUuid)
      rly_proto_put_string(message, "paUuid", paUuid);
    char* bytes = nullptr;
    const int length = rly_proto_serialize(message, &bytes);
    // A failed or empty serialization gives an empty string, so a negative length is never
    // converted to a size.
    return length > 0 ? std::string(bytes, static_cast<size_t>(length)) : std::string();
  }
  void Deliver(const std::string& contentType, const std::string& bytes) {
    rcs::msg::RecvMessageInfo* message = Notification(contentType, bytes);
    // The record is borrowed by the worker. OnWorker returns only when the queues are idle, so the
    // Destroy() that follows cannot pull it away from a running call.
    OnWorker([&] { requests_->OnRecvPubAccNotify(message); });
    message->Destroy();
  }

  std::unique_ptr<AccountPlatformServer> platform_;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<AgorixAccountRequests> requests_;
  std::unique_ptr<AgorixCustomerService> customers_;
};

// Every request carries its fields in the platform's order with the values given, the
// identity of the user and the logon header (allowed for loopback).
TEST_F(AccountRequestsTest, RequestsCarryTheirFieldsInOrder) {
  struct Case {
    const char* msgname;
    std::function<void()> send;
    std::vector<std::string> names;
    // Only the fields with a predictable value are listed. Others, such as the "timestamp" of
    // "getpremessage", are checked by name and position alone.
    std::vector<std::pair<std::string, std::string>> values;
  };
  TReportAgorixData report;
  report.accountId = kel::KelString(L"news");
  // This text must not show up in the request: the expected "complainpublic" fields are the id,
  // type, reason and data, with no place for it.
  report.second = kel::KelString(L"never sent");
  // Markup characters and non-ASCII text must survive the escaping and come back from the
  // platform's parser unchanged.
  report.reasons = kel::KelString(L"广告 & <骚扰>");
  // Percent sequences would be altered if the text were ever used as a format string; it must
  // arrive literally.
  report.description = kel::KelString(L"100%s%n");
  // Two mappings are easy to get wrong. Accepting messages (true) is sent as acceptStatus "0" and
  // refusing as "1", the reverse of the usual sense. The customer-service requests send the full
  // address in "pa_uuid" and spell their state field "olinestate", so that spelling must stay as
  // it is on the wire.
  const std::vector<Case> cases = {
      {"getpublicdetail",
       [&] { requests_->GetPublicDetail(kel::KelString(L"news")); },
       {"pa_uuid", "updatetime"},
       {{"pa_uuid", "news"}}},
      {"getpremessage",
       [&] { requests_->GetPreMessage(kel::KelString(L"news")); },
       {"pa_uuid", "timestamp", "order", "pagesize", "pagenum", "number"},
       {{"order", "1"}, {"pagesize", "10"}, {"pagenum", "1"}, {"number", "20"}}},
      {"getpublicmenu",
       [&] { requests_->GetPublicMenu(kel::KelString(L"2026-01-01"), "news"); },
       {"pa_uuid", "updatetime"},
       {{"pa_uuid", "news"}, {"updatetime", "2026-01-01"}}},
      {"addsubscribe",
       [&] { requests_->AddSubscribe(kel::KelString(L"bank")); },
       {"pa_uuid"},
       {{"pa_uuid", "bank"}}},
      {"complainpublic",
       [&] { requests_->ComplainPublic(report); },
       {"pa_uuid", "type", "reason", "data"},
       {{"type", "1"}, {"reason", "广告 & <骚扰>"}, {"data", "100%s%n"}}},
      {"setacceptstatus",
       [&] { requests_->SetAcceptStatus(kel::KelString(L"news"), true); },
       {"pa_uuid", "acceptStatus"},
       {{"acceptStatus", "0"}}},
      {"customerisonline",
       [&] { customers_->CustomerIsOnline(kel::KelString(L"news")); },
       {"pa_uuid"},
       {{"pa_uuid", std::string(kPrefix) + "news" + kServiceUri}}},
      {"customersetonline",
       [&] { customers_->CustomerSetOnline(kel::KelString(L"news"), false); },
       {"pa_uuid", "olinestate"},
       {{"pa_uuid", std::string(kPrefix) + "news" + kServiceUri}, {"olinestate", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msgname);
    OnWorker(c.send);
    const auto got = platform_->Requests(c.msgname);
    // Each request name occurs once in the table, so exactly one request is expected. The
    // assertion also protects the access to got[0].
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].FieldNames(), c.names);
    for (const auto& value : c.values)
      EXPECT_EQ(got[0].Field(value.first), value.second) << value.first;
    EXPECT_EQ(got[0].logonHeader, "test-session");
  }
  // The other accept status, and a detail request for no account leaves the id out.
  OnWorker([&] { requests_->SetAcceptStatus(kel::KelString(L"news"), false); });
  // Index 1 is the second request of this name, since the loop already sent one with true.
  EXPECT_EQ(platform_->Requests("setacceptstatus").at(1).Field("acceptStatus"), "1");
  OnWorker([&] { requests_->GetPublicDetail(kel::KelString()); });
  // An empty id drops the "pa_uuid" element instead of sending it empty.
  EXPECT_EQ(platform_->Requests("getpublicdetail").at(1).FieldNames(),
            std::vector<std::string>{"updatetime"});
}

// The detail answer: the company by "idtype", the normalised id, the Info file and the
// logo through the biz, the record to the UI side; refused answers reach nobody.
TEST_F(AccountRequestsTest, DetailAnswersFillTheRecordOrNothing) {
  struct Case {
    const char* name;
    std::string reply;
    int status;
    bool delivered;
    std::string company;
  };
  // The kind is passed as a whole element so that a case can leave it out. The id is written with
  // scheme, prefix, capital letter and host, and must come out as "news"; the active status "x" is
  // no number and must read as 0.
  auto detail = [](const std::string& idtype) {
    return Body("<publicaccount><company>Ombrel Ltd</company>" + idtype +
                "<pa_uuid>sip:12590News@pa.ombrel.example</pa_uuid><intro>每日新闻</intro>"
                "<name>新闻</name><logo>http://127.0.0.1/l.png</logo><acceptstatus>1"
                "</acceptstatus><activestatus>x</activestatus><tel>95555</tel>"
                "<accounttype>6</accounttype></publicaccount>");
  };
  const std::vector<Case> cases = {
      {"company", detail("<idtype>0</idtype>"), 200, true, "Ombrel Ltd"},
      {"personal", detail("<idtype>1</idtype>"), 200, true, "个人"},
      {"other kind", detail("<idtype>2</idtype>"), 200, true, ""},
      {"no kind", detail(""), 200, true, ""},
      {"no account", Body("<other/>"), 200, false, ""},
      {"not xml", "platform down %s%n", 200, false, ""},
      {"status 500", detail("<idtype>0</idtype>"), 500, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Cleared for each case, because the checks below expect exactly one record and an exact
      // list of calls.
      std::lock_guard<std::mutex> hold(recorder_->lock);
      recorder_->details.clear();
      recorder_->calls.clear();
    }
    // For a failing status the case's reply is not installed; the status alone decides the
    // outcome.
    if (c.status == 200)
      platform_->SetDetail("news", c.reply);
    else
      platform_->SetStatus("getpublicdetail", c.status);
    OnWorker([&] { requests_->GetPublicDetail(kel::KelString(L"news")); });
    // Restores the status at once, so a failing case cannot affect one added after it.
    platform_->SetStatus("getpublicdetail", 200);
    std::lock_guard<std::mutex> hold(recorder_->lock);
    // A refused answer must leave no trace at all: no file saved, no logo applied and nothing sent
    // to the UI.
    if (!c.delivered) {
      EXPECT_TRUE(recorder_->details.empty());
      EXPECT_TRUE(recorder_->calls.empty());
      continue;
    }
    ASSERT_EQ(recorder_->details.size(), 1u);
    const AgorixAccountDetails& d = recorder_->details[0];
    EXPECT_EQ(d.company.ToUTF8(), c.company);
    EXPECT_EQ(d.paUuid.ToUTF8(), "news");
    EXPECT_EQ(d.name.ToUTF8(), "新闻");
    EXPECT_EQ(d.tel.ToUTF8(), "95555");
    EXPECT_EQ(d.accountType.ToUTF8(), "6");
    EXPECT_EQ(d.acceptStatus, 1);
    EXPECT_EQ(d.activeStatus, 0);
    // The order counts: the Info file is saved before the logo is applied, and both use the
    // normalised id.
    EXPECT_EQ(recorder_->calls,
              (std::vector<std::string>{"info news", "logo news http://127.0.0.1/l.png"}));
  }
}

// The menu answer: two levels read, command ids unescaped once more, titles as written,
// numbers that are no numbers read as 0 and large ones clamped, the menu file saved under
// the answer's id.
TEST_F(AccountRequestsTest, MenuAnswerKeepsTwoLevelsAndSavesTheFile) {
  // The command id shows the double unescaping: the XML parser turns "a&amp;amp;b" into "a&amp;b",
  // and the further step turns that into "a&b". The title gets only the parser's step, so
  // "T&amp;amp;1" stays at "T&amp;1". The item "deep" sits on a third level and must be dropped.
  platform_->SetMenu(
      "news",
      Body("<pa_uuid>sip:12590News@pa.ombrel.example</pa_uuid><menulist>"
           "<menu><commandid>a&amp;amp;b</commandid><title>T&amp;amp;1</title><type>1</type>"
           "<priority>2</priority><submenu><menu><commandid>c</commandid><title>sub</title>"
           "<type>x</type><priority>99999999999</priority><submenu><menu><commandid>deep"
           "</commandid></menu></submenu></menu></submenu></menu>"
           "<menu><commandid>e</commandid><title>second</title></menu></menulist>"));
  OnWorker([&] { requests_->GetPublicMenu(kel::KelString(L"0"), "news"); });
  // A reference into the request object, readable here because OnWorker has waited for the worker
  // to finish.
  const std::vector<agorix::PubMenu>& menus = requests_->menuList();
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].commandid.ToUTF8(), "a&b");
  EXPECT_EQ(menus[0].title.ToUTF8(), "T&amp;1");
  EXPECT_EQ(menus[0].type, 1);
  EXPECT_EQ(menus[0].priority, 2);
  ASSERT_EQ(menus[0].submenu.size(), 1u);
  EXPECT_EQ(menus[0].submenu[0].commandid.ToUTF8(), "c");
  EXPECT_EQ(menus[0].submenu[0].type, 0);
  // 99999999999 does not fit into 32 bits, so it must stop at 2147483647 instead of wrapping
  // round.
  EXPECT_EQ(menus[0].submenu[0].priority, INT32_MAX);
  EXPECT_TRUE(menus[0].submenu[0].submenu.empty());
  EXPECT_EQ(menus[1].title.ToUTF8(), "second");
  std::lock_guard<std::mutex> hold(recorder_->lock);
  // The menu file is saved under the id exactly as the answer wrote it, unlike the Info file,
  // which uses the normalised id.
  EXPECT_EQ(recorder_->calls, std::vector<std::string>{"menu sip:12590News@pa.ombrel.example"});
}

// Menus nested far deeper than two levels, and empty ones, read without harm.
TEST(MenuReplyReaderTest, DeepAndEmptyMenus) {
  // Builds 20000 properly closed levels. A reader that recursed once per level could exhaust the
  // stack here, while one that stops after two levels does not depend on the depth.
  std::string deep;
  for (int i = 0; i < 20000; ++i)
    deep += "<menu><commandid>c</commandid><submenu>";
  for (int i = 0; i < 20000; ++i)
    deep += "</submenu></menu>";
  // `read` is the parser's return value and `items` the number of top-level menus. The two are
  // separate: a text without a menu list is read successfully and gives 0 items.
  struct Case {
    const char* name;
    std::string text;
    bool read;
    size_t items;
  };
  // In "cut short" the XML declaration takes 38 characters, "<body>" 6, "<menulist>" 10 and
  // "<menu>" 6, so 60 characters end right after the opened menu. That unfinished menu still
  // counts as one item.
  const std::vector<Case> cases = {
      {"deep", Body("<pa_uuid>x</pa_uuid><menulist>" + deep + "</menulist>"), true, 1},
      {"empty list", Body("<pa_uuid>x</pa_uuid><menulist/>"), true, 0},
      {"no list", Body("<pa_uuid>x</pa_uuid>"), true, 0},
      {"empty text", "", false, 0},
      {"cut short", Body("<menulist><menu><commandid>a").substr(0, 60), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<agorix::PubMenu> menus;
    std::string id;
    EXPECT_EQ(agorix::ParseMenuReply(c.text, menus, id), c.read);
    ASSERT_EQ(menus.size(), c.items);
    if (std::string(c.name) == "deep") {
      // The second level is kept and the third is cut off, the same limit as in the answer test
      // above.
      ASSERT_EQ(menus[0].submenu.size(), 1u);
      EXPECT_TRUE(menus[0].submenu[0].submenu.empty());
    }
  }
}

// A menu answer without "pa_uuid" deletes the asked account's menu file, but only inside
// the account's own folder; answers that are not menus or failed keep the file.
TEST_F(AccountRequestsTest, MenuFileDeletedOnlyForAnAnswerWithoutId) {
  const fs::path menu = fs::path(WideToUtf8(AccountFolder("news").c_str())) / "PubMenu";
  // Lies in the data root, above the account folders. The "path id" case asks with an id made of
  // parent-folder steps, and this file must survive it.
  const fs::path outside = fs::path(dataRoot()) / "PubMenu";
  struct Case {
    const char* name;
    std::string accountId;
    std::string reply;
    int status;
    bool menuKept;
  };
  const std::vector<Case> cases = {
      {"not xml", "news", "<<<", 200, true},
      {"failed", "news", "", 500, true},
      {"path id", "../../../..", Body("<menulist/>"), 200, true},
      {"no id", "news", Body("<menulist/>"), 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are written again for every case, so no result depends on an earlier deletion.
    WriteFile(menu, "stored menu");
    WriteFile(outside, "not the plug-in's");
    // Status and reply are both set each time, so the 500 of the "failed" case does not carry over
    // to the next one.
    platform_->SetStatus("getpublicmenu", c.status);
    platform_->SetRawReply("getpublicmenu", c.reply);
    OnWorker([&] { requests_->GetPublicMenu(kel::KelString(L"0"), c.accountId); });
    EXPECT_EQ(fs::exists(menu), c.menuKept);
    EXPECT_TRUE(fs::exists(outside));
  }
}

// Recent messages reach the UI side with their times rewritten; a failed answer does not.
TEST_F(AccountRequestsTest, RecentMessagesReachTheUiWithTheirTimes) {
  // The time is written with a "T" and is expected eight hours later: 20:30 on 31 December 2026
  // becomes 04:30 on 1 January 2027, which carries over day, month and year together.
  platform_->SetPreMessages(
      "news", Body("<msglist><msg><media_type>10</media_type><text>早安 %s</text>"
                   "<create_time>2026-12-31T20:30:00</create_time><msg_uuid>u1</msg_uuid>"
                   "<pa_uuid>news</pa_uuid></msg></msglist>"));
  OnWorker([&] { requests_->GetPreMessage(kel::KelString(L"news")); });
  {
    std::lock_guard<std::mutex> hold(recorder_->lock);
    ASSERT_EQ(recorder_->histories.size(), 1u);
    ASSERT_EQ(recorder_->histories[0].size(), 1u);
    EXPECT_EQ(recorder_->histories[0][0].timeText.ToUTF8(), "2027-01-01 04:30");
    // The body is display markup round the text, so the test searches for the text instead of
    // comparing the whole; "%s" must stay literal.
    EXPECT_NE(recorder_->histories[0][0].body.ToUTF8().find("早安 %s"), std::string::npos);
  }
  EXPECT_EQ(agorix::FormatMessageTime(kel::KelString(L"2026-12-31T20:30:00")).ToUTF8(),
            "2027-01-01 04:30");
  // With a blank in place of the "T" the time is not shifted, and only the seconds are dropped.
  EXPECT_EQ(agorix::FormatMessageTime(kel::KelString(L"2026-05-01 08:05:09")).ToUTF8(),
            "2026-05-01 08:05");
  // A text that is no time is passed through unchanged.
  EXPECT_EQ(agorix::FormatMessageTime(kel::KelString(L"yesterday")).ToUTF8(), "yesterday");
  platform_->SetStatus("getpremessage", 404);
  OnWorker([&] { requests_->GetPreMessage(kel::KelString(L"news")); });
  std::lock_guard<std::mutex> hold(recorder_->lock);
  // Still the one history of the first request: the 404 answer must not even deliver an empty
  // list.
  EXPECT_EQ(recorder_->histories.size(), 1u);
}

// A subscription answered 200 marks the subscription, refreshes the account's details
// and asks for the list once; other answers change nothing.
TEST_F(AccountRequestsTest, SubscriptionRefreshesDetailsAndList) {
  struct Case {
    const char* name;
    int status;
    const char* raw;  // null: the platform's own answer
    std::vector<std::string> calls;
  };
  // The "not xml" case separates two steps: status 200 alone marks the subscription, but the
  // detail refresh and the list request need a readable answer.
  const std::vector<Case> cases = {
      {"accepted", 200, nullptr, {"subscribed", "refresh bank", "list"}},
      {"refused", 500, nullptr, {}},
      {"not xml", 200, "%s%s%n", {"subscribed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> hold(recorder_->lock);
      recorder_->calls.clear();
    }
    // A new server for each case starts without an overridden status or reply, so nothing has to
    // be undone between cases.
    AccountPlatformServer platform;
    ASSERT_TRUE(kelhost::SetServerSetting("platformAddress", platform.BaseUrl()));
    if (c.status != 200)
      platform.SetStatus("addsubscribe", c.status);
    if (c.raw)
      platform.SetRawReply("addsubscribe", c.raw);
    OnWorker([&] { requests_->AddSubscribe(kel::KelString(L"bank")); });
    std::lock_guard<std::mutex> hold(recorder_->lock);
    EXPECT_EQ(recorder_->calls, c.calls);
  }
}

// The complaint's outcome reaches the UI side: accepted only for 200, refused for another
// status or when the platform cannot be reached.
TEST_F(AccountRequestsTest, ComplaintOutcomeReachesTheUi) {
  TReportAgorixData report;
  report.accountId = kel::KelString(L"news");
  OnWorker([&] { requests_->ComplainPublic(report); });
  platform_->SetStatus("complainpublic", 500);
  OnWorker([&] { requests_->ComplainPublic(report); });
  std::string closed;
  {
    // Started only to obtain a loopback address and closed at the end of the block, so the last
    // complaint goes to a port where this server no longer listens.
    AccountPlatformServer gone;
    closed = gone.BaseUrl();
  }
  ASSERT_TRUE(kelhost::SetServerSetting("platformAddress", closed));
  OnWorker([&] { requests_->ComplainPublic(report); });
  std::lock_guard<std::mutex> hold(recorder_->lock);
  // One outcome per complaint, in the order sent: accepted, status 500, unreachable. A lost
  // connection must still be reported, as a refusal.
  EXPECT_EQ(recorder_->reports, (std::vector<bool>{true, false, false}));
}

// A removal notification names an account of the list (compared as normalised ids) and
// reaches the UI side once; other types, unlisted accounts and bad bytes do nothing.
TEST_F(AccountRequestsTest, RemovalNotificationRemovesAListedAccountOnce) {
  // One entry is a full address and the other a bare id. The notification writes "News" with a
  // capital, so it matches the first entry only after both are normalised.
  recorder_->listed = {"sip:12590news@pa.ombrel.example", "bank"};
  struct Case {
    const char* name;
    std::string contentType;
    std::string bytes;
    std::vector<std::string> removed;
  };
  const std::string good = NotifyBytes("71", "sip:12590News@pa.ombrel.example");
  // `removed` is the whole list so far, as nothing is cleared between cases: "again" still expects
  // one entry, which shows that the repeated removal was ignored. The "removed" case also shows
  // that the content type is compared without regard to case, and that the UI gets the id as the
  // notification wrote it.
  const std::vector<Case> cases = {
      {"type 72", "notify/PubAccNotify", NotifyBytes("72", "bank"), {}},
      {"unlisted", "notify/PubAccNotify", NotifyBytes("71", "other"), {}},
      {"no id", "notify/PubAccNotify", NotifyBytes("71", nullptr), {}},
      {"other content", "text/plain", good, {}},
      {"truncated", "notify/PubAccNotify", good.substr(0, good.size() - 3), {}},
      {"garbage", "notify/PubAccNotify", std::string("\xff\xff\xff\x0f", 4), {}},
      {"empty", "notify/PubAccNotify", std::string(), {}},
      {"removed", "NOTIFY/pubaccnotify", good, {"sip:12590News@pa.ombrel.example"}},
      {"again", "notify/PubAccNotify", good, {"sip:12590News@pa.ombrel.example"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deliver(c.contentType, c.bytes);
    std::lock_guard<std::mutex> hold(recorder_->lock);
    EXPECT_EQ(recorder_->removed, c.removed);
  }
  // A null record must be ignored without a crash.
  OnWorker([&] { requests_->OnRecvPubAccNotify(nullptr); });
  // Subscribing again lets a later removal through.
  OnWorker([&] { requests_->AddSubscribe(kel::KelString(L"sip:12590News@pa.ombrel.example")); });
  Deliver("notify/PubAccNotify", good);
  std::lock_guard<std::mutex> hold(recorder_->lock);
  // One removal from the table and one after the new subscription.
  EXPECT_EQ(recorder_->removed.size(), 2u);
}

// A removal is the platform's word: only a notification sent from an address at the
// host of the platform's service address removes an account, whoever else names one.
TEST_F(AccountRequestsTest, RemovalNotificationIsTakenOnlyFromThePlatform) {
  recorder_->listed = {"sip:12590news@pa.ombrel.example"};
  // The same valid removal is used for every case, so only the sender, the peer and the service
  // address decide the result.
  const std::string removal = NotifyBytes("71", "sip:12590news@pa.ombrel.example");
  struct Case {
    const char* name;
    std::string fromUri;
    std::string peerUri;
    std::string serviceUri;
    bool removed;
  };
  const std::string peer = "sip:12590news@pa.ombrel.example";
  // The sender's host is compared as a whole and without regard to case, port or parameters:
  // "PA.Ombrel.Example:5061;transport=tls" matches, while a longer host that merely begins or ends
  // with the platform's does not. The peer counts only when the sender is empty, and without a
  // service address no removal is accepted.
  const std::vector<Case> cases = {
      {"the platform", "sip:platform@pa.ombrel.example", peer, kServiceUri, true},
      {"the platform with parameters", "sip:Platform@PA.Ombrel.Example:5061;transport=tls", peer,
       kServiceUri, true},
      {"the account itself", "sip:12590news@pa.ombrel.example", peer, kServiceUri, true},
      {"no sender of its own: the peer", "", peer, kServiceUri, true},
      {"a user", "sip:+8613800000001@ims.example", peer, kServiceUri, false},
      {"a user naming the platform as its peer", "sip:+8613800000001@ims.example",
       "sip:platform@pa.ombrel.example", kServiceUri, false},
      {"the platform's host as the user part", "sip:pa.ombrel.example@evil.example", peer,
       kServiceUri, false},
      {"a host ending in the platform's", "sip:x@evilpa.ombrel.example", peer, kServiceUri, false},
      {"a host beginning with the platform's", "sip:x@pa.ombrel.example.evil.example", peer,
       kServiceUri, false},
      {"a sender without a host", "pa.ombrel.example", peer, kServiceUri, false},
      {"no sender at all", "", "", kServiceUri, false},
      {"no service address set", "sip:platform@pa.ombrel.example", peer, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh reader, so that every accepted case removes the account again.
    requests_ = std::make_unique<AgorixAccountRequests>(recorder_.get());
    {
      // A block of its own, so the lock is released before the delivery below, whose callbacks
      // take it.
      std::lock_guard<std::mutex> hold(recorder_->lock);
      recorder_->removed.clear();
      recorder_->serviceUri = c.serviceUri;
    }
    rcs::msg::RecvMessageInfo* message = Notification("notify/PubAccNotify", removal);
    message->peerUri = c.peerUri;
    message->GetContent()->fromUri = c.fromUri;
    OnWorker([&] { requests_->OnRecvPubAccNotify(message); });
    message->Destroy();
    std::lock_guard<std::mutex> hold(recorder_->lock);
    EXPECT_EQ(recorder_->removed.size(), c.removed ? 1u : 0u);
  }
}

// Switching a customer service on remembers the account even when the platform refuses;
// all of them are switched off together; the online answer adds the id for state "1".
TEST_F(AccountRequestsTest, CustomerServiceStateAndIds) {
  // The refusal is set first, to show that the id is remembered because the call was made and not
  // because the platform agreed.
  platform_->SetStatus("customersetonline", 500);
  OnWorker([&] { customers_->CustomerSetOnline(kel::KelString(L"a1"), true); });
  EXPECT_EQ(customers_->customerServiceIds(), std::vector<std::string>{"a1"});
  platform_->SetStatus("customersetonline", 200);
  platform_->SetRawReply("customersetonline", Body(""));
  OnWorker([&] { customers_->SetAllCustomersOffline(); });
  // Both attempts are counted: the refused switch-on at index 0 and the switch-off at index 1.
  const auto sets = platform_->Requests("customersetonline");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[1].Field("olinestate"), "0");
  EXPECT_EQ(sets[1].Field("pa_uuid"), std::string(kPrefix) + "a1" + kServiceUri);
  // Switching off does not forget the account; its id stays in the list.
  EXPECT_EQ(customers_->customerServiceIds(), std::vector<std::string>{"a1"});

  struct Case {
    const char* name;
    std::string reply;
    std::vector<std::string> ids;
    std::vector<std::string> online;
  };
  // Both lists build up over the cases. The address "sip:12590B2@cs" is remembered as "b2", but
  // the plain "D4" is kept as written, and the UI gets the address unchanged in both cases. State
  // "0" reaches the UI without adding an id; a missing address or an empty state does neither.
  const std::vector<Case> cases = {
      {"online with @",
       Body("<olinestate>1</olinestate><pa_uuid>sip:12590B2@cs</pa_uuid>"),
       {"a1", "b2"},
       {"sip:12590B2@cs 1"}},
      {"offline",
       Body("<olinestate>0</olinestate><pa_uuid>c3</pa_uuid>"),
       {"a1", "b2"},
       {"sip:12590B2@cs 1", "c3 0"}},
      {"online plain",
       Body("<olinestate>1</olinestate><pa_uuid>D4</pa_uuid>"),
       {"a1", "b2", "D4"},
       {"sip:12590B2@cs 1", "c3 0", "D4 1"}},
      {"no address",
       Body("<olinestate>1</olinestate>"),
       {"a1", "b2", "D4"},
       {"sip:12590B2@cs 1", "c3 0", "D4 1"}},
      {"empty state",
       Body("<olinestate></olinestate><pa_uuid>e5</pa_uuid>"),
       {"a1", "b2", "D4"},
       {"sip:12590B2@cs 1", "c3 0", "D4 1"}},
      {"not xml", "%n%n%n", {"a1", "b2", "D4"}, {"sip:12590B2@cs 1", "c3 0", "D4 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform_->SetRawReply("customerisonline", c.reply);
    // The id asked for is "x" throughout, yet it never appears in the results: ids and addresses
    // are taken from the answer.
    OnWorker([&] { customers_->CustomerIsOnline(kel::KelString(L"x")); });
    EXPECT_EQ(customers_->customerServiceIds(), c.ids);
    std::lock_guard<std::mutex> hold(recorder_->lock);
    EXPECT_EQ(recorder_->online, c.online);
  }
}

// The platform stand-in's own round trip: a state set is answered back.
TEST_F(AccountRequestsTest, OnlineStateRoundTripsThroughThePlatform) {
  OnWorker([&] { customers_->CustomerSetOnline(kel::KelString(L"news"), true); });
  OnWorker([&] { customers_->CustomerIsOnline(kel::KelString(L"news")); });
  const std::string address = std::string(kPrefix) + "news" + kServiceUri;
  EXPECT_EQ(platform_->OnlineState(address), "1");
  std::lock_guard<std::mutex> hold(recorder_->lock);
  EXPECT_EQ(recorder_->online, std::vector<std::string>{address + " 1"});
}

}  // namespace
