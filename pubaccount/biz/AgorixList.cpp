/*
 * Keeps the user's list of public accounts: it shows the cached list, asks the platform for a
 * newer one and fetches the missing logos one at a time. HTTP completions copy what they need and
 * post it to the worker queue, where the reply is parsed, cached and followed by the registration
 * of the message handlers. A failed request falls back to the cache and still registers them.
 * Parsing fills the logo queue, whose front entry stays in place until its download has ended;
 * once the queue is empty the host receives the list.
 */
#include "pubaccount/biz/AgorixList.h"

#include <cstring>
#include <memory>
#include <utility>

#include "basekit/Logger.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/FileUtil.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/TextConv.h"
#include "toolkit/TransportFileUtil.h"
#include "toolkit/UserPath.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace agorix {

namespace {

constexpr const wchar_t* kLogTag = L"[公众业务]";
constexpr int kWorkerQueue = 2;

std::string OwnerUserId() {
  IKelOwnerInfoFriendListData* data = FriendListData();
  IKelContactInfo* owner = data ? data->GetOwnerInfo() : nullptr;
  const char* id = owner ? owner->GetUserId() : nullptr;
  return id ? std::string(id) : std::string();
}

// Tells a missing element from an empty one: both return an empty text, but present is true for
// the empty one. A null parent counts as missing.
std::string ChildText(JabberXmlNode* parent, const char* name, bool* present = nullptr) {
  JabberXmlNode* node = parent ? JabberXmlGetChild(parent, name) : nullptr;
  if (present)
    *present = node != nullptr;
  return node && node->text ? std::string(node->text) : std::string();
}

}  // namespace

// False for an empty text, one too long for the parser's int length, or one without a body; out
// has been reset by then. Everything kept is copied into strings, because the nodes belong to the
// local parser state.
bool ReadListReply(const std::string& text, ListReply& out) {
  out = ListReply();
  if (text.empty() || text.size() > 0x7FFFFFFF)
    return false;
  JabberXmlState state{};
  JabberXmlInitState(&state);
  XmlStateGuard guard(&state);
  JabberXmlParse(&state, text.data(), static_cast<int>(text.size()));
  JabberXmlNode* body = JabberXmlGetChild(&state, "body");
  if (!body)
    return false;
  if (JabberXmlNode* info = JabberXmlGetChild(body, "generalinfo")) {
    // Walks the children by hand to collect every timestamp in order. ParseAgorixList stores them
    // one after another, so the last one that is not empty wins.
    for (int i = 0; i < info->numChild; ++i) {
      JabberXmlNode* child = info->child[i];
      if (child && child->name && std::strcmp(child->name, "timestamp") == 0)
        out.timestamps.push_back(child->text ? child->text : "");
    }
  }
  out.hasPublicAccounts = JabberXmlGetChild(body, "publicaccounts") != nullptr;
  // Accounts are recognised by having a logo child, even an empty one, and they stand directly
  // below the body. Elements such as generalinfo fall out when they have no logo.
  for (int i = 0; i < body->numChild; ++i) {
    JabberXmlNode* element = body->child[i];
    bool hasLogo = false;
    ListReplyAccount account;
    account.logo = ChildText(element, "logo", &hasLogo);
    if (!hasLogo)
      continue;
    bool present = false;
    // A missing field stays unset, so ParseAgorixList does not call its setter; an empty element
    // is set to an empty text and does overwrite.
    std::string value = ChildText(element, "name", &present);
    if (present)
      account.name = value;
    value = ChildText(element, "pa_uuid", &present);
    if (present)
      account.paUuid = value;
    value = ChildText(element, "intro", &present);
    if (present)
      account.intro = value;
    value = ChildText(element, "accounttype", &present);
    if (present)
      account.accountType = value;
    out.accounts.push_back(std::move(account));
  }
  return true;
}

AgorixList::AgorixList(IAgorixListHost* host) : host_(host) {}

// Forgetting the folder makes GetAgorixFolder work it out again for whoever is the owner by then.
// The list items and the logo queue are not touched.
void AgorixList::ResetState() {
  listTimestamp_ = kel::KelString(L"0");
  listReceived_ = false;
  agorixFolder_.clear();
}

// The cache is read first, so there is a list before the platform answers and its timestamp can go
// into the request. Without a cache the timestamp is "0".
bool AgorixList::StartUp() {
  if (LoadAgorixListFromLocal() != 0)
    listTimestamp_ = kel::KelString(L"0");
  RequestAgorixList();
  return true;
}

std::wstring AgorixList::AccountsRoot() {
  // Only below a user folder that could be made: never for an empty or unusable user id.
  if (GetAgorixFolder().empty())
    return std::wstring();
  const std::wstring base = GetAccountDataPath(OwnerUserId().c_str());
  return base.empty() ? std::wstring() : base + L"Agorix/";
}

