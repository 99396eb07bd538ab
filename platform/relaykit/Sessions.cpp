// The SDK's sessions and transactions: one TCP connection per connect attempt,
// read by its own reader thread; every event is handled, and every callback
// called, on the SDK's worker (see Relaykit.h for the rules callers rely on).
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "basekit/KelRunnable.h"
#include "platform/relaykit/Sdk.h"
#include "platform/relaykit/common/Fields.h"
#include "platform/relaykit/common/Wire.h"
#include "platform/relaykit/control/RelaykitControl.h"
#include "win32/WinTime.h"

using relaykit::Connection;
using relaykit::Handle;
using relaykit::Msg;
using relaykit::Sdk;
namespace pb = google::protobuf;

namespace relaykit {

const char* LastError();

namespace {

constexpr uint32_t kDefaultTimeoutSeconds = 30;
constexpr int kSuccessCode = 200;

std::string SessionTag(const rly_session* session) {
  return "session " + std::to_string(session->id) + ": ";
}

// ---- State and callbacks (worker) ----

// Moves the session to `state` unless it was closed meanwhile. True when it moved.
bool SetState(rly_session* session, int state) {
  std::lock_guard<std::mutex> guard(session->lock);
  if (session->state.load() == RLY_STATE_CLOSED)
    return false;
  session->state.store(state);
  return true;
}

void NotifyState(rly_session* session) {
  rly_state_callback callback;
  {
    std::lock_guard<std::mutex> guard(session->lock);
    callback = session->onState;
  }
  if (callback)
    callback(session);
}

class TxTimer : public kel::KelRunnable {
 public:
  explicit TxTimer(rly_tx* tx) : tx_(tx) {}
  void OnRunning() override;

