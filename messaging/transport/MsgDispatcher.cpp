#include "MsgDispatcher.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "HostDataAccess.h"
#include "OfflineMsgFetcher.h"
#include "PeerUriParams.h"
#include "TransportLog.h"
#include "displayed_msg_data.h"
#include "messaging/content/public/IChatMsgContentData.h"
#include "messaging/content/public/IRcsChatMsgRecallData.h"
#include "toolkit/AsciiCase.h"

using rcs::msg::DialogSummary;
using rcs::msg::RecvMessageInfo;

namespace {

constexpr int64_t kMaxClockStep = 500000;

bool IsChatType(int type) {
  return type == 12 || type == 12001 || type == 12002 || type == 12003 || type == 12010;
}

const std::string& ContentTypeOf(const RecvMessageInfo* record) {
  static const std::string kNone;
  return record && record->content ? record->content->contentType : kNone;
}

// `thisSide` and `other` name the same party as PeerUriParams::Matches decides it.
bool PeerMatches(const std::string& thisSide, const std::string& other) {
  return PeerUriParams(thisSide.c_str()).Matches(PeerUriParams(other.c_str()));
}

// The summary of the record's conversation: equal ignoring case, or matched with the
// record's peer as this side.
DialogSummary* FindSummary(std::vector<DialogSummary*>& summaries, const RecvMessageInfo& record) {
  for (DialogSummary* summary : summaries) {
    if (summary && (AsciiEqualsIgnoreCase(summary->peerUri, record.peerUri) ||
                    PeerMatches(record.peerUri, summary->peerUri)))
      return summary;
  }
  return nullptr;
}

// The remapped type of a server type 12 or 13 by the kind of its peer.
int RemapType(int type, const std::string& peerUri) {
  if (type != 12 && type != 13)
    return type;
  switch (GetPeerKind(peerUri.c_str())) {
    case 1:
      return type == 12 ? 12001 : 13001;
    case 2:
      return type == 12 ? 12002 : 13002;
    case 3:
      return 3;
    default:
      return -1;
  }
}

bool ReadChatRecall(rcs::msg::INotifyContentData* record, std::string* uuid) {
  auto* recall = dynamic_cast<rcs::msg::IRcsChatMsgRecallData*>(record);
  if (!recall)
    return false;
  const char* recalled = recall->GetUuid();
  uuid->assign(recalled ? recalled : "");
  return true;
}

std::atomic<RecallUuidReader> g_recallReader{ReadChatRecall};

// The uuid a record recalls: only a "message/recall" content whose parsed record is
// a recall record names one.
bool RecalledUuid(const RecvMessageInfo& record, std::string* uuid) {
  const rcs::msg::RecvMsgContent* content = record.content;
  if (!content || !content->parsed || content->contentType != "message/recall")
    return false;
  return g_recallReader.load()(content->parsed, uuid) && !uuid->empty();
}

void DeleteSummaries(std::vector<DialogSummary*>& summaries) {
  for (DialogSummary* summary : summaries)
    delete summary;
  summaries.clear();
}

}  // namespace

void SetRecallUuidReader(RecallUuidReader reader) {
  g_recallReader.store(reader ? reader : ReadChatRecall);
}

int GetPeerKind(const char* peerUri) {
  if (!peerUri)
    return -1;
  const std::string_view peer(peerUri);
  if (peer.find("group:") != std::string_view::npos)
    return 2;
  if (peer.find("uid") != std::string_view::npos || peer.find("tel") != std::string_view::npos ||
      peer.find("sid") != std::string_view::npos)
    return 1;
  if (peer.find("pub:") != std::string_view::npos)
    return 3;
  return -1;
}

bool EarlierMessage(const RecvMessageInfo* a, const RecvMessageInfo* b) {
  return a->time < b->time;
}

bool DialogSummaryOrder(const DialogSummary* a, const DialogSummary* b) {
  const bool aService = a->peerUri.find("svc:") != std::string::npos;
  const bool bService = b->peerUri.find("svc:") != std::string::npos;
  if (aService != bService)
    return aService;
  if (IKelContactInfo* owner = GetOwnerInfo()) {
    const bool aFlagged = owner->IsPeerFlagged(a->peerUri.c_str()) != 0;
    const bool bFlagged = owner->IsPeerFlagged(b->peerUri.c_str()) != 0;
    if (aFlagged != bFlagged)
      return aFlagged;
  }
  return a->lastReadableMsgTime < b->lastReadableMsgTime;
}

