// The push SDK's inner state: the schema set, the worker loop, every handle it
// handed out, and the logging hook. Not seen by callers (they see Relaykit.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/host/runtime/MessageLoop.h"
#include "platform/relaykit/common/SchemaSet.h"
#include "relaykit/Relaykit.h"

namespace kel {
class KelRunnable;
}

struct rly_schema {
  int kind = 0;
  std::string label;
  std::string request;
  std::string answer;
};

namespace relaykit {

namespace pb = google::protobuf;

inline pb::Message* Msg(rly_proto* handle) {
  return reinterpret_cast<pb::Message*>(handle);
}
inline rly_proto* Handle(pb::Message* message) {
  return reinterpret_cast<rly_proto*>(message);
}

// One TCP connection of a session, from the first connect attempt to its end. Its
// reader thread opens it and reads frames; the worker writes. Lives as long as its
// session.
struct Connection {
  std::mutex lock;  // fd, writes, shutdown
  int fd = -1;
  std::atomic<bool> cancel{false};
  std::thread reader;   // joined on the worker (or at unload)
  bool joined = false;  // worker only

  // Sends a whole frame; false when the connection is gone or stalls.
  bool Send(const std::string& bytes);
  // Stops the connection: the reader's read or connect attempt ends.
  void Shut();
  ~Connection();
};

}  // namespace relaykit

struct rly_tx;

struct rly_session {
  uint32_t id = 0;
  // The configuration, as given.
  std::string configBytes;
  std::string host;
  int port = 0;
  bool tunnel = false;
  std::string proxyHost;
  int proxyPort = 0;
  uint32_t timeoutMs = 0;

  std::atomic<int> state{RLY_STATE_NEW};
  std::mutex lock;  // state changes, callbacks, current connection
  rly_state_callback onState = nullptr;
  rly_disconnect_callback onDisconnect = nullptr;
  rly_publish_callback onPublish = nullptr;
  relaykit::Connection* current = nullptr;
  std::vector<std::unique_ptr<relaykit::Connection>> connections;

  // Worker only: the open transactions by wire id.
  std::map<uint32_t, rly_tx*> open;
  uint32_t nextWireId = 1;
};

struct rly_tx {
  rly_session* session = nullptr;
  rly_schema* schema = nullptr;
  google::protobuf::Message* request = nullptr;
  std::atomic<google::protobuf::Message*> answer{nullptr};
  std::atomic<rly_tx_callback> callback{nullptr};
  std::atomic<bool> begun{false};
  // Worker only.
  uint32_t wireId = 0;
  uint32_t startTick = 0;
  kel::KelRunnable* timer = nullptr;
  relaykit::Connection* connection = nullptr;
  bool answered = false;
};

struct rly_publish {
  rly_session* session = nullptr;
  std::string bytes;
  google::protobuf::Message* message = nullptr;
};

namespace relaykit {

class Sdk {
 public:
  static Sdk& Get();
  ~Sdk();

  // Schemas.
  int Register(const std::string& path);
  bool HasSchemas();
  const SchemaSet& Schemas() { return schemas_; }

  int Init(int mode, rly_log_callback log);
  bool Prepared();
  // Starts the worker once; false when the SDK is not prepared.
  bool StartWorker();
  // Runs `task` on the worker; false (nothing runs) when the worker cannot run.
  bool Post(std::function<void()> task);
  kelhost::MessageLoop* Worker();
  bool OnWorker();

  void Log(int level, const std::string& text);

  // Handles: kept until unload.
  pb::Message* Keep(std::unique_ptr<pb::Message> message);
  rly_schema* KeepSchema(int kind,
                         const std::string& label,
                         const std::string& request,
                         const std::string& answer);
  rly_session* KeepSession(std::unique_ptr<rly_session> session);
  rly_tx* KeepTx(std::unique_ptr<rly_tx> tx);
  rly_publish* KeepPublish(std::unique_ptr<rly_publish> publish);
  // The bytes of a message's last serialization.
  std::string& SerializeBuffer(const pb::Message* message);
  uint32_t NextSessionId() { return ++sessionIds_; }

 private:
  Sdk();

  std::mutex lock_;
  SchemaSet schemas_;
  std::string schemaPath_;
  bool prepared_ = false;
  std::atomic<rly_log_callback> log_{nullptr};
  std::unique_ptr<kelhost::MessageLoop> worker_;
  std::atomic<uint32_t> sessionIds_{0};

  std::mutex handles_;
  std::vector<std::unique_ptr<pb::Message>> messages_;
  std::vector<std::unique_ptr<rly_schema>> schemaHandles_;
  std::vector<std::unique_ptr<rly_session>> sessions_;
  std::vector<std::unique_ptr<rly_tx>> txs_;
  std::vector<std::unique_ptr<rly_publish>> publishes_;
  std::unordered_map<const pb::Message*, std::string> serialized_;
};

// Sets the calling thread's last error text.
void SetLastError(const std::string& text);

}  // namespace relaykit
