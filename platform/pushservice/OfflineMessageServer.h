// kelpush::OfflineMessageServer: the offline-message HTTP service of the push
// service, on 127.0.0.1 with a port the system chooses. A test (or the host
// program's session) holds messages per user, topic and conversation; the
// service answers
//  - GET "/messages-offline/<userId>/PC/<topic>?count=N&forward=F&encoding=protobuf
//    &exts=...[&peer=P]" with 200 and a serialized "GetMessagesResult" {code 200,
//    hasMore, lastMsgId, messages}: the first N held messages of the topic (of the
//    conversation P when given), the oldest first when F is 1 (the newest first
//    otherwise); hasMore is 1 when more are held; lastMsgId is the highest id of
//    the page (0 for an empty page). Messages stay held until deleted.
//  - DELETE "/messages-offline/<userId>/PC/<topic>?id=1,2,3" with 200, removing the
//    held messages of the topic with those ids.
// A bad query (count not 1 to 1000, encoding not "protobuf", an id that is no
// number) is answered 400; another path 404. When a logon header line is set, a
// request without that exact header (name in any case) is answered 401.
//
// The peer a client sends has its blanks dropped (and is percent-encoded): a held
// conversation matches when its URI without white space equals the decoded peer.
//
// Scripts (per method, in arrival order; past their end requests are served):
// an answer may replace the status and body (a failure, a garbage body) and may
// wait on the host clock before answering.
//
// Threads: every member is safe from any thread. Requests are served on the HTTP
// server's threads; delays run as timers of a message loop of the host runtime, so
// they follow the host's manual clock in tests. A delayed answer's timer is set
// before its request shows in the records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelpush {

// The fields of one "ServerMessage" held for a user.
struct OfflineMessage {
  int64_t msgId = 0;
  bool withMsgId = true;  // false: "msgId" absent
  int64_t ownerId = 0;
  int64_t time = 0;  // 100 ns units since 1970
  int direction = 0;
  int messageType = 1;
  int options = 0;
  std::string peerUri;      // the conversation
  bool withContent = true;  // false: "content" absent
  std::string uuid;
  std::string fromUri;
  std::string fromEpid;
  std::string contentType = "text/plain";
  std::string summary;
  std::string fromNickname;
  std::string contentBuffer;
};

// A "GetMessagesResult" built by hand (for scripted bodies).
struct OfflinePage {
  bool withCode = true;
  int32_t code = 200;
  bool withHasMore = true;
  int32_t hasMore = 0;
  bool withLastMsgId = true;
  int64_t lastMsgId = 0;
  std::vector<OfflineMessage> messages;
};

// One scripted answer.
struct OfflineAnswer {
  int status = 0;        // 0: served from the held messages; else this status with `body`
  std::string body;      // with a status: sent as it is
  uint32_t delayMs = 0;  // host clock, before answering
};

// One request as it arrived.
struct OfflineRequest {
  std::string method;
  std::string target;  // path and query as sent, not decoded
  std::string path;    // decoded
  std::string query;   // after "?", not decoded
  std::vector<std::pair<std::string, std::string>> headers;
  int status = 0;  // the status it is answered with

  // The first value of a header (name in any case); empty when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

class OfflineMessageServer {
 public:
  struct Options {
    // The schema file; empty: net/scripts.bundle/rly_contents.pb beside the executable.
    std::string schemaFile;
  };

  OfflineMessageServer();
  ~OfflineMessageServer();  // stops
  OfflineMessageServer(const OfflineMessageServer&) = delete;
  OfflineMessageServer& operator=(const OfflineMessageServer&) = delete;

  // Starts listening with no messages, scripts or records. False with a reason
  // when the schema file cannot be loaded or no port can be had.
  bool Start(const Options& options, std::string* error);
  // Answers held requests at once and stops. Safe to call twice.
  void Stop();
  int Port() const;
  // "http://127.0.0.1:<port>": the base address the fetcher continues.
  std::string BaseUrl() const;

  // The logon header line ("Name: value") every request must carry; empty: none checked.
  void SetLogonHeader(const std::string& line);
  // Holds a message for the user under the topic.
  void Hold(const std::string& userId, const std::string& topic, const OfflineMessage& message);
  // The ids of the messages still held for the user under the topic, in holding order.
  std::vector<int64_t> HeldIds(const std::string& userId, const std::string& topic) const;

  void ScriptFetch(std::vector<OfflineAnswer> answers);
  void ScriptDelete(std::vector<OfflineAnswer> answers);

  std::vector<OfflineRequest> Requests() const;
  // Waits until at least `count` requests arrived; false after `ms` of real time.
  bool WaitForRequests(size_t count, int ms = 10000) const;

  // The serialized "GetMessagesResult" of a page.
  std::string PageBytes(const OfflinePage& page) const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace kelpush
