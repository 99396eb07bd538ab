/*
 * Sends chat messages one at a time in the order they are handed over, recalls first, and answers
 * their callbacks with the result. SendMessageW puts an entry into sendQueue_;
 * QueueSendNextMessage takes the front one when nothing is in flight, and SendCacheMessage builds
 * the publish and files the entry in inFlight_ under its transaction. The answer comes back
 * through on_publish_response to OnMessageSendResult on queue 2, which settles the entry and
 * starts the next. A timer scan fails entries past their deadline, and FailPendingSends empties
 * both containers at once. The code here uses the containers and counters without a lock.
 */
#include "SendQueue.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "ClientPost.h"
#include "ClientSession.h"
#include "HostDataAccess.h"
#include "KelRCSClient.h"
#include "PeerUriParams.h"
#include "TransportLog.h"
#include "basekit/KelRunnable.h"
#include "basekit/Logger.h"
#include "messaging/content/public/ChatMsgContentDataFactory.h"
#include "messaging/content/public/IChatMsgContentData.h"
#include "toolkit/AsciiCase.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "win32/WinTime.h"

namespace {

const char* const kPrefix = kMqttLogTag;
// Counted from the hand-over: time in the queue and a return to it after a lost session use up the
// same minute, as the deadline is not renewed.
constexpr uint64_t kSendDeadlineMs = 60000;
constexpr unsigned kScanIntervalMs = 1000;

// Message texts and bodies are logged by their length only.
int Len(const std::string& text) {
  return static_cast<int>(text.size());
}

std::atomic<SendQueue::ChatContentMaker> g_chatContentMaker{nullptr};

// A new chat record of the content type, to convert display markup to the wire
// form; null when the type cannot be converted. The caller releases it.
rcs::msg::IChatMsgContentData* NewChatContent(const char* contentType) {
  if (SendQueue::ChatContentMaker maker = g_chatContentMaker.load())
    return maker(contentType);
  return rcs::msg::ChatMsgContentDataFactory::Instance()->CreateContentData(contentType);
}

// A missing runtime counts as not logged on, so messages stay queued until their deadline instead
// of failing at once.
bool LoggedOn() {
  IKelRuntimeInfo* runtime = GetRuntimeInfo();
  return runtime && runtime->GetLogonState() == 4;
}

// The text a body holds up to its first zero byte (the form markup readers take).
std::string BodyText(const kel::KelBuffer& body) {
  const char* data = reinterpret_cast<const char*>(body.GetData());
  return std::string(data, strnlen(data, body.GetSize()));
}

// The body goes out unchanged when the type contains "text/" in exactly this case, or equals the
// revoke type in any case; other types go through a chat record.
bool SendsBodyAsIs(const std::string& contentType) {
  return contentType.find("text/") != std::string::npos ||
         AsciiEqualsIgnoreCase(contentType, "message/rcsrevoke");
}

std::string LastUnits(const std::wstring& text, size_t n) {
  const std::wstring tail = text.size() > n ? text.substr(text.size() - n) : text;
  return kel::KelString(tail).ToUTF8();
}

rcs::msg::SendMessageAck AckFor(const SendQueue::Entry& entry) {
  rcs::msg::SendMessageAck ack;
  ack.uuid = entry.uuid;
  ack.peer = entry.peer;
  ack.text = entry.text;
  ack.contentType = entry.contentType;
  ack.kind = entry.kind;
  ack.extensions = entry.extensions;
  return ack;
}

}  // namespace

// Answers false for a null receiver only, leaving `out` as it was. The receiver is kept unless
// both a uid and a tel are found and their last 8 units agree: uid 5512345678 and tel 9912345678
// both end in 12345678, so `out` becomes "tel:9912345678".
bool NormalizeReceiverUri(const char* receiver, std::string& out) {
  if (!receiver)
    return false;
  PeerUriParams params(receiver);
  const kel::KelString uid = params.GetUid();
  const kel::KelString tel = params.GetTelSuffix();
  out = receiver;
  if (uid.IsEmpty() || tel.IsEmpty())
    return true;
  if (LastUnits(uid.str(), 8) == LastUnits(tel.str(), 8))
    out = "tel:" + tel.ToUTF8();
  return true;
}

