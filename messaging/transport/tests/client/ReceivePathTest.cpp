// The receive path and the handler dispatch: server publishes from the embedded
// push service reach registered handlers parsed, in order and once; reports go back
// for "SF"; records without handler wait until one registers (also from another
// thread) and are freed after their last handler; computed summaries, recalls,
// type remaps, server-clock calibration, the per-conversation hold of offline
// records and bad input. Records built by hand are dispatched on queue 2, where the
// client runs them.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "messaging/content/public/IChatMsgContentData.h"
#include "messaging/content/public/IRcsScheduleMsgNotifyData.h"
#include "messaging/transport/HostDataAccess.h"
#include "messaging/transport/KelRCSClient.h"
#include "messaging/transport/RcsMsgCache.h"
#include "messaging/transport/displayed_msg_data.h"
#include "messaging/transport/mqtt_msg_callback_helper.h"
#include "messaging/transport/public/MsgHandler.h"
#include "platform/pushservice/PushService.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/MessagingFixture.h"
#include "relaykit/Relaykit.h"

namespace {

using rcs::msg::DialogSummary;
using rcs::msg::RecvMessageInfo;

// What one handler was told, as text lines, in order. Safe from any thread.
class RecordingHandler : public MsgHandler {
 public:
  bool OnRecvMsg(RecvMessageInfo* record) override {
    std::string line = "recv " + std::to_string(record->msgId) + " " +
                       (record->content ? record->content->contentType : "-");
    if (keep_)
      ++record->refCount;
    if (record->content && record->content->parsed) {
      if (auto* schedule =
              dynamic_cast<rcs::msg::IRcsScheduleMsgNotifyData*>(record->content->parsed))
        line += std::string(" uuid=") + schedule->GetUuid();
    }
    Add(line, record);
    return true;
  }
  bool OnPreRecvMsg(RecvMessageInfo* record) override {
    Add("pre " + std::to_string(record->msgId), nullptr);
    return true;
  }
  bool OnRecvRcsDialogSummary(DialogSummary* summary) override {
    Add("summary " + summary->peerUri + " kind=" + std::to_string(summary->dialogKind) +
            " readable=" + std::to_string(summary->readableCount) +
            " time=" + std::to_string(summary->lastReadableMsgTime),
        nullptr);
    return true;
  }
  bool OnRecvMsgBatchEnd(int64_t lastMsgId) override {
    Add("end " + std::to_string(lastMsgId), nullptr);
    return true;
  }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> taken;
    taken.swap(lines_);
    return taken;
  }
  size_t Count(const std::string& prefix) {
    std::lock_guard<std::mutex> guard(lock_);
    return std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
      return line.compare(0, prefix.size(), prefix) == 0;
    });
  }
  bool WaitFor(const std::string& prefix, size_t n) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(10), [&] {
      return static_cast<size_t>(
                 std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
                   return line.compare(0, prefix.size(), prefix) == 0;
                 })) >= n;
    });
  }
  // Makes OnRecvMsg keep one reference of every record it sees.
  void KeepRecords() { keep_ = true; }
  std::vector<RecvMessageInfo*> Kept() {
    std::lock_guard<std::mutex> guard(lock_);
    return kept_;
  }
  // The raw content of the last record seen.
  std::string LastRaw() {
    std::lock_guard<std::mutex> guard(lock_);
    return lastRaw_;
  }

 private:
  void Add(const std::string& line, RecvMessageInfo* record) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(line);
    if (record && record->content)
      lastRaw_.assign(record->content->rawContent, static_cast<size_t>(record->content->rawLength));
    if (record && keep_)
      kept_.push_back(record);
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::vector<RecvMessageInfo*> kept_;
  std::string lastRaw_;
  bool keep_ = false;
};

// A chat record stand-in with fixed display text.
class FakeChatRecord : public rcs::msg::IChatMsgContentData {
 public:
  explicit FakeChatRecord(const wchar_t* markup) : markup_(markup) {}
  kel::KelString ToXml() override { return markup_; }
  bool ToJson(kel::KelString&) override { return false; }
  int Serialize(char**) override { return 0; }
  void FromXml(const char*) override {}

 private:
  kel::KelString markup_;
};

// A recall record stand-in: it names the uuid of the message it takes back.
class FakeRecallRecord : public rcs::msg::INotifyContentData {
 public:
  explicit FakeRecallRecord(std::string uuid) : uuid(std::move(uuid)) {}
  std::string uuid;
};
bool ReadFakeRecall(rcs::msg::INotifyContentData* record, std::string* uuid) {
  auto* recall = dynamic_cast<FakeRecallRecord*>(record);
  if (!recall)
    return false;
  *uuid = recall->uuid;
  return true;
}

// Any record that is no chat record and no recall.
class OtherRecord : public rcs::msg::INotifyContentData {};

// Message ids are unique across the process: the filter of received ids is shared.
int64_t NextId() {
  static int64_t next = 1000000;
  return ++next;
}

struct Msg {
  int64_t msgId = 0;
  int type = 1;
  std::string peer = "tel:+8613900000001";
  std::string contentType = "notify/ScheduleMsgNotify";
  std::string buffer;  // empty: no buffer
  std::string uuid;
  std::string fromUri;
  int64_t time = 0;
  int direction = 0;
  bool withContent = true;
};

std::string ScheduleBody(const std::string& uuid, const std::vector<std::string>& receivers) {
  rly_proto* m = rly_proto_new("ScheduleMsgNotify");
  rly_proto_put_string(m, "scheduleId", "s-1");
  rly_proto_put_string(m, "uuid", uuid.c_str());
  for (const std::string& uri : receivers) {
    rly_proto* r = rly_proto_put_proto(m, "receivers");
    rly_proto_put_string(r, "uri", uri.c_str());
    rly_proto_put_integer(r, "statuscode", 200);
  }
  char* bytes = nullptr;
  const int length = rly_proto_serialize(m, &bytes);
  return std::string(bytes, static_cast<size_t>(length));
}

struct Dialog {
  std::string peer;
  int undelivered = 0;
};

// A chat message (type 1) of text with a new id.
Msg TextChat(const std::string& text) {
  Msg chat;
  chat.msgId = NextId();
  chat.contentType = "text/plain";
  chat.buffer = text;
  return chat;
}