// The account id becomes a folder name, so one that fails the check gives an empty path. Callers
// take that as having no place on disk and skip the file work.
std::wstring AgorixList::AccountFolderIn(const std::wstring& root, const std::string& accountId) {
  if (root.empty() || !IsCacheableAccountId(accountId))
    return std::wstring();
  return root + Utf8StringToWide(accountId) + L"/";
}

std::wstring AgorixList::AccountFolder(const std::string& accountId) {
  return AccountFolderIn(AccountsRoot(), accountId);
}

std::string AgorixList::NumberPrefix() {
  return ServerSetting(&IKelServerConfig::GetPlatformNumber);
}

// Only a successful result is remembered. While the user id or the data folder is still unknown
// each call tries again, so an early call does not turn caching off for good.
std::wstring AgorixList::GetAgorixFolder() {
  if (!agorixFolder_.empty())
    return agorixFolder_;
  const std::string userId = OwnerUserId();
  if (userId.empty())
    return std::wstring();
  if (!IsSafePathComponent(Utf8StringToWide(userId))) {
    KEL_LOG(kel::kLogWarning).Format(L"%s user id cannot name a folder; nothing cached", kLogTag);
    return std::wstring();
  }
  // No data folder known: nothing is cached (never a folder relative to the working one).
  const std::wstring base = GetAccountDataPath(userId.c_str());
  if (base.empty())
    return std::wstring();
  agorixFolder_ = base + L"Agorix/";
  return agorixFolder_;
}

// A timestamp already in memory is used first. The one stored in the address book counts only if
// the cached list can be read: sent without a cache, it could bring a reply without accounts and
// leave nothing to show.
kel::KelString AgorixList::GetListTimestamp() {
  if (!listTimestamp_.IsEmpty() && listTimestamp_.str() != L"0")
    return listTimestamp_;
  IKelOwnerInfoFriendListData* data = FriendListData();
  IKelAddressBookInfo* book = data ? data->GetAddressBookInfo() : nullptr;
  const char* storedText = book ? book->GetPublicListTimestamp() : nullptr;
  const std::string stored = storedText ? storedText : "";
  const std::wstring folder = GetAgorixFolder();
  const std::wstring cache =
      folder.empty() ? std::wstring() : LoadCompressedTextFile(folder + kListCacheName);
  if (cache.empty())
    return listTimestamp_;
  if (!stored.empty() && stored != "0")
    listTimestamp_ = kel::KelString::FromUTF8(stored.c_str());
  return listTimestamp_;
}

void AgorixList::RequestAgorixList() {
  const std::vector<RequestField> fields = {
      {"timestamp", GetListTimestamp().ToUTF8()},
      {"order", "0"},
      {"pagesize", "100"},
      {"pagenum", "1"},
  };
  if (!PostPlatformRequest("queryusersub", fields, this,
                           &AgorixList::OnGetAgorixListsByHttpCallback)) {
    // No answer will come: show what the cache holds and let messages in.
    KEL_LOG(kel::kLogWarning).Format(L"%s 公众列表请求未发出", kLogTag);
    LoadCacheAndRegister();
  }
}

// A failed or missing result is still posted, because HandleListReply has to run its fallback and
// register the message handlers. Other states return 1 early and post nothing.
int AgorixList::OnGetAgorixListsByHttpCallback(KelHttpResult* result) {
  int answer = 0;
  if (!result) {
    answer = 1;
  } else if (result->state != kHttpStateCompleted && result->state != 1) {
    return 1;
  } else if (result->error != 0 || !result->response) {
    answer = 1;
  }
  // The reply is copied before this callback returns, so the worker queue does not touch the HTTP
  // result.
  kel::PostMemberCall(kWorkerQueue, this, &AgorixList::HandleListReply, CopyPlatformReply(result));
  return answer;
}

void AgorixList::HandleListReply(PlatformReply reply) {
  if (!reply.present || reply.error != 0 || !reply.hasResponse || reply.status != 200) {
    LoadCacheAndRegister();
    return;
  }
  KEL_LOG(kel::kLogTrace).Format(L"%s 获取公众列表应答 %d", kLogTag, reply.status);
  // Parsing comes first because it sets listReceived_: a reply whose body has no publicaccounts
  // element clears it, and the cache file then keeps the older list.
  ParseAgorixList(reply.body);
  const std::wstring text = Utf8StringToWide(reply.body);
  if (!text.empty() && listReceived_) {
    KEL_LOG(kel::kLogTrace).Format(L"%s 保存本地公众列表", kLogTag);
    const std::wstring folder = GetAgorixFolder();
    if (folder.empty() || !SaveCompressedTextFile(folder, kListCacheName, text))
      KEL_LOG(kel::kLogWarning).Format(L"%s list cache not written", kLogTag);
  }
  if (host_)
    host_->RegisterMsgHandlers();
}

