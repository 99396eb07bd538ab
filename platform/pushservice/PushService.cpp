#include "platform/pushservice/PushService.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "basekit/KelRunnable.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/relaykit/common/Fields.h"
#include "platform/relaykit/common/SchemaSet.h"
#include "platform/relaykit/common/Wire.h"
#include "win32/WinTime.h"

namespace kelpush {

namespace pb = google::protobuf;
using relaykit::FieldNamed;
using relaykit::Frame;
using relaykit::HasPlain;
using relaykit::IntOf;
using relaykit::LongOf;
using relaykit::SetInt;
using relaykit::SetLong;
using relaykit::SetText;
using relaykit::TextOf;

namespace {

std::string ExeFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0)
    return ".";
  std::string text(path, static_cast<size_t>(length));
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

// 100 ns units since 1970 on the host clock.
int64_t NowUnix100ns() {
  FILETIME time;
  GetSystemTimeAsFileTime(&time);
  const int64_t since1601 =
      static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
  return since1601 - 116444736000000000LL;
}

// The answer codes that mean the service took a client publish.
bool AcceptsPublish(int code) {
  return code == 200 || code == 202 || code == 451;
}

// The user id a receiver URI names: its "uid" parameter ("uid:<id>" or
// "uid=<id>"), else its telephone number without the "+86" prefix ("tel:<n>" or
// "tel=<n>"), for users whose id is their mobile number. -1 when it names none.
int64_t ReceiverUserId(const std::string& uri) {
  std::string uid;
  std::string tel;
  size_t start = 0;
  while (start <= uri.size()) {
    size_t end = uri.find(';', start);
    if (end == std::string::npos)
      end = uri.size();
    const std::string token = uri.substr(start, end - start);
    const size_t separator = token.find_first_of(":=");
    if (separator != std::string::npos) {
      const std::string key = token.substr(0, separator);
      const std::string value = token.substr(separator + 1);
      if (key == "uid")
        uid = value;
      else if (key == "tel")
        tel = value;
    }
    start = end + 1;
  }
  std::string digits = !uid.empty() ? uid : tel;
  if (uid.empty() && digits.rfind("+86", 0) == 0)
    digits = digits.substr(3);
  if (digits.empty() || digits.size() > 18 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoll(digits);
}

struct Conn {
  int id = 0;
  int fd = -1;
  std::mutex write;
  std::thread reader;
  bool alive = true;  // under Core::lock

  bool Send(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(write);
    return relaykit::WriteAll(fd, bytes.data(), bytes.size());
  }
};

struct Script {
  std::vector<Answer> answers;
  size_t next = 0;
  Answer Take() {
    if (next < answers.size())
      return answers[next++];
    return Answer();
  }
};

}  // namespace

struct PushService::Core {
  relaykit::SchemaSet schemas;
  int listenFd = -1;
  uint16_t port = 0;
  std::thread acceptor;
  std::unique_ptr<kelhost::MessageLoop> loop;

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  bool stopping = false;
  std::vector<std::shared_ptr<Conn>> conns;
  int nextConnId = 1;
  Script connectScript;
  Script subscribeScript;
  std::map<std::string, Script> requestScripts;
  int64_t nextMsgId = 1000;
  int sessionCount = 0;
  bool answerKeepAlives = true;

  std::vector<SessionConfig> configs;
  std::vector<ConnectRequest> connects;
  std::vector<Subscription> subscriptions;
  std::vector<Request> requests;
  std::map<int, int> keepAlives;
  int goodbyes = 0;

  // Delivery of client publishes: the user each connection logged on as (a logon
  // answered 200), and the publishes delivered.
  std::map<int, int64_t> users;
  std::vector<Delivery> deliveries;

  void Changed() { changed.notify_all(); }

