// CBulksendBiz: scheduled messages: the schedule server's add, delete and query requests
// and their answers, the reload of the account's list, and the server's notification
// of a sent message.
//
// Requests start on their callers' threads (the worker for deletions); the answers run
// on the HTTP service's thread and the notification on the messaging client's dispatch
// thread. ScheduleMsgData locks itself; nothing here holds a lock across a request or a
// host call. The job map is changed on the worker only (the add answer posts the
// removal there); results for the view go to queue 1.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "basekit/Logger.h"
#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendUI.h"
#include "data/KelData.h"
#include "data/KelHistoryData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "http/IKelHttpService.h"
#include "messaging/content/public/IRcsScheduleMsgNotifyData.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/RecvMessageInfo.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "toolkit/AutoDestroy.h"
#include "toolkit/Base64.h"
#include "toolkit/HttpRequest.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/KeyValueList.h"
#include "toolkit/LogonHeaderRule.h"
#include "toolkit/MicroTime.h"
#include "toolkit/TextConv.h"
#include "toolkit/XmlStreamWrite.h"
#include "win32/WinTime.h"
#include "xmlscan/Xmlscan.h"

namespace {

constexpr int kConfigDataId = 101;
constexpr int kOwnerDataId = 102;
constexpr int kHistoryDataId = 106;
constexpr int kMessagingComponentId = 3;
// Where scheduled messages go when the host's configuration names no schedule server.
constexpr char kDefaultScheduleServer[] = "http://schedule.ombrel.example:80";
// The three paths are appended directly to the server's base address, so they keep their leading
// slash.
constexpr char kAddPath[] = "/schedulemsg/AddScheduleMessage";
constexpr char kDeletePath[] = "/schedulemsg/DelScheduleMessage";
constexpr char kQueryPath[] = "/schedulemsg/GetScheduleMessageInfo";
constexpr char kContentType[] = "text/xml;charset=utf-8";
// Three number scales meet in this code and must not be mixed. A failed message is 1 in the
// schedule list, 2 in the history and 2 in a receiver report; a sent one is 2, 0 and 1.
constexpr int kStatusSendFailed = 1;
constexpr int kStatusSent = 2;
constexpr int kStatusAccepted = 12;
constexpr int kHistorySent = 0;
constexpr int kHistoryFailed = 2;

// Fetches a host data object by its registry id and checks its type. A missing framework, registry
// or object and an object of another type all end as null, so callers need one test.
template <class Data>
Data* HostData(IKelFramework* framework, int id) {
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  return registry ? dynamic_cast<Data*>(registry->GetData(id)) : nullptr;
}

IKelContactInfo* OwnerRecord(IKelFramework* framework) {
  auto* people = HostData<IKelOwnerInfoFriendListData>(framework, kOwnerDataId);
  return people ? people->GetOwnerInfo() : nullptr;
}

std::string Text(const char* text) {
  return text ? text : "";
}

// The endpoint id of this client; empty when the configuration has none.
std::string Epid(IKelFramework* framework) {
  auto* config = HostData<IKelConfigData>(framework, kConfigDataId);
  IKelClientConfig* client = config ? config->GetClientConfig() : nullptr;
  return client ? Text(client->GetEpid()) : std::string();
}

// A zero-terminated text of a fixed field, never reading past it.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  // A field filled to its last byte has no terminator; strnlen then stops at N and all N
  // characters are kept.
  return std::string(field, strnlen(field, N));
}

// The integer of a decimal text (as atoi reads it: leading digits, else 0).
int64_t DecimalValue(const char* text) {
  return text ? std::strtoll(text, nullptr, 10) : 0;
}

// Compares the text, not the number, so "0200" is no success; null is accepted and counts as
// failure.
bool IsSuccessCode(const char* code) {
  return code && std::strcmp(code, "200") == 0;
}

// A receiver's status code fails when it is above 300, except 451.
bool ReceiverSucceeded(int64_t code) {
  // For example 200, 300 and 451 succeed, while 301 and 486 fail.
  return !(code > 300 && code != 451);
}

