// The send road of the mass-message biz: send jobs, attachment uploads, the body
// rebuilt from its parts, batches through the messaging client, send answers,
// statistics and history, and the SMS delivery reports with their details.
//
// Threads: the worker (queue 2) for everything but the history's completion of a
// details query (the history's thread), which only posts a copy to the UI thread.
#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basekit/Logger.h"
#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendHost.h"
#include "bulkmsg/BulksendUI.h"
#include "bulkmsg/Thumbnail.h"
#include "data/KelData.h"
#include "data/KelHistoryData.h"
#include "framework/IKelFramework.h"
#include "framework/KelServices.h"
#include "messaging/content/public/IRcsSendSmsMdnData.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/RecvMessageInfo.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "stats/public/IMetricboxBiz.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/KeyValueList.h"
#include "toolkit/MqttCallback.h"
#include "toolkit/TagParser.h"
#include "toolkit/UserPath.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace {

constexpr int kConfigDataId = 101;
constexpr int kOwnerDataId = 102;
constexpr int kHistoryDataId = 106;
constexpr int kSingletonInfoIndex = 13;
constexpr int kMessagingComponentId = 3;
constexpr int kUploadFailedCode = 499;
constexpr int kAttachmentFailed = 3;
constexpr int kSendStatisticsEvent = 0x0E02000F;
constexpr int kChatMessageType = 9;
constexpr int kSmsMessageType = 16;
constexpr int kHistorySentAsChat = 1;
constexpr int kHistorySentAsSms = 64;
constexpr int kHistoryScheduled = 128;
constexpr char kSendTopic[] = "SF";
constexpr char kFontTemplateKey[] = "PCTEXT";

// The body part kinds the view uses.
enum PartKind {
  kPartText = 0,
  kPartFile = 1,
  kPartPicture = 2,
  kPartAudio = 5,
  kPartVideo = 6,
  kPartLink = 7,
};

// A fixed text field of the view's records: up to its first NUL, never past its end.
template <size_t N>
std::string FixedText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// The owner's user id; empty when the host has no owner record.
std::string OwnerUserId() {
  auto* people = FindData<IKelOwnerInfoFriendListData>(kOwnerDataId);
  IKelContactInfo* owner = people ? people->GetOwnerInfo() : nullptr;
  const char* id = owner ? owner->GetUserId() : nullptr;
  return id ? id : "";
}

// The host's tag parser cache; null when the host keeps none.
CTagParserCache* HostTagContext() {
  auto* config = FindData<IKelConfigData>(kConfigDataId);
  auto* singletons = dynamic_cast<IKelSingletonInfo*>(
      config ? config->GetConfigInfo(kSingletonInfoIndex) : nullptr);
  return singletons ? singletons->GetTagContext() : nullptr;
}

bool StartsWithNoCase(const std::string& text, size_t at, const char* word) {
  const size_t length = std::strlen(word);
  if (text.size() - at < length)
    return false;
  for (size_t i = 0; i < length; ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i])
      return false;
  }
  return true;
}