namespace rcs::net {

// Copies the answer's fields into an ack before posting, since the result is handled later on
// queue 2; there the transaction pointer only serves as the key into inFlight_ and is not read.
void on_publish_response(rly_tx* tx) {
  rcs::msg::SendMessageAck ack;
  if (rly_proto* answer = rly_tx_answer(tx)) {
    rly_proto_get_integer(answer, "code", 0, &ack.code);
    if (const char* reason = rly_proto_get_string(answer, "reason", 0))
      ack.reason = reason;
    rly_proto_get_long(answer, "msgId", 0, &ack.msgId);
    rly_proto_get_long(answer, "msgTime", 0, &ack.msgTime);
  }
  kel::PostMemberCall(2, &KelRCSClient::Instance().Sends(), &SendQueue::OnMessageSendResult, tx,
                      ack);
}

}  // namespace rcs::net

void SendQueue::SetChatContentMaker(ChatContentMaker maker) {
  g_chatContentMaker.store(maker);
}

// Extends the 32-bit tick count, which wraps after about 49.7 days, to 64 bits. A tick below the
// last one means a wrap: after 4294967290, a tick of 10 adds 4294967296 and gives 4294967306, 16
// ms on. Calls must come more often than the tick wraps, or a wrap goes unnoticed.
uint64_t SendQueue::SendClockMs() {
  const uint32_t tick = GetTickCount();
  if (tick < lastTick_)
    tickEpoch_ += uint64_t{1} << 32;
  lastTick_ = tick;
  return tickEpoch_ + tick;
}

// Takes the callback out of the entry and frees the message record before calling it, so an entry
// is answered once at most; the callback is deleted on return.
void SendQueue::AnswerEntry(Entry& entry, rcs::msg::SendMessageAck& ack) {
  std::unique_ptr<IKelMqttCallback> callback = std::move(entry.callback);
  entry.info.reset();
  if (callback)
    callback->OnResult(&ack);
}

// withExtra decides whether the callback gets the entry's extra back: messages that cannot go out
// and those failed by FailPendingSends pass it, expired ones do not.
void SendQueue::AnswerFailed(Entry& entry, const std::string& reason, bool withExtra) {
  rcs::msg::SendMessageAck ack = AckFor(entry);
  ack.code = -1;
  ack.reason = reason;
  if (withExtra)
    ack.extra = entry.extra;
  AnswerEntry(entry, ack);
}

// Owns the callback from the first line, and args->info once it is known to exist. True means
// there was nothing to send, and the callback is gone without a call; false means the message was
// queued or, for a recall, settled here.
bool SendQueue::SendMessageW(KelSendMessageArgs* args, IKelMqttCallback* callback) {
  std::unique_ptr<IKelMqttCallback> owned(callback);
  if (!args || !args->info)
    return true;
  ++counts_.total;
  std::unique_ptr<rcs::msg::SendMessageInfo> info(args->info);
  const bool recall = info->content.contentType == "message/recall";
  if (recall) {
    // A recall record holds its whole body as the recalled uuid.
    const std::string recalled = BodyText(info->content.body);
    // Only waiting messages are searched. If the recalled message is still here, neither it nor
    // the recall needs to reach the server; if it is in flight or already gone, the recall is
    // queued for sending.
    const int index = FindQueuedIndex(recalled.c_str());
    if (index >= 0) {
      RemoveQueued(recalled.c_str());
      LOG1("%s[消息顺序发送]：撤回消息：%s, 该消息的顺序编号：%d，从队列中移除", kPrefix,
           recalled.c_str(), index);
      args->info = nullptr;
      return false;
    }
    LOG1("%s[消息顺序发送]：撤回消息：%s, 该消息的顺序编号：%d，发送撤回命令", kPrefix,
         recalled.c_str(), -1);
  }
  // A message may wait before the first subscription: its deadline is watched from now.
  StartSendTimeoutScan();
  Entry entry;
  entry.callback = std::move(owned);
  entry.deadline = SendClockMs() + kSendDeadlineMs;
  entry.uuid = args->uuid;
  entry.peer = args->peer;
  entry.text = args->text;
  entry.extra = args->extra;
  entry.kind = args->kind;
  entry.contentType = info->content.contentType;
  entry.extensions = info->content.extensions;
  entry.info = std::move(info);
  const std::string uuid = entry.uuid;
  // A recall overtakes everything waiting: with A and B queued, recall R gives R, A, B. It still
  // waits for the message in flight.
  if (recall) {
    sendQueue_.push_front(std::move(entry));
  } else {
    sendQueue_.push_back(std::move(entry));
  }
  if (!inFlight_.empty()) {
    LOG1("%s[消息顺序发送]：SendMessage,当前有消息发送，缓存稍后发送：%s", kPrefix, uuid.c_str());
  } else {
    LOG1("%s[消息顺序发送]：SendMessage,当前没有消息发送，立即发送：%s", kPrefix, uuid.c_str());
    QueueSendNextMessage();
  }
  return false;
}