// A send time of the server ("2026-12-17 08:05:09", " GMT" optional) as a time;
// false when it does not parse.
bool ParseSendTime(const char* text, CMicroTime* out) {
  std::string time = Text(text);
  // The server may leave the zone out; adding it makes the parser read the time as UTC and not as
  // local time. A null text becomes " GMT" alone.
  if (time.find(" GMT") == std::string::npos)
    time += " GMT";
  return CMicroTime::FromString(time, out);
}

// One answer document of the schedule server, parsed.
class ScheduleAnswer {
 public:
  // Reads the result's body when the server answered at all.
  explicit ScheduleAnswer(const KelHttpResult* result) : guard_(&state_) {
    if (!result || !result->response)
      return;
    // The status is stored before the body is looked at, so an answer with an empty or unreadable
    // body still reports its HTTP status and merely lacks a result code.
    status_ = result->response->GetStatusCode();
    const int64_t length = result->response->GetContentLength();
    if (!result->body || length <= 0 || !JabberXmlInitState(&state_))
      return;
    JabberXmlParse(&state_, result->body, static_cast<int>(length));
    results_ = JabberXmlGetChild(&state_, "results");
    const char* code = results_ ? JabberXmlGetAttrValue(results_, "resultcode") : nullptr;
    if (code && *code)
      resultCode_ = code;
  }

  // Status 0 stands for no answer at all, since status_ keeps its initial 0 when there is no
  // response.
  bool HasResponse() const { return status_ != 0; }
  int HttpStatus() const { return status_; }
  // "results" with a non-empty "resultcode".
  bool HasResultCode() const { return !resultCode_.empty(); }
  const std::string& ResultCode() const { return resultCode_; }
  // HTTP 200 and "resultcode" "200".
  bool Succeeded() const { return status_ == 200 && IsSuccessCode(resultCode_.c_str()); }
  // The result code as a number; -1 without one.
  int Code() const {
    return HasResultCode() ? static_cast<int>(DecimalValue(resultCode_.c_str())) : -1;
  }
  // The child elements of "schedule-message-list" (none without the list).
  std::vector<JabberXmlNode*> Messages() const {
    // The pointers lead into the parsed document held by this object, so use them only while the
    // ScheduleAnswer lives. Elements are not filtered by name here.
    std::vector<JabberXmlNode*> out;
    JabberXmlNode* list = results_ ? JabberXmlGetChild(results_, "schedule-message-list") : nullptr;
    for (int i = 0; list && i < list->numChild; ++i)
      out.push_back(list->child[i]);
    return out;
  }

 private:
  // Must stay declared before guard_: members are built in this order and destroyed in reverse, so
  // the guard gets the address of a finished state and ends before the state does.
  JabberXmlState state_{};
  XmlStateGuard guard_;
  int status_ = 0;
  JabberXmlNode* results_ = nullptr;
  std::string resultCode_;
};

// The body of a delete or query request: one "schedule-message" per schedule id.
std::string ScheduleListBody(const std::map<std::string, std::string>& idsToUuids) {
  CXmlStreamWrite writer;
  writer.AddNode("args");
  writer.AddNode("schedule-message-list");
  CNode* list = writer.current;
  // The ids are the map's keys, so each appears once and in sorted order. Nodes are added to the
  // list directly, which leaves the writer's current node alone and makes them siblings.
  for (const auto& entry : idsToUuids) {
    auto node = std::make_unique<CNode>("schedule-message");
    node->AddAttribute("id", entry.first.c_str());
    list->children.push_back(std::move(node));
  }
  std::string body;
  writer.ToXml(body);
  return body;
}

