/*
 * Turns what the push SDK delivers into work for the client on queue 2. A publish is split into
 * dialog summaries and messages; messages are checked against the ids already seen, parsed into
 * records and posted as one batch, and the publish is then reported back by its last id. Content
 * that no parser knows gets a readable tip in its place. Disconnect notices either end the session
 * or are dispatched as a callback record. The seen ids are shared state behind their own lock, and
 * records are raw pointers with one owner at a time, so every hand-over must clear the previous
 * holder.
 */
#include "mqtt_msg_callback_helper.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ClientPost.h"
#include "ClientSession.h"
#include "HostDataAccess.h"
#include "KelRCSClient.h"
#include "ProtobufParser.h"
#include "RcsMsgCache.h"
#include "TransportLog.h"
#include "framework/KelFrameworkV2.h"
#include "messaging/content/public/ContentBufferParserFactory.h"
#include "messaging/content/public/INotifyContentData.h"
#include "stats/public/IMetricboxBiz.h"
#include "toolkit/AsciiCase.h"
#include "toolkit/UsageCount.h"
#include "win32/WinTime.h"

using rcs::msg::DialogSummary;
using rcs::msg::RecvMessageInfo;

namespace {

constexpr int kUsageEventMessages = 0x04030026;
const wchar_t kUnknownTip[] = L"我发了一条[%s]消息，请更新版本，或在Ombrel手机版上查看";

// The message ids turned into records, per topic: the most recent kReceivedIdWindow
// ids of each of at most kReceivedIdTopics topics (the topic used longest ago makes
// room for a new one). An id that fell out of its window counts as new again; a
// repeat arrives long before that many newer messages of its topic.
class ReceivedMsgIds {
 public:
  // False (and nothing changed) when the id is in the topic's window; otherwise it
  // enters the window, pushing the oldest id out when the window is full.
  bool Mark(std::string_view topic, int64_t msgId) {
    std::lock_guard<std::mutex> guard(lock_);
    // Touch runs before the repeat check, so a repeat also refreshes the topic's last use and
    // helps to keep it from being evicted.
    Window& window = Touch(topic);
    if (!window.ids.insert(msgId).second)
      return false;
    window.order.push_back(msgId);
    // The set answers lookups and the deque remembers arrival order, so both must change together.
    // If the window were 3 and held 5, 6 and 7, marking 8 would drop 5.
    if (window.order.size() > rcs::net::kReceivedIdWindow) {
      window.ids.erase(window.order.front());
      window.order.pop_front();
    }
    return true;
  }
  bool Holds(std::string_view topic, int64_t msgId) {
    std::lock_guard<std::mutex> guard(lock_);
    // A plain lookup: it neither creates a window nor refreshes the topic's last use.
    auto entry = byTopic_.find(topic);
    return entry != byTopic_.end() && entry->second.ids.count(msgId) > 0;
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(lock_);
    size_t count = 0;
    for (const auto& entry : byTopic_)
      count += entry.second.ids.size();
    return count;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    byTopic_.clear();
    uses_ = 0;
  }

 private:
  struct Window {
    std::unordered_set<int64_t> ids;
    std::deque<int64_t> order;  // oldest first
    uint64_t lastUse = 0;
  };

