// Scheduled mass messages against the schedule server's stand-in, the host's history,
// the mass-message view and the usage counter: the add, delete and query requests and
// their answers, the reload on sign-in, and the server's notification of a sent message
// (by hand and through the real push service).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BulksendTestKit.h"
#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendUI.h"
#include "bulkmsg/public/IBulksendBiz.h"
#include "data/KelHistoryData.h"
#include "framework/IKelFramework.h"
#include "framework/KelCompatibleEvent.h"
#include "framework/KelFrameworkV2.h"
#include "messaging/content/public/IRcsScheduleMsgNotifyData.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/ServiceControl.h"
#include "platform/hostui/control/AppStoreControl.h"
#include "platform/hostui/control/BulksendViewControl.h"
#include "platform/pushservice/PushService.h"
#include "platform/servers/schedule/ScheduleServer.h"
#include "platform/testkit/HostUiFixture.h"
#include "platform/testkit/MessagingFixture.h"
#include "platform/testkit/UsageCounts.h"
#include "relaykit/Relaykit.h"
#include "toolkit/MicroTime.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace {

using kelstub::ScheduleServer;

// FilePath() and the list file of the transport test hang on this id, and both Settings() texts
// spell it again as a literal, so change them together.
constexpr char kUserId[] = "10001";        // the embedded settings' owner
// The tests also spell this moment out as text: "2026-12-18 01:30:00" in requests, answers and
// notifications, and "1797557400" in the list file. Change one and the others must follow.
constexpr int64_t kSendTime = 1797557400;  // 2026-12-18 01:30:00 UTC
constexpr char kAddPath[] = "/schedulemsg/AddScheduleMessage";
constexpr char kDeletePath[] = "/schedulemsg/DelScheduleMessage";
constexpr char kQueryPath[] = "/schedulemsg/GetScheduleMessageInfo";

// A messaging client whose content buffer of a non-text body is scripted.
class ContentClient : public bulksendtest::RecordingMqttClient {
 public:
  // Works in place like the interface asks: the body goes in as text and comes out as the content
  // buffer, with its length as the result. The call is noted first, because the next line
  // overwrites the body. An empty buffer gives length 0, which the add test for missing content
  // relies on.
  int XmlBodyToContentBuffer(std::string& body, const std::string& contentType) override {
    calls.push_back(contentType + ":" + body);
    body = buffer;
    return static_cast<int>(buffer.size());
  }
  std::string buffer;
  // One "contentType:body" entry per conversion, with the body as it was before. Plain text and
  // SMS jobs must leave no entry here.
  std::vector<std::string> calls;
};

// A parsed schedule notification.
class ScheduleRecord : public rcs::msg::IRcsScheduleMsgNotifyData {
 public:
  // A null pointer becomes an empty string in the setters, since a std::string cannot be assigned
  // from null.
  void SetScheduleId(const char* v) override { scheduleId = v ? v : ""; }
  // The getters return pointers into the record's own strings, so a result holds until that field
  // is set again or the record is destroyed.
  const char* GetScheduleId() override { return scheduleId.c_str(); }
  void SetUuid(const char* v) override { uuid = v ? v : ""; }
  const char* GetUuid() override { return uuid.c_str(); }
  void SetFromUri(const char* v) override { fromUri = v ? v : ""; }
  const char* GetFromUri() override { return fromUri.c_str(); }
  void SetPeerUri(const char* v) override { peerUri = v ? v : ""; }
  const char* GetPeerUri() override { return peerUri.c_str(); }
  void SetSendTime(const char* v) override { sendTime = v ? v : ""; }
  const char* GetSendTime() override { return sendTime.c_str(); }
  void GetReceivers(std::vector<rcs::msg::ScheduleReceiver>& out) override { out = receivers; }
  void SetReceivers(const std::vector<rcs::msg::ScheduleReceiver>& in) override { receivers = in; }

  // The notification test sets just uuid, sendTime and receivers. The id, sender and peer it
  // expects in the view's texts are these defaults: "1001", "tel:+8613800000001" and "list-1".
  std::string scheduleId = "1001";
  std::string uuid;
  std::string fromUri = "tel:+8613800000001";
  std::string peerUri = "list-1";
  std::string sendTime = "2026-12-18 01:30:00";
  std::vector<rcs::msg::ScheduleReceiver> receivers;
};

// A job for kSendTime to "list-1" with two receivers unless told otherwise. The default body is 12
// bytes in UTF-8 (6 for "hello " and 3 for each Chinese character), which makes the 16 Base64
// characters the add test expects. The sms flag comes back later as the entry's msgType.
BulksendSendJob Job(const std::string& uuid,
                    const std::string& contentType = "text/plain",
                    int sms = 0,
                    const std::wstring& body = L"hello 你好",
                    std::vector<std::string> receivers = {"tel:+8613900000001",
                                                          "tel:+8613900000002"}) {
  BulksendSendJob job;
  // The job's texts are fixed arrays, so snprintf bounds them and ends them with a zero; a longer
  // text would be cut without notice.
  std::snprintf(job.peer, sizeof(job.peer), "%s", "list-1");
  std::snprintf(job.uuid, sizeof(job.uuid), "%s", uuid.c_str());
  std::snprintf(job.contentType, sizeof(job.contentType), "%s", contentType.c_str());
  job.sendAsSms = sms;
  job.sendTime = kSendTime;
  job.bodyText = kel::KelString(body.c_str());
  job.receivers = std::move(receivers);
  return job;
}

ScheduleMsgInfo Entry(const std::string& uuid, const std::string& id, int status, int type = 0) {
  return bulksendtest::ScheduleEntry(uuid, id, status, kSendTime, type);
}

