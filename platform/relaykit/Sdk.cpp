#include "platform/relaykit/Sdk.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/relaykit/ProtobufLog.h"

namespace relaykit {

namespace {
thread_local std::string t_lastError;

// Free packs kept for reuse; more go back to the heap. A publish callback holds one
// pack per message it reads until it returns, so the list covers a large publish
// (1 600 messages and more): below that, each message of the next publish would build
// and index a pack again. At most about 5 MB stay kept (blocks beyond a pack's own are
// freed when it is recycled).
constexpr size_t kFreePacks = 2048;

// The packs held for the calling thread's current work (see Relaykit.h). The
// pointer is trivially destructible, so asking for it costs threads that never
// made a message nothing.
struct ThreadWork {
  std::vector<Pack*> packs;
  ~ThreadWork();
};
thread_local ThreadWork* t_work = nullptr;
std::atomic<bool> g_sdkAlive{false};

ThreadWork& Work() {
  thread_local ThreadWork work;
  t_work = &work;
  return work;
}

ThreadWork::~ThreadWork() {
  t_work = nullptr;
  if (g_sdkAlive.load()) {
    for (Pack* pack : packs)
      Sdk::Get().Drop(pack);
  }
}

// Called by the host after every finished piece of work of its threads.
void EndWork() {
  if (t_work && !t_work->packs.empty())
    Sdk::Get().EndThisWork();
}

pb::ArenaOptions ArenaOn(char* block, size_t size) {
  pb::ArenaOptions options;
  options.initial_block = block;
  options.initial_block_size = size;
  return options;
}

}  // namespace

Pack::Pack() : arena(ArenaOn(block, kBlock)) {}
Pack::~Pack() = default;

void SetLastError(const std::string& text) {
  t_lastError = text;
}

const char* LastError() {
  return t_lastError.c_str();
}

bool Connection::Send(const std::string& bytes) {
  std::lock_guard<std::mutex> guard(lock);
  if (fd < 0 || cancel.load())
    return false;
  // Without blocking for long while the lock is held: a peer that stops reading for
  // seconds counts as gone.
  size_t done = 0;
  int stalls = 0;
  while (done < bytes.size()) {
    const ssize_t sent =
        send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && stalls++ < 50) {
      pollfd waiter{fd, POLLOUT, 0};
      poll(&waiter, 1, 100);
      continue;
    }
    return false;
  }
  return true;
}

void Connection::NoteProgress(uint32_t tick, bool partial) {
  progressTick.store(tick);
  partialFrame.store(partial);
  {
    std::lock_guard<std::mutex> guard(progressLock);
    ++progressCount;
  }
  progressed.notify_all();
}

void Connection::NoteKeepAliveAnswer() {
  keepAliveWaiting.store(false);
  {
    std::lock_guard<std::mutex> guard(progressLock);
    ++progressCount;
  }
  progressed.notify_all();
}

void Connection::Shut() {
  cancel.store(true);
  std::lock_guard<std::mutex> guard(lock);
  if (fd >= 0)
    shutdown(fd, SHUT_RDWR);
}

Connection::~Connection() {
  Shut();
  if (reader.joinable())
    reader.join();
  if (fd >= 0)
    close(fd);
}

Sdk::Sdk() {
  RouteProtobufLog();
  g_sdkAlive.store(true);
  kelhost::SetWorkEndHook(EndWork);
}

Sdk& Sdk::Get() {
  static Sdk sdk;
  return sdk;
}

Sdk::~Sdk() {
  // Unload: stop every connection and the worker, then free every handle. Messages
  // go before the schema set whose prototypes they were made from.
  kelhost::SetWorkEndHook(nullptr);
  g_sdkAlive.store(false);
  std::vector<std::unique_ptr<rly_session>> sessions;
  {
    std::lock_guard<std::mutex> guard(handles_);
    sessions.swap(sessions_);
  }
  for (auto& session : sessions) {
    std::lock_guard<std::mutex> guard(session->lock);
    for (auto& connection : session->connections)
      connection->Shut();
  }
  if (worker_)
    worker_->Stop();
  sessions.clear();  // joins the readers
  worker_.reset();
  txs_.clear();
  freePacks_.clear();
  packs_.clear();
  schemaHandles_.clear();
  UnrouteProtobufLog();
}

int Sdk::Register(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  if (schemas_.Loaded()) {
    if (path == schemaPath_)
      return 0;
    SetLastError("a schema file is registered already");
    return -1;
  }
  std::string error;
  if (!schemas_.Load(path, &error)) {
    SetLastError("cannot register the schema file: " + error);
    return -1;
  }
  schemaPath_ = path;
  return 0;
}

bool Sdk::HasSchemas() {
  std::lock_guard<std::mutex> guard(lock_);
  return schemas_.Loaded();
}

int Sdk::Init(int mode, rly_log_callback log) {
  std::lock_guard<std::mutex> guard(lock_);
  if (mode != 1) {
    SetLastError("unknown SDK mode " + std::to_string(mode));
    return -1;
  }
  if (!schemas_.Loaded()) {
    SetLastError("no schema file is registered");
    return -2;
  }
  log_.store(log);
  prepared_ = true;
  return 0;
}