  std::shared_ptr<Conn> Find(int connection) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = conns.rbegin(); it != conns.rend(); ++it) {
      if ((*it)->alive && (connection == 0 || (*it)->id == connection))
        return *it;
    }
    return nullptr;
  }

  void Drop(const std::shared_ptr<Conn>& conn) { shutdown(conn->fd, SHUT_RDWR); }

  // Sends an accepted "ClientPublishMessage" of connection `from` as a server
  // publish to every other live connection of each receiver's user.
  void Deliver(int from, const pb::Message& publish, int64_t msgId, int64_t msgTime);

  void AcceptLoop();
  void ReadLoop(std::shared_ptr<Conn> conn);
  void Handle(const std::shared_ptr<Conn>& conn, const Frame& frame);
  // Answers a request as scripted; `record` runs under the lock to record it.
  void Respond(const std::shared_ptr<Conn>& conn,
               std::string frame,
               const Answer& answer,
               const std::function<void()>& record);
};

namespace {

// Sends one frame when its delay has passed on the host clock.
class DelayedSend : public kel::KelRunnable {
 public:
  DelayedSend(kelhost::MessageLoop* loop, std::shared_ptr<Conn> conn, std::string frame)
      : loop_(loop), conn_(std::move(conn)), frame_(std::move(frame)) {}
  void OnRunning() override {
    conn_->Send(frame_);
    loop_->KillTimer(this);  // deleted once this run returns
  }

 private:
  kelhost::MessageLoop* loop_;
  std::shared_ptr<Conn> conn_;
  std::string frame_;
};

}  // namespace

void PushService::Core::AcceptLoop() {
  for (;;) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      std::lock_guard<std::mutex> guard(lock);
      if (stopping)
        return;
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      return;
    }
    relaykit::SetNoDelay(fd);
    auto conn = std::make_shared<Conn>();
    conn->fd = fd;
    std::lock_guard<std::mutex> guard(lock);
    if (stopping) {
      close(fd);
      return;
    }
    conn->id = nextConnId++;
    conns.push_back(conn);
    conn->reader = std::thread(&Core::ReadLoop, this, conn);
  }
}

void PushService::Core::ReadLoop(std::shared_ptr<Conn> conn) {
  // Frames are handled here, on the connection's reader, as they come: in order for
  // the connection, and without a hand-over per request. What connections share is
  // under `lock`; delayed answers go to the loop's timers.
  relaykit::FrameReader reader(conn->fd);
  Frame frame;
  while (reader.Next(&frame))
    Handle(conn, frame);
  // A stream that ended or broke the framing is closed at once, for the peer to see.
  Drop(conn);
  // Frames read before the end were handled before the connection counts as gone.
  std::lock_guard<std::mutex> guard(lock);
  conn->alive = false;
  Changed();
}

void PushService::Core::Respond(const std::shared_ptr<Conn>& conn,
                                std::string frame,
                                const Answer& answer,
                                const std::function<void()>& record) {
  if (answer.raw) {
    relaykit::Frame built;
    built.type = static_cast<uint8_t>(frame[4]);
    built.id = static_cast<uint32_t>(static_cast<unsigned char>(frame[5])) |
               static_cast<uint32_t>(static_cast<unsigned char>(frame[6])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(frame[7])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(frame[8])) << 24;
    frame = relaykit::EncodeFrame(built.type, built.id, answer.rawAnswer);
  }
  // A delayed answer is scheduled before the request shows in the records, and an
  // immediate one sent after: whoever sees the record may move the clock at once, and
  // whoever sees the answer finds the record.
  if (!answer.silent && !answer.drop && answer.delayMs > 0)
    loop->SetTimer(new DelayedSend(loop.get(), conn, std::move(frame)), answer.delayMs);
  {
    std::lock_guard<std::mutex> guard(lock);
    record();
    Changed();
  }
  if (answer.silent || answer.delayMs > 0)
    return;
  if (answer.drop)
    Drop(conn);
  else
    conn->Send(frame);
}