// Sends one request to the schedule server; the answer reaches `handler` on the HTTP
// service's thread with `context`. False when nothing was sent (no handler runs then
// and the context stays the caller's).
template <class Handler>
bool SendScheduleRequest(CBulksendBiz* biz,
                         const char* path,
                         const std::string& body,
                         void* context,
                         Handler handler) {
  IKelFramework* framework = biz->Framework();
  IKelContactInfo* owner = OwnerRecord(framework);
  // Both lines are built before the request object so they can be checked first. The three callers
  // in this code return early without an owner record; the null test here only keeps the
  // expression valid.
  const std::vector<std::string> lines = {
      "X-3GPP-Intended-Identity: tel:+86" + Text(owner ? owner->GetMobile() : nullptr),
      "User-Agent-Epid: " + Epid(framework)};
  for (const std::string& line : lines) {
    // A CR or LF inside a value would end the header line and start another. The explicit length 3
    // is needed because a plain literal would stop at its NUL and leave that character out of the
    // search.
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
      KEL_LOG(kel::kLogWarning) << "CBulksendBiz: schedule request refused (CR, LF or NUL in a "
                                   "header line)";
      return false;
    }
  }
  CHttpRequest http;
  if (!http.request)
    return false;
  AddLogonHeader(http);
  http.request->SetContentType(kContentType);
  for (const std::string& line : lines)
    http.request->AddHeader(line.c_str(), kHttpHeaderFlag);
  http.request->SetBody(body.data(), body.size());
  http.SetCallback(biz, handler, true, false);
  // Set before Send, because the answer runs on another thread and may read the context before
  // Send has returned.
  http.context = context;
  const std::string url = biz->GetScheduleServer() + path;
  return http.Send(url.c_str(), kHttpPost);
}

// The add request's body.
std::string AddBody(const std::string& sendTime,
                    const std::string& contentType,
                    bool sms,
                    const std::string& message,
                    const std::vector<std::string>& receivers,
                    const std::string& uuid,
                    const std::string& epid,
                    const std::string& peer) {
  // Builds args > schedule-message, which holds message, receivers (one receiver per URI) and
  // extargs with uuid, fromEpid and peerUri. AddNode descends into the node it adds, so the code
  // steps current back to the parent before adding a sibling.
  CXmlStreamWrite writer;
  writer.AddNode("args");
  CNode* schedule = writer.AddNode("schedule-message");
  schedule->AddAttribute("send-time", sendTime.c_str());
  schedule->AddAttribute("content-type", contentType.c_str());
  schedule->AddAttribute("message-type", sms ? "SEND_SMS" : "MASS_MESSAGE");
  writer.AddNode("message")->SetText(message.c_str());
  // Without this step back, receivers would be nested inside message.
  writer.current = schedule;
  CNode* list = writer.AddNode("receivers");
  for (const std::string& uri : receivers) {
    auto node = std::make_unique<CNode>("receiver");
    node->AddAttribute("uri", uri.c_str());
    list->children.push_back(std::move(node));
  }
  writer.current = schedule;
  CNode* extra = writer.AddNode("extargs");
  writer.AddNode("uuid")->SetText(uuid.c_str());
  // Returns to extargs after uuid, and again after fromEpid, so that the three values end up side
  // by side.
  writer.current = extra;
  writer.AddNode("fromEpid")->SetText(epid.c_str());
  writer.current = extra;
  writer.AddNode("peerUri")->SetText(peer.c_str());
  std::string body;
  writer.ToXml(body);
  return body;
}

// A receiver report as the history keeps it: the JSON object on one line with every
// double quote doubled.
std::string ReceiverReport(bool succeeded, int64_t code) {
  Json::Value report(Json::objectValue);
  // This status is 1 for success and 2 for failure, unlike the list's own status values. Code 486
  // gives status 2 and code 486.
  report["status"] = succeeded ? 1 : 2;
  report["code"] = static_cast<Json::Int64>(code);
  report["reason"] = "";
  Json::StyledWriter writer;
  const std::string text = writer.write(report);
  std::string out;
  for (char c : text) {
    // The styled writer spreads the object over several lines; dropping the breaks puts it on one.
    // The quote doubling turns the key "status" into ""status"" and the empty reason into """".
    if (c == '\r' || c == '\n' || c == '\t')
      continue;
    out += c;
    if (c == '"')
      out += '"';
  }
  return out;
}