// The end of the markup that starts at `at` (a "<"): the position after its last
// character, or npos when it is not closed. Quoted attribute values may hold ">".
size_t MarkupEnd(const std::string& text, size_t at) {
  if (text.compare(at, 4, "<!--") == 0) {
    const size_t end = text.find("-->", at + 4);
    return end == std::string::npos ? end : end + 3;
  }
  if (text.compare(at, 9, "<![CDATA[") == 0) {
    const size_t end = text.find("]]>", at + 9);
    return end == std::string::npos ? end : end + 3;
  }
  char quote = 0;
  for (size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string::npos;
}

// Whether the tag at `at` is an element named `name` (letter case aside).
bool IsTagNamed(const std::string& text, size_t at, const char* name) {
  if (!StartsWithNoCase(text, at, name))
    return false;
  const size_t next = at + std::strlen(name);
  return next < text.size() && (text[next] == '>' || text[next] == '/' || text[next] == ' ' ||
                                text[next] == '\t' || text[next] == '\r' || text[next] == '\n');
}

// The runs of character data of the body's first top-level Font element, as
// [begin, end) ranges in document order: the text between its start tag and its end
// tag, outside every tag inside it. Empty when the body has no such element or it is
// not closed.
std::vector<std::pair<size_t, size_t>> TopLevelFontRuns(const std::string& body) {
  std::vector<std::pair<size_t, size_t>> runs;
  int depth = 0;
  int fontDepth = -1;  // the depth inside the Font element once found
  size_t at = 0;
  while (at < body.size()) {
    const size_t tag = body.find('<', at);
    if (fontDepth >= 0)
      runs.emplace_back(at, tag == std::string::npos ? body.size() : tag);
    if (tag == std::string::npos)
      break;
    const size_t end = MarkupEnd(body, tag);
    if (end == std::string::npos)
      break;
    const char kind = tag + 1 < body.size() ? body[tag + 1] : 0;
    if (kind == '/') {
      --depth;
      if (fontDepth >= 0 && depth < fontDepth)
        return runs;  // the Font element's end tag
    } else if (kind != '!' && kind != '?' && body[end - 2] != '/') {
      if (depth == 0 && fontDepth < 0 && IsTagNamed(body, tag + 1, "font")) {
        fontDepth = depth + 1;
        runs.clear();
      }
      ++depth;
    } else if (kind == '!' && fontDepth >= 0 && body.compare(tag, 9, "<![CDATA[") == 0) {
      runs.emplace_back(tag + 9, end - 3);
    }
    at = end;
  }
  runs.clear();
  return runs;
}

// Whether the body, read as a fragment, has a "Font" element at its top level.
bool HasTopLevelFont(const std::string& body) {
  const std::string text = "<body>" + body + "</body>";
  JabberXmlState state{};
  XmlStateGuard guard(&state);
  if (!JabberXmlInitState(&state))
    return false;
  JabberXmlParse(&state, text.c_str(), static_cast<int>(text.size()));
  JabberXmlNode* top = JabberXmlGetChild(&state, "body");
  return top && JabberXmlGetChild(top, "Font") != nullptr;
}

// The format with the text put in place of its first "%s"; the format itself when it
// has none. The format is the view's text and never read as printf directives.
kel::KelString PutIntoFormat(const kel::KelString& format, const kel::KelString& text) {
  std::wstring result = format.str();
  const size_t slot = result.find(L"%s");
  if (slot != std::wstring::npos)
    result.replace(slot, 2, text.str());
  return kel::KelString(result);
}

// A delivery state as the view reads it: the compact JSON text with CR, LF and TAB
// taken out and every double quote doubled.
std::string SmsStateText(const rcs::msg::SendSmsMdnResult& result) {
  Json::Value state(Json::objectValue);
  state["status"] = result.status;
  state["code"] = result.code;
  state["reason"] = result.reason;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const std::string json = Json::writeString(writer, state);
  std::string text;
  text.reserve(json.size() + 8);
  for (char c : json) {
    if (c == '\r' || c == '\n' || c == '\t')
      continue;
    text += c;
    if (c == '"')
      text += '"';
  }
  return text;
}

// The history's answer to a details query (the history's thread): copied and posted
// to the UI thread.
void OnSmsDetailsLoaded(const kel::KelString* messageUuid,
                        const std::map<kel::KelString, kel::KelString>* states,
                        void* context) {
  auto* result = new BulksendSmsStates();
  if (messageUuid)
    result->messageUuid = *messageUuid;
  if (states)
    result->states = *states;
  PostResult(&CBulksendUI::OnSmsStates, ViewPayload<BulksendSmsStates>(result));
}

}  // namespace

// ---- Send jobs and uploads ----

void CBulksendBiz::QueueSendJob(KelSendChatMessageArgs args) {
  BulksendSendJob* job = args.job;
  if (!job)
    return;
  const kel::KelString key = kel::KelString::FromUTF8(FixedText(job->uuid).c_str());
  bool held = false;
  auto entry = jobs_.find(key);
  if (entry != jobs_.end()) {
    if (entry->second) {
      job = entry->second;
      held = true;
    } else {
      jobs_.erase(entry);
    }
  }
  if (job->attachments.empty()) {
    SendMassMessage(job);
    return;
  }
  if (!held)
    jobs_[key] = job;
  // A job queued again (after a failed upload) uploads what is left from the start:
  // the results that follow are judged from the waiting state.
  job->state = kSendJobWaiting;
  UploadMsgAttachments(job->attachments, FixedText(job->peer));
}