// False means the queue is held back by the logon or session state; true covers an empty queue, a
// message just begun and one already in flight.
bool SendQueue::QueueSendNextMessage() {
  if (!LoggedOn()) {
    LOG1("%s[消息顺序发送]：QueueSendNextMessage，当前不在线了，先不发送。", kPrefix);
    return false;
  }
  // Logged on, but the push session is not connected yet (or any more): the
  // messages wait for the subscription, within their deadlines. After a logout
  // they go on and are answered as failed.
  if (!session_.exiting() && !session_.IsConnected()) {
    LOG1("%s[消息顺序发送]：QueueSendNextMessage，推送会话尚未连接，先不发送。", kPrefix);
    return false;
  }
  // An answer given below may hand over a new message, which then starts itself.
  while (inFlight_.empty()) {
    if (sendQueue_.empty()) {
      LOG1("%s[消息顺序发送]：QueueSendNextMessage当前队列为空，返回", kPrefix);
      return true;
    }
    Entry entry = std::move(sendQueue_.front());
    sendQueue_.pop_front();
    LOG1("%s[消息顺序发送]：QueueSendNextMessage，取出：%s--%d", kPrefix, entry.uuid.c_str(),
         Len(entry.text));
    if (SendCacheMessage(entry) == 0)
      return true;
    // It cannot go out: answered as failed here, and the queue goes on.
    ++counts_.failed;
    LOG1("%s[消息顺序发送]：消息发送失败：%s，发送下一条消息", kPrefix, entry.uuid.c_str());
    AnswerFailed(entry, std::string(), true);
  }
  return true;
}

