// The offline-message fetcher against the offline-message server of the push
// service stand-in, with the messaging client logged on to the embedded push
// service: the requests on the wire, paging, retries, blocking, the hand-over to
// the receive path, the round statistics and bad answers. Time-outs run on the
// host's manual clock.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/KelFrameworkV2.h"
#include "messaging/transport/HostDataAccess.h"
#include "messaging/transport/KelRCSClient.h"
#include "messaging/transport/OfflineMsgFetcher.h"
#include "platform/host/http/HttpService.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/pushservice/OfflineMessageServer.h"
#include "platform/pushservice/PushService.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/MessagingFixture.h"
#include "toolkit/HttpRequest.h"
#include "toolkit/TextConv.h"

namespace {

const char kUser[] = "10001";
const char kLogonLine[] = "X-Kel-Logon: fetch-session-4711";
const char kLogonValue[] = "fetch-session-4711";
const char kQuery[] = "?count=100&forward=1&encoding=protobuf&exts=pctxt,at,exvcard";
constexpr int64_t kBaseTime = 17000000000000000;  // 100 ns units since 1970

// What the fetcher handed to the receive path, in order, as text lines:
//   "hold <msgId> <peer> <time>", "report <msgId>", "flush <peer> <lastMsgId>",
//   "cache <lastMsgId> <count> <bytes>", "event <code> <text>".
struct SinkRecord {
  std::mutex lock;
  std::vector<std::string> events;
  std::vector<int64_t> heldTimes;
  bool offQueue2 = false;  // a sink call came on another thread than queue 2
  OfflineRoundCounters counters;

  void Add(const std::string& event) {
    std::lock_guard<std::mutex> guard(lock);
    if (std::this_thread::get_id() != kelhost::QueueThreadId(2))
      offQueue2 = true;
    events.push_back(event);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
  }
};
SinkRecord g_sink;

// Builds a record as the receive path does for the fields the fetcher reads; no
// record for an element without content.
rcs::msg::RecvMessageInfo* ParseElement(const char* topic, rly_proto* element) {
  EXPECT_STREQ(topic, "SF");
  if (!rly_proto_get_proto(element, "content", 0))
    return nullptr;
  auto* record = new rcs::msg::RecvMessageInfo;
  rly_proto_get_long(element, "msgId", 0, &record->msgId);
  rly_proto_get_long(element, "time", 0, &record->time);
  rly_proto_get_integer(element, "messageType", 0, &record->messageType);
  const char* peer = rly_proto_get_string(element, "peerUri", 0);
  record->peerUri = peer ? peer : "";
  return record;
}

OfflineFetchSink RecordingSink() {
  OfflineFetchSink sink;
  sink.parseMessage = ParseElement;
  sink.holdMessage = [](rcs::msg::RecvMessageInfo* record) {
    g_sink.Add("hold " + std::to_string(record->msgId) + " " + record->peerUri + " " +
               std::to_string(record->time));
    {
      std::lock_guard<std::mutex> guard(g_sink.lock);
      g_sink.heldTimes.push_back(record->time);
    }
    record->Destroy();
    return 0;
  };
  sink.flushPeer = [](const std::string& peer, int64_t lastMsgId) {
    g_sink.Add("flush " + peer + " " + std::to_string(lastMsgId));
  };
  sink.handleReport = [](rcs::msg::RecvMessageInfo* record) {
    g_sink.Add("report " + std::to_string(record->msgId));
  };
  sink.writeCache = [](int64_t lastMsgId, int count, const kel::KelBuffer* content) {
    g_sink.Add("cache " + std::to_string(lastMsgId) + " " + std::to_string(count) + " " +
               std::to_string(content ? content->GetSize() : 0));
    return 0;
  };
  sink.takeCounters = [] {
    std::lock_guard<std::mutex> guard(g_sink.lock);
    OfflineRoundCounters taken = g_sink.counters;
    g_sink.counters = OfflineRoundCounters();
    return taken;
  };
  sink.recordEvent = [](int code, const wchar_t* params) {
    char hex[16];
    snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(code));
    g_sink.Add(std::string("event ") + hex + " " + WideToUtf8(params));
  };
  return sink;
}

kelpush::OfflineMessage Message(int64_t id, const std::string& peer, int64_t time, int type = 1) {
  kelpush::OfflineMessage m;
  m.msgId = id;
  m.peerUri = peer;
  m.time = time;
  m.messageType = type;
  m.uuid = "uuid-" + std::to_string(id);
  m.fromUri = peer;
  m.contentBuffer = "hello " + std::to_string(id);
  return m;
}

FetchTask Task(const std::string& peer, int count = 100) {
  FetchTask task;
  task.count = count;
  task.forward = 1;
  task.topic = "SF";
  task.peer = peer;
  return task;
}