// The load result is ignored on purpose of the registration: messages have to be received even
// when there is no cached list.
void AgorixList::LoadCacheAndRegister() {
  LoadAgorixListFromLocal();
  if (host_)
    host_->RegisterMsgHandlers();
}

// Returns 0 once a cached text has been handed to the parser, whatever the parser makes of it, and
// 1 when there is no folder or no readable text.
int AgorixList::LoadAgorixListFromLocal() {
  KEL_LOG(kel::kLogTrace).Format(L"%s 加载本地缓存", kLogTag);
  const std::wstring folder = GetAgorixFolder();
  if (folder.empty())
    return 1;
  const std::wstring text = LoadCompressedTextFile(folder + kListCacheName);
  const std::string utf8 = text.empty() ? std::string() : WideToUtf8(text.c_str());
  if (utf8.empty())
    return 1;
  ParseAgorixList(utf8);
  return 0;
}

// An empty text is ignored so that it cannot erase a good timestamp. The memory copy is updated
// even when there is no address book to store it in.
void AgorixList::StoreListTimestamp(const std::string& text) {
  if (text.empty())
    return;
  IKelOwnerInfoFriendListData* data = FriendListData();
  if (IKelAddressBookInfo* book = data ? data->GetAddressBookInfo() : nullptr)
    book->SetPublicListTimestamp(text.c_str());
  listTimestamp_ = kel::KelString::FromUTF8(text.c_str());
}

// Serves both the cached text and the platform's reply. Without the host's account list it returns
// before changing any state.
void AgorixList::ParseAgorixList(const std::string& text) {
  if (text.empty())
    return;
  IKelOwnerInfoFriendListData* data = FriendListData();
  IKelPublicAccountList* list = data ? data->GetPublicAccountList() : nullptr;
  if (!list)
    return;
  ListReply reply;
  if (!ReadListReply(text, reply)) {
    KEL_LOG(kel::kLogWarning).Format(L"%s 公众列表应答无 body", kLogTag);
    return;
  }
  // Stored before the check for accounts, so a reply that carries only a timestamp still moves it
  // forward.
  for (const std::string& timestamp : reply.timestamps)
    StoreListTimestamp(timestamp);
  if (!reply.hasPublicAccounts) {
    listReceived_ = false;
    return;
  }
  listReceived_ = true;
  listItems_.clear();  // the entries are the host's
  const std::string prefix = NumberPrefix();
  for (const ListReplyAccount& account : reply.accounts) {
    IKelFriendInfo* item = data->CreateItem(1);
    if (!item)
      continue;
    item->SetGroupId("9999980");
    item->SetTypeName("FriendList");
    if (account.name)
      item->SetName(account.name->c_str());
    // The item gets the normalised id, but the logo map is keyed by the id as the platform wrote
    // it; whoever reads the map has to normalise the key, as the loop below does.
    if (account.paUuid) {
      item->SetUserId(NormalizePubId(*account.paUuid, prefix).c_str());
      logoUrlById_[*account.paUuid] = account.logo;
    }
    if (account.intro)
      item->SetIntroduction(account.intro->c_str());
    if (account.accountType)
      item->SetAccountKind(account.accountType->c_str());
    list->AddItem(item);
    listItems_.push_back(item);
  }
  // The data folder is resolved once for the whole list.
  const std::wstring root = AccountsRoot();
  // The map is not cleared for a new list, so this loop also goes over addresses from earlier
  // ones. Logos already on disk are not queued.
  for (const auto& entry : logoUrlById_) {
    const std::string accountId = NormalizePubId(entry.first, prefix);
    const std::wstring folder = AccountFolderIn(root, accountId);
    if (folder.empty())
      continue;  // shown, but no logo file for it: nothing to fetch
    if (!IsLogoCachedIn(folder, accountId))
      logoQueue_.push_back(entry.second);
  }
  // Started after the whole queue is filled: with an empty queue the call reports the list as
  // loaded straight away.
  DownloadPubLogo();
  if (host_)
    host_->DownloadPortraits(logoUrlById_);
}

// Sends at most one request and returns; HandleLogoReply comes back here for the next. Entries
// that cannot be requested are dropped in the loop, so one bad address does not hold up the
// others.
void AgorixList::DownloadPubLogo() {
  KEL_LOG(kel::kLogTrace) << L"【公众】BIZ::DownloadPubLogo";
  if (logoInFlight_)
    return;  // the running download goes on with the queue when it completes
  while (!logoQueue_.empty()) {
    const std::string url = logoQueue_.front();
    std::string id;
    // The queue holds addresses only, so the account id is found again through the map and travels
    // with the request as its context.
    for (const auto& entry : logoUrlById_) {
      if (entry.second == url) {
        id = entry.first;
        break;
      }
    }
    if (RequestPubLogo(url, id)) {
      logoInFlight_ = true;
      return;
    }
    logoQueue_.pop_front();  // not fetched: the next one
  }
  // Reached only with an empty queue, so the host hears of the list after the logo attempts are
  // over, whether or not they succeeded.
  if (!listItems_.empty() && host_)
    host_->OnAgorixListLoaded(listItems_);
}

