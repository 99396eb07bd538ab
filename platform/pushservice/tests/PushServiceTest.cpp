// The push service stand-in, spoken to frame by frame: scripted answers per
// attempt, records, bad frames, injection, delays on the host clock, and the
// CONNECT proxy's refusals.
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "platform/pushservice/PushService.h"
#include "platform/relaykit/common/SchemaSet.h"
#include "platform/relaykit/common/Wire.h"
#include "platform/testkit/HostFixture.h"

namespace {

namespace pb = google::protobuf;

// A client that speaks raw frames; reads give up after 5 s of real time.
class RawClient {
 public:
  // A failed connect isn't reported here; a test sees it through ok() or through the first Send
  // that fails.
  explicit RawClient(uint16_t port) {
    std::atomic<bool> cancel{false};
    std::string error;
    fd_ = relaykit::ConnectTcp(
        "127.0.0.1", port, [](int) { return true; }, cancel, &error);
    // Without this limit a frame that never comes would hang the test instead of failing it.
    timeval limit{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~RawClient() {
    if (fd_ >= 0)
      close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  bool Send(uint8_t type, uint32_t id, const std::string& body) {
    const std::string frame = relaykit::EncodeFrame(type, id, body);
    return relaykit::WriteAll(fd_, frame.data(), frame.size());
  }
  // Sends the bytes with no frame around them, for a broken header or for the proxy's HTTP text.
  bool SendRaw(const std::string& bytes) {
    return relaykit::WriteAll(fd_, bytes.data(), bytes.size());
  }
  bool Read(relaykit::Frame* frame) { return relaykit::ReadFrame(fd_, frame); }

 private:
  // Owned by this object and closed in its destructor, so a client must not be copied; negative
  // means not connected.
  int fd_ = -1;
};

// Gives each test its own service and schema set. Tests build message bodies with Bytes and its
// wrappers, send them through a RawClient, then check both the frames that come back, read with
// Field, and what the service recorded.
class PushServiceTest : public kelhost::HostFixture {
 protected:
  // The base comes up first. A failed ASSERT here keeps gtest from running the test body, so tests
  // can rely on loaded schemas and a started service.
  void SetUp() override {
    HostFixture::SetUp();
    std::string error;
    ASSERT_TRUE(schemas_.Load(KelSchemaFile(), &error)) << error;
    ASSERT_TRUE(service_.Start({}, &error)) << error;
  }
  // Runs in the reverse order of SetUp, so the service, whose delays follow the host clock, stops
  // while the host is still up. gtest calls this even after a failed SetUp.
  void TearDown() override {
    service_.Stop();
    HostFixture::TearDown();
  }
  static std::string KelSchemaFile() { return KEL_RELAY_SCHEMA_FILE; }

  // Makes an empty message of the schema, lets `fill` set its fields and returns the wire bytes.
  // The schema must be in the loaded set, since the message is used without a check.
  std::string Bytes(const char* schema, const std::function<void(pb::Message*)>& fill) {
    auto message = schemas_.New(schema);
    fill(message.get());
    return message->SerializeAsString();
  }
  // A repeated field gains one more element with each call, while a plain field is overwritten.
  // The field must exist in the schema and be text.
  static void Put(pb::Message* m, const char* field, const std::string& v) {
    const pb::FieldDescriptor* f = m->GetDescriptor()->FindFieldByName(field);
    if (f->is_repeated())
      m->GetReflection()->AddString(m, f, v);
    else
      m->GetReflection()->SetString(m, f, v);
  }
  // Reflection setters insist on the field's exact type, so the width is chosen from the
  // descriptor; a field that isn't int64 is taken as int32 and the value narrowed. For plain
  // fields only.
  static void PutInt(pb::Message* m, const char* field, int64_t v) {
    const pb::FieldDescriptor* f = m->GetDescriptor()->FindFieldByName(field);
    if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64)
      m->GetReflection()->SetInt64(m, f, v);
    else
      m->GetReflection()->SetInt32(m, f, static_cast<int32_t>(v));
  }
  // Asks the service for its port, so it can only be called once SetUp has started it.
  std::string Config() {
    return Bytes("SessionConfiguration", [&](pb::Message* m) {
      Put(m, "mqttHost", "127.0.0.1");
      PutInt(m, "mqttPort", service_.Port());
    });
  }
  std::string Logon(int64_t userId) {
    return Bytes("ConnectArgs", [&](pb::Message* m) {
      PutInt(m, "userId", userId);
      Put(m, "token", "t");
    });
  }
  std::string Subscribe() {
    return Bytes("SubscribeArgs", [&](pb::Message* m) { Put(m, "topics", "SF"); });
  }
  // Reads the frame as `schema` and answers the text of one field.
  std::string Field(const relaykit::Frame& frame, const char* schema, const char* field) {
    // Bad bytes and unset fields come back as marker texts, so a test can expect absence with the
    // same EXPECT_EQ it uses for values. Numbers come back in decimal.
    auto message = schemas_.Parse(schema, frame.body.data(), frame.body.size());
    if (!message)
      return "(unreadable)";
    const pb::FieldDescriptor* f = message->GetDescriptor()->FindFieldByName(field);
    if (!message->GetReflection()->HasField(*message, f))
      return "(absent)";
    if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_STRING)
      return message->GetReflection()->GetString(*message, f);
    if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64)
      return std::to_string(message->GetReflection()->GetInt64(*message, f));
    return std::to_string(message->GetReflection()->GetInt32(*message, f));
  }

