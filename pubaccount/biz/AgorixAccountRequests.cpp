/*
 * Sends the requests about single accounts and turns the replies, and the platform's removal
 * notice, into files, state and calls to the UI side. The accept-status completion only logs; the
 * others go through ForwardReply, which copies the reply and posts the matching Handle function to
 * the worker queue. Handle functions parse the body with the free readers, call the host and,
 * where the UI needs the outcome, post a Deliver function to the UI queue. The menu list, the last
 * menu request's id and the set of announced removals have no lock, so they must stay on the
 * worker queue.
 */
#include "pubaccount/biz/AgorixAccountRequests.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "http/IKelHttpService.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/IMqttPbParser.h"
#include "messaging/transport/public/RecvMessageInfo.h"
#include "pubaccount/biz/PlatformMarkup.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/TextConv.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace agorix {

namespace {

constexpr const wchar_t* kLogTag = L"[公众业务]";
constexpr int kWorkerQueue = 2;
constexpr int kUiQueue = 1;

// A missing element and an element without text both read as an empty string; pass `present` where
// the two must be told apart. A null parent counts as a missing element.
std::string ChildText(JabberXmlNode* parent, const char* name, bool* present = nullptr) {
  JabberXmlNode* node = parent ? JabberXmlGetChild(parent, name) : nullptr;
  if (present)
    *present = node != nullptr;
  return node && node->text ? std::string(node->text) : std::string();
}

kel::KelString Wide(const std::string& utf8) {
  return kel::KelString::FromUTF8(utf8.c_str());
}

// Folds only the ASCII letters A to Z, so the result does not depend on the locale and UTF-8 bytes
// above 127 must match exactly.
bool EqualsIgnoreCase(const std::string& a, const char* b) {
  const size_t length = std::strlen(b);
  if (a.size() != length)
    return false;
  for (size_t i = 0; i < length; ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y)
      return false;
  }
  return true;
}

// The recursion ends after one step, because submenu items are read with `withSubmenu` false. A
// submenu inside a submenu is therefore ignored, however deep the reply nests.
PubMenu ReadMenuItem(JabberXmlNode* element, bool withSubmenu) {
  PubMenu item;
  const std::string commandid = ChildText(element, "commandid");
  item.commandid = Wide(XmlUnescapeUtf8(commandid.c_str()));
  item.title = Wide(ChildText(element, "title"));
  item.type = ReadPlatformInteger(ChildText(element, "type"));
  item.priority = ReadPlatformInteger(ChildText(element, "priority"));
  if (withSubmenu) {
    if (JabberXmlNode* submenu = JabberXmlGetChild(element, "submenu")) {
      for (int i = 0; i < submenu->numChild; ++i) {
        if (submenu->child[i])
          item.submenu.push_back(ReadMenuItem(submenu->child[i], false));
      }
    }
  }
  return item;
}

// A missing list, a missing owner and a missing id all collapse into an empty string, which
// DeleteMenuFile treats as having no folder.
std::string OwnerUserId() {
  IKelOwnerInfoFriendListData* data = FriendListData();
  IKelContactInfo* owner = data ? data->GetOwnerInfo() : nullptr;
  const char* id = owner ? owner->GetUserId() : nullptr;
  return id ? std::string(id) : std::string();
}

// Deletes the account's menu file; only for an id that may name a cache folder.
void DeleteMenuFile(const std::string& accountId) {
  const std::string owner = OwnerUserId();
  const std::wstring folder =
      owner.empty() ? std::wstring() : GetAgorixAccountFolder(owner, accountId);
  // Without this check an empty folder would leave the bare relative name "PubMenu", and the
  // delete would hit whatever file has that name in the working directory.
  if (folder.empty()) {
    KEL_LOG(kel::kLogWarning).Format(L"%s menu file of an unusable id not deleted", kLogTag);
    return;
  }
  // The file name is appended without a separator, so the folder text has to end with one.
  const std::filesystem::path path(WideToUtf8((folder + L"PubMenu").c_str()));
  // The error_code overloads do not throw on a file system error, so a menu file that does not
  // exist or cannot be removed does not interrupt the reply being handled.
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec))
    std::filesystem::remove(path, ec);
}

