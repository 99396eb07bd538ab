// KelRCSClient: the messaging client, component 3 of the host. It starts the
// push SDK, logs the user on to the push service (logon modes with proxy
// fall-back), subscribes, keeps the session alive and closes it.
//
// It also receives: server publishes are read on the SDK's worker, turned into
// records and posted to queue 2, where the dispatcher hands each record to the
// handler registered for its message type or content type, parks what finds no
// handler until one registers, and computes conversation summaries.
//
// Threads: the host calls every IKelMqttClient operation on queue 2; the push
// SDK's answers and callbacks arrive on the SDK's worker and are posted to
// queue 2 as runnables that call the process's client when they run; the
// keep-alive timer runs on queue 2. So the session state below changes on
// queue 2 only, except `exiting_` and `session_`, which the SDK's worker reads.
//
// Dispatcher guarantees:
//  - handler registrations may come on any thread; the registry, the parked
//    records and the summaries are guarded by one recursive lock of the client,
//    held across each registration's hand-over of parked records and across each
//    dispatch, so a handler is never called twice at once and sees records in
//    arrival order. A registration hands the parked records over on its own
//    thread before it returns.
//  - a record reaches a handler at most once through the dispatcher; a record
//    parked under its message type and its content type reaches each of the two
//    handlers once when they register.
//  - reference counts: a dispatched record is freed when its handler call
//    returns (unless the handler raised refCount); a parked record holds one
//    reference for each parking list it sits in and is freed when it has left
//    both and no handler keeps it.
//  - a change of user drops the parked records, the pending summaries and the
//    fetch-related lists, so a new user never receives the previous user's messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "messaging/transport/public/IKelMqttCallback.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/MsgHandler.h"
#include "messaging/transport/public/RecvMessageInfo.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "relaykit/Relaykit.h"

namespace kel {
class KelRunnable;
}
namespace rcs::msg {
class IChatMsgContentData;
}

// The connect answer, copied off the SDK's worker.
struct KelConnectAck {
  int32_t code = 0;
  std::string reason;
  std::string link;
  std::string description;
  std::string redirectServer;
  std::string sessionId;
};

// The name of a push SDK session state ("unknown state" for others); static text.
const char* GetMqttStateName(int state);

class KelRCSClient final : public IKelComponentBaseImpl<IKelMqttClient> {
 public:
  // The process's client, created (and the SDK started) on first use.
  static KelRCSClient& Instance();
  // Puts a new client, as constructed, in place of the process's one, after closing
  // the old one's session (a host that starts again; tests). The old object stays
  // allocated until the library unloads, so late SDK callbacks never touch freed memory.
  static void Renew();

  // IKelComponentBase: both stops log out (and answer 0); the rest answer as
  // IKelComponentBaseImpl does.
  int OnShutdown(int reason) override;
  int OnStop() override;

  // IKelMqttClient.
  int Connect(KelLogonConnectArgs* args, void (*listener)(int, const char*)) override;
  int ProbeConnect(void (*callback)(int, const char*)) override;
  int CancelConnect(void (*callback)(int)) override;
  int AddStateListener(void (*listener)(const int*)) override;
  int AddContentTypeHandler(const char* contentType, MsgHandler* handler) override;
  int AddMsgTypeHandler(int type, MsgHandler* handler) override;
  int AddDialogSummaryHandler(int kind, MsgHandler* handler) override;
  int AddMsgBatchListener(MsgHandler* listener) override;
  bool SendMessageW(KelSendMessageArgs* args, IKelMqttCallback* callback) override;
  bool IsConnected() override;
  bool HasPendingSend() override;
  int Logout() override;
  int GetState() override;
  const char* GetStateName() override;
  void CloseSession() override;
  void ClearRecvedMsgCache(int64_t id) override;
  void SetToken(const char* token) override;
  void CreateProtobufParser(IMqttPbParser** out,
                            const char* schema,
                            const char* buf,
                            int len) override;
  int XmlBodyToContentBuffer(std::string& body, const std::string& contentType) override;

  bool InitSdk();
  // The answer of `session`'s connect, subscribe or disconnect (queue 2). Answers of
  // a session the client no longer holds are logged and ignored.
  void OnConnectRsp(rly_session* session, const KelConnectAck& ack);
  void OnSubscribeRsp(rly_session* session, int code, const kel::KelString& reason);
  void OnSessionDisconnected(rly_session* session, const kel::KelString& reason);
  void OnDisconnected(const kel::KelString& reason);
  int KeepAlive();

  // Offline fetch requests for what server publishes announced (queue 2): the whole
  // topic, or each announced conversation (ordered by DialogSummaryOrder first
  // when `sort` is set).
  void RequestTopicFetch();
  void RequestDialogFetches(bool sort);