// A serialized "ServerPublish"; `topic` null leaves it out.
std::string PublishBytes(const char* topic,
                         int64_t lastMsgId,
                         const std::vector<Msg>& messages,
                         const std::vector<Dialog>& dialogs = {},
                         int msgCount = -1) {
  rly_proto* p = rly_proto_new("ServerPublish");
  if (topic)
    rly_proto_put_string(p, "topic", topic);
  rly_proto_put_long(p, "lastMsgId", lastMsgId);
  rly_proto_put_integer(p, "msgCount",
                        msgCount >= 0 ? msgCount : static_cast<int>(messages.size()));
  for (const Msg& m : messages) {
    rly_proto* e = rly_proto_put_proto(p, "messages");
    rly_proto_put_long(e, "msgId", m.msgId);
    rly_proto_put_long(e, "time", m.time);
    rly_proto_put_integer(e, "messageType", m.type);
    rly_proto_put_integer(e, "direction", m.direction);
    rly_proto_put_string(e, "peerUri", m.peer.c_str());
    if (!m.withContent)
      continue;
    rly_proto* c = rly_proto_put_proto(e, "content");
    rly_proto_put_string(c, "uuid", m.uuid.c_str());
    rly_proto_put_string(c, "fromUri", m.fromUri.c_str());
    rly_proto_put_string(c, "contentType", m.contentType.c_str());
    if (!m.buffer.empty())
      rly_proto_put_bytes(c, "contentBuffer", m.buffer.data(), static_cast<int>(m.buffer.size()));
  }
  for (const Dialog& d : dialogs) {
    rly_proto* e = rly_proto_put_proto(p, "dialogs");
    rly_proto_put_string(e, "peerUri", d.peer.c_str());
    rly_proto_put_integer(e, "undeliveredCount", d.undelivered);
  }
  char* bytes = nullptr;
  const int length = rly_proto_serialize(p, &bytes);
  return std::string(bytes, static_cast<size_t>(length));
}

// A record as the receive path builds it, for the dispatcher tests.
RecvMessageInfo* MakeRecord(int type,
                            const std::string& peer,
                            const std::string& contentType,
                            int64_t time = 0,
                            const std::string& uuid = std::string(),
                            const std::string& fromUri = std::string()) {
  auto* record = new RecvMessageInfo();
  record->msgId = NextId();
  record->messageType = type;
  record->peerUri = peer;
  record->time = time;
  rcs::msg::RecvMsgContent* content = record->GetContent();
  content->contentType = contentType;
  content->uuid = uuid;
  content->fromUri = fromUri;
  return record;
}

const char kOwnerUri[] = "uid:10001;tel=+8613800000001";

class ReceiveTest : public kelhost::HostFixture {
 protected:
  std::string Settings() override {
    std::string error;
    EXPECT_TRUE(messaging_.StartService({}, &error)) << error;
    return R"({"config": {"server": {"messagingHost": ")" + messaging_.MessagingHost() +
           R"("}, "proxy": {"switch": 0},
      "client": {"epid": "PC-test"}},
      "owner": {"uri": ")" +
           std::string(kOwnerUri) + R"(", "userId": "10001"},
      "runtime": {"logonState": 4, "connectionType": "0"}})";
  }

  void SetUp() override {
    kelhost::HostFixture::SetUp();
    KeepFramework(kel::globalFrameworkV2()->GetFrameworkV1());
    kelhost::RunOnQueue(2, [] { KelRCSClient::Renew(); });
    SetRecallUuidReader(ReadFakeRecall);
  }
  void TearDown() override {
    SetRecallUuidReader(nullptr);
    kelhost::RunOnQueue(2, [] { KelRCSClient::Instance().Logout(); });
    kelhost::HostFixture::TearDown();
    messaging_.StopService();
  }

  static KelRCSClient& Client() { return KelRCSClient::Instance(); }

  // Logs on and waits until subscribed.
  void LogOn(const char* userId = "10001") {
    ASSERT_EQ(messaging_.LogOn(&Client(), userId, "token"), 200);
  }

  // Injects a publish and waits until queue 2 has dispatched what it posted.
  void Publish(const std::string& bytes, const std::string& doneLog = "Recved") {
    log_.clear();
    ASSERT_TRUE(service_.InjectPublish(bytes));
    ASSERT_TRUE(service_.WaitFor([&] { return Logged(doneLog); }));
    kelhost::WaitIdle();
  }

  bool Logged(const std::string& text) {
    for (kelhost::LogLine& line : kelhost::TakeLogLines())
      log_.push_back(std::move(line));
    return std::any_of(log_.begin(), log_.end(), [&](const kelhost::LogLine& line) {
      return line.text.find(text) != std::string::npos;
    });
  }

  // The reports the service received: (topic, receivedMsgId).
  std::vector<std::pair<std::string, int64_t>> Reports() {
    std::vector<std::pair<std::string, int64_t>> found;
    for (const kelpush::Request& r : service_.Requests("ClientPublishReport")) {
      rly_proto* m = rly_proto_deserialize("ClientPublishReport", r.bytes.data(),
                                           static_cast<int>(r.bytes.size()));
      const char* topic = rly_proto_get_string(m, "topic", 0);
      int64_t id = 0;
      rly_proto_get_long(m, "receivedMsgId", 0, &id);
      found.emplace_back(topic ? topic : "(none)", id);
    }
    return found;
  }

  // Runs `fn` on queue 2, where the dispatcher runs.
  void OnQueue2(const std::function<void()>& fn) { kelhost::RunOnQueue(2, fn); }

  kelhost::MessagingFixture messaging_;
  kelpush::PushService& service_ = messaging_.service();
  std::vector<kelhost::LogLine> log_;
};

using Lines = std::vector<std::string>;

