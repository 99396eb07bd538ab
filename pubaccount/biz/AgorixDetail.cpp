// Account detail and menu files, the detail refresh and opening a conversation:
// AgorixBiz's operations and the stateless helpers of AgorixDetail.h.
#include "pubaccount/biz/AgorixDetail.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "http/IKelHttpService.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixRequest.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/FileUtil.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/HttpRequest.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/TextConv.h"
#include "toolkit/TransportFileUtil.h"
#include "xmlscan/Xmlscan.h"

namespace agorix {
namespace {

constexpr const wchar_t* kDetailLogTag = L"[公众业务]";

// Frees an Xmlscan state on every way out of a scope.
struct ScopedXml {
  ScopedXml() { JabberXmlInitState(&state); }
  ~ScopedXml() { JabberXmlDestroyState(&state); }
  ScopedXml(const ScopedXml&) = delete;
  ScopedXml& operator=(const ScopedXml&) = delete;
  JabberXmlState state{};
};

// Returns a copy, so the text outlives the XML state it came from. A missing child and a child
// without text both read as ""; a caller that must tell them apart passes `present`, which is true
// for the second case only.
std::string ChildText(JabberXmlNode* node, const char* name, bool* present = nullptr) {
  JabberXmlNode* child = node ? JabberXmlGetChild(node, name) : nullptr;
  if (present)
    *present = child != nullptr;
  return child && child->text ? child->text : "";
}

// Reads the four plain fields of one entry and leaves `submenu` empty; ReadMenuText fills that,
// using this same reader for the sub-entries. The command id is unescaped again after the parser
// has done so once: "a&amp;amp;b" in the text is "a&amp;b" after parsing and "a&b" here.
PubMenu ReadMenuItem(JabberXmlNode* node) {
  PubMenu item;
  item.commandid =
      kel::KelString::FromUTF8(XmlUnescapeUtf8(ChildText(node, "commandid").c_str()).c_str());
  item.title = kel::KelString::FromUTF8(ChildText(node, "title").c_str());
  item.type = ReadPlatformInteger(ChildText(node, "type"));
  item.priority = ReadPlatformInteger(ChildText(node, "priority"));
  return item;
}

// Works byte by byte on UTF-8 and returns the text without surrounding quotes, which the caller
// adds. Quotes, backslashes and control characters are escaped; the other bytes are copied
// unchanged.
std::string JsonEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // The unsigned value is needed for the range test below: with a signed char, the bytes of a
    // multi-byte UTF-8 character would be negative and pass as control characters.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20) {
          static const char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 15];
        } else {
          out += c;
        }
    }
  }
  return out;
}

// Any missing link in the chain (no friend list, no owner, no id) gives the empty string, which
// the file operations below take as "nobody is signed in" and then do nothing.
std::string OwnerUserId() {
  IKelOwnerInfoFriendListData* data = FriendListData();
  IKelContactInfo* owner = data ? data->GetOwnerInfo() : nullptr;
  const char* id = owner ? owner->GetUserId() : nullptr;
  return id ? id : "";
}

std::string NumberPrefix() {
  return ServerSetting(&IKelServerConfig::GetPlatformNumber);
}

// The account's cache folder for the signed-in user; empty without an owner or for an
// id that cannot name a folder.
std::wstring AccountFolderOf(const std::string& accountId) {
  const std::string owner = OwnerUserId();
  if (owner.empty())
    return std::wstring();
  return GetAgorixAccountFolder(owner, accountId);
}

}  // namespace