kelpush::OfflineAnswer Status(int status, const std::string& body = std::string()) {
  kelpush::OfflineAnswer answer;
  answer.status = status;
  answer.body = body;
  return answer;
}

OfflineMsgFetcher& Fetcher() {
  return OfflineMsgFetcher::Instance();
}

class OfflineFetchTest : public kelhost::HostFixture {
 protected:
  // The services start before the host, so that the settings can name them.
  std::string Settings() override {
    std::string error;
    EXPECT_TRUE(messaging_.StartService({}, &error)) << error;
    EXPECT_TRUE(server_.Start({}, &error)) << error;
    return R"({"config": {"server": {"messagingHost": ")" + messaging_.MessagingHost() +
           R"(", "offlineMessageServer": ")" + server_.BaseUrl() +
           R"("}, "client": {"epid": "PC-test"}},
      "logonHeader": ")" +
           kLogonLine + R"(", "runtime": {"logonState": 4, "connectionType": "0"}})";
  }

  void SetUp() override {
    {
      std::lock_guard<std::mutex> guard(g_sink.lock);
      g_sink.events.clear();
      g_sink.heldTimes.clear();
      g_sink.offQueue2 = false;
      g_sink.counters = OfflineRoundCounters();
    }
    kelhost::HostFixture::SetUp();
    KeepFramework(kel::globalFrameworkV2()->GetFrameworkV1());
    server_.SetLogonHeader(kLogonLine);
    kelhost::RunOnQueue(2, [] { KelRCSClient::Renew(); });
    LogOn();
    kelhost::RunOnQueue(2, [this] {
      Fetcher().SetSink(RecordingSink());
      Fetcher().SetCurrentUserId(kUser);
      Fetcher().SetServerBase(OfflineMessageServerBase());
    });
    kelhost::HostQueueLoop(2)->TakeRecordedMessages();
    kelhost::TakeLogLines();
  }

  void TearDown() override {
    kelhost::RunOnQueue(2, [] {
      Fetcher().SetSink(OfflineFetchSink());
      Fetcher().SetCurrentUserId("");  // empties the tasks, lets the request go
      KelRCSClient::Instance().Logout();
    });
    kelhost::HostFixture::TearDown();
    server_.Stop();
    messaging_.StopService();
  }

  void LogOn() { ASSERT_EQ(messaging_.LogOn(&KelRCSClient::Instance(), kUser, "user-token"), 200); }

  // Adds tasks on queue 2, as the receive path does, and waits until the fetcher
  // has nothing left on its way.
  void Fetch(const std::vector<FetchTask>& tasks) {
    kelhost::RunOnQueue(2, [&] {
      for (const FetchTask& task : tasks)
        Fetcher().AddFecthPeerMsgTask(task);
    });
    kelhost::WaitIdle();
  }

  int State() {
    int state = -1;
    kelhost::RunOnQueue(2, [&] { state = Fetcher().state(); });
    return state;
  }
  size_t Waiting() {
    size_t waiting = 0;
    kelhost::RunOnQueue(2, [&] { waiting = Fetcher().WaitingTasks(); });
    return waiting;
  }

  std::vector<std::string> Targets() {
    std::vector<std::string> targets;
    for (const kelpush::OfflineRequest& r : server_.Requests())
      targets.push_back(r.method + " " + r.target);
    return targets;
  }

  std::vector<kelhost::LogLine> Logs() {
    for (kelhost::LogLine& line : kelhost::TakeLogLines())
      log_.push_back(std::move(line));
    return log_;
  }
  bool Logged(const std::string& text) {
    for (const kelhost::LogLine& line : Logs()) {
      if (line.text.find(text) != std::string::npos)
        return true;
    }
    return false;
  }

  // The usage counts posted to queue 2 since the last call.
  std::vector<std::string> UsageCounts() {
    kelhost::RunOnQueue(2, [] {});
    std::vector<std::string> names;
    for (const kelhost::RecordedMessage& m : kelhost::HostQueueLoop(2)->TakeRecordedMessages())
      names.push_back(m.payload.substr(0, m.payload.find('\0')));
    return names;
  }

  kelhost::MessagingFixture messaging_;
  kelpush::OfflineMessageServer server_;
  std::vector<kelhost::LogLine> log_;
};

using Lines = std::vector<std::string>;

