// The push SDK's inner state: the schema set, the worker loop, the messages and
// handles it hands out, and the logging hook. Not seen by callers (they see
// Relaykit.h, which states the lifetime rules kept here).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

// One message of the SDK with everything inside it (nested messages, texts, the
// bytes of its serializations) on one arena, and the count of those holding it: its
// owner (a publish, a transaction, or the work of the thread that made it) and the
// views that took a reference. At no holds it goes back to the pool, which keeps
// its arena's first block for the next message.
struct Pack {
  static constexpr size_t kBlock = 2048;
  Pack();
  ~Pack();
  alignas(16) char block[kBlock];
  pb::Arena arena;
  std::atomic<int> holds{0};
  pb::Message* message = nullptr;  // the root, on `arena`
  // The last serialization of each message of the pack that was serialized.
  std::deque<std::pair<const pb::Message*, std::string>> serialized;
};

// One TCP connection of a session, from the first connect attempt to its end. Its
// reader thread opens it and reads frames; the worker writes. Lives as long as its
// session.
struct Connection {
  std::mutex lock;  // fd, writes, shutdown
  int fd = -1;
  std::atomic<bool> cancel{false};
  std::thread reader;   // joined on the worker (or at unload)
  bool joined = false;  // worker only
  // Liveness, on the host clock: the reader notes when bytes last came and whether
  // a frame is still incomplete, and takes the answers to keep-alives itself; a
  // keep-alive waits for its answer from when it was sent. The worker's watchdog
  // reads them while the session is connected.
  std::atomic<uint32_t> progressTick{0};
  std::atomic<bool> partialFrame{false};
  std::atomic<bool> keepAliveWaiting{false};
  std::atomic<uint32_t> keepAliveTick{0};
  std::mutex progressLock;  // progressCount's changes, for the watchdog's wait
  std::condition_variable progressed;
  uint64_t progressCount = 0;            // reads that brought bytes, and keep-alive answers
  kel::KelRunnable* watchdog = nullptr;  // worker only

  // The reader saw bytes (`partial`: a frame is still incomplete).
  void NoteProgress(uint32_t tick, bool partial);
  void NoteKeepAliveAnswer();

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
  uint32_t timeoutMs = 0;        // a transaction's: packetTimeoutSeconds x packetRetryChance
  uint32_t packetTimeoutMs = 0;  // the link's: packetTimeoutSeconds

  std::atomic<int> state{RLY_STATE_NEW};
  std::mutex lock;  // state changes, callbacks, current connection, open transactions
  rly_state_callback onState = nullptr;
  rly_disconnect_callback onDisconnect = nullptr;
  rly_publish_callback onPublish = nullptr;
  relaykit::Connection* current = nullptr;
  std::vector<std::unique_ptr<relaykit::Connection>> connections;

  // Under `lock`: the open transactions by wire id.
  std::map<uint32_t, rly_tx*> open;
  uint32_t nextWireId = 1;
};

// A transaction lives from rly_tx_new until its answer callback returned (or unload,
// when it was never started).
struct rly_tx {
  rly_session* session = nullptr;
  rly_schema* schema = nullptr;
  relaykit::Pack* request = nullptr;  // until its frame is written
  std::atomic<relaykit::Pack*> answer{nullptr};
  std::atomic<rly_tx_callback> callback{nullptr};
  std::atomic<bool> begun{false};
  // Set when it is opened, under the session's lock (on the starting thread); then the
  // worker's.
  uint32_t wireId = 0;
  uint32_t startTick = 0;
  kel::KelRunnable* timer = nullptr;
  relaykit::Connection* connection = nullptr;
  bool answered = false;  // worker only
};

// A publish lives while its callback runs.
struct rly_publish {
  rly_session* session = nullptr;
  std::string bytes;
  google::protobuf::Message* message = nullptr;  // null when the bytes are no ServerPublish
  relaykit::Pack* pack = nullptr;                // the message's, held for the callback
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

  // Messages. A pack taken is held once, by the taker; null when the schema is
  // unknown (New) or the bytes are no such message (Parse).
  Pack* NewPack(std::string_view schema);
  Pack* ParsePack(std::string_view schema, const char* data, size_t length);
  void Hold(Pack* pack);
  void Drop(Pack* pack);
  // The pack a message (or a message inside one) lives in, or null.
  Pack* PackOf(const pb::Message* message);
  // Holds a new pack for the calling thread's current work (see Relaykit.h).
  void HoldForThisWork(Pack* pack);
  // Drops what the calling thread's finished work held.
  void EndThisWork();

  // Handles. Schemas and sessions are kept until unload; a transaction until its
  // answer (Forget), or until unload when it was never started.
  rly_schema* KeepSchema(int kind,
                         const std::string& label,
                         const std::string& request,
                         const std::string& answer);
  rly_session* KeepSession(std::unique_ptr<rly_session> session);
  rly_tx* KeepTx(std::unique_ptr<rly_tx> tx);
  // Frees an answered transaction and its messages.
  void Forget(rly_tx* tx);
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

  Pack* TakePack();
  void Recycle(Pack* pack);

  std::mutex handles_;
  std::vector<std::unique_ptr<rly_schema>> schemaHandles_;
  std::vector<std::unique_ptr<rly_session>> sessions_;
  std::unordered_map<rly_tx*, std::unique_ptr<rly_tx>> txs_;

  // Every pack made (in use or free) by its arena, and the free ones.
  mutable std::mutex packLock_;
  std::unordered_map<const pb::Arena*, std::unique_ptr<Pack>> packs_;
  std::vector<Pack*> freePacks_;
};

// Sets the calling thread's last error text.
void SetLastError(const std::string& text);

}  // namespace relaykit