// The completion's common answer: 1 without a usable transport result.
int TransportAnswer(const PlatformReply& reply) {
  // The reply's status plays no part here: a reply with status 500 that arrived with a response
  // still answers 0. Judging the status is left to the Handle functions.
  return reply.present && reply.error == 0 && reply.hasResponse ? 0 : 1;
}

}  // namespace

bool ReadDetailReply(const std::string& text,
                     const std::string& numberPrefix,
                     IKelBizPubDetailInfo& out) {
  out = IKelBizPubDetailInfo();
  // The parser takes its length as an int. 0x7FFFFFFF is the largest value a 32-bit int holds, so
  // the cast below cannot turn the length negative.
  if (text.empty() || text.size() > 0x7FFFFFFF)
    return false;
  JabberXmlState state{};
  JabberXmlInitState(&state);
  // Declared after the state, so it is destroyed before it on every return path. The node pointers
  // belong to the state; whatever must outlive this function is copied into `out` first.
  XmlStateGuard guard(&state);
  JabberXmlParse(&state, text.data(), static_cast<int>(text.size()));
  // The parse call's own result is not consulted; a text counts as a detail reply when these two
  // elements are found.
  JabberXmlNode* body = JabberXmlGetChild(&state, "body");
  JabberXmlNode* account = body ? JabberXmlGetChild(body, "publicaccount") : nullptr;
  if (!account)
    return false;
  bool present = false;
  // The company text alone decides nothing. With "company" present, idtype "0" keeps its text and
  // "1" replaces it with kPersonalCompany, while a missing idtype or another value such as "2"
  // leaves the field empty.
  const std::string company = ChildText(account, "company", &present);
  if (present) {
    bool hasIdType = false;
    const std::string idType = ChildText(account, "idtype", &hasIdType);
    if (hasIdType && idType == "0")
      out.company = Wide(company);
    else if (hasIdType && idType == "1")
      out.company = Wide(kPersonalCompany);
  }
  const std::string paUuid = ChildText(account, "pa_uuid", &present);
  // NormalizePubId is not run for a missing element, so the id then stays empty whatever the
  // number prefix is.
  if (present)
    out.paUuid = Wide(NormalizePubId(paUuid, numberPrefix));
  out.intro = Wide(ChildText(account, "intro"));
  out.name = Wide(ChildText(account, "name"));
  out.logo = Wide(ChildText(account, "logo"));
  out.tel = Wide(ChildText(account, "tel"));
  out.accountType = Wide(ChildText(account, "accounttype"));
  out.acceptStatus = ReadPlatformInteger(ChildText(account, "acceptstatus"));
  out.activeStatus = ReadPlatformInteger(ChildText(account, "activestatus"));
  return true;
}

bool ParseMenuReply(const std::string& text, std::vector<PubMenu>& menus, std::string& accountId) {
  // Both outputs are emptied before the checks, so they hold nothing from an earlier reply when
  // the function returns false.
  menus.clear();
  accountId.clear();
  if (text.empty() || text.size() > 0x7FFFFFFF)
    return false;
  JabberXmlState state{};
  JabberXmlInitState(&state);
  XmlStateGuard guard(&state);
  JabberXmlParse(&state, text.data(), static_cast<int>(text.size()));
  JabberXmlNode* body = JabberXmlGetChild(&state, "body");
  if (!body)
    return false;
  // A body without "pa_uuid" or without "menulist" is still a successful read. HandleMenuReply
  // relies on this: success with an empty id is its signal to delete the stored menu.
  accountId = ChildText(body, "pa_uuid");
  if (JabberXmlNode* list = JabberXmlGetChild(body, "menulist")) {
    for (int i = 0; i < list->numChild; ++i) {
      if (list->child[i])
        menus.push_back(ReadMenuItem(list->child[i], true));
    }
  }
  return true;
}

kel::KelString FormatMessageTime(const kel::KelString& timeText) {
  PlatformTime time;
  if (!ParseTimeText(timeText.ToUTF8(), time))
    return timeText;
  // Year 2024, month 3, day 5, hour 9, minute 7 gives "2024-03-05 09:07"; seconds are not shown.
  // Even five ints of 11 characters plus the four separators need only 59 characters and the
  // terminator, so 64 is enough.
  char text[64];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute);
  return Wide(text);
}