TEST_F(OfflineFetchTest, FetchAndDeleteGoOutByteExactWithTheLogonHeader) {
  const std::string peer = "uid:77 8=x;tel=+8613900000002";
  server_.Hold(kUser, "SF", Message(9, peer, kBaseTime + 2));
  server_.Hold(kUser, "SF", Message(5, peer, kBaseTime + 1));
  Fetch({Task(peer)});

  const std::string encoded = "uid%3A778%3Dx%3Btel%3D%2B8613900000002";
  const std::string path = std::string("/messages-offline/") + kUser + "/PC/SF";
  EXPECT_EQ(Targets(),
            (Lines{"GET " + path + kQuery + "&peer=" + encoded, "DELETE " + path + "?id=5,9",
                   "GET " + path + kQuery + "&peer=" + encoded}));
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const kelpush::OfflineRequest& r : requests) {
    EXPECT_EQ(r.status, 200) << r.target << ": the server got the logon header";
    EXPECT_EQ(r.Header("X-Kel-Logon"), kLogonValue) << r.target;
    EXPECT_EQ(r.HasHeader("Accept-Encoding"), r.method == "GET") << r.target;
  }
  EXPECT_EQ(requests[0].Header("Accept-Encoding"), "protobuf");
  EXPECT_TRUE(server_.HeldIds(kUser, "SF").empty());

  // The host's own record of the sends: the logon header is the first line.
  auto* http = dynamic_cast<kelhost::HttpService*>(GetKelHttpService());
  ASSERT_NE(http, nullptr);
  const auto sent = http->RequestLog();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].method, kHttpGet);
  EXPECT_EQ(sent[1].method, kHttpDelete);
  ASSERT_EQ(sent[0].headers.size(), 2u);
  EXPECT_EQ(sent[0].headers[0].line, "X-Kel-Logon: ***");
  EXPECT_EQ(sent[0].headers[0].flags, kHttpHeaderFlag);
  EXPECT_EQ(sent[0].headers[1].line, "Accept-Encoding: protobuf");
  EXPECT_EQ(sent[1].headers.size(), 1u);

  // The URLs are logged whole; the logon header never.
  EXPECT_TRUE(
      Logged("生成离线消息拉取url:" + server_.BaseUrl() + path + kQuery + "&peer=" + encoded));
  EXPECT_TRUE(Logged("生成Delete离线消息url:" + server_.BaseUrl() + path + "?id=5,9"));
  EXPECT_FALSE(Logged(kLogonValue));
}

TEST_F(OfflineFetchTest, UrlsCarryOnlyWhatCanGoIntoThem) {
  struct Case {
    const char* userId;
    const char* topic;
    const char* peer;
    const char* url;  // after the base address; empty: no URL
  } cases[] = {
      {"10001", "SF", "",
       "/messages-offline/10001/PC/SF?count=100&forward=1&encoding=protobuf"
       "&exts=pctxt,at,exvcard"},
      {"1234567890123456789", "SF", "tel:+86 139",
       "/messages-offline/1234567890123456789/PC/SF?count=100&forward=1&encoding=protobuf"
       "&exts=pctxt,at,exvcard&peer=tel%3A%2B86139"},
      {"10001", "S/F?x", "",
       "/messages-offline/10001/PC/S%2FF%3Fx?count=100&forward=1"
       "&encoding=protobuf&exts=pctxt,at,exvcard"},
      {"10001", "..", "", ""},
      {"10001", "", "", ""},
      {"10001", "SF", "  ", ""},
      {"", "SF", "", ""},
      {"12345678901234567890", "SF", "", ""},
      {"../1", "SF", "", ""},
      {"1 2", "SF", "", ""},
      {"１２", "SF", "", ""},
  };
  for (const Case& c : cases) {
    std::string url;
    std::string deleteUrl;
    kelhost::RunOnQueue(2, [&] {
      Fetcher().SetCurrentUserId(c.userId);
      FetchTask task = Task(c.peer);
      task.topic = c.topic;
      url = Fetcher().GetFetchPeerMsgUrl(task).ToUTF8();
      DeleteTask remove;
      remove.topic = c.topic;
      remove.ids = {3};
      deleteUrl = Fetcher().GetDeletePeerMsgUrl(remove).ToUTF8();
    });
    if (*c.url) {
      EXPECT_EQ(url, server_.BaseUrl() + c.url) << c.userId << " " << c.topic << " " << c.peer;
    } else {
      EXPECT_EQ(url, "") << c.userId << " " << c.topic << " " << c.peer;
    }
    EXPECT_EQ(deleteUrl.empty(), std::string(c.url).empty() && std::string(c.peer).empty())
        << c.userId << " " << c.topic;
  }
  // With an id that cannot go into the URL nothing is sent.
  kelhost::RunOnQueue(2, [] {
    Fetcher().SetCurrentUserId("../1");
    FetchTask task = Task("");
    EXPECT_EQ(Fetcher().FetchPeerMessages(&task), -4);
    EXPECT_EQ(Fetcher().FetchPeerMessages(nullptr), -1);
    EXPECT_EQ(Fetcher().DeletePeerMessages(nullptr), -1);
  });
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(Logged("获取url地址失败"));
}

