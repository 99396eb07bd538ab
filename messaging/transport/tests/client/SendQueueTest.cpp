// The messaging client's ordered send queue against the push SDK and the embedded
// push service: order and one publish in flight, one answer per message,
// deadlines on the manual clock, recalls, resends after transport failures, the
// exact publish, message types 15 and 18, body conversion, a change of user, a
// user not logged on, and delivery of one user's message to another user.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/KelFrameworkV2.h"
#include "messaging/content/public/IChatMsgContentData.h"
#include "messaging/transport/HostDataAccess.h"
#include "messaging/transport/KelRCSClient.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "platform/pushservice/PushService.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/MessagingFixture.h"
#include "relaykit/Relaykit.h"

namespace {

// The answers the client gave, and the callbacks it deleted; written on queue 2.
struct Answers {
  // Guards both vectors: queue 2 appends while the test thread reads. Acks() and Deleted() return
  // copies, so no test holds a reference into a vector that may still grow.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<rcs::msg::SendMessageAck> acks;
  std::vector<std::string> deleted;  // the uuid each deleted callback was made for
  // g_answers is shared by all the tests in this process, so answers left from an earlier one
  // would satisfy WaitAnswers too soon.
  void Reset() {
    std::lock_guard<std::mutex> guard(lock);
    acks.clear();
    deleted.clear();
  }
};
Answers g_answers;

// One Recorder goes with each message Send hands over. OnResult copies the ack into g_answers, so
// tests can read it after the call; the destructor notes the uuid, which shows when the client let
// go of the callback, answered or not.
class Recorder : public IKelMqttCallback {
 public:
  explicit Recorder(std::string uuid) : uuid_(std::move(uuid)) {}
  bool OnResult(rcs::msg::SendMessageAck* ack) override {
    std::lock_guard<std::mutex> guard(g_answers.lock);
    g_answers.acks.push_back(*ack);
    g_answers.changed.notify_all();
    return true;
  }
  // Takes the same non-recursive lock as OnResult, so a Recorder must not be destroyed by a thread
  // that already holds g_answers.lock.
  ~Recorder() override {
    std::lock_guard<std::mutex> guard(g_answers.lock);
    g_answers.deleted.push_back(uuid_);
    g_answers.changed.notify_all();
  }

 private:
  std::string uuid_;
};

// A chat record standing in for the content factory's: its wire form is "wire[" +
// markup + "]", and empty markup cannot be serialised (a required field missing).
class FakeRecord : public rcs::msg::IChatMsgContentData {
 public:
  kel::KelString ToXml() override { return kel::KelString::FromUTF8(markup_.c_str()); }
  bool ToJson(kel::KelString&) override { return false; }
  // On success *out points into wire_, so the bytes belong to the record and last until the next
  // Serialize or its destruction. A markup of "<b>x</b>" is 8 bytes and gives 14 with the 6 of
  // "wire[" and "]". On failure *out is left untouched.
  int Serialize(char** out) override {
    if (markup_.empty())
      return 0;
    wire_ = "wire[" + markup_ + "]";
    *out = &wire_[0];
    return static_cast<int>(wire_.size());
  }
  // Reads a C string, so a body that starts with a NUL byte ends up as empty markup, just like
  // null, and Serialize then answers 0.
  void FromXml(const char* markup) override { markup_ = markup ? markup : ""; }

 private:
  std::string markup_;
  std::string wire_;
};

// Null means there is no record for this content type. The body tests use that for a type that can
// be neither passed through nor converted. The record returned is a plain new object to which
// nothing here keeps a pointer.
rcs::msg::IChatMsgContentData* MakeFake(const char* contentType) {
  const std::string type = contentType ? contentType : "";
  if (type == "image/jpeg" || type == "message/recall")
    return new FakeRecord();
  return nullptr;
}

// The defaults describe a plain text message of type 1 to one other user, so a test spells out
// just what it varies. An empty body is replaced by Send with "body of " and the uuid. For
// "message/recall" the body is the uuid of the message to recall.
struct Msg {
  explicit Msg(std::string uuid_,
               std::string contentType_ = "text/plain",
               std::string body_ = std::string(),
               int messageType_ = 1,
               int options_ = 0,
               std::vector<std::string> receivers_ = {"uid:20002"})
      : uuid(std::move(uuid_)),
        contentType(std::move(contentType_)),
        body(std::move(body_)),
        messageType(messageType_),
        options(options_),
        receivers(std::move(receivers_)) {}
  std::string uuid;
  std::string contentType;
  std::string body;
  int messageType;
  int options;
  std::vector<std::string> receivers;
  std::string extra;
  int kind = 0;
};

// A publish as recorded by the service, read back through the push SDK.
struct Published {
  std::string uuid;
  std::string contentType;
  std::string contentBuffer;
  // Tells a publish without the field from one whose field is empty; contentBuffer is an empty
  // string in both cases.
  bool hasContentBuffer = false;
  int options = -1;
  std::vector<std::string> toUris;
  std::string text;
};

// Runs the real client on queue 2 against the embedded push service. Answers are scripted per
// request, delays and deadlines follow the manual clock, and results are read back from g_answers
// and from the service's recorded requests. Client state is read through RunOnQueue, since queue 2
// is where the client works.
class SendQueueTest : public kelhost::HostFixture {
 protected:
  std::string Settings() override {
    std::string error;
    // The service is started here, before the host settings are put together, because the text
    // below contains the address it listens on.
    EXPECT_TRUE(messaging_.StartService({}, &error)) << error;
    return R"({"config": {"server": {"messagingHost": ")" + messaging_.MessagingHost() + R"("},
      "proxy": {"switch": 0}, "client": {"epid": "PC-test"}},
      "owner": {"uri": "uid:10001;tel=+8613900000001", "userId": "10001",
                "mobile": "13900000001", "displayName": "Alice"},
      "runtime": {"logonState": )" +
           std::to_string(LogonState()) + R"(, "connectionType": "0"}})";
  }
  // A hook for derived fixtures: the value goes into the settings before the host starts. With 4
  // queued messages are sent once subscribed; NotLoggedOnTest returns 0 and they are held back.
  virtual int LogonState() { return 4; }