 private:
  rly_tx* tx_;
};

void StopTimer(rly_tx* tx) {
  if (tx->timer) {
    if (kelhost::MessageLoop* worker = Sdk::Get().Worker())
      worker->KillTimer(tx->timer);
    tx->timer = nullptr;
  }
}

// The one answer of a transaction; the transaction ends when its callback returns.
void Answer(rly_tx* tx) {
  if (tx->answered)
    return;
  tx->answered = true;
  StopTimer(tx);
  if (rly_tx_callback callback = tx->callback.load())
    callback(tx);
  Sdk::Get().Forget(tx);
}

// The request's bytes: its message ends here, once they are taken for the wire.
std::string TakeRequestBytes(rly_tx* tx) {
  std::string bytes;
  if (tx->request) {
    tx->request->message->SerializeToString(&bytes);
    Sdk::Get().Drop(tx->request);
    tx->request = nullptr;
  }
  return bytes;
}

// Answers a transaction as failed: code -1 and the reason, in a message of its answer schema.
void Fail(rly_tx* tx, const std::string& reason) {
  if (tx->answered)
    return;
  if (relaykit::Pack* pack = Sdk::Get().NewPack(tx->schema->answer)) {
    pb::Message* answer = pack->message;
    const pb::Descriptor* type = answer->GetDescriptor();
    const pb::FieldDescriptor* code = type->FindFieldByName("code");
    const pb::FieldDescriptor* text = type->FindFieldByName("reason");
    if (code && !code->is_repeated() && code->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT32) {
      answer->GetReflection()->SetInt32(answer, code, -1);
      if (text && !text->is_repeated() && text->cpp_type() == pb::FieldDescriptor::CPPTYPE_STRING)
        answer->GetReflection()->SetString(answer, text, reason);
      Sdk::Get().Drop(tx->answer.exchange(pack));
    } else {
      Sdk::Get().Drop(pack);
    }
  }
  Sdk::Get().Log(RLY_LOG_WARN, SessionTag(tx->session) + tx->schema->label + " failed: " + reason);
  Answer(tx);
}

// Takes the open transaction with that wire id off the session.
rly_tx* TakeOpen(rly_session* session, uint32_t wireId) {
  std::lock_guard<std::mutex> guard(session->lock);
  auto it = session->open.find(wireId);
  if (it == session->open.end())
    return nullptr;
  rly_tx* tx = it->second;
  session->open.erase(it);
  return tx;
}

void FailAllOpen(rly_session* session, const std::string& reason) {
  std::map<uint32_t, rly_tx*> open;
  {
    std::lock_guard<std::mutex> guard(session->lock);
    open.swap(session->open);
  }
  for (auto& entry : open)
    Fail(entry.second, reason);
}

void ArmTimer(rly_tx* tx, uint32_t delayMs) {
  kelhost::MessageLoop* worker = Sdk::Get().Worker();
  auto* timer = new TxTimer(tx);
  tx->timer = timer;
  if (!worker || !worker->SetTimer(timer, delayMs == 0 ? 1 : delayMs))
    tx->timer = nullptr;  // refused: the loop deleted it
}

// Opens the transaction on the connection; called with the session's lock held, so that
// whoever takes it off the session sees it whole, its timer included.
void OpenTxLocked(rly_session* session, rly_tx* tx, Connection* connection) {
  tx->wireId = session->nextWireId++;
  if (session->nextWireId == 0)
    session->nextWireId = 1;
  tx->connection = connection;
  tx->startTick = GetTickCount();
  session->open[tx->wireId] = tx;
  ArmTimer(tx, session->timeoutMs);
}

void StopWatchdog(Connection* connection) {
  if (connection->watchdog) {
    if (kelhost::MessageLoop* worker = Sdk::Get().Worker())
      worker->KillTimer(connection->watchdog);
    connection->watchdog = nullptr;
  }
}

// Ends the session's current connection: `state` becomes the session's state, every open
// transaction is answered as failed, then the callbacks run.
void EndConnection(rly_session* session,
                   Connection* connection,
                   int state,
                   const std::string& reason,
                   const rly_disconnect_notice* notice) {
  {
    std::lock_guard<std::mutex> guard(session->lock);
    if (session->current == connection)
      session->current = nullptr;
  }
  StopWatchdog(connection);
  connection->Shut();
  if (!connection->joined && connection->reader.joinable()) {
    connection->reader.join();
    connection->joined = true;
  }
  const bool moved = SetState(session, state);
  FailAllOpen(session, reason);
  if (!moved)
    return;
  Sdk::Get().Log(RLY_LOG_INFO,
                 SessionTag(session) +
                     (state == RLY_STATE_CONNECT_FAILED ? "connect failed: " : "disconnected: ") +
                     reason);
  NotifyState(session);
  if (state == RLY_STATE_DISCONNECTED) {
    rly_disconnect_callback callback;
    {
      std::lock_guard<std::mutex> guard(session->lock);
      callback = session->onDisconnect;
    }
    rly_disconnect_notice dropped{nullptr, nullptr, 0};
    if (callback)
      callback(session, notice ? notice : &dropped);
  }
}

bool IsCurrent(rly_session* session, Connection* connection) {
  std::lock_guard<std::mutex> guard(session->lock);
  return session->current == connection;
}

void TxTimer::OnRunning() {
  rly_tx* tx = tx_;  // this runnable may be deleted by what follows
  if (tx->answered) {
    StopTimer(tx);
    return;
  }
  rly_session* session = tx->session;
  uint32_t startTick = 0;
  {
    std::lock_guard<std::mutex> guard(session->lock);  // opened on the caller's thread
    startTick = tx->startTick;
  }
  const uint32_t elapsed = GetTickCount() - startTick;
  if (elapsed < session->timeoutMs) {
    StopTimer(tx);
    ArmTimer(tx, session->timeoutMs - elapsed);
    return;
  }
  if (tx->schema->kind == 1 && session->state.load() == RLY_STATE_CONNECTING &&
      IsCurrent(session, tx->connection)) {
    EndConnection(session, tx->connection, RLY_STATE_CONNECT_FAILED, "no answer in time", nullptr);
    return;
  }
  TakeOpen(session, tx->wireId);
  Fail(tx, "no answer in time");
}

// Watches a connected connection on the host clock: the session is lost when a
// keep-alive has waited for its answer, or an incomplete frame for more bytes, for
// the session's packetTimeoutSeconds.
class Watchdog : public kel::KelRunnable {
 public:
  Watchdog(rly_session* session, Connection* connection)
      : session_(session), connection_(connection) {}
  void OnRunning() override {
    if (!IsCurrent(session_, connection_)) {
      StopWatchdog(connection_);
      return;
    }
    const char* lost = Lost();
    if (!lost)
      return;
    // The host clock may have run ahead of bytes already on their way (a manual clock
    // moves without waiting for the network): the reader gets a moment to show them.
    Connection& c = *connection_;
    {
      std::unique_lock<std::mutex> guard(c.progressLock);
      const uint64_t seen = c.progressCount;
      c.progressed.wait_for(guard, std::chrono::milliseconds(kGraceMs),
                            [&] { return c.progressCount != seen || c.cancel.load(); });
    }
    lost = Lost();
    if (lost)
      EndConnection(session_, connection_, RLY_STATE_DISCONNECTED, lost, nullptr);
  }

