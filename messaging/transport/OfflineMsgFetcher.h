// The offline-message fetcher: fetches, conversation by conversation, the
// messages that waited on the offline-message server while the user was away,
// hands them to the receive path and deletes them on the server.
//
// Guarantees:
//  - One task runs at a time: a task added while a request is out waits in
//    `tasks`; the next one starts when a conversation is done (RunNextTask).
//  - Per conversation: fetch up to `count` messages, delete the fetched ids, and
//    fetch again while the delete is answered 200 (or 204 with more waiting).
//    The held messages of a conversation are flushed when a fetch answer says
//    nothing more waits.
//  - A request that fails in transport, or a fetch answered with a status other
//    than 200 and 204, is sent again with a new request object until five
//    requests of the task have failed; the fetcher then stays blocked (state 2)
//    until the next connect. An answer that is no "GetMessagesResult" blocks it
//    too (state 3). An empty body (a 204) is an empty result.
//  - The records of a fetched page reach the sink in the page's order (the
//    server sends the oldest first); the page is written to the message cache
//    when it holds a chat message (type 1, 2 or 15).
//  - The URLs carry only a user id of 1 to 19 ASCII digits, and the topic and
//    the peer percent-encoded; the logon header goes only where
//    IsLogonHeaderAllowed lets it and is never logged.
//  - Answers to requests sent before the last SetCurrentUserId are dropped
//    unread: a reconnect, or another user, starts over.
//
// Threads: every member below runs on queue 2 (the host's worker), where the
// receive path adds tasks. The HTTP service answers on its completion thread;
// the fetcher copies each answer there (status, body, the request's context)
// and posts the copy to queue 2, so its state is touched on queue 2 only.
//
// Ownership: the fetcher owns `tasks`, its request object (released when it
// is dropped) and the context of each request until the answer is handled.
// Records built from an answer belong to the sink's hold once handed over.
#pragma once

#include <stdint.h>

#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "basekit/KelBuffer.h"
#include "basekit/KelString.h"
#include "http/IKelHttpService.h"
#include "messaging/transport/public/RecvMessageInfo.h"
#include "relaykit/Relaykit.h"

// One conversation (or, with an empty peer, the whole topic) to fetch.
struct FetchTask {
  int32_t attempts = 0;  // failed requests so far
  int32_t count = 0;     // messages asked for, at most 100
  int32_t forward = 0;   // always 1: the oldest waiting message first
  std::string topic;     // the topic the messages were published under ("SF")
  std::string peer;      // the conversation; empty: every conversation of the topic
};

// The ids fetched for one conversation, to be deleted on the server.
struct DeleteTask {
  int32_t attempts = 0;
  std::string topic;
  std::string peer;
  int32_t hasMore = 0;  // the fetch answer's value
  std::set<int64_t> ids;
};

// A parsed fetch answer.
struct GetMessagesResult {
  int32_t code = 0;
  std::string reason;
  int32_t hasMore = 0;
  int64_t lastMsgId = 0;
  int32_t count = 0;      // elements of "messages"
  std::set<int64_t> ids;  // their positive "msgId" values
};

// The receive statistics of a round, kept by the receive path.
struct OfflineRoundCounters {
  int32_t onlineMessageCount = 0;  // messages received in server publishes
  int32_t totalMessageCount = 0;   // messages the publishes announced
  uint32_t fetchStartTick = 0;     // tick of the announcement that started the round
};

// The fetcher's calls into the receive path and the statistics. Every member is
// called on queue 2 and may be empty:
//  - parseMessage builds a new record from one "ServerMessage" element (borrowed
//    for the call), or answers null (a repeat, no content);
//  - markReceived notes an id as received under the topic;
//  - holdMessage takes ownership of a record and holds it for its conversation;
//  - flushPeer dispatches what is held for a conversation (empty: all);
//  - handleReport hands a record to the read reports before it is held (empty:
//    DisplayNotData::handle_new_displayed_status_msg);
//  - writeCache keeps a fetched page (borrowed for the call; empty:
//    RcsMsgCache::WriteOfflineMsgCache);
//  - takeCounters answers the receive statistics and sets them to 0;
//  - recordEvent hands a statistics event to the "Metricbox" publisher (empty:
//    RecordFetchRound).
// Without parseMessage and holdMessage no record can be delivered, so nothing
// fetched is deleted on the server.
struct OfflineFetchSink {
  std::function<rcs::msg::RecvMessageInfo*(const char* topic, rly_proto* message)> parseMessage;
  std::function<bool(const char* topic, int64_t msgId)> markReceived;
  std::function<int(rcs::msg::RecvMessageInfo* record)> holdMessage;
  std::function<void(const std::string& peer, int64_t lastMsgId)> flushPeer;
  std::function<void(rcs::msg::RecvMessageInfo* record)> handleReport;
  std::function<int(int64_t lastMsgId, int count, const kel::KelBuffer* content)> writeCache;
  std::function<OfflineRoundCounters()> takeCounters;
  std::function<void(int code, const wchar_t* params)> recordEvent;
};