// For comparing usage names where their order does not matter. Duplicates survive the sorting, so
// a name counted twice still fails the comparison.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Drives the business object directly, with a scripted messaging client and a schedule server of
// its own. Requests run on the worker through OnWorker(); afterwards the test reads what reached
// the server, the list, the file, the history, the view and the usage counter. Reading the view
// records and usage counts consumes them, so a test drains both before the step it wants to judge.
class BulksendScheduleTest : public kelhost::HostUiFixture {
 protected:
  std::string Settings() override {
    return R"({"logonHeader": "X-Kel-Logon: demo-session",
      "config": {"server": {"configServer": "http://127.0.0.1:9"}, "proxy": {"switch": 0},
                 "client": {"epid": "PC-test"}},
      "owner": {"uri": "uid:10001;tel=+8613800000001", "userId": "10001",
                "mobile": "13800000001"},
      "runtime": {"logonState": 4, "connectionType": "0"}})";
  }

  void SetUp() override {
    // Send times are printed in UTC whatever the zone.
    const char* zone = getenv("TZ");
    // Value and presence are kept apart, because an empty TZ and a missing one are different
    // settings and TearDown() has to restore the right one.
    savedZone_ = zone ? zone : "";
    hadZone_ = zone != nullptr;
    // Shanghai is eight hours ahead of UTC, so a send time printed in local time would read
    // 09:30:00 instead of 01:30:00 and fail the body checks.
    setenv("TZ", "Asia/Shanghai", 1);
    // setenv() alone need not reach the C library's time functions; tzset() makes them read the
    // new zone.
    tzset();
    HostUiFixture::SetUp();
    // A fatal assertion in the base class leaves just that function, so the failure has to be
    // asked for here before the framework is used.
    if (HasFatalFailure())
      return;
    server_ = std::make_unique<ScheduleServer>();
    ASSERT_TRUE(server_->IsListening());
    ASSERT_TRUE(kelhost::SetServerSetting("scheduleServer", server_->BaseUrl()));
    biz_ = CBulksendBiz::Instance();
    // Instance() hands out a shared object, so entries of an earlier test could still be in its
    // list.
    biz_->ScheduleData().Clear();
    // Slot 3 is where the messaging client is looked up. The registry gets the address of a
    // fixture member, which the fixture goes on owning.
    ASSERT_TRUE(biz_->Framework()->GetComponentRegistry()->RegisterComponent(3, &client_));
    // The panel belongs to queue 1, while the requests under test run on queue 2.
    kelhost::RunOnQueue(1, [] {
      CBulksendUI::Instance()->CreatePanel(kelhost::HostMainPlatformInfo().contentRoot);
    });
    kelhost::WaitIdle();
    // Drops the view commands and, below, the usage counts that the set-up itself caused, so a
    // test starts from empty records.
    Commands();
    kelhost::TakeUsageCounts();
  }

  // Undoes SetUp() roughly in reverse: the panel goes on its own queue, then the list and the
  // server, and the framework last. The time zone is put back even after a test that failed.
  void TearDown() override {
    kelhost::RunOnQueue(1, [] { CBulksendUI::Instance()->DestroyPanel(); });
    kelhost::WaitIdle();
    // Still null when SetUp() gave up before fetching the instance.
    if (biz_)
      biz_->ScheduleData().Clear();
    server_.reset();
    HostUiFixture::TearDown();
    if (hadZone_)
      setenv("TZ", savedZone_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  // Runs on the worker (queue 2) and waits until the answers and results are through.
  void OnWorker(const std::function<void()>& fn) {
    // Waiting for idle is what lets callers capture locals by reference, and what makes the checks
    // that follow see the finished result.
    kelhost::RunOnQueue(2, fn);
    kelhost::WaitIdle();
  }
  void Add(BulksendSendJob job) {
    // The request gets a pointer to this function's own copy of the job, which lives until
    // OnWorker() has returned.
    OnWorker([&] { biz_->RequestAddSchedule(&job); });
  }

  // The view commands since the last call, without the view lookups.
  std::vector<kelhost::BulksendViewRecord> Commands() {
    // Taking the records removes them. A bare call therefore serves to discard what earlier steps
    // caused, and a second call in a row returns just newer commands. The order is kept.
    std::vector<kelhost::BulksendViewRecord> out;
    for (auto& r : kelhost::TakeBulksendViewRecords()) {
      if (r.command != kBulksendGetView)
        out.push_back(std::move(r));
    }
    return out;
  }
  // The 574 records as uuid -> code.
  std::map<std::string, int> DeleteResults(const std::vector<kelhost::BulksendViewRecord>& all) {
    // Records of other commands are skipped, and a second result for the same uuid would replace
    // the first, so this shows the outcome per message and not how often it was reported.
    std::map<std::string, int> out;
    for (const auto& r : all) {
      if (r.command == 574)
        out[r.id] = r.code;
    }
    return out;
  }

  std::string FilePath() const {
    return WideToUtf8((GetAccountDataPath(kUserId) + ScheduleMsgData::FileName()).c_str());
  }
  // The list file's text ("<none>" without a file).
  std::string FileText() const {
    // The file is three leading bytes followed by packed text in UTF-8. The prefix is cut off
    // unchecked and the rest unpacked. Both failure texts in angle brackets differ from any list,
    // so a search for an entry cannot match them by accident.
    std::ifstream in(FilePath(), std::ios::binary);
    if (!in)
      return "<none>";
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::wstring text;
    if (bytes.size() < 3 || !UnpackText(Utf8StringToWide(bytes.substr(3)), text))
      return "<not packed>";
    return WideToUtf8(text.c_str());
  }

  // A message of the history that the states and times below land on.
  void StoreInHistory(const std::string& uuid) {
    // The assertions here end this helper and not the calling test; a missing history shows up as
    // a failure at this spot and again where the test looks for the message.
    auto* history =
        dynamic_cast<IKelHistoryData*>(biz_->Framework()->GetDataRegistry()->GetData(106));
    ASSERT_NE(history, nullptr);
    KelMassMessageRecord record;
    record.listId = L"list-1";
    record.messageUuid = kel::KelString::FromUTF8(uuid.c_str());
    record.contentType = L"text/plain";
    record.content = L"hello";
    // Status 12 and time 7 are the untouched state. Tests that expect no change compare with the
    // pair {12, 7}, and 7 cannot be mistaken for a real send time.
    record.status = 12;
    record.time = 7;
    ASSERT_EQ(history->SaveMassMessage(&record), 0);
  }
  // uuid -> {status, time} of the history's messages.
  std::map<std::string, std::pair<int, int64_t>> HistoryStates() {
    // Messages of all conversations land in one map, so uuids must be unique within a test. A
    // deleted message is missing from the map: count() gives 0, and at() throws, which fails the
    // test.
    std::map<std::string, std::pair<int, int64_t>> out;
    for (const auto& conversation : kelhost::MassHistory()) {
      for (const auto& m : conversation.messages)
        out[m.uuid] = {m.status, m.time};
    }
    return out;
  }

  int Status(const std::string& uuid) {
    ScheduleMsgInfo entry;
    // -100 stands for "no entry". It lies outside the statuses the tests use (1, 2, 11 and 12).
    return biz_->ScheduleData().Find(uuid, entry) ? entry.status : -100;
  }

  // kSendTime in the unit the history stores. The text here carries the GMT suffix; answers and
  // notifications without it must arrive at the same value.
  static int64_t SentTime() {
    CMicroTime time;
    EXPECT_TRUE(CMicroTime::FromString("2026-12-18 01:30:00 GMT", &time));
    return time.ToUnix100ns();
  }

  std::unique_ptr<ScheduleServer> server_;
  // Not owned; null until SetUp() has fetched it.
  CBulksendBiz* biz_ = nullptr;
  ContentClient client_;
  std::string savedZone_;
  bool hadZone_ = false;
};

// ---- Add ----

TEST_F(BulksendScheduleTest, AnAcceptedJobIsRegisteredStoredSavedAndReported) {
  struct Case {
    const char* name;
    std::string contentType;
    int sms;
    std::string buffer;  // the client's content buffer of a non-text body
    std::string messageType;
    // The picture's buffer has 17 bytes, which gives 24 Base64 characters ending in one "=".
    std::string message;  // Base64
    std::vector<std::string> usage;
  };
  const std::vector<Case> cases = {
      {"text",
       "text/plain",
       0,
       "",
       "MASS_MESSAGE",
       "aGVsbG8g5L2g5aW9",
       {"New_Msg_Bulksend_Set_Schedule_MSG", "New_Msg_Bulksend_Set_Schedule_MSG_SUC"}},
      {"SMS",
       "text/htmlfragment",
       1,
       "",
       "SEND_SMS",
       "aGVsbG8g5L2g5aW9",
       {"New_Msg_Bulksend_Set_Schedule_SMS", "New_Msg_Bulksend_Set_Schedule_SMS_SUC"}},
      {"picture",
       "image/jpeg",
       0,
       "<content-buffer/>",
       "MASS_MESSAGE",
       "PGNvbnRlbnQtYnVmZmVyLz4=",
       {"New_Msg_Bulksend_Set_Schedule_MSG", "New_Msg_Bulksend_Set_Schedule_MSG_SUC"}},
  };
  server_->SetCreateTime(1797550000000);
  int next = 1001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string uuid = std::string("u-") + c.name;
    const std::string id = std::to_string(next++);
    client_.buffer = c.buffer;
    // The server's request list grows over the whole test, so the loop checks the growth and then
    // looks at the last entry.
    const size_t before = server_->Requests().size();
    Add(Job(uuid, c.contentType, c.sms));

    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), before + 1);
    const kelstub::ScheduleRequest& request = requests.back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kAddPath);
    EXPECT_EQ(request.Header("Content-Type"), "text/xml;charset=utf-8");
    EXPECT_EQ(request.Header("X-3GPP-Intended-Identity"), "tel:+8613800000001");
    EXPECT_EQ(request.Header("User-Agent-Epid"), "PC-test");
    EXPECT_EQ(request.Header("X-Kel-Logon"), "demo-session") << "loopback may carry it";
    // Compared as one exact string, so the order of attributes and the blank before each closing
    // slash count as well. The uuid, the epid and the list travel in the extra arguments.
    EXPECT_EQ(request.body,
              "<args><schedule-message send-time=\"2026-12-18 01:30:00\" content-type=\"" +
                  c.contentType + "\" message-type=\"" + c.messageType + "\"><message>" +
                  c.message +
                  "</message><receivers><receiver uri=\"tel:+8613900000001\" /><receiver "
                  "uri=\"tel:+8613900000002\" /></receivers><extargs><uuid>" +
                  uuid +
                  "</uuid><fromEpid>PC-test</fromEpid><peerUri>list-1</peerUri></extargs>"
                  "</schedule-message></args>");

    ScheduleMsgInfo entry;
    ASSERT_TRUE(biz_->FindScheduleMsg(uuid, entry));
    EXPECT_EQ(entry.scheduleId, id);
    // An accepted job starts at 12. A later query or notification moves it to 2 for success or 1
    // for failure.
    EXPECT_EQ(entry.status, 12);
    EXPECT_EQ(entry.scheduleTimestamp, kSendTime);
    // The type is the job's sms flag. It is kept with the entry so that later steps can choose
    // between the MSG and SMS usage names.
    EXPECT_EQ(entry.msgType, c.sms);
    EXPECT_NE(FileText().find("<schedule_msg uuid=\"" + uuid + "\" schedule_id=\"" + id +
                              "\" schedule_timestamp=\"1797557400\" status=\"12\" msg_type=\"" +
                              std::to_string(c.sms) + "\" />"),
              std::string::npos)
        << FileText();

    const auto commands = Commands();
    // One report per job: 572 with the uuid, the result code and, as value, the sms flag.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, 572);
    EXPECT_EQ(commands[0].id, uuid);
    EXPECT_EQ(commands[0].code, 200);
    EXPECT_EQ(commands[0].value, c.sms);
    EXPECT_EQ(commands[0].text, "");
    // Two names per job: one for the attempt and one, with the suffix, for its outcome.
    EXPECT_EQ(Sorted(kelhost::TakeUsageCounts()), Sorted(c.usage));
  }
  // Three jobs but one conversion: the text and the SMS job must not go through the client. The
  // noted body is still the text that went in.
  EXPECT_EQ(client_.calls, std::vector<std::string>{"image/jpeg:hello 你好"});
  EXPECT_EQ(server_->Schedules().at("1001").sendTime, "2026-12-18 01:30:00");
}

