#include "platform/relaykit/Sdk.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace relaykit {

namespace {
thread_local std::string t_lastError;
}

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

Sdk::Sdk() = default;

Sdk& Sdk::Get() {
  static Sdk sdk;
  return sdk;
}

Sdk::~Sdk() {
  // Unload: stop every connection and the worker, then free every handle. Messages
  // go before the schema set whose prototypes they were made from.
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
  publishes_.clear();
  txs_.clear();
  serialized_.clear();
  messages_.clear();
  schemaHandles_.clear();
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

pb::Message* Sdk::Keep(std::unique_ptr<pb::Message> message) {
  pb::Message* raw = message.get();
  if (raw) {
    std::lock_guard<std::mutex> guard(handles_);
    messages_.push_back(std::move(message));
  }
  return raw;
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
  std::lock_guard<std::mutex> guard(handles_);
  txs_.push_back(std::move(tx));
  return txs_.back().get();
}

rly_publish* Sdk::KeepPublish(std::unique_ptr<rly_publish> publish) {
  std::lock_guard<std::mutex> guard(handles_);
  publishes_.push_back(std::move(publish));
  return publishes_.back().get();
}

std::string& Sdk::SerializeBuffer(const pb::Message* message) {
  std::lock_guard<std::mutex> guard(handles_);
  return serialized_[message];  // node-based: the reference stays valid
}

}  // namespace relaykit