bool AgorixList::IsPubLogoCached(const std::string& id) {
  const std::string accountId = NormalizePubId(id, NumberPrefix());
  const std::wstring folder = AccountFolder(accountId);
  return !folder.empty() && IsLogoCachedIn(folder, accountId);
}

// Besides answering, this creates the account's folder when the logo is missing.
bool AgorixList::IsLogoCachedIn(const std::wstring& folder, const std::string& accountId) {
  const std::wstring path = folder + Utf8StringToWide(accountId) + L".jpg";
  // A file there means its folder is there too: one look at the disk for a cached logo.
  if (FileExists(path.c_str()))
    return true;
  CreateDirectoryRecursive(folder.c_str());
  return FileExists(path.c_str());
}

// True means the request went out and DownloadPubLogo may mark it as running. On failure the
// context is freed here and the request goes back to the service.
bool AgorixList::RequestPubLogo(const std::string& url, const std::string& id) {
  if (!IsHttpUrl(url)) {
    KEL_LOG(kel::kLogWarning).Format(L"%s logo address is not http or https; skipped", kLogTag);
    return false;
  }
  IKelHttpService* service = GetKelHttpService();
  IKelHttpRequest* request = service ? service->CreateRequest() : nullptr;
  if (!request)
    return false;
  auto context = std::make_unique<std::string>(id);
  auto* callback = new CHttpCallback<AgorixList, int (AgorixList::*)(KelHttpResult*)>(
      this, &AgorixList::OnDownloadPubLogoResponse, false, false);
  // The service owns the callback from here on, sent or not.
  if (!request->Send(url.c_str(), kHttpGet, callback, context.get())) {
    service->ReleaseRequest(request);
    return false;
  }
  context.release();  // the completion frees it
  return true;
}

int AgorixList::OnDownloadPubLogoResponse(KelHttpResult* result) {
  if (!result)
    return 1;
  // Takes back the id that RequestPubLogo released, so it is freed when this function ends.
  std::unique_ptr<std::string> id(static_cast<std::string*>(result->context));
  LogoReply reply;
  reply.id = id ? *id : std::string();
  if (result->response) {
    reply.hasResponse = true;
    reply.status = result->response->GetStatusCode();
    const int64_t length = result->response->GetContentLength();
    // Without a positive content length the body stays empty; SavePubLogo then writes nothing and
    // moves on to the next logo.
    if (result->body && length > 0)
      reply.body.assign(result->body, static_cast<size_t>(length));
  }
  // Released only after status and body have been copied, as nothing of the response is read from
  // here on.
  if (result->request) {
    if (IKelHttpService* service = GetKelHttpService())
      service->ReleaseRequest(result->request);
  }
  kel::PostMemberCall(kWorkerQueue, this, &AgorixList::HandleLogoReply, std::move(reply));
  return 0;
}

void AgorixList::HandleLogoReply(LogoReply reply) {
  // Cleared before anything else, because DownloadPubLogo returns at once while it is set and the
  // queue would stand still.
  logoInFlight_ = false;
  if (reply.hasResponse && reply.status == 200) {
    SavePubLogo(reply.id, reply.body.data(), reply.body.size(), false);
    return;
  }
  // A failed status, or no response at all: the next logo.
  if (!logoQueue_.empty())
    logoQueue_.pop_front();
  DownloadPubLogo();
}

// With keep false the logo is the queue's front entry and is removed even if the file was not
// written, so a failing write is not repeated endlessly. With keep true the queue is left as it
// is.
void AgorixList::SavePubLogo(const std::string& id, const char* bytes, size_t length, bool keep) {
  const std::string accountId = NormalizePubId(id, NumberPrefix());
  const std::wstring folder = AccountFolder(accountId);
  // An empty body keeps the logo there is: an empty file would pass as cached for good.
  if (!folder.empty() && bytes && length > 0 && length <= 0x7FFFFFFF) {
    CreateDirectoryRecursive(folder.c_str());
    const std::wstring path = folder + Utf8StringToWide(accountId) + L".jpg";
    if (!WriteBinaryFile(path.c_str(), bytes, static_cast<int>(length)))
      KEL_LOG(kel::kLogWarning).Format(L"%s logo file not written", kLogTag);
  }
  if (!keep && !logoQueue_.empty())
    logoQueue_.pop_front();
  DownloadPubLogo();
}

}  // namespace agorix