bool AffectsDialogSummary(RecvMessageInfo* record) {
  if (!record)
    return false;
  const int type = record->messageType;
  if (type != 1 && type != 2 && type != 3 && type != 15)
    return false;
  if (DisplayNotData::Instance().is_msg_displayed(*record))
    return false;
  rcs::msg::RecvMsgContent* content = record->content;
  if (record->direction == 1 || !content)
    return true;
  if (content->contentType == "text/vcard") {
    const kel::KelBuffer* card = content->GetExtension("exvcard");
    return !(card && card->GetSize() > 0);
  }
  if (content->contentType == "application/redbag" && content->parsed) {
    // Only a chat record has display text; any other record is no red packet.
    auto* chat = dynamic_cast<rcs::msg::IChatMsgContentData*>(content->parsed);
    if (!chat)
      return true;
    return chat->ToXml().ToUTF8().find("competeRedBag") == std::string::npos;
  }
  return true;
}

bool AccumulateDialogSummary(std::vector<DialogSummary*>& summaries, RecvMessageInfo* record) {
  if (!record)
    return false;
  int increment = record->direction == 1 ? 0 : 1;
  if (record->messageType == 2 && record->direction == 2 && record->content) {
    IKelContactInfo* owner = GetOwnerInfo();
    const char* ownerUri = owner ? owner->GetUri() : nullptr;
    if (ownerUri && PeerMatches(record->content->fromUri, ownerUri)) {
      increment = 0;
      record->direction = 1;
    }
  }
  if (DialogSummary* found = FindSummary(summaries, *record)) {
    found->readableCount += increment;
    if (record->time > found->lastReadableMsgTime)
      found->lastReadableMsgTime = record->time;
    return true;
  }
  auto* summary = new DialogSummary();
  summary->peerUri = record->peerUri;
  summary->isFromSims = 0;
  summary->dialogKind = record->messageType;
  summary->readableCount = increment;
  summary->lastMsgId = record->msgId;
  summary->lastReadableMsgTime = record->time;
  summaries.push_back(summary);
  return true;
}

void ApplyRecallToSummary(std::vector<DialogSummary*>& summaries,
                          const BatchSenders& senders,
                          RecvMessageInfo* record) {
  std::string uuid;
  if (!record || !RecalledUuid(*record, &uuid))
    return;
  auto recalled = senders.find(uuid);
  if (recalled == senders.end())
    return;
  // Only the sender of a message may take it back from the unread count.
  const std::string& sender = record->content->fromUri;
  if (sender.empty() || recalled->second.empty() ||
      !(sender == recalled->second || PeerMatches(sender, recalled->second)))
    return;
  if (DialogSummary* found = FindSummary(summaries, *record)) {
    found->readableCount -= 1;
    if (record->time > found->lastReadableMsgTime)
      found->lastReadableMsgTime = record->time;
    return;
  }
  auto* summary = new DialogSummary();
  summary->peerUri = record->peerUri;
  summary->isFromSims = 0;
  summary->dialogKind = GetPeerKind(record->peerUri.c_str());
  summary->readableCount = -1;
  summary->lastMsgId = record->msgId;
  summary->lastReadableMsgTime = record->time;
  summaries.push_back(summary);
}

// Registration.

namespace {

// Hands the records parked under `key` to a handler that just registered, oldest
// first, dropping the list's reference to each; `preview` also calls OnPreRecvMsg.
// The list is looked up again after every call: a handler may register others.
template <class Key, class Release>
void HandOverParked(std::map<Key, std::list<RecvMessageInfo*>>& parked,
                    const Key& key,
                    MsgHandler* handler,
                    bool preview,
                    Release release) {
  for (;;) {
    auto held = parked.find(key);
    if (held == parked.end())
      return;
    if (held->second.empty()) {
      parked.erase(held);
      return;
    }
    RecvMessageInfo* record = held->second.front();
    held->second.pop_front();
    if (preview)
      handler->OnPreRecvMsg(record);
    handler->OnRecvMsg(record);
    release(record);
  }
}

}  // namespace

int MsgDispatcher::AddContentTypeHandler(const char* contentType, MsgHandler* handler) {
  if (!contentType || !handler)
    return 1;
  const std::string key(contentType);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  contentTypeHandlers_[key] = handler;
  HandOverParked(heldByContentType_, key, handler, true, ReleaseParked);
  return 0;
}

int MsgDispatcher::AddMsgTypeHandler(int msgType, MsgHandler* handler) {
  if (!handler)
    return 1;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  msgTypeHandlers_[msgType] = handler;
  HandOverParked(heldByType_, static_cast<int32_t>(msgType), handler, false, ReleaseParked);
  return 0;
}