// Returns 0 once the publish has begun and 1 when it cannot go out, with the entry left whole for
// the failed answer. While the session is exiting each entry gets 1, which lets the caller's loop
// empty the queue.
int SendQueue::SendCacheMessage(Entry& entry) {
  rly_session* session = session_.session();
  if (session_.exiting() || !session)
    return 1;
  LOG1("%s[消息顺序发送]：SendCacheMessage：%s--%d", kPrefix, entry.uuid.c_str(), Len(entry.text));
  IKelContactInfo* owner = GetOwnerInfo();
  if (!entry.info || !owner)
    return 1;
  rcs::msg::SendMessageInfo& info = *entry.info;
  const rcs::msg::SendMsgContent& content = info.content;

  // The wire form of the body, before anything is started: a body that cannot be
  // converted is not sent at all.
  std::string contentBuffer;
  if (SendsBodyAsIs(content.contentType)) {
    contentBuffer = content.body.ToString();
    LOG1("%s 发送消息: %d\r\n消息大小: %d", kPrefix, Len(contentBuffer), Len(contentBuffer));
  } else {
    rcs::msg::IChatMsgContentData* record = NewChatContent(content.contentType.c_str());
    if (!record) {
      LOG1("%s[消息顺序发送]：无法转换的消息类型：%s", kPrefix, content.contentType.c_str());
      return 1;
    }
    record->FromXml(BodyText(content.body).c_str());
    char* bytes = nullptr;
    const int length = record->Serialize(&bytes);
    if (length > 0 && bytes)
      contentBuffer.assign(bytes, static_cast<size_t>(length));
    record->Release();
    // A type that needs converting must yield bytes; an empty body is accepted only on the
    // unchanged path above.
    if (contentBuffer.empty()) {
      LOG1("%s[消息顺序发送]：消息内容无法序列化：%s", kPrefix, content.contentType.c_str());
      return 1;
    }
  }

  rly_tx* tx = rly_tx_new(session, rly_get_schema(3, "sdk_tx_new_send_message",
                                                  "ClientPublishMessage", "ClientPublishAck"));
  if (!tx)
    return 1;
  rly_tx_set_callback(tx, rcs::net::on_publish_response);
  rly_proto* request = rly_tx_request(tx);
  rly_proto_put_string(request, "topic", info.topic.c_str());
  rly_proto_put_integer(request, "messageType", info.messageType);
  if (info.messageType == 15)
    info.options ^= 0x40;
  rly_proto_put_integer(request, "options", info.options);

  const char* ownerUri = owner->GetUri();
  const PeerUriParams ownerParams(ownerUri ? ownerUri : "");
  std::string firstReceiver;
  bool firstSeen = false;
  for (const std::string& receiver : info.receivers) {
    rly_proto* element = rly_proto_put_proto(request, "receivers");
    if (receiver.empty()) {
      LOG3("%s_SendMessage, ReceiverUri is empty，uuid:%s", kPrefix, entry.uuid.c_str());
      continue;
    }
    std::string normalized;
    NormalizeReceiverUri(receiver.c_str(), normalized);
    if (!firstSeen) {
      firstReceiver = normalized;
      firstSeen = true;
    }
    rly_proto_put_string(element, "toUri", normalized.c_str());
    if (info.messageType == 18) {
      rly_proto_put_string(element, "toEpid", "PC");
      rly_proto_put_integer(element, "exceptThisEpid", 1);
    }
    if (PeerUriParams(receiver.c_str()).Matches(ownerParams))
      rly_proto_put_string(element, "toEpid", "APP");
  }
  rly_proto_put_string(request, "peerUri",
                       info.peerUri.empty() ? firstReceiver.c_str() : info.peerUri.c_str());

  rly_proto* wire = rly_proto_put_proto(request, "content");
  rly_proto_put_string(wire, "uuid", content.uuid.c_str());
  std::string nickname = content.fromNickname.ToUTF8();
  if (nickname.empty()) {
    const char* displayName = owner->GetDisplayName();
    nickname = displayName ? displayName : "";
  }
  rly_proto_put_bytes(wire, "fromNickname", nickname.data(), Len(nickname));
  rly_proto_put_string(wire, "fromEpid", GetClientEpid().ToUTF8().c_str());
  const char* userId = owner->GetUserId();
  const char* mobile = owner->GetMobile();
  // User id 42 and mobile 55501 give "uid:42;tel=+8655501"; a null part is left empty.
  const std::string fromUri =
      std::string("uid:") + (userId ? userId : "") + ";tel=+86" + (mobile ? mobile : "");
  rly_proto_put_string(wire, "fromUri", fromUri.c_str());
  rly_proto_put_string(wire, "contentType", content.contentType.c_str());
  for (const auto& extension : content.extensions) {
    rly_proto* element = rly_proto_put_proto(wire, "extensions");
    rly_proto_put_string(element, "key", extension.first.c_str());
    rly_proto_put_bytes(element, "data", extension.second.GetData(),
                        static_cast<int>(extension.second.GetSize()));
  }
  rly_proto_put_bytes(wire, "contentBuffer", contentBuffer.data(), Len(contentBuffer));

  if (rly_tx_begin(tx) != 0)
    return 1;
  LOG1("%s PublishMessage: \r\nXxId: %s\r\nContentBuffer: %d", kPrefix, entry.uuid.c_str(),
       Len(contentBuffer));
  // Filed only after a successful begin; from here the entry belongs to inFlight_, which holds
  // back the next message until it is empty again.
  inFlight_.emplace(tx, std::move(entry));
  return 0;
}