// Covers an empty text, a picture that converts to nothing, a null job and a missing client. In
// these cases not even the attempt is counted, so the content has to be settled before the usage
// count and before the request.
TEST_F(BulksendScheduleTest, NothingIsSentWithoutContentOrMessagingClient) {
  client_.buffer = "";  // the picture converts to nothing
  Add(Job("u-empty", "text/plain", 0, L""));
  Add(Job("u-picture", "image/jpeg"));
  OnWorker([&] { biz_->RequestAddSchedule(nullptr); });
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(kelhost::TakeUsageCounts().empty());

  // Without the messaging client nothing is sent and nothing reported.
  ASSERT_TRUE(biz_->Framework()->GetComponentRegistry()->RegisterComponent(3, nullptr));
  Add(Job("u-client"));
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(kelhost::TakeUsageCounts().empty());
  ScheduleMsgInfo entry;
  // Nothing may be left in the list either, or a later sign-in would ask the server about a
  // message it does not know.
  EXPECT_FALSE(biz_->FindScheduleMsg("u-empty", entry));
  EXPECT_FALSE(biz_->FindScheduleMsg("u-client", entry));
}

// A refusal reports the server's own result code, 486 here. The other broken answers give -1, and
// that includes HTTP 500, unlike a delete, which passes the 500 on.
TEST_F(BulksendScheduleTest, ARefusedOrBrokenAddAnswerReportsItsCodeAndStoresNothing) {
  struct Case {
    const char* name;
    ScheduleServer::Fault fault;
    int sms;
    int code;
  };
  const std::vector<Case> cases = {
      {"HTTP 500", ScheduleServer::kServerError, 0, -1},
      {"not XML", ScheduleServer::kNotXml, 1, -1},
      {"without results", ScheduleServer::kNoResults, 0, -1},
      {"refused", ScheduleServer::kRefused, 1, 486},
      {"cut short", ScheduleServer::kCutShort, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->InjectFault(c.fault);
    Add(Job("u-1", "text/plain", c.sms));
    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, 572);
    EXPECT_EQ(commands[0].id, "u-1");
    EXPECT_EQ(commands[0].code, c.code);
    EXPECT_EQ(commands[0].value, c.sms);
    const std::string kind = c.sms ? "SMS" : "MSG";
    // The attempt is counted as for an accepted job; the outcome name ends in _FAIL.
    EXPECT_EQ(Sorted(kelhost::TakeUsageCounts()),
              Sorted({"New_Msg_Bulksend_Set_Schedule_" + kind,
                      "New_Msg_Bulksend_Set_Schedule_" + kind + "_FAIL"}));
    EXPECT_EQ(Status("u-1"), -100);
    // The file does not even exist, so a failed add must not save the unchanged list.
    EXPECT_EQ(FileText(), "<none>");
  }

  // A request that cannot go out is a failure as well: a server that cannot be
  // reached, no HTTP service, a header value that would add header lines.
  const std::vector<std::pair<const char*, std::function<void(bool)>>> unsent = {
      {"unreachable",
       [](bool on) {
         kelhost::SetServerSetting("scheduleServer", on ? "http://127.0.0.1:9" : "");
       }},
      {"no HTTP service", [](bool on) { kelhost::SetServiceAbsent(2, on); }},
      {"CR LF in the mobile number",
       [](bool on) {
         // The mobile number goes into the identity header. With a line break in it the request
         // must not leave at all, which the unchanged request count below confirms. The owner's
         // uri stays as it was, so the mobile number is the one difference.
         kelhost::SetOwnerRecord({{"uri", "uid:10001;tel=+8613800000001"},
                                  {"userId", kUserId},
                                  {"mobile", on ? "1380\r\nX-Other: 1" : "13800000001"}});
       }},
  };
  for (const auto& c : unsent) {
    SCOPED_TRACE(c.first);
    const size_t before = server_->Requests().size();
    c.second(true);
    Add(Job("u-2"));
    // The map goes from schedule id to uuid. No entry for "u-1" is stored here, and its failure is
    // reported all the same.
    OnWorker([&] { biz_->RequestDeleteSchedules({{"1001", "u-1"}}); });
    c.second(false);
    // Needed after the first row, whose clean-up leaves the setting empty; for the other rows it
    // changes nothing.
    ASSERT_TRUE(kelhost::SetServerSetting("scheduleServer", server_->BaseUrl()));
    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].command, 572);
    EXPECT_EQ(commands[0].code, -1);
    EXPECT_EQ(DeleteResults(commands), (std::map<std::string, int>{{"u-1", -1}}));
    // Both names come from the add. The failed delete adds none.
    EXPECT_EQ(
        Sorted(kelhost::TakeUsageCounts()),
        Sorted({"New_Msg_Bulksend_Set_Schedule_MSG", "New_Msg_Bulksend_Set_Schedule_MSG_FAIL"}));
    EXPECT_EQ(Status("u-2"), -100);
    EXPECT_EQ(server_->Requests().size(), before);
  }
}