TEST_F(ReceiveTest, PublishedMessagesReachTheirHandlerParsedInOrderOnceAndAreReported) {
  RecordingHandler handler;
  ASSERT_EQ(Client().AddContentTypeHandler("notify/ScheduleMsgNotify", &handler), 0);
  ASSERT_EQ(Client().AddMsgBatchListener(&handler), 0);
  LogOn();
  std::vector<Msg> messages(3);
  for (size_t i = 0; i < messages.size(); ++i) {
    messages[i].msgId = NextId();
    messages[i].type = 9;
    messages[i].buffer = ScheduleBody("u" + std::to_string(i), {"tel:a"});
  }
  const int64_t last = messages.back().msgId;
  handler.Take();
  Publish(PublishBytes("SF", last, messages));
  ASSERT_TRUE(service_.WaitFor([&] { return Reports().size() == 1; }));
  const std::string id0 = std::to_string(messages[0].msgId);
  const std::string id1 = std::to_string(messages[1].msgId);
  const std::string id2 = std::to_string(messages[2].msgId);
  EXPECT_EQ(
      handler.Take(),
      (Lines{"pre " + id0, "recv " + id0 + " notify/ScheduleMsgNotify uuid=u0", "pre " + id1,
             "recv " + id1 + " notify/ScheduleMsgNotify uuid=u1", "pre " + id2,
             "recv " + id2 + " notify/ScheduleMsgNotify uuid=u2", "end " + std::to_string(last)}));
  EXPECT_EQ(Reports(), (std::vector<std::pair<std::string, int64_t>>{{"SF", last}}));
  EXPECT_TRUE(Logged("ClientPublishReport, msgId: " + std::to_string(last)));
  EXPECT_TRUE(service_.WaitFor([&] { return Logged("report Send  Response, code:200"); }));

  // The same publish again: every id was seen, nothing is dispatched, the report goes out.
  const int64_t onlineBefore = ReceiveStatistics::Instance().onlineMessageCount();
  Publish(PublishBytes("SF", last, messages));
  EXPECT_TRUE(Logged("收到重复的消息, msgId: " + id0));
  EXPECT_TRUE(handler.Take().empty());
  EXPECT_TRUE(service_.WaitFor([&] { return Reports().size() == 2; }));
  EXPECT_EQ(ReceiveStatistics::Instance().onlineMessageCount(), onlineBefore + 3);
}

// The filter keeps a window of recent ids per topic: a repeat inside the window is
// dropped, while the memory stays bounded however many ids and topics pass.
TEST_F(ReceiveTest, RepeatsInsideTheWindowAreDroppedAndTheFilterStaysBounded) {
  const std::string topic = "window-" + std::to_string(NextId());
  const int64_t first = NextId();
  auto message = [](int64_t msgId) {
    rly_proto* publish = rly_proto_new("ServerPublish");
    rly_proto* m = rly_proto_put_proto(publish, "messages");
    rly_proto_put_long(m, "msgId", msgId);
    rly_proto_put_integer(m, "messageType", 9);
    rly_proto* c = rly_proto_put_proto(m, "content");
    rly_proto_put_string(c, "contentType", "x/any");
    return m;
  };
  RecvMessageInfo* record = rcs::net::parse_notify_message(topic.c_str(), message(first));
  ASSERT_NE(record, nullptr);
  record->Destroy();
  // Window minus one newer ids: the first is still inside, its repeat is dropped.
  for (size_t i = 1; i < rcs::net::kReceivedIdWindow; ++i)
    ASSERT_TRUE(rcs::net::mark_msg_received(topic.c_str(), first + static_cast<int64_t>(i)));
  EXPECT_EQ(rcs::net::parse_notify_message(topic.c_str(), message(first)), nullptr);
  EXPECT_TRUE(rcs::net::is_msg_received(topic.c_str(), first));
  // One more pushes it out; the newest ids stay.
  const int64_t last = first + static_cast<int64_t>(rcs::net::kReceivedIdWindow);
  rcs::net::mark_msg_received(topic.c_str(), last);
  EXPECT_FALSE(rcs::net::is_msg_received(topic.c_str(), first));
  EXPECT_TRUE(rcs::net::is_msg_received(topic.c_str(), first + 1));
  EXPECT_TRUE(rcs::net::is_msg_received(topic.c_str(), last));

  // Many ids over more topics than are kept: the held ids never pass the bound.
  const size_t bound = rcs::net::kReceivedIdWindow * rcs::net::kReceivedIdTopics;
  for (size_t t = 0; t < 2 * rcs::net::kReceivedIdTopics; ++t) {
    const std::string many = topic + "-" + std::to_string(t);
    for (size_t i = 0; i < 2 * rcs::net::kReceivedIdWindow; ++i)
      rcs::net::mark_msg_received(many.c_str(), static_cast<int64_t>(i));
    ASSERT_LE(rcs::net::received_id_count(), bound) << t;
  }
  EXPECT_EQ(rcs::net::received_id_count(), bound);
}

// The filter belongs to the client that saw the ids: the plug-in loaded again under a new
// host in the same process starts a fresh client, which is handed a message the previous
// host's client already received (while one host still drops a repeat).
TEST_F(ReceiveTest, AMessageTheLastHostsClientSawReachesTheNextHostsClient) {
  Msg message;
  message.msgId = NextId();
  message.type = 9;
  message.buffer = ScheduleBody("again", {"tel:a"});
  const std::string bytes = PublishBytes("SF", message.msgId, {message});
  const std::string received = "recv " + std::to_string(message.msgId);
  RecordingHandler handlers[2];
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    kelhost::PluginInfo info;
    std::string error;
    ASSERT_TRUE(
        kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libPushlane.so", "", &info, &error))
        << error;
    auto* client = static_cast<IKelMqttClient*>(
        kel::globalFrameworkV2()->GetFrameworkV1()->GetComponentRegistry()->FindComponent(3));
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(client->AddContentTypeHandler("notify/ScheduleMsgNotify", &handlers[round]), 0);
    ASSERT_EQ(messaging_.LogOn(client, "10001", "token"), 200);
    Publish(bytes);
    EXPECT_EQ(handlers[round].Count(received), 1u);
    Publish(bytes);
    EXPECT_TRUE(Logged("收到重复的消息, msgId: " + std::to_string(message.msgId)));
    EXPECT_EQ(handlers[round].Count(received), 1u) << "a repeat under one host is dropped";
    kelhost::RunOnQueue(2, [client] { client->Logout(); });
    // The host stops (unloading the plug-in) and the next one starts.
    TearDown();
    SetUp();
  }
  EXPECT_EQ(handlers[0].Count(received), 1u);
}