int MsgDispatcher::AddDialogSummaryHandler(int dialogKind, MsgHandler* handler) {
  if (!handler)
    return 1;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  dialogHandlers_[dialogKind] = handler;
  std::vector<DialogSummary*> due;
  auto stays = std::stable_partition(
      pendingSummaries_.begin(), pendingSummaries_.end(),
      [dialogKind](DialogSummary* summary) { return summary->dialogKind != dialogKind; });
  due.assign(stays, pendingSummaries_.end());
  pendingSummaries_.erase(stays, pendingSummaries_.end());
  for (DialogSummary* summary : due) {
    handler->OnRecvRcsDialogSummary(summary);
    delete summary;
  }
  return 0;
}

int MsgDispatcher::AddMsgBatchListener(MsgHandler* listener) {
  if (!listener)
    return 0;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  batchListeners_.insert(listener);
  listener->OnRecvMsgBatchEnd(lastMsgId_);
  return 0;
}

// Records.

void MsgDispatcher::CallHandler(MsgHandler* handler, RecvMessageInfo* record) {
  ++record->refCount;
  handler->OnPreRecvMsg(record);
  handler->OnRecvMsg(record);
  if (--record->refCount <= 0)
    record->Destroy();
}

void MsgDispatcher::ReleaseParked(RecvMessageInfo* record) {
  if (--record->refCount <= 0)
    record->Destroy();
}

void MsgDispatcher::DropParked() {
  for (auto& entry : heldByType_) {
    for (RecvMessageInfo* record : entry.second)
      ReleaseParked(record);
  }
  heldByType_.clear();
  for (auto& entry : heldByContentType_) {
    for (RecvMessageInfo* record : entry.second)
      ReleaseParked(record);
  }
  heldByContentType_.clear();
}

void MsgDispatcher::DeleteFetchPendingDialogs() {
  DeleteSummaries(fetchPendingDialogs_);
}

MsgDispatcher::~MsgDispatcher() {
  DropParked();
  DeleteSummaries(pendingSummaries_);
  DeleteSummaries(fetchPendingDialogs_);
  for (auto& group : heldPeerMessages_) {
    for (RecvMessageInfo* record : group.second)
      record->Destroy();
  }
}

void MsgDispatcher::DispatchMsg(int msgType,
                                const std::string& contentType,
                                RecvMessageInfo* record) {
  if (contentType.empty()) {
    LOG1("%s收到异常消息：ContentType为空", kMqttLogTag);
    if (record)
      record->Destroy();
    return;
  }
  if (!record) {
    LOG1("%s收到异常消息：msgInfo为空", kMqttLogTag);
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const int type = RemapType(msgType, record->peerUri);
  auto byType = msgTypeHandlers_.find(type);
  if (byType != msgTypeHandlers_.end()) {
    LOG1("%s收到消息，找到Handler进行分发处理, msgType:%d", kMqttLogTag, type);
    CallHandler(byType->second, record);
    return;
  }
  auto byContent = contentTypeHandlers_.find(contentType);
  if (byContent != contentTypeHandlers_.end()) {
    LOG1("%s收到消息，找到Handler进行分发处理, contentType:%s", kMqttLogTag, contentType.c_str());
    CallHandler(byContent->second, record);
    return;
  }
  // One reference for each parking list.
  record->refCount += 2;
  heldByType_[type].push_back(record);
  heldByContentType_[contentType].push_back(record);
  LOG1("%s收到消息, 但没找到Handler, 先缓存, ContentType:%s", kMqttLogTag, contentType.c_str());
}

void MsgDispatcher::recv_online_msg(std::vector<RecvMessageInfo*> records, int64_t lastMsgId) {
  if (records.empty())
    return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const RecvMessageInfo* last = records.back();
  IKelFramework* framework = KeptFramework();
  if (last && framework) {
    const int64_t diff = last->time - framework->GetServerClock();
    if (diff > 0 && (last->messageType == 1 || last->messageType == 2)) {
      const int64_t value = last->time + std::min(diff, kMaxClockStep);
      framework->SetServerClock(value);
      LOG1(
          "%s[时间校准]--收到在线消息时间:%lld，但本地计算出来的服务器时间反而小，差距:%lld，"
          "重置本地基准时间：%lld",
          kMqttLogTag, static_cast<long long>(last->time), static_cast<long long>(diff),
          static_cast<long long>(value));
    }
  }
  if (!fetchPendingDialogs_.empty()) {
    LOG1("%s_[在线消息]_收到%d条在线消息，lastMsgId:%lld，目前离线消息还未拉取完，先分发",
         kMqttLogTag, static_cast<int>(records.size()), static_cast<long long>(lastMsgId));
  }
  DispatchRecvMessages(std::move(records), lastMsgId, true);
}

void MsgDispatcher::DispatchRecvMessages(std::vector<RecvMessageInfo*> records,
                                         int64_t lastMsgId,
                                         bool online) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  lastMsgId_ = lastMsgId;
  records.erase(std::remove(records.begin(), records.end(), nullptr), records.end());
  if (records.empty())
    return;
  if (!online)
    std::stable_sort(records.begin(), records.end(), EarlierMessage);
  // Only recalls (type 13; read reports, type 18, become 1200x) look the senders up, so
  // a batch without one keeps none.
  const bool recalls = std::any_of(records.begin(), records.end(), [](RecvMessageInfo* record) {
    return record->messageType == 13;
  });
  BatchSenders senders;
  std::vector<DialogSummary*> computed;
  bool dispatched = false;
  for (RecvMessageInfo* record : records) {
    if (record->messageType == 18)
      DisplayNotData::Instance().prepare_displayed_status_msg(record);
    const int type = record->messageType;
    if (online) {
      bool held = false;
      for (DialogSummary* pending : fetchPendingDialogs_) {
        if (!pending || !PeerMatches(record->peerUri, pending->peerUri))
          continue;
        auto group = heldPeerMessages_.find(pending->peerUri);
        if (group != heldPeerMessages_.end()) {
          group->second.push_back(record);
          held = true;
          break;
        }
      }
      if (held)
        continue;
    }
    if (recalls && record->content && !record->content->uuid.empty())
      senders[record->content->uuid] = record->content->fromUri;
    if (IsChatType(type) || record->direction == 1) {
      for (auto it = computed.begin(); it != computed.end(); ++it) {
        if (PeerMatches(record->peerUri, (*it)->peerUri)) {
          delete *it;
          computed.erase(it);
          break;
        }
      }
    }
    if (!IsChatType(type)) {
      if (AffectsDialogSummary(record))
        AccumulateDialogSummary(computed, record);
      if (type == 13)
        ApplyRecallToSummary(computed, senders, record);
    }
    // The record's own text: DispatchMsg reads it only while the record lives.
    const std::string& contentType = ContentTypeOf(record);
    dispatched = true;
    DispatchMsg(type, contentType, record);
  }
  if (dispatched)
    NotifyMsgBatchEnd(lastMsgId_);
  if (!computed.empty())
    DispatchDialogSummaries(std::move(computed));
}