bool CBulksendBiz::UploadMsgAttachments(const std::list<BulksendAttachment>& attachments,
                                        const std::string& peer) {
  IKelFramework* framework = Framework();
  IKelServiceRegistry* registry = framework ? framework->GetServiceRegistry() : nullptr;
  auto* commands =
      registry ? dynamic_cast<IKelCommandService*>(registry->GetService(kKelCommandServiceId))
               : nullptr;
  if (!commands)
    return false;
  const kel::KelString peerText = kel::KelString::FromUTF8(peer.c_str());
  for (const BulksendAttachment& attachment : attachments) {
    auto request = std::make_unique<KelAttachmentUploadRequest>();
    request->source = 7;
    request->peer = peerText;
    request->key = attachment.key;
    request->kind = attachment.kind;
    request->name = attachment.name;
    request->option = 1;
    KelAttachmentUploadRequest* pointer = request.get();
    KelServiceCommand command;
    command.command = kKelCommandUploadAttachment;
    command.payload = &pointer;
    command.third = nullptr;
    commands->Execute(&command);
  }
  return true;
}

void CBulksendBiz::UploadMsgAttachmentsResult(const kel::KelString& key,
                                              int status,
                                              const kel::KelString& address) {
  // A send below may change the map; the jobs themselves stay the view's.
  std::vector<BulksendSendJob*> jobs;
  for (const auto& entry : jobs_) {
    if (entry.second)
      jobs.push_back(entry.second);
  }
  for (BulksendSendJob* job : jobs) {
    const int before = job->state;
    auto attachment = std::find_if(job->attachments.begin(), job->attachments.end(),
                                   [&key](const BulksendAttachment& a) { return a.key == key; });
    if (attachment != job->attachments.end()) {
      if (status != 200 && status != 0) {
        attachment->status = kAttachmentFailed;
        job->state = kSendJobFailed;
      } else {
        job->attachments.erase(attachment);
        ApplyUploadedAddress(job, key, address);
        if (job->attachments.empty())
          job->state = kSendJobUploaded;
      }
    }
    if (before != kSendJobWaiting)
      continue;
    if (job->state == kSendJobUploaded) {
      if (job->body)
        job->bodyText = RebuildBodyText(job->body);
      SendMassMessage(job);
    } else if (job->state == kSendJobFailed) {
      const kel::KelString uuid = kel::KelString::FromUTF8(FixedText(job->uuid).c_str());
      kel::Logger(kel::kLogTrace, "CBulksendBiz::UploadMsgAttachmentsResult", "biz\\bulksend_biz",
                  __LINE__)
          .Format(L"don't know err: %s, status:%d, filecount:%d", uuid.c_str(), 2,
                  static_cast<int>(job->attachments.size()));
      ReportUploadFailure(job);
    }
  }
}

void CBulksendBiz::ApplyUploadedAddress(BulksendSendJob* job,
                                        const kel::KelString& key,
                                        const kel::KelString& address) {
  IKelMsgBody* body = job ? job->body : nullptr;
  if (!body)
    return;
  const int count = body->GetPartCount();
  for (int i = 0; i < count; ++i) {
    IKelMsgBodyPart* part = body->GetPart(i);
    if (!part)
      continue;
    const int kind = part->GetKind();
    if (kind == kPartFile && part->GetKey() == key) {
      part->SetFileAddress(address);
    } else if (kind == kPartAudio && part->GetKey() == key) {
      part->SetSecondAddress(address);
    } else if (kind == kPartPicture && (part->GetKey() == key || part->GetSecondKey() == key)) {
      if (part->GetSecondKey() == key) {
        part->SetSecondAddress(address);
        continue;
      }
      part->SetAddress(address);
      const std::string userId = OwnerUserId();
      const std::wstring source = FindTempFile(part->GetFileName().c_str(), userId.c_str());
      const std::wstring target = GetThumbnailPath(part->GetName().str(), false);
      if (!source.empty() && !target.empty() && source.find(L".gif") == std::wstring::npos)
        MakeThumbnail(source, target);
    }
  }
}