bool ReadPubAccNotify(IKelMqttClient* client,
                      const char* bytes,
                      int length,
                      std::string& type,
                      std::string& paUuid) {
  type.clear();
  paUuid.clear();
  if (!client || !bytes || length <= 0)
    return false;
  // Starts as null because the pointer is the only sign of success that is checked after the call.
  IMqttPbParser* parser = nullptr;
  client->CreateProtobufParser(&parser, kPubAccNotifySchema, bytes, length);
  if (!parser)
    return false;
  const char* typeText = parser->GetString("type", 0);
  type = typeText ? typeText : "";
  // The id is read for the removal type only; for another type `paUuid` stays empty although the
  // function returns true.
  if (EqualsIgnoreCase(type, kAccountRemovedType)) {
    const char* id = parser->GetString("paUuid", 0);
    paUuid = id ? id : "";
  }
  // Both texts have been copied into the caller's strings by now. Reading from the parser after
  // this point would use an object already given back.
  parser->Release();
  return true;
}

namespace {

// The host of an address ("sip:user@host:port;parameters", "@host" or "host"): the text
// after its last "@" up to a port, parameter or closing bracket.
std::string AddressHost(const std::string& address) {
  // For "sip:user@host:5060;x=1" the part after "@" is "host:5060;x=1", and the cut at the first
  // ":" leaves "host".
  const size_t at = address.rfind('@');
  std::string host = at == std::string::npos ? address : address.substr(at + 1);
  const size_t end = host.find_first_of(":;>?/");
  if (end != std::string::npos)
    host.resize(end);
  return host;
}

}  // namespace

bool IsPlatformServiceSender(const std::string& sender, const std::string& serviceUri) {
  const std::string service = AddressHost(serviceUri);
  // An empty service host would otherwise equal the empty host of a sender such as "user@". The
  // "@" is demanded because AddressHost returns a text without one as if it were a host, so a bare
  // "host" would match.
  if (service.empty() || sender.rfind('@') == std::string::npos)
    return false;
  return EqualsIgnoreCase(AddressHost(sender), service.c_str());
}

bool AgorixAccountRequests::GetPublicDetail(const kel::KelString& accountId) {
  std::vector<RequestField> fields;
  // With an empty id the field is left out altogether rather than sent empty.
  if (!accountId.IsEmpty())
    fields.emplace_back("pa_uuid", accountId.ToUTF8());
  fields.emplace_back("updatetime", LocalTimeNowText());
  return PostPlatformRequest("getpublicdetail", fields, this,
                             &AgorixAccountRequests::OnGetPublicDetailResponse);
}

bool AgorixAccountRequests::GetPreMessage(const kel::KelString& accountId) {
  std::vector<RequestField> fields;
  if (!accountId.IsEmpty())
    fields.emplace_back("pa_uuid", accountId.ToUTF8());
  fields.emplace_back("timestamp", LocalTimeNowText());
  fields.emplace_back("order", "1");
  fields.emplace_back("pagesize", "10");
  fields.emplace_back("pagenum", "1");
  fields.emplace_back("number", "20");
  return PostPlatformRequest("getpremessage", fields, this,
                             &AgorixAccountRequests::OnGetPreMessageResponse);
}

bool AgorixAccountRequests::GetPublicMenu(const kel::KelString& updateTime,
                                          const std::string& accountId) {
  // HandleMenuReply falls back on this id when the reply names no account. There is a single slot,
  // so it holds the id of the latest call, and it is set even if the request then fails to go out.
  menuAccountId_ = accountId;
  const std::vector<RequestField> fields = {{"pa_uuid", accountId},
                                            {"updatetime", updateTime.ToUTF8()}};
  return PostPlatformRequest("getpublicmenu", fields, this,
                             &AgorixAccountRequests::OnGetPublicMenuResponse);
}

