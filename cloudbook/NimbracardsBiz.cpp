// CNimbracardsBiz: construction, the command sink, the start rule, the contact map,
// lookups, search, change notices and sign-out.
#include "cloudbook/NimbracardsBiz.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <tuple>

#include "basekit/Logger.h"
#include "cloudbook/NimbracardsUI.h"
#include "cloudbook/public/BizMiscHelper.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelCompatibleEvent.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/TextConv.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

// Keeps the signed-in account's contacts in one map and serves the panel and the host from it. At
// start InitAddrbookData tries the local copy and decides whether to ask the cloud; list answers
// refill the map through LoadAddrbookListFromServer, and edits go through UpdateContacts. The map,
// the version, the prompt flag and the pinyin cache are shared under the recursive lock_, so
// methods holding it may call each other. Readers get copies, never pointers into the map. The
// panel is reached by posted calls and the host by messages; a sign-out event clears the account's
// state.
const wchar_t kNimbraLogTag[] = L"[Nimbra通讯录]--";

namespace {

// The framework all biz code uses; written by whichever thread asked last.
std::atomic<IKelFramework*> g_framework{nullptr};

// Names kept by the pinyin converter at least, and per contact.
constexpr size_t kMinPinyinNames = 8192;

// Asks for the framework anew on each call instead of trusting an earlier pointer, and answers
// null as long as there is none.
IKelFramework* CurrentFramework() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
  g_framework.store(v1, std::memory_order_release);
  return v1;
}

// Copies at most `limit` bytes of UTF-8 text into `field` (which holds limit + 1),
// never cutting a character in two; the rest of the field stays zero.
void CopyCut(char* field, size_t limit, const std::string& text) {
  // Example: with limit 4 and "abc" followed by a three-byte character, n starts at 4, in the
  // middle of that character. Its continuation byte moves n back to 3, and only "abc" is copied.
  size_t n = std::min(limit, text.size());
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
      --n;
  }
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// A missing element and one without text both read as an empty string, so callers needn't tell
// them apart.
std::string NodeText(JabberXmlNode* node) {
  return node && node->text ? std::string(node->text) : std::string();
}

}  // namespace

CNimbracardsBiz* CNimbracardsBiz::Instance() {
  static CNimbracardsBiz instance;
  return &instance;
}

CNimbracardsBiz::CNimbracardsBiz() {
  CurrentFramework();
}

CNimbracardsBiz::~CNimbracardsBiz() = default;

IKelFramework* CNimbracardsBiz::Framework() {
  return CurrentFramework();
}

// Null when the framework, the registry or the entry is missing, or when the entry has another
// type; callers have to check the answer.
IKelConfigData* CNimbracardsBiz::GetConfigData(IKelFramework* framework) {
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  return registry ? dynamic_cast<IKelConfigData*>(registry->GetData(101)) : nullptr;
}

IKelOwnerInfoFriendListData* CNimbracardsBiz::GetOwnerData(IKelFramework* framework) {
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  return registry ? dynamic_cast<IKelOwnerInfoFriendListData*>(registry->GetData(102)) : nullptr;
}

// ---- Host events ----------------------------------------------------------------

bool CNimbracardsBiz::OnCommandObjExecute(kel::KelCommandObjectV2* command) {
  // False leaves the command to others; from here on it counts as handled, even without a payload.
  if (!IsCompatibleEventCommand(command))
    return false;
  auto* event = static_cast<IKelCompatibleEvent*>(command->GetPayload());
  if (!event)
    return true;
  if (event->kind == 4 && (event->sub == 8 || event->sub == 0)) {
    // Signed out: nothing of this account may stay for the next one.
    ClearAccountState();
    kel::PostMemberCall(1, CNimbracardsUI::Instance(), &CNimbracardsUI::OnKickoff);
  }
  // Every event taken from a command is released here, whatever its kind, so an early return must
  // not be put between the two.
  event->Release();
  return true;
}