// Acceptance hangs on the result code alone. Without the list in the answer there is no id to
// take, so the entry is kept with an empty one and still reported once.
TEST_F(BulksendScheduleTest, AnAcceptedAnswerWithoutItsListStillStoresTheEntry) {
  server_->ScriptAnswer(kAddPath, 200, "<results resultcode=\"200\"/>");
  Add(Job("u-1"));
  ScheduleMsgInfo entry;
  ASSERT_TRUE(biz_->FindScheduleMsg("u-1", entry));
  EXPECT_EQ(entry.scheduleId, "");
  EXPECT_EQ(entry.status, 12);
  ASSERT_EQ(Commands().size(), 1u);
}

// ---- Delete ----

TEST_F(BulksendScheduleTest, ADeleteReportsSuccessOnlyForTheIdsTheServerDeleted) {
  Add(Job("u-1"));
  Add(Job("u-2", "text/plain", 1));
  Add(Job("u-3"));
  StoreInHistory("u-1");
  StoreInHistory("u-2");
  Commands();
  kelhost::TakeUsageCounts();
  // The second job got id 1002, so this makes the server hold on to "u-2".
  server_->KeepOnDelete("1002");

  const size_t before = server_->Requests().size();
  OnWorker([&] {
    biz_->RequestDeleteSchedules({{"1001", "u-1"}, {"1002", "u-2"}, {"1009", "u-9"}});
  });
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back().path, kDeletePath);
  EXPECT_EQ(requests.back().Header("Content-Type"), "text/xml;charset=utf-8");
  // The ids come in ascending order, because the request walks a sorted map. The uuids are not
  // sent; they serve to report the results.
  EXPECT_EQ(requests.back().body,
            "<args><schedule-message-list><schedule-message id=\"1001\" /><schedule-message "
            "id=\"1002\" /><schedule-message id=\"1009\" /></schedule-message-list></args>");

  const auto commands = Commands();
  const std::map<std::string, int> expected = {{"u-1", 200}, {"u-2", -1}, {"u-9", -1}};
  EXPECT_EQ(DeleteResults(commands), expected);
  // One name for one deleted message. "u-2" is an SMS, so counting it by mistake would show up as
  // an SMS name.
  EXPECT_EQ(kelhost::TakeUsageCounts(),
            std::vector<std::string>{"New_Msg_Bulksend_Del_Schedule_MSG_SUC"});
  EXPECT_EQ(Status("u-1"), -100);
  EXPECT_EQ(Status("u-2"), 12) << "the server still sends it";
  EXPECT_EQ(Status("u-3"), 12);
  EXPECT_EQ(FileText().find("u-1"), std::string::npos) << FileText();
  const auto states = HistoryStates();
  // The history message goes together with the list entry, and stays where the server did not
  // delete.
  EXPECT_EQ(states.count("u-1"), 0u);
  EXPECT_EQ(states.count("u-2"), 1u);
}