// The event name for an ordinary message comes first and the one for an SMS second, so keep that
// order at the call sites.
const char* UsageName(bool sms, const char* message, const char* text) {
  return sms ? text : message;
}

}  // namespace

SetScheduleMsgContext::~SetScheduleMsgContext() = default;

std::string CBulksendBiz::GetScheduleServer() {
  auto* config = HostData<IKelConfigData>(Framework(), kConfigDataId);
  IKelServerConfig* server = config ? config->GetServerConfig() : nullptr;
  const char* base = server ? server->GetScheduleServer() : nullptr;
  // An empty configured address is treated like a missing one. The result is a copy, so it does
  // not depend on the configuration object staying unchanged.
  return base && *base ? base : kDefaultScheduleServer;
}

// ---- Add ----

void CBulksendBiz::RequestAddSchedule(BulksendSendJob* job) {
  IKelFramework* framework = Framework();
  // With an owner record the framework is known to be non-null, which the server time call below
  // relies on.
  if (!job || !OwnerRecord(framework))
    return;
  const int64_t serverTime = framework->GetServerTime(GetTickCount());
  const bool sms = job->sendAsSms == 1;

  auto* context = new SetScheduleMsgContext();
  // Frees the context on every early return, until the request has been sent and the answer owns
  // it.
  CAutoDestroy<SetScheduleMsgContext> guard(context);
  context->sendTime = job->sendTime;
  // The acknowledgement is filled now because the answer handler works from the context alone and
  // never looks at the job. Its msgId of 0 and the server time are provisional; the answer
  // replaces them when it carries an id and a createTime.
  context->record = std::make_unique<rcs::msg::SendMessageAck>();
  rcs::msg::SendMessageAck& record = *context->record;
  record.uuid = FieldText(job->uuid);
  record.peer = FieldText(job->peer);
  record.text = job->bodyText.ToUTF8();
  record.kind = job->sendAsSms;
  record.msgId = 0;
  record.msgTime = CMicroTime::FromUnixSeconds(serverTime).Value();

  // The content the server sends: the plain text of a text body, else the content
  // buffer of the job's content type.
  IKelComponentRegistry* components = framework->GetComponentRegistry();
  auto* client = static_cast<IKelMqttClient*>(
      components ? components->FindComponent(kMessagingComponentId) : nullptr);
  if (!client)
    return;
  const std::string contentType = FieldText(job->contentType);
  std::string content = record.text;
  int length = 0;
  if (contentType.find("text/") != std::string::npos) {
    const std::string plain = GetPlainText(job->bodyText).ToUTF8();
    // A text body with no plain text keeps the full UTF-8 text set above, so the length is zero
    // only when that is empty too.
    if (!plain.empty())
      content = plain;
    length = static_cast<int>(content.size());
  } else {
    length = client->XmlBodyToContentBuffer(content, contentType);
  }
  if (length <= 0)
    return;
  // The converter reports its own length; the cap keeps the Base64 step from reading past the end
  // of content.
  length = std::min(length, static_cast<int>(content.size()));
  const std::string message = Base64EncodeToString(reinterpret_cast<const uint8_t*>(content.data()),
                                                   length, kBase64NoLineBreaks);

  ExplodedTime sendTime{};
  // The job's send time is in Unix seconds and is exploded as UTC, matching the GMT reading of the
  // server's times in ParseSendTime.
  CMicroTime::FromUnixSeconds(job->sendTime).ExplodeUtc(&sendTime);
  const std::string body = AddBody(sendTime.Format(4), contentType, sms, message, job->receivers,
                                   record.uuid, Epid(framework), record.peer);
  const bool sent =
      SendScheduleRequest(this, kAddPath, body, context, &CBulksendBiz::OnAddScheduleResponse);
  // After this the answer may already have run and freed the context, so record must not be
  // touched on the sent path. The lines below use only the local sms there, and record only when
  // nothing was sent.
  if (sent)
    guard.Release();  // the answer takes it over
  SendUsageEvent(
      UsageName(sms, "New_Msg_Bulksend_Set_Schedule_MSG", "New_Msg_Bulksend_Set_Schedule_SMS"));
  if (!sent) {
    // Nothing went out: reported like an answer that never came.
    SendUsageEvent(UsageName(sms, "New_Msg_Bulksend_Set_Schedule_MSG_FAIL",
                             "New_Msg_Bulksend_Set_Schedule_SMS_FAIL"));
    PostResult(&CBulksendUI::OnScheduleResult, record.uuid, -1, record.kind, std::string());
  }
}