  relaykit::SchemaSet schemas_;
  kelpush::PushService service_;
};

// The script runs over attempts in arrival order, whatever connection they come on; past its
// end every logon gets 200.
TEST_F(PushServiceTest, AnswersLogonsByScriptPerAttempt) {
  kelpush::Answer refused;
  refused.code = 401;
  refused.withReason = true;
  refused.reason = "no";
  kelpush::Answer silent;
  silent.silent = true;
  kelpush::Answer named;
  named.sessionId = "s-x";
  // Attempt 1 takes `refused`, attempt 2 `silent` and attempt 3 `named`; attempt 4 finds the
  // script used up.
  service_.ScriptConnect({refused, silent, named});

  struct Case {
    const char* what;
    // Null means that no logon answer is expected at all.
    const char* code;
    const char* reason;
    const char* sessionId;
  };
  const Case cases[] = {
      {"refused", "401", "no", "(absent)"},
      {"silent", nullptr, nullptr, nullptr},
      {"named session", "200", "(absent)", "s-x"},
      {"past the script", "200", "(absent)", "session-4"},
  };
  int attempt = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row opens a new connection, so the script only advances if its position is kept by the
    // service and not per connection.
    RawClient client(service_.Port());
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE(client.Send(relaykit::kHello, 0, Config()));
    ASSERT_TRUE(client.Send(relaykit::kConnect, 7, Logon(100 + attempt)));
    ++attempt;
    // A subscription right after shows whether the logon was answered before it.
    ASSERT_TRUE(client.Send(relaykit::kSubscribe, 8, Subscribe()));
    relaykit::Frame frame;
    ASSERT_TRUE(client.Read(&frame));
    // Subscription 8 was sent after logon 7, so its acknowledgement arriving first shows the logon
    // went unanswered.
    if (!c.code) {
      EXPECT_EQ(frame.type, relaykit::kSubscribeAck);
      continue;
    }
    // Fatal on a mismatch, because the fields below are read as a ConnectAck.
    ASSERT_EQ(frame.type, relaykit::kConnectAck);
    // An answer carries the id of the frame it belongs to: 7 for the logon, 8 for the
    // subscription.
    EXPECT_EQ(frame.id, 7u);
    EXPECT_EQ(Field(frame, "ConnectAck", "code"), c.code);
    EXPECT_EQ(Field(frame, "ConnectAck", "reason"), c.reason);
    EXPECT_EQ(Field(frame, "ConnectAck", "sessionId"), c.sessionId);
  }
  // The refused and the silent attempt are recorded too. Index 3 is the fourth row, whose user id
  // was 100 + 3 = 103.
  ASSERT_EQ(service_.ConnectRequests().size(), 4u);
  EXPECT_EQ(service_.ConnectRequests()[3].userId, 103);
  EXPECT_EQ(service_.Configurations().size(), 4u);
  // The last subscriptions may still be on their way when the logon answers came.
  EXPECT_TRUE(service_.WaitFor([&] { return service_.Subscriptions().size() == 4u; }))
      << service_.Subscriptions().size();
}