// HTTP 500 and a refusal hand their number to the view, anything unreadable becomes -1, and each
// message of the request gets the same code. List, file and usage counts must stay as they were,
// since the server may still send the messages.
TEST_F(BulksendScheduleTest, AFailedDeleteChangesNothingAndCountsNoSuccess) {
  Add(Job("u-1"));
  Add(Job("u-2", "text/plain", 1));
  Commands();
  kelhost::TakeUsageCounts();
  // Taken after both adds, so that a rewrite with any difference in the text is noticed below.
  const std::string file = FileText();
  struct Case {
    const char* name;
    ScheduleServer::Fault fault;
    int code;
  };
  const std::vector<Case> cases = {
      {"HTTP 500", ScheduleServer::kServerError, 500},
      {"not XML", ScheduleServer::kNotXml, -1},
      {"without results", ScheduleServer::kNoResults, -1},
      {"refused", ScheduleServer::kRefused, 486},
      {"cut short", ScheduleServer::kCutShort, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->InjectFault(c.fault);
    OnWorker([&] { biz_->RequestDeleteSchedules({{"1001", "u-1"}, {"1002", "u-2"}}); });
    const std::map<std::string, int> expected = {{"u-1", c.code}, {"u-2", c.code}};
    EXPECT_EQ(DeleteResults(Commands()), expected);
    EXPECT_TRUE(kelhost::TakeUsageCounts().empty());
    EXPECT_EQ(Status("u-1"), 12);
    EXPECT_EQ(Status("u-2"), 12);
    EXPECT_EQ(FileText(), file);
  }
  // An empty map sends nothing.
  const size_t before = server_->Requests().size();
  OnWorker([&] { biz_->RequestDeleteSchedules({}); });
  EXPECT_EQ(server_->Requests().size(), before);
}

// Deleting a plain message is a local matter: it leaves the history, the view gets 571, and no
// request goes out. A message found in the schedule list goes to the server first.
TEST_F(BulksendScheduleTest, DeletingAMessageAsksTheServerOnlyForAScheduledOne) {
  Add(Job("u-1"));
  StoreInHistory("u-1");
  StoreInHistory("u-plain");
  Commands();
  const size_t before = server_->Requests().size();

  KelDeleteMsgArgs plain;
  std::snprintf(plain.messageId, sizeof(plain.messageId), "%s", "u-plain");
  OnWorker([&] { biz_->DeleteMessage(plain); });
  EXPECT_EQ(server_->Requests().size(), before);
  std::vector<int> numbers;
  for (const auto& r : Commands())
    numbers.push_back(r.command);
  EXPECT_EQ(numbers, std::vector<int>{571});
  EXPECT_EQ(HistoryStates().count("u-plain"), 0u);

  KelDeleteMsgArgs scheduled;
  std::snprintf(scheduled.messageId, sizeof(scheduled.messageId), "%s", "u-1");
  OnWorker([&] { biz_->DeleteMessage(scheduled); });
  ASSERT_EQ(server_->Requests().size(), before + 1);
  // The caller gave just the uuid; the id 1001 has to come from the list entry.
  EXPECT_EQ(server_->Requests().back().body,
            "<args><schedule-message-list><schedule-message id=\"1001\" />"
            "</schedule-message-list></args>");
  const std::map<std::string, int> expected = {{"u-1", 200}};
  EXPECT_EQ(DeleteResults(Commands()), expected);
  EXPECT_TRUE(server_->Schedules().empty());
  EXPECT_EQ(HistoryStates().count("u-1"), 0u);
}

// ---- Query and reload ----

TEST_F(BulksendScheduleTest, TheQueryJudgesEveryReceiverAndStoresTheirReports) {
  struct Case {
    const char* uuid;
    const char* receivers;  // the answer's receiver elements
    int status;             // of the list entry afterwards
    int state;              // of the history message
    std::map<std::string, std::string> reports;
  };
  // The stored report doubles its quotation marks, so the escapes here yield two marks each. The
  // three blanks before each name are part of the expected text too.
  const auto report = [](int status, int code) {
    return "{   \"\"code\"\" : " + std::to_string(code) +
           ",   \"\"reason\"\" : \"\"\"\",   \"\"status\"\" : " + std::to_string(status) + "}";
  };
  // Reports are filed under the bare number: "uid:7;tel=+8613900000002" becomes "13900000002". A
  // receiver without a status counts as delivered with code 0, and an address without a number
  // gets no report.
  const std::vector<Case> cases = {
      {"u-200",
       "<r uri=\"tel:+8613900000001\" status=\"200\"/>",
       2,
       0,
       {{"13900000001", report(1, 200)}}},
      {"u-300",
       "<r uri=\"uid:7;tel=+8613900000002\" status=\"300\"/>",
       2,
       0,
       {{"13900000002", report(1, 300)}}},
      {"u-301",
       "<r uri=\"tel:+8613900000003\" status=\"301\"/>",
       1,
       2,
       {{"13900000003", report(2, 301)}}},
      {"u-451",
       "<r uri=\"tel:+8613900000004\" status=\"451\"/>",
       2,
       0,
       {{"13900000004", report(1, 451)}}},
      {"u-486",
       "<r uri=\"tel:+8613900000005\" status=\"486\"/>",
       1,
       2,
       {{"13900000005", report(2, 486)}}},
      {"u-none",
       "<r uri=\"tel:+8613900000006\"/><r uri=\"sip:no-number\" status=\"200\"/>",
       2,
       0,
       {{"13900000006", report(1, 0)}}},
      {"u-later",
       "<r uri=\"tel:+8613900000007\" status=\"451\"/>"
       "<r uri=\"tel:+8613900000008\" status=\"486\"/>",
       1,
       2,
       {{"13900000007", report(1, 451)}, {"13900000008", report(2, 486)}}},
  };
  std::string list;
  int id = 2001;
  for (const Case& c : cases) {
    // Entries are set directly and not saved, which is why the missing file at the end can show
    // that the query does not write it.
    biz_->ScheduleData().Set(Entry(c.uuid, std::to_string(id), 12));
    StoreInHistory(c.uuid);
    // The uuid inside the answer is "x" for all seven messages, so an entry can be found just by
    // its schedule id, from 2001 to 2007.
    list += "<schedule-message id=\"" + std::to_string(id++) +
            "\" send-time=\"2026-12-18 01:30:00\" send-status=\"1\" content-type=\"text/plain\" "
            "message-type=\"MASS_MESSAGE\" createTime=\"1\"><message>aGk=</message><receivers>" +
            c.receivers + "</receivers><extargs><uuid>x</uuid></extargs></schedule-message>";
  }
  server_->ScriptAnswer(kQueryPath, 200,
                        "<results resultcode=\"200\"><schedule-message-list version=\"1\">" + list +
                            "</schedule-message-list></results>");

  std::map<std::string, std::string> pending;
  // Collects the entries still waiting, as schedule id to uuid, the form the query and the delete
  // take.
  biz_->ScheduleData().CollectPending(pending);
  OnWorker([&] { biz_->RequestScheduleInfo(pending); });
  ASSERT_EQ(server_->Requests().size(), 1u);
  EXPECT_EQ(server_->Requests()[0].path, kQueryPath);
  const auto states = HistoryStates();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uuid);
    EXPECT_EQ(Status(c.uuid), c.status);
    // The time changes from 7 to the send time whether the message was delivered or failed.
    EXPECT_EQ(states.at(c.uuid), std::make_pair(c.state, SentTime()));
    EXPECT_EQ(kelhost::MassStatuses(c.uuid), c.reports);
  }
  EXPECT_TRUE(Commands().empty()) << "the query tells the view nothing";
  EXPECT_TRUE(kelhost::TakeUsageCounts().empty());
  EXPECT_EQ(FileText(), "<none>") << "the query does not save";
}

// Each message here misses one condition for being judged: send-status 0, no send time, no
// send-status, an entry that is already settled, or an id not in the list. "u-gmt" is the
// counterexample that meets them, and without receivers it counts as delivered.
TEST_F(BulksendScheduleTest, TheQueryLeavesUnsentUnknownAndIncompleteMessagesAlone) {
  biz_->ScheduleData().Set(Entry("u-unsent", "3001", 12));
  biz_->ScheduleData().Set(Entry("u-no-time", "3002", 11));
  biz_->ScheduleData().Set(Entry("u-no-status", "3003", 12));
  biz_->ScheduleData().Set(Entry("u-done", "3004", 2));
  biz_->ScheduleData().Set(Entry("u-gmt", "3005", 12));
  for (const char* uuid : {"u-unsent", "u-no-time", "u-no-status", "u-done", "u-gmt"})
    StoreInHistory(uuid);
  const std::string body =
      "<results resultcode=\"200\"><schedule-message-list version=\"1\">"
      "<schedule-message id=\"3001\" send-time=\"2026-12-18 01:30:00\" send-status=\"0\">"
      "<receivers><r uri=\"tel:+8613900000001\" status=\"486\"/></receivers></schedule-message>"
      "<schedule-message id=\"3002\" send-status=\"1\"/>"
      "<schedule-message id=\"3003\" send-time=\"2026-12-18 01:30:00\"/>"
      "<schedule-message id=\"3004\" send-time=\"2026-12-18 01:30:00\" send-status=\"1\">"
      "<receivers><r uri=\"tel:+8613900000001\" status=\"486\"/></receivers></schedule-message>"
      "<schedule-message id=\"9999\" send-time=\"2026-12-18 01:30:00\" send-status=\"1\"/>"
      "<schedule-message id=\"3005\" send-time=\"2026-12-18 01:30:00 GMT\" send-status=\"1\"/>"
      "</schedule-message-list></results>";
  server_->ScriptAnswer(kQueryPath, 200, body);
  // The request names 3001 alone, yet "u-gmt" changes: what the answer contains decides, not what
  // was asked for.
  OnWorker([&] { biz_->RequestScheduleInfo({{"3001", "u-unsent"}}); });

  EXPECT_EQ(Status("u-unsent"), 12);
  EXPECT_EQ(Status("u-no-time"), 11);
  EXPECT_EQ(Status("u-no-status"), 12);
  EXPECT_EQ(Status("u-done"), 2);
  EXPECT_EQ(Status("u-gmt"), 2) << "the suffix is optional";
  const auto states = HistoryStates();
  EXPECT_EQ(states.at("u-unsent"), std::make_pair(12, int64_t{7}));
  EXPECT_EQ(states.at("u-done"), std::make_pair(12, int64_t{7}));
  EXPECT_EQ(states.at("u-gmt"), std::make_pair(0, SentTime()));
  EXPECT_TRUE(kelhost::MassStatuses("u-done").empty());
}