 private:
  static constexpr int kGraceMs = 500;

  // Why the link counts as lost now, or null.
  const char* Lost() const {
    const uint32_t now = GetTickCount();
    const uint32_t limit = session_->packetTimeoutMs;
    if (connection_->keepAliveWaiting.load() && now - connection_->keepAliveTick.load() >= limit)
      return "no answer to the keep-alive in time";
    if (connection_->partialFrame.load() && now - connection_->progressTick.load() >= limit)
      return "the connection stalled in the middle of a frame";
    return nullptr;
  }

  rly_session* session_;
  Connection* connection_;
};

void StartWatchdog(rly_session* session, Connection* connection) {
  kelhost::MessageLoop* worker = Sdk::Get().Worker();
  if (!worker || connection->watchdog)
    return;
  auto* watchdog = new Watchdog(session, connection);
  connection->watchdog = watchdog;
  // A quarter of the limit: the loss is seen within 1.25 times the limit.
  if (!worker->SetTimer(watchdog, std::max(1u, session->packetTimeoutMs / 4)))
    connection->watchdog = nullptr;  // refused: the loop deleted it
}

// ---- Reader thread ----

void PostEnded(rly_session* session, Connection* connection, const std::string& reason);
void PostFrame(rly_session* session, Connection* connection, Frame frame);

void ReaderMain(rly_session* session, Connection* connection, std::string opening) {
  const std::string& host = session->tunnel ? session->proxyHost : session->host;
  const int port = session->tunnel ? session->proxyPort : session->port;
  std::string error;
  auto adopt = [connection](int fd) {
    std::lock_guard<std::mutex> guard(connection->lock);
    if (connection->cancel.load())
      return false;
    connection->fd = fd;
    return true;
  };
  int fd = ConnectTcp(host, port, adopt, connection->cancel, &error);
  if (fd < 0) {
    // A socket handed over before the failure is closed with the connection.
    std::lock_guard<std::mutex> guard(connection->lock);
    if (connection->fd >= 0) {
      close(connection->fd);
      connection->fd = -1;
    }
  }
  if (fd < 0) {
    PostEnded(
        session, connection,
        (session->tunnel ? "cannot reach the proxy: " : "cannot reach the push service: ") + error);
    return;
  }
  if (session->tunnel && !OpenHttpTunnel(fd, session->host, session->port, &error)) {
    PostEnded(session, connection, error);
    return;
  }
  if (!connection->Send(opening)) {
    PostEnded(session, connection, "the connection closed");
    return;
  }
  FrameReader reader(
      fd, [connection](bool partial) { connection->NoteProgress(GetTickCount(), partial); });
  Frame frame;
  while (reader.Next(&frame)) {
    if (frame.type == kKeepAliveAck)
      connection->NoteKeepAliveAnswer();  // taken here: the worker's watchdog waits for it
    else
      PostFrame(session, connection, std::move(frame));
  }
  PostEnded(session, connection, "the connection closed");
}

// ---- Worker side of connection events ----

void OnFrame(rly_session* session, Connection* connection, Frame& frame);

void PostEnded(rly_session* session, Connection* connection, const std::string& reason) {
  Sdk::Get().Post([session, connection, reason] {
    if (!IsCurrent(session, connection))
      return;  // closed or replaced: its end was handled already
    const int state = session->state.load();
    if (state == RLY_STATE_CONNECTING)
      EndConnection(session, connection, RLY_STATE_CONNECT_FAILED, reason, nullptr);
    else
      EndConnection(session, connection, RLY_STATE_DISCONNECTED, reason, nullptr);
  });
}

void PostFrame(rly_session* session, Connection* connection, Frame frame) {
  auto shared = std::make_shared<Frame>(std::move(frame));
  Sdk::Get().Post([session, connection, shared] {
    if (IsCurrent(session, connection))
      OnFrame(session, connection, *shared);
  });
}

// Reads an answer into the transaction, or answers it as failed when it is unreadable.
bool TakeAnswer(rly_tx* tx, const std::string& body) {
  // An empty answer is a message with no field set.
  relaykit::Pack* answer = body.empty()
                               ? Sdk::Get().NewPack(tx->schema->answer)
                               : Sdk::Get().ParsePack(tx->schema->answer, body.data(), body.size());
  if (!answer)
    return false;
  Sdk::Get().Drop(tx->answer.exchange(answer));
  return true;
}

void OnConnectAck(rly_session* session, Connection* connection, Frame& frame) {
  rly_tx* tx = TakeOpen(session, frame.id);
  if (!tx)
    return;
  if (session->state.load() != RLY_STATE_CONNECTING || tx->schema->kind != 1) {
    Fail(tx, "unexpected logon answer");
    return;
  }
  if (!TakeAnswer(tx, frame.body)) {
    {
      std::lock_guard<std::mutex> guard(session->lock);
      session->open[tx->wireId] = tx;  // answered with the others, as failed
    }
    EndConnection(session, connection, RLY_STATE_CONNECT_FAILED, "unreadable logon answer",
                  nullptr);
    return;
  }
  const int code = IntOf(*tx->answer.load()->message, "code", 0);
  Sdk::Get().Log(RLY_LOG_INFO, SessionTag(session) + "logon answered " + std::to_string(code));
  if (code == kSuccessCode) {
    if (SetState(session, RLY_STATE_CONNECTED)) {
      StartWatchdog(session, connection);
      NotifyState(session);
    }
    Answer(tx);
    return;
  }
  // A refused logon ends the connection; the answer carries the service's code.
  EndConnection(session, connection, RLY_STATE_CONNECT_FAILED,
                "logon refused with code " + std::to_string(code), nullptr);
  Answer(tx);
}

void OnFrame(rly_session* session, Connection* connection, Frame& frame) {
  switch (frame.type) {
    case kConnectAck:
      OnConnectAck(session, connection, frame);
      return;
    case kSubscribeAck:
    case kAnswer: {
      rly_tx* tx = TakeOpen(session, frame.id);
      if (!tx)
        return;
      if (!TakeAnswer(tx, frame.body))
        Fail(tx, "unreadable answer");
      else
        Answer(tx);
      return;
    }
    case kPublish: {
      if (session->state.load() != RLY_STATE_CONNECTED)
        return;
      // The publish and its message live while the callback runs (the message
      // longer while a view holds it).
      rly_publish publish;
      publish.session = session;
      publish.bytes = std::move(frame.body);
      publish.pack =
          Sdk::Get().ParsePack("ServerPublish", publish.bytes.data(), publish.bytes.size());
      publish.message = publish.pack ? publish.pack->message : nullptr;
      rly_publish_callback callback;
      {
        std::lock_guard<std::mutex> guard(session->lock);
        callback = session->onPublish;
      }
      if (!publish.message)
        Sdk::Get().Log(RLY_LOG_WARN, SessionTag(session) + "a publish is no ServerPublish");
      if (callback)
        callback(&publish);
      Sdk::Get().Drop(publish.pack);
      return;
    }
    case kKeepAliveAck: {
      return;  // taken by the reader
    }
    case kDisconnect: {
      bool hasReason = false;
      std::string reason;
      std::string data;
      if (!DecodeDisconnect(frame.body, &hasReason, &reason, &data)) {
        EndConnection(session, connection, RLY_STATE_DISCONNECTED, "unreadable disconnect notice",
                      nullptr);
        return;
      }
      rly_disconnect_notice notice{hasReason ? reason.c_str() : nullptr,
                                   data.empty() ? nullptr : data.data(),
                                   static_cast<int>(data.size())};
      EndConnection(session, connection, RLY_STATE_DISCONNECTED, "the push service disconnected",
                    &notice);
      return;
    }
    default:
      return;  // unknown frames are skipped
  }
}

// ---- Starting transactions (worker) ----

void StartConnect(rly_tx* tx) {
  rly_session* session = tx->session;
  const char* refusal = nullptr;
  Connection* connection = nullptr;
  {
    std::lock_guard<std::mutex> guard(session->lock);
    if (session->state.load() == RLY_STATE_CLOSED) {
      refusal = "the session is closed";
    } else if (session->current) {
      refusal = "the session is connected already";
    } else {
      session->connections.push_back(std::make_unique<Connection>());
      connection = session->connections.back().get();
      session->current = connection;
      session->state.store(RLY_STATE_CONNECTING);
    }
  }
  if (refusal) {
    Fail(tx, refusal);
    return;
  }
  Sdk::Get().Log(RLY_LOG_INFO,
                 SessionTag(session) + "connecting to " + session->host + ":" +
                     std::to_string(session->port) +
                     (session->tunnel ? " through the HTTP proxy " + session->proxyHost + ":" +
                                            std::to_string(session->proxyPort)
                                      : std::string()));
  NotifyState(session);
  {
    std::lock_guard<std::mutex> guard(session->lock);
    OpenTxLocked(session, tx, connection);
  }
  const std::string request = TakeRequestBytes(tx);
  std::string opening =
      EncodeFrame(kHello, 0, session->configBytes) + EncodeFrame(kConnect, tx->wireId, request);
  connection->reader = std::thread(ReaderMain, session, connection, std::move(opening));
}

// Answers the transaction as failed on the worker, when it is still open there.
void PostFailIfOpen(rly_tx* tx, uint32_t wireId, const char* reason) {
  rly_session* session = tx->session;
  Sdk::Get().Post([session, tx, wireId, reason] {
    if (TakeOpen(session, wireId) == tx)
      Fail(tx, reason);
  });
}

// Sends a request on the calling thread: the frame goes out without a hand-over to the
// worker, which answers it as usual.
void StartRequest(rly_tx* tx) {
  rly_session* session = tx->session;
  const std::string request = TakeRequestBytes(tx);
  Connection* connection = nullptr;
  {
    std::lock_guard<std::mutex> guard(session->lock);
    if (session->state.load() == RLY_STATE_CONNECTED)
      connection = session->current;
    if (connection)
      OpenTxLocked(session, tx, connection);
  }
  if (!connection) {
    Sdk::Get().Post([tx] { Fail(tx, "the session is not connected"); });
    return;
  }
  const uint32_t wireId = tx->wireId;
  const bool subscribe = tx->schema->kind == 2;
  const std::string frame =
      subscribe ? EncodeFrame(kSubscribe, wireId, request)
                : EncodeFrame(kRequest, wireId, EncodeRequest(tx->schema->request, request));
  if (!connection->Send(frame))
    PostFailIfOpen(tx, wireId, "the connection closed");
}

int Begin(rly_tx* tx, int kindWanted, void (*start)(rly_tx*)) {
  if (!tx)
    return -1;
  const int kind = tx->schema->kind;
  const bool fits = kindWanted == 0 ? (kind != 1 && kind != 2) : kind == kindWanted;
  if (!fits) {
    SetLastError("the transaction is of another kind");
    return -1;
  }
  bool expected = false;
  if (!tx->begun.compare_exchange_strong(expected, true)) {
    SetLastError("the transaction was started before");
    return -1;
  }
  // A logon starts on the worker (it opens the connection); any other request is sent
  // from here once the worker runs to answer it.
  const bool started =
      kind == 1 ? Sdk::Get().Post([tx, start] { start(tx); }) : Sdk::Get().StartWorker();
  if (!started) {
    tx->begun.store(false);
    SetLastError("the SDK's worker does not run");
    return -1;
  }
  if (kind != 1)
    start(tx);
  return 0;
}

}  // namespace
}  // namespace relaykit