TEST_F(PushServiceTest, AnswersRequestsAndRecordsReportsAndKeepAlives) {
  kelpush::Answer busy;
  busy.code = 503;
  // The script belongs to one request name and holds one answer: request 1 uses up the 503,
  // request 2 gets the default 200, and the report with id 3 is untouched by it.
  service_.ScriptRequests("ClientPublishMessage", {busy});
  RawClient client(service_.Port());
  ASSERT_TRUE(client.Send(relaykit::kHello, 0, Config()));
  const std::string publish =
      Bytes("ClientPublishMessage", [&](pb::Message* m) { Put(m, "topic", "peer"); });
  const std::string report = Bytes("ClientPublishReport", [&](pb::Message* m) {
    Put(m, "topic", "SF");
    PutInt(m, "receivedMsgId", 77);
  });
  ASSERT_TRUE(
      client.Send(relaykit::kRequest, 1, relaykit::EncodeRequest("ClientPublishMessage", publish)));
  ASSERT_TRUE(
      client.Send(relaykit::kRequest, 2, relaykit::EncodeRequest("ClientPublishMessage", publish)));
  ASSERT_TRUE(
      client.Send(relaykit::kRequest, 3, relaykit::EncodeRequest("ClientPublishReport", report)));
  // No answer is read for this frame; the service's counter shows below that it arrived.
  ASSERT_TRUE(client.Send(relaykit::kKeepAlive, 0, std::string()));
  relaykit::Frame frame;
  ASSERT_TRUE(client.Read(&frame));
  EXPECT_EQ(frame.id, 1u);
  EXPECT_EQ(Field(frame, "ClientPublishAck", "code"), "503");
  // A refused publish is given no message id, unlike the accepted one after it.
  EXPECT_EQ(Field(frame, "ClientPublishAck", "msgId"), "(absent)");
  ASSERT_TRUE(client.Read(&frame));
  EXPECT_EQ(frame.id, 2u);
  EXPECT_EQ(Field(frame, "ClientPublishAck", "code"), "200");
  EXPECT_NE(Field(frame, "ClientPublishAck", "msgId"), "(absent)");
  // The exact match needs the host clock to stand still between the service's answer and this
  // line.
  EXPECT_EQ(Field(frame, "ClientPublishAck", "msgTime"), std::to_string(kelhost::NowUnix100ns()));
  ASSERT_TRUE(client.Read(&frame));
  EXPECT_EQ(frame.id, 3u);
  EXPECT_EQ(Field(frame, "ClientPublishAck", "code"), "200");
  ASSERT_TRUE(service_.WaitFor([&] { return service_.KeepAlives() == 1; }));
  ASSERT_EQ(service_.Requests("ClientPublishReport").size(), 1u);
  // The record keeps the request as protobuf text, hence the "name: value" form.
  EXPECT_NE(service_.Requests("ClientPublishReport")[0].text.find("receivedMsgId: 77"),
            std::string::npos);
  // The publish answered with 503 is recorded as well.
  EXPECT_EQ(service_.Requests("ClientPublishMessage").size(), 2u);
}