TEST_F(BulksendScheduleTest, BrokenQueryAnswersChangeNothing) {
  biz_->ScheduleData().Set(Entry("u-1", "1001", 12));
  StoreInHistory("u-1");
  // Read in a proper answer, this would set "u-1" to failed. The first four rows wrap it in an
  // envelope with one fault each, so an unchanged entry shows that the envelope was checked before
  // the content.
  const std::string sent =
      "<schedule-message-list><schedule-message id=\"1001\" send-time=\"2026-12-18 01:30:00\" "
      "send-status=\"1\"><receivers><r uri=\"tel:+8613900000001\" status=\"486\"/></receivers>"
      "</schedule-message></schedule-message-list>";
  struct Case {
    const char* name;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"HTTP 500", 500, "<results resultcode=\"200\">" + sent + "</results>"},
      {"refused", 200, "<results resultcode=\"486\">" + sent + "</results>"},
      {"no result code", 200, "<results>" + sent + "</results>"},
      {"without results", 200, "<answer resultcode=\"200\">" + sent + "</answer>"},
      {"not XML", 200, "resultcode=200"},
      {"empty", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->ScriptAnswer(kQueryPath, c.status, c.body);
    OnWorker([&] { biz_->RequestScheduleInfo({{"1001", "u-1"}}); });
    EXPECT_EQ(Status("u-1"), 12);
    EXPECT_EQ(HistoryStates().at("u-1"), std::make_pair(12, int64_t{7}));
  }
  // One request per row, so a broken answer is not followed by a second try.
  EXPECT_EQ(server_->Requests().size(), cases.size());
}

class RecordingEvent : public IKelCompatibleEvent {
 public:
  // Does nothing because the tests keep the event on the stack and use it again; whoever calls
  // this must not free it.
  void Release() override {}
};

// At sign-in the list is read from the account's file and one query asks for the entries still
// waiting. "u-3" is settled in the file and therefore not asked for.
TEST_F(BulksendScheduleTest, SignInReloadsTheFileAndQueriesThePendingEntriesOnce) {
  Add(Job("u-1"));
  Add(Job("u-2"));
  Add(Job("u-3"));
  ASSERT_TRUE(server_->MarkSent("1002", {200, 486}));
  biz_->ScheduleData().SetStatus("u-3", 2);
  // Has to come before the next line: saved later, "u-stray" would be in the file and survive the
  // reload.
  biz_->ScheduleData().SaveToFile();
  biz_->ScheduleData().Set(Entry("u-stray", "4001", 12));  // not in the file
  Commands();
  const size_t before = server_->Requests().size();

  RecordingEvent event;
  // Kind 2 with sub 4 is the sign-in event, kind 4 with sub 8 further down the sign-out.
  event.kind = 2;
  event.sub = 4;
  // The command is given the event's address, so changing the event's fields below is enough to
  // run the same command again for the sign-out.
  kel::KelCommandObjectV2 command(1, kel::KelString(L"__CompatibleEvent_2_BIZV2"), &event);
  ASSERT_TRUE(biz_->OnCommandObjExecute(&command));
  kelhost::WaitIdle();

  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back().path, kQueryPath);
  EXPECT_EQ(requests.back().body,
            "<args><schedule-message-list><schedule-message id=\"1001\" /><schedule-message "
            "id=\"1002\" /></schedule-message-list></args>");
  EXPECT_EQ(Status("u-stray"), -100) << "the reload starts from the file";
  EXPECT_EQ(Status("u-1"), 12) << "not sent yet";
  EXPECT_EQ(Status("u-2"), 1) << "one receiver failed";
  EXPECT_EQ(Status("u-3"), 2);

  // Signing out empties the list.
  event.kind = 4;
  event.sub = 8;
  ASSERT_TRUE(biz_->OnCommandObjExecute(&command));
  // Checked without waiting for the queues, so the list has to be empty by the time the command
  // returns.
  EXPECT_EQ(biz_->ScheduleData().Size(), 0u);
}

// ---- The server's notification ----

TEST_F(BulksendScheduleTest, ANotificationJudgesByTheFirstReceiverAndActsOnce) {
  struct Case {
    const char* name;
    std::vector<rcs::msg::ScheduleReceiver> receivers;
    int sms;
    int status;
    int state;
    const char* usage;
    const char* sendTime;
    int64_t time;  // of the history message afterwards
  };
  const std::vector<Case> cases = {
      {"451 first, a failure later",
       {{"tel:+8613900000001", 451}, {"tel:+8613900000002", 486}},
       0,
       2,
       0,
       "New_Msg_Bulksend_Send_Schedule_MSG_SUC",
       "2026-12-18 01:30:00",
       SentTime()},
      {"failed first",
       {{"tel:+8613900000001", 486}, {"tel:+8613900000002", 200}},
       1,
       1,
       2,
       "New_Msg_Bulksend_Send_Schedule_SMS_FAIL",
       "2026-12-18 01:30:00 GMT",
       SentTime()},
      {"no receiver",
       {},
       1,
       2,
       0,
       "New_Msg_Bulksend_Send_Schedule_SMS_SUC",
       "2026-12-18 01:30:00",
       SentTime()},
      {"a send time that does not read keeps the stored time",
       {{"tel:+8613900000001", 200}},
       0,
       2,
       0,
       "New_Msg_Bulksend_Send_Schedule_MSG_SUC",
       "soon",
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // List, history and file are reset for each row, so what is found in the file below was saved
    // by this row's notification.
    biz_->ScheduleData().Clear();
    biz_->ScheduleData().Set(Entry("u-1", "1001", 12, c.sms));
    kelhost::ClearMassHistory();
    StoreInHistory("u-1");
    std::filesystem::remove(FilePath());

    // The second round delivers the same content once more. By then the entry has left status 12,
    // and that is what stops a second report, count or change.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      // Made anew for each round and handed to the message's content; the test destroys just the
      // message.
      auto* record = new ScheduleRecord();
      record->uuid = "u-1";
      record->sendTime = c.sendTime;
      record->receivers = c.receivers;
      bulksendtest::Incoming incoming;
      incoming.contentType = "notify/ScheduleMsgNotify";
      incoming.parsed = false;
      rcs::msg::RecvMessageInfo* message = bulksendtest::MakeReceived(incoming);
      message->content->parsed = record;
      // Starts at a value other than the expected 0, so the result has to come from the call.
      int answer = 1;
      OnWorker([&] { answer = biz_->OnScheduleMsgNotify(message); });
      // OnWorker() has waited for idle by now, so no queued work is left that could still read the
      // message.
      message->Destroy();
      EXPECT_EQ(answer, 0);

      EXPECT_EQ(Status("u-1"), c.status);
      EXPECT_EQ(HistoryStates().at("u-1"), std::make_pair(c.state, c.time));
      const auto commands = Commands();
      if (round == 1) {
        EXPECT_TRUE(commands.empty()) << "delivered again: nothing changes";
        EXPECT_TRUE(kelhost::TakeUsageCounts().empty());
        continue;
      }
      // MSG or SMS comes from the type stored with the entry, since the notification itself does
      // not say. The suffix follows the judgement.
      EXPECT_EQ(kelhost::TakeUsageCounts(), std::vector<std::string>{c.usage});
      EXPECT_NE(FileText().find("status=\"" + std::to_string(c.status) + "\""), std::string::npos)
          << FileText();
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(commands[0].command, 573);
      EXPECT_EQ(commands[0].id, "u-1");
      EXPECT_EQ(commands[0].texts,
                (std::vector<std::string>{"1001", "tel:+8613800000001", "list-1"}));
      // The view gets the full receiver list in its order, although the first alone decided the
      // status.
      std::vector<std::pair<std::string, int>> statuses;
      for (const auto& r : c.receivers)
        statuses.emplace_back(r.uri, r.statuscode);
      EXPECT_EQ(commands[0].statuses, statuses);
    }
  }
}

