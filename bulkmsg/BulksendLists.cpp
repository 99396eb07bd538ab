// CBulksendBiz: the mass lists on the configuration server: the requests and their
// answers, the version handshake and the version file, and the member and delete
// operations with the result each posts to the view.
//
// Requests start on the worker (queue 2) or where a version is announced; answers run on
// the HTTP service's thread. The list store and the list-operation fields are read and
// changed under Mutex() only, never across a request or a host call; results go to the
// UI publisher on queue 1.
#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "basekit/Logger.h"
#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendHost.h"
#include "bulkmsg/BulksendUI.h"
#include "bulkmsg/MassListSync.h"
#include "data/KelData.h"
#include "data/KelHistoryData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "http/IKelHttpService.h"
#include "toolkit/FileUtil.h"
#include "toolkit/HttpRequest.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace {

constexpr int kConfigDataId = 101;
constexpr int kOwnerDataId = 102;
constexpr int kHistoryDataId = 106;
// Where the lists live when the host's configuration names no configuration server.
constexpr char kDefaultConfigServer[] = "http://config.ombrel.example:80";
constexpr char kVersionHeaderName[] = "X-Config-Version:";

IKelHistoryData* History() {
  return FindData<IKelHistoryData>(kHistoryDataId);
}

IKelContactInfo* Owner() {
  auto* people = FindData<IKelOwnerInfoFriendListData>(kOwnerDataId);
  return people ? people->GetOwnerInfo() : nullptr;
}

// The owner's user id when it can stand in a path and a URL; empty otherwise.
bool OwnerUserId(std::string& out) {
  IKelContactInfo* owner = Owner();
  if (!owner)
    return false;
  const char* id = owner->GetUserId();
  out = id ? id : "";
  if (!out.empty() && !IsSafePathComponent(Utf8StringToWide(out)))
    out.clear();
  return true;
}

// The version file of the logged-on user; empty without a user (or a data folder).
std::wstring VersionFilePath(std::wstring* folder = nullptr) {
  std::string userId;
  if (!OwnerUserId(userId) || userId.empty())
    return std::wstring();
  const std::wstring account = GetAccountDataPath(userId.c_str());
  if (account.empty())
    return std::wstring();
  if (folder)
    *folder = account;
  return account + kMassListVersionFileName;
}

// The lists' URL; false when the configuration or the owner's record is missing.
bool ListsUrl(std::string& url) {
  auto* config = FindData<IKelConfigData>(kConfigDataId);
  IKelServerConfig* server = config ? config->GetServerConfig() : nullptr;
  std::string userId;
  if (!server || !OwnerUserId(userId))
    return false;
  const char* base = server->GetConfigServer();
  url = base && *base ? base : kDefaultConfigServer;
  url += "/config/v6/";
  if (!userId.empty())
    url += userId + "/";
  url += "MassMessageList?epid=PC";
  return true;
}

bool IsCleanHeaderValue(const std::string& value) {
  return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

enum class SendOutcome { kSent, kNoHostData, kNotSent };

// Sends one request to the lists' URL with the given header lines and body; the answer
// goes to `handler` on the HTTP service's thread with `context` (taken over: freed here
// when nothing was sent).
template <class Handler>
SendOutcome SendListRequest(CBulksendBiz* biz,
                            int method,
                            const std::vector<std::string>& headers,
                            const std::string* body,
                            std::unique_ptr<std::string> context,
                            Handler handler) {
  std::string url;
  if (!ListsUrl(url))
    return SendOutcome::kNoHostData;
  for (const std::string& line : headers) {
    if (!IsCleanHeaderValue(line)) {
      KEL_LOG(kel::kLogWarning) << "CBulksendBiz: header line refused (CR, LF or NUL)";
      return SendOutcome::kNotSent;
    }
  }
  CHttpRequest http;
  if (!http.request)
    return SendOutcome::kNotSent;
  AddLogonHeader(http);
  http.request->SetContentType("text/json");
  for (const std::string& line : headers)
    http.request->AddHeader(line.c_str(), kHttpHeaderFlag);
  if (body)
    http.request->SetBody(body->data(), body->size());
  http.SetCallback(biz, handler, true, false);
  http.context = context.get();
  if (!http.Send(url.c_str(), method))
    return SendOutcome::kNotSent;
  context.release();  // the answer frees it
  return SendOutcome::kSent;
}

bool Succeeded(const KelHttpResult* result) {
  return result && result->response && result->response->GetStatusCode() == 200;
}

// The body of an answer (it may hold zero bytes inside).
std::string AnswerBody(const KelHttpResult* result) {
  if (!result || !result->body || !result->response)
    return std::string();
  const int64_t length = result->response->GetContentLength();
  if (length <= 0)
    return std::string();
  return std::string(result->body, static_cast<size_t>(length));
}

// Takes over the heap copy of the request body an answer carries.
std::unique_ptr<std::string> TakeContext(KelHttpResult* result) {
  return std::unique_ptr<std::string>(
      static_cast<std::string*>(result ? result->context : nullptr));
}

// A list id for a fixed 64-byte field: cut to at most 63 bytes on a character boundary
// and zero-terminated.
void CopyListId(char (&field)[64], const std::string& id) {
  CopyUtf8Field(field, sizeof(field), id);
}

// A zero-terminated text of a fixed field, never reading past it.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Applies a read document to the store and tells the view what changed when the
// document was read to its end.
void ApplyToStoreAndPost(MassListStore& store,
                         MassListParse parsed,
                         const std::vector<MassListItem>& items) {
  std::map<std::string, bool> changes;
  if (!ApplyListItemsToStore(store, parsed, items, changes))
    return;
  auto* result = new RcsUpdateMassListUiArgs();
  result->lists = std::move(changes);
  PostResult(&CBulksendUI::OnListsChanged, ViewPayload<RcsUpdateMassListUiArgs>(result));
}

void OnHistoryMessagesDeleted(bool deleted, void* context) {
  if (deleted)
    PostResult(&CBulksendUI::OnMessageDeleted);
}

}  // namespace