int CBulksendBiz::OnAddScheduleResponse(KelHttpResult* result) {
  auto* context = static_cast<SetScheduleMsgContext*>(result ? result->context : nullptr);
  // The handler owns the context from here, and the guard frees it on every return, including the
  // failures.
  CAutoDestroy<SetScheduleMsgContext> guard(context);
  if (!result || !context || !context->record)
    return 1;
  rcs::msg::SendMessageAck& record = *context->record;
  const bool sms = record.kind == 1;
  const ScheduleAnswer answer(result);
  if (!answer.Succeeded()) {
    // The server's own code counts only within an HTTP 200 answer: result code 403 is passed on as
    // 403, while HTTP 500 or an unreadable body gives -1. The job stays in the job map, as this
    // path posts no removal.
    const int code = answer.HttpStatus() == 200 ? answer.Code() : -1;
    SendUsageEvent(UsageName(sms, "New_Msg_Bulksend_Set_Schedule_MSG_FAIL",
                             "New_Msg_Bulksend_Set_Schedule_SMS_FAIL"));
    PostResult(&CBulksendUI::OnScheduleResult, record.uuid, code, record.kind, std::string());
    return 1;
  }

  ScheduleMsgInfo entry;
  entry.uuid = record.uuid;
  const std::vector<JabberXmlNode*> messages = answer.Messages();
  for (JabberXmlNode* node : messages) {
    // Only the first element named schedule-message is used, since one request schedules one
    // message. Other elements before it are skipped.
    if (!node->name || std::strcmp(node->name, "schedule-message") != 0)
      continue;
    const char* id = JabberXmlGetAttrValue(node, "id");
    if (id) {
      record.msgId = DecimalValue(id);
      entry.scheduleId = id;
    }
    if (const char* created = JabberXmlGetAttrValue(node, "createTime"))
      record.msgTime = DecimalValue(created);
    break;
  }
  entry.status = kStatusAccepted;
  // The time comes from the context, not from the answer: it is the one the request asked for.
  entry.scheduleTimestamp = context->sendTime;
  entry.msgType = sms ? 1 : 0;
  scheduleData_.Set(entry);
  SendUsageEvent(UsageName(sms, "New_Msg_Bulksend_Set_Schedule_MSG_SUC",
                           "New_Msg_Bulksend_Set_Schedule_SMS_SUC"));
  scheduleData_.SaveToFile();
  SaveSentToHistory(&record, kStatusAccepted, true);
  // The uuid is converted to its own string first, because record is freed with the context when
  // this handler returns, possibly before the worker gets to the removal.
  kel::PostMemberCall(2, this, &CBulksendBiz::RemoveScheduledJob,
                      kel::KelString::FromUTF8(record.uuid.c_str()));
  PostResult(&CBulksendUI::OnScheduleResult, record.uuid, 200, record.kind, std::string());
  return 0;
}

void CBulksendBiz::RemoveScheduledJob(const kel::KelString& uuid) {
  // Erasing a uuid that is no longer in the map does nothing, so a repeated removal is harmless.
  jobs_.erase(uuid);
}