TEST_F(OfflineFetchTest, LoggedUrlsLeaveOutAPasswordOfTheServerAddress) {
  kelhost::RunOnQueue(2, [] {
    Fetcher().SetServerBase("http://user:secret@offline.example:8080/base");
    EXPECT_EQ(Fetcher().GetFetchPeerMsgUrl(Task("")).ToUTF8().find("user:secret@"), 7u)
        << "the request itself keeps the address as set";
    DeleteTask remove;
    remove.topic = "SF";
    remove.ids = {3};
    Fetcher().GetDeletePeerMsgUrl(remove);
  });
  const std::string path = std::string("/base/messages-offline/") + kUser + "/PC/SF";
  EXPECT_TRUE(Logged("生成离线消息拉取url:http://offline.example:8080" + path + kQuery));
  EXPECT_TRUE(Logged("生成Delete离线消息url:http://offline.example:8080" + path + "?id=3"));
  EXPECT_FALSE(Logged("secret"));
}

TEST_F(OfflineFetchTest, PagesWhileMoreWaitAndHandsOverInTimeOrder) {
  // 250 messages held in scrambled time order, ids unrelated to time.
  std::vector<int64_t> times;
  for (int i = 0; i < 250; ++i) {
    const int64_t time = kBaseTime + (i * 97) % 250;
    times.push_back(time);
    server_.Hold(kUser, "SF", Message(1000 + i, "tel:+8613800000009", time));
  }
  Fetch({Task("")});

  const std::string get = std::string("GET /messages-offline/") + kUser + "/PC/SF" + kQuery;
  const auto targets = Targets();
  ASSERT_EQ(targets.size(), 7u) << "three pages, three deletes, one empty fetch";
  for (size_t i : {0u, 2u, 4u, 6u})
    EXPECT_EQ(targets[i], get);
  EXPECT_TRUE(server_.HeldIds(kUser, "SF").empty());

  std::vector<int64_t> held;
  {
    std::lock_guard<std::mutex> guard(g_sink.lock);
    held = g_sink.heldTimes;
  }
  std::sort(times.begin(), times.end());
  EXPECT_EQ(held, times) << "every message once, the oldest first";

  // The conversation is flushed only once the last page says nothing more waits,
  // then the round ends.
  const Lines events = g_sink.Take();
  std::vector<std::string> tail;
  for (const std::string& e : events) {
    if (e.rfind("hold", 0) != 0 && e.rfind("report", 0) != 0 && e.rfind("cache", 0) != 0)
      tail.push_back(e);
  }
  ASSERT_EQ(tail.size(), 3u) << ::testing::PrintToString(tail);
  // The third page holds the 50 newest messages; its lastMsgId is their highest id.
  int64_t lastPageMax = 0;
  for (int i = 0; i < 250; ++i) {
    if ((i * 97) % 250 >= 200)
      lastPageMax = std::max<int64_t>(lastPageMax, 1000 + i);
  }
  const std::string firstFlush = "flush  " + std::to_string(lastPageMax);
  EXPECT_EQ(tail[0], firstFlush) << "after the third page";
  EXPECT_EQ(tail[1].rfind("event 04030028 ", 0), 0u) << tail[1];
  EXPECT_EQ(tail[2], "flush  0") << "the empty fetch after the last delete";
  // Every message was handed over (after its read report) before the flush.
  const auto flushAt = std::find(events.begin(), events.end(), firstFlush);
  EXPECT_EQ(std::count_if(events.begin(), flushAt,
                          [](const std::string& e) { return e.rfind("hold", 0) == 0; }),
            250);
  EXPECT_EQ(events[0].rfind("report ", 0), 0u);
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& e) { return e.rfind("cache", 0) == 0; }),
            3)
      << "each page holds chat messages";
  EXPECT_EQ(State(), 0);
  EXPECT_FALSE(g_sink.offQueue2) << "the receive path is called on queue 2 only";
}