// A well-formed notification for a message not in the list is answered with 0 and otherwise
// ignored. The other four get -1: no parsed record, no content, a record of another type, and a
// null message.
TEST_F(BulksendScheduleTest, NotificationsForOtherMessagesOrWithoutARecordChangeNothing) {
  biz_->ScheduleData().Set(Entry("u-1", "1001", 12));
  StoreInHistory("u-1");
  StoreInHistory("u-other");

  auto* record = new ScheduleRecord();
  record->uuid = "u-other";  // a message this client did not schedule
  record->receivers = {{"tel:+8613900000001", 486}};
  bulksendtest::Incoming incoming;
  incoming.contentType = "notify/ScheduleMsgNotify";
  incoming.parsed = false;
  rcs::msg::RecvMessageInfo* unknown = bulksendtest::MakeReceived(incoming);
  unknown->content->parsed = record;
  // MakeReceived() uses the settings as they stand at each call, so the changes between the calls
  // are what sets the messages apart.
  rcs::msg::RecvMessageInfo* bare = bulksendtest::MakeReceived(incoming);
  incoming.content = false;
  rcs::msg::RecvMessageInfo* empty = bulksendtest::MakeReceived(incoming);
  incoming.content = true;
  incoming.parsed = true;  // a chat record, not a schedule record
  rcs::msg::RecvMessageInfo* chat = bulksendtest::MakeReceived(incoming);

  std::vector<int> answers;
  OnWorker([&] {
    for (rcs::msg::RecvMessageInfo* m :
         {unknown, bare, empty, chat, static_cast<rcs::msg::RecvMessageInfo*>(nullptr)})
      answers.push_back(biz_->OnScheduleMsgNotify(m));
  });
  for (rcs::msg::RecvMessageInfo* m : {unknown, bare, empty, chat})
    m->Destroy();
  EXPECT_EQ(answers, (std::vector<int>{0, -1, -1, -1, -1}));
  EXPECT_EQ(Status("u-1"), 12);
  const auto states = HistoryStates();
  // "u-other" is in the history but not in the schedule list; the list decides whether a
  // notification may touch a message.
  EXPECT_EQ(states.at("u-other"), std::make_pair(12, int64_t{7}));
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(kelhost::TakeUsageCounts().empty());
  EXPECT_EQ(FileText(), "<none>");
}

// The two setters change one value each and leave the other alone. Both answer false for a null
// uuid and while the history cannot be reached.
TEST_F(BulksendScheduleTest, HistoryStateAndTimeNeedAUuidAndTheHistory) {
  StoreInHistory("u-1");
  EXPECT_TRUE(biz_->SetHistoryState("u-1", 2));
  EXPECT_TRUE(biz_->SetHistoryTime("u-1", 99));
  EXPECT_EQ(HistoryStates().at("u-1"), std::make_pair(2, int64_t{99}));
  EXPECT_FALSE(biz_->SetHistoryState(nullptr, 0));
  EXPECT_FALSE(biz_->SetHistoryTime(nullptr, 0));
  kelhost::SetHistoryAbsent(true);
  EXPECT_FALSE(biz_->SetHistoryState("u-1", 0));
  EXPECT_FALSE(biz_->SetHistoryTime("u-1", 0));
  // The switch belongs to the host and not to this test, so it is turned back before the end.
  kelhost::SetHistoryAbsent(false);
}

// An empty setting selects the default, which carries its port; any other text is used as it
// stands. The second change takes effect at once, so the address is looked up at each call.
TEST_F(BulksendScheduleTest, AnEmptyScheduleServerSettingFallsBackToTheBuiltInAddress) {
  ASSERT_TRUE(kelhost::SetServerSetting("scheduleServer", ""));
  EXPECT_EQ(biz_->GetScheduleServer(), "http://schedule.ombrel.example:80");
  ASSERT_TRUE(kelhost::SetServerSetting("scheduleServer", "https://s.example.com"));
  EXPECT_EQ(biz_->GetScheduleServer(), "https://s.example.com");
}

}  // namespace

// ---- Through the real push service ----

namespace {

// Serves as the owner in the settings and as the sender in the notification, and must come back
// unchanged in the view's texts.
const char kOwnerUri[] = "uid:10001;tel=+8613800000001";

// The notification's wire bytes (the schema is loaded once the client logged on).
std::string NotifyBytes(const std::string& uuid, const std::string& id, int status) {
  // Yields null as long as the schema is not loaded. The failure is noted and an empty string
  // returned, which the caller checks before publishing.
  rly_proto* m = rly_proto_new("ScheduleMsgNotify");
  EXPECT_NE(m, nullptr);
  if (!m)
    return std::string();
  rly_proto_put_string(m, "scheduleId", id.c_str());
  rly_proto_put_string(m, "uuid", uuid.c_str());
  rly_proto_put_string(m, "fromUri", kOwnerUri);
  rly_proto_put_string(m, "peerUri", "list-77");
  rly_proto_put_string(m, "sendTime", "2026-12-18 01:30:00");
  // The nested receiver belongs to the message; the returned handle is for filling it in before
  // the whole is serialized.
  rly_proto* r = rly_proto_put_proto(m, "receivers");
  rly_proto_put_string(r, "uri", "tel:+8613900000002");
  rly_proto_put_integer(r, "statuscode", status);
  char* bytes = nullptr;
  const int length = rly_proto_serialize(m, &bytes);
  return length > 0 && bytes ? std::string(bytes, static_cast<size_t>(length)) : std::string();
}

class BulksendScheduleTransportTest : public kelhost::HostUiFixture {
 protected:
  // Made in the constructor because Settings() already needs its address, while the other fixture
  // sets that address afterwards.
  BulksendScheduleTransportTest() : server_(std::make_unique<ScheduleServer>()) {}