void PushService::Core::Handle(const std::shared_ptr<Conn>& conn, const Frame& frame) {
  switch (frame.type) {
    case relaykit::kHello: {
      SessionConfig config;
      config.connection = conn->id;
      if (auto message =
              schemas.Parse("SessionConfiguration", frame.body.data(), frame.body.size())) {
        config.mqttHost = TextOf(*message, "mqttHost");
        config.mqttPort = IntOf(*message, "mqttPort", 0);
        config.keepAliveSeconds = IntOf(*message, "keepAliveSeconds", -1);
        config.autoKeepAlive = IntOf(*message, "autoKeepAlive", -1);
        config.packetRetryChance = IntOf(*message, "packetRetryChance", -1);
        config.packetTimeoutSeconds = IntOf(*message, "packetTimeoutSeconds", -1);
        if (HasPlain(*message, "proxyInfo")) {
          const pb::Message& proxy =
              message->GetReflection()->GetMessage(*message, FieldNamed(*message, "proxyInfo"));
          config.hasProxy = true;
          config.proxyType = TextOf(proxy, "type");
          config.proxyHost = TextOf(proxy, "host");
          config.proxyPort = IntOf(proxy, "port", 0);
        }
      }
      std::lock_guard<std::mutex> guard(lock);
      configs.push_back(config);
      Changed();
      return;
    }
    case relaykit::kConnect: {
      ConnectRequest request;
      request.connection = conn->id;
      if (auto message = schemas.Parse("ConnectArgs", frame.body.data(), frame.body.size())) {
        request.hasUserId = HasPlain(*message, "userId");
        if (request.hasUserId)
          request.userId = LongOf(*message, "userId", 0);
        request.epid = TextOf(*message, "epid");
        request.token = TextOf(*message, "token");
      }
      Answer answer;
      int session = 0;
      {
        std::lock_guard<std::mutex> guard(lock);
        answer = connectScript.Take();
        session = ++sessionCount;
      }
      auto ack = schemas.New("ConnectAck");
      SetInt(ack.get(), "code", answer.code);
      if (answer.withReason)
        SetText(ack.get(), "reason", answer.reason);
      if (answer.code == 200) {
        SetText(ack.get(), "sessionId",
                answer.sessionId.empty() ? "session-" + std::to_string(session) : answer.sessionId);
      } else if (!answer.sessionId.empty()) {
        SetText(ack.get(), "sessionId", answer.sessionId);
      }
      Respond(conn,
              relaykit::EncodeFrame(relaykit::kConnectAck, frame.id, ack->SerializeAsString()),
              answer, [&] {
                connects.push_back(request);
                if (answer.code == 200 && !answer.silent && !answer.drop && request.hasUserId)
                  users[conn->id] = request.userId;
              });
      return;
    }
    case relaykit::kSubscribe: {
      Subscription subscription;
      subscription.connection = conn->id;
      if (auto message = schemas.Parse("SubscribeArgs", frame.body.data(), frame.body.size())) {
        const pb::FieldDescriptor* topics = FieldNamed(*message, "topics");
        for (int i = 0; i < message->GetReflection()->FieldSize(*message, topics); ++i)
          subscription.topics.push_back(
              message->GetReflection()->GetRepeatedString(*message, topics, i));
      }
      Answer answer;
      {
        std::lock_guard<std::mutex> guard(lock);
        answer = subscribeScript.Take();
      }
      auto result = schemas.New("BasicResult");
      SetInt(result.get(), "code", answer.code);
      if (answer.withReason)
        SetText(result.get(), "reason", answer.reason);
      Respond(conn,
              relaykit::EncodeFrame(relaykit::kSubscribeAck, frame.id, result->SerializeAsString()),
              answer, [&] { subscriptions.push_back(subscription); });
      return;
    }
    case relaykit::kRequest: {
      Request request;
      request.connection = conn->id;
      if (!relaykit::DecodeRequest(frame.body, &request.schema, &request.bytes))
        return;
      // The record's text is written when the records are read.
      auto message = schemas.Parse(request.schema, request.bytes.data(), request.bytes.size());
      Answer answer;
      int64_t msgId = 0;
      {
        std::lock_guard<std::mutex> guard(lock);
        auto script = requestScripts.find(request.schema);
        if (script != requestScripts.end())
          answer = script->second.Take();
        msgId = nextMsgId++;
      }
      const bool publishAck = request.schema.rfind("ClientPublish", 0) == 0;
      auto result = schemas.New(publishAck ? "ClientPublishAck" : "BasicResult");
      SetInt(result.get(), "code", answer.code);
      if (answer.withReason)
        SetText(result.get(), "reason", answer.reason);
      const bool accepted = AcceptsPublish(answer.code);
      const int64_t msgTime = NowUnix100ns();
      if (publishAck && accepted) {
        SetLong(result.get(), "msgId", msgId);
        SetLong(result.get(), "msgTime", msgTime);
      }
      const bool clientPublish = request.schema == "ClientPublishMessage";
      Respond(conn, relaykit::EncodeFrame(relaykit::kAnswer, frame.id, result->SerializeAsString()),
              answer, [&] { requests.push_back(std::move(request)); });
      if (message && clientPublish && accepted && !answer.silent && !answer.drop)
        Deliver(conn->id, *message, msgId, msgTime);
      return;
    }
    case relaykit::kKeepAlive: {
      // Answered before it shows in the records: whoever sees the record finds the
      // answer on its way.
      bool answer = false;
      {
        std::lock_guard<std::mutex> guard(lock);
        answer = answerKeepAlives;
      }
      if (answer)
        conn->Send(relaykit::EncodeFrame(relaykit::kKeepAliveAck, 0, std::string()));
      std::lock_guard<std::mutex> guard(lock);
      ++keepAlives[conn->id];
      Changed();
      return;
    }
    case relaykit::kGoodbye: {
      std::lock_guard<std::mutex> guard(lock);
      ++goodbyes;
      Changed();
      return;
    }
    default:
      return;
  }
}