// Resets all account data under one lock, so that no other thread sees the contacts of one account
// with the user id of the next. It also runs the panel's clearing through a posted call.
void CNimbracardsBiz::ClearAccountState() {
  KEL_LOG(kel::kLogTrace).Format(L"%s[退出登录]--清空数据", kNimbraLogTag);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  contacts_.clear();
  pinyin_.Clear();
  userId_.clear();
  // The next account's requests take the server from the configuration again.
  serverBase_.clear();
  // "0" stands for "no version yet": InitAddrbookData then asks for the list without comparing
  // versions.
  version_ = "0";
  promptOnRefresh_ = true;
  kel::PostMemberCall(1, CNimbracardsUI::Instance(), &CNimbracardsUI::OnListCleared);
}

// ---- The start rule -------------------------------------------------------------

void CNimbracardsBiz::InitAddrbookData() {
  KEL_LOG(kel::kLogTrace).Format(L"%s[初始化数据]--准备", kNimbraLogTag);
  // Remembers the version held before the local copy is tried; the decisions below rest on it.
  const std::string known = GetAddrbookVersion();
  // The first list answer that loads contacts sets this back to true, so only that one goes
  // without a toast.
  SetPromptOnRefresh(false);
  // The local copy only bridges the time until the answer: the cloud is asked in this case too.
  if (LoadAddrbookListFromLocal()) {
    RequestGetCloudAddrbookList();
    return;
  }
  if (known.empty() || known == "0") {
    KEL_LOG(kel::kLogTrace).Format(L"%s[初始化数据]--本地初始化失败，获取新的数据", kNimbraLogTag);
    RequestGetCloudAddrbookList();
    return;
  }
  KEL_LOG(kel::kLogTrace)
      .Format(L"%s[初始化数据]--本地初始化失败，且有版本号：%s", kNimbraLogTag,
              Utf8StringToWide(known).c_str());
  IKelOwnerInfoFriendListData* owner = GetOwnerData(Framework());
  IKelAddressBookInfo* book = owner ? owner->GetAddressBookInfo() : nullptr;
  const char* hostVersion = book ? book->GetAddressBookVersion() : nullptr;
  // After a failed local load with a known version, the list is requested only if the host names a
  // different version. A host without a version, or with the same one, ends the start here.
  if (!hostVersion || known == hostVersion)
    return;
  KEL_LOG(kel::kLogTrace)
      .Format(L"%s[初始化数据]--本地初始化失败，文件的版本号和内存的版本号不同，重新获取：%s",
              kNimbraLogTag, Utf8ToWide(hostVersion).c_str());
  RequestGetCloudAddrbookList();
}

// ---- The map --------------------------------------------------------------------

void CNimbracardsBiz::ClearAddrbookList() {
  KEL_LOG(kel::kLogTrace).Format(L"%s[清空数据]--[ClearAddrbookList]", kNimbraLogTag);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  contacts_.clear();
  // The pinyin keys are stored by position in the map, so they are dropped together with the
  // contacts.
  pinyin_.Clear();
  kel::PostMemberCall(1, CNimbracardsUI::Instance(), &CNimbracardsUI::OnListCleared);
}