// The statistics event of a finished round.
constexpr int kOfflineRoundEvent = 0x04030028;

// Hands a finished round's statistics text to the "Metricbox" publisher as event
// kOfflineRoundEvent; nothing when that publisher is not loaded. Any thread.
void RecordFetchRound(const wchar_t* params);

// The base address of the offline-message server: the server setting
// "offlineMessageServer", else the client setting "defaultOfflineMessageServer",
// else the built-in https default. Any thread.
std::string OfflineMessageServerBase();

// True for 1 to 19 ASCII digits: the only user ids that go into a URL.
bool IsValidOfflineUserId(const std::string& userId);

class OfflineMsgFetcher {
 public:
  // The process's fetcher, built on first use (any thread).
  static OfflineMsgFetcher& Instance();
  virtual ~OfflineMsgFetcher();

  // Replaces the calls into the receive path (see OfflineFetchSink).
  void SetSink(OfflineFetchSink sink);

  // A new connect: another user (byte comparison) empties `tasks`; then the
  // user is kept, `state` is 0 and answers still on their way are dropped.
  void SetCurrentUserId(const char* userId);
  // The server's base address; the URLs continue it with "/messages-offline/".
  void SetServerBase(const std::string& base);

  // Queues a copy of the task; starts the front task when the fetcher is ready.
  void AddFecthPeerMsgTask(const FetchTask& task);
  // Starts the front task, or ends the round (statistics) when none is left.
  void RunNextTask();
  // 0 sent; -1 null task; -2 the client is not connected; -3 no request object
  // (or the HTTP service refused it); -4 no URL.
  int FetchPeerMessages(const FetchTask* task);
  // The fetch answer; result->context is the request's context (FetchContext),
  // owned and deleted here.
  int FetchPeerMessagesResp(KelHttpResult* result);
  // Reads the body as a "GetMessagesResult" and hands its messages to the sink.
  bool ParseGetMessagesResult(const std::string& peer,
                              const std::string& body,
                              GetMessagesResult& out);
  // Codes as FetchPeerMessages.
  int DeletePeerMessages(const DeleteTask* task);
  // The delete answer; result->context is a DeleteContext, owned and deleted here.
  int DeletePeerMessagesResp(KelHttpResult* result);

  // The URLs (empty when the user id or the topic cannot go into one); each is logged.
  kel::KelString GetFetchPeerMsgUrl(const FetchTask& task);
  kel::KelString GetDeletePeerMsgUrl(const DeleteTask& task);

  // 0 ready, 1 fetch request out, 2 fetch request failed, 3 fetch answer received.
  int32_t state() const { return state_; }
  size_t WaitingTasks() const { return tasks_.size(); }

  // What a request carries as its context: a copy of its task and the connect
  // it belongs to.
  struct FetchContext {
    FetchTask task;
    uint64_t epoch = 0;
  };
  struct DeleteContext {
    DeleteTask task;
    uint64_t epoch = 0;
  };
  // An answer copied off the HTTP completion thread (defined with the fetcher).
  struct CopiedAnswer;

 private:
  OfflineMsgFetcher();
  OfflineMsgFetcher(const OfflineMsgFetcher&) = delete;
  OfflineMsgFetcher& operator=(const OfflineMsgFetcher&) = delete;

  // HTTP completion thread: copy the answer and post it to queue 2.
  void OnFetchAnswer(KelHttpResult* result);
  void OnDeleteAnswer(KelHttpResult* result);
  // Queue 2: a copied answer, dropped when it belongs to an earlier connect.
  void OnCopiedAnswer(std::shared_ptr<CopiedAnswer> copy);
  // Queue 2: the request object, made when missing; null without an HTTP service.
  IKelHttpRequest* EnsureRequest();
  // Queue 2: forgets the request object (it is released) so the next send makes a new one.
  void DropRequest();
  // Queue 2: adds the logon header (where the URL allows it) and sends.
  bool SendRequest(const std::string& url,
                   int method,
                   bool protobuf,
                   void (OfflineMsgFetcher::*handler)(KelHttpResult*),
                   void* context);
  // Queue 2: the statistics of a finished round.
  void ReportRound();

  IKelHttpRequest* request_ = nullptr;
  std::list<FetchTask> tasks_;
  int32_t state_ = 0;
  std::string userId_;
  std::string serverBase_;
  kel::KelString logPrefix_;
  OfflineFetchSink sink_;
  uint64_t epoch_ = 1;  // raised by every SetCurrentUserId
};