  void SetUp() override {
    g_answers.Reset();
    kelhost::HostFixture::SetUp();
    KeepFramework(kel::globalFrameworkV2()->GetFrameworkV1());
    KelRCSClient::SetChatContentMaker(MakeFake);
    // Each test works with a renewed client, which the exact statistics and queue counts below
    // rely on. It runs on queue 2 like every other call into the client here.
    kelhost::RunOnQueue(2, [] { KelRCSClient::Renew(); });
  }
  void TearDown() override {
    // Logout comes first, while the host's queues and the push service are both still running. The
    // content maker is taken away last, when the host is down.
    kelhost::RunOnQueue(2, [] { KelRCSClient::Instance().Logout(); });
    kelhost::HostFixture::TearDown();
    messaging_.StopService();
    KelRCSClient::SetChatContentMaker(nullptr);
  }

  static KelRCSClient& Client() { return KelRCSClient::Instance(); }

  // Starts a logon on queue 2, as the host does, without waiting for its answer.
  void StartLogOn(const char* userId = "10001") {
    // Answer 0 means the connect request was accepted, not that the session is up; a test that
    // needs the subscription uses LogOn.
    EXPECT_EQ(messaging_.Connect(&Client(), userId, "token").answer, 0);
  }
  // Connects and waits until subscribed.
  void LogOn(const char* userId = "10001") {
    // A failed ASSERT inside a helper leaves the helper, not the test that called it, so the test
    // body goes on after a failed logon.
    ASSERT_EQ(messaging_.LogOn(&Client(), userId, "token"), 200);
  }

  // Hands a message over on queue 2; answers SendMessageW's result. *recalled is
  // set when the call took the message record away (args.info null afterwards).
  bool Send(const Msg& m, bool* recalled = nullptr) {
    // The result is false when the client took the message over, and also when a recall removed
    // its target or the body later fails to convert. It is true when the arguments are refused.
    bool result = true;
    kelhost::RunOnQueue(2, [&] {
      KelSendMessageArgs args;
      args.uuid = m.uuid;
      // peer, text, extra and kind are not checked on the wire; they come back in the
      // SendMessageAck, which is how a test ties an answer to its hand-over.
      args.peer = "peer-" + m.uuid;
      args.text = "text-" + m.uuid;
      args.extra = m.extra;
      args.kind = m.kind;
      auto* info = new rcs::msg::SendMessageInfo();
      info->messageType = m.messageType;
      info->options = m.options;
      info->topic = "SF";
      info->receivers = m.receivers;
      info->content.uuid = m.uuid;
      info->content.contentType = m.contentType;
      // Because of this substitution an empty body cannot be sent through Msg; the conversion test
      // passes a single NUL byte instead.
      const std::string body = m.body.empty() ? "body of " + m.uuid : m.body;
      info->content.body.Assign(body.data(), body.size());
      args.info = info;
      result = Client().SendMessageW(&args, new Recorder(m.uuid));
      if (recalled)
        *recalled = args.info == nullptr;
    });
    return result;
  }

