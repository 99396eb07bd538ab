/*
 * Keeps read marks by conversation and uses them to tell whether an incoming message was already
 * read elsewhere. Read reports come in by two ways, both filtered by AcceptedReport: one remaps
 * the report for dispatch, the other records its marks. Group conversations are stored under a
 * rewritten URI, which depends on prefix and domain settings loaded beforehand. A lookup compares
 * the message's time first with the common all-read time, then with the mark of its conversation.
 */
#include "displayed_msg_data.h"

#include <string.h>

#include <vector>

#include "HostDataAccess.h"
#include "PeerUriParams.h"
#include "basekit/Logger.h"
#include "messaging/content/public/IDisplayNotCommtmplData.h"
#include "toolkit/AsciiCase.h"

namespace {

constexpr char kUnit[] = "displayed_msg_data";
// The group-service URIs of read reports, used when the server settings name none.
constexpr char kDefaultGroupServiceUri[] = "sip:";
constexpr char kDefaultGroupDomain[] = "@group.kel.local";

constexpr int32_t kReadReportType = 18;
constexpr int32_t kSingleChatReport = 12001;
constexpr int32_t kGroupChatReport = 12002;
constexpr int32_t kPublicReport = 12003;
constexpr int32_t kAllReadReport = 12010;

kel::Logger Trace(const char* function, int line) {
  return kel::Logger(kel::kLogTrace, function, kUnit, line);
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. An empty search text would match at every position; it occurs when the group
// settings were not loaded, and then the text stays as it is.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty())
    return;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// Whether the sender is the logged-in user (another of the user's devices) or the
// service. Reports from anyone else must not mark conversations as read.
bool IsTrustedReportSender(const std::string& fromUri) {
  if (fromUri.find("svc:") != std::string::npos)
    return true;
  IKelContactInfo* owner = GetOwnerInfo();
  const char* ownerUri = owner ? owner->GetUri() : nullptr;
  // Without a known URI of the logged-in user there is nothing to compare with, so the report is
  // refused.
  if (!ownerUri || !*ownerUri)
    return false;
  return PeerUriParams(fromUri.c_str()).Matches(PeerUriParams(ownerUri));
}

// The message's displayed-status record when it is a read report from a trusted
// sender; null otherwise (a refused sender is logged as a warning).
rcs::msg::IDisplayNotCommtmplData* AcceptedReport(const rcs::msg::RecvMessageInfo* message,
                                                  const char* function) {
  if (!message || message->messageType != kReadReportType || !message->content)
    return nullptr;
  const rcs::msg::RecvMsgContent& content = *message->content;
  if (!content.parsed || content.contentType != "text/commontemplate")
    return nullptr;
  // The content type is only a label; the cast checks that the parsed object really is a
  // displayed-status record. The result points into the message's own content, so it must not be
  // kept longer than the message.
  auto* report = dynamic_cast<rcs::msg::IDisplayNotCommtmplData*>(content.parsed);
  if (!report)
    return nullptr;
  if (!IsTrustedReportSender(content.fromUri)) {
    kel::Logger(kel::kLogWarning, function, kUnit, __LINE__)
        .Format(L"[已读报告]--已读报告的发送方不是本人也不是服务，不处理：%S, msgId: %I64d",
                content.fromUri.c_str(), static_cast<long long>(message->msgId));
    return nullptr;
  }
  return report;
}

}  // namespace

DisplayNotData& DisplayNotData::Instance() {
  static DisplayNotData store;
  return store;
}

// The settings are read at construction, so a store built before the host has a server
// configuration keeps both empty until they are loaded again, for example by Reset.
DisplayNotData::DisplayNotData() {
  LoadGroupServiceSettings();
}

void DisplayNotData::LoadGroupServiceSettings() {
  // Cleared first, so that a missing server configuration leaves no values of an earlier load
  // behind.
  groupServiceUri.clear();
  groupDomain.clear();
  IKelConfigData* config = GetConfigData();
  IKelServerConfig* server = config ? config->GetServerConfig() : nullptr;
  if (!server)
    return;
  const char* uri = server->GetValue("groupServiceUri");
  const char* domain = server->GetValue("groupServiceDomain");
  groupServiceUri = uri && *uri ? uri : kDefaultGroupServiceUri;
  groupDomain = domain && *domain ? domain : kDefaultGroupDomain;
}

void DisplayNotData::ToGroupPeerUri(std::string& out, const std::string& uri) const {
  std::string text = uri;
  ReplaceAll(text, groupServiceUri, "group:");
  ReplaceAll(text, groupDomain, "");
  out = text;
}

bool DisplayNotData::is_msg_displayed(const rcs::msg::RecvMessageInfo& message) {
  // The comparison is strict: with an all-read time of 1000 a message of 999 is read here, while
  // one of 1000 still depends on the entry of its conversation.
  if (message.time < lastDisplayedAllTime) {
    Trace("DisplayNotData::is_msg_displayed", __LINE__)
        .Format(
            L"[已读报告]--[%S]--找到该会话的已读数据，且当前消息被之前全部已读，当前消息时间：%"
            L"I64d，"
            L"上次全部已读时间:%I64d",
            message.peerUri.c_str(), static_cast<long long>(message.time),
            static_cast<long long>(lastDisplayedAllTime));
    return true;
  }
  if (entries.empty())
    return false;
  std::string key = message.peerUri;
  // Single-chat marks are stored under the report's From unchanged, so the key built here finds
  // one only when that From was "tel:" and the bare number. A tel parameter of 100 looks for
  // "tel:100".
  if (message.messageType == 1) {
    std::string tel;
    if (!PeerUriParams(message.peerUri.c_str()).GetParam("tel", &tel)) {
      Trace("DisplayNotData::is_msg_displayed", __LINE__)
          .Format(
              L"[已读报告]--[二人]--[%S]--收到的会话消息里面没有手机号码字段，无法匹配到已读会话",
              message.peerUri.c_str());
      return false;
    }
    key = "tel:" + tel;
  }
  auto it = entries.find(key);
  if (it == entries.end()) {
    Trace("DisplayNotData::is_msg_displayed", __LINE__)
        .Format(L"[已读报告]--[二人]--[%S]--收到的会话没有已读报告，已读会话peer:%S",
                message.peerUri.c_str(), key.c_str());
    return false;
  }
  // Here the limit is included: with a mark of 1000 a message of 1000 is read and one of 1001 is
  // not.
  if (message.time <= it->second.time) {
    Trace("DisplayNotData::is_msg_displayed", __LINE__)
        .Format(
            L"[已读报告]--[%S]--找到该会话的已读数据，且当前消息已读，当前消息时间：%I64d, "
            L"该会话上次已读时间：%I64d",
            it->second.key.c_str(), static_cast<long long>(message.time),
            static_cast<long long>(it->second.time));
    return true;
  }
  return false;
}

bool DisplayNotData::prepare_displayed_status_msg(rcs::msg::RecvMessageInfo* message) {
  rcs::msg::IDisplayNotCommtmplData* report =
      AcceptedReport(message, "DisplayNotData::prepare_displayed_status_msg");
  if (!report)
    return false;
  const std::string from = report->GetFrom();
  // A batch only moves the all-read time on this path; its list is neither read nor recorded. The
  // listed conversations are recorded in handle_new_displayed_status_msg.
  if (from == "Group") {
    message->messageType = kAllReadReport;
    set_last_displayed_all_msg_time(message->time);
    return true;
  }
  const std::string type = report->GetType();
  if (AsciiEqualsIgnoreCase(type, "GroupChat")) {
    message->messageType = kGroupChatReport;
    ToGroupPeerUri(message->peerUri, from);
  } else if (AsciiEqualsIgnoreCase(type, "SingleChat")) {
    message->messageType = kSingleChatReport;
    message->peerUri = from;
  } else if (AsciiEqualsIgnoreCase(type, "PublicMsg")) {
    message->messageType = kPublicReport;
    message->peerUri = from;
  }
  // A kind other than the three above leaves type and peer of the message untouched, and the
  // answer is still true.
  return true;
}

void DisplayNotData::handle_new_displayed_status_msg(rcs::msg::RecvMessageInfo* message) {
  // The filter requires type 18, so a message that prepare_displayed_status_msg has already
  // remapped is ignored here.
  rcs::msg::IDisplayNotCommtmplData* report =
      AcceptedReport(message, "DisplayNotData::handle_new_displayed_status_msg");
  if (!report)
    return;
  const std::string from = report->GetFrom();
  if (from != "Group") {
    Trace("DisplayNotData::handle_new_displayed_status_msg", __LINE__)
        .Format(L"[已读报告]--单条已读，会话:%S，类型:%S，消息时间：%I64d", from.c_str(),
                report->GetType(), static_cast<long long>(message->time));
    add_report(from.c_str(), report->GetType(), message->time);
    return;
  }
  std::vector<rcs::msg::DisplayedListItem> list;
  report->GetDisplayedList(list);
  // This return comes before the type change below, so a report with an empty list keeps type 18.
  if (list.empty()) {
    Trace("DisplayNotData::handle_new_displayed_status_msg", __LINE__)
        .Format(L"[已读报告]--批量已读，无会话，认为全部已读：%I64d",
                static_cast<long long>(message->time));
    set_last_displayed_all_msg_time(message->time);
    return;
  }
  // The list carries no times of its own here: each conversation gets the time of the report
  // message.
  for (const rcs::msg::DisplayedListItem& item : list) {
    Trace("DisplayNotData::handle_new_displayed_status_msg", __LINE__)
        .Format(L"[已读报告]--批量已读，会话:%S，类型:%S，消息时间：%I64d", item.Address.c_str(),
                item.Type.c_str(), static_cast<long long>(message->time));
    add_report(item.Address.c_str(), item.Type.c_str(), message->time);
  }
  message->messageType = kAllReadReport;
  // After a batch at time 1000, messages older than 1000 count as read in unlisted conversations
  // too. The entries added above still decide for listed ones stamped exactly 1000.
  set_last_displayed_all_msg_time(message->time);
}

void DisplayNotData::add_report(const char* conversation, const char* type, int64_t time) {
  const std::string text = conversation ? conversation : "";
  const std::string kind = type ? type : "";
  Entry entry;
  entry.time = time;
  if (AsciiEqualsIgnoreCase(kind, "GroupChat"))
    ToGroupPeerUri(entry.key, text);
  else if (AsciiEqualsIgnoreCase(kind, "SingleChat"))
    entry.key = text;
  add(entry);
}

void DisplayNotData::add(const Entry& entry) {
  entries[entry.key] = entry;
  Trace("DisplayNotData::add", __LINE__)
      .Format(L"[已读报告]--添加已读数据：%S, %I64d", entry.key.c_str(),
              static_cast<long long>(entry.time));
}

void DisplayNotData::set_last_displayed_all_msg_time(int64_t time) {
  lastDisplayedAllTime = time;
  Trace("DisplayNotData::set_last_displayed_all_msg_time", __LINE__)
      .Format(L"[已读报告]--设置全部已读时间：%I64d", static_cast<long long>(time));
}

void DisplayNotData::Reset() {
  // Group keys were built with the old prefix and domain, so the entries go together with the
  // settings they depend on.
  entries.clear();
  lastDisplayedAllTime = 0;
  LoadGroupServiceSettings();
}

const DisplayNotData::Entry* DisplayNotData::find(const std::string& key) const {
  auto it = entries.find(key);
  // The pointer leads into the map: adding other keys leaves it valid, a new report for the same
  // key changes the entry behind it, and Reset makes it dangling.
  return it == entries.end() ? nullptr : &it->second;
}