  // Dispatch. Each takes over the records and summaries it is given. Queue 2 (the
  // offline fetch and the cache load call HoldPeerMessage and the flushes there too).
  void DispatchMsg(int msgType, const std::string& contentType, rcs::msg::RecvMessageInfo* record);
  // An online batch; moves the server clock forward when the last record is newer.
  void recv_online_msg(std::vector<rcs::msg::RecvMessageInfo*> records, int64_t lastMsgId);
  void DispatchRecvMessages(std::vector<rcs::msg::RecvMessageInfo*> records,
                            int64_t lastMsgId,
                            bool online);
  void NotifyMsgBatchEnd(int64_t lastMsgId);
  void DispatchDialogSummaries(std::vector<rcs::msg::DialogSummary*> summaries);
  // A summary a server publish carried: it waits in the fetch-pending list.
  void OnRecvDialogSummaryNew(rcs::msg::DialogSummary* summary);
  // Groups an offline record by conversation until its fetch completes; -1 for null.
  int HoldPeerMessage(rcs::msg::RecvMessageInfo* record);
  // Dispatches the held records of one conversation (all with an empty peer).
  void FlushPeerMessages(const std::string& peerUri, int64_t lastMsgId);
  void FlushAllPeerMessages(int64_t lastMsgId);
  // Forgets what belonged to the previous user (called by Connect on a change of user).
  void ResetUserState();

  // Read on the SDK's worker.
  bool exiting() const { return exiting_.load(); }
  rly_session* session() const { return session_.load(); }

  // Sending.
  //
  // The ordered send queue. Messages leave strictly one at a time in the order
  // they were handed over (a recall goes to the front), and at most one publish
  // waits for its answer. Each message has a deadline 60 s after it was handed
  // over, on the host clock. Every accepted message gets exactly one answer through
  // its callback, which the client then deletes: the server's code (202 and 451
  // as 200), or -1 when the message cannot go out (its deadline passed while it
  // waited or flew, a transport failure past the deadline, a content that cannot
  // be converted, a publish that cannot start, a change of user). A transport
  // failure within the deadline puts the message back at the front. Messages wait
  // while the host does not report the user logged on, and while the push session
  // is not connected (before the first logon, during a logon, after a disconnect). Everything runs
  // on queue 2 except rcs::net::on_publish_response, which posts a copy of the answer there.
  struct SendQueueEntry {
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
  struct SendStatistics {
    int32_t total = 0;
    int32_t sent = 0;
    int32_t failed = 0;
    int32_t timedOut = 0;
    int32_t resent = 0;
    std::map<int, int> codes;  // answer code as the server sent it -> count
  };
  // Sends the front entry (entries that cannot go out are answered -1 and the next
  // one is tried). False, sending nothing, while the user is not logged on or the
  // session is not connected.
  bool QueueSendNextMessage();
  // 0 when the entry's publish went out (the entry then waits in flight), 1 otherwise.
  int SendCacheMessage(SendQueueEntry& entry);
  // The answer of the publish `tx`; takes `ack`.
  void OnMessageSendResult(rly_tx* tx, rcs::msg::SendMessageAck* ack);
  // Answers -1 to every entry whose deadline passed, in flight or queued.
  void ScanSendTimeouts();
  int FindQueuedIndex(const char* uuid) const;
  // Removes the first queued entry with the uuid; it gets no answer.
  void RemoveQueued(const char* uuid);
  // Writes the send statistics to the log; -1 when nothing was handed over yet.
  int SaveMsgStatisticsInfo();
  // Answers every queued and in-flight entry -1 (reason `why`) and empties both.
  void FailPendingSends(const char* why);
  // Starts the deadline scan, once per client (the first hand-over or subscription).
  void StartSendTimeoutScan();
  // A successful subscription: starts the deadline scan (once) and the queue.
  void OnSendSubscribed();
  SendStatistics GetSendStatistics() const;
  size_t QueuedSendCount() const { return sendQueue_.size(); }
  size_t InFlightSendCount() const { return inFlight_.size(); }
  // The maker of the chat records that convert display markup to the wire form,
  // by content type (null: cannot convert). Null restores the content factory.
  using ChatContentMaker = rcs::msg::IChatMsgContentData* (*)(const char* contentType);
  static void SetChatContentMaker(ChatContentMaker maker);

 private:
  // Milliseconds of the host clock, widened to 64 bits (never wraps).
  uint64_t SendClockMs();
  // Answers the entry (when it has a callback), then deletes callback and message.
  void AnswerEntry(SendQueueEntry& entry, rcs::msg::SendMessageAck& ack);
  void AnswerFailed(SendQueueEntry& entry, const std::string& reason, bool withExtra);

  std::deque<SendQueueEntry> sendQueue_;
  std::map<rly_tx*, SendQueueEntry> inFlight_;
  int32_t totalCount_ = 0;
  int32_t sentCount_ = 0;
  int32_t failedCount_ = 0;
  int32_t timedOutCount_ = 0;
  int32_t resentCount_ = 0;
  std::map<int, int> codeCounts_;
  bool timeoutScannerStarted_ = false;
  uint32_t lastTick_ = 0;
  uint64_t tickEpoch_ = 0;

 private:
  KelRCSClient();
  ~KelRCSClient() override;  // frees what is still parked or held
  friend struct ClientHolder;