// ---- Delete ----

void CBulksendBiz::RequestDeleteSchedules(const std::map<std::string, std::string>& idsToUuids) {
  if (idsToUuids.empty() || !OwnerRecord(Framework()))
    return;
  // The answer needs the id to uuid pairs after this call has returned, when the caller's map may
  // be gone, so it gets its own heap copy.
  auto copy = std::make_unique<std::map<std::string, std::string>>(idsToUuids);
  if (SendScheduleRequest(this, kDeletePath, ScheduleListBody(idsToUuids), copy.get(),
                          &CBulksendBiz::OnDeleteSchedulesResponse)) {
    // Release only forgets the pointer without reading the map, so it makes no difference if the
    // answer has already freed it.
    copy.release();  // the answer frees it
    return;
  }
  std::map<std::string, int> results;
  // With nothing sent, no answer will come; every uuid is reported as -1 so the view still gets a
  // result for each.
  for (const auto& entry : idsToUuids)
    results[entry.second] = -1;
  PostResult(&CBulksendUI::OnSchedulesDeleted, std::move(results));
}

int CBulksendBiz::OnDeleteSchedulesResponse(KelHttpResult* result) {
  // Takes back the map released by RequestDeleteSchedules and frees it on every return.
  const std::unique_ptr<std::map<std::string, std::string>> requested(
      static_cast<std::map<std::string, std::string>*>(result ? result->context : nullptr));
  if (!result || !requested)
    return 1;
  const ScheduleAnswer answer(result);
  // The failure code: the result code, else a failed HTTP status, else -1 (an answer
  // of HTTP 200 that could not be read is no success).
  int code = answer.HasResponse() && answer.HttpStatus() != 200 ? answer.HttpStatus() : -1;
  if (answer.HasResultCode())
    code = answer.Code();

  // Every requested message fails unless the server lists its id as deleted.
  std::map<std::string, int> results;
  const bool succeeded = IsSuccessCode(answer.ResultCode().c_str());
  for (const auto& entry : *requested)
    results[entry.second] = succeeded ? -1 : code;
  if (!succeeded) {
    PostResult(&CBulksendUI::OnSchedulesDeleted, std::move(results));
    return 1;
  }
  for (JabberXmlNode* node : answer.Messages()) {
    const char* id = JabberXmlGetAttrValue(node, "id");
    const auto found = id ? requested->find(id) : requested->end();
    // An id that was not asked for is ignored, as is an element without an id.
    if (found == requested->end())
      continue;
    const std::string& uuid = found->second;
    ScheduleMsgInfo entry;
    // The type has to be read before the entry is removed, because the event name depends on it. A
    // uuid missing from the list is counted as an ordinary message.
    const bool sms = scheduleData_.Find(uuid, entry) && entry.msgType == 1;
    SendUsageEvent(UsageName(sms, "New_Msg_Bulksend_Del_Schedule_MSG_SUC",
                             "New_Msg_Bulksend_Del_Schedule_SMS_SUC"));
    scheduleData_.Remove(uuid);
    DeleteHistoryMessage(uuid);
    results[uuid] = 200;
  }
  // Written once after the loop, so deleting many messages costs one save.
  scheduleData_.SaveToFile();
  PostResult(&CBulksendUI::OnSchedulesDeleted, std::move(results));
  return 0;
}

// ---- Query ----

void CBulksendBiz::RequestScheduleInfo(const std::map<std::string, std::string>& idsToUuids) {
  if (idsToUuids.empty() || !OwnerRecord(Framework()))
    return;
  // No context is passed, since the answer is matched against the list as it stands on arrival.
  // There is nothing to free or report when sending fails; the entries simply stay as they are.
  SendScheduleRequest(this, kQueryPath, ScheduleListBody(idsToUuids), nullptr,
                      &CBulksendBiz::OnScheduleInfoResponse);
}