  // Waits up to 10 seconds of real time, not of the manual clock, and answers false on timeout. It
  // counts acks alone: a callback may still be undeleted when it returns, so tests call Settle
  // before comparing Deleted().
  bool WaitAnswers(size_t n) {
    std::unique_lock<std::mutex> guard(g_answers.lock);
    return g_answers.changed.wait_for(guard, std::chrono::seconds(10),
                                      [&] { return g_answers.acks.size() >= n; });
  }
  std::vector<rcs::msg::SendMessageAck> Acks() {
    std::lock_guard<std::mutex> guard(g_answers.lock);
    return g_answers.acks;
  }
  std::vector<std::string> Deleted() {
    std::lock_guard<std::mutex> guard(g_answers.lock);
    return g_answers.deleted;
  }
  // Returns as soon as n publishes are there and would not notice one more on its way. Tests that
  // need an exact count call Settle first.
  bool WaitPublishes(size_t n) {
    return service_.WaitFor([&] { return service_.Requests("ClientPublishMessage").size() >= n; });
  }
  // Decodes the recorded requests afresh on each call, in the order the service lists them. An
  // unreadable one fails the test without ending it and is left out, so the result can be shorter
  // than the request list.
  std::vector<Published> Publishes() {
    std::vector<Published> found;
    for (const kelpush::Request& r : service_.Requests("ClientPublishMessage")) {
      Published p;
      p.text = r.text;
      rly_proto* m = rly_proto_deserialize("ClientPublishMessage", r.bytes.data(),
                                           static_cast<int>(r.bytes.size()));
      if (!m) {
        ADD_FAILURE() << "unreadable publish";
        continue;
      }
      rly_proto_get_integer(m, "options", 0, &p.options);
      int count = 0;
      rly_proto_get_size(m, "receivers", &count);
      for (int i = 0; i < count; ++i) {
        const char* to = rly_proto_get_string(rly_proto_get_proto(m, "receivers", i), "toUri", 0);
        // A receiver without toUri is kept as "(none)", so positions still match the receivers of
        // the message.
        p.toUris.push_back(to ? to : "(none)");
      }
      rly_proto* content = rly_proto_get_proto(m, "content", 0);
      const char* uuid = rly_proto_get_string(content, "uuid", 0);
      p.uuid = uuid ? uuid : "";
      const char* type = rly_proto_get_string(content, "contentType", 0);
      p.contentType = type ? type : "";
      int length = 0;
      // The length comes separately, so a body containing NUL bytes is compared whole.
      const char* bytes = rly_proto_get_bytes(content, "contentBuffer", 0, &length);
      p.hasContentBuffer = bytes != nullptr;
      if (bytes)
        p.contentBuffer.assign(bytes, static_cast<size_t>(length));
      found.push_back(p);
    }
    return found;
  }
  std::vector<std::string> PublishedUuids() {
    std::vector<std::string> uuids;
    for (const Published& p : Publishes())
      uuids.push_back(p.uuid);
    return uuids;
  }
  // Runs a task on queue 2 and reads n right after it, so it is meant for the test thread, not for
  // code already running on queue 2.
  size_t InFlight() {
    size_t n = 0;
    kelhost::RunOnQueue(2, [&] { n = Client().InFlightSendCount(); });
    return n;
  }
  size_t Queued() {
    size_t n = 0;
    kelhost::RunOnQueue(2, [&] { n = Client().QueuedSendCount(); });
    return n;
  }
  KelRCSClient::SendStatistics Statistics() {
    KelRCSClient::SendStatistics s;
    kelhost::RunOnQueue(2, [&] { s = Client().GetSendStatistics(); });
    return s;
  }
  // Waits until the client's send answers posted so far have run.
  void Settle() {
    kelhost::WaitIdle();
    // The empty task goes in behind the work already posted to queue 2, so its return shows that
    // this work has run. Checks that something did not happen need this, as there is no event to
    // wait for.
    kelhost::RunOnQueue(2, [] {});
  }
  // Drops the connection and waits until the in-flight publish came back failed.
  void DropAndWaitRequeued() {
    ASSERT_TRUE(service_.DropConnection());
    // An empty slot says that the failure was handled, not what became of the message: within its
    // deadline it is queued again, past it it has been answered.
    ASSERT_TRUE(service_.WaitFor([&] { return InFlight() == 0; }));
  }

  kelhost::MessagingFixture messaging_;
  // Bound to messaging_ in its initialiser, so it must stay declared after it.
  kelpush::PushService& service_ = messaging_.service();
};

// With an empty reason the answer goes out without a reason field set, rather than with an empty
// one.
kelpush::Answer Code(int code, const std::string& reason = std::string()) {
  kelpush::Answer a;
  a.code = code;
  a.withReason = !reason.empty();
  a.reason = reason;
  return a;
}
// The delay runs on the manual clock: the answer is held until AdvanceClock has covered it, which
// lets a test look at the state while a publish is in flight.
kelpush::Answer Delayed(uint32_t ms) {
  kelpush::Answer a;
  a.delayMs = ms;
  return a;
}
// The publish stays in flight until its deadline passes, the connection drops or FailPendingSends
// clears it.
kelpush::Answer Silent() {
  kelpush::Answer a;
  a.silent = true;
  return a;
}

// Comparing the whole map proves both that no message was left out and that none was answered
// twice, in whatever order the answers came.
std::map<std::string, int> CountByUuid(const std::vector<rcs::msg::SendMessageAck>& acks) {
  std::map<std::string, int> counts;
  for (const auto& ack : acks)
    ++counts[ack.uuid];
  return counts;
}