void PushService::Core::Deliver(int from,
                                const pb::Message& publish,
                                int64_t msgId,
                                int64_t msgTime) {
  const pb::FieldDescriptor* receivers = FieldNamed(publish, "receivers");
  const pb::FieldDescriptor* contentField = FieldNamed(publish, "content");
  if (!receivers || !contentField)
    return;
  const pb::Reflection* reflection = publish.GetReflection();
  const pb::Message& content = reflection->GetMessage(publish, contentField);
  const std::string fromUri = TextOf(content, "fromUri");
  const std::string peerUri = TextOf(publish, "peerUri");
  std::vector<int64_t> done;
  for (int i = 0; i < reflection->FieldSize(publish, receivers); ++i) {
    const std::string toUri =
        TextOf(reflection->GetRepeatedMessage(publish, receivers, i), "toUri");
    const int64_t user = ReceiverUserId(toUri);
    if (user < 0 || std::find(done.begin(), done.end(), user) != done.end())
      continue;
    done.push_back(user);
    std::vector<std::shared_ptr<Conn>> targets;
    {
      std::lock_guard<std::mutex> guard(lock);
      for (const auto& conn : conns) {
        auto entry = users.find(conn->id);
        if (conn->alive && conn->id != from && entry != users.end() && entry->second == user)
          targets.push_back(conn);
      }
    }
    if (targets.empty())
      continue;  // nobody of that user is connected
    auto server = schemas.New("ServerPublish");
    if (!server)
      return;
    pb::Message* p = server.get();
    SetText(p, "topic", "SF");
    SetLong(p, "lastMsgId", msgId);
    SetLong(p, "beginMsgId", msgId);
    SetInt(p, "msgCount", 1);
    pb::Message* element = p->GetReflection()->AddMessage(p, FieldNamed(*p, "messages"));
    SetLong(element, "msgId", msgId);
    SetLong(element, "ownerId", user);
    SetLong(element, "time", msgTime);
    SetInt(element, "direction", 2);
    SetInt(element, "messageType", IntOf(publish, "messageType", 0));
    SetInt(element, "options", IntOf(publish, "options", 0));
    // A conversation with the receiver itself is, on the receiver's side, the
    // conversation with the sender; a group keeps its own URI.
    SetText(element, "peerUri", peerUri.empty() || peerUri == toUri ? fromUri : peerUri);
    element->GetReflection()
        ->MutableMessage(element, FieldNamed(*element, "content"))
        ->CopyFrom(content);
    const std::string bytes = p->SerializeAsString();
    for (const auto& conn : targets) {
      if (conn->Send(relaykit::EncodeFrame(relaykit::kPublish, 0, bytes))) {
        std::lock_guard<std::mutex> guard(lock);
        deliveries.push_back(Delivery{conn->id, user, msgId, toUri});
        Changed();
      }
    }
  }
}

std::vector<Delivery> PushService::Deliveries() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return core_->deliveries;
}

PushService::PushService() : core_(std::make_shared<Core>()) {}

PushService::~PushService() {
  Stop();
}