// A handler that keeps what it gets and then clears the cache up to that message.
class ClearingHandler : public MsgHandler {
 public:
  bool OnRecvMsg(RecvMessageInfo* record) override {
    KelRCSClient::Instance().ClearRecvedMsgCache(record->msgId);
    std::lock_guard<std::mutex> guard(lock_);
    cleared_.push_back(record->msgId);
    return true;
  }
  bool OnPreRecvMsg(RecvMessageInfo*) override { return true; }
  bool OnRecvRcsDialogSummary(DialogSummary*) override { return true; }
  bool OnRecvMsgBatchEnd(int64_t) override { return true; }
  std::vector<int64_t> Cleared() {
    std::lock_guard<std::mutex> guard(lock_);
    return cleared_;
  }

 private:
  std::mutex lock_;
  std::vector<int64_t> cleared_;
};

TEST_F(ReceiveTest, AHandlerThatClearsTheCacheAtOnceLeavesNoBatchBehind) {
  ClearingHandler handler;
  ASSERT_EQ(Client().AddMsgTypeHandler(1, &handler), 0);
  LogOn();
  const Msg chat = TextChat("hello");
  Publish(PublishBytes("SF", chat.msgId, {chat}));
  ASSERT_EQ(handler.Cleared(), std::vector<int64_t>{chat.msgId});
  const std::string path =
      kel::KelString(RcsMsgCache::Instance().CacheFilePath(chat.msgId)).ToUTF8();
  EXPECT_FALSE(std::filesystem::exists(path)) << path << " would be loaded again at the next logon";
}

// Every content of a publish is parsed once on its way to the handler (each parse
// writes one header trace line), whether the handler takes it or it is parked first.
TEST_F(ReceiveTest, EachContentIsParsedOnce) {
  RecordingHandler handler;
  LogOn();
  std::vector<Msg> messages(3);
  for (size_t i = 0; i < messages.size(); ++i) {
    messages[i].msgId = NextId();
    messages[i].type = 9;
    messages[i].buffer = ScheduleBody("u" + std::to_string(i), {"tel:+8613900000002"});
  }
  Publish(PublishBytes("SF", messages.back().msgId, messages));
  // Parked, then handed over when the handler registers.
  OnQueue2([&] { Client().AddContentTypeHandler("notify/ScheduleMsgNotify", &handler); });
  ASSERT_TRUE(handler.WaitFor("recv ", messages.size()));
  kelhost::WaitIdle();
  Logged("");
  const auto parses = std::count_if(log_.begin(), log_.end(), [](const kelhost::LogLine& line) {
    return line.text.find("Recv notify/ScheduleMsgNotify:") != std::string::npos;
  });
  EXPECT_EQ(parses, static_cast<long>(messages.size()));
}

// A chat publish of the "SF" topic is kept in its cache file byte for byte, behind the
// file's header, until a handler clears it.
TEST_F(ReceiveTest, AChatPublishIsCachedByteForByte) {
  RecordingHandler handler;
  ASSERT_EQ(Client().AddMsgTypeHandler(1, &handler), 0);
  LogOn();
  const Msg chat = TextChat(std::string("hello\0world", 11));
  const std::string bytes = PublishBytes("SF", chat.msgId, {chat});
  Publish(bytes);
  ASSERT_TRUE(handler.WaitFor("recv " + std::to_string(chat.msgId), 1));
  const std::string path =
      kel::KelString(RcsMsgCache::Instance().CacheFilePath(chat.msgId)).ToUTF8();
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), 128u) << path;
  EXPECT_EQ(file.substr(128), bytes);
  Client().ClearRecvedMsgCache(chat.msgId);
}

TEST_F(ReceiveTest, OnlyPublishesOfTheSfTopicInAnyCaseAreReported) {
  struct Case {
    const char* topic;
    bool reported;
  };
  const Case cases[] = {
      {"SF", true}, {"sf", true}, {"RT", false}, {"SFX", false}, {nullptr, false}};
  RecordingHandler handler;
  Client().AddContentTypeHandler("notify/ScheduleMsgNotify", &handler);
  LogOn();
  size_t reports = 0;
  for (const Case& c : cases) {
    Msg m;
    m.msgId = NextId();
    m.type = 9;
    m.buffer = ScheduleBody("u", {});
    Publish(PublishBytes(c.topic, m.msgId, {m}));
    ASSERT_TRUE(handler.WaitFor("recv " + std::to_string(m.msgId), 1));
    if (c.reported) {
      ASSERT_TRUE(service_.WaitFor([&] { return Reports().size() == reports + 1; }));
      EXPECT_EQ(Reports().back(), std::make_pair(std::string(c.topic), m.msgId));
      ++reports;
    } else {
      kelhost::WaitIdle();
      EXPECT_EQ(Reports().size(), reports) << (c.topic ? c.topic : "no topic");
    }
    if (!c.topic) {
      EXPECT_TRUE(Logged("send_report 发送报告失败：topic为空"));
    }
  }
  // Without a topic nothing is filtered: the same id is dispatched again.
  Msg again;
  again.msgId = NextId();
  again.type = 9;
  again.buffer = ScheduleBody("u", {});
  Publish(PublishBytes(nullptr, again.msgId, {again}));
  Publish(PublishBytes(nullptr, again.msgId, {again}));
  EXPECT_TRUE(handler.WaitFor("recv " + std::to_string(again.msgId), 2));
}

TEST_F(ReceiveTest, DialogsAreReportedAndRecordedAsAUsageEventWhenThePublisherIsThere) {
  LogOn();
  kelhost::TakeMetricboxEvents();
  Publish(PublishBytes("SF", 77, {}, {{"tel:+8613900000009", 3}, {"", 1}}, 7),
          "OnRecvDialogSummaryNew:tel:+8613900000009");
  EXPECT_TRUE(Logged("parse_notify_dialogs, Error: peerUri为空"));
  const auto events = kelhost::TakeMetricboxEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 0x04030026);
  EXPECT_EQ(events[0].text, "\"消息条数\":7");
  ASSERT_TRUE(service_.WaitFor([&] { return Reports().size() == 1; }));
  EXPECT_EQ(Reports()[0], std::make_pair(std::string("SF"), int64_t{77}));

  // Without the publisher nothing is recorded and the publish is handled all the same.
  kelhost::UnregisterPublisher("Metricbox");
  Publish(PublishBytes("SF", 78, {}, {{"tel:+8613900000008", 1}}, 2),
          "OnRecvDialogSummaryNew:tel:+8613900000008");
  EXPECT_TRUE(kelhost::TakeMetricboxEvents().empty());
  EXPECT_TRUE(service_.WaitFor([&] { return Reports().size() == 2; }));
}