TEST_F(SendQueueTest, BurstLeavesInOrderWithOnePublishInFlight) {
  LogOn();
  service_.ScriptRequests("ClientPublishMessage", {Delayed(1000), Delayed(1000), Delayed(1000)});
  for (const char* uuid : {"m1", "m2", "m3"})
    EXPECT_FALSE(Send(Msg{uuid}));
  // In round n message n is in flight and 3 - n wait: 2, then 1, then 0. Advancing by 1000 ms
  // releases one answer, which in turn lets the next message out.
  for (size_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(WaitPublishes(n));
    Settle();
    EXPECT_EQ(Publishes().size(), n) << "the next one waits for the answer";
    EXPECT_EQ(InFlight(), 1u);
    EXPECT_EQ(Queued(), 3 - n);
    kelhost::AdvanceClock(1000);
    ASSERT_TRUE(WaitAnswers(n));
  }
  EXPECT_EQ(PublishedUuids(), (std::vector<std::string>{"m1", "m2", "m3"}));
  const auto acks = Acks();
  ASSERT_EQ(acks.size(), 3u);
  for (size_t i = 0; i < acks.size(); ++i) {
    EXPECT_EQ(acks[i].uuid, "m" + std::to_string(i + 1));
    EXPECT_EQ(acks[i].code, 200);
    EXPECT_GT(acks[i].msgId, 0);
    EXPECT_GT(acks[i].msgTime, 0);
  }
  EXPECT_LT(acks[0].msgId, acks[1].msgId);
  Settle();
  EXPECT_EQ(Deleted(), (std::vector<std::string>{"m1", "m2", "m3"}))
      << "each callback is deleted after its one answer";
  kelhost::RunOnQueue(2, [] { EXPECT_FALSE(Client().HasPendingSend()); });
}

// 202 and 451 reach the sender as 200 and count as sent, while 500 is passed on with its reason
// and without a message id. That gives 3 sent and 1 failed out of 4, yet the statistics keep the
// server's own codes.
TEST_F(SendQueueTest, AnswerCodesReachTheSenderMappedAndCounted) {
  LogOn();
  struct Case {
    int server;
    std::string reason;
    int delivered;
    bool hasMsgId;
  };
  const Case cases[] = {
      {200, "", 200, true}, {202, "", 200, true}, {451, "", 200, true}, {500, "busy", 500, false}};
  std::vector<kelpush::Answer> script;
  for (const Case& c : cases)
    script.push_back(Code(c.server, c.reason));
  service_.ScriptRequests("ClientPublishMessage", script);
  for (size_t i = 0; i < std::size(cases); ++i) {
    Msg m{"a" + std::to_string(i)};
    m.extra = "x" + std::to_string(i);
    m.kind = 1;
    ASSERT_FALSE(Send(m));
  }
  ASSERT_TRUE(WaitAnswers(std::size(cases)));
  const auto acks = Acks();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].server);
    EXPECT_EQ(acks[i].code, cases[i].delivered);
    EXPECT_EQ(acks[i].reason, cases[i].reason);
    EXPECT_EQ(acks[i].msgId > 0, cases[i].hasMsgId);
    EXPECT_EQ(acks[i].uuid, "a" + std::to_string(i));
    EXPECT_EQ(acks[i].peer, "peer-a" + std::to_string(i));
    EXPECT_EQ(acks[i].text, "text-a" + std::to_string(i));
    EXPECT_EQ(acks[i].extra, "x" + std::to_string(i));
    EXPECT_EQ(acks[i].contentType, "text/plain");
    EXPECT_EQ(acks[i].kind, 1);
  }
  const auto s = Statistics();
  EXPECT_EQ(s.total, 4);
  EXPECT_EQ(s.sent, 3);
  EXPECT_EQ(s.failed, 1);
  EXPECT_EQ(s.resent, 1);
  EXPECT_EQ(s.codes, (std::map<int, int>{{200, 1}, {202, 1}, {451, 1}, {500, 1}}))
      << "codes are counted as the server sent them";
  // Throws away the lines logged so far, so that the search below sees what SaveMsgStatisticsInfo
  // itself writes.
  kelhost::TakeLogLines();
  kelhost::RunOnQueue(2, [] { EXPECT_EQ(Client().SaveMsgStatisticsInfo(), 0); });
  bool found = false;
  for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
    if (line.function != "KelRCSClient::SaveMsgStatisticsInfo")
      continue;
    found = true;
    // 3 of 4 messages sent gives 75.00000%. The text is matched byte for byte, including the CRLF
    // and the tab, so a change to the log format has to be made here as well.
    EXPECT_NE(line.text.find("总的消息条数：4\r\n已发送条数：3, \t占比:75.00000%"),
              std::string::npos)
        << line.text;
    EXPECT_NE(line.text.find("Code: 451, \t1 Msgs\r\nCode: 500, \t1 Msgs\r\n"), std::string::npos);
  }
  EXPECT_TRUE(found);
}

// Refused calls answer true and do not count towards the total. The callback passed with null
// arguments is still deleted, though it gets no answer; a null callback is accepted.
TEST_F(SendQueueTest, NothingSentWritesNoStatisticsAndNullArgumentsAreRefused) {
  kelhost::RunOnQueue(2, [] {
    EXPECT_EQ(Client().SaveMsgStatisticsInfo(), -1);
    EXPECT_TRUE(Client().SendMessageW(nullptr, new Recorder("null-args")));
    KelSendMessageArgs empty;
    EXPECT_TRUE(Client().SendMessageW(&empty, nullptr));
    EXPECT_EQ(Client().GetSendStatistics().total, 0);
  });
  EXPECT_TRUE(Acks().empty());
  EXPECT_EQ(Deleted(), std::vector<std::string>{"null-args"}) << "the client owns the callback";
}