bool ReadDetailAccount(const std::string& text, DetailAccount& out) {
  // Resets the result first, so that a reused object keeps no fields or flags from an earlier
  // reply when this one cannot be read.
  out = DetailAccount();
  if (text.empty())
    return false;
  ScopedXml xml;
  // The parser takes an int length, so the size is clamped to INT_MAX before the cast; without the
  // clamp a larger size could turn negative.
  JabberXmlParse(&xml.state, text.data(), static_cast<int>(std::min<size_t>(text.size(), INT_MAX)));
  JabberXmlNode* body = JabberXmlGetChild(&xml.state, "body");
  JabberXmlNode* account = body ? JabberXmlGetChild(body, "publicaccount") : nullptr;
  if (!account)
    return false;
  // The flags record which elements the reply contained, so HandleRefreshedDetail can leave a
  // field of the contact untouched when it was absent, yet still set it to empty when it was sent
  // empty. The logo needs no flag, because ApplyDetail skips an empty address either way.
  out.paUuid = ChildText(account, "pa_uuid", &out.hasPaUuid);
  out.intro = ChildText(account, "intro", &out.hasIntro);
  out.name = ChildText(account, "name", &out.hasName);
  out.accountType = ChildText(account, "accounttype", &out.hasAccountType);
  out.logo = ChildText(account, "logo");
  return true;
}

bool ReadMenuText(const std::string& text, std::string& address, std::vector<PubMenu>& menus) {
  address.clear();
  menus.clear();
  if (text.empty())
    return false;
  ScopedXml xml;
  JabberXmlParse(&xml.state, text.data(), static_cast<int>(std::min<size_t>(text.size(), INT_MAX)));
  JabberXmlNode* body = JabberXmlGetChild(&xml.state, "body");
  if (!body)
    return false;
  // Read before the menu list is looked up, so a body without "menulist" still fills `address`
  // although the answer is false.
  address = ChildText(body, "pa_uuid");
  JabberXmlNode* list = JabberXmlGetChild(body, "menulist");
  if (!list)
    return false;
  for (int i = 0; i < list->numChild; ++i) {
    JabberXmlNode* node = list->child[i];
    if (!node)
      continue;
    // An entry is kept even when some of its fields are missing: absent texts become empty and
    // absent numbers 0. Only null children are skipped, here and in the submenu.
    PubMenu item = ReadMenuItem(node);
    if (JabberXmlNode* sub = JabberXmlGetChild(node, "submenu")) {
      for (int j = 0; j < sub->numChild; ++j) {
        if (sub->child[j])
          item.submenu.push_back(ReadMenuItem(sub->child[j]));
      }
    }
    menus.push_back(std::move(item));
  }
  return true;
}

std::vector<AgorixMenuItem> ToMenuItems(const std::vector<PubMenu>& menus) {
  std::vector<AgorixMenuItem> out;
  out.reserve(menus.size());
  for (const PubMenu& menu : menus) {
    AgorixMenuItem item;
    item.commandid = menu.commandid;
    item.title = menu.title;
    item.type = menu.type;
    item.priority = menu.priority;
    item.submenu = ToMenuItems(menu.submenu);  // one level: the reader reads no deeper
    out.push_back(std::move(item));
  }
  return out;
}

// False sends OnAgorixListOpenChatDlg to the platform for the details. The folder path ends with a
// separator, so the file name is appended directly.
bool HasDetailFile(const std::string& accountId) {
  const std::wstring folder = AccountFolderOf(NormalizePubId(accountId, NumberPrefix()));
  if (folder.empty())
    return false;
  return FileExists((folder + kDetailFileName).c_str());
}

kel::KelString OpenChatUsageText(const std::string& accountId, const std::string& accountKind) {
  // The result is a pair of JSON members without enclosing braces. For the id 12"3 and the kind 6
  // it reads "公众号ID":"12\"3","公众号类型":"6".
  const std::string text = "\"公众号ID\":\"" + JsonEscape(accountId) + "\",\"公众号类型\":\"" +
                           JsonEscape(accountKind) + "\"";
  return kel::KelString::FromUTF8(text.c_str());
}

}  // namespace agorix

// ---- AgorixBiz: detail and menu files ----

void AgorixBiz::SaveMenuFile(const std::string& text, const std::string& accountId) {
  // Tested apart from the folder below, because AccountFolderOf also answers empty without an
  // owner. Leaving here keeps the warning about an unusable id for the case it describes.
  if (agorix::OwnerUserId().empty())
    return;
  const std::wstring folder =
      agorix::AccountFolderOf(agorix::NormalizePubId(accountId, agorix::NumberPrefix()));
  if (folder.empty()) {
    KEL_LOG(kel::kLogWarning)
        .Format(L"%s menu not stored: the id cannot name a folder", agorix::kDetailLogTag);
    return;
  }
  if (!agorix::SaveCompressedTextFile(folder, agorix::kMenuFileName, Utf8StringToWide(text)))
    KEL_LOG(kel::kLogWarning).Format(L"%s menu file not written", agorix::kDetailLogTag);
}