TEST_F(OfflineFetchTest, RetriesUpToFiveRequestsThenWaitsForTheNextConnect) {
  struct Case {
    int failures;
    bool delivered;
  } cases[] = {{4, true}, {5, false}};
  const std::string path = std::string("/messages-offline/") + kUser + "/PC/SF";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failures);
    kelhost::RunOnQueue(2, [] { Fetcher().SetCurrentUserId(kUser); });
    server_.Hold(kUser, "SF", Message(40 + c.failures, "tel:+8613800000005", kBaseTime));
    std::vector<kelpush::OfflineAnswer> script;
    for (int i = 0; i < c.failures; ++i)
      script.push_back(Status(i % 2 ? 500 : 404, "busy"));
    server_.ScriptFetch(script);
    const size_t before = server_.Requests().size();
    Fetch({Task("tel:+8613800000005"), Task("tel:+8613800000006")});

    const auto requests = server_.Requests();
    std::vector<std::string> after;
    for (size_t i = before; i < requests.size(); ++i)
      after.push_back(requests[i].method + " " + requests[i].target);
    const std::string first = "GET " + path + kQuery + "&peer=tel%3A%2B8613800000005";
    ASSERT_GE(after.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(after[i], first) << i;
    const Lines events = g_sink.Take();
    if (c.delivered) {
      EXPECT_EQ(after[5], "DELETE " + path + "?id=" + std::to_string(40 + c.failures));
      EXPECT_NE(std::find(events.begin(), events.end(),
                          "hold " + std::to_string(40 + c.failures) + " tel:+8613800000005 " +
                              std::to_string(kBaseTime)),
                events.end());
      EXPECT_EQ(State(), 0) << "went on to the second task and finished";
      EXPECT_EQ(Waiting(), 0u);
    } else {
      EXPECT_EQ(after.size(), 5u) << "no sixth request, no delete, the second task waits";
      EXPECT_EQ(events, (Lines{"flush tel:+8613800000005 0"}));
      EXPECT_EQ(State(), 2);
      EXPECT_EQ(Waiting(), 1u);
      EXPECT_EQ(server_.HeldIds(kUser, "SF").size(), 1u) << "nothing fetched is lost";
      EXPECT_TRUE(Logged("尝试次数为:4，继续重试"));
      // A task added while blocked waits too.
      Fetch({Task("tel:+8613800000007")});
      EXPECT_EQ(server_.Requests().size(), requests.size());
      EXPECT_EQ(Waiting(), 2u);
      // The next connect lets the next added task start the queue again, oldest first.
      kelhost::RunOnQueue(2, [] { Fetcher().SetCurrentUserId(kUser); });
      Fetch({Task("tel:+8613800000008")});
      EXPECT_EQ(server_.Requests()[requests.size()].target,
                path + kQuery + "&peer=tel%3A%2B8613800000006");
      EXPECT_EQ(Waiting(), 0u);
    }
  }
}

TEST_F(OfflineFetchTest, ARequestThatTimesOutIsSentAgainOnANewRequestObject) {
  server_.Hold(kUser, "SF", Message(71, "tel:+8613800000071", kBaseTime));
  kelpush::OfflineAnswer slow;
  slow.delayMs = 60000;
  server_.ScriptFetch({slow});
  kelhost::RunOnQueue(2, [] { Fetcher().AddFecthPeerMsgTask(Task("")); });
  ASSERT_TRUE(server_.WaitForRequests(1));
  EXPECT_EQ(State(), 1);
  // The host's HTTP time-out (30 s on the host clock) ends the first request.
  kelhost::AdvanceClock(30001);
  ASSERT_TRUE(server_.WaitForRequests(2));
  kelhost::AdvanceClock(30000);  // lets the held answer go
  kelhost::WaitIdle();
  const Lines events = g_sink.Take();
  ASSERT_EQ(events.size(), 6u) << ::testing::PrintToString(events);
  EXPECT_EQ(events[0], "report 71");
  EXPECT_EQ(events[1], "hold 71 tel:+8613800000071 " + std::to_string(kBaseTime));
  EXPECT_EQ(events[2].rfind("cache 71 1 ", 0), 0u) << events[2];
  EXPECT_EQ(events[3], "flush  71");
  EXPECT_EQ(events[4].rfind("event 04030028 ", 0), 0u) << events[4];
  EXPECT_EQ(events[5], "flush  0");
  EXPECT_TRUE(server_.HeldIds(kUser, "SF").empty());
  EXPECT_TRUE(Logged("尝试次数为:1，继续重试"));
}

}  // namespace