// The deadline is 60 s from the hand-over, not from the publish. "lost" is handed over at 0 s and
// "later" at 30 s; at 59 s both still wait, and at 61 s "lost" is answered while "later" is 31 s
// old and can go out.
TEST_F(SendQueueTest, DeadlinePassingAnswersMinusOneAndStartsTheNextMessage) {
  LogOn();
  service_.ScriptRequests("ClientPublishMessage", {Silent(), Code(200)});
  Msg lostMessage("lost");
  lostMessage.extra = "extra-lost";
  ASSERT_FALSE(Send(lostMessage));
  ASSERT_TRUE(WaitPublishes(1));
  kelhost::AdvanceClock(30000);
  ASSERT_FALSE(Send(Msg{"later"}));
  Settle();
  EXPECT_EQ(Publishes().size(), 1u);
  kelhost::AdvanceClock(29000);
  Settle();
  EXPECT_TRUE(Acks().empty()) << "59 s after the hand-over the message still waits";
  kelhost::AdvanceClock(2000);
  ASSERT_TRUE(WaitAnswers(1));
  const auto lost = Acks()[0];
  EXPECT_EQ(lost.uuid, "lost");
  EXPECT_EQ(lost.code, -1);
  EXPECT_EQ(lost.msgId, 0);
  EXPECT_EQ(lost.msgTime, 0);
  EXPECT_EQ(lost.extra, "") << "the deadline answer carries no extra value";
  EXPECT_EQ(lost.peer, "peer-lost");
  // The slot is free: the queued message goes out without another hand-over.
  ASSERT_TRUE(WaitPublishes(2));
  ASSERT_TRUE(WaitAnswers(2));
  EXPECT_EQ(Acks()[1].uuid, "later");
  EXPECT_EQ(Acks()[1].code, 200);
  EXPECT_EQ(CountByUuid(Acks()), (std::map<std::string, int>{{"lost", 1}, {"later", 1}}));
}

// While the host says the user is logged on but the push session is not connected
// yet, messages wait for it within their deadline; the logon is not disturbed.
TEST_F(SendQueueTest, MessagesBeforeThePushSessionWaitForItWithinTheirDeadline) {
  // Static so that the listener, a lambda without captures, can reach it, and so that it outlives
  // the test body. It is cleared because a repeated run in the same process would find the old
  // pairs.
  static std::vector<std::pair<int, int>> states;
  states.clear();
  kelhost::RunOnQueue(2, [] {
    Client().AddStateListener([](const int* pair) { states.emplace_back(pair[0], pair[1]); });
  });
  // No session at all: the message waits, and its deadline answers it.
  ASSERT_FALSE(Send(Msg{"expires"}));
  // At exactly 60 s the message is still queued; the next 1001 ms take it past the deadline.
  kelhost::AdvanceClock(60000);
  Settle();
  EXPECT_TRUE(Acks().empty()) << "it waits up to its deadline";
  EXPECT_EQ(Queued(), 1u);
  kelhost::AdvanceClock(1001);
  ASSERT_TRUE(WaitAnswers(1));
  EXPECT_EQ(Acks()[0].uuid, "expires");
  EXPECT_EQ(Acks()[0].code, -1);

  // Handed over before the logon and while it runs: sent in order once connected.
  ASSERT_FALSE(Send(Msg{"early"}));
  // Holding back the connect answer keeps the logon unfinished while "connecting" is handed over.
  // Both messages must then stay queued without an answer until the clock moves on.
  service_.ScriptConnect({Delayed(1000)});
  StartLogOn();
  ASSERT_TRUE(service_.WaitFor([&] { return service_.ConnectRequests().size() == 1; }));
  ASSERT_FALSE(Send(Msg{"connecting"}));
  Settle();
  EXPECT_EQ(Acks().size(), 1u);
  EXPECT_EQ(Queued(), 2u);
  kelhost::AdvanceClock(1000);
  ASSERT_TRUE(WaitAnswers(3));
  EXPECT_EQ(PublishedUuids(), (std::vector<std::string>{"early", "connecting"}));
  EXPECT_EQ(Acks()[1].uuid, "early");
  EXPECT_EQ(Acks()[1].code, 200);
  EXPECT_EQ(Acks()[2].uuid, "connecting");
  EXPECT_EQ(Acks()[2].code, 200);
  Settle();
  EXPECT_TRUE(states.empty()) << "no listener hears of a disconnect during the logon";
}