bool PushService::Start(const Options& options, std::string* error) {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  if (core_->listenFd >= 0) {
    why = "the push service runs already";
    return false;
  }
  const std::string schemaFile = options.schemaFile.empty()
                                     ? ExeFolder() + "/net/scripts.bundle/rly_contents.pb"
                                     : options.schemaFile;
  if (!core_->schemas.Loaded() && !core_->schemas.Load(schemaFile, &why))
    return false;
  uint16_t port = options.port;
  const int fd = relaykit::ListenLoopback(&port, &why);
  if (fd < 0)
    return false;
  {
    // Each start begins with no records and no scripts.
    std::lock_guard<std::mutex> guard(core_->lock);
    core_->connectScript = Script();
    core_->subscribeScript = Script();
    core_->requestScripts.clear();
    core_->configs.clear();
    core_->connects.clear();
    core_->subscriptions.clear();
    core_->requests.clear();
    core_->keepAlives.clear();
    core_->goodbyes = 0;
    core_->users.clear();
    core_->deliveries.clear();
    core_->sessionCount = 0;
    core_->answerKeepAlives = true;
    core_->stopping = false;
  }
  core_->listenFd = fd;
  core_->port = port;
  core_->loop = std::make_unique<kelhost::MessageLoop>("pushservice");
  core_->loop->Start();
  core_->acceptor = std::thread(&Core::AcceptLoop, core_.get());
  return true;
}

void PushService::Stop() {
  Core& core = *core_;
  if (core.listenFd < 0)
    return;
  std::vector<std::shared_ptr<Conn>> conns;
  {
    std::lock_guard<std::mutex> guard(core.lock);
    core.stopping = true;
    conns = core.conns;
  }
  shutdown(core.listenFd, SHUT_RDWR);
  core.acceptor.join();
  close(core.listenFd);
  core.listenFd = -1;
  {
    std::lock_guard<std::mutex> guard(core.lock);
    conns = core.conns;
  }
  for (auto& conn : conns)
    core.Drop(conn);
  for (auto& conn : conns) {
    if (conn->reader.joinable())
      conn->reader.join();
  }
  core.loop->Stop();
  core.loop.reset();
  std::lock_guard<std::mutex> guard(core.lock);
  for (auto& conn : core.conns) {
    close(conn->fd);
    conn->fd = -1;
    conn->alive = false;
  }
  core.conns.clear();
  core.Changed();
}

uint16_t PushService::Port() const {
  return core_->port;
}

void PushService::ScriptConnect(std::vector<Answer> answers) {
  std::lock_guard<std::mutex> guard(core_->lock);
  core_->connectScript = Script{std::move(answers), 0};
}

void PushService::ScriptSubscribe(std::vector<Answer> answers) {
  std::lock_guard<std::mutex> guard(core_->lock);
  core_->subscribeScript = Script{std::move(answers), 0};
}

void PushService::ScriptRequests(const std::string& schema, std::vector<Answer> answers) {
  std::lock_guard<std::mutex> guard(core_->lock);
  core_->requestScripts[schema] = Script{std::move(answers), 0};
}

void PushService::AnswerKeepAlives(bool answer) {
  std::lock_guard<std::mutex> guard(core_->lock);
  core_->answerKeepAlives = answer;
}

void PushService::ClearRecords() {
  std::lock_guard<std::mutex> guard(core_->lock);
  core_->connects.clear();
  core_->subscriptions.clear();
  core_->requests.clear();
  core_->deliveries.clear();
}

std::vector<SessionConfig> PushService::Configurations() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return core_->configs;
}

std::vector<ConnectRequest> PushService::ConnectRequests() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return core_->connects;
}

std::vector<Subscription> PushService::Subscriptions() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return core_->subscriptions;
}

std::vector<Request> PushService::Requests(const std::string& schema) const {
  std::lock_guard<std::mutex> guard(core_->lock);
  std::vector<Request> found;
  for (const Request& request : core_->requests) {
    if (request.schema != schema)
      continue;
    found.push_back(request);
    if (auto message = core_->schemas.Parse(schema, request.bytes.data(), request.bytes.size()))
      found.back().text = message->ShortDebugString();
  }
  return found;
}