TEST_F(ReceiveTest, BadInputIsLoggedAndSkippedAndTheRestIsDelivered) {
  RecordingHandler handler;
  for (const char* type : {"notify/ScheduleMsgNotify", "x/unknown", "text/plain", "notify/Unseen"})
    Client().AddContentTypeHandler(type, &handler);
  LogOn();
  // Not a server publish at all.
  Publish(std::string("\xff\xff\xff", 3), "Recved 0 Messages, 0 Dialogs");
  EXPECT_TRUE(handler.Take().empty());

  std::vector<Msg> m(6);
  for (Msg& each : m) {
    each.msgId = NextId();
    each.type = 9;
  }
  m[0].withContent = false;  // dropped
  m[1].buffer = "";          // no buffer: delivered unparsed
  m[2].buffer = ScheduleBody("cut", {"tel:a"});
  m[2].buffer.pop_back();          // truncated: delivered unparsed
  m[3].contentType = "x/unknown";  // unknown on type 2: tip (no text parser yet)
  m[3].type = 2;
  m[3].buffer = "raw-bytes";
  m[4].contentType = "x/unknown";  // unknown on type 12: no tip
  m[4].type = 12;
  m[4].peer = "pub:9";
  m[4].buffer = "raw";
  m[5].buffer = ScheduleBody("good", {"tel:a"});
  Publish(PublishBytes("SF", m[5].msgId, m));
  ASSERT_TRUE(handler.WaitFor("recv", 5));
  const Lines seen = handler.Take();
  const Lines recv = [&] {
    Lines r;
    for (const std::string& line : seen)
      if (line.rfind("recv", 0) == 0)
        r.push_back(line);
    return r;
  }();
  EXPECT_EQ(recv,
            (Lines{"recv " + std::to_string(m[1].msgId) + " notify/ScheduleMsgNotify",
                   "recv " + std::to_string(m[2].msgId) + " notify/ScheduleMsgNotify",
                   "recv " + std::to_string(m[3].msgId) + " x/unknown",
                   "recv " + std::to_string(m[4].msgId) + " x/unknown",
                   "recv " + std::to_string(m[5].msgId) + " notify/ScheduleMsgNotify uuid=good"}));
  EXPECT_TRUE(Logged("收到未识别的消息{x/unknown}"));
  EXPECT_TRUE(Logged("收到未识别的消息{x/unknown}，类型是:12，不给提示语"));
  // The id of the message without content counts as received all the same.
  EXPECT_TRUE(rcs::net::is_msg_received("SF", m[0].msgId));

  // A null record and an empty content type reach no handler.
  OnQueue2([&] {
    Client().DispatchMsg(1, "notify/ScheduleMsgNotify", nullptr);
    Client().DispatchMsg(1, "", MakeRecord(1, "tel:1", ""));
  });
  EXPECT_TRUE(Logged("收到异常消息：msgInfo为空"));
  EXPECT_TRUE(Logged("收到异常消息：ContentType为空"));
  EXPECT_TRUE(handler.Take().empty());
}

TEST_F(ReceiveTest, RecordsWithoutHandlerWaitForOneRegisteredOnAnotherThread) {
  LogOn();
  Msg m;
  m.msgId = NextId();
  m.type = 11;
  m.contentType = "notify/Unseen";
  m.buffer = "data";
  Publish(PublishBytes("SF", m.msgId, {m}), "先缓存, ContentType:notify/Unseen");
  RecordingHandler byContent, byType;
  // Registered from a thread of another plug-in: delivered before the call returns.
  std::thread other(
      [&] { EXPECT_EQ(Client().AddContentTypeHandler("notify/Unseen", &byContent), 0); });
  other.join();
  const std::string id = std::to_string(m.msgId);
  EXPECT_EQ(byContent.Take(), (Lines{"pre " + id, "recv " + id + " notify/Unseen"}));
  EXPECT_EQ(byContent.LastRaw(), "data");
  // The record still waits under its type: that handler gets it once, without OnPreRecvMsg.
  std::thread again([&] { EXPECT_EQ(Client().AddMsgTypeHandler(11, &byType), 0); });
  again.join();
  EXPECT_EQ(byType.Take(), (Lines{"recv " + id + " notify/Unseen"}));
  // Both lists are empty now: later registrations get nothing.
  RecordingHandler late;
  Client().AddMsgTypeHandler(11, &late);
  Client().AddContentTypeHandler("notify/Unseen", &late);
  EXPECT_TRUE(late.Take().empty());
}

TEST_F(ReceiveTest, RegistrationsRaceWithPublishesAndEveryRecordArrivesOnce) {
  LogOn();
  RecordingHandler handler;
  std::vector<Msg> messages(20);
  for (Msg& each : messages) {
    each.msgId = NextId();
    each.type = 11;
    each.contentType = "notify/Raced";
    each.buffer = "x";
  }
  std::thread registrar([&] {
    for (int i = 0; i < 50; ++i) {
      Client().AddContentTypeHandler("notify/Raced", &handler);
      Client().AddMsgBatchListener(&handler);
      std::this_thread::yield();
    }
  });
  for (const Msg& each : messages)
    ASSERT_TRUE(service_.InjectPublish(PublishBytes("SF", each.msgId, {each})));
  registrar.join();
  Client().AddContentTypeHandler("notify/Raced", &handler);
  ASSERT_TRUE(handler.WaitFor("recv", messages.size()));
  kelhost::WaitIdle();
  EXPECT_EQ(handler.Count("recv"), messages.size());
  EXPECT_EQ(handler.Count("pre"), messages.size());
}