int CBulksendBiz::OnScheduleInfoResponse(KelHttpResult* result) {
  const ScheduleAnswer answer(result);
  if (!answer.Succeeded())
    return 1;
  std::map<std::string, std::string> pending;
  // Collected again rather than remembered from the request: a message deleted or settled in the
  // meantime drops out and is not overwritten by a late answer.
  scheduleData_.CollectPending(pending);
  if (pending.empty())
    return 0;
  IKelHistoryData* history = HostData<IKelHistoryData>(Framework(), kHistoryDataId);
  for (JabberXmlNode* node : answer.Messages()) {
    const char* id = JabberXmlGetAttrValue(node, "id");
    const auto found = id ? pending.find(id) : pending.end();
    if (found == pending.end())
      continue;
    const std::string uuid = found->second;
    const char* sendTimeText = JabberXmlGetAttrValue(node, "send-time");
    const char* sendStatus = JabberXmlGetAttrValue(node, "send-status");
    // A status of "0" or a missing attribute leaves the message untouched, so neither the history
    // nor the list changes for it.
    if (!sendTimeText || !sendStatus || std::strcmp(sendStatus, "0") == 0)
      continue;
    CMicroTime sendTime;
    const bool timed = ParseSendTime(sendTimeText, &sendTime);

    bool failed = false;
    JabberXmlNode* receivers = JabberXmlGetChild(node, "receivers");
    for (int i = 0; receivers && i < receivers->numChild; ++i) {
      JabberXmlNode* receiver = receivers->child[i];
      const int64_t code = DecimalValue(JabberXmlGetAttrValue(receiver, "status"));
      const bool succeeded = ReceiverSucceeded(code);
      // One failed receiver marks the whole message as failed. This is worked out before the
      // checks for history and number, so a receiver whose report cannot be stored still counts.
      // With codes 200 and 486 the reports say 1 and 2, and the message is failed.
      failed = failed || !succeeded;
      CKeyValueList uri(JabberXmlGetAttrValue(receiver, "uri"));
      std::string number;
      // A report is stored under the receiver's number, so a URI that yields none is skipped.
      if (!history || !uri.GetTel(number))
        continue;
      const std::string report = ReceiverReport(succeeded, code);
      KelMassStatusRecord status;
      status.messageUuid = kel::KelString::FromUTF8(uuid.c_str());
      status.receiver = kel::KelString::FromUTF8(number.c_str());
      status.json = kel::KelString::FromUTF8(report.c_str());
      history->SaveMassStatus(&status);
    }
    SetHistoryState(uuid.c_str(), failed ? kHistoryFailed : kHistorySent);
    // A time that did not parse leaves the history's time alone; the state is still updated.
    if (timed)
      SetHistoryTime(uuid.c_str(), sendTime.ToUnix100ns());
    scheduleData_.SetStatus(uuid, failed ? kStatusSendFailed : kStatusSent);
  }
  return 0;
}

// ---- Reload ----

void CBulksendBiz::ReloadSchedules() {
  // Cleared first so that entries from an earlier load do not mix with those of the file. If
  // nothing is pending afterwards, RequestScheduleInfo returns without sending.
  scheduleData_.Clear();
  scheduleData_.LoadFromFile();
  std::map<std::string, std::string> pending;
  scheduleData_.CollectPending(pending);
  RequestScheduleInfo(pending);
}

// ---- The server's notification ----

void CBulksendBiz::OnScheduleNotify(rcs::msg::RecvMessageInfo* message) {
  OnScheduleMsgNotify(message);
}

