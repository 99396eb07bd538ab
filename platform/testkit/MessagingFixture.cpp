/*
 * Runs a push service on loopback and drives two users against it, turning answers that arrive on
 * other threads into blocking calls. Callbacks find the live fixture's record through a global
 * pointer, append what they got under its lock and notify; the waiting call then reads its result
 * from the record. Connect answers are matched by position: a call notes the list's size first and
 * later takes the entry at that index. The port is read from the service at each connect, so the
 * service must be started before.
 */
#include "platform/testkit/MessagingFixture.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "basekit/KelString.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/host/control/HostControl.h"
#include "relaykit/Relaykit.h"

namespace kelhost {

struct MessagingFixture::Record {
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::vector<std::pair<int, std::string>> logons;  // the client's logon answers
  std::vector<int> secondUserConnects;              // the second user's connect answers
  std::vector<SecondUserMessage> received;          // the second user's messages
  rly_session* secondUser = nullptr;                // main thread only

  // Blocks until done() holds or kWaitSeconds have passed, and returns its last value. The
  // predicate runs with the lock held, so it reads the lists directly and must not lock again: the
  // mutex is not recursive.
  template <class F>
  bool Wait(F done) const {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(kWaitSeconds), done);
  }
};

namespace {

// The record of the live fixture, for the callbacks that carry no context.
std::mutex g_liveLock;
std::shared_ptr<MessagingFixture::Record> g_live;

// The caller gets its own reference, so a callback can finish writing even if the fixture ends
// meanwhile, and g_liveLock is not held while it works. Null when no fixture is alive.
std::shared_ptr<MessagingFixture::Record> Live() {
  std::lock_guard<std::mutex> guard(g_liveLock);
  return g_live;
}

// Building a std::string from a null pointer is undefined, so an absent text becomes an empty one.
std::string Text(const char* text) {
  return text ? text : "";
}

// The client's logon listener, on queue 2.
void OnLogon(int code, const char* text) {
  if (std::shared_ptr<MessagingFixture::Record> record = Live()) {
    std::lock_guard<std::mutex> guard(record->lock);
    record->logons.emplace_back(code, Text(text));
    record->changed.notify_all();
  }
}

// The second user's publish callback, on the SDK's worker: copies every message; the
// publish and its texts stay the SDK's.
void OnSecondUserPublish(rly_publish* publish) {
  rly_proto* message = rly_publish_message(publish);
  int count = 0;
  rly_proto_get_size(message, "messages", &count);
  std::vector<SecondUserMessage> copies;
  for (int i = 0; i < count; ++i) {
    rly_proto* m = rly_proto_get_proto(message, "messages", i);
    rly_proto* content = rly_proto_get_proto(m, "content", 0);
    SecondUserMessage r;
    rly_proto_get_long(m, "msgId", 0, &r.msgId);
    r.peerUri = Text(rly_proto_get_string(m, "peerUri", 0));
    r.fromUri = Text(rly_proto_get_string(content, "fromUri", 0));
    r.uuid = Text(rly_proto_get_string(content, "uuid", 0));
    r.contentType = Text(rly_proto_get_string(content, "contentType", 0));
    int length = 0;
    // Copied by length, not as a C string, so zero bytes inside the content survive.
    const char* bytes = rly_proto_get_bytes(content, "contentBuffer", 0, &length);
    if (bytes && length > 0)
      r.contentBuffer.assign(bytes, static_cast<size_t>(length));
    copies.push_back(std::move(r));
  }
  // Looked up once the copies are complete: the record's lock is then held just for the moves, and
  // one notify covers the whole publish.
  if (std::shared_ptr<MessagingFixture::Record> record = Live()) {
    std::lock_guard<std::mutex> guard(record->lock);
    for (SecondUserMessage& r : copies)
      record->received.push_back(std::move(r));
    record->changed.notify_all();
  }
}

// The second user's connect answer, on the SDK's worker.
void OnSecondUserConnected(rly_tx* tx) {
  // Preset so that a getter that writes nothing leaves -1, which ConnectSecondUser treats as a
  // failure like any code but 200.
  int32_t code = -1;
  rly_proto_get_integer(rly_tx_answer(tx), "code", 0, &code);
  if (std::shared_ptr<MessagingFixture::Record> record = Live()) {
    std::lock_guard<std::mutex> guard(record->lock);
    record->secondUserConnects.push_back(code);
    record->changed.notify_all();
  }
}

}  // namespace

MessagingFixture::MessagingFixture() : record_(std::make_shared<Record>()) {
  std::lock_guard<std::mutex> guard(g_liveLock);
  g_live = record_;
}

MessagingFixture::~MessagingFixture() {
  // Runs while the record is still registered, so what the callbacks report during the shutdown
  // still finds it.
  StopService();
  std::lock_guard<std::mutex> guard(g_liveLock);
  // Clears the pointer only if it is still this fixture's, so a record registered later is left
  // alone.
  if (g_live == record_)
    g_live.reset();
}