bool AgorixAccountRequests::AddSubscribe(const kel::KelString& accountId) {
  const std::vector<RequestField> fields = {{"pa_uuid", accountId.ToUTF8()}};
  return PostPlatformRequest("addsubscribe", fields, this,
                             &AgorixAccountRequests::OnAddSubscribeResponse);
}

// The user's answer comes by one of two routes: from here when the request could not be sent,
// otherwise from HandleComplaintReply. Posting a failure after a successful send would report the
// same complaint twice.
bool AgorixAccountRequests::ComplainPublic(TReportAgorixData record) {
  const std::vector<RequestField> fields = {{"pa_uuid", record.accountId.ToUTF8()},
                                            {"type", "1"},
                                            {"reason", record.reasons.ToUTF8()},
                                            {"data", record.description.ToUTF8()}};
  if (PostPlatformRequest("complainpublic", fields, this,
                          &AgorixAccountRequests::OnComplainPublicResponse)) {
    return true;
  }
  // No answer will come: the user still learns that the complaint did not go through.
  kel::PostMemberCall(kUiQueue, this, &AgorixAccountRequests::DeliverReportAnswered, false);
  return false;
}

bool AgorixAccountRequests::SetAcceptStatus(const kel::KelString& accountId, bool doNotReceive) {
  const std::vector<RequestField> fields = {{"pa_uuid", accountId.ToUTF8()},
                                            {"acceptStatus", doNotReceive ? "0" : "1"}};
  return PostPlatformRequest("setacceptstatus", fields, this,
                             &AgorixAccountRequests::OnSetAcceptStatusResponse);
}

int AgorixAccountRequests::ForwardReply(KelHttpResult* result,
                                        int (AgorixAccountRequests::*handle)(PlatformReply)) {
  PlatformReply reply = CopyPlatformReply(result);
  // Must be worked out before the reply is moved into the posted call, which leaves the local copy
  // without dependable content. Failed replies are posted as well, so every Handle function has to
  // check what it is given.
  const int answer = TransportAnswer(reply);
  kel::PostMemberCall(kWorkerQueue, this, handle, std::move(reply));
  return answer;
}

int AgorixAccountRequests::OnGetPublicDetailResponse(KelHttpResult* result) {
  return ForwardReply(result, &AgorixAccountRequests::HandleDetailReply);
}

int AgorixAccountRequests::OnGetPreMessageResponse(KelHttpResult* result) {
  return ForwardReply(result, &AgorixAccountRequests::HandlePreMessageReply);
}

int AgorixAccountRequests::OnGetPublicMenuResponse(KelHttpResult* result) {
  return ForwardReply(result, &AgorixAccountRequests::HandleMenuReply);
}

int AgorixAccountRequests::OnAddSubscribeResponse(KelHttpResult* result) {
  return ForwardReply(result, &AgorixAccountRequests::HandleSubscribeReply);
}

int AgorixAccountRequests::OnComplainPublicResponse(KelHttpResult* result) {
  return ForwardReply(result, &AgorixAccountRequests::HandleComplaintReply);
}

// Handled directly on the completion thread, which is possible because it only logs and touches no
// member. Code that needs the object's state belongs in a Handle function reached through
// ForwardReply.
int AgorixAccountRequests::OnSetAcceptStatusResponse(KelHttpResult* result) {
  const PlatformReply reply = CopyPlatformReply(result);
  if (TransportAnswer(reply) != 0)
    return 1;
  KEL_LOG(kel::kLogTrace).Format(L"%s setacceptstatus %d", kLogTag, reply.status);
  return 0;
}

int AgorixAccountRequests::HandleDetailReply(PlatformReply reply) {
  if (!reply.Accepted())
    return 1;
  IKelBizPubDetailInfo info;
  // Without a host the prefix is empty, and the details are still read and posted.
  if (!ReadDetailReply(reply.body, host_ ? host_->NumberPrefix() : std::string(), info)) {
    KEL_LOG(kel::kLogWarning).Format(L"%s detail reply without an account", kLogTag);
    return 1;
  }
  const std::string id = info.paUuid.ToUTF8();
  // The raw reply text is what gets saved, not the parsed fields. The id is empty when the reply
  // had no "pa_uuid", and the host is called all the same, so its functions must cope with that.
  if (host_) {
    host_->SaveDetailFile(reply.body, id);
    host_->ApplyDetail(info.logo, info.paUuid);
  }
  AgorixAccountDetails details;
  details.intro = info.intro;
  details.name = info.name;
  details.logo = info.logo;
  details.paUuid = info.paUuid;
  details.tel = info.tel;
  details.company = info.company;
  details.accountType = info.accountType;
  details.activeStatus = info.activeStatus;
  details.acceptStatus = info.acceptStatus;
  kel::PostMemberCall(kUiQueue, this, &AgorixAccountRequests::DeliverDetails, std::move(details));
  return 0;
}