int CBulksendBiz::OnScheduleMsgNotify(rcs::msg::RecvMessageInfo* message) {
  rcs::msg::RecvMsgContent* content = message ? message->content : nullptr;
  auto* record =
      content ? dynamic_cast<rcs::msg::IRcsScheduleMsgNotifyData*>(content->parsed) : nullptr;
  // Missing content and content of another type both arrive here as null, and -1 tells them apart
  // from the 0 of a handled notification.
  if (!record)
    return -1;
  const std::string uuid = Text(record->GetUuid());
  CMicroTime sendTime;
  const bool timed = ParseSendTime(record->GetSendTime(), &sendTime);
  std::vector<rcs::msg::ScheduleReceiver> receivers;
  record->GetReceivers(receivers);
  // The first receiver decides the outcome, and an empty list counts as sent.
  const bool failed = !receivers.empty() && !ReceiverSucceeded(receivers.front().statuscode);
  const int status = failed ? kStatusSendFailed : kStatusSent;

  // Only a message this client scheduled is changed, and only once: the same
  // notification delivered again finds the status it set.
  ScheduleMsgInfo entry;
  // Example: an entry at 12 moves to 2 on the first success notice; the second finds 2 and stops
  // before the history, the usage event and the view are touched again.
  if (!scheduleData_.Find(uuid, entry) || entry.status == status)
    return 0;

  SetHistoryState(uuid.c_str(), failed ? kHistoryFailed : kHistorySent);
  if (timed)
    SetHistoryTime(uuid.c_str(), sendTime.ToUnix100ns());
  scheduleData_.SetStatus(uuid, status);
  const bool sms = entry.msgType == 1;
  if (failed) {
    SendUsageEvent(UsageName(sms, "New_Msg_Bulksend_Send_Schedule_MSG_FAIL",
                             "New_Msg_Bulksend_Send_Schedule_SMS_FAIL"));
  } else {
    SendUsageEvent(UsageName(sms, "New_Msg_Bulksend_Send_Schedule_MSG_SUC",
                             "New_Msg_Bulksend_Send_Schedule_SMS_SUC"));
  }
  // Saved after SetStatus, so the file holds the new status and a repeated notification is
  // recognised after a reload as well.
  scheduleData_.SaveToFile();

  auto* sent = new ScheduleBulksendSendedResultArgs();
  sent->messageUuid = kel::KelString::FromUTF8(uuid.c_str());
  sent->scheduleId = kel::KelString::FromUTF8(Text(record->GetScheduleId()).c_str());
  sent->senderUri = kel::KelString::FromUTF8(Text(record->GetFromUri()).c_str());
  sent->peerUri = kel::KelString::FromUTF8(Text(record->GetPeerUri()).c_str());
  sent->receivers = new std::vector<ScheduleReceiverStatus>();
  // The view receives each receiver's own code unchanged, next to the single outcome kept for the
  // message.
  for (const rcs::msg::ScheduleReceiver& receiver : receivers)
    sent->receivers->push_back(
        {kel::KelString::FromUTF8(receiver.uri.c_str()), receiver.statuscode});
  // The wrapper takes the argument object, so all fields must be filled before this line and sent
  // must not be used after it.
  PostResult(&CBulksendUI::OnScheduleSent, ViewPayload<ScheduleBulksendSendedResultArgs>(sent));
  return 0;
}

// ---- History ----

bool CBulksendBiz::SetHistoryState(const char* uuid, int state) {
  IKelHistoryData* history = HostData<IKelHistoryData>(Framework(), kHistoryDataId);
  if (!uuid || !history)
    return false;
  history->SetMassMessageState(Utf8StringToWide(uuid).c_str(), state);
  return true;
}

// The time is in 100 ns units since the Unix epoch, as ToUnix100ns gives it, not in seconds like a
// job's send time.
bool CBulksendBiz::SetHistoryTime(const char* uuid, int64_t time) {
  IKelHistoryData* history = HostData<IKelHistoryData>(Framework(), kHistoryDataId);
  if (!uuid || !history)
    return false;
  history->SetMassMessageTime(Utf8StringToWide(uuid).c_str(), time);
  return true;
}

// Fills out with a copy of the entry, so later changes to the list do not show in it; read it only
// when the answer is true.
bool CBulksendBiz::FindScheduleMsg(const std::string& uuid, ScheduleMsgInfo& out) {
  return scheduleData_.Find(uuid, out);
}