// Only 10 s of the 60 have passed when the connection drops, so "first" is queued again, ahead of
// "second", and goes out at the next subscription. The wire shows it twice but its sender hears
// once. The failed attempt is counted as code -1 and as timed out, not as a failed message.
TEST_F(SendQueueTest, TransportFailureWithinDeadlineResendsAtTheNextSubscription) {
  LogOn();
  service_.ScriptRequests("ClientPublishMessage", {Silent(), Code(200), Code(200)});
  ASSERT_FALSE(Send(Msg{"first"}));
  ASSERT_TRUE(WaitPublishes(1));
  ASSERT_FALSE(Send(Msg{"second"}));
  kelhost::AdvanceClock(10000);
  DropAndWaitRequeued();
  EXPECT_EQ(Queued(), 2u);
  kelhost::RunOnQueue(2, [] { EXPECT_TRUE(Client().HasPendingSend()); });
  LogOn();
  ASSERT_TRUE(WaitAnswers(2));
  EXPECT_EQ(PublishedUuids(), (std::vector<std::string>{"first", "first", "second"}));
  EXPECT_EQ(CountByUuid(Acks()), (std::map<std::string, int>{{"first", 1}, {"second", 1}}));
  EXPECT_EQ(Acks()[0].uuid, "first");
  const auto s = Statistics();
  EXPECT_EQ(s.timedOut, 1);
  EXPECT_EQ(s.resent, 1);
  EXPECT_EQ(s.sent, 2);
  EXPECT_EQ(s.codes.at(-1), 1);
}

TEST_F(SendQueueTest, TransportFailurePastTheDeadlineIsAnsweredNotDropped) {
  LogOn();
  service_.ScriptRequests("ClientPublishMessage", {Silent()});
  ASSERT_FALSE(Send(Msg{"late"}));
  ASSERT_TRUE(WaitPublishes(1));
  // Exactly at the deadline: the scan has not answered it yet.
  kelhost::AdvanceClock(60000);
  Settle();
  ASSERT_TRUE(Acks().empty());
  DropAndWaitRequeued();
  ASSERT_TRUE(WaitAnswers(1));
  EXPECT_EQ(Acks()[0].uuid, "late");
  EXPECT_EQ(Acks()[0].code, -1);
  EXPECT_EQ(Queued(), 0u) << "not put back";
  kelhost::AdvanceClock(5000);
  Settle();
  EXPECT_EQ(Acks().size(), 1u) << "the scan does not answer it again";
  EXPECT_EQ(Deleted(), std::vector<std::string>{"late"});
}

// The queue holds "waiting" and "behind" when the first recall comes, which leaves "behind".
// "flying" is already out and cannot be withdrawn, so its recall is sent as a message of its own,
// placed before "behind". The scripted answers therefore serve flying, recall-2 and behind.
TEST_F(SendQueueTest, RecallTakesAQueuedMessageOutOrGoesOutFirst) {
  LogOn();
  service_.ScriptRequests("ClientPublishMessage", {Delayed(1000), Code(200), Code(200)});
  ASSERT_FALSE(Send(Msg{"flying"}));
  ASSERT_TRUE(WaitPublishes(1));
  ASSERT_FALSE(Send(Msg{"waiting"}));
  ASSERT_FALSE(Send(Msg{"behind"}));

  // A recall of a queued message: removed, nothing answered, nothing sent.
  bool recalled = false;
  ASSERT_FALSE(Send(Msg{"recall-1", "message/recall", "waiting"}, &recalled));
  EXPECT_TRUE(recalled);
  EXPECT_EQ(Queued(), 1u);
  // A recall of the message in flight goes out ahead of every queued message.
  recalled = false;
  ASSERT_FALSE(Send(Msg{"recall-2", "message/recall", "flying"}, &recalled));
  EXPECT_FALSE(recalled);
  kelhost::AdvanceClock(1000);
  ASSERT_TRUE(WaitAnswers(3));
  const auto published = Publishes();
  ASSERT_EQ(published.size(), 3u);
  EXPECT_EQ(published[0].uuid, "flying");
  EXPECT_EQ(published[1].uuid, "recall-2");
  EXPECT_EQ(published[1].contentBuffer, "wire[flying]") << "the recall record's wire form";
  EXPECT_EQ(published[2].uuid, "behind");
  EXPECT_EQ(CountByUuid(Acks()),
            (std::map<std::string, int>{{"flying", 1}, {"recall-2", 1}, {"behind", 1}}));
  Settle();
  // Sorted because the order of deletion is not what is tested. "waiting" and "recall-1" appear
  // here although neither was answered: a recall that succeeds locally releases both callbacks.
  auto deleted = Deleted();
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted,
            (std::vector<std::string>{"behind", "flying", "recall-1", "recall-2", "waiting"}));
}