  // The caller must hold lock_, also for as long as it uses the returned reference, since another
  // call may erase the window.
  Window& Touch(std::string_view topic) {
    auto entry = byTopic_.find(topic);
    if (entry == byTopic_.end()) {
      // Room is made before the new topic is inserted, so the new one cannot be chosen as the
      // oldest. The evicted topic loses all its ids at once.
      if (byTopic_.size() >= rcs::net::kReceivedIdTopics) {
        auto oldest = std::min_element(
            byTopic_.begin(), byTopic_.end(),
            [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
        byTopic_.erase(oldest);
      }
      entry = byTopic_.emplace(std::string(topic), Window()).first;
    }
    // A counter instead of a clock gives each use its own value, so two topics never tie for the
    // oldest.
    entry->second.lastUse = ++uses_;
    return entry->second;
  }

  std::mutex lock_;
  // std::less<> lets find take a string_view without building a std::string for each lookup.
  std::map<std::string, Window, std::less<>> byTopic_;
  uint64_t uses_ = 0;
};

ReceivedMsgIds& TheReceivedIds() {
  static ReceivedMsgIds ids;
  return ids;
}

// Records on their way to queue 2: freed here when the runnable never runs.
struct RecordBatch {
  std::vector<RecvMessageInfo*> records;
  ~RecordBatch() {
    for (RecvMessageInfo* record : records)
      record->Destroy();
  }
  // The swap empties the batch, so its destructor no longer frees these records; from here on the
  // caller owns them.
  std::vector<RecvMessageInfo*> Take() {
    std::vector<RecvMessageInfo*> taken;
    taken.swap(records);
    return taken;
  }
};

std::string Text(rly_proto* message, const char* field) {
  const char* value = rly_proto_get_string(message, field, 0);
  return value ? value : "";
}

int32_t Int(rly_proto* message, const char* field) {
  // The start value stands when the SDK writes nothing, so a missing field reads as 0 and looks
  // the same as a real 0.
  int32_t value = 0;
  rly_proto_get_integer(message, field, 0, &value);
  return value;
}

int64_t Long(rly_proto* message, const char* field) {
  int64_t value = 0;
  rly_proto_get_long(message, field, 0, &value);
  return value;
}

int Count(rly_proto* message, const char* field) {
  int count = 0;
  rly_proto_get_size(message, field, &count);
  return count;
}

void RecordUsageEvent(int msgCount) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  auto* metricbox =
      framework ? dynamic_cast<IMetricboxBiz*>(framework->GetBizPublisher("Metricbox")) : nullptr;
  // Usage counting is optional: without the framework or this publisher the event is dropped and
  // receiving goes on.
  if (!metricbox)
    return;
  const std::wstring params = L"\"消息条数\":" + std::to_wstring(msgCount);
  metricbox->RecordEvent(kUsageEventMessages, params.c_str());
}

}  // namespace

ReceiveStatistics& ReceiveStatistics::Instance() {
  static ReceiveStatistics statistics;
  return statistics;
}

DispatchMsgRunnable::~DispatchMsgRunnable() {
  // Frees the record only when OnRunning did not hand it over: the runnable never ran, or the
  // content type was empty.
  if (record_)
    record_->Destroy();
}

void DispatchMsgRunnable::OnRunning() {
  if (contentType_.empty() || !record_) {
    LOG1("%s收到异常消息：topicName或msg为空", kMqttLogTag);
    return;
  }
  RecvMessageInfo* record = record_;
  // Cleared before the call because the record now belongs to DispatchMsg; otherwise the
  // destructor would free it a second time.
  record_ = nullptr;
  KelRCSClient::Instance().DispatchMsg(msgType_, contentType_, record);
}

namespace rcs::net {

bool is_msg_received(const char* topic, int64_t msgId) {
  return topic && TheReceivedIds().Holds(topic, msgId);
}

// True also for an id that was already marked: the answer only says that there was a topic to mark
// it under.
bool mark_msg_received(const char* topic, int64_t msgId) {
  if (!topic)
    return false;
  TheReceivedIds().Mark(topic, msgId);
  return true;
}

size_t received_id_count() {
  return TheReceivedIds().Count();
}

void forget_received_ids() {
  TheReceivedIds().Clear();
}

// Null means no message, a repeat or a missing content. Otherwise the caller owns the record and
// must free it with Destroy or pass it on.
RecvMessageInfo* parse_notify_message(const char* topic, rly_proto* message) {
  if (!message)
    return nullptr;
  const int64_t msgId = Long(message, "msgId");
  // Checked and marked under one lock (a message without topic is never marked).
  if (topic && !TheReceivedIds().Mark(topic, msgId)) {
    LOG1("%s 收到重复的消息, msgId: %lld", kMqttLogTag, static_cast<long long>(msgId));
    return nullptr;
  }
  auto* record = new RecvMessageInfo();
  record->msgId = msgId;
  record->ownerId = Long(message, "ownerId");
  record->time = Long(message, "time");
  record->direction = Int(message, "direction");
  record->peerUri = Text(message, "peerUri");
  record->messageType = Int(message, "messageType");
  record->options = Int(message, "options");
  rly_proto* content = rly_proto_get_proto(message, "content", 0);
  if (!content) {
    record->Destroy();
    return nullptr;
  }
  record->GetContent();
  // The result is ignored on purpose of flow: a record whose content buffer is empty is still
  // delivered with the fields read so far.
  parse_message_content(content, record);
  return record;
}

// False does not mean an untouched record: the sender, type, summary and extensions are filled
// before the content buffer is checked.
bool parse_message_content(rly_proto* content, RecvMessageInfo* record) {
  if (!record)
    return false;
  rcs::msg::RecvMsgContent* c = record->GetContent();
  if (const char* uuid = rly_proto_get_string(content, "uuid", 0))
    c->uuid = uuid;
  if (const char* fromUri = rly_proto_get_string(content, "fromUri", 0))
    c->fromUri = fromUri;
  if (const char* fromEpid = rly_proto_get_string(content, "fromEpid", 0))
    c->fromEpid = fromEpid;
  int nickLength = 0;
  if (const char* nick = rly_proto_get_bytes(content, "fromNickname", 0, &nickLength)) {
    // The field is counted bytes that need not end in a zero, so it is copied into a terminated
    // string first. strnlen also cuts padding: six bytes holding "Ann" and three zeros give "Ann".
    const std::string utf8(nick, strnlen(nick, static_cast<size_t>(nickLength)));
    c->fromNickname = kel::KelString::FromUTF8(utf8.c_str());
  }
  c->contentType = Text(content, "contentType");
  c->summary = kel::KelString::FromUTF8(rly_proto_get_string(content, "summary", 0));
  const int extensions = Count(content, "extensions");
  for (int i = 0; i < extensions; ++i) {
    rly_proto* extension = rly_proto_get_proto(content, "extensions", i);
    const char* key = rly_proto_get_string(extension, "key", 0);
    int length = 0;
    const char* data = rly_proto_get_bytes(extension, "data", 0, &length);
    // Only a missing key or data pointer skips the pair; a value of length 0 with a pointer is
    // still stored.
    if (key && data)
      c->SetExtension(key, data, length);
  }
  int length = 0;
  const char* buffer = rly_proto_get_bytes(content, "contentBuffer", 0, &length);
  if (!buffer || length <= 0)
    return false;
  rcs::msg::INotifyContentData* parsed =
      rcs::msg::ContentBufferParserFactory::Shared().Parse(c->contentType.c_str(), buffer, length);
  if (parsed) {
    // The content owns its parsed object, so the old one is released before the pointer is
    // overwritten.
    rcs::msg::ReleaseContent(c->parsed);
    c->parsed = parsed;
    // Renamed only after parsing, because the parser is chosen by the type the server sent; later
    // code sees just "message/recall".
    if (AsciiEqualsIgnoreCase(c->contentType, "message/rcsrevoke"))
      c->contentType = "message/recall";
  } else {
    LOG1("%s 收到未识别的消息{%s}", kMqttLogTag, c->contentType.c_str());
    handle_unknown_msgcontent(record);
  }
  // Stored for known and unknown types alike, so a record that shows the tip still carries the
  // bytes that arrived.
  c->SetRawContent(buffer, length);
  return true;
}

bool handle_unknown_msgcontent(RecvMessageInfo* record) {
  if (!record || !record->content)
    return false;
  rcs::msg::RecvMsgContent* c = record->content;
  const int type = record->messageType;
  // Only types 1, 2 and 3 get a tip; for others the parsed content stays as it was.
  if (type != 1 && type != 2 && type != 3) {
    LOG1("%s 收到未识别的消息{%s}，类型是:%d，不给提示语", kMqttLogTag, c->contentType.c_str(),
         type);
    return false;
  }
  std::wstring tip;
  IKelFramework* framework = KeptFramework();
  if (const char* text =
          framework ? framework->GetResourceString("IDS_CHATHISTORY_TIP_RECV_UNKOWNMSG") : nullptr)
    tip = kel::KelString::FromUTF8(text).str();
  if (tip.empty())
    tip = kUnknownTip;
  // The content type takes the place of the first "%s"; the text itself is no format.
  const size_t slot = tip.find(L"%s");
  // The two characters of "%s" are replaced as plain text: a content type of "x/y" turns the
  // built-in tip's "[%s]" into "[x/y]". A tip without the slot is used unchanged.
  if (slot != std::wstring::npos)
    tip.replace(slot, 2, kel::KelString::FromUTF8(c->contentType.c_str()).str());
  const std::string utf8 = kel::KelString(tip).ToUTF8();
  rcs::msg::INotifyContentData* parsed = rcs::msg::ContentBufferParserFactory::Shared().Parse(
      "text/plain", utf8.data(), static_cast<int>(utf8.size()));
  // If the text parser returns nothing, the earlier content is kept instead of being released for
  // a null. The content type is not changed to "text/plain" either way.
  if (parsed) {
    rcs::msg::ReleaseContent(c->parsed);
    c->parsed = parsed;
  }
  return true;
}

bool parse_notify_dialogs(const char* topic, rly_proto* dialog) {
  if (!dialog)
    return false;
  const char* peer = rly_proto_get_string(dialog, "peerUri", 0);
  if (!peer || !*peer) {
    LOG1("%s parse_notify_dialogs, Error: peerUri为空", kMqttLogTag);
    return false;
  }
  auto summary = std::make_unique<DialogSummary>();
  summary->topic = topic && *topic ? topic : "SF";
  summary->peerUri = peer;
  summary->isFromSims = 1;
  summary->dialogKind = 0;
  summary->undeliveredCount = Int(dialog, "undeliveredCount");
  summary->lastMsgId = Long(dialog, "lastMsgId");
  summary->readableCount = Int(dialog, "readableCount");
  summary->lastReadableMsgId = Long(dialog, "lastReadableMsgId");
  summary->lastReadableMsgTime = Long(dialog, "lastReadableMsgTime");
  summary->lastReadableMsgSummary = Text(dialog, "lastReadableMsgSummary");
  summary->displayedMsgCount = Int(dialog, "displayedMsgCount");
  summary->lastDisplayedMsgId = Long(dialog, "lastDisplayedMsgId");
  LOG1(
      "%s parse_notify_dialogs "
      "Recieved:\r\npeerUri:%s\r\nundeliveredCount:%d\r\nlastMsgId:%lld\r\nlastReadableMsgId:%"
      "lld\r\nlastReadableMsgSummary:%s\r\ndisplayedMsgCount:%d\r\nlastDisplayedMsgId:%lld\r\n"
      "topic:%s",
      kMqttLogTag, summary->peerUri.c_str(), summary->undeliveredCount,
      static_cast<long long>(summary->lastMsgId),
      static_cast<long long>(summary->lastReadableMsgId), summary->lastReadableMsgSummary.c_str(),
      summary->displayedMsgCount, static_cast<long long>(summary->lastDisplayedMsgId),
      summary->topic.c_str());
  // A lambda holding a unique_ptr could not be copied, so the summary sits in a shared holder.
  // Running the lambda releases it to the client; if it never runs, the last copy of the holder
  // frees it.
  auto owned = std::make_shared<std::unique_ptr<DialogSummary>>(std::move(summary));
  PostToClient([owned](KelRCSClient& client) { client.OnRecvDialogSummaryNew(owned->release()); });
  return true;
}

bool send_report(const char* topic, int64_t receivedMsgId) {
  if (!topic) {
    LOG1("%s send_report 发送报告失败：topic为空, receivedMsgId: %lld", kMqttLogTag,
         static_cast<long long>(receivedMsgId));
    return false;
  }
  IKelFramework* framework = KeptFramework();
  if (framework && framework->IsExiting()) {
    LOG1("%s send_report 当前正在退出，不发送状态报告：receivedMsgId: %lld", kMqttLogTag,
         static_cast<long long>(receivedMsgId));
    return false;
  }
  // Only the "SF" topic, in any case, is reported; other topics answer true although nothing is
  // sent.
  if (!AsciiEqualsIgnoreCase(topic, "SF"))
    return true;
  rly_tx* tx = rly_tx_new(
      KelRCSClient::Instance().session(),
      rly_get_schema(5, "sdk_tx_new_send_report", "ClientPublishReport", "ClientPublishAck"));
  if (!tx)
    return false;
  rly_proto* request = rly_tx_request(tx);
  rly_proto_put_string(request, "topic", topic);
  rly_proto_put_long(request, "receivedMsgId", receivedMsgId);
  // Set before the transaction begins, so that the answer cannot arrive while no callback is in
  // place.
  rly_tx_set_callback(tx, on_report_sent);
  LOG1("%s ClientPublishReport, msgId: %lld", kMqttLogTag, static_cast<long long>(receivedMsgId));
  rly_tx_begin(tx);
  return true;
}

void on_report_sent(rly_tx* tx) {
  // Without an answer both values keep their defaults, so the log line shows code 0 and an empty
  // reason in that case too.
  int32_t code = 0;
  std::string reason;
  if (rly_proto* answer = rly_tx_answer(tx)) {
    code = Int(answer, "code");
    reason = Text(answer, "reason");
  }
  LOG1("%s report Send  Response, code:%d, reason:%s", kMqttLogTag, code, reason.c_str());
}

void on_message_received(rly_publish* publish) {
  if (KelRCSClient::Instance().exiting()) {
    LOG1("%s 收到消息，但客户端已经退出了，不处理", kMqttLogTag);
    return;
  }
  rly_proto* message = rly_publish_message(publish);
  const int64_t lastMsgId = Long(message, "lastMsgId");
  const int64_t beginMsgId = Long(message, "beginMsgId");
  const int32_t msgCount = Int(message, "msgCount");
  const char* topic = rly_proto_get_string(message, "topic", 0);  // null when missing
  const int messages = Count(message, "messages");
  const int dialogs = Count(message, "dialogs");
  LOG1("%s Recved %d Messages, %d Dialogs, beginMsgId:%lld, lastMsgId:%lld", kMqttLogTag, messages,
       dialogs, static_cast<long long>(beginMsgId), static_cast<long long>(lastMsgId));
  // Dialogs and messages are handled independently: a publish that holds both runs through both
  // blocks and sends a report in each.
  if (dialogs > 0) {
    for (int i = 0; i < dialogs; ++i)
      parse_notify_dialogs(topic, rly_proto_get_proto(message, "dialogs", i));
    send_report(topic, lastMsgId);
    // The limit itself takes the lighter branch: a count of 100 requests a topic fetch, 101
    // requests dialog fetches.
    if (msgCount > 100) {
      PostToClient([](KelRCSClient& client) { client.RequestDialogFetches(true); });
    } else {
      PostToClient([](KelRCSClient& client) { client.RequestTopicFetch(); });
    }
    RecordUsageEvent(msgCount);
    SendUsageCount("New_Msg_Receive_OfflineMsg_Dialog");
    ReceiveStatistics::Instance().AddDialogPublish(msgCount, GetTickCount());
  }
  if (messages > 0) {
    // Shared so that the posted lambda can be copied; the batch's destructor frees the records if
    // the lambda never runs.
    auto batch = std::make_shared<RecordBatch>();
    bool cached = false;
    for (int i = 0; i < messages; ++i) {
      RecvMessageInfo* record =
          parse_notify_message(topic, rly_proto_get_proto(message, "messages", i));
      // Null covers repeats and messages without content; they are skipped while the rest of the
      // publish goes on.
      if (!record)
        continue;
      const int type = record->messageType;
      // One record of type 1, 2 or 15 is enough to cache the bytes of the whole publish.
      cached = cached || type == 1 || type == 2 || type == 15;
      batch->records.push_back(record);
    }
    // The batch is cached before its records are handed over, so a handler that
    // clears the cache once it kept them never runs ahead of the file.
    if (cached && topic && strcmp(topic, "SF") == 0) {
      int length = 0;
      if (const char* bytes = rly_publish_bytes(publish, &length)) {
        // Written from the SDK's bytes, which live until this callback returns.
        RcsMsgCache::Instance().WriteOnlineMsgCache(lastMsgId, messages, bytes,
                                                    static_cast<size_t>(length));
      }
    }
    if (!batch->records.empty()) {
      // Captured by value, because this function has normally returned by the time queue 2 runs
      // the lambda.
      PostToClient([batch, lastMsgId](KelRCSClient& client) {
        client.recv_online_msg(batch->Take(), lastMsgId);
      });
    }
    // Sent even when no record was left, so a publish made up entirely of repeats is reported as
    // well.
    send_report(topic, lastMsgId);
    // Counts the messages in the publish, including those dropped above.
    ReceiveStatistics::Instance().AddOnlineMessages(messages);
  }
}

void on_disconnect_callback(rly_session* session, const rly_disconnect_notice* notice) {
  TransportLog(1, __FUNCTION__, "%s on_disconnect_callback", kMqttLogTag);
  ClientSession& client = KelRCSClient::Instance().Session();
  if (client.exiting()) {
    TransportLog(1, __FUNCTION__, "%s on_disconnect_callback，但客户端已经退出了，不处理",
                 kMqttLogTag);
    return;
  }
  if (!session || !notice)
    return;
  // A missing reason becomes "neterror", which is not "Disconnect" and so takes the plain
  // disconnect path below.
  const char* reason = notice->reason ? notice->reason : "neterror";
  // Shared by both disconnect paths: the session's state is changed on queue 2 and not on the
  // thread of this callback.
  auto post = [session, &client] {
    kel::PostMemberCall(2, &client, &ClientSession::OnSessionDisconnected, session,
                        kel::KelString());
  };
  if (!AsciiEqualsIgnoreCase(reason, "Disconnect")) {
    post();
    return;
  }
  // Only a notice with reason "Disconnect" has its data block parsed; if that fails, nothing is
  // posted or dispatched.
  IMqttPbParser* view = ProtobufParser::Deserialize(
      "Disconnect", static_cast<const char*>(notice->data), notice->length);
  if (!view)
    return;
  // Read before Release, since the view must not be used afterwards. A missing action falls back
  // to 0, which counts as a disconnect.
  const int32_t action = view->GetInteger("action", 0);
  view->Release();
  // The range includes both ends: 372 and 398 disconnect, while 371 and 399 are dispatched as a
  // callback.
  if (action == 0 || action == -1 || action == 303 || (action >= 372 && action <= 398)) {
    post();
    return;
  }
  // Any other action goes to whoever registered for "Callback/Disconnect", with the
  // data block as the record's raw content; the client is not told it was disconnected.
  auto* record = new rcs::msg::RecvMessageInfo();
  record->messageType = -1;
  record->GetContent()->contentType = "Callback/Disconnect";
  record->content->SetRawContent(notice->data, notice->length);
  // The runnable takes the record over and frees it if it is destroyed without having run.
  kel::queueNonWorkflowRunnable(2, new DispatchMsgRunnable(-1, "Callback/Disconnect", record),
                                false);
  TransportLog(1, __FUNCTION__, "%s 分发Callback/Disconnect", kMqttLogTag);
}

}  // namespace rcs::net