bool CNimbracardsBiz::LoadAddrbookListFromServer(const char* text) {
  KEL_LOG(kel::kLogTrace)
      .Format(L"%s[解析服务器返回数据]--[LoadAddrbookListFromServer]", kNimbraLogTag);
  // Adds to the map and doesn't clear it: a caller that wants a replacement clears first under the
  // same lock, as HandleListAnswer does. False means that no list was read, for whatever reason.
  if (!text || !*text)
    return false;
  const std::wstring wide = Utf8ToWide(text);
  if (wide.empty())
    return false;
  const std::string document = WideToUtf8(wide.c_str());
  JabberXmlState state = {};
  XmlStateGuard stateGuard(&state);
  if (!JabberXmlInitState(&state))
    return false;
  JabberXmlParse(&state, document.c_str(), -1);
  JabberXmlNode* root = JabberXmlGetChild(&state, "AddressBookLists");
  if (!root || NodeText(JabberXmlGetChild(root, "statusCode")) != "200")
    return false;
  // Stored before the children are counted, so an empty list brings its version along as well.
  if (JabberXmlNode* version = JabberXmlGetChild(root, "version"))
    SetAddrbookVersion(NodeText(version));
  // The status element is itself a child, so a lone "statusCode" gives 1 and ends here with the
  // empty-list label. Status and version without a "list" give 2 and go on; the loop then adds
  // nothing and the result is true.
  if (root->numChild < 2) {
    IKelFramework* framework = Framework();
    const char* tip =
        framework ? framework->GetResourceString("IDS_ADDRESS_BOOK_LABEL_LISTISNULL", 0) : nullptr;
    kel::PostMemberCall(1, CNimbracardsUI::Instance(), &CNimbracardsUI::OnSyncState, true,
                        kel::KelString(Utf8ToWide(tip)));
    KEL_LOG(kel::kLogTrace)
        .Format(L"%s[解析服务器返回数据]--[LoadAddrbookListFromServer]，节点少于2，返回",
                kNimbraLogTag);
    return false;
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (int i = 0; i < root->numChild; ++i) {
    JabberXmlNode* child = JabberXmlGetNthChildWithoutTag(root, i);
    if (!child || !child->name || std::strcmp(child->name, "list") != 0)
      continue;
    NimbraAddrbookInfo contact;
    if (!ReadContactElement(child, contact) || contact.contactId.empty())
      continue;
    const std::string key = contact.contactId;
    // If an id occurs twice in the answer, the later element replaces the earlier one.
    contacts_[key] = std::move(contact);
  }
  KEL_LOG(kel::kLogTrace)
      .Format(L"%s[解析服务器返回数据]--[LoadAddrbookListFromServer]，完成解析数量：%d",
              kNimbraLogTag, static_cast<int>(contacts_.size()));
  return true;
}

// Applies the whole change under one lock, so readers see all of it or nothing. Adding an id that
// exists overwrites its contact; updating or deleting an unknown id does nothing.
int CNimbracardsBiz::UpdateContacts(const KelUpdateAddrbookInfoArgs& change) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  switch (change.kind) {
    case kNimbraEditAdd:
      for (const NimbraAddrbookInfo& contact : change.contacts) {
        // A contact the server gave no id is not kept: it could never be found again.
        if (!contact.contactId.empty())
          contacts_[contact.contactId] = contact;
      }
      break;
    case kNimbraEditUpdate:
      for (const NimbraAddrbookInfo& contact : change.contacts) {
        auto found = contacts_.find(contact.contactId);
        if (found != contacts_.end())
          found->second = contact;
      }
      break;
    case kNimbraEditDelete:
      for (const std::string& id : change.contactIds)
        contacts_.erase(id);
      break;
    default:
      break;
  }
  return 0;
}

// Copies the contact while the lock is held, so the caller's copy stays valid after the map
// changes. A null "out" only asks whether the id exists.
bool CNimbracardsBiz::FindContactById(std::string contactId, NimbraAddrbookInfo* out) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto found = contacts_.find(contactId);
  if (found == contacts_.end())
    return false;
  if (out)
    *out = found->second;
  return true;
}

// The vector is created with new and handed over, so the receiver has to delete it. An empty list
// gives null rather than an empty vector.
std::vector<NimbraAddrbookInfo>* CNimbracardsBiz::ToContactVector(
    const std::vector<NimbraAddrbookInfo>& contacts) {
  if (contacts.empty())
    return nullptr;
  return new std::vector<NimbraAddrbookInfo>(contacts);
}

std::string CNimbracardsBiz::GetAddrbookVersion() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return version_;
}

void CNimbracardsBiz::SetAddrbookVersion(std::string version) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  version_ = std::move(version);
}

bool CNimbracardsBiz::PromptOnRefresh() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return promptOnRefresh_;
}

