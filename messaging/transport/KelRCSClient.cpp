/*
 * Creates and replaces the process's messaging client and joins its parts. Cached and fetched
 * offline messages enter through sinks set in the constructor, are held per conversation and then
 * flushed together. The session's events drive the sending side, the dispatcher, the message cache
 * and the offline fetcher.
 */
#include "KelRCSClient.h"

#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "CpuTimeTracker.h"
#include "HostDataAccess.h"
#include "OfflineMsgFetcher.h"
#include "ProtobufParser.h"
#include "RcsMsgCache.h"
#include "mqtt_msg_callback_helper.h"

namespace {

// The process's clients: the current one, and the ones it replaced (kept until unload).
struct Clients {
  // Guards `all` and the creation of clients; `current` is atomic so that Instance() can read it
  // without the lock. Replaced clients stay in `all`, so a reference handed out earlier remains
  // valid after Renew.
  std::mutex lock;
  std::atomic<KelRCSClient*> current{nullptr};
  std::vector<std::unique_ptr<KelRCSClient, void (*)(KelRCSClient*)>> all;
};

}  // namespace

struct ClientHolder {
  static KelRCSClient* Make() { return new KelRCSClient(); }
  static void Free(KelRCSClient* client) { delete client; }
};

namespace {
Clients& TheClients() {
  static Clients clients;
  return clients;
}
}  // namespace

KelRCSClient& KelRCSClient::Instance() {
  Clients& clients = TheClients();
  if (KelRCSClient* client = clients.current.load())
    return *client;
  std::lock_guard<std::mutex> guard(clients.lock);
  // Checked again under the lock: another thread may have created the client since the first look.
  if (!clients.current.load()) {
    clients.all.emplace_back(ClientHolder::Make(), ClientHolder::Free);
    clients.current.store(clients.all.back().get());
    // Runs after `current` is stored, with the lock still held. A call of Instance() from inside
    // it returns at the atomic read instead of locking the mutex a second time.
    clients.current.load()->InitSdk();
  }
  return *clients.current.load();
}

void KelRCSClient::Renew() {
  Clients& clients = TheClients();
  KelRCSClient* old = clients.current.load();
  if (old)
    old->session_.Abandon();
  std::lock_guard<std::mutex> guard(clients.lock);
  rcs::net::forget_received_ids();
  clients.all.emplace_back(ClientHolder::Make(), ClientHolder::Free);
  clients.current.store(clients.all.back().get());
  clients.current.load()->InitSdk();
}

// Runs while the creator holds the clients' lock, so it must not call Instance() itself. The sinks
// do so only when they run, and capture no `this`: after a Renew they reach the new client.
KelRCSClient::KelRCSClient() {
  // Batches loaded from the message cache (on queue 2) become records that wait per
  // conversation like offline messages and are then dispatched together.
  RcsMsgCache::Instance().SetBatchSink([](const RcsMsgCache::LoadedBatch& batch) {
    KelRCSClient& client = KelRCSClient::Instance();
    for (rly_proto* entry : batch.messages) {
      rcs::msg::RecvMessageInfo* record = rcs::net::parse_notify_message(batch.topic, entry);
      if (!record)
        continue;
      if (batch.markReceived)
        rcs::net::mark_msg_received("SF", record->msgId);
      client.HoldPeerMessage(record);
    }
    // Flushed once after the loop, so the whole batch is held before any of it is dispatched.
    client.FlushAllPeerMessages(batch.maxMsgId);
  });
  // Fetched offline messages go the same way, conversation by conversation.
  OfflineFetchSink sink;
  sink.parseMessage = [](const char* topic, rly_proto* message) {
    return rcs::net::parse_notify_message(topic, message);
  };
  sink.markReceived = [](const char* topic, int64_t msgId) {
    return rcs::net::mark_msg_received(topic, msgId);
  };
  sink.holdMessage = [](rcs::msg::RecvMessageInfo* record) {
    return KelRCSClient::Instance().HoldPeerMessage(record);
  };
  sink.flushPeer = [](const std::string& peer, int64_t lastMsgId) {
    KelRCSClient::Instance().FlushPeerMessages(peer, lastMsgId);
  };
  sink.takeCounters = [] {
    ReceiveStatistics& statistics = ReceiveStatistics::Instance();
    OfflineRoundCounters counters;
    counters.onlineMessageCount = static_cast<int32_t>(statistics.onlineMessageCount());
    counters.totalMessageCount = static_cast<int32_t>(statistics.totalMessageCount());
    counters.fetchStartTick = statistics.fetchStartTick();
    // Reset comes after the reads, so each round's counters start from zero and the finished
    // round's values are not lost.
    statistics.Reset();
    return counters;
  };
  OfflineMsgFetcher::Instance().SetSink(std::move(sink));
}

// A first logon (changed, no earlier user) resets the dispatcher but keeps waiting sends; a switch
// from one user to another also fails them; the same user again does neither. The cache and the
// fetcher get the user id every time.
void KelRCSClient::OnLogonStarted(const std::string& userId, bool userChanged, bool hadUser) {
  if (userChanged) {
    // Messages handed over before the first logon wait for it; the previous user's
    // messages never leave under the next user.
    if (hadUser)
      sends_.FailPendingSends("the user changed");
    dispatcher_.ResetUserState();
  }
  RcsMsgCache::Instance().SetCurrentUser(userId.c_str());
  OfflineMsgFetcher::Instance().SetServerBase(OfflineMessageServerBase());
  OfflineMsgFetcher::Instance().SetCurrentUserId(userId.c_str());
}

// A full logon gets here twice: the logon answer only clears the send failure, while loading the
// cache and resuming sends wait for the subscription.
void KelRCSClient::OnSessionUp(bool subscribed) {
  sends_.ClearSendFailure();
  if (!subscribed)
    return;
  RcsMsgCache::Instance().LoadAllRecvedMsgCache();
  sends_.OnSendSubscribed();
}

void KelRCSClient::OnSessionClosing(bool hadSession) {
  sends_.SaveMsgStatisticsInfo();
  if (hadSession)
    dispatcher_.DeleteFetchPendingDialogs();
}

int KelRCSClient::OnShutdown(int) {
  Logout();
  return 0;
}

int KelRCSClient::OnStop() {
  Logout();
  return 0;
}

void KelRCSClient::ClearRecvedMsgCache(int64_t id) {
  RcsMsgCache::Instance().ClearRecvedMsgCache(id);
}

void KelRCSClient::CreateProtobufParser(IMqttPbParser** out,
                                        const char* schema,
                                        const char* buf,
                                        int len) {
  if (!out)
    return;
  *out = ProtobufParser::Deserialize(schema, buf, len);
}

// Takes ownership of `ack`: its contents are moved on and the emptied object is freed on return. A
// null one is ignored.
void KelRCSClient::OnMessageSendResult(rly_tx* tx, rcs::msg::SendMessageAck* ack) {
  std::unique_ptr<rcs::msg::SendMessageAck> owned(ack);
  if (owned)
    sends_.OnMessageSendResult(tx, std::move(*owned));
}

// The lookups' results are dropped. A missing registry skips only its own group, and the tracker
// logs the time on the early return too.
void InitModules() {
  CpuTimeTracker tracker(L"InitModules");
  IKelFramework* framework = KeptFramework();
  if (!framework)
    return;
  if (IKelLayerRegistry* layers = framework->GetLayerRegistry()) {
    for (int id : {115, 104, 122, 105, 106, 121})
      layers->GetLayerComponent(id);
  }
  if (IKelServiceRegistry* services = framework->GetServiceRegistry()) {
    services->GetService(6);
    services->GetService(13);
  }
}