bool MessagingFixture::StartService(const kelpush::PushService::Options& options,
                                    std::string* error) {
  return service_.Start(options, error);
}

void MessagingFixture::StopService() {
  // The session goes before the service it is connected to.
  CloseSecondUser();
  service_.Stop();
}

std::string MessagingFixture::MessagingHost() const {
  return "127.0.0.1:" + std::to_string(service_.Port());
}

MessagingFixture::ConnectCall MessagingFixture::Connect(
    IKelMqttClient* client,
    const std::string& userId,
    const std::string& token,
    void (*listener)(int code, const char* text),
    const std::function<void(int answer)>& afterConnect) {
  ConnectCall call;
  if (!client)
    return call;
  // The lambda uses this frame's locals by reference, which relies on RunOnQueue returning only
  // after it has run.
  RunOnQueue(2, [&] {
    KelLogonConnectArgs args;
    snprintf(args.userId, sizeof(args.userId), "%s", userId.c_str());
    snprintf(args.host, sizeof(args.host), "127.0.0.1");
    args.port = service_.Port();
    args.token = new kel::KelString(kel::KelString::FromUTF8(token.c_str()));
    call.answer = client->Connect(&args, listener ? listener : OnLogon);
    // A null pointer after the call is the sign that the client released the token; otherwise it
    // is still owned here and deleted below.
    call.tokenReleased = args.token == nullptr;
    if (!call.tokenReleased)
      delete args.token;
    // Part of the same queue 2 task as Connect, so a listener call queued there meanwhile comes
    // after it.
    if (afterConnect)
      afterConnect(call.answer);
  });
  return call;
}

int MessagingFixture::LogOn(IKelMqttClient* client,
                            const std::string& userId,
                            const std::string& token,
                            const std::function<void(int answer)>& afterConnect) {
  // Taken before Connect, because the answer may be recorded before Connect returns here. With two
  // answers already kept, this logon's is logons[2].
  size_t before;
  {
    std::lock_guard<std::mutex> guard(record_->lock);
    before = record_->logons.size();
  }
  const ConnectCall call = Connect(client, userId, token, nullptr, afterConnect);
  // -100 is left from ConnectCall's default when the client is null and becomes -1; another
  // nonzero result is returned at once, as no logon answer is awaited then.
  if (call.answer != 0)
    return call.answer == -100 ? -1 : call.answer;
  if (!record_->Wait([&] { return record_->logons.size() > before; }))
    return -1;
  std::lock_guard<std::mutex> guard(record_->lock);
  return record_->logons[before].first;
}

std::vector<std::pair<int, std::string>> MessagingFixture::LogonAnswers() const {
  std::lock_guard<std::mutex> guard(record_->lock);
  return record_->logons;
}

int MessagingFixture::ConnectSecondUser(int64_t userId) {
  // One second user at a time: an earlier session is closed even if the new one then fails.
  CloseSecondUser();
  rly_proto* config = rly_proto_new("SessionConfiguration");
  if (!config)
    return -1;
  rly_proto_put_string(config, "mqttHost", "127.0.0.1");
  rly_proto_put_integer(config, "mqttPort", service_.Port());
  rly_pb_buffer buffer{nullptr, 0, config};
  rly_session* session = rly_session_new_withpb(&buffer);
  if (!session)
    return -1;
  // Set before the connect, so a publish that follows it directly is not missed.
  rly_session_set_callbacks(session, nullptr, nullptr, OnSecondUserPublish);
  size_t before;
  {
    std::lock_guard<std::mutex> guard(record_->lock);
    before = record_->secondUserConnects.size();
  }
  rly_tx* connect =
      rly_tx_new(session, rly_get_schema(1, "sdk_tx_new_connect", "ConnectArgs", "ConnectAck"));
  rly_proto_put_long(rly_tx_request(connect), "userId", userId);
  rly_tx_set_callback(connect, OnSecondUserConnected);
  int code = -1;
  if (rly_session_connect(connect) == 0 &&
      record_->Wait([&] { return record_->secondUserConnects.size() > before; })) {
    std::lock_guard<std::mutex> guard(record_->lock);
    code = record_->secondUserConnects[before];
  }
  // Keeps secondUser either null or a connected session; the code stays -1 when the connect was
  // refused or timed out.
  if (code != 200)
    rly_session_close(session);
  else
    record_->secondUser = session;
  return code;
}

// Counts over the fixture's whole life, since received is not cleared by a reconnect: after 3
// messages, waiting for 2 more takes a count of 5.
bool MessagingFixture::WaitSecondUserMessages(size_t count) const {
  return record_->Wait([&] { return record_->received.size() >= count; });
}

std::vector<SecondUserMessage> MessagingFixture::SecondUserMessages() const {
  std::lock_guard<std::mutex> guard(record_->lock);
  return record_->received;
}

void MessagingFixture::CloseSecondUser() {
  if (record_->secondUser)
    rly_session_close(record_->secondUser);
  // Makes a repeated close harmless; StopService, the destructor and ConnectSecondUser all come
  // through here.
  record_->secondUser = nullptr;
}

}  // namespace kelhost