bool Sdk::Prepared() {
  std::lock_guard<std::mutex> guard(lock_);
  return prepared_;
}

bool Sdk::StartWorker() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!prepared_) {
    SetLastError("the SDK is not initialised");
    return false;
  }
  if (!worker_) {
    worker_ = std::make_unique<kelhost::MessageLoop>("relaykit");
    worker_->Start();
  }
  return worker_->IsRunning();
}

bool Sdk::Post(std::function<void()> task) {
  if (!StartWorker())
    return false;
  kelhost::MessageLoop* worker = Worker();
  return worker && worker->Post(kelhost::Task{std::move(task), nullptr});
}

kelhost::MessageLoop* Sdk::Worker() {
  std::lock_guard<std::mutex> guard(lock_);
  return worker_.get();
}

bool Sdk::OnWorker() {
  kelhost::MessageLoop* worker = Worker();
  return worker && worker->IsCurrent();
}

void Sdk::Log(int level, const std::string& text) {
  if (rly_log_callback log = log_.load())
    log(level, text.c_str());
}

Pack* Sdk::TakePack() {
  Pack* pack = nullptr;
  {
    std::lock_guard<std::mutex> guard(packLock_);
    if (!freePacks_.empty()) {
      pack = freePacks_.back();
      freePacks_.pop_back();
    }
  }
  if (!pack) {
    auto made = std::make_unique<Pack>();
    pack = made.get();
    std::lock_guard<std::mutex> guard(packLock_);
    packs_.emplace(&pack->arena, std::move(made));
  }
  pack->holds.store(1);
  return pack;
}

void Sdk::Recycle(Pack* pack) {
  pack->message = nullptr;
  pack->serialized.clear();
  pack->arena.Reset();
  std::lock_guard<std::mutex> guard(packLock_);
  if (freePacks_.size() < kFreePacks)
    freePacks_.push_back(pack);
  else
    packs_.erase(&pack->arena);
}

Pack* Sdk::NewPack(std::string_view schema) {
  const pb::Message* prototype = schemas_.Prototype(schema);
  if (!prototype)
    return nullptr;
  Pack* pack = TakePack();
  pack->message = prototype->New(&pack->arena);
  return pack;
}

Pack* Sdk::ParsePack(std::string_view schema, const char* data, size_t length) {
  const pb::Message* prototype = schemas_.Prototype(schema);
  if (!prototype || !data || length == 0 || length > static_cast<size_t>(INT32_MAX))
    return nullptr;
  Pack* pack = TakePack();
  pack->message = prototype->New(&pack->arena);
  // Unknown fields are kept, not read (see SchemaSet::Parse).
  if (!pack->message->ParseFromArray(data, static_cast<int>(length))) {
    Recycle(pack);
    return nullptr;
  }
  return pack;
}

void Sdk::Hold(Pack* pack) {
  if (pack)
    pack->holds.fetch_add(1);
}

void Sdk::Drop(Pack* pack) {
  if (pack && pack->holds.fetch_sub(1) == 1)
    Recycle(pack);
}

Pack* Sdk::PackOf(const pb::Message* message) {
  const pb::Arena* arena = message ? message->GetArena() : nullptr;
  if (!arena)
    return nullptr;
  std::lock_guard<std::mutex> guard(packLock_);
  auto found = packs_.find(arena);
  return found == packs_.end() ? nullptr : found->second.get();
}

void Sdk::HoldForThisWork(Pack* pack) {
  Work().packs.push_back(pack);
}

void Sdk::EndThisWork() {
  std::vector<Pack*> packs;
  packs.swap(Work().packs);
  for (Pack* pack : packs)
    Drop(pack);
}

rly_schema* Sdk::KeepSchema(int kind,
                            const std::string& label,
                            const std::string& request,
                            const std::string& answer) {
  std::lock_guard<std::mutex> guard(handles_);
  for (auto& schema : schemaHandles_) {
    if (schema->kind == kind) {
      if (schema->label == label && schema->request == request && schema->answer == answer)
        return schema.get();
      SetLastError("transaction kind " + std::to_string(kind) + " has other schemas");
      return nullptr;
    }
  }
  auto schema = std::make_unique<rly_schema>();
  schema->kind = kind;
  schema->label = label;
  schema->request = request;
  schema->answer = answer;
  schemaHandles_.push_back(std::move(schema));
  return schemaHandles_.back().get();
}

rly_session* Sdk::KeepSession(std::unique_ptr<rly_session> session) {
  std::lock_guard<std::mutex> guard(handles_);
  sessions_.push_back(std::move(session));
  return sessions_.back().get();
}

rly_tx* Sdk::KeepTx(std::unique_ptr<rly_tx> tx) {
  rly_tx* raw = tx.get();
  std::lock_guard<std::mutex> guard(handles_);
  txs_.emplace(raw, std::move(tx));
  return raw;
}

void Sdk::Forget(rly_tx* tx) {
  std::unique_ptr<rly_tx> gone;
  {
    std::lock_guard<std::mutex> guard(handles_);
    auto found = txs_.find(tx);
    if (found == txs_.end())
      return;
    gone = std::move(found->second);
    txs_.erase(found);
  }
  Drop(gone->request);
  Drop(gone->answer.load());
}

}  // namespace relaykit