int AgorixAccountRequests::HandlePreMessageReply(PlatformReply reply) {
  if (!reply.Accepted())
    return 1;
  std::vector<KelPublicMsgStruct> records;
  // Nothing here checks the outcome of the parse: if no record was read, the UI side still
  // receives an empty history, so it learns that the request has ended.
  ParseMessageList(reply.body.c_str(), records);
  std::vector<AgorixRecentMessage> messages;
  messages.reserve(records.size());
  for (const KelPublicMsgStruct& record : records) {
    AgorixRecentMessage message;
    message.body = record.body;
    message.timeText = FormatMessageTime(record.timeText);
    message.mediaType = record.mediaType;
    message.accountId = record.accountId;
    message.msgUuid = record.msgUuid;
    message.activeStatus = record.activeStatus;
    message.isPicText = record.isPicText;
    messages.push_back(std::move(message));
  }
  kel::PostMemberCall(kUiQueue, this, &AgorixAccountRequests::DeliverHistory, std::move(messages));
  return 0;
}

int AgorixAccountRequests::HandleMenuReply(PlatformReply reply) {
  // A refused or empty reply leaves both the list and the file alone. The answer then reflects the
  // transport only, so a refusal that arrived properly gives 0 and a lost connection gives 1.
  if (!reply.Accepted() || reply.body.empty())
    return TransportAnswer(reply);
  std::string id;
  // The reader fills `menuList_` directly, while the file is touched only after it succeeds.
  if (!ParseMenuReply(reply.body, menuList_, id)) {
    // Not a menu answer at all: the stored menu stays.
    KEL_LOG(kel::kLogWarning).Format(L"%s menu reply not read", kLogTag);
    return 0;
  }
  // An id means the platform sent a menu for that account, and the reply is stored under it. No id
  // means there is none to store, so the file of the account last asked about goes.
  if (!id.empty()) {
    if (host_)
      host_->SaveMenuFile(reply.body, id);
  } else {
    DeleteMenuFile(menuAccountId_);
  }
  return 0;
}

int AgorixAccountRequests::HandleSubscribeReply(PlatformReply reply) {
  if (TransportAnswer(reply) != 0)
    return 1;
  if (reply.status != 200)
    return 0;
  // Set before the body is examined, so the subscription is noted even when the reply cannot be
  // read. It also has to precede RefreshPublicDetail below, whose outcome depends on it.
  if (host_)
    host_->SetSubscribedJustNow();
  if (reply.body.empty() || reply.body.size() > 0x7FFFFFFF)
    return 1;
  std::string id;
  {
    // The inner block ends the parser state before the host is called; only the copied id leaves
    // it.
    JabberXmlState state{};
    JabberXmlInitState(&state);
    XmlStateGuard guard(&state);
    JabberXmlParse(&state, reply.body.data(), static_cast<int>(reply.body.size()));
    JabberXmlNode* body = JabberXmlGetChild(&state, "body");
    if (!body)
      return 1;
    id = ChildText(body, "pa_uuid");
  }
  if (host_) {
    // Forgets an earlier removal of this account. Without it, an account that was removed,
    // subscribed again and removed once more would have its second notice dropped as a repeat. The
    // id must be normalised here because OnRecvPubAccNotify stores that form.
    removedIds_.erase(NormalizePubId(id, host_->NumberPrefix()));
    host_->RefreshPublicDetail(id);
    host_->RequestAgorixList();
  }
  return 0;
}

