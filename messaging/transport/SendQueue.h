// SendQueue: the messaging client's ordered send queue.
//
// Guarantees:
//  - messages leave strictly one at a time in the order they were handed over (a
//    recall goes to the front), and at most one publish waits for its answer;
//  - each message has a deadline 60 s after it was handed over, on the host clock;
//  - every accepted message gets exactly one answer through its callback, which
//    the queue then deletes: the server's code (202 and 451 as 200), or -1 when the
//    message cannot go out (its deadline passed while it waited or flew, a
//    transport failure past the deadline, a content that cannot be converted, a
//    publish that cannot start, a change of user, a hand-over after a logout);
//  - a transport failure within the deadline puts the message back at the front;
//  - messages wait while the host does not report the user logged on, and while
//    the push session is not connected (before the first logon, during a logon,
//    after a disconnect); they leave at the next subscription or hand-over.
//
// Threads: everything runs on queue 2; rcs::net::on_publish_response (the SDK's
// worker) posts a copy of each answer there. The deadline scan is a timer of the
// host's message center on queue 2.
//
// Ownership: the queue owns every waiting and flying message and its callback.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "basekit/KelBuffer.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "relaykit/Relaykit.h"
#include "toolkit/IKelMqttCallback.h"

namespace rcs::msg {
class IChatMsgContentData;
}
class ClientSession;

class SendQueue {
 public:
  struct Entry {
    std::unique_ptr<IKelMqttCallback> callback;       // null: nobody to answer
    std::unique_ptr<rcs::msg::SendMessageInfo> info;  // never null while queued
    uint64_t deadline = 0;                            // SendClockMs() value
    std::string uuid;
    std::string peer;
    std::string text;
    std::string contentType;
    std::string extra;
    int32_t kind = 0;
    std::map<std::string, kel::KelBuffer> extensions;
  };
  struct Statistics {
    int32_t total = 0;
    int32_t sent = 0;
    int32_t failed = 0;
    int32_t timedOut = 0;
    int32_t resent = 0;
    std::map<int, int> codes;  // answer code as the server sent it -> count
  };
  // The maker of the chat records that convert display markup to the wire form,
  // by content type (null: cannot convert). Null restores the content factory.
  using ChatContentMaker = rcs::msg::IChatMsgContentData* (*)(const char* contentType);
  static void SetChatContentMaker(ChatContentMaker maker);

  // `session` is the client's session, which outlives the queue's use of it.
  explicit SendQueue(ClientSession& session) : session_(session) {}
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;

  // IKelMqttClient::SendMessageW, HasPendingSend and XmlBodyToContentBuffer.
  bool SendMessageW(KelSendMessageArgs* args, IKelMqttCallback* callback);
  bool HasPendingSend() const { return !inFlight_.empty() || sendFailed_; }
  int XmlBodyToContentBuffer(std::string& body, const std::string& contentType);

  // Sends the front entry (entries that cannot go out are answered -1 and the next
  // one is tried). False, sending nothing, while the user is not logged on or the
  // session is not connected.
  bool QueueSendNextMessage();
  // 0 when the entry's publish went out (the entry then waits in flight), 1 otherwise.
  int SendCacheMessage(Entry& entry);
  // The answer of the publish `tx`.
  void OnMessageSendResult(rly_tx* tx, rcs::msg::SendMessageAck ack);
  // Answers -1 to every entry whose deadline passed, in flight or queued.
  void ScanSendTimeouts();
  int FindQueuedIndex(const char* uuid) const;
  // Removes the first queued entry with the uuid; it gets no answer.
  void RemoveQueued(const char* uuid);
  // Writes the send statistics to the log; -1 when nothing was handed over yet.
  int SaveMsgStatisticsInfo();
  // Answers every queued and in-flight entry -1 (reason `why`) and empties both.
  void FailPendingSends(const char* why);
  // The session is up again: no send counts as failed any more.
  void ClearSendFailure() { sendFailed_ = false; }
  // A successful subscription: starts the deadline scan (once) and the queue.
  void OnSendSubscribed();
  // Starts the deadline scan, once (the first hand-over or subscription).
  void StartSendTimeoutScan();
  Statistics GetSendStatistics() const;
  size_t QueuedSendCount() const { return sendQueue_.size(); }
  size_t InFlightSendCount() const { return inFlight_.size(); }

 private:
  // Milliseconds of the host clock, widened to 64 bits (never wraps).
  uint64_t SendClockMs();
  // Answers the entry (when it has a callback), then deletes callback and message.
  void AnswerEntry(Entry& entry, rcs::msg::SendMessageAck& ack);
  void AnswerFailed(Entry& entry, const std::string& reason, bool withExtra);

  ClientSession& session_;
  std::deque<Entry> sendQueue_;
  std::map<rly_tx*, Entry> inFlight_;
  bool sendFailed_ = false;
  Statistics counts_;
  bool timeoutScannerStarted_ = false;
  uint32_t lastTick_ = 0;
  uint64_t tickEpoch_ = 0;
};

// A receiver in the form the server expects: a URI whose user id is the user's
// mobile number (their last 8 characters agree) goes out as "tel:" and the number.
bool NormalizeReceiverUri(const char* receiver, std::string& out);

namespace rcs::net {
// The answer of a publish, on the SDK's worker: a copy goes to queue 2.
void on_publish_response(rly_tx* tx);
}  // namespace rcs::net