void CNimbracardsBiz::SetPromptOnRefresh(bool prompt) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  promptOnRefresh_ = prompt;
}

size_t CNimbracardsBiz::ContactCount() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return contacts_.size();
}

// ---- Lookups and search ---------------------------------------------------------

bool CNimbracardsBiz::HasContact(std::string key) {
  return GetContact(nullptr, std::move(key));
}

bool CNimbracardsBiz::GetContact(NimbraAddrbookInfo* out, std::string key) {
  // An empty key would match any contact that has an empty number.
  if (key.empty())
    return false;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The key may be a contact id or one of the numbers, so the map is walked through instead of
  // searched by id. The first match wins, which matters when two contacts share a number.
  for (const auto& entry : contacts_) {
    bool match = entry.first == key;
    if (!match) {
      for (const auto& tel : entry.second.tels) {
        // Numbers are compared character by character; "555 01" doesn't find "55501".
        if (tel.second == key) {
          match = true;
          break;
        }
      }
    }
    if (match) {
      if (out)
        *out = entry.second;
      return true;
    }
  }
  return false;
}

// True only says that there are contacts at all; "out" may still gain nothing. Matches are added
// to what it already holds, and a null "out" is allowed.
bool CNimbracardsBiz::GetRangeContacts(std::map<std::string, NimbraAddrbookInfo>* out) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (contacts_.empty())
    return false;
  CBizMiscHelper* helper = CBizMiscHelper::Instance();
  for (const auto& entry : contacts_) {
    if (helper->IsInNumberRanges(CStringW(Utf8StringToWide(entry.second.mobile))) && out)
      (*out)[entry.first] = entry.second;
  }
  return true;
}

// False means blank text or no place for the results; a search without matches answers true.
// Results are appended to "out".
bool CNimbracardsBiz::SearchContacts(CStringW text, std::vector<NimbraMatchInfo>* out) {
  text.Trim();
  if (text.IsEmpty() || !out)
    return false;
  const std::wstring folded = FoldSearchText(text.Std());
  // Found contacts ranked by (kind, match start, arrival); a match never replaces another.
  struct Found {
    int kind;
    int32_t start;
    int arrival;
    const NimbraAddrbookInfo* contact;
    NimbraMatchInfo match;
  };
  std::vector<Found> found;
  // Held to the end, because Found points at contacts inside the map until they are copied in the
  // last loop.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Leaves room for twice the contacts, but never less than the minimum: 5000 contacts give 10000,
  // 1000 give 8192.
  pinyin_.SetLimit(std::max(kMinPinyinNames, contacts_.size() * 2));
  // Only the order of these numbers matters; they rise by one per match and so separate equal
  // ranks.
  int arrival = 500;
  size_t tried = 0;
  NimbraMatchInfo match;
  for (const auto& entry : contacts_) {
    const NimbraAddrbookInfo& contact = entry.second;
    if (contact.name.empty() || contact.mobile.empty())
      continue;
    // Skipped contacts use up no slot. A slot therefore belongs to the n-th contact that has both
    // a name and a mobile number, and TrimSlots is given the number used.
    const NimbraNameKeys& keys = pinyin_.Slot(tried++, contact.name);
    const int kind = MatchNameKeys(keys, contact.mobile, folded, &match);
    if (kind == kNimbraMatchNone)
      continue;
    found.push_back(Found{kind, match.matchStart, arrival++, &contact, NimbraMatchInfo()});
    found.back().match.matchField = match.matchField;
    found.back().match.matchStart = match.matchStart;
    found.back().match.matchEnd = match.matchEnd;
  }
  pinyin_.TrimSlots(tried);
  // A lower kind comes first, then an earlier match start: (1, 0, 502) stands before (1, 2, 500).
  // Arrival numbers are unique, so the order is fixed although std::sort isn't stable.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.kind, a.start, a.arrival) < std::tie(b.kind, b.start, b.arrival);
  });
  out->reserve(out->size() + found.size());
  for (Found& item : found) {
    // The contact is copied only now, so the sort doesn't have to move whole contacts about.
    item.match.info = *item.contact;
    out->push_back(std::move(item.match));
  }
  return true;
}