// Bad answers are read as far as they go, never crash, and lose nothing on the server.
TEST_F(OfflineFetchTest, BadAnswersAreSkippedWithALogLine) {
  kelpush::OfflineMessage noId = Message(0, "tel:+8613800000003", kBaseTime + 4);
  noId.withMsgId = false;
  kelpush::OfflineMessage noContent = Message(12, "tel:+8613800000003", kBaseTime + 5);
  noContent.withContent = false;
  kelpush::OfflinePage mixed;
  mixed.lastMsgId = 12;
  mixed.messages = {Message(5, "tel:+8613800000003", kBaseTime),
                    Message(0, "tel:+8613800000003", kBaseTime + 1),
                    Message(-3, "tel:+8613800000003", kBaseTime + 2),
                    Message(9, "tel:+8613800000003", kBaseTime + 3),
                    noId,
                    noContent};
  kelpush::OfflinePage bare;  // no code, hasMore or lastMsgId
  bare.withCode = bare.withHasMore = bare.withLastMsgId = false;
  bare.messages = {Message(21, "tel:+8613800000003", kBaseTime, 3)};

  const std::string get = std::string("GET /messages-offline/") + kUser + "/PC/SF" + kQuery +
                          "&peer=tel%3A%2B8613800000003";
  const std::string next = std::string("GET /messages-offline/") + kUser + "/PC/SF" + kQuery +
                           "&peer=tel%3A%2B8613800000004";
  struct Case {
    const char* name;
    kelpush::OfflineAnswer answer;
    Lines targets;  // after the first fetch
    Lines events;   // without the cache and statistics lines
    int state;
    const char* logged;
  } cases[] = {
      {"not protobuf",
       Status(200, "<html>busy</html>"),
       {},
       {"flush tel:+8613800000003 0"},
       3,
       "不是GetMessagesResult"},
      {"204 without a body",
       Status(204),
       {next},
       {"flush tel:+8613800000003 0", "flush tel:+8613800000004 0"},
       0,
       "Recved 0 Messages"},
      {"ids 5, 0, -3, 9, none; 12 without content",
       Status(200, server_.PageBytes(mixed)),
       {std::string("DELETE /messages-offline/") + kUser + "/PC/SF?id=5,9,12", get, next},
       {"report 5", "hold 5 tel:+8613800000003 " + std::to_string(kBaseTime), "report 0",
        "hold 0 tel:+8613800000003 " + std::to_string(kBaseTime + 1), "report -3",
        "hold -3 tel:+8613800000003 " + std::to_string(kBaseTime + 2), "report 9",
        "hold 9 tel:+8613800000003 " + std::to_string(kBaseTime + 3), "report 0",
        "hold 0 tel:+8613800000003 " + std::to_string(kBaseTime + 4), "flush tel:+8613800000003 12",
        "flush tel:+8613800000003 0", "flush tel:+8613800000004 0"},
       0,
       "消息id无效:-3"},
      {"no code, hasMore or lastMsgId",
       Status(200, server_.PageBytes(bare)),
       {std::string("DELETE /messages-offline/") + kUser + "/PC/SF?id=21", get, next},
       {"report 21", "hold 21 tel:+8613800000003 " + std::to_string(kBaseTime),
        "flush tel:+8613800000003 0", "flush tel:+8613800000003 0", "flush tel:+8613800000004 0"},
       0,
       "code:0,\treason:\thasMore:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kelhost::RunOnQueue(2, [] {
      Fetcher().SetCurrentUserId("");  // a case left blocked starts over with no tasks
      Fetcher().SetCurrentUserId(kUser);
    });
    server_.ScriptFetch({c.answer});
    const size_t before = server_.Requests().size();
    Fetch({Task("tel:+8613800000003"), Task("tel:+8613800000004")});
    const auto targets = Targets();
    ASSERT_GT(targets.size(), before);
    EXPECT_EQ(targets[before], get);
    EXPECT_EQ(Lines(targets.begin() + before + 1, targets.end()), c.targets);
    Lines events;
    for (const std::string& e : g_sink.Take()) {
      if (e.rfind("cache", 0) != 0 && e.rfind("event", 0) != 0)
        events.push_back(e);
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(State(), c.state);
    EXPECT_TRUE(Logged(c.logged));
  }
}

TEST_F(OfflineFetchTest, WhatFollowsADeleteDependsOnItsStatusAndHasMore) {
  const std::string path = std::string("/messages-offline/") + kUser + "/PC/SF";
  const std::string again = "GET " + path + kQuery + "&peer=tel%3A%2B8613800000001";
  const std::string next = "GET " + path + kQuery + "&peer=tel%3A%2B8613800000002";
  struct Case {
    int status;
    int hasMore;
    std::string after;
  } cases[] = {{200, 0, again}, {200, 1, again}, {204, 1, again},
               {204, 0, next},  {500, 1, next},  {404, 0, next}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " hasMore " + std::to_string(c.hasMore));
    kelhost::RunOnQueue(2, [] { Fetcher().SetCurrentUserId(kUser); });
    kelpush::OfflinePage page;
    page.hasMore = c.hasMore;
    page.lastMsgId = 31;
    page.messages = {Message(31, "tel:+8613800000001", kBaseTime)};
    server_.ScriptFetch({Status(200, server_.PageBytes(page))});
    server_.ScriptDelete({Status(c.status)});
    const size_t before = server_.Requests().size();
    Fetch({Task("tel:+8613800000001"), Task("tel:+8613800000002")});
    const auto targets = Targets();
    ASSERT_GE(targets.size(), before + 3);
    EXPECT_EQ(targets[before + 1], "DELETE " + path + "?id=31");
    EXPECT_EQ(targets[before + 2], c.after);
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(Waiting(), 0u);
    g_sink.Take();
  }
}