kel::KelString CBulksendBiz::RebuildBodyText(IKelMsgBody* body) {
  if (!body)
    return kel::KelString();
  kel::KelString parts;
  const int count = body->GetPartCount();
  for (int i = 0; i < count; ++i) {
    IKelMsgBodyPart* part = body->GetPart(i);
    if (!part)
      continue;
    const int kind = part->GetKind();
    if (kind == kPartText || kind == kPartFile || kind == kPartPicture || kind == kPartAudio ||
        kind == kPartVideo || kind == kPartLink)
      parts += part->GetText();
  }
  const kel::KelString format = body->GetFormat();
  return format.IsEmpty() ? parts : PutIntoFormat(format, parts);
}

// ---- Sending ----

void CBulksendBiz::SendMassMessage(BulksendSendJob* job) {
  if (!job)
    return;
  if (job->sendTime != 0) {
    RequestAddSchedule(job);  // the schedule server sends it at its time
    return;
  }
  IKelFramework* framework = Framework();
  IKelComponentRegistry* components = framework ? framework->GetComponentRegistry() : nullptr;
  auto* client =
      components ? static_cast<IKelMqttClient*>(components->FindComponent(kMessagingComponentId))
                 : nullptr;
  if (!client || job->receivers.empty())
    return;

  const std::string uuid = FixedText(job->uuid);
  const std::string peer = FixedText(job->peer);
  const std::string contentType = FixedText(job->contentType);
  const std::string body = job->bodyText.ToUTF8();
  std::string fontTemplate;
  if (contentType == "text/plain" || contentType == "text/htmlfragment")
    fontTemplate = MakeFontTemplate(job->bodyText).ToUTF8();

  const size_t total = job->receivers.size();
  for (size_t first = 0; first < total; first += kMaxSendBatch) {
    const size_t last = std::min(total, first + kMaxSendBatch);
    KelSendMessageArgs args;
    args.uuid = uuid;
    args.peer = peer;
    args.text = body;
    args.kind = job->sendAsSms;
    auto* info = new rcs::msg::SendMessageInfo();
    info->messageType = job->sendAsSms == 1 ? kSmsMessageType : kChatMessageType;
    info->topic = kSendTopic;
    info->receivers.assign(job->receivers.begin() + static_cast<std::ptrdiff_t>(first),
                           job->receivers.begin() + static_cast<std::ptrdiff_t>(last));
    info->peerUri = peer;
    info->content.uuid = uuid;
    info->content.contentType = contentType;
    info->content.body.Assign(body.data(), body.size());
    if (!fontTemplate.empty())
      info->content.extensions[kFontTemplateKey] =
          kel::KelBuffer(fontTemplate.data(), fontTemplate.size());
    args.info = info;
    // The client owns the message and the callback from here on.
    client->SendMessageW(&args,
                         new CMqttCallback<CBulksendBiz>(Instance(), &CBulksendBiz::OnSendResult));
  }
}

int CBulksendBiz::OnSendResult(rcs::msg::SendMessageAck* ack) {
  if (!ack)
    return 1;
  PostResult(&CBulksendUI::OnSendResult, ack->uuid, static_cast<int>(ack->code),
             static_cast<int>(ack->kind), ack->reason);
  if (ack->code == 200) {
    jobs_.erase(kel::KelString::FromUTF8(ack->uuid.c_str()));
    RecordSendStatistics(200, ack->peer);
    SaveSentToHistory(ack, 0, false);
  }
  return 0;
}

void CBulksendBiz::ReportUploadFailure(BulksendSendJob* job) {
  // Reported whenever the job exists: a job without a body object waits for its
  // answer as much as one with.
  if (!job)
    return;
  PostResult(&CBulksendUI::OnSendResult, FixedText(job->uuid), kUploadFailedCode, 0, std::string());
}

// ---- What a sent message leaves behind ----

void CBulksendBiz::RecordSendStatistics(int status, const std::string& massId) {
  auto* metricbox = FindBizPublisher<IMetricboxBiz>("Metricbox");
  if (!metricbox)
    return;
  MassInfo list;
  const int members = store_.Get(massId.c_str(), list) ? static_cast<int>(list.members.size()) : 0;
  kel::KelString text;
  text.Format(L"\"发送状态\":%d,\"选择人数\":%d", status, members);
  metricbox->RecordEvent(kSendStatisticsEvent, text.c_str());
}

