// The receive path from the push SDK: the publish and report callbacks, the
// builders that turn the SDK's messages into records and summaries, the filter of
// message ids already received, and the receive statistics.
//
// Threads: the callbacks run on the push SDK's worker; the builders run there, on
// the offline fetch's threads and on queue 2 (cache loads). Records and summaries
// are complete before they are posted to queue 2 and are not touched afterwards by
// the thread that built them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/KelRunnable.h"
#include "messaging/transport/public/RecvMessageInfo.h"
#include "relaykit/Relaykit.h"

namespace rcs::net {

// The answer to a report: only logged.
void on_report_sent(rly_tx* tx);
// A server publish (on the SDK's worker): its records go to queue 2 in one batch,
// its dialogs as summaries; reports and statistics follow.
void on_message_received(rly_publish* publish);
// A disconnect notice (on the SDK's worker): a lost session goes to the client's
// session on queue 2; a notice of any other action goes to the handler of the
// content type "Callback/Disconnect" as a record.
void on_disconnect_callback(rly_session* session, const rly_disconnect_notice* notice);

// A new record from one "messages" element, or null: for a null message, a message id
// already received under `topic` (a null topic filters nothing), or a message
// without content. The id counts as received from then on. The caller owns the record.
rcs::msg::RecvMessageInfo* parse_notify_message(const char* topic, rly_proto* message);
// Fills the record's content from a content message and parses its buffer; false
// for a null record or when the content carries no buffer.
bool parse_message_content(rly_proto* content, rcs::msg::RecvMessageInfo* record);
// Gives a record of an unknown content type the tip text record (message types 1
// to 3); false for other types and for a record without content.
bool handle_unknown_msgcontent(rcs::msg::RecvMessageInfo* record);
// Posts the summary of one "dialogs" element to the client; false when it has no peer.
bool parse_notify_dialogs(const char* topic, rly_proto* dialog);

// The process-wide filter of message ids, per topic; safe from any thread. Each
// topic keeps the kReceivedIdWindow ids marked last, and at most kReceivedIdTopics
// topics are kept (the one used longest ago goes first), so its memory is bounded.
constexpr size_t kReceivedIdWindow = 8192;
constexpr size_t kReceivedIdTopics = 16;
bool is_msg_received(const char* topic, int64_t msgId);
// False for a null topic (nothing is kept), else true.
bool mark_msg_received(const char* topic, int64_t msgId);
// The ids the filter holds over all topics.
size_t received_id_count();
// Empties the filter: the ids belong to the client that saw them, and a new client
// (KelRCSClient::Renew) starts without them.
void forget_received_ids();

// Reports the last received message id of an "SF" topic (any letter case) to the
// server; true when sent or when the topic needs none; false for a null topic, while
// the host quits, or when no report could be started.
bool send_report(const char* topic, int64_t receivedMsgId);

}  // namespace rcs::net

// The receive statistics shared by the publish path and the offline fetch; safe
// from any thread.
class ReceiveStatistics {
 public:
  static ReceiveStatistics& Instance();

  // Messages received in publishes.
  void AddOnlineMessages(int count) { online_ += count; }
  int64_t onlineMessageCount() const { return online_.load(); }
  // "msgCount" of publishes that carried dialogs, and the tick of the last of them.
  void AddDialogPublish(int msgCount, uint32_t tick) {
    total_ += msgCount;
    fetchStartTick_ = tick;
  }
  int64_t totalMessageCount() const { return total_.load(); }
  uint32_t fetchStartTick() const { return fetchStartTick_.load(); }
  // Sets all three back to 0 (when a fetch round has been reported).
  void Reset() {
    online_ = 0;
    total_ = 0;
    fetchStartTick_ = 0;
  }

 private:
  std::atomic<int64_t> online_{0};
  std::atomic<int64_t> total_{0};
  std::atomic<uint32_t> fetchStartTick_{0};
};

// Dispatches one record on queue 2 (KelRCSClient::DispatchMsg). Owns the record
// until it runs; a runnable deleted unrun frees it.
class DispatchMsgRunnable : public kel::KelRunnable {
 public:
  DispatchMsgRunnable(int msgType, std::string contentType, rcs::msg::RecvMessageInfo* record)
      : msgType_(msgType), contentType_(std::move(contentType)), record_(record) {}
  ~DispatchMsgRunnable() override;
  void OnRunning() override;

 private:
  int msgType_;
  std::string contentType_;
  rcs::msg::RecvMessageInfo* record_;
};