// Unlike SaveMenuFile, this uses the id as given for the folder name, so the caller has to
// normalise it first, as HandleRefreshedDetail does. HasDetailFile normalises its id too, and an
// id in another form would put the file where that check does not look.
void AgorixBiz::SaveDetailFile(const std::string& text, const std::string& accountId) {
  if (agorix::OwnerUserId().empty())
    return;
  const std::wstring folder = agorix::AccountFolderOf(accountId);
  if (folder.empty()) {
    KEL_LOG(kel::kLogWarning)
        .Format(L"%s details not stored: the id cannot name a folder", agorix::kDetailLogTag);
    return;
  }
  if (!agorix::SaveCompressedTextFile(folder, agorix::kDetailFileName, Utf8StringToWide(text)))
    KEL_LOG(kel::kLogWarning).Format(L"%s detail file not written", agorix::kDetailLogTag);
}

void AgorixBiz::ParsePublicMenu(const kel::KelString& text) {
  // The old menu is dropped before reading, so a text that cannot be read leaves the list empty,
  // and the UI side is not told in that case.
  uiMenuList_.clear();
  std::string address;
  if (!agorix::ReadMenuText(text.ToUTF8(), address, uiMenuList_))
    return;
  // The UI side gets a converted copy of the list, so uiMenuList_ itself is not touched from queue
  // 1.
  kel::PostMemberCall(1, this, &AgorixBiz::DeliverMenus, std::move(address),
                      agorix::ToMenuItems(uiMenuList_));
}

// ---- the account's logo after a detail reply ----

void AgorixBiz::ApplyDetail(const kel::KelString& logoUrl, const kel::KelString& accountId) {
  if (logoUrl.IsEmpty())
    return;
  const std::string url = logoUrl.ToUTF8();
  // Accepts the address in the form the reply sent it and normalises it here; the result names
  // both the folder and the picture file in HandleDetailLogo.
  const std::string id = agorix::NormalizePubId(accountId.ToUTF8(), agorix::NumberPrefix());
  // The address comes from the platform's reply, so its scheme is checked before a request is made
  // with it.
  if (!agorix::IsHttpUrl(url)) {
    KEL_LOG(kel::kLogWarning)
        .Format(L"%s logo address is not http or https; skipped", agorix::kDetailLogTag);
    return;
  }
  // Checked before the download starts, since HandleDetailLogo could not store the picture without
  // a folder.
  if (agorix::AccountFolderOf(id).empty())
    return;  // nowhere to keep it
  IKelHttpService* service = GetKelHttpService();
  IKelHttpRequest* request = service ? service->CreateRequest() : nullptr;
  if (!request)
    return;
  // The id travels with the request as its context, because the completion has no other way to
  // know which account the picture is for. The unique_ptr owns it until Send has accepted it, so
  // the early return below frees it. The later release() only forgets the pointer and never reads
  // the string, so it does not matter if the completion has already run and freed it.
  auto context = std::make_unique<std::string>(id);
  auto* callback = new CHttpCallback<AgorixBiz, int (AgorixBiz::*)(KelHttpResult*)>(
      this, &AgorixBiz::OnDetailLogoResponse, false, false);
  // The service owns the callback from here on, sent or not. No logon header goes out.
  if (!request->Send(url.c_str(), kHttpGet, callback, context.get())) {
    service->ReleaseRequest(request);
    return;
  }
  context.release();  // the completion frees it
}