// ---- The version ----

void CBulksendBiz::ReadVersionFromLocal(std::wstring& out) {
  const std::wstring path = VersionFilePath();
  if (path.empty())
    return;
  if (!FileExists(path.c_str())) {
    out = L"0";
    return;
  }
  std::wstring text;
  if (ReadTextFile(path.c_str(), text, 2) != 0 || text.empty())
    return;
  std::string version;
  if (!ReadVersionFileText(WideToUtf8(text.c_str()), version))
    return;
  out = Utf8StringToWide(version);
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  storedVersion_ = version;
}

void CBulksendBiz::SaveVersionToLocal(const std::string& version) {
  if (!IsAcceptableVersion(version))
    return;
  const std::string text = BuildVersionFileText(version);
  std::wstring folder;
  const std::wstring path = VersionFilePath(&folder);
  if (path.empty())
    return;
  if (!CreateDirectoryRecursive(folder.c_str()) ||
      !WriteTextFile(path.c_str(), Utf8StringToWide(text), 2)) {
    kel::Logger(kel::kLogTrace, "CBulksendBiz::SaveVersionToLocal", "biz\\bulksend_biz", __LINE__)
        << "CBulksendBiz::SaveVersionToLocal error, SaveFile is error\r\n";
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  storedVersion_ = version;
}

std::string CBulksendBiz::GetResponseHeader(IKelHttpResponse* response, const char* name) {
  if (!response || !name || !*name)
    return std::string();
  char headers[1024] = {};
  response->GetHeaders(headers, sizeof(headers));
  headers[sizeof(headers) - 1] = '\0';
  return FindVersionHeader(headers, name);
}

void CBulksendBiz::LoadListsFromServer() {
  std::wstring version;
  ReadVersionFromLocal(version);
  FetchLists(version);
}

void CBulksendBiz::CheckListVersion(int64_t version) {
  std::wstring stored;
  ReadVersionFromLocal(stored);
  {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    refreshPending_ = true;
  }
  if (CompareVersions(std::to_string(version), WideToUtf8(stored.c_str())) > 0)
    FetchLists(stored);
}

void CBulksendBiz::FetchLists(const std::wstring& version) {
  const std::string text = WideToUtf8(version.c_str());
  if (!IsAcceptableVersion(text)) {
    KEL_LOG(kel::kLogWarning) << "CBulksendBiz::FetchLists: stored version refused";
    return;
  }
  SendListRequest(this, kHttpGet, {"X-Config-Version: " + text, "Accept: text/json"}, nullptr,
                  nullptr, &CBulksendBiz::OnFetchListsResponse);
}

void CBulksendBiz::OnFetchListsResponse(KelHttpResult* result) {
  const std::string body = AnswerBody(result);
  if (body.empty() || !Succeeded(result))
    return;
  const std::string version = GetResponseHeader(result->response, kVersionHeaderName);
  const bool hasPanel = CBulksendUI::Instance()->HasPanel();
  bool toHistory = false;
  bool toStore = false;
  {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    toHistory = !version.empty() && CompareVersions(storedVersion_, version) < 0;
    if (hasPanel && refreshPending_) {
      refreshPending_ = false;
      toStore = true;
    }
  }
  if (!toHistory && !toStore)
    return;
  std::vector<MassListItem> items;
  const MassListParse parsed = ParseListDocument(body, items);
  // The version is kept only once the history holds every list of the answer, so a
  // document cut short or refused is fetched whole again next time.
  if (toHistory && ApplyListItemsToHistory(parsed, items, &History, &MakeUuidText))
    SaveVersionToLocal(version);
  if (toStore)
    ApplyToStoreAndPost(store_, parsed, items);
}

// ---- Applying list documents ----

void CBulksendBiz::ApplyListsToHistory(const std::string& document) {
  ApplyListDocumentToHistory(document, &History, &MakeUuidText);
}

void CBulksendBiz::ApplyListsToStore(const std::string& document) {
  std::vector<MassListItem> items;
  const MassListParse parsed = ParseListDocument(document, items);
  ApplyToStoreAndPost(store_, parsed, items);
}

// ---- Saving a list ----

void CBulksendBiz::SaveMassList(SYNC_BULKSEND_LIST args) {
  {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    currentListId_ = args.massId;
    pendingContext_ = args.context;
  }
  if (SendListRequest(this, kHttpPut, {}, &args.body, std::make_unique<std::string>(args.body),
                      &CBulksendBiz::OnSaveListResponse) == SendOutcome::kNotSent) {
    PostResult(&CBulksendUI::OnSaveFailed);
  }
}

void CBulksendBiz::OnSaveListResponse(KelHttpResult* result) {
  const std::unique_ptr<std::string> body = TakeContext(result);
  if (!Succeeded(result)) {
    PostResult(&CBulksendUI::OnSaveFailed);
    return;
  }
  auto* saved = new RCSCreateBulksendArgs();
  {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    CopyListId(saved->massId, currentListId_);
    saved->context = pendingContext_;
  }
  PostResult(&CBulksendUI::OnListSaved, ViewPayload<RCSCreateBulksendArgs>(saved));
  const std::string version = GetResponseHeader(result->response, kVersionHeaderName);
  if (!version.empty())
    SaveVersionToLocal(version);
  if (body)
    ApplyListsToHistory(*body);
}

// ---- Adding members ----

void CBulksendBiz::RequestAddMembers(SYNC_ADD_BULKSEND_MEMBER args) {
  if (SendListRequest(this, kHttpPut, {}, &args.body, std::make_unique<std::string>(args.body),
                      &CBulksendBiz::OnAddMembersResponse) == SendOutcome::kNotSent) {
    PostResult(&CBulksendUI::OnListChangeFailed);
  }
}

void CBulksendBiz::OnAddMembersResponse(KelHttpResult* result) {
  TakeContext(result);
  if (!Succeeded(result)) {
    PostResult(&CBulksendUI::OnListChangeFailed);
    return;
  }
  MergeAddedMembers();
  const std::string version = GetResponseHeader(result->response, kVersionHeaderName);
  if (!version.empty())
    SaveVersionToLocal(version);
}

void CBulksendBiz::MergeAddedMembers() {
  std::string listId;
  MassInfo entry;
  std::map<std::string, std::string> pending;
  {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (!pendingMembers_ || !store_.Get(currentListId_.c_str(), entry))
      return;
    listId = currentListId_;
    pending = *pendingMembers_;
  }
  auto* people = FindData<IKelOwnerInfoFriendListData>(kOwnerDataId);
  auto* names = new std::vector<std::string>();
  for (const auto& pair : pending) {
    MassMember member{pair.second, std::string(), pair.first, std::string()};
    names->push_back(pair.second);
    if (IKelContactInfo* contact = people ? people->GetContactById(pair.first.c_str()) : nullptr) {
      const char* userId = contact->GetUserId();
      const char* profile = contact->GetProfileText();
      member.userId = userId ? userId : "";
      member.extra = profile ? profile : "";
    }
    if (!entry.HasMemberWithNumber(member.number.c_str()))
      entry.members.push_back(std::move(member));
  }
  store_.Update(entry);
  ApplyListsToHistory(BuildLocalListDocument(listId, entry));
  auto* changed = new KelMassInfoChangedUiArgs();
  CopyListId(changed->massId, listId);
  changed->kind = 0;
  changed->names = names;
  PostResult(&CBulksendUI::OnMembersChanged, ViewPayload<KelMassInfoChangedUiArgs>(changed));
}

// ---- Removing members ----

void CBulksendBiz::RemoveMembers(SYNC_DELETE_BULKSEND_MEMBER args) {
  {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (!store_.Contains(args.massId.c_str()))
      return;
    pendingRemovals_ = args.numbers;
    currentListId_ = args.massId;
  }
  RequestRemoveMembers(std::move(args));
}

void CBulksendBiz::RequestRemoveMembers(SYNC_DELETE_BULKSEND_MEMBER args) {
  if (SendListRequest(this, kHttpPut, {}, &args.body, std::make_unique<std::string>(args.body),
                      &CBulksendBiz::OnRemoveMembersResponse) == SendOutcome::kNotSent) {
    PostResult(&CBulksendUI::OnListChangeFailed);
  }
}

void CBulksendBiz::TakeOutPendingMembers(MassInfo& entry, std::vector<std::string>* removedNames) {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  for (const std::string& number : pendingRemovals_) {
    MassMember member;
    if (!entry.GetMemberByNumber(number.c_str(), member))
      break;
    if (removedNames)
      removedNames->push_back(member.name);
    entry.RemoveMemberByNumber(number.c_str());
  }
}

void CBulksendBiz::OnRemoveMembersResponse(KelHttpResult* result) {
  TakeContext(result);
  if (!Succeeded(result)) {
    PostResult(&CBulksendUI::OnListChangeFailed);
    return;
  }
  std::string listId;
  MassInfo entry;
  auto names = std::make_unique<std::vector<std::string>>();
  {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    listId = currentListId_;
    if (!store_.Get(listId.c_str(), entry))
      return;
    TakeOutPendingMembers(entry, names.get());
    std::string joined;
    for (const MassMember& member : entry.members)
      joined += (joined.empty() && &member == &entry.members.front() ? "" : ",") + member.name;
    entry.name = kel::KelString::FromUTF8(joined.c_str());
    store_.Update(entry);
  }
  ApplyListsToHistory(BuildLocalListDocument(listId, entry));
  auto* changed = new KelMassInfoChangedUiArgs();
  CopyListId(changed->massId, listId);
  changed->kind = 1;
  changed->names = names.release();
  PostResult(&CBulksendUI::OnMembersChanged, ViewPayload<KelMassInfoChangedUiArgs>(changed));
  const std::string version = GetResponseHeader(result->response, kVersionHeaderName);
  if (!version.empty())
    SaveVersionToLocal(version);
}

// ---- Deleting lists and messages ----

void CBulksendBiz::DeleteMassList(KelDeleteMsgArgs args) {
  RequestDeleteList(FieldText(args.massId));
}

void CBulksendBiz::RequestDeleteList(const std::string& massId) {
  {
    // Recorded before the request: its answer may come at once.
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    currentListId_ = massId;
  }
  if (SendListRequest(this, kHttpDelete, {"X-Config-Ids: " + massId}, nullptr, nullptr,
                      &CBulksendBiz::OnDeleteListResponse) == SendOutcome::kNotSent) {
    PostResult(&CBulksendUI::OnListChangeFailed);
  }
}

void CBulksendBiz::OnDeleteListResponse(KelHttpResult* result) {
  if (!Succeeded(result)) {
    PostResult(&CBulksendUI::OnListChangeFailed);
    return;
  }
  DeleteHistoryConversation();
  auto* deleted = new KelDeleteMassGroupSuccessArgs();
  {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    CopyListId(deleted->massId, currentListId_);
  }
  PostResult(&CBulksendUI::OnListDeleted, ViewPayload<KelDeleteMassGroupSuccessArgs>(deleted));
}

void CBulksendBiz::DeleteHistoryConversation() {
  IKelHistoryData* history = History();
  if (!history)
    return;
  const std::wstring listId = Utf8StringToWide(CurrentListId());
  history->DeleteMassConversation(listId.c_str());
}

void CBulksendBiz::DeleteMassLists(SYNC_DEL_BULKSEND_LIST args) {
  if (SendListRequest(this, kHttpDelete, {"X-Config-Ids: " + args.ids}, nullptr, nullptr,
                      &CBulksendBiz::OnDeleteListsResponse) == SendOutcome::kNotSent) {
    PostResult(&CBulksendUI::OnDeleteListsFailed);
  }
}

void CBulksendBiz::OnDeleteListsResponse(KelHttpResult* result) {
  if (Succeeded(result))
    PostResult(&CBulksendUI::OnListsDeleted);
  else
    PostResult(&CBulksendUI::OnDeleteListsFailed);
}

void CBulksendBiz::DeleteMessage(KelDeleteMsgArgs args) {
  // A scheduled message is deleted on the schedule server first; its answer deletes
  // it from the history.
  const std::string messageId = FieldText(args.messageId);
  ScheduleMsgInfo scheduled;
  if (FindScheduleMsg(messageId, scheduled)) {
    RequestDeleteSchedules({{scheduled.scheduleId, messageId}});
    return;
  }
  DeleteHistoryMessage(messageId);
}

void CBulksendBiz::DeleteHistoryMessage(const std::string& messageId) {
  IKelHistoryData* history = History();
  if (!history)
    return;
  const std::list<std::wstring> ids{Utf8StringToWide(messageId)};
  history->DeleteMessages(ids, &OnHistoryMessagesDeleted, this);
}
