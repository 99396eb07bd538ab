// MsgDispatcher: the messaging client's handler registry and dispatch. It hands
// each received record to the handler registered for its message type or content
// type, parks what finds no handler until one registers, computes conversation
// summaries, holds offline records per conversation until their fetch completes,
// applies read reports and calibrates the server clock.
//
// Threads: handler registrations may come on any thread; everything else runs on
// queue 2 (the receive path posts its records there; the offline fetch and the
// cache load call HoldPeerMessage and the flushes there too). The registry, the
// parked records and the summaries are guarded by one recursive lock, held across
// each registration's hand-over of parked records and across each dispatch.
//
// Guarantees:
//  - a handler is never called twice at once and sees records in arrival order;
//    a registration hands the parked records over on its own thread before it
//    returns;
//  - a record reaches a handler at most once through the dispatcher; a record
//    parked under its message type and its content type reaches each of the two
//    handlers once when they register;
//  - reference counts: a dispatched record is freed when its handler call
//    returns (unless the handler raised refCount); a parked record holds one
//    reference for each parking list it sits in and is freed when it has left
//    both and no handler keeps it;
//  - a change of user drops the parked records, the pending summaries, the
//    fetch-related lists and the read reports, so a new user never receives the
//    previous user's messages nor has them marked read by the previous user.
//
// Ownership: every operation that takes records or summaries takes them over;
// handlers are borrowed and must outlive their registration.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "messaging/content/public/INotifyContentData.h"
#include "messaging/transport/public/MsgHandler.h"
#include "messaging/transport/public/RecvMessageInfo.h"

class MsgDispatcher {
 public:
  MsgDispatcher() = default;
  ~MsgDispatcher();  // frees what is still parked or held
  MsgDispatcher(const MsgDispatcher&) = delete;
  MsgDispatcher& operator=(const MsgDispatcher&) = delete;

  // The IKelMqttClient registrations (see IKelMqttClient.h).
  int AddContentTypeHandler(const char* contentType, MsgHandler* handler);
  int AddMsgTypeHandler(int type, MsgHandler* handler);
  int AddDialogSummaryHandler(int kind, MsgHandler* handler);
  int AddMsgBatchListener(MsgHandler* listener);

  // Offline fetch requests for what server publishes announced: the whole topic, or
  // each announced conversation (ordered by DialogSummaryOrder first when `sort`).
  void RequestTopicFetch();
  void RequestDialogFetches(bool sort);

  // Hands the record to its handler or parks it; `contentType` may be the record's
  // own text (it is not read once a handler had the record).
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
  // Forgets what belonged to the previous user.
  void ResetUserState();
  // Forgets the summaries waiting for their fetch (the session closes).
  void DeleteFetchPendingDialogs();

 private:
  using RecordList = std::list<rcs::msg::RecvMessageInfo*>;
  // Calls the handler for a record the dispatcher owns, then frees it unless kept.
  void CallHandler(MsgHandler* handler, rcs::msg::RecvMessageInfo* record);
  // Drops one parking list's reference; frees the record at zero.
  static void ReleaseParked(rcs::msg::RecvMessageInfo* record);
  void DropParked();

  std::recursive_mutex lock_;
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