  std::string Settings() override {
    std::string error;
    // The service has to run before the text below is built, since its host goes into it. EXPECT
    // is used because ASSERT works just in functions that return void.
    EXPECT_TRUE(messaging_.StartService({}, &error)) << error;
    return R"({"config": {"server": {"messagingHost": ")" + messaging_.MessagingHost() +
           R"(", "configServer": "http://127.0.0.1:9", "scheduleServer": ")" + server_->BaseUrl() +
           R"("}, "proxy": {"switch": 0}, "client": {"epid": "PC-test"}},
      "owner": {"uri": ")" +
           std::string(kOwnerUri) +
           R"(", "userId": "10001", "mobile": "13800000001"},
      "runtime": {"logonState": 4, "connectionType": "0"}})";
  }
  void TearDown() override {
    // The client logs out on the worker while the framework still exists, and the messaging
    // service stops last. The pointer is null when the test failed before finding the client.
    if (client_)
      kelhost::RunOnQueue(2, [this] { client_->Logout(); });
    kelhost::HostUiFixture::TearDown();
    messaging_.StopService();
  }

  std::unique_ptr<ScheduleServer> server_;
  kelhost::MessagingFixture messaging_;
  // Owned by the component registry's side; the fixture just looks it up.
  IKelMqttClient* client_ = nullptr;
};

TEST_F(BulksendScheduleTransportTest, TheServersNotificationMarksTheScheduledMessageSentOnce) {
  // The account's list holds one pending message; signing in reloads it.
  const std::wstring folder = GetAccountDataPath(kUserId);
  ASSERT_TRUE(SaveCompressedTextFile(
      folder, ScheduleMsgData::FileName(),
      L"<schedule_msg_list><schedule_msg uuid=\"u-77\" schedule_id=\"5001\" "
      L"schedule_timestamp=\"1797557400\" status=\"12\" msg_type=\"0\" /></schedule_msg_list>"));

  std::string error;
  kelhost::PluginInfo pushlane;
  // Loading this library is what fills slot 3 with the real messaging client, so the lookup below
  // has to come after it.
  ASSERT_TRUE(
      kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libPushlane.so", "", &pushlane, &error))
      << error;
  IKelFramework* framework = kel::globalFrameworkV2()->GetFrameworkV1();
  client_ = static_cast<IKelMqttClient*>(framework->GetComponentRegistry()->FindComponent(3));
  ASSERT_NE(client_, nullptr);
  kelhost::AppStoreContentInfo info;
  ASSERT_TRUE(kelhost::LoadAppStoreContent(std::string(KEL_BIN_DIR) + "/libBulksend.so", "Bulksend",
                                           &info, &error))
      << error;
  ASSERT_NE(kelhost::ShowAppStoreContentPanel("Bulksend"), nullptr);
  auto* biz = dynamic_cast<IBulksendBiz*>(kel::globalFrameworkV2()->GetBizPublisher("Bulksend"));
  ASSERT_NE(biz, nullptr);

  RecordingEvent signIn;
  signIn.kind = 2;
  signIn.sub = 4;
  kel::KelCommandObjectV2 command(1, kel::KelString(L"__CompatibleEvent_2_BIZV2"), &signIn);
  ASSERT_TRUE(biz->OnCommandObjExecute(&command));
  kelhost::WaitIdle();
  ScheduleMsgInfo entry;
  ASSERT_TRUE(biz->FindScheduleMsg("u-77", entry));
  EXPECT_EQ(entry.status, 12);
  ASSERT_EQ(server_->Requests().size(), 1u);
  EXPECT_EQ(server_->Requests()[0].body,
            "<args><schedule-message-list><schedule-message id=\"5001\" />"
            "</schedule-message-list></args>");

  auto* history = dynamic_cast<IKelHistoryData*>(framework->GetDataRegistry()->GetData(106));
  ASSERT_NE(history, nullptr);
  KelMassMessageRecord record;
  record.listId = L"list-77";
  record.messageUuid = L"u-77";
  record.status = 12;
  ASSERT_EQ(history->SaveMassMessage(&record), 0);
  // Drops the commands from loading and sign-in, so that those counted below follow the
  // notification.
  kelhost::TakeBulksendViewRecords();

  // Logging on must come before NotifyBytes(), which needs the schema.
  ASSERT_EQ(messaging_.LogOn(client_), 200);
  kelpush::PublishSpec publish;
  publish.topic = "SF";
  publish.lastMsgId = 9201;
  kelpush::PublishedMessage message;
  message.msgId = 9201;
  message.time = 16000000000000000;
  message.messageType = 9;  // also a mass-message type: the one handler may see it twice
  message.peerUri = "list-77";
  message.uuid = "notify-1";
  message.contentType = "notify/ScheduleMsgNotify";
  // The one receiver has 451, which counts as success: the entry is expected at 2 and the history
  // message at 0.
  message.contentBuffer = NotifyBytes("u-77", "5001", 451);
  ASSERT_FALSE(message.contentBuffer.empty());
  publish.messages = {message};
  ASSERT_TRUE(messaging_.service().InjectPublish(publish));

  std::mutex lock;
  std::vector<kelhost::BulksendViewRecord> shown;
  ASSERT_TRUE(messaging_.service().WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock);
    // Taking the records removes them, so a match has to be moved to "shown" here; the next poll
    // would not find it again.
    for (kelhost::BulksendViewRecord& r : kelhost::TakeBulksendViewRecords()) {
      if (r.command == 573)
        shown.push_back(std::move(r));
    }
    return !shown.empty();
  }));
  // The wait above ends with the first report. Letting the queues run empty and collecting once
  // more gives a second report the chance to appear, so the count of one below means that the
  // message was handled once.
  kelhost::WaitIdle();
  for (kelhost::BulksendViewRecord& r : kelhost::TakeBulksendViewRecords()) {
    if (r.command == 573)
      shown.push_back(std::move(r));
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, "u-77");
  EXPECT_EQ(shown[0].texts, (std::vector<std::string>{"5001", kOwnerUri, "list-77"}));
  EXPECT_EQ(shown[0].statuses,
            (std::vector<std::pair<std::string, int>>{{"tel:+8613900000002", 451}}));
  ASSERT_TRUE(biz->FindScheduleMsg("u-77", entry));
  EXPECT_EQ(entry.status, 2);
  CMicroTime sent;
  ASSERT_TRUE(CMicroTime::FromString("2026-12-18 01:30:00 GMT", &sent));
  // Without this flag the loop would pass even if the message had vanished from the history.
  bool found = false;
  for (const auto& conversation : kelhost::MassHistory()) {
    for (const auto& m : conversation.messages) {
      if (m.uuid != "u-77")
        continue;
      found = true;
      EXPECT_EQ(m.status, 0);
      EXPECT_EQ(m.time, sent.ToUnix100ns());
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