TEST_F(OfflineFetchTest, ADeleteThatFailsFiveTimesInTransportLeavesTheFetcherWaiting) {
  kelpush::OfflineAnswer slow;
  slow.delayMs = 100000;
  server_.ScriptDelete({slow, slow, slow, slow, slow});
  server_.Hold(kUser, "SF", Message(61, "tel:+8613800000061", kBaseTime));
  kelhost::RunOnQueue(2, [] {
    Fetcher().AddFecthPeerMsgTask(Task(""));
    Fetcher().AddFecthPeerMsgTask(Task("tel:+8613800000062"));
  });
  for (size_t sent = 2; sent <= 6; ++sent) {
    ASSERT_TRUE(server_.WaitForRequests(sent)) << sent;
    kelhost::AdvanceClock(30001);  // the HTTP time-out ends this try
  }
  kelhost::WaitIdle();
  const auto targets = Targets();
  ASSERT_EQ(targets.size(), 6u) << "one fetch, five deletes";
  for (size_t i = 1; i < 6; ++i)
    EXPECT_EQ(targets[i], std::string("DELETE /messages-offline/") + kUser + "/PC/SF?id=61");
  EXPECT_EQ(State(), 3);
  EXPECT_EQ(Waiting(), 1u);
  EXPECT_TRUE(Logged("DeleteMsg请求失败，尝试次数为:4，继续重试"));
  EXPECT_TRUE(server_.HeldIds(kUser, "SF").empty())
      << "the server removed them at the first try; only its answers came too late";
}

TEST_F(OfflineFetchTest, AFinishedRoundReportsItsStatisticsOnceAndCountsUsage) {
  {
    std::lock_guard<std::mutex> guard(g_sink.lock);
    g_sink.counters.onlineMessageCount = 3;
    g_sink.counters.totalMessageCount = 5;
    g_sink.counters.fetchStartTick = kelhost::TickCount();
  }
  kelhost::AdvanceClock(12500);
  UsageCounts();
  Fetch({Task("tel:+8613800000001"), Task("tel:+8613800000002")});
  Lines events = g_sink.Take();
  Lines reported;
  for (const std::string& e : events) {
    if (e.rfind("event", 0) == 0)
      reported.push_back(e);
  }
  EXPECT_EQ(reported,
            (Lines{"event 04030028 \"在线消息数\":3,\"总消息条数\":5,\"拉取时长\":\"12 秒\""}));
  EXPECT_EQ(UsageCounts(), (Lines{"New_Msg_Pull_OfflineMsg", "New_Msg_Clear_OfflineMsg_Dialog"}));

  // The counters start again from 0.
  Fetch({Task("tel:+8613800000001")});
  reported.clear();
  for (const std::string& e : g_sink.Take()) {
    if (e.rfind("event", 0) == 0)
      reported.push_back(e);
  }
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].rfind("event 04030028 \"在线消息数\":0,\"总消息条数\":0,", 0), 0u)
      << reported[0];
}

TEST_F(OfflineFetchTest, AnotherUserEmptiesTheTasksAndAnswersOfAnEarlierConnectAreDropped) {
  server_.Hold(kUser, "SF", Message(81, "tel:+8613800000081", kBaseTime));
  kelpush::OfflineAnswer slow;
  slow.delayMs = 1000;
  server_.ScriptFetch({slow});
  kelhost::RunOnQueue(2, [] {
    Fetcher().AddFecthPeerMsgTask(Task(""));
    Fetcher().AddFecthPeerMsgTask(Task("tel:+8613800000082"));
    Fetcher().AddFecthPeerMsgTask(Task("tel:+8613800000083"));
  });
  ASSERT_TRUE(server_.WaitForRequests(1));
  kelhost::RunOnQueue(2, [] {
    EXPECT_EQ(Fetcher().state(), 1);
    EXPECT_EQ(Fetcher().WaitingTasks(), 2u);
    Fetcher().SetCurrentUserId(kUser);  // the same user again keeps the tasks
    EXPECT_EQ(Fetcher().WaitingTasks(), 2u);
    EXPECT_EQ(Fetcher().state(), 0);
    Fetcher().SetCurrentUserId("10002");
    EXPECT_EQ(Fetcher().WaitingTasks(), 0u);
  });
  kelhost::AdvanceClock(1000);
  kelhost::WaitIdle();
  EXPECT_EQ(server_.Requests().size(), 1u) << "no delete for the earlier user's page";
  EXPECT_EQ(g_sink.Take(), Lines{}) << "nothing of it reaches the receive path";
  EXPECT_EQ(server_.HeldIds(kUser, "SF").size(), 1u);
  EXPECT_TRUE(Logged("更换了用户，清理之前的缓存，当前userId:10002"));
  EXPECT_TRUE(Logged("丢弃上一次连接的请求返回"));
  // The dropped request object went back to the HTTP service.
  auto* http = dynamic_cast<kelhost::HttpService*>(GetKelHttpService());
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->LiveRequestCount(), 0u);
}

