// kelpush::PushService: the push service the push SDK talks to, on 127.0.0.1
// with a port the system chooses. A test embeds it; the pushservice program runs
// it for the host program's session.
//
// It answers logon (connect) and subscription requests, and any other request
// (publishes, reports), by script (a client publish it takes is also delivered to
// the live sessions of its receivers, see Delivery): per attempt, in the order the requests
// arrive over all connections, an answer code, reason, session id, a delay on
// the host clock, silence (no answer ever) or a dropped connection. Past the end
// of a script it answers code 200. It answers every keep-alive (unless told not to). It records
// every connection's session configuration, every logon request, subscription, publish, report and
// keep-alive, and can send a server publish (built from fields or given as raw
// bytes), a disconnect notice, or drop a connection.
//
// Threads: every member is safe from any thread. The service runs an accept
// thread, one reader thread per connection and one message loop (of the host
// runtime) that answers, so delays follow the host's manual clock in tests.
// Records are copies; Wait* calls block the caller (never a loop thread) until
// the condition holds or a real-time limit passes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelpush {

// How the service answers one request.
struct Answer {
  int code = 200;
  bool withReason = false;  // "reason" is written only when set
  std::string reason;
  std::string sessionId;  // logon answers only; empty: a generated id
  uint32_t delayMs = 0;   // host clock
  bool silent = false;    // never answered
  bool drop = false;      // the connection is dropped instead
  bool raw = false;       // `rawAnswer` is sent as the answer's bytes (malformed answers)
  std::string rawAnswer;
};

struct SessionConfig {
  int connection = 0;
  std::string mqttHost;
  int mqttPort = 0;
  int keepAliveSeconds = -1;  // -1: absent
  int autoKeepAlive = -1;
  int packetRetryChance = -1;
  int packetTimeoutSeconds = -1;
  bool hasProxy = false;
  std::string proxyType;
  std::string proxyHost;
  int proxyPort = 0;
};

struct ConnectRequest {
  int connection = 0;
  bool hasUserId = false;
  int64_t userId = 0;
  std::string epid;
  std::string token;
};

struct Subscription {
  int connection = 0;
  std::vector<std::string> topics;
};

// Any other request: its schema name, bytes, and a text form of its fields.
struct Request {
  int connection = 0;
  std::string schema;
  std::string bytes;
  std::string text;
};

// A client publish the service took (answered 200, 202 or 451) and delivered as a
// server publish ("SF", one message, the publish's content) to a live connection
// of a receiver's user: the user named by the "uid" of a receiver URI, or by its
// telephone number for users whose id is their mobile number, as the connection
// logged on (a logon answered 200). The sending connection gets no copy.
struct Delivery {
  int connection = 0;
  int64_t userId = 0;
  int64_t msgId = 0;
  std::string toUri;
};

// A server publish built from fields.
struct PublishedMessage {
  int64_t msgId = 0;
  int64_t time = 0;
  int messageType = 1;
  int direction = 0;
  std::string peerUri;
  std::string uuid;
  std::string fromUri;
  std::string contentType;
  std::string contentBuffer;
};

// A conversation summary of a server publish.
struct PublishedDialog {
  std::string peerUri;
  int undeliveredCount = 0;
  int readableCount = 0;
  int64_t lastMsgId = 0;
  std::string lastReadableMsgSummary;
};

struct PublishSpec {
  std::string topic;
  int64_t lastMsgId = 0;
  int64_t beginMsgId = 0;
  std::vector<PublishedMessage> messages;
  std::vector<PublishedDialog> dialogs;
  int msgCount = -1;  // "msgCount"; -1: the number of messages
};

class PushService {
 public:
  struct Options {
    // The schema file; empty: net/scripts.bundle/rly_contents.pb beside the executable.
    std::string schemaFile;
    uint16_t port = 0;  // 0: chosen by the system
  };

  PushService();
  ~PushService();  // stops
  PushService(const PushService&) = delete;
  PushService& operator=(const PushService&) = delete;

  // Starts listening, with no records and no scripts (also after a Stop).
  bool Start(const Options& options, std::string* error);
  void Stop();
  uint16_t Port() const;

  // Scripts, replacing earlier ones and starting again at their first entry.
  void ScriptConnect(std::vector<Answer> answers);
  void ScriptSubscribe(std::vector<Answer> answers);
  // For requests of one schema ("ClientPublishMessage", "ClientPublishReport", ...).
  void ScriptRequests(const std::string& schema, std::vector<Answer> answers);
  // Whether keep-alives are answered (they are, from each Start on).
  void AnswerKeepAlives(bool answer);

  // Records.
  std::vector<SessionConfig> Configurations() const;
  std::vector<ConnectRequest> ConnectRequests() const;
  std::vector<Subscription> Subscriptions() const;
  std::vector<Request> Requests(const std::string& schema) const;
  int KeepAlives(int connection = 0) const;  // 0: all connections
  std::vector<Delivery> Deliveries() const;
  // Connections that said goodbye (the client closed its session).
  int Goodbyes() const;
  // The newest connection that is still open (0: none).
  int LiveConnection() const;
  // Forgets the records of requests, subscriptions and deliveries so far (a long run
  // that reads none of them keeps its memory flat).
  void ClearRecords();
  // Waits until `condition` (asked under no lock of the service) holds; false after `ms`.
  bool WaitFor(const std::function<bool()>& condition, int ms = 5000) const;

  // Injection into a live connection (0: the newest live one). False when it is gone.
  bool InjectPublish(const std::string& bytes, int connection = 0);
  bool InjectPublish(const PublishSpec& fields, int connection = 0);
  // `reason` null: a notice without a reason. `data` is the data block as it is sent.
  bool InjectDisconnect(const char* reason, const std::string& data, int connection = 0);
  // A "Disconnect" {action, code} data block.
  std::string DisconnectData(int action, int code) const;
  bool DropConnection(int connection = 0);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// An HTTP CONNECT proxy on 127.0.0.1 for tests: it opens tunnels to loopback
// targets, or refuses every CONNECT with the status it is given. It records the
// request line of every CONNECT.
class TunnelProxy {
 public:
  TunnelProxy();
  ~TunnelProxy();
  TunnelProxy(const TunnelProxy&) = delete;
  TunnelProxy& operator=(const TunnelProxy&) = delete;

  // `refuseStatus` 0 accepts; else e.g. 403 or 407 refuses.
  bool Start(int refuseStatus, std::string* error);
  void Stop();
  uint16_t Port() const;
  std::vector<std::string> ConnectLines() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace kelpush