// Sends an add request and leaves the map untouched. The contact has no id yet, and UpdateContacts
// would skip it without one.
void CNimbracardsBiz::AddContact(std::string name, std::string mobile) {
  NimbraAddrbookInfo contact;
  contact.name = std::move(name);
  if (!mobile.empty())
    contact.tels.emplace_back("mobile", std::move(mobile));
  KelUpdateAddrbookInfoArgs args;
  args.kind = kNimbraEditAdd;
  args.contacts.push_back(std::move(contact));
  RequestAddAddrbook(std::move(args));
}

// ---- Host messages --------------------------------------------------------------

bool CNimbracardsBiz::NotifyHostOfChange(int kind,
                                         const std::vector<NimbraAddrbookInfo>& contacts,
                                         const std::vector<std::string>& ids) {
  if (kind == kNimbraEditNone)
    return false;
  if (kind == kNimbraListLoaded) {
    PostHostMessage(kNimbraHostModule, kNimbraMsgListLoaded, nullptr, 0, nullptr, 0);
    return true;
  }
  NimbraChangeNotice notice;
  // The notice travels as raw bytes, so all of it is zeroed first, including what isn't filled in
  // below. The structure must stay free of members that own memory.
  std::memset(&notice, 0, sizeof(notice));
  notice.kind = kind;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A deletion brings only ids, so the number is looked up in the map. The notice must therefore
    // be sent before UpdateContacts erases the contact; otherwise the number stays empty.
    if (kind == kNimbraEditDelete) {
      if (!ids.empty()) {
        auto found = contacts_.find(ids.front());
        if (found != contacts_.end())
          CopyCut(notice.mobile, sizeof(notice.mobile) - 1, found->second.mobile);
      }
    } else if (!contacts.empty()) {
      // Only the first contact of a change is described, cut to the size of the fields.
      CopyCut(notice.mobile, sizeof(notice.mobile) - 1, contacts.front().mobile);
      CopyCut(notice.name, sizeof(notice.name) - 1, contacts.front().name);
    }
  }
  PostHostMessage(kNimbraHostModule, kNimbraMsgContactChanged, &notice, sizeof(notice), nullptr, 0);
  return true;
}

// Copies payload and extra data into the message, so the caller may pass local variables, as
// NotifyHostOfChange does. False means that the framework, the message center or the layer
// registry is missing.
bool CNimbracardsBiz::PostHostMessage(int module,
                                      int message,
                                      const void* payload,
                                      int size,
                                      const void* extra,
                                      int extraSize) {
  IKelFramework* framework = Framework();
  if (!framework)
    return false;
  IKelMessageCenter* center = framework->GetMessageCenter();
  IKelLayerRegistry* layers = framework->GetLayerRegistry();
  if (!center || !layers)
    return false;
  // A null pointer or a size of zero or less counts as no data, so a negative size never turns
  // into a huge size_t.
  const size_t payloadBytes = payload && size > 0 ? static_cast<size_t>(size) : 0;
  const size_t extraBytes = extra && extraSize > 0 ? static_cast<size_t>(extraSize) : 0;
  KelMessage* msg = center->AllocMessage(payloadBytes, extraBytes);
  if (!msg)
    return true;
  msg->layerRegistry = layers;
  msg->targetModule = module;
  msg->messageId = message;
  // Copied only when the message really offers enough room.
  if (payloadBytes > 0 && msg->payload && msg->payloadSize >= payloadBytes)
    std::memcpy(msg->payload, payload, payloadBytes);
  if (extraBytes > 0 && msg->extra && msg->extraSize >= extraBytes)
    std::memcpy(msg->extra, extra, extraBytes);
  center->PostMessage(2, msg);
  return true;
}