// Malformed frames end or are skipped; the service goes on serving.
TEST_F(PushServiceTest, SurvivesBadFrames) {
  {
    RawClient client(service_.Port());
    // Each byte has its top bit set, so the varint they begin never ends and parsing fails.
    ASSERT_TRUE(client.Send(relaykit::kHello, 0, "\xff\xff\xff"));  // unreadable configuration
    ASSERT_TRUE(client.Send(99, 0, "??"));                          // unknown frame type
    ASSERT_TRUE(client.Send(relaykit::kRequest, 4, "\x01"));        // request without a name
    ASSERT_TRUE(client.Send(relaykit::kConnect, 5, "\xff"));        // unreadable logon
    relaykit::Frame frame;
    // The first frame to come back is already the one for id 5, so the three bad frames before it
    // drew no answer.
    ASSERT_TRUE(client.Read(&frame));
    EXPECT_EQ(frame.type, relaykit::kConnectAck);  // answered by script, recorded empty
    EXPECT_EQ(frame.id, 5u);
    // A frame longer than the limit ends the connection.
    std::string header("\xff\xff\xff\x7f\x06\x00\x00\x00\x00", 9);
    // The header contains zero bytes, so its length of 9 was given explicitly; a plain C string
    // would stop at the first of them. No body follows.
    ASSERT_TRUE(client.SendRaw(header));
    EXPECT_FALSE(client.Read(&frame));
  }
  // The unreadable configuration still leaves one record, with its fields empty; the unreadable
  // logon does the same below.
  ASSERT_EQ(service_.Configurations().size(), 1u);
  EXPECT_TRUE(service_.Configurations()[0].mqttHost.empty());
  ASSERT_EQ(service_.ConnectRequests().size(), 1u);
  EXPECT_FALSE(service_.ConnectRequests()[0].hasUserId);
  EXPECT_TRUE(service_.WaitFor([&] { return service_.LiveConnection() == 0; }));
  // This connection sends no configuration first, and its logon is answered all the same.
  RawClient next(service_.Port());
  ASSERT_TRUE(next.Send(relaykit::kConnect, 1, Logon(1)));
  relaykit::Frame frame;
  ASSERT_TRUE(next.Read(&frame));
  EXPECT_EQ(Field(frame, "ConnectAck", "code"), "200");
}

TEST_F(PushServiceTest, InjectsPublishesNoticesAndDrops) {
  EXPECT_FALSE(service_.InjectPublish(std::string("x"))) << "no connection yet";
  RawClient first(service_.Port());
  ASSERT_TRUE(first.Send(relaykit::kHello, 0, Config()));
  // A finished connect doesn't mean the service has taken the connection in yet, so injecting must
  // wait for this.
  ASSERT_TRUE(service_.WaitFor([&] { return service_.LiveConnection() != 0; }));
  // Kept so that the first connection can still be addressed once the second is the newest.
  const int firstId = service_.LiveConnection();
  kelpush::PublishSpec fields;
  fields.topic = "RT";
  fields.lastMsgId = 9;
  // Three default messages are enough here, as only the count is checked.
  fields.messages.resize(3);
  ASSERT_TRUE(service_.InjectPublish(fields));
  relaykit::Frame frame;
  ASSERT_TRUE(first.Read(&frame));
  ASSERT_EQ(frame.type, relaykit::kPublish);
  EXPECT_EQ(Field(frame, "ServerPublish", "topic"), "RT");
  EXPECT_EQ(Field(frame, "ServerPublish", "msgCount"), "3");

  RawClient second(service_.Port());
  ASSERT_TRUE(second.Send(relaykit::kHello, 0, Config()));
  // The first connection is still open, so a changed id can only be that of the second.
  ASSERT_TRUE(service_.WaitFor([&] { return service_.LiveConnection() != firstId; }));
  // To a named connection, and to the newest by default.
  ASSERT_TRUE(service_.InjectDisconnect("Disconnect", service_.DisconnectData(371, 2), firstId));
  ASSERT_TRUE(first.Read(&frame));
  ASSERT_EQ(frame.type, relaykit::kDisconnect);
  bool hasReason = false;
  std::string reason;
  std::string data;
  ASSERT_TRUE(relaykit::DecodeDisconnect(frame.body, &hasReason, &reason, &data));
  EXPECT_TRUE(hasReason);
  EXPECT_EQ(reason, "Disconnect");
  auto notice = schemas_.Parse("Disconnect", data.data(), data.size());
  ASSERT_NE(notice, nullptr);
  // The two numbers given to DisconnectData come back as action 371 and code 2.
  EXPECT_EQ(notice->ShortDebugString(), "action: 371 code: 2");
  EXPECT_FALSE(first.Read(&frame)) << "the service closes after a notice";
  // With no id given this takes the newest connection, the second; after it none is left and a
  // further drop answers false.
  ASSERT_TRUE(service_.DropConnection());
  EXPECT_FALSE(second.Read(&frame));
  EXPECT_TRUE(service_.WaitFor([&] { return service_.LiveConnection() == 0; }));
  EXPECT_FALSE(service_.DropConnection());
}