TEST_F(ReceiveTest, KeptRecordsOutliveTheDispatcherAndParkedOnesLiveUntilBothListsLetGo) {
  RecordingHandler keeper;
  keeper.KeepRecords();
  OnQueue2([&] {
    RecvMessageInfo* record = MakeRecord(11, "tel:1", "notify/Kept");
    record->content->SetRawContent("abc", 3);
    Client().DispatchMsg(11, "notify/Kept", record);  // parked under both keys
  });
  Client().AddContentTypeHandler("notify/Kept", &keeper);
  Client().AddMsgTypeHandler(11, &keeper);
  ASSERT_EQ(keeper.Kept().size(), 2u);
  RecvMessageInfo* kept = keeper.Kept()[0];
  EXPECT_EQ(kept, keeper.Kept()[1]);
  // Both lists have let go; the two references the handler took keep it readable.
  EXPECT_EQ(kept->refCount, 2);
  EXPECT_EQ(std::string(kept->content->rawContent, 3), "abc");
  kept->refCount -= 2;
  kept->Destroy();
}

TEST_F(ReceiveTest, ServerTypesTwelveAndThirteenAreLookedUpByPeerKind) {
  struct Case {
    int type;
    const char* peer;
    int lookedUp;
  };
  const Case cases[] = {{12, "group:42;uid=7", 12002},
                        {12, "tel:+8613900000001", 12001},
                        {12, "pub:acc", 3},
                        {12, "nobody", -1},
                        {13, "group:1", 13002},
                        {13, "sid:5", 13001},
                        {13, "pub:x", 3},
                        {5, "group:1", 5}};
  for (const Case& c : cases) {
    RecordingHandler handler;
    OnQueue2([&] {
      Client().AddMsgTypeHandler(c.lookedUp, &handler);
      RecvMessageInfo* record = MakeRecord(c.type, c.peer, "x/remap");
      Client().DispatchMsg(c.type, "x/remap", record);
    });
    EXPECT_EQ(handler.Count("recv"), 1u) << c.type << " " << c.peer;
  }
  EXPECT_EQ(GetPeerKind(nullptr), -1);
}

TEST_F(ReceiveTest, BatchesComputeUnreadSummariesPerConversation) {
  RecordingHandler summaries;
  RecordingHandler sink;
  const std::string a = "tel:+8613900000001", b = "tel:+8613900000002";
  OnQueue2([&] {
    Client().AddDialogSummaryHandler(1, &summaries);
    Client().AddContentTypeHandler("x/chat", &sink);
    // Three unread from a, one from b, one of the owner's own (not counted).
    std::vector<RecvMessageInfo*> batch = {
        MakeRecord(1, a, "x/chat", 10), MakeRecord(1, a, "x/chat", 30),
        MakeRecord(1, a, "x/chat", 20), MakeRecord(1, b, "x/chat", 5)};
    RecvMessageInfo* own = MakeRecord(1, b, "x/chat", 6);
    own->direction = 1;
    batch.push_back(own);
    Client().DispatchRecvMessages(batch, 900, true);
  });
  // The owner's own message in the conversation of b drops b's summary; it starts anew at 0.
  EXPECT_EQ(summaries.Take(), (Lines{"summary " + b + " kind=1 readable=0 time=6",
                                     "summary " + a + " kind=1 readable=3 time=30"}));
  // A chat-type record of a's conversation removes a's summary from the batch.
  OnQueue2([&] {
    Client().DispatchRecvMessages({MakeRecord(1, a, "x/chat", 40), MakeRecord(1, b, "x/chat", 41),
                                   MakeRecord(12, "uid:1;tel=+8613900000001", "x/chat", 42)},
                                  901, true);
  });
  EXPECT_EQ(summaries.Take(), (Lines{"summary " + b + " kind=1 readable=1 time=41"}));
}

TEST_F(ReceiveTest, OwnGroupMessagesFromAnotherDeviceAreNotUnread) {
  RecordingHandler summaries, sink;
  OnQueue2([&] {
    Client().AddDialogSummaryHandler(2, &summaries);
    Client().AddContentTypeHandler("x/chat", &sink);
    RecvMessageInfo* mine = MakeRecord(2, "group:5", "x/chat", 1, "m1", "tel:+8613800000001");
    mine->direction = 2;
    RecvMessageInfo* theirs = MakeRecord(2, "group:5", "x/chat", 2, "m2", "tel:+8613900000003");
    theirs->direction = 2;
    Client().DispatchRecvMessages({mine, theirs}, 1, true);
  });
  EXPECT_EQ(summaries.Take(), (Lines{"summary group:5 kind=2 readable=1 time=2"}));
}

TEST_F(ReceiveTest, ARecallLowersTheUnreadCountOnlyWhenItsSenderSentTheMessage) {
  struct Case {
    const char* name;
    std::string contentType;
    std::string recallSender;
    bool recallRecord;
    int readable;
  };
  const std::string sender = "uid:77;tel=+8613900000007";
  const Case cases[] = {
      {"same sender", "message/recall", sender, true, 1},
      {"same party, other form", "message/recall", "tel:+8613900000007", true, 1},
      {"other sender", "message/recall", "tel:+8613900000099", true, 2},
      {"no sender", "message/recall", "", true, 2},
      {"other content type", "message/displayed-status", sender, true, 2},
      {"no recall record", "message/recall", sender, false, 2},
  };
  for (const Case& c : cases) {
    RecordingHandler summaries, sink;
    const std::string peer = "tel:+8613900000007";
    OnQueue2([&] {
      Client().AddDialogSummaryHandler(1, &summaries);
      Client().AddContentTypeHandler("x/chat", &sink);
      Client().AddContentTypeHandler(c.contentType.c_str(), &sink);
      RecvMessageInfo* recall = MakeRecord(13, peer, c.contentType, 50, "r1", c.recallSender);
      if (c.recallRecord)
        recall->content->parsed = new FakeRecallRecord("m1");
      else
        recall->content->parsed = new OtherRecord();
      Client().DispatchRecvMessages({MakeRecord(1, peer, "x/chat", 10, "m1", sender),
                                     MakeRecord(1, peer, "x/chat", 20, "m2", sender), recall},
                                    5, true);
    });
    EXPECT_EQ(summaries.Take(),
              (Lines{"summary " + peer + " kind=1 readable=" + std::to_string(c.readable) +
                     " time=" + (c.readable == 1 ? "50" : "20")}))
        << c.name;
  }
  // A recall of a message outside the batch changes nothing; one of itself starts at -1.
  RecordingHandler summaries, sink;
  OnQueue2([&] {
    Client().AddDialogSummaryHandler(1, &summaries);
    Client().AddContentTypeHandler("message/recall", &sink);
    RecvMessageInfo* outside =
        MakeRecord(13, "tel:+8613900000005", "message/recall", 1, "r2", sender);
    outside->content->parsed = new FakeRecallRecord("elsewhere");
    RecvMessageInfo* self = MakeRecord(13, "tel:+8613900000006", "message/recall", 2, "r3", sender);
    self->content->parsed = new FakeRecallRecord("r3");
    Client().DispatchRecvMessages({outside, self}, 6, true);
  });
  EXPECT_EQ(summaries.Take(), (Lines{"summary tel:+8613900000006 kind=1 readable=-1 time=2"}));
}