// Compares the whole text form, so an added, missing or reordered field fails. The record is built
// by hand because Send sets neither extensions nor sender fields.
TEST_F(SendQueueTest, PublishCarriesExactlyItsFields) {
  LogOn();
  kelhost::RunOnQueue(2, [] {
    KelSendMessageArgs args;
    args.uuid = "u-1";
    auto* info = new rcs::msg::SendMessageInfo();
    info->messageType = 1;
    info->options = 3;
    info->topic = "SF";
    // One receiver per rule: a uid equal to the number in its tel part becomes a tel: address, a
    // different uid stays as it is, a group is untouched, an empty entry gives a receiver without
    // fields, and the user's own uri gets toEpid "APP". peerUri matches the first receiver after
    // conversion.
    info->receivers = {"uid:13800138000;tel=+8613800138000", "uid:7;tel=+8613800138000",
                       "group:555", "", "uid:10001;tel=+8613900000001"};
    info->content.uuid = "u-1";
    // The sender fields set here must not reach the wire; the publish carries the owner's uri and
    // the configured epid.
    info->content.fromUri = "ignored";
    info->content.fromEpid = "ignored";
    info->content.contentType = "text/plain";
    const char body[] = "hi\0there";
    // The size is 8, the terminating NUL left out; taking the length with strlen would cut the
    // body to "hi".
    info->content.body.Assign(body, sizeof(body) - 1);
    // Inserted as PCTEXT, then AT, but expected on the wire in key order.
    info->content.extensions["PCTEXT"].Assign("plain", 5);
    info->content.extensions["AT"].Assign("x", 1);
    args.info = info;
    EXPECT_FALSE(Client().SendMessageW(&args, nullptr));
  });
  ASSERT_TRUE(WaitPublishes(1));
  EXPECT_EQ(Publishes()[0].text,
            "topic: \"SF\" messageType: 1 options: 3 "
            "receivers { toUri: \"tel:13800138000\" } "
            "receivers { toUri: \"uid:7;tel=+8613800138000\" } "
            "receivers { toUri: \"group:555\" } "
            "receivers { } "
            "receivers { toUri: \"uid:10001;tel=+8613900000001\" toEpid: \"APP\" } "
            "peerUri: \"tel:13800138000\" "
            "content { uuid: \"u-1\" fromUri: \"uid:10001;tel=+8613900000001\" "
            "fromEpid: \"PC-test\" contentType: \"text/plain\" fromNickname: \"Alice\" "
            "extensions { key: \"AT\" data: \"x\" } extensions { key: \"PCTEXT\" data: \"plain\" } "
            "contentBuffer: \"hi\\000there\" }");
}

// Type 15 toggles 64 in the record's own options whenever it is published: 0 becomes 64 at the
// first send and 64 becomes 0 at the resend. Type 18 marks every receiver with exceptThisEpid and
// sends to "PC", except that the user's own uri keeps "APP".
TEST_F(SendQueueTest, TypeFifteenFlipsOptionsAtEverySendAndTypeEighteenTargetsPc) {
  LogOn();
  service_.ScriptRequests("ClientPublishMessage", {Silent(), Code(200), Code(200)});
  ASSERT_FALSE(Send(Msg{"t15", "text/plain", "", 15, 0}));
  ASSERT_TRUE(WaitPublishes(1));
  DropAndWaitRequeued();
  LogOn();
  ASSERT_TRUE(WaitAnswers(1));
  ASSERT_FALSE(Send(Msg{"t18", "text/plain", "", 18, 0, {"uid:20002", "uid:10001"}}));
  ASSERT_TRUE(WaitAnswers(2));
  const auto published = Publishes();
  ASSERT_EQ(published.size(), 3u);
  EXPECT_EQ(published[0].options, 64);
  EXPECT_EQ(published[1].options, 0) << "the same record sent again flips back";
  EXPECT_NE(published[2].text.find("receivers { toUri: \"uid:20002\" toEpid: \"PC\" "
                                   "exceptThisEpid: 1 } "
                                   "receivers { toUri: \"uid:10001\" toEpid: \"APP\" "
                                   "exceptThisEpid: 1 }"),
            std::string::npos)
      << published[2].text;
}

// Plain text and the revoke type go out unchanged, and image/jpeg through its record. A type
// without a record, or a record that cannot be serialised, is answered with -1 without a publish.
// Results are looked up by uuid, so the test does not depend on how local failures and server
// answers interleave.
TEST_F(SendQueueTest, BodiesAreConvertedOrAnsweredAsLocalFailures) {
  LogOn();
  struct Case {
    std::string uuid;
    std::string contentType;
    std::string body;
    int code;  // 0: published
    std::string wire;
  };
  const Case cases[] = {
      {"plain", "text/plain", "<b>as is</b>", 0, "<b>as is</b>"},
      {"revoke", "MESSAGE/RCSREVOKE", "<imRevoke/>", 0, "<imRevoke/>"},
      {"image", "image/jpeg", "<img/>", 0, "wire[<img/>]"},
      {"unknown", "application/redbag", "<redbag/>", -1, ""},
      {"empty", "image/jpeg", std::string("\0", 1), -1, ""},
  };
  for (const Case& c : cases)
    ASSERT_FALSE(Send(Msg{c.uuid, c.contentType, c.body}));
  ASSERT_TRUE(WaitAnswers(std::size(cases)));
  std::map<std::string, int> codes;
  for (const auto& ack : Acks())
    codes[ack.uuid] = ack.code;
  std::map<std::string, std::string> wires;
  for (const Published& p : Publishes()) {
    EXPECT_TRUE(p.hasContentBuffer);
    wires[p.uuid] = p.contentBuffer;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uuid);
    EXPECT_EQ(codes[c.uuid], c.code == 0 ? 200 : c.code);
    EXPECT_EQ(wires.count(c.uuid), c.code == 0 ? 1u : 0u);
    if (c.code == 0) {
      EXPECT_EQ(wires[c.uuid], c.wire);
    }
  }
  EXPECT_EQ(Statistics().failed, 2);

  kelhost::RunOnQueue(2, [] {
    std::string body = "<b>x</b>";
    // 0 means the body was left as it was, both for a type that needs no conversion and for one
    // that could not be converted, so the return value alone does not tell these apart. On success
    // it is the new length, 14 here.
    EXPECT_EQ(Client().XmlBodyToContentBuffer(body, "text/plain"), 0);
    EXPECT_EQ(body, "<b>x</b>");
    EXPECT_EQ(Client().XmlBodyToContentBuffer(body, "application/redbag"), 0);
    EXPECT_EQ(body, "<b>x</b>");
    EXPECT_EQ(Client().XmlBodyToContentBuffer(body, "image/jpeg"), 14);
    EXPECT_EQ(body, "wire[<b>x</b>]");
    std::string empty;
    EXPECT_EQ(Client().XmlBodyToContentBuffer(empty, "image/jpeg"), 0);
    EXPECT_EQ(empty, "");
  });
}