// Takes back the id, copies status and bytes out of the result, releases the request and leaves
// the file work to queue 2. A failed download is posted as well; its empty bytes make
// HandleDetailLogo drop it.
int AgorixBiz::OnDetailLogoResponse(KelHttpResult* result) {
  if (!result)
    return 1;
  // Takes ownership of the string that ApplyDetail released, so it is freed on leaving, whatever
  // the outcome of the download.
  std::unique_ptr<std::string> id(static_cast<std::string*>(result->context));
  DetailLogo logo;
  logo.id = id ? *id : std::string();
  if (result->error == 0 && result->response) {
    logo.status = result->response->GetStatusCode();
    const int64_t length = result->response->GetContentLength();
    if (result->body && length > 0)
      logo.bytes.assign(result->body, static_cast<size_t>(length));
  }
  // Released only after the status and the bytes have been copied out of the result above.
  if (result->request) {
    if (IKelHttpService* service = GetKelHttpService())
      service->ReleaseRequest(result->request);
  }
  kel::PostMemberCall(2, this, &AgorixBiz::HandleDetailLogo, std::move(logo));
  return 0;
}

void AgorixBiz::HandleDetailLogo(DetailLogo logo) {
  // Only a complete answer replaces the logo there is, and it replaces it whole.
  if (logo.status != 200 || logo.bytes.empty() || logo.bytes.size() > INT_MAX)
    return;
  // Worked out anew for whoever is signed in now, since the owner may have gone while the picture
  // was loading.
  const std::wstring folder = agorix::AccountFolderOf(logo.id);
  if (folder.empty())
    return;
  CreateDirectoryRecursive(folder.c_str());
  // The id appears twice in the path: for the id 125 the picture is 125.jpg inside the folder of
  // account 125.
  const std::wstring path = folder + Utf8StringToWide(logo.id) + L".jpg";
  if (!WriteBinaryFile(path.c_str(), logo.bytes.data(), static_cast<int>(logo.bytes.size())))
    KEL_LOG(kel::kLogWarning).Format(L"%s logo file not written", agorix::kDetailLogTag);
}

// ---- the detail refresh ----

void AgorixBiz::RefreshPublicDetail(const std::string& accountId) {
  // An empty id leaves out "pa_uuid", so the request carries the update time alone.
  std::vector<agorix::RequestField> fields;
  if (!accountId.empty())
    fields.emplace_back("pa_uuid", accountId);
  fields.emplace_back("updatetime", agorix::LocalTimeNowText());
  if (!agorix::PostPlatformRequest("getpublicdetail", fields, this,
                                   &AgorixBiz::OnRefreshPublicDetailResponse))
    KEL_LOG(kel::kLogWarning).Format(L"%s getpublicdetail not sent", agorix::kDetailLogTag);
}

int AgorixBiz::OnRefreshPublicDetailResponse(KelHttpResult* result) {
  agorix::PlatformReply reply = agorix::CopyPlatformReply(result);
  if (!reply.Accepted())
    return 1;
  // Without a public account list there is nowhere to put the details, so the reply is dropped
  // before it is parsed. HandleRefreshedDetail looks the list up again, because it runs later and
  // on another queue.
  IKelOwnerInfoFriendListData* data = agorix::FriendListData();
  if (!data || !data->GetPublicAccountList())
    return 1;
  agorix::DetailAccount account;
  if (!agorix::ReadDetailAccount(reply.body, account))
    return 1;
  // The host list and the files are written on queue 2, from copies.
  kel::PostMemberCall(2, this, &AgorixBiz::HandleRefreshedDetail, std::move(account),
                      std::move(reply.body));
  return 0;
}

// Turns the reply into a list item, adds it, stores the raw text, starts the logo download and,
// right after a subscription, opens the conversation.
void AgorixBiz::HandleRefreshedDetail(agorix::DetailAccount account, std::string text) {
  IKelOwnerInfoFriendListData* data = agorix::FriendListData();
  IKelPublicAccountList* list = data ? data->GetPublicAccountList() : nullptr;
  // The item is created only once the list that will take it is known to exist.
  IKelFriendInfo* item = list ? data->CreateItem(1) : nullptr;
  if (!item)
    return;
  // The normalised id becomes both the user id of the item and the folder name of the stored file,
  // so a later lookup by user id finds that file.
  const std::string id = agorix::NormalizePubId(account.paUuid, agorix::NumberPrefix());
  item->SetGroupId("9999980");
  item->SetTypeName("FriendList");
  if (account.hasPaUuid)
    item->SetUserId(id.c_str());
  if (account.hasIntro)
    item->SetIntroduction(account.intro.c_str());
  if (account.hasName)
    item->SetName(account.name.c_str());
  if (account.hasAccountType)
    item->SetAccountKind(account.accountType.c_str());
  list->AddItem(item);
  // The reply is stored before the conversation opens, so the opener finds the account's
  // "Info" file and asks the platform for no second copy of these details.
  SaveDetailFile(text, id);
  ApplyDetail(kel::KelString::FromUTF8(account.logo.c_str()),
              kel::KelString::FromUTF8(account.paUuid.c_str()));
  if (TakeSubscribedJustNow()) {
    // A missing user id becomes "", which the opener refuses, so no dialog opens then.
    const char* userId = item->GetUserId();
    OnAgorixListOpenChatDlg(userId ? userId : "");
  }
}