int CBulksendBiz::SaveSentToHistory(const rcs::msg::SendMessageAck* ack,
                                    int value,
                                    bool scheduled) {
  auto* history = FindData<IKelHistoryData>(kHistoryDataId);
  if (!history)
    return 1;
  if (!ack)
    return 2;
  std::vector<kel::KelString> numbers;
  std::vector<kel::KelString> userIds;
  std::vector<kel::KelString> names;
  MassInfo list;
  if (store_.Get(ack->peer.c_str(), list)) {
    for (const MassMember& member : list.members) {
      numbers.push_back(kel::KelString::FromUTF8(member.number.c_str()));
      userIds.push_back(kel::KelString::FromUTF8(member.userId.c_str()));
      names.push_back(kel::KelString::FromUTF8(member.name.c_str()));
    }
  }
  int flags = ack->kind == 1 ? kHistorySentAsSms : kHistorySentAsChat;
  if (scheduled)
    flags += kHistoryScheduled;
  const int stored = history->SaveSentMassMessage(ack, numbers, userIds, names, flags, value,
                                                  kel::KelString::FromUTF8(ack->peer.c_str()), 0);
  return stored == 0 ? 0 : 2;
}

// ---- Body texts ----

kel::KelString CBulksendBiz::MakeFontTemplate(const kel::KelString& body) {
  const std::string text = body.ToUTF8();
  if (!HasTopLevelFont(text))
    return kel::KelString();
  const std::string plain = GetPlainText(body).ToUTF8();
  // Only the Font element's character data is searched: the same text inside its
  // start tag (a face, a colour, a size) is markup and stays.
  for (const auto& run : TopLevelFontRuns(text)) {
    if (run.second - run.first < plain.size())
      continue;
    const size_t found = text.substr(run.first, run.second - run.first).find(plain);
    if (found == std::string::npos)
      continue;
    std::string result = text;
    result.replace(run.first + found, plain.size(), "%s");
    return kel::KelString::FromUTF8(result.c_str());
  }
  return kel::KelString();
}

kel::KelString CBulksendBiz::GetPlainText(const kel::KelString& body) {
  CSharedPtr<CTagParser> parser;
  GetTagParser(parser, HostTagContext(), body.str(), 1);
  if (!parser)
    return kel::KelString();
  CTagNodeCollection nodes = parser->GetNodes();
  std::wstring text;
  for (int i = 0; i < nodes.GetCount(); ++i)
    text += nodes.GetItem(i)->GetText();
  return kel::KelString(text);
}

// ---- SMS delivery reports ----

void CBulksendBiz::OnSmsDeliveryReport(rcs::msg::RecvMessageInfo* message) {
  rcs::msg::RecvMsgContent* content = message ? message->content : nullptr;
  auto* report = dynamic_cast<rcs::msg::IRcsSendSmsMdnData*>(content ? content->parsed : nullptr);
  auto* history = FindData<IKelHistoryData>(kHistoryDataId);
  if (!report || !history)
    return;
  const char* uuidText = report->GetMsgUuid();
  const kel::KelString uuid = kel::KelString::FromUTF8(uuidText ? uuidText : "");
  std::vector<rcs::msg::SendSmsMdnResult> results;
  report->GetResults(results);
  std::map<kel::KelString, kel::KelString> states;
  for (const rcs::msg::SendSmsMdnResult& result : results) {
    std::string number;
    if (!CKeyValueList(result.uri.c_str()).GetTel(number))
      continue;
    KelMassStatusRecord record;
    record.messageUuid = uuid;
    record.receiver = kel::KelString::FromUTF8(number.c_str());
    record.json = kel::KelString::FromUTF8(SmsStateText(result).c_str());
    history->SaveMassStatus(&record);
    states[record.receiver] = record.json;
  }
  if (states.empty())
    return;
  auto* posted = new BulksendSmsStates();
  posted->messageUuid = uuid;
  posted->states = std::move(states);
  PostResult(&CBulksendUI::OnSmsStates, ViewPayload<BulksendSmsStates>(posted));
}

void CBulksendBiz::QuerySmsDetails(std::wstring messageUuid) {
  auto* history = FindData<IKelHistoryData>(kHistoryDataId);
  if (!history)
    return;
  KelMassConversationQuery query;
  query.messageUuid = kel::KelString(messageUuid);
  query.completion = &OnSmsDetailsLoaded;
  history->LoadMassConversation(&query);
}