// FailPendingSends answers the message in flight as well as the queued ones, with -1 and the
// reason it was given, and empties both places.
TEST_F(SendQueueTest, ChangeOfUserAnswersEveryPendingMessageOnce) {
  LogOn();
  service_.ScriptRequests("ClientPublishMessage", {Silent()});
  ASSERT_FALSE(Send(Msg{"flying"}));
  ASSERT_TRUE(WaitPublishes(1));
  ASSERT_FALSE(Send(Msg{"queued-1"}));
  ASSERT_FALSE(Send(Msg{"queued-2"}));
  kelhost::RunOnQueue(2, [] { Client().FailPendingSends("user changed"); });
  ASSERT_TRUE(WaitAnswers(3));
  for (const auto& ack : Acks()) {
    EXPECT_EQ(ack.code, -1) << ack.uuid;
    EXPECT_EQ(ack.reason, "user changed");
  }
  EXPECT_EQ(InFlight(), 0u);
  EXPECT_EQ(Queued(), 0u);
  // The old publish's failure arrives later: counted, not answered again.
  ASSERT_TRUE(service_.DropConnection());
  ASSERT_TRUE(service_.WaitFor([&] { return Statistics().timedOut == 1; }));
  Settle();
  EXPECT_EQ(CountByUuid(Acks()),
            (std::map<std::string, int>{{"flying", 1}, {"queued-1", 1}, {"queued-2", 1}}));
  EXPECT_EQ(Queued(), 0u) << "nothing of the old user comes back";
}

// The message to a user without a session is still answered to its sender, so two answers stand
// against one delivery. Acks()[0] belongs to "hello" because messages leave one at a time in
// order.
TEST_F(SendQueueTest, OneUsersMessageReachesAnotherConnectedUser) {
  LogOn();
  // The second user, on a session of its own.
  ASSERT_EQ(messaging_.ConnectSecondUser(20002), 200);

  ASSERT_FALSE(Send(Msg{"hello", "text/plain", "hi Bob", 1, 0, {"uid:20002"}}));
  ASSERT_FALSE(Send(Msg{"nobody", "text/plain", "hi", 1, 0, {"uid:30003"}}));
  ASSERT_TRUE(WaitAnswers(2));
  ASSERT_TRUE(messaging_.WaitSecondUserMessages(1));
  std::vector<std::string> received;  // "peerUri|uuid|contentBuffer"
  for (const kelhost::SecondUserMessage& m : messaging_.SecondUserMessages())
    received.push_back(m.peerUri + "|" + m.uuid + "|" + m.contentBuffer);
  EXPECT_EQ(received, std::vector<std::string>{"uid:10001;tel=+8613900000001|hello|hi Bob"});
  const auto deliveries = service_.Deliveries();
  ASSERT_EQ(deliveries.size(), 1u) << "a user without a session gets nothing; the sender no copy";
  EXPECT_EQ(deliveries[0].userId, 20002);
  EXPECT_EQ(deliveries[0].msgId, Acks()[0].msgId);
}

class NotLoggedOnTest : public SendQueueTest {
 protected:
  int LogonState() override { return 0; }
};

TEST_F(NotLoggedOnTest, MessagesWaitAndExpireWithoutBeingSent) {
  LogOn();
  ASSERT_FALSE(Send(Msg{"held"}));
  // A new subscription is what would send queued messages, so this second logon shows that the
  // host's logon state holds "held" back, not a missing push session.
  LogOn();
  Settle();
  EXPECT_TRUE(Publishes().empty());
  EXPECT_EQ(Queued(), 1u);
  // HasPendingSend is false although one message is queued, so it must not be taken as a test for
  // an empty queue.
  kelhost::RunOnQueue(2, [] { EXPECT_FALSE(Client().HasPendingSend()); });
  kelhost::AdvanceClock(61000);
  ASSERT_TRUE(WaitAnswers(1));
  EXPECT_EQ(Acks()[0].code, -1);
  EXPECT_EQ(Queued(), 0u);
  EXPECT_TRUE(Publishes().empty());
}

}  // namespace