using namespace relaykit;

extern "C" {

int rly_proto_register(const char* path) {
  if (!path || !*path) {
    SetLastError("no schema file named");
    return -1;
  }
  return Sdk::Get().Register(path);
}

int rly_init_sdk(int mode, rly_log_callback log, const char* folder) {
  (void)folder;
  return Sdk::Get().Init(mode, log);
}

int rly_start_sdk(void) {
  return Sdk::Get().StartWorker() ? 0 : -1;
}

const char* rly_lasterror(void) {
  return LastError();
}

rly_session* rly_session_new_withpb(const rly_pb_buffer* config) {
  Sdk& sdk = Sdk::Get();
  if (!sdk.Prepared()) {
    SetLastError("the SDK is not initialised");
    return nullptr;
  }
  if (!config) {
    SetLastError("no session configuration");
    return nullptr;
  }
  std::string bytes;
  if (config->data) {
    if (config->length <= 0) {
      SetLastError("the session configuration is empty");
      return nullptr;
    }
    bytes.assign(config->data, static_cast<size_t>(config->length));
  } else if (config->message) {
    Msg(config->message)->SerializeToString(&bytes);
  }
  std::unique_ptr<pb::Message> parsed =
      sdk.Schemas().Parse("SessionConfiguration", bytes.data(), bytes.size());
  if (!parsed) {
    SetLastError("the session configuration is unreadable");
    return nullptr;
  }
  auto session = std::make_unique<rly_session>();
  session->configBytes = bytes;
  session->host = TextOf(*parsed, "mqttHost");
  session->port = IntOf(*parsed, "mqttPort", 0);
  int32_t seconds = IntOf(*parsed, "packetTimeoutSeconds", 0);
  int32_t chances = IntOf(*parsed, "packetRetryChance", 0);
  if (seconds < 1 || seconds > 3600)
    seconds = kDefaultTimeoutSeconds;
  if (chances < 1 || chances > 100)
    chances = 1;
  session->timeoutMs = static_cast<uint32_t>(seconds) * 1000u * static_cast<uint32_t>(chances);
  session->packetTimeoutMs = static_cast<uint32_t>(seconds) * 1000u;
  const pb::FieldDescriptor* proxyField = parsed->GetDescriptor()->FindFieldByName("proxyInfo");
  if (proxyField && parsed->GetReflection()->HasField(*parsed, proxyField)) {
    const pb::Message& proxy = parsed->GetReflection()->GetMessage(*parsed, proxyField);
    const std::string type = TextOf(proxy, "type");
    if (type != "http-tunnel") {
      SetLastError("unknown proxy type");
      return nullptr;
    }
    session->tunnel = true;
    session->proxyHost = TextOf(proxy, "host");
    session->proxyPort = IntOf(proxy, "port", 0);
    if (session->proxyHost.empty() || session->proxyPort <= 0 || session->proxyPort > 65535) {
      SetLastError("the proxy has no host or port");
      return nullptr;
    }
  }
  if (session->host.empty() || session->port <= 0 || session->port > 65535) {
    SetLastError("the session configuration has no host or port");
    return nullptr;
  }
  session->id = sdk.NextSessionId();
  rly_session* handle = sdk.KeepSession(std::move(session));
  sdk.Log(RLY_LOG_DEBUG,
          SessionTag(handle) + "created for " + handle->host + ":" + std::to_string(handle->port));
  return handle;
}

int rly_session_state(rly_session* session) {
  return session ? session->state.load() : RLY_STATE_CLOSED;
}

void rly_session_set_callbacks(rly_session* session,
                               rly_state_callback state_changed,
                               rly_disconnect_callback disconnected,
                               rly_publish_callback publish_arrived) {
  if (!session)
    return;
  std::lock_guard<std::mutex> guard(session->lock);
  session->onState = state_changed;
  session->onDisconnect = disconnected;
  session->onPublish = publish_arrived;
}

int rly_session_keepalive(rly_session* session) {
  if (!session)
    return -1;
  Connection* connection = nullptr;
  {
    std::lock_guard<std::mutex> guard(session->lock);
    if (session->state.load() == RLY_STATE_CONNECTED)
      connection = session->current;
  }
  if (!connection) {
    SetLastError("the session is not connected");
    return -1;
  }
  // The answer is waited for from the first keep-alive it would answer.
  if (!connection->keepAliveWaiting.load()) {
    connection->keepAliveTick.store(GetTickCount());
    connection->keepAliveWaiting.store(true);
  }
  if (!connection->Send(EncodeFrame(kKeepAlive, 0, std::string()))) {
    SetLastError("the session is not connected");
    return -1;
  }
  return 0;
}

void rly_session_close(rly_session* session) {
  if (!session)
    return;
  Connection* connection = nullptr;
  {
    std::lock_guard<std::mutex> guard(session->lock);
    if (session->state.load() == RLY_STATE_CLOSED)
      return;
    session->state.store(RLY_STATE_CLOSED);
    connection = session->current;
    session->current = nullptr;
  }
  if (connection) {
    connection->Send(EncodeFrame(kGoodbye, 0, std::string()));
    connection->Shut();
  }
  Sdk::Get().Log(RLY_LOG_INFO, SessionTag(session) + "closed");
  Sdk::Get().Post([session, connection] {
    if (connection)
      StopWatchdog(connection);
    if (connection && !connection->joined && connection->reader.joinable()) {
      connection->reader.join();
      connection->joined = true;
    }
    FailAllOpen(session, "the session is closed");
    NotifyState(session);
  });
}

rly_schema* rly_get_schema(int kind,
                           const char* label,
                           const char* request_schema,
                           const char* answer_schema) {
  if (!request_schema || !answer_schema) {
    SetLastError("no schema named");
    return nullptr;
  }
  const SchemaSet& schemas = Sdk::Get().Schemas();
  if (!schemas.Prototype(request_schema) || !schemas.Prototype(answer_schema)) {
    SetLastError("unknown schema");
    return nullptr;
  }
  return Sdk::Get().KeepSchema(kind, label ? label : "", request_schema, answer_schema);
}

rly_tx* rly_tx_new(rly_session* session, rly_schema* schema) {
  if (!session || !schema)
    return nullptr;
  relaykit::Pack* request = Sdk::Get().NewPack(schema->request);
  if (!request)
    return nullptr;
  auto tx = std::make_unique<rly_tx>();
  tx->session = session;
  tx->schema = schema;
  tx->request = request;
  return Sdk::Get().KeepTx(std::move(tx));
}

rly_proto* rly_tx_request(rly_tx* tx) {
  return tx && tx->request ? Handle(tx->request->message) : nullptr;
}

rly_proto* rly_tx_answer(rly_tx* tx) {
  relaykit::Pack* answer = tx ? tx->answer.load() : nullptr;
  return answer ? Handle(answer->message) : nullptr;
}

rly_session* rly_tx_session(rly_tx* tx) {
  return tx ? tx->session : nullptr;
}

void rly_tx_set_callback(rly_tx* tx, rly_tx_callback on_answer) {
  if (tx)
    tx->callback.store(on_answer);
}

int rly_session_connect(rly_tx* tx) {
  return Begin(tx, 1, StartConnect);
}

int rly_session_subscribe(rly_tx* tx) {
  return Begin(tx, 2, StartRequest);
}

int rly_tx_begin(rly_tx* tx) {
  return Begin(tx, 0, StartRequest);
}

rly_proto* rly_publish_message(rly_publish* publish) {
  return publish ? Handle(publish->message) : nullptr;
}

const char* rly_publish_bytes(rly_publish* publish, int* length) {
  if (length)
    *length = 0;
  if (!publish || publish->bytes.empty())
    return nullptr;
  if (length)
    *length = static_cast<int>(publish->bytes.size());
  return publish->bytes.data();
}

rly_session* rly_publish_session(rly_publish* publish) {
  return publish ? publish->session : nullptr;
}

}  // extern "C"

namespace kelrelay {

bool KeepAliveAnswerPending(rly_session* session) {
  if (!session)
    return false;
  std::lock_guard<std::mutex> guard(session->lock);
  Connection* connection =
      session->state.load() == RLY_STATE_CONNECTED ? session->current : nullptr;
  return connection && connection->keepAliveWaiting.load();
}

bool PartialFramePending(rly_session* session) {
  if (!session)
    return false;
  std::lock_guard<std::mutex> guard(session->lock);
  Connection* connection =
      session->state.load() == RLY_STATE_CONNECTED ? session->current : nullptr;
  return connection && connection->partialFrame.load();
}

}  // namespace kelrelay