int PushService::KeepAlives(int connection) const {
  std::lock_guard<std::mutex> guard(core_->lock);
  int count = 0;
  for (const auto& entry : core_->keepAlives) {
    if (connection == 0 || entry.first == connection)
      count += entry.second;
  }
  return count;
}

int PushService::Goodbyes() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return core_->goodbyes;
}

int PushService::LiveConnection() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  for (auto it = core_->conns.rbegin(); it != core_->conns.rend(); ++it) {
    if ((*it)->alive)
      return (*it)->id;
  }
  return 0;
}

bool PushService::WaitFor(const std::function<bool()>& condition, int ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock<std::mutex> guard(core_->lock);
  for (;;) {
    guard.unlock();
    const bool done = condition();
    guard.lock();
    if (done)
      return true;
    // Re-asked on every record change, and now and then for conditions on other state.
    if (core_->changed.wait_until(guard, std::min(until, std::chrono::steady_clock::now() +
                                                             std::chrono::milliseconds(20))) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= until) {
      guard.unlock();
      return condition();
    }
  }
}

bool PushService::InjectPublish(const std::string& bytes, int connection) {
  std::shared_ptr<Conn> conn = core_->Find(connection);
  return conn && conn->Send(relaykit::EncodeFrame(relaykit::kPublish, 0, bytes));
}

bool PushService::InjectPublish(const PublishSpec& fields, int connection) {
  auto publish = core_->schemas.New("ServerPublish");
  if (!publish)
    return false;
  pb::Message* p = publish.get();
  if (!fields.topic.empty())
    SetText(p, "topic", fields.topic);
  SetLong(p, "lastMsgId", fields.lastMsgId);
  SetLong(p, "beginMsgId", fields.beginMsgId);
  SetInt(p, "msgCount",
         fields.msgCount >= 0 ? fields.msgCount : static_cast<int32_t>(fields.messages.size()));
  for (const PublishedMessage& m : fields.messages) {
    pb::Message* element = p->GetReflection()->AddMessage(p, FieldNamed(*p, "messages"));
    SetLong(element, "msgId", m.msgId);
    SetLong(element, "time", m.time);
    SetInt(element, "messageType", m.messageType);
    SetInt(element, "direction", m.direction);
    if (!m.peerUri.empty())
      SetText(element, "peerUri", m.peerUri);
    pb::Message* content =
        element->GetReflection()->MutableMessage(element, FieldNamed(*element, "content"));
    SetText(content, "uuid", m.uuid);
    SetText(content, "fromUri", m.fromUri);
    SetText(content, "contentType", m.contentType);
    SetText(content, "contentBuffer", m.contentBuffer);
  }
  for (const PublishedDialog& d : fields.dialogs) {
    pb::Message* element = p->GetReflection()->AddMessage(p, FieldNamed(*p, "dialogs"));
    SetText(element, "peerUri", d.peerUri);
    SetInt(element, "undeliveredCount", d.undeliveredCount);
    SetInt(element, "readableCount", d.readableCount);
    SetLong(element, "lastMsgId", d.lastMsgId);
    SetText(element, "lastReadableMsgSummary", d.lastReadableMsgSummary);
  }
  return InjectPublish(publish->SerializeAsString(), connection);
}

bool PushService::InjectDisconnect(const char* reason, const std::string& data, int connection) {
  std::shared_ptr<Conn> conn = core_->Find(connection);
  if (!conn)
    return false;
  const std::string text = reason ? reason : "";
  const bool sent = conn->Send(relaykit::EncodeFrame(
      relaykit::kDisconnect, 0, relaykit::EncodeDisconnect(reason ? &text : nullptr, data)));
  core_->Drop(conn);
  return sent;
}

std::string PushService::DisconnectData(int action, int code) const {
  auto message = core_->schemas.New("Disconnect");
  if (!message)
    return std::string();
  SetInt(message.get(), "action", action);
  SetInt(message.get(), "code", code);
  return message->SerializeAsString();
}

bool PushService::DropConnection(int connection) {
  std::shared_ptr<Conn> conn = core_->Find(connection);
  if (!conn)
    return false;
  core_->Drop(conn);
  return true;
}

}  // namespace kelpush