TEST_F(ReceiveTest, CardsAndRedPacketsCountByTheirContent) {
  struct Case {
    const char* name;
    std::string contentType;
    std::string card;  // the "exvcard" extension
    rcs::msg::INotifyContentData* parsed;
    int readable;  // -100: no summary
  };
  const Case cases[] = {
      {"card with exvcard", "text/vcard", "x", nullptr, -100},
      {"card without", "text/vcard", "", nullptr, 1},
      {"competing red packet", "application/redbag", "",
       new FakeChatRecord(L"<OBJECT TYPE=\"competeRedBag\"/>"), -100},
      {"plain red packet", "application/redbag", "", new FakeChatRecord(L"<OBJECT/>"), 1},
      {"red packet of another record kind", "application/redbag", "", new OtherRecord(), 1},
  };
  for (const Case& c : cases) {
    RecordingHandler summaries, sink;
    OnQueue2([&] {
      Client().AddDialogSummaryHandler(3, &summaries);
      Client().AddContentTypeHandler(c.contentType.c_str(), &sink);
      RecvMessageInfo* record = MakeRecord(3, "pub:acc", c.contentType, 8);
      if (!c.card.empty())
        record->content->SetExtension("exvcard", c.card.data(), static_cast<int>(c.card.size()));
      record->content->parsed = c.parsed;
      Client().DispatchRecvMessages({record}, 1, true);
    });
    if (c.readable == -100)
      EXPECT_TRUE(summaries.Take().empty()) << c.name;
    else
      EXPECT_EQ(summaries.Take(), (Lines{"summary pub:acc kind=3 readable=1 time=8"})) << c.name;
    EXPECT_EQ(sink.Count("recv"), 1u) << c.name;
  }
}

TEST_F(ReceiveTest, SummariesWaitForTheirKindAndAreOrderedServiceFlaggedThenTime) {
  kelhost::SetFlaggedPeers({"tel:+8613900000002"});
  RecordingHandler sink, summaries;
  OnQueue2([&] {
    Client().AddContentTypeHandler("x/chat", &sink);
    Client().DispatchRecvMessages({MakeRecord(15, "tel:+8613900000001", "x/chat", 5),
                                   MakeRecord(15, "tel:+8613900000002", "x/chat", 9),
                                   MakeRecord(15, "svc:7;tel=+8613900000003", "x/chat", 99),
                                   MakeRecord(15, "tel:+8613900000004", "x/chat", 1)},
                                  3, true);
    // Another batch of the same conversation is merged into its waiting summary.
    Client().DispatchRecvMessages({MakeRecord(15, "tel:+8613900000004", "x/chat", 2)}, 4, true);
  });
  EXPECT_TRUE(summaries.Take().empty());
  Client().AddDialogSummaryHandler(15, &summaries);
  EXPECT_EQ(summaries.Take(), (Lines{"summary svc:7;tel=+8613900000003 kind=15 readable=1 time=99",
                                     "summary tel:+8613900000002 kind=15 readable=1 time=9",
                                     "summary tel:+8613900000004 kind=15 readable=2 time=2",
                                     "summary tel:+8613900000001 kind=15 readable=1 time=5"}));
  RecordingHandler late;
  Client().AddDialogSummaryHandler(15, &late);
  EXPECT_TRUE(late.Take().empty());
}

TEST_F(ReceiveTest, OnlineMessagesNewerThanTheServerClockMoveItForward) {
  struct Case {
    int type;
    int64_t ahead;
    int64_t step;  // 0: the clock is left alone
  };
  const Case cases[] = {{1, 700000, 500000}, {2, 100, 100}, {3, 700000, 0}, {1, -50, 0}};
  RecordingHandler sink;
  Client().AddContentTypeHandler("x/chat", &sink);
  for (const Case& c : cases) {
    IKelFramework* framework = KeptFramework();
    OnQueue2([&] {
      const int64_t now = framework->GetServerClock();
      const int64_t time = now + c.ahead;
      Client().recv_online_msg({MakeRecord(3, "pub:a", "x/chat", 1),
                                MakeRecord(c.type, "tel:+8613900000001", "x/chat", time)},
                               1);
      const int64_t after = framework->GetServerClock();
      if (c.step)
        EXPECT_EQ(after, time + c.step) << c.type << " " << c.ahead;
      else
        EXPECT_EQ(after, now) << c.type << " " << c.ahead;
    });
  }
  EXPECT_TRUE(Logged("[时间校准]--收到在线消息时间:"));
}