TEST_F(PushServiceTest, DelaysAnswersOnTheHostClock) {
  kelpush::Answer late;
  late.delayMs = 1000;
  service_.ScriptConnect({late});
  RawClient client(service_.Port());
  ASSERT_TRUE(client.Send(relaykit::kConnect, 1, Logon(1)));
  // The logon must have arrived before the clock moves. If it came after the 999 ms step, its
  // delay would start there and the last 1 ms would not release the answer.
  ASSERT_TRUE(service_.WaitFor([&] { return service_.ConnectRequests().size() == 1; }));
  // One millisecond short of the delay: the subscription is answered first, and only 999 + 1 =
  // 1000 lets the logon answer out.
  kelhost::AdvanceClock(999);
  ASSERT_TRUE(client.Send(relaykit::kSubscribe, 2, Subscribe()));
  relaykit::Frame frame;
  ASSERT_TRUE(client.Read(&frame));
  EXPECT_EQ(frame.type, relaykit::kSubscribeAck) << "the logon answer came early";
  kelhost::AdvanceClock(1);
  ASSERT_TRUE(client.Read(&frame));
  EXPECT_EQ(frame.type, relaykit::kConnectAck);
  EXPECT_EQ(frame.id, 1u);
}

TEST(TunnelProxyTest, RefusesAsToldAndOpensOnlyLoopbackTunnels) {
  struct Case {
    // The status to refuse with, or 0 to leave the decision to the target, where anything but
    // loopback gets 502.
    int refuse;
    std::string target;
    const char* status;
  };
  const Case cases[] = {
      {407, "127.0.0.1:1", "HTTP/1.1 407"},
      {0, "192.0.2.1:80", "HTTP/1.1 502"},
  };
  for (const Case& c : cases) {
    kelpush::TunnelProxy proxy;
    std::string error;
    ASSERT_TRUE(proxy.Start(c.refuse, &error)) << error;
    // This first request is sent raw and its answer left unread; it accounts for the first of the
    // two recorded lines.
    RawClient client(proxy.Port());
    const std::string request = "CONNECT " + c.target + " HTTP/1.1\r\n\r\n";
    ASSERT_TRUE(client.SendRaw(request));
    std::atomic<bool> cancel{false};
    std::string answer;
    // The proxy answers and closes; a failed tunnel gives its status line.
    int fd = relaykit::ConnectTcp(
        "127.0.0.1", proxy.Port(), [](int) { return true; }, cancel, &error);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(relaykit::OpenHttpTunnel(fd, c.target.substr(0, c.target.find(':')),
                                          atoi(c.target.c_str() + c.target.find(':') + 1), &error));
    close(fd);
    EXPECT_NE(error.find(c.status), std::string::npos) << error;
    proxy.Stop();
    ASSERT_EQ(proxy.ConnectLines().size(), 2u);
    // Index 1 is the request OpenHttpTunnel wrote, recorded without its line ending.
    EXPECT_EQ(proxy.ConnectLines()[1], "CONNECT " + c.target + " HTTP/1.1");
  }
}

}  // namespace