  using RecordList = std::list<rcs::msg::RecvMessageInfo*>;
  // Calls the handler for a record the dispatcher owns, then frees it unless kept.
  void CallHandler(MsgHandler* handler, rcs::msg::RecvMessageInfo* record);
  // Drops one parking list's reference; frees the record at zero.
  static void ReleaseParked(rcs::msg::RecvMessageInfo* record);
  void DropParked();
  void DeleteFetchPendingDialogs();

  int CreateClientSession(int mode);
  int SdkConnect(const char* userId);
  int ConnectWithMode(int mode);
  int SdkSubscribe();
  void ReportConnectResult(int code, const char* text);
  void StoreConnectArgs(const KelLogonConnectArgs* args);
  int StartProbeConnect();
  void StartKeepAlive();
  void StopKeepAlive();

  std::set<void (*)(const int*)> stateListeners_;
  void (*connectListener_)(int, const char*) = nullptr;
  std::atomic<rly_session*> session_{nullptr};
  bool sdkInitialised_ = false;
  bool cancelRequested_ = false;
  bool sendFailed_ = false;
  std::atomic<bool> exiting_{false};
  bool sessionClosed_ = true;
  std::string currentUserId_;
  int32_t logonMode_ = 0;
  int32_t lastGoodLogonMode_ = 0;
  std::string userId_;
  std::string token_;  // never logged
  std::string host_;
  int32_t port_ = 0;
  int32_t subscribeAttempts_ = 0;
  bool probing_ = false;
  void (*probeCallback_)(int, const char*) = nullptr;
  kel::KelRunnable* keepAliveTimer_ = nullptr;  // owned by the host's message center

  // The handler registry and what waits for handlers; guarded by dispatchLock_.
  std::recursive_mutex dispatchLock_;
  std::map<std::string, MsgHandler*> contentTypeHandlers_;
  std::map<int32_t, MsgHandler*> msgTypeHandlers_;
  std::map<int32_t, MsgHandler*> dialogHandlers_;
  std::set<MsgHandler*> batchListeners_;
  std::map<std::string, RecordList> heldByContentType_;
  std::map<int32_t, RecordList> heldByType_;
  std::vector<rcs::msg::DialogSummary*> pendingSummaries_;                           // owned
  std::vector<rcs::msg::DialogSummary*> fetchPendingDialogs_;                        // owned
  std::map<std::string, std::vector<rcs::msg::RecvMessageInfo*>> heldPeerMessages_;  // owned
  int64_t lastMsgId_ = 0;
};

// The kind of a peer: 2 group ("group:"), 1 person ("uid", "tel" or "sid"), 3 public
// account ("pub:"), tested in that order; -1 for anything else and for null.
int GetPeerKind(const char* peerUri);
// Whether a record may count as unread in a computed summary.
bool AffectsDialogSummary(rcs::msg::RecvMessageInfo* record);
// Counts the record into the summary of its conversation, adding one when there is
// none; answers true.
bool AccumulateDialogSummary(std::vector<rcs::msg::DialogSummary*>& summaries,
                             rcs::msg::RecvMessageInfo* record);
// The uuids of the batch's records so far, each with its sender's URI.
using BatchSenders = std::map<std::string, std::string>;
// A recall of a message earlier in the batch (or of itself) by that message's own
// sender takes one from its conversation's unread count.
void ApplyRecallToSummary(std::vector<rcs::msg::DialogSummary*>& summaries,
                          const BatchSenders& senders,
                          rcs::msg::RecvMessageInfo* record);
// True when a's time is earlier than b's.
bool EarlierMessage(const rcs::msg::RecvMessageInfo* a, const rcs::msg::RecvMessageInfo* b);
// The order of summaries: service conversations first, then the ones the owner
// flagged, then by the time of their last readable message.
bool DialogSummaryOrder(const rcs::msg::DialogSummary* a, const rcs::msg::DialogSummary* b);

// Reads the uuid a parsed "message/recall" record names; false when the record is
// no recall record (the built-in reader takes IRcsChatMsgRecallData records only).
using RecallUuidReader = bool (*)(rcs::msg::INotifyContentData* record, std::string* uuid);
// Replaces the reader (null puts the built-in one back); tests give a stand-in.
void SetRecallUuidReader(RecallUuidReader reader);

// True for 1 to 19 ASCII digits whose value fits a signed 64-bit number; *value gets it.
bool ParseUserId(const char* text, int64_t* value);
// The proxy of the system's Internet settings: false when none is set.
bool GetIeProxy(std::string* host, int* port);
// Asks the host for the layer components and services the session uses.
void InitModules();
// Counts a named event with the host (module 149, message 101) on queue 2.
void PostUsageCount(const char* name);

namespace rcs::net {
// Callbacks of the push SDK, on its worker.
void on_connect_response(rly_tx* tx);
void on_subscribe_response(rly_tx* tx);
void on_state_changed(rly_session* session);
void on_disconnect_callback(rly_session* session, const rly_disconnect_notice* notice);
void on_message_received(rly_publish* publish);
}  // namespace rcs::net