// Code -1 within the deadline puts the entry back, and past it fails the entry; any other code is
// passed to the callback. The ack comes by value, so it can be changed and completed here.
void SendQueue::OnMessageSendResult(rly_tx* tx, rcs::msg::SendMessageAck answer) {
  rcs::msg::SendMessageAck* ack = &answer;
  if (!tx)
    return;
  // Counted under the code as received, before 202 and 451 are turned into 200, so the statistics
  // still tell them apart.
  ++counts_.codes[ack->code];
  if (ack->code == 202 || ack->code == 451)
    ack->code = 200;
  auto found = inFlight_.find(tx);
  // The entry was already answered, by the timeout scan or FailPendingSends, so a late answer
  // reaches no callback.
  if (found == inFlight_.end()) {
    LOG1("%s[消息顺序发送]：消息发送成功：但无缓存了", kPrefix);
    if (ack->code == -1) {
      ++counts_.timedOut;
      session_.OnDisconnected(kel::KelString::FromUTF8(ack->reason.c_str()));
      ++counts_.resent;
      sendFailed_ = true;
    }
    return;
  }
  Entry entry = std::move(found->second);
  inFlight_.erase(found);
  // A message handed over at clock 5000 has deadline 65000: an answer handled at 64999 is in time,
  // one at 65000 is not.
  const bool withinDeadline = SendClockMs() < entry.deadline;

  if (ack->code == -1) {
    // The SDK gave up on the publish: the session is gone.
    ++counts_.timedOut;
    sendFailed_ = true;
    if (withinDeadline) {
      // Back to the front (before the listeners hear of the disconnect and perhaps
      // hand over more); it leaves again at the next subscription or hand-over.
      sendQueue_.push_front(std::move(entry));
      ++counts_.resent;
      session_.OnDisconnected(kel::KelString::FromUTF8(ack->reason.c_str()));
      return;
    }
    session_.OnDisconnected(kel::KelString::FromUTF8(ack->reason.c_str()));
    LOG1("%s[消息顺序发送]：消息发送失败：%s，发送下一条消息", kPrefix, entry.uuid.c_str());
    AnswerFailed(entry, std::string(), false);
    QueueSendNextMessage();
    return;
  }

  ack->uuid = entry.uuid;
  ack->peer = entry.peer;
  ack->text = entry.text;
  ack->contentType = entry.contentType;
  ack->extra = entry.extra;
  ack->kind = entry.kind;
  ack->extensions = entry.extensions;
  if (!withinDeadline)
    sendFailed_ = true;
  const int bodyLength = entry.info ? static_cast<int>(entry.info->content.body.GetSize()) : 0;
  const int code = ack->code;
  LOG1("%s PublishMessage Ack:%d\r\nXxId: %s,\r\nReason:%s\r\nmsgId:%lld\r\nContentBuffer:%d",
       kPrefix, code, entry.uuid.c_str(), ack->reason.c_str(), static_cast<long long>(ack->msgId),
       bodyLength);
  if (code == 200) {
    ++counts_.sent;
    LOG1("%s[消息顺序发送]：消息发送成功：%s，发送下一条消息", kPrefix, entry.uuid.c_str());
  } else {
    ++counts_.failed;
    ++counts_.resent;
    LOG1("%s[消息顺序发送]：消息发送失败：%s，发送下一条消息", kPrefix, entry.uuid.c_str());
  }
  AnswerEntry(entry, *ack);
  QueueSendNextMessage();
}

// Moves expired entries out of both containers before answering, because a callback may hand over
// a new message and change the containers during the loop.
void SendQueue::ScanSendTimeouts() {
  const uint64_t now = SendClockMs();
  std::vector<Entry> expired;
  for (auto it = inFlight_.begin(); it != inFlight_.end();) {
    if (it->second.deadline < now) {
      expired.push_back(std::move(it->second));
      it = inFlight_.erase(it);
    } else {
      ++it;
    }
  }
  // Taken before the callbacks run; the slot is checked again after them, as a callback's new
  // message may have filled it already.
  const bool slotEmptied = !expired.empty() && inFlight_.empty();
  for (auto it = sendQueue_.begin(); it != sendQueue_.end();) {
    if (it->deadline < now) {
      expired.push_back(std::move(*it));
      it = sendQueue_.erase(it);
    } else {
      ++it;
    }
  }
  for (Entry& entry : expired) {
    LOG1("%s[消息顺序发送]：消息发送超时：%s", kPrefix, entry.uuid.c_str());
    AnswerFailed(entry, std::string(), false);
  }
  // The in-flight slot is free again: the next message need not wait for another
  // hand-over.
  if (slotEmptied && inFlight_.empty() && !sendQueue_.empty())
    QueueSendNextMessage();
}