// ---- opening a conversation ----

void AgorixBiz::OnAgorixListOpenChatDlg(const std::string& accountId) {
  // Opens a conversation only for a signed-in user and an account that FindAccountContact knows.
  // It then asks for missing details, updates the recent contacts, posts the opening to queue 1
  // and reports the usage. Nothing is reported when one of the early checks ends the method.
  KEL_LOG(kel::kLogTrace) << L"【公众】BIZ::OnAgorixListOpenChatDlg";
  const int logon = online();
  if (accountId.empty() || !logon) {
    KEL_LOG(kel::kLogTrace).Format(L"[公众号]--[登录状态] bLogon= %d", logon);
    return;
  }
  agorix::IAgorixPeerOps* ops = PeerOps();
  agorix::AccountContact contact;
  if (!ops || !ops->FindAccountContact(accountId, contact))
    return;
  agorix::KelPublicMsgStruct record;
  record.accountId = kel::KelString::FromUTF8(contact.userId.c_str());
  record.displayName = kel::KelString::FromUTF8(contact.displayName.c_str());
  record.accountKind = kel::KelString::FromUTF8(contact.accountKind.c_str());
  // Details are requested only when no "Info" file is stored; the conversation opens without
  // waiting for them.
  if (!agorix::HasDetailFile(accountId))
    ops->GetPublicDetail(kel::KelString::FromUTF8(accountId.c_str()));
  // The account kind picks the window. Kind "6" is recorded as recent kind 6 and opens the
  // subscribe dialog with the display name; any other kind, an empty one included, is recorded as
  // 5 and opens from the account id alone.
  if (contact.accountKind == "6") {
    record.recentKind = 6;
    ops->UpdateRecentContact(record);
    kel::PostMemberCall(1, this, &AgorixBiz::DeliverOpenSubscribeChat, contact.userId,
                        record.accountId, record.displayName);
  } else {
    record.recentKind = 5;
    ops->UpdateRecentContact(record);
    kel::PostMemberCall(1, this, &AgorixBiz::DeliverOpenChatFromList, record.accountId);
  }
  ReportUsageEvent(agorix::OpenChatUsageText(contact.userId, contact.accountKind));
  CountUsage("NewContactTab_PublicSign_ChoosePublicSign");
}

// ---- queue 1 halves ----

void AgorixBiz::DeliverMenus(std::string address, std::vector<AgorixMenuItem> menus) {
  // The publisher is looked up when the call runs on queue 1, not when it was posted, so a UI side
  // that has gone meanwhile just means that the menus are dropped.
  if (auto* ui = FindUIPublisher<IAgorixUISide>(kAgorixModuleName))
    ui->OnMenusLoaded(address, menus);
}

void AgorixBiz::DeliverOpenSubscribeChat(std::string current,
                                         kel::KelString accountId,
                                         kel::KelString displayName) {
  if (auto* ui = FindUIPublisher<IAgorixUISide>(kAgorixModuleName)) {
    // The current account is set before the dialog is asked to open, so it is already in place
    // when the opening starts.
    ui->SetCurrentAccount(current);
    ui->OpenSubscribeChatDlg(accountId, displayName);
  }
}

void AgorixBiz::DeliverOpenChatFromList(kel::KelString accountId) {
  if (auto* ui = FindUIPublisher<IAgorixUISide>(kAgorixModuleName))
    ui->OpenChatFromList(accountId);
}