// Passes failures on instead of returning early, transport errors included, because the user is
// waiting for an answer either way.
int AgorixAccountRequests::HandleComplaintReply(PlatformReply reply) {
  const bool accepted = reply.Accepted();
  if (!accepted)
    KEL_LOG(kel::kLogWarning).Format(L"%s complainpublic failed %d", kLogTag, reply.status);
  kel::PostMemberCall(kUiQueue, this, &AgorixAccountRequests::DeliverReportAnswered, accepted);
  return 0;
}

void AgorixAccountRequests::OnRecvPubAccNotify(rcs::msg::RecvMessageInfo* message) {
  rcs::msg::RecvMsgContent* content = message ? message->content : nullptr;
  if (!content || !EqualsIgnoreCase(content->contentType, kPubAccNotifyContentType))
    return;
  std::string type;
  std::string paUuid;
  if (!ReadPubAccNotify(host_ ? host_->MessagingClient() : nullptr, content->rawContent,
                        content->rawLength, type, paUuid)) {
    KEL_LOG(kel::kLogWarning).Format(L"%s PubAccNotify not read", kLogTag);
    return;
  }
  if (!EqualsIgnoreCase(type, kAccountRemovedType) || !host_)
    return;
  // The message's own sender address wins; the peer address stands in only when that is empty.
  // This is a reference into the borrowed message, so it must not be kept beyond this call.
  const std::string& senderUri = content->fromUri.empty() ? message->peerUri : content->fromUri;
  const kel::KelString sender = Wide(senderUri);
  // The sender is checked before the id is looked at, so a notice from another host can neither
  // reach the UI side nor leave an entry in `removedIds_`.
  if (!IsPlatformServiceSender(senderUri, host_->ServiceUri())) {
    KEL_LOG(kel::kLogWarning)
        .Format(L"%s PubAccNotify 71 from %s refused: not the account platform's service address",
                kLogTag, sender.c_str());
    return;
  }
  KEL_LOG(kel::kLogTrace).Format(L"%s PubAccNotify 71 from %s", kLogTag, sender.c_str());
  const std::string prefix = host_->NumberPrefix();
  const std::string id = NormalizePubId(paUuid, prefix);
  if (id.empty())
    return;
  bool listed = false;
  // Both sides are normalised with the same prefix, since the list holds ids as stored and the
  // notice may write the same account differently.
  for (const std::string& entry : host_->ListedAccountIds()) {
    if (NormalizePubId(entry, prefix) == id) {
      listed = true;
      break;
    }
  }
  if (!listed) {
    KEL_LOG(kel::kLogWarning).Format(L"%s PubAccNotify 71 for an account not in the list", kLogTag);
    return;
  }
  // A repeated notice ends here, as the insert reports that the id is already in the set. The
  // insert comes after the list check, so a notice for an unlisted account does not block a later
  // one that is valid.
  if (!removedIds_.insert(id).second)
    return;
  // The id goes out as the notice wrote it, not in the normalised form used for the comparison.
  kel::PostMemberCall(kUiQueue, this, &AgorixAccountRequests::DeliverAccountRemoved, paUuid);
}

void AgorixAccountRequests::DeliverDetails(AgorixAccountDetails details) {
  // The UI side is looked up at delivery and not when the call is posted, so results are dropped
  // quietly if it has gone by then. The other Deliver functions follow the same pattern.
  if (IAgorixRequestsUISide* ui = host_ ? host_->UISide() : nullptr)
    ui->OnAccountDetails(details);
}

void AgorixAccountRequests::DeliverHistory(std::vector<AgorixRecentMessage> messages) {
  if (IAgorixRequestsUISide* ui = host_ ? host_->UISide() : nullptr)
    ui->OnHistoryLoaded(messages);
}

void AgorixAccountRequests::DeliverReportAnswered(bool accepted) {
  if (IAgorixRequestsUISide* ui = host_ ? host_->UISide() : nullptr)
    ui->OnReportAnswered(accepted);
}

void AgorixAccountRequests::DeliverAccountRemoved(std::string accountId) {
  if (IAgorixRequestsUISide* ui = host_ ? host_->UISide() : nullptr)
    ui->OnAccountRemoved(accountId);
}

}  // namespace agorix
