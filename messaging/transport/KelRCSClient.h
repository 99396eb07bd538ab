// KelRCSClient: the messaging client, component 3 of the host and the facade of
// IKelMqttClient. It holds the client's three parts and wires them together:
//  - ClientSession (ClientSession.h): logon, fall-back, subscription, keep-alive,
//    session state;
//  - SendQueue (SendQueue.h): the ordered send queue, deadlines, recalls, send
//    statistics;
//  - MsgDispatcher (MsgDispatcher.h): the handler registry, parking, summaries,
//    read reports.
// Each operation below answers as the part that does the work; each part's header
// states its guarantees and the threads that call it. In short: the host calls
// every IKelMqttClient operation on queue 2 (handler registrations on any thread);
// the push SDK's answers and callbacks arrive on the SDK's worker and are posted
// to queue 2.
//
// Also here: the process's client (Instance, Renew), the hand-over of loaded cache
// batches and fetched offline messages to the dispatcher, and the host glue
// (InitModules). The SDK's callbacks are declared with the part they
// feed: the session's in ClientSession.h, the publish answer's in SendQueue.h,
// the receive path's in mqtt_msg_callback_helper.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ClientSession.h"
#include "MsgDispatcher.h"
#include "SendQueue.h"
#include "basekit/KelString.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/MsgHandler.h"
#include "messaging/transport/public/RecvMessageInfo.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "mqtt_msg_callback_helper.h"
#include "relaykit/Relaykit.h"
#include "toolkit/IKelMqttCallback.h"

class KelRCSClient final : public IKelComponentBaseImpl<IKelMqttClient>, private SessionEvents {
 public:
  // The process's client, created (and the SDK started) on first use.
  static KelRCSClient& Instance();
  // Puts a new client, as constructed, in place of the process's one, after closing
  // the old one's session (a host that starts again; tests). The old object stays
  // allocated until the library unloads, so late SDK callbacks never touch freed memory.
  // The new client starts with an empty filter of received message ids: what the old
  // one saw is delivered again under the new one.
  static void Renew();

  // The parts; each lives as long as the client.
  ClientSession& Session() { return session_; }
  SendQueue& Sends() { return sends_; }
  MsgDispatcher& Dispatcher() { return dispatcher_; }

  // IKelComponentBase: both stops log out (and answer 0); the rest answer as
  // IKelComponentBaseImpl does.
  int OnShutdown(int reason) override;
  int OnStop() override;

  // IKelMqttClient.
  int Connect(KelLogonConnectArgs* args, void (*listener)(int, const char*)) override {
    return session_.Connect(args, listener);
  }
  int ProbeConnect(void (*callback)(int, const char*)) override {
    return session_.ProbeConnect(callback);
  }
  int CancelConnect(void (*callback)(int)) override { return session_.CancelConnect(callback); }
  int AddStateListener(void (*listener)(const int*)) override {
    return session_.AddStateListener(listener);
  }
  int AddContentTypeHandler(const char* contentType, MsgHandler* handler) override {
    return dispatcher_.AddContentTypeHandler(contentType, handler);
  }
  int AddMsgTypeHandler(int type, MsgHandler* handler) override {
    return dispatcher_.AddMsgTypeHandler(type, handler);
  }
  int AddDialogSummaryHandler(int kind, MsgHandler* handler) override {
    return dispatcher_.AddDialogSummaryHandler(kind, handler);
  }
  int AddMsgBatchListener(MsgHandler* listener) override {
    return dispatcher_.AddMsgBatchListener(listener);
  }
  bool SendMessageW(KelSendMessageArgs* args, IKelMqttCallback* callback) override {
    return sends_.SendMessageW(args, callback);
  }
  bool IsConnected() override { return session_.IsConnected(); }
  bool HasPendingSend() override { return sends_.HasPendingSend(); }
  int Logout() override { return session_.Logout(); }
  int GetState() override { return session_.GetState(); }
  const char* GetStateName() override { return session_.GetStateName(); }
  void CloseSession() override { session_.CloseSession(); }
  void ClearRecvedMsgCache(int64_t id) override;
  void SetToken(const char* token) override { session_.SetToken(token); }
  void CreateProtobufParser(IMqttPbParser** out,
                            const char* schema,
                            const char* buf,
                            int len) override;
  int XmlBodyToContentBuffer(std::string& body, const std::string& contentType) override {
    return sends_.XmlBodyToContentBuffer(body, contentType);
  }