// Gives the first match from the front, or -1 for null and unknown ids; a message in flight is not
// found.
int SendQueue::FindQueuedIndex(const char* uuid) const {
  if (!uuid)
    return -1;
  for (size_t i = 0; i < sendQueue_.size(); ++i) {
    if (sendQueue_[i].uuid == uuid)
      return static_cast<int>(i);
  }
  return -1;
}

void SendQueue::RemoveQueued(const char* uuid) {
  const int index = FindQueuedIndex(uuid);
  if (index >= 0)
    sendQueue_.erase(sendQueue_.begin() + index);
}

// Messages in flight are answered before waiting ones. Both containers are emptied first, so a
// message that a callback hands over is not caught up in this failure.
void SendQueue::FailPendingSends(const char* why) {
  std::vector<Entry> pending;
  for (auto& entry : inFlight_)
    pending.push_back(std::move(entry.second));
  inFlight_.clear();
  for (Entry& entry : sendQueue_)
    pending.push_back(std::move(entry));
  sendQueue_.clear();
  const std::string reason = why ? why : "";
  for (Entry& entry : pending) {
    LOG1("%s[消息顺序发送]：消息发送失败：%s，%s", kPrefix, entry.uuid.c_str(), reason.c_str());
    AnswerFailed(entry, reason, true);
  }
}

void SendQueue::StartSendTimeoutScan() {
  if (timeoutScannerStarted_)
    return;
  IKelFramework* framework = KeptFramework();
  IKelMessageCenter* center = framework ? framework->GetMessageCenter() : nullptr;
  if (center) {
    kel::KelRunnable* scanner = kel::MakeFunctionalRunnable(this, &SendQueue::ScanSendTimeouts);
    // Keeps the timer's own result, so a failed start, like a missing message center, is tried
    // again at the next message or subscription.
    timeoutScannerStarted_ = center->SetTimer(scanner, kScanIntervalMs, 0);
  }
}

// Messages that waited for the session, including one put back after a lost publish, start again
// from here.
void SendQueue::OnSendSubscribed() {
  StartSendTimeoutScan();
  QueueSendNextMessage();
}

SendQueue::Statistics SendQueue::GetSendStatistics() const {
  return counts_;
}

// Answers -1 before the first message, which also keeps share from dividing by zero.
int SendQueue::SaveMsgStatisticsInfo() {
  if (counts_.total <= 0)
    return -1;
  // 3 of 8 messages give 37.5, printed as 37.50000%.
  auto share = [this](int32_t count) {
    return static_cast<double>(static_cast<float>(count) * 100.0f /
                               static_cast<float>(counts_.total));
  };
  char head[1024];
  snprintf(
      head, sizeof(head),
      "--------[消息成功率统计]--------\r\n总的消息条数：%d\r\n已发送条数：%d, \t占比:%.5f%%\r\n"
      "发送失败条数：%d, \t占比:%.5f%%\r\n发送超时条数：%d, \t占比:%.5f%%\r\n"
      "自动重发次数：%d, \t占比:%.5f%%\r\n",
      counts_.total, counts_.sent, share(counts_.sent), counts_.failed, share(counts_.failed),
      counts_.timedOut, share(counts_.timedOut), counts_.resent, share(counts_.resent));
  std::string text = head;
  text += "以下为具体错误码对应的消息条数：\r\n";
  for (const auto& entry : counts_.codes) {
    char line[96];
    snprintf(line, sizeof(line), "Code: %d, \t%d Msgs\r\n", entry.first, entry.second);
    text += line;
  }
  kel::Logger(1, "KelRCSClient::SaveMsgStatisticsInfo", __FILE__, __LINE__) << text;
  return 0;
}

// Replaces the body with its wire form and returns the new length. When the type has no converter
// or nothing is serialized, it returns 0 and the body stays as it was.
int SendQueue::XmlBodyToContentBuffer(std::string& body, const std::string& contentType) {
  rcs::msg::IChatMsgContentData* record = NewChatContent(contentType.c_str());
  if (!record)
    return 0;
  record->FromXml(body.c_str());
  char* bytes = nullptr;
  const int length = record->Serialize(&bytes);
  int result = 0;
  if (length > 0 && bytes) {
    body.assign(bytes, static_cast<size_t>(length));
    result = length;
  }
  record->Release();
  return result;
}