TEST_F(OfflineFetchTest, WhileOfflineTasksAreDroppedAndAnswersAbandoned) {
  server_.Hold(kUser, "SF", Message(91, "tel:+8613800000091", kBaseTime));
  kelpush::OfflineAnswer slow;
  slow.delayMs = 1000;
  server_.ScriptFetch({slow});
  kelhost::RunOnQueue(2, [] {
    Fetcher().AddFecthPeerMsgTask(Task("tel:+8613800000091"));
    Fetcher().AddFecthPeerMsgTask(Task("tel:+8613800000092"));
    Fetcher().AddFecthPeerMsgTask(Task("tel:+8613800000093"));
  });
  ASSERT_TRUE(server_.WaitForRequests(1));
  kelhost::RunOnQueue(2, [] { KelRCSClient::Instance().CloseSession(); });
  kelhost::AdvanceClock(1000);
  kelhost::WaitIdle();
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(g_sink.Take(), (Lines{"flush tel:+8613800000091 0"}))
      << "the answer is not read, the conversation's held messages go out";
  EXPECT_TRUE(Logged("FetchPeerMessages请求返回，已经离线，离线消息拉取中止"));
  EXPECT_TRUE(Logged("拉取离线消息，已经掉线了，返回不处理"));
  EXPECT_EQ(Waiting(), 1u) << "the next task was tried and dropped, the last one waits";
  kelhost::RunOnQueue(2, [] {
    FetchTask task = Task("");
    EXPECT_EQ(Fetcher().FetchPeerMessages(&task), -2);
    DeleteTask remove;
    remove.topic = "SF";
    remove.ids = {1};
    EXPECT_EQ(Fetcher().DeletePeerMessages(&remove), -2);
  });
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.HeldIds(kUser, "SF").size(), 1u);
}

TEST_F(OfflineFetchTest, AnswersWithoutAResultOrContextEndQuietly) {
  kelhost::RunOnQueue(2, [] {
    EXPECT_EQ(Fetcher().FetchPeerMessagesResp(nullptr), 0);
    KelHttpResult empty;
    EXPECT_EQ(Fetcher().FetchPeerMessagesResp(&empty), 0);
    EXPECT_EQ(Fetcher().DeletePeerMessagesResp(nullptr), -1);
    EXPECT_EQ(Fetcher().DeletePeerMessagesResp(&empty), -1);
  });
  EXPECT_EQ(g_sink.Take(), (Lines{"flush  0", "flush  0"}));
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(Logged("DeleteMsg请求回掉参数失败，返回"));
  EXPECT_TRUE(Logged("DeleteMsg请求回掉上下文参数失败，返回"));
}

TEST_F(OfflineFetchTest, WithoutAReceivePathNothingFetchedIsDeleted) {
  server_.Hold(kUser, "SF", Message(51, "tel:+8613800000051", kBaseTime));
  kelhost::RunOnQueue(2, [] { Fetcher().SetSink(OfflineFetchSink()); });
  Fetch({Task("")});
  EXPECT_EQ(Targets(), (Lines{std::string("GET /messages-offline/") + kUser + "/PC/SF" + kQuery}));
  EXPECT_EQ(server_.HeldIds(kUser, "SF"), std::vector<int64_t>{51});
  EXPECT_EQ(State(), 0);
}

TEST_F(OfflineFetchTest, TheServerBaseComesFromTheSettingsWithAnHttpsDefault) {
  EXPECT_EQ(OfflineMessageServerBase(), server_.BaseUrl());
  ASSERT_TRUE(kelhost::SetServerSetting("offlineMessageServer", ""));
  const std::string fallback = OfflineMessageServerBase();
  EXPECT_EQ(fallback.rfind("https://", 0), 0u) << fallback;
}

TEST_F(OfflineFetchTest, WithoutTheHttpServiceNothingIsSent) {
  kelhost::SetServiceAbsent(2, true);
  kelhost::RunOnQueue(2, [] {
    FetchTask task = Task("");
    EXPECT_EQ(Fetcher().FetchPeerMessages(&task), -3);
    DeleteTask remove;
    remove.topic = "SF";
    remove.ids = {1};
    EXPECT_EQ(Fetcher().DeletePeerMessages(&remove), -3);
  });
  kelhost::SetServiceAbsent(2, false);
  EXPECT_TRUE(Logged("拉取离线消息，初始化http请求失败"));
  EXPECT_TRUE(Logged("删除离线消息，初始化http请求失败"));
  EXPECT_TRUE(server_.Requests().empty());
}