void MsgDispatcher::NotifyMsgBatchEnd(int64_t lastMsgId) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A copy: a listener may register listeners.
  const std::set<MsgHandler*> listeners = batchListeners_;
  for (MsgHandler* listener : listeners)
    listener->OnRecvMsgBatchEnd(lastMsgId);
}

void MsgDispatcher::DispatchDialogSummaries(std::vector<DialogSummary*> summaries) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (DialogSummary* summary : summaries) {
    if (!summary)
      continue;
    auto same = std::find_if(
        pendingSummaries_.begin(), pendingSummaries_.end(),
        [summary](const DialogSummary* pending) { return pending->peerUri == summary->peerUri; });
    if (same == pendingSummaries_.end()) {
      pendingSummaries_.push_back(summary);
      continue;
    }
    DialogSummary* into = *same;
    into->undeliveredCount += summary->undeliveredCount;
    into->readableCount += summary->readableCount;
    into->displayedMsgCount += summary->displayedMsgCount;
    into->lastMsgId = summary->lastMsgId;
    into->lastReadableMsgId = summary->lastReadableMsgId;
    into->lastDisplayedMsgId = summary->lastDisplayedMsgId;
    into->lastReadableMsgTime = summary->lastReadableMsgTime;
    delete summary;
  }
  std::stable_sort(pendingSummaries_.begin(), pendingSummaries_.end(), DialogSummaryOrder);
  // Take out what has a handler first, so that a handler that registers others
  // finds the list consistent.
  std::vector<std::pair<MsgHandler*, DialogSummary*>> due;
  std::vector<DialogSummary*> stay;
  for (DialogSummary* summary : pendingSummaries_) {
    auto handler = dialogHandlers_.find(summary->dialogKind);
    if (handler != dialogHandlers_.end())
      due.emplace_back(handler->second, summary);
    else
      stay.push_back(summary);
  }
  pendingSummaries_.swap(stay);
  for (auto& [handler, summary] : due) {
    handler->OnRecvRcsDialogSummary(summary);
    delete summary;
  }
}