  // Session (see ClientSession.h).
  bool InitSdk() { return session_.InitSdk(); }
  void OnConnectRsp(rly_session* session, const KelConnectAck& ack) {
    session_.OnConnectRsp(session, ack);
  }
  void OnSubscribeRsp(rly_session* session, int code, const kel::KelString& reason) {
    session_.OnSubscribeRsp(session, code, reason);
  }
  void OnSessionDisconnected(rly_session* session, const kel::KelString& reason) {
    session_.OnSessionDisconnected(session, reason);
  }
  void OnDisconnected(const kel::KelString& reason) { session_.OnDisconnected(reason); }
  int KeepAlive() { return session_.KeepAlive(); }
  // Read on the SDK's worker.
  bool exiting() const { return session_.exiting(); }
  rly_session* session() const { return session_.session(); }

  // Dispatch (see MsgDispatcher.h). Each takes over the records and summaries it is given.
  void RequestTopicFetch() { dispatcher_.RequestTopicFetch(); }
  void RequestDialogFetches(bool sort) { dispatcher_.RequestDialogFetches(sort); }
  void DispatchMsg(int msgType, const std::string& contentType, rcs::msg::RecvMessageInfo* record) {
    dispatcher_.DispatchMsg(msgType, contentType, record);
  }
  void recv_online_msg(std::vector<rcs::msg::RecvMessageInfo*> records, int64_t lastMsgId) {
    dispatcher_.recv_online_msg(std::move(records), lastMsgId);
  }
  void DispatchRecvMessages(std::vector<rcs::msg::RecvMessageInfo*> records,
                            int64_t lastMsgId,
                            bool online) {
    dispatcher_.DispatchRecvMessages(std::move(records), lastMsgId, online);
  }
  void NotifyMsgBatchEnd(int64_t lastMsgId) { dispatcher_.NotifyMsgBatchEnd(lastMsgId); }
  void DispatchDialogSummaries(std::vector<rcs::msg::DialogSummary*> summaries) {
    dispatcher_.DispatchDialogSummaries(std::move(summaries));
  }
  void OnRecvDialogSummaryNew(rcs::msg::DialogSummary* summary) {
    dispatcher_.OnRecvDialogSummaryNew(summary);
  }
  int HoldPeerMessage(rcs::msg::RecvMessageInfo* record) {
    return dispatcher_.HoldPeerMessage(record);
  }
  void FlushPeerMessages(const std::string& peerUri, int64_t lastMsgId) {
    dispatcher_.FlushPeerMessages(peerUri, lastMsgId);
  }
  void FlushAllPeerMessages(int64_t lastMsgId) { dispatcher_.FlushAllPeerMessages(lastMsgId); }
  void ResetUserState() { dispatcher_.ResetUserState(); }

  // Sending (see SendQueue.h).
  using SendQueueEntry = SendQueue::Entry;
  using SendStatistics = SendQueue::Statistics;
  using ChatContentMaker = SendQueue::ChatContentMaker;
  static void SetChatContentMaker(ChatContentMaker maker) { SendQueue::SetChatContentMaker(maker); }
  bool QueueSendNextMessage() { return sends_.QueueSendNextMessage(); }
  // The answer of the publish `tx`; takes `ack`.
  void OnMessageSendResult(rly_tx* tx, rcs::msg::SendMessageAck* ack);
  void ScanSendTimeouts() { sends_.ScanSendTimeouts(); }
  int FindQueuedIndex(const char* uuid) const { return sends_.FindQueuedIndex(uuid); }
  void RemoveQueued(const char* uuid) { sends_.RemoveQueued(uuid); }
  int SaveMsgStatisticsInfo() { return sends_.SaveMsgStatisticsInfo(); }
  void FailPendingSends(const char* why) { sends_.FailPendingSends(why); }
  void OnSendSubscribed() { sends_.OnSendSubscribed(); }
  SendStatistics GetSendStatistics() const { return sends_.GetSendStatistics(); }
  size_t QueuedSendCount() const { return sends_.QueuedSendCount(); }
  size_t InFlightSendCount() const { return sends_.InFlightSendCount(); }

 private:
  KelRCSClient();
  ~KelRCSClient() override = default;
  friend struct ClientHolder;

  // SessionEvents.
  void OnLogonStarted(const std::string& userId, bool userChanged, bool hadUser) override;
  void OnSessionUp(bool subscribed) override;
  void OnSessionClosing(bool hadSession) override;

  ClientSession session_{*this};
  SendQueue sends_{session_};
  MsgDispatcher dispatcher_;
};

// Asks the host for the layer components and services the session uses.
void InitModules();