TEST_F(ReceiveTest, OfflineRecordsAreHeldPerConversationAndFlushedInTimeOrder) {
  RecordingHandler handler;
  Client().AddContentTypeHandler("x/chat", &handler);
  Client().AddMsgBatchListener(&handler);
  handler.Take();
  std::vector<int64_t> ids;
  OnQueue2([&] {
    auto* summary = new DialogSummary();
    summary->peerUri = "uid:1;tel=+8613900000001";
    summary->isFromSims = 1;
    Client().OnRecvDialogSummaryNew(summary);
    for (int64_t time : {30, 10, 20, 10}) {
      // The first starts the group; the bare telephone form of the peer joins it.
      const char* peer = ids.empty() ? "uid:1;tel=+8613900000001" : "tel:+8613900000001";
      RecvMessageInfo* record = MakeRecord(1, peer, "x/chat", time);
      ids.push_back(record->msgId);
      EXPECT_EQ(Client().HoldPeerMessage(record), 0);
    }
    // An online record of that conversation waits behind them; no batch end for it.
    RecvMessageInfo* online = MakeRecord(1, "tel:+8613900000001", "x/chat", 40);
    ids.push_back(online->msgId);
    Client().recv_online_msg({online}, 55);
  });
  EXPECT_TRUE(handler.Take().empty());
  EXPECT_EQ(Client().HoldPeerMessage(nullptr), -1);
  OnQueue2([&] { Client().FlushPeerMessages("UID:1;TEL=+8613900000001", 60); });
  auto id = [&](size_t i) { return "recv " + std::to_string(ids[i]) + " x/chat"; };
  Lines recv;
  for (const std::string& line : handler.Take()) {
    if (line.rfind("pre", 0) != 0)
      recv.push_back(line);
  }
  EXPECT_EQ(recv, (Lines{id(1), id(3), id(2), id(0), id(4), "end 60"}));
  // A peer of no kind is dispatched at once.
  OnQueue2([&] { Client().HoldPeerMessage(MakeRecord(1, "nobody", "x/chat", 1)); });
  EXPECT_EQ(handler.Count("recv"), 1u);
}

TEST_F(ReceiveTest, ABatchListenerIsToldTheLastIdAtOnceAndAfterEachBatch) {
  RecordingHandler listener, sink;
  Client().AddMsgBatchListener(&listener);
  Client().AddMsgBatchListener(nullptr);
  EXPECT_EQ(listener.Take(), (Lines{"end 0"}));
  OnQueue2([&] {
    Client().AddContentTypeHandler("x/chat", &sink);
    Client().recv_online_msg({MakeRecord(1, "tel:1", "x/chat")}, 500);
    Client().recv_online_msg({}, 600);
  });
  EXPECT_EQ(listener.Take(), (Lines{"end 500"}));
  RecordingHandler second;
  Client().AddMsgBatchListener(&second);
  EXPECT_EQ(second.Take(), (Lines{"end 500"}));
}

TEST_F(ReceiveTest, AnotherUsersReadReportsHideNoneOfTheNewUsersUnreadMessages) {
  const std::string peer = "tel:+8613900000001";
  RecordingHandler handler;
  Client().AddDialogSummaryHandler(1, &handler);
  auto receive = [&](int64_t time) {
    OnQueue2([&] { Client().recv_online_msg({MakeRecord(1, peer, "x/chat", time)}, 70); });
    return handler.Take();
  };
  LogOn("10001");
  // The first user read everything up to 1000 on another device.
  OnQueue2([&] {
    DisplayNotData::Instance().set_last_displayed_all_msg_time(1000);
    DisplayNotData::Instance().add_report(peer.c_str(), "SingleChat", 2000);
  });
  EXPECT_EQ(receive(500), Lines{}) << "read already";
  LogOn("20002");
  EXPECT_EQ(receive(500), (Lines{"summary " + peer + " kind=1 readable=1 time=500"}));
  OnQueue2([] { EXPECT_EQ(DisplayNotData::Instance().last_displayed_all_msg_time(), 0); });
}

TEST_F(ReceiveTest, ANewUserNeverReceivesThePreviousUsersParkedRecords) {
  LogOn("10001");
  Msg m;
  m.msgId = NextId();
  m.type = 11;
  m.contentType = "notify/Private";
  m.buffer = "secret";
  Publish(PublishBytes("SF", m.msgId, {m}), "先缓存, ContentType:notify/Private");
  OnQueue2([&] {
    Client().DispatchDialogSummaries({[] {
      auto* s = new DialogSummary();
      s->peerUri = "tel:+8613900000001";
      s->dialogKind = 44;
      return s;
    }()});
  });
  LogOn("20002");
  RecordingHandler handler;
  Client().AddContentTypeHandler("notify/Private", &handler);
  Client().AddMsgTypeHandler(11, &handler);
  Client().AddDialogSummaryHandler(44, &handler);
  EXPECT_TRUE(handler.Take().empty());
  // The same user again keeps what waits.
  Publish(PublishBytes("SF", NextId(), {[] {
                         Msg n;
                         n.msgId = NextId();
                         n.type = 14;
                         n.contentType = "notify/Kept2";
                         n.buffer = "b";
                         return n;
                       }()}),
          "先缓存, ContentType:notify/Kept2");
  LogOn("20002");
  Client().AddContentTypeHandler("notify/Kept2", &handler);
  EXPECT_EQ(handler.Count("recv"), 1u);
}

TEST_F(ReceiveTest, DisconnectNoticesOfOtherActionsReachTheCallbackHandler) {
  RecordingHandler handler;
  Client().AddContentTypeHandler("Callback/Disconnect", &handler);
  LogOn();
  const std::string data = service_.DisconnectData(371, 9);
  ASSERT_TRUE(service_.InjectDisconnect("Disconnect", data));
  ASSERT_TRUE(handler.WaitFor("recv", 1));
  EXPECT_EQ(handler.Lines().back(), "recv 0 Callback/Disconnect");
  EXPECT_EQ(handler.LastRaw(), data);
  EXPECT_TRUE(service_.WaitFor([&] { return Logged("分发Callback/Disconnect"); }));
}

TEST_F(ReceiveTest, UnknownContentGetsATipOnlyForTypesOneToThree) {
  auto* record = MakeRecord(2, "tel:1", "x/new");
  EXPECT_TRUE(rcs::net::handle_unknown_msgcontent(record));
  record->Destroy();
  auto* other = MakeRecord(18, "tel:1", "x/new");
  EXPECT_FALSE(rcs::net::handle_unknown_msgcontent(other));
  other->Destroy();
  EXPECT_FALSE(rcs::net::handle_unknown_msgcontent(nullptr));
  EXPECT_TRUE(Logged("收到未识别的消息{x/new}，类型是:18，不给提示语"));
}

}  // namespace