void MsgDispatcher::OnRecvDialogSummaryNew(DialogSummary* summary) {
  if (!summary)
    return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto same =
      std::find_if(fetchPendingDialogs_.begin(), fetchPendingDialogs_.end(),
                   [summary](const DialogSummary* pending) {
                     return pending && AsciiEqualsIgnoreCase(pending->peerUri, summary->peerUri);
                   });
  if (same != fetchPendingDialogs_.end()) {
    delete *same;
    fetchPendingDialogs_.erase(same);
  }
  fetchPendingDialogs_.push_back(summary);
  LOG1("%s OnRecvDialogSummaryNew:%s, isFromSims:%s,\treadableCount:%d,\tundeliveredCount:%d,\t",
       kMqttLogTag, summary->peerUri.c_str(), summary->isFromSims ? "true" : "false",
       summary->readableCount, summary->undeliveredCount);
}

int MsgDispatcher::HoldPeerMessage(RecvMessageInfo* record) {
  if (!record)
    return -1;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (GetPeerKind(record->peerUri.c_str()) == -1) {
    DispatchMsg(record->messageType, ContentTypeOf(record), record);
    return 0;
  }
  auto group = heldPeerMessages_.find(record->peerUri);
  if (group == heldPeerMessages_.end()) {
    group = std::find_if(
        heldPeerMessages_.begin(), heldPeerMessages_.end(),
        [record](const auto& entry) { return PeerMatches(record->peerUri, entry.first); });
  }
  if (group != heldPeerMessages_.end())
    group->second.push_back(record);
  else
    heldPeerMessages_[record->peerUri].push_back(record);
  return 0;
}

void MsgDispatcher::FlushPeerMessages(const std::string& peerUri, int64_t lastMsgId) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Dispatches and forgets the held group of one pending summary, then the summary.
  auto flushOne = [this, lastMsgId](DialogSummary* summary) {
    auto group = heldPeerMessages_.find(summary->peerUri);
    if (group != heldPeerMessages_.end()) {
      std::vector<RecvMessageInfo*> records = std::move(group->second);
      heldPeerMessages_.erase(group);
      DispatchRecvMessages(std::move(records), lastMsgId, false);
    }
    delete summary;
  };
  if (!peerUri.empty()) {
    auto found = std::find_if(fetchPendingDialogs_.begin(), fetchPendingDialogs_.end(),
                              [&peerUri](const DialogSummary* s) {
                                return s && AsciiEqualsIgnoreCase(s->peerUri, peerUri);
                              });
    if (found == fetchPendingDialogs_.end())
      return;
    DialogSummary* summary = *found;
    fetchPendingDialogs_.erase(found);
    flushOne(summary);
    return;
  }
  std::vector<DialogSummary*> pending;
  pending.swap(fetchPendingDialogs_);
  for (DialogSummary* summary : pending) {
    if (summary)
      flushOne(summary);
  }
  FlushAllPeerMessages(lastMsgId);
  DeleteSummaries(fetchPendingDialogs_);
}

void MsgDispatcher::FlushAllPeerMessages(int64_t lastMsgId) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::map<std::string, std::vector<RecvMessageInfo*>> groups;
  groups.swap(heldPeerMessages_);
  for (auto& group : groups)
    DispatchRecvMessages(std::move(group.second), lastMsgId, false);
}

void MsgDispatcher::ResetUserState() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  lastMsgId_ = 0;
  DeleteSummaries(fetchPendingDialogs_);
  for (auto& group : heldPeerMessages_) {
    for (RecvMessageInfo* record : group.second)
      record->Destroy();
  }
  heldPeerMessages_.clear();
  // The previous user's parked records and summaries are never handed to the next one.
  DropParked();
  DeleteSummaries(pendingSummaries_);
  // Nor do the previous user's read reports hide the next user's unread messages.
  DisplayNotData::Instance().Reset();
  // The previous user's waiting and flying messages were answered by Connect.
}

void MsgDispatcher::RequestTopicFetch() {
  FetchTask task;
  task.count = 100;
  task.forward = 1;
  task.topic = "SF";
  OfflineMsgFetcher::Instance().AddFecthPeerMsgTask(task);
}

void MsgDispatcher::RequestDialogFetches(bool sort) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (fetchPendingDialogs_.empty())
    return;
  if (sort) {
    std::stable_sort(fetchPendingDialogs_.begin(), fetchPendingDialogs_.end(), DialogSummaryOrder);
  }
  for (const DialogSummary* summary : fetchPendingDialogs_) {
    if (!summary || !summary->isFromSims)
      continue;
    FetchTask task;
    task.count = std::min(summary->undeliveredCount, 100);
    task.forward = 1;
    task.topic = summary->topic;
    task.peer = summary->peerUri;
    OfflineMsgFetcher::Instance().AddFecthPeerMsgTask(task);
  }
}
