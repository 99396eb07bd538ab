// The address book's server requests, their bodies, the XML readers and the answer
// handlers of CNimbracardsBiz.
//
// Contact names and every other text stay raw in the model: the XML reader hands
// them over unescaped and the writers here escape each text once.
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "basekit/Logger.h"
#include "cloudbook/NimbraHttp.h"
#include "cloudbook/NimbraXml.h"
#include "cloudbook/NimbracardsBiz.h"
#include "cloudbook/public/BizMiscHelper.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "http/IKelHttpService.h"
#include "toolkit/AsciiCase.h"
#include "toolkit/HttpRequest.h"
#include "toolkit/TextConv.h"
#include "toolkit/UrlForLog.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace {

// Used when the host's configuration names no address-book server.
const char kDefaultAddressBookServer[] = "https://addrbook.ombrel.example";
// The colon belongs to the constant because it serves two ways: a request appends the version
// straight after it, and ExtractResponseHeader matches it at the start of a line. Without the
// colon, the value read back would begin with one.
const char kVersionHeader[] = "AddressBookVersion:";
// The part of the response's header text that is searched for a header.
constexpr size_t kHeaderScanBytes = 1024;
// Counted on the raw rest of the line, before blanks are trimmed; a longer value is treated as
// absent, not cut short.
constexpr size_t kHeaderValueMaxBytes = 255;

// Stores a version read from an answer or the cache. One that could not be sent back
// would stop every later list request, so it is passed over and the stored one kept.
void StoreVersion(CNimbracardsBiz* biz, const std::string& version, const char* source) {
  if (!IsSendableAddrbookVersion(version)) {
    KEL_LOG(kel::kLogWarning) << source << ": version passed over (not printable ASCII)";
    return;
  }
  biz->SetAddrbookVersion(version);
}

bool IsFinal(const KelHttpResult* result) {
  return IsFinalHttpResult(result);
}

int StatusOf(const KelHttpResult* result) {
  return HttpStatusOf(result);
}

std::string BodyOf(const KelHttpResult* result) {
  return HttpBodyOf(result);
}

std::wstring Wide(const std::string& text) {
  return Utf8StringToWide(text);
}

// A body as the service gets it: valid UTF-8 (a byte that begins no character has
// become U+FFFD).
std::string AsSentBody(const std::string& utf8) {
  // c_str() ends the text at its first NUL character, so nothing after an embedded NUL is sent.
  return WideToUtf8(Utf8StringToWide(utf8).c_str());
}

// Sends one request and returns whether it went out. On true the handler will get `context` back
// through the answer; on false it stays with the caller, who must free it or undo what was begun.
// A null versionLine or body leaves that part out of the request.
template <class Handler>
bool SendAddressBookRequest(CNimbracardsBiz* biz,
                            const std::string& url,
                            int method,
                            const std::string* versionLine,
                            const std::string* body,
                            void* context,
                            Handler handler) {
  CHttpRequest http;
  if (!http.request)
    return false;
  AddLogonHeader(http);
  http.request->AddHeader("Accept-Encoding:xml", kHttpHeaderFlag);
  if (versionLine)
    http.request->AddHeader(versionLine->c_str(), kHttpHeaderFlag);
  if (body)
    http.request->SetBody(body->data(), body->size());
  // The handler and its context are in place before Send, because the answer can come as soon as
  // the request is out.
  http.SetCallback(biz, handler, true, false);
  http.context = context;
  return http.Send(url.c_str(), method);
}

// `format` must hold exactly one %s, for the URL; LogTaggedUrl needs two, the tag first. The URL
// goes through UrlForLog before it reaches the log.
void LogRequestUrl(const wchar_t* format, const std::string& url) {
  KEL_LOG(kel::kLogTrace).Format(format, Wide(UrlForLog(url.c_str())).c_str());
}

void LogTaggedUrl(const wchar_t* format, const std::string& url) {
  KEL_LOG(kel::kLogTrace).Format(format, kNimbraLogTag, Wide(UrlForLog(url.c_str())).c_str());
}

// A missing element and an element without text both give an empty string, so callers test for
// empty and cannot tell the two apart.
std::string TextOf(JabberXmlNode* node) {
  return node && node->text ? std::string(node->text) : std::string();
}

std::string ChildText(JabberXmlNode* parent, const char* name) {
  return parent ? TextOf(JabberXmlGetChild(parent, name)) : std::string();
}

// Splits a full id at its first decimal digit: the letters before it are the prefix,
// the rest is the id. Without a digit both stay empty.
void SplitContactId(const std::string& full, NimbraAddrbookInfo& contact) {
  // "ab123" gives the prefix "ab" and the id "123"; "123" gives an empty prefix; "ab12c3" gives
  // "ab" and "12c3", since only the first digit counts. BuildDeleteBody joins the two parts again
  // to get the full id.
  const size_t digit = full.find_first_of("0123456789");
  if (digit == std::string::npos) {
    contact.contactIdPrefix.clear();
    contact.contactId.clear();
    return;
  }
  contact.contactIdPrefix = full.substr(0, digit);
  contact.contactId = full.substr(digit);
}

// The children of a contact element that the reader takes, found in one pass over
// the element as the host's reader would find each by name: the first child of the
// exact name, else the first whose name matches without regard to ASCII case.
enum ContactElement {
  // The values index kContactElementNames and both arrays of ContactChildren, so they run from 0
  // without gaps and the count stays last.
  kIdElement,
  kContactUserIdElement,
  kUserIdElement,
  kGroupNameElement,
  kNameElement,
  kCompanyElement,
  kCompanysElement,
  kCompanyWebsiteElement,
  kCompanyWebsitesElement,
  kDepartmentElement,
  kDepartmentsElement,
  kPositionElement,
  kPositionsElement,
  kNoteElement,
  kNotesElement,
  kDaysElement,
  kTelsElement,
  kEmailsElement,
  kMessagesElement,
  kAddressesElement,
  kWebsitesElement,
  kContactElementCount
};

// Same order as ContactElement: a new element needs its entry at the same place in both. A name
// left out would shift those after it and leave a null pointer at the end, which the name tables
// cannot take.
const char* const kContactElementNames[kContactElementCount] = {
    "nb_ContactId", "contactUserId",  "userId",          "groupName",  "name",        "company",
    "companys",     "companyWebsite", "companyWebsites", "department", "departments", "position",
    "positions",    "note",           "notes",           "days",       "tels",        "emails",
    "messages",     "addresses",      "websites"};

// Holds borrowed pointers into the parsed tree, so it must not outlive that tree. A null element,
// or one without children, leaves each entry null, and TextOf and ReadTagValueList accept that.
class ContactChildren {
 public:
  explicit ContactChildren(JabberXmlNode* element) {
    if (!element || !element->child)
      return;
    for (int i = 0; i < element->numChild; ++i) {
      JabberXmlNode* child = element->child[i];
      if (!child || !child->name)
        continue;
      // Exact and case-blind matches are kept apart because an exact one wins even when it comes
      // later: with "Name" before "name", Get returns the second. With "NAME" before "Name" there
      // is no exact match and the first is returned.
      const auto exact = ExactNames().find(child->name);
      if (exact != ExactNames().end()) {
        if (!exact_[exact->second])
          exact_[exact->second] = child;
        continue;
      }
      const auto folded = FoldedNames().find(AsciiLowerCopy(child->name));
      if (folded != FoldedNames().end() && !folded_[folded->second])
        folded_[folded->second] = child;
    }
  }

  JabberXmlNode* Get(ContactElement which) const {
    return exact_[which] ? exact_[which] : folded_[which];
  }

 private:
  using NameTable = std::unordered_map<std::string_view, int>;
  // Built once, on first use. The string_view keys point at literals that last as long as the
  // program, and a lookup by child->name needs no string copy.
  static const NameTable& ExactNames() {
    static const NameTable table = [] {
      NameTable out;
      for (int i = 0; i < kContactElementCount; ++i)
        out.emplace(kContactElementNames[i], i);
      return out;
    }();
    return table;
  }
  // This table owns its keys, because the lower-case copies are temporaries that a string_view
  // would outlive. Folding both sides is needed as some names hold capitals: "nb_ContactId" is
  // stored as "nb_contactid".
  static const std::unordered_map<std::string, int>& FoldedNames() {
    static const std::unordered_map<std::string, int> table = [] {
      std::unordered_map<std::string, int> out;
      for (int i = 0; i < kContactElementCount; ++i)
        out.emplace(AsciiLowerCopy(kContactElementNames[i]), i);
      return out;
    }();
    return table;
  }

  JabberXmlNode* exact_[kContactElementCount] = {};
  JabberXmlNode* folded_[kContactElementCount] = {};
};

// The contact elements in the order of an add body's "list" element.
void WriteAddContact(NimbraXmlWriter& xml, const NimbraAddrbookInfo& contact) {
  // The mark that Open returns must go to the Close of the same element; the list's fields are
  // written between the two.
  const size_t mark = xml.Open("list");
  xml.PairListIfAny("tels", contact.tels);
  xml.PairListIfAny("addresses", contact.addresses);
  xml.PairListIfAny("websites", contact.websites);
  xml.PairListIfAny("days", contact.days);
  xml.PairListIfAny("emails", contact.emails);
  xml.PairListIfAny("messages", contact.messages);
  xml.TextIfAny("name", contact.name);
  xml.SingleOrPlural("company", "companys", contact.companys);
  xml.SingleOrPlural("department", "departments", contact.departments);
  xml.SingleOrPlural("position", "positions", contact.positions);
  xml.SingleOrPlural("note", "notes", contact.notes);
  xml.TextIfAny("groupName", contact.groupName);
  xml.Close("list", mark);
}

// Sends an edit (add, update or delete) whose arguments travel as the answer's context;
// the answer frees them, or they are freed here when the request could not go out.
template <class Handler>
void SendEditRequest(CNimbracardsBiz* biz,
                     const std::string& url,
                     const std::string& body,
                     KelUpdateAddrbookInfoArgs args,
                     Handler handler) {
  // Ownership passes to the answer only after a successful send; otherwise the unique_ptr frees
  // the arguments on return. release() does not touch the object, so it does no harm if the answer
  // has already come and freed it.
  auto context = std::make_unique<KelUpdateAddrbookInfoArgs>(std::move(args));
  if (SendAddressBookRequest(biz, url, kHttpPost, nullptr, &body, context.get(), handler))
    context.release();  // the answer frees it
}

}  // namespace

// ---- Addresses ----

std::string CNimbracardsBiz::GetAddressBookBase() {
  {
    // The lock is let go before the host's configuration is asked, so that it is not held during
    // calls into the host. Two threads may then both work out the address, and the later one
    // overwrites the other's.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!serverBase_.empty())
      return serverBase_;
  }
  std::string base;
  // A missing configuration, a missing server entry and a null or empty address all end at the
  // default. The result is cached, so a later change in the configuration goes unseen while
  // serverBase_ is not empty.
  if (IKelConfigData* config = GetConfigData(Framework())) {
    IKelServerConfig* server = config->GetServerConfig();
    const char* configured = server ? server->GetAddressBookServer() : nullptr;
    if (configured)
      base = configured;
  }
  if (base.empty())
    base = kDefaultAddressBookServer;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  serverBase_ = base;
  return serverBase_;
}

// Asks the host on each call and remembers the last id that was not empty, so a call made while
// the host has no owner data still returns the earlier id. The result is empty if none was ever
// known; BuildAddBody checks for that.
std::string CNimbracardsBiz::GetUserId() {
  std::string id;
  if (IKelOwnerInfoFriendListData* owner = GetOwnerData(Framework())) {
    IKelContactInfo* info = owner->GetOwnerInfo();
    const char* text = info ? info->GetUserId() : nullptr;
    if (text)
      id = text;
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!id.empty())
    userId_ = id;
  return userId_;
}

std::string CNimbracardsBiz::BuildRequestUrl(int operation) {
  // The paths follow the operation values, which start at 1: for the user id "42", the list
  // operation takes entry 0 and gives the base address followed by "/addressbook/v6/42/List". A
  // new operation needs its path at the matching place, and the range check below must include it.
  static const char* const kPaths[] = {"/List",   "/DownloadFromCloud", "/add",  "/update",
                                       "/delete", "/override",          "/merge"};
  if (operation < kNimbraOpList || operation > kNimbraOpMerge)
    return std::string();
  return GetAddressBookBase() + "/addressbook/v6/" + GetUserId() + kPaths[operation - 1];
}

// ---- Requests ----

void CNimbracardsBiz::RequestGetCloudAddrbookList() {
  KEL_LOG(kel::kLogTrace).Format(L"%s[获取通讯录]--准备", kNimbraLogTag);
  const std::string version = GetAddrbookVersion();
  // The version becomes part of a header line, so one that fails the check stops the request
  // before anything is built.
  if (!IsSendableAddrbookVersion(version)) {
    KEL_LOG(kel::kLogWarning)
        .Format(L"%s[获取通讯录]--版本号含有不可发送的字符，不发请求", kNimbraLogTag);
    return;
  }
  const std::string url = BuildRequestUrl(kNimbraOpList);
  const std::string versionLine = kVersionHeader + version;
  // No context travels with this request. Its handler passes null counts to HandleListAnswer,
  // which tells this answer from that of RequestCloudAddrbookList.
  SendAddressBookRequest(this, url, kHttpGet, &versionLine, nullptr, nullptr,
                         &CNimbracardsBiz::OnGetCloudAddrbookListResponse);
  LogTaggedUrl(L"%s[获取通讯录]--发出请求地址：%s", url);
}

// Asks for the list without a version header; the version is only logged. The counts travel as the
// answer's context and come back to HandleListAnswer.
void CNimbracardsBiz::RequestCloudAddrbookList(NimbraListCountContext counts) {
  KEL_LOG(kel::kLogTrace)
      .Format(L"%s[请求List]--当前版本号：%s", kNimbraLogTag, Wide(GetAddrbookVersion()).c_str());
  const std::string url = BuildRequestUrl(kNimbraOpList);
  auto context = std::make_unique<NimbraListCountContext>(std::move(counts));
  if (SendAddressBookRequest(this, url, kHttpGet, nullptr, nullptr, context.get(),
                             &CNimbracardsBiz::OnGetCloudAddrbookResponse))
    context.release();  // the answer frees it
}

void CNimbracardsBiz::RequetDownloadFromCloud() {
  const std::string url = BuildRequestUrl(kNimbraOpDownload);
  // The wait begins before the send, so that a quick answer finds it already started. When the
  // send fails no answer will come to end the wait, so it is ended here; RequestOverride and
  // RequestMerge keep the same order.
  BeginSyncWait(kSyncDownload);
  if (!SendAddressBookRequest(this, url, kHttpGet, nullptr, nullptr, nullptr,
                              &CNimbracardsBiz::OnDownloadFromCloudResponse))
    EndSyncWithFailure(kSyncDownload);
  LogRequestUrl(L"Http RequetDownloadFromCloud:\r\nstrUrl: %s\r\n", url);
}

void CNimbracardsBiz::RequestOverride() {
  KEL_LOG(kel::kLogTrace).Format(L"%s[覆盖云端]--准备", kNimbraLogTag);
  // Checked before the wait begins and before a URL is built, so an empty local list causes no
  // traffic.
  if (LoadLocalList().IsEmpty()) {
    KEL_LOG(kel::kLogWarning).Format(L"%s[覆盖云端]--本地为空", kNimbraLogTag);
    // Nothing to upload: the started synchronisation ends here, the button with it.
    EndSyncWithFailure(kSyncOverride);
    return;
  }
  const std::string url = BuildRequestUrl(kNimbraOpOverride);
  BeginSyncWait(kSyncOverride);
  if (!SendAddressBookRequest(this, url, kHttpPost, nullptr, nullptr, nullptr,
                              &CNimbracardsBiz::OnOverRideResponse))
    EndSyncWithFailure(kSyncOverride);
  LogTaggedUrl(L"%s[覆盖云端]--发出请求地址：%s", url);
}

void CNimbracardsBiz::RequestMerge() {
  const std::string url = BuildRequestUrl(kNimbraOpMerge);
  // The kind given here must be the one OnMergeResponse passes to HandleSyncAnswer, and the one
  // used for the failure below.
  BeginSyncWait(kSyncMerge);
  if (!SendAddressBookRequest(this, url, kHttpPost, nullptr, nullptr, nullptr,
                              &CNimbracardsBiz::OnMergeResponse))
    EndSyncWithFailure(kSyncMerge);
  LogRequestUrl(L"Http RequestMerge:\r\nstrUrl: %s\r\n", url);
}

// Returns true when there was nothing to send: another kind of edit, no contacts or an empty body.
// It returns false once a send was tried, even if the request could not go out. The update and
// delete requests answer in the same way.
bool CNimbracardsBiz::RequestAddAddrbook(KelUpdateAddrbookInfoArgs args) {
  if (args.kind != kNimbraEditAdd || args.contacts.empty())
    return true;
  const std::string body = BuildAddBody(args);
  if (body.empty())
    return true;
  const std::string url = BuildRequestUrl(kNimbraOpAdd);
  // The body must be built before this call, because args is moved into the context here and is
  // empty of use afterwards.
  SendEditRequest(this, url, body, std::move(args), &CNimbracardsBiz::OnAddAddrbookResponse);
  LogRequestUrl(L"Http RequestAddAddrbook:\r\nstrUrl: %s\r\n", url);
  return false;
}

bool CNimbracardsBiz::RequestUpdateAddrbook(KelUpdateAddrbookInfoArgs args) {
  if (args.kind != kNimbraEditUpdate || args.contacts.empty())
    return true;
  const std::string body = BuildUpdateBody(args);
  if (body.empty())
    return true;
  const std::string url = BuildRequestUrl(kNimbraOpUpdate);
  SendEditRequest(this, url, body, std::move(args), &CNimbracardsBiz::OnUpdateAddrbookResponse);
  LogRequestUrl(L"Http RequestUpdateAddrbook:\r\nstrUrl: %s\r\n", url);
  return false;
}

// Works from contactIds, not contacts. The body is also empty when none of the ids is in the map,
// and then nothing is sent.
bool CNimbracardsBiz::RequestDeleteAddrbook(KelUpdateAddrbookInfoArgs args) {
  if (args.kind != kNimbraEditDelete || args.contactIds.empty())
    return true;
  const std::string body = BuildDeleteBody(args);
  if (body.empty())
    return true;
  const std::string url = BuildRequestUrl(kNimbraOpDelete);
  SendEditRequest(this, url, body, std::move(args), &CNimbracardsBiz::OnDeleteAddrbookResponse);
  LogRequestUrl(L"Http RequestDeleteAddrbook:\r\nstrUrl: %s\r\n", url);
  return false;
}

// ---- Bodies ----

std::string CNimbracardsBiz::BuildAddBody(const KelUpdateAddrbookInfoArgs& args) {
  // Without a user id the body stays empty, which RequestAddAddrbook takes as nothing to send.
  const std::string userId = GetUserId();
  if (userId.empty())
    return std::string();
  std::string out;
  NimbraXmlWriter xml(out);
  const size_t root = xml.Open("AddressBookListsArgs");
  xml.Text("userId", userId);
  for (const NimbraAddrbookInfo& contact : args.contacts)
    WriteAddContact(xml, contact);
  xml.Close("AddressBookListsArgs", root);
  return AsSentBody(out);
}

std::string CNimbracardsBiz::BuildUpdateBody(const KelUpdateAddrbookInfoArgs& args) {
  if (args.contacts.empty())
    return std::string();
  std::string out;
  NimbraXmlWriter xml(out);
  const size_t root = xml.Open("AddressbookResponse");
  for (const NimbraAddrbookInfo& contact : args.contacts) {
    xml.PairList("tels", contact.tels);
    xml.PairList("addresses", contact.addresses);
    xml.PairList("websites", contact.websites);
    xml.PairList("days", contact.days);
    xml.PairList("emails", contact.emails);
    xml.PairList("messages", contact.messages);
    xml.TextIfAny("name", contact.name);
    xml.SingleOrPlural("company", "companys", contact.companys);
    xml.SingleOrPlural("department", "departments", contact.departments);
    xml.SingleOrPlural("position", "positions", contact.positions);
    xml.SingleOrPlural("note", "notes", contact.notes);
    xml.TextIfAny("groupName", contact.groupName);
    xml.TextIfAny("nb_ContactId", contact.contactId);
  }
  xml.Close("AddressbookResponse", root);
  return AsSentBody(out);
}

std::string CNimbracardsBiz::BuildDeleteBody(const KelUpdateAddrbookInfoArgs& args) {
  // The full ids are gathered under the lock and written after it is released. Each given id is a
  // key of contacts_; an unknown one is skipped. A contact with the prefix "ab" and the id "123"
  // is sent as "ab123".
  std::vector<std::string> fullIds;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const std::string& id : args.contactIds) {
      auto found = contacts_.find(id);
      if (found != contacts_.end())
        fullIds.push_back(found->second.contactIdPrefix + found->second.contactId);
    }
  }
  if (fullIds.empty())
    return std::string();
  std::string out;
  NimbraXmlWriter xml(out);
  const size_t root = xml.Open("DelAddressBookArgs");
  for (const std::string& id : fullIds)
    xml.Text("list", id);
  xml.Close("DelAddressBookArgs", root);
  return AsSentBody(out);
}

// ---- Readers ----

std::string CNimbracardsBiz::NormalizePhoneNumber(const char* text) {
  std::string number;
  if (!text)
    return number;
  // Blanks, tabs and hyphens go first, so that a country code written with separators is still
  // recognised below: "+86 138-0000-0000" becomes "+8613800000000" and then "13800000000".
  for (const char* p = text; *p; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '-')
      number += *p;
  }
  // Only China's country code is cut; other international numbers keep theirs whole.
  // A code written twice goes whole, so a normalised number stays as it is.
  size_t start = 0;
  // `start` moves only past text that matched, so it never exceeds the length, which compare would
  // answer with an exception. "0086+86138" loses both codes and gives "138"; "+86" alone gives an
  // empty number.
  for (;;) {
    if (number.compare(start, 3, "+86") == 0)
      start += 3;
    else if (number.compare(start, 4, "0086") == 0)
      start += 4;
    else
      break;
  }
  return number.substr(start);
}

// Returns the first number, in list order, that lies in the helper's ranges, or an empty string
// when there is none or no helper. The numbers are tested as they stand: ReadTagValueList has
// normalised those read from XML, while those of an edit come as the caller gave them.
std::string CNimbracardsBiz::PickMobile(const NimbraTagValueList& tels) {
  CBizMiscHelper* helper = CBizMiscHelper::Instance();
  if (!helper)
    return std::string();
  for (const auto& tel : tels) {
    if (helper->IsInNumberRanges(CStringW(Wide(tel.second).c_str())))
      return tel.second;
  }
  return std::string();
}

void CNimbracardsBiz::ReadTagValueList(JabberXmlNode* element,
                                       NimbraTagValueList& list,
                                       bool isPhoneList) {
  if (!element)
    return;
  // Numbers are normalised only if the caller asks for it and the element really is "tels". Case
  // is ignored here because ContactChildren may have found the element that way.
  const bool phones = isPhoneList && element->name && AsciiEqualsIgnoreCase(element->name, "tels");
  for (int i = 0; i < element->numChild; ++i) {
    JabberXmlNode* child = JabberXmlGetNthChildWithoutTag(element, i);
    if (!child || !child->name || !*child->name)
      continue;
    // The child's tag becomes the first half of the pair and its text the second. Emptiness is
    // tested after normalising, so a phone entry of "-" is dropped. Entries are appended; the list
    // is not cleared first.
    std::string value = phones ? NormalizePhoneNumber(child->text) : TextOf(child);
    if (!value.empty())
      list.emplace_back(child->name, std::move(value));
  }
}

bool CNimbracardsBiz::ReadContactElement(JabberXmlNode* element, NimbraAddrbookInfo& out) {
  const ContactChildren children(element);
  // An element without an id is refused before `out` is touched, so the caller's contact keeps its
  // contents. An id without a digit is accepted, but leaves contactId empty.
  const std::string fullId = TextOf(children.Get(kIdElement));
  if (fullId.empty())
    return false;
  // The reset is needed because the lists below are appended to; a reused contact would otherwise
  // keep its old entries.
  out = NimbraAddrbookInfo();
  NimbraAddrbookInfo& contact = out;
  SplitContactId(fullId, contact);
  contact.contactUserId = TextOf(children.Get(kContactUserIdElement));
  contact.userId = TextOf(children.Get(kUserIdElement));
  contact.groupName = TextOf(children.Get(kGroupNameElement));
  contact.name = TextOf(children.Get(kNameElement));

  struct SingleOrPlural {
    ContactElement single;
    ContactElement plural;
    NimbraTagValueList NimbraAddrbookInfo::*list;
  };
  static const SingleOrPlural kLists[] = {
      {kCompanyElement, kCompanysElement, &NimbraAddrbookInfo::companys},
      {kCompanyWebsiteElement, kCompanyWebsitesElement, &NimbraAddrbookInfo::companyWebsites},
      {kDepartmentElement, kDepartmentsElement, &NimbraAddrbookInfo::departments},
      {kPositionElement, kPositionsElement, &NimbraAddrbookInfo::positions},
      {kNoteElement, kNotesElement, &NimbraAddrbookInfo::notes},
  };
  // The single form wins: with a company element holding "A", companys becomes the one pair
  // ("company", "A") and the plural element is not read. The plural is used only when the single
  // one is missing or empty.
  for (const SingleOrPlural& entry : kLists) {
    std::string single = TextOf(children.Get(entry.single));
    if (!single.empty())
      (contact.*entry.list).emplace_back(kContactElementNames[entry.single], std::move(single));
    else
      ReadTagValueList(children.Get(entry.plural), contact.*entry.list, false);
  }
  ReadTagValueList(children.Get(kDaysElement), contact.days, false);
  ReadTagValueList(children.Get(kTelsElement), contact.tels, true);
  // Must follow the reading of tels, from which the mobile is chosen.
  contact.mobile = PickMobile(contact.tels);
  ReadTagValueList(children.Get(kEmailsElement), contact.emails, false);
  ReadTagValueList(children.Get(kMessagesElement), contact.messages, false);
  ReadTagValueList(children.Get(kAddressesElement), contact.addresses, false);
  ReadTagValueList(children.Get(kWebsitesElement), contact.websites, false);
  return true;
}

std::string CNimbracardsBiz::ExtractResponseHeader(IKelHttpResponse* response, const char* name) {
  if (!response || !name || !*name)
    return std::string();
  // One byte more than is scanned, and zeroed, so the text is terminated even if the response
  // writes nothing. Headers beyond the first 1024 bytes are not found.
  char buffer[kHeaderScanBytes + 1] = {};
  const size_t copied = response->GetHeaders(buffer, sizeof buffer);
  const std::string headers(buffer, strnlen(buffer, std::min(copied, kHeaderScanBytes)));
  const size_t nameLength = std::strlen(name);
  // The name counts only at the start of a line; header names compare without case.
  size_t line = 0;
  while (line < headers.size()) {
    const size_t end = headers.find("\r\n", line);
    // A line counts only when its line break was copied too. One cut off by the end of the buffer
    // gives an empty result, not a shortened value.
    if (end == std::string::npos)
      return std::string();
    // For "AddressBookVersion: 57" the name takes 19 characters, leaving a length of 3, and
    // trimming gives "57". The first line that matches decides: if its value is empty, blank or
    // too long, no later line is tried.
    if (end - line >= nameLength && AsciiEqualsIgnoreCase(headers.substr(line, nameLength), name)) {
      const size_t length = end - line - nameLength;
      if (length < 1 || length > kHeaderValueMaxBytes)
        return std::string();
      std::wstring value = Wide(headers.substr(line + nameLength, length));
      const size_t first = value.find_first_not_of(L" \t");
      if (first == std::wstring::npos)
        return std::string();
      const size_t last = value.find_last_not_of(L" \t");
      return WideToUtf8(value.substr(first, last - first + 1).c_str());
    }
    line = end + 2;
  }
  return std::string();
}

// Returns 0 when the answer was applied and 1 when it was empty or had no version. On 1 neither
// the version nor the contacts change, and OnAddAddrbookResponse saves only after a 0 from
// ApplyEditResult.
int CNimbracardsBiz::ApplyAddAnswer(const char* text, KelUpdateAddrbookInfoArgs& args) {
  if (!text || !*text)
    return 1;
  JabberXmlState state{};
  JabberXmlInitState(&state);
  XmlStateGuard guard(&state);
  JabberXmlParse(&state, text, -1);
  // The nodes point into the tree held by `state`, so whatever is kept from them is copied out as
  // a string.
  JabberXmlNode* root = JabberXmlGetChild(&state, "UpdateAddressBookListArgs");
  JabberXmlNode* version = root ? JabberXmlGetChild(root, "version") : nullptr;
  if (!version)
    return 1;
  StoreVersion(this, TextOf(version), "ApplyAddAnswer");
  // Ids from the answer are given out only when a single contact was added, as there is then no
  // question which one they belong to. This lookup counts from 1, unlike the one in
  // ReadTagValueList, and stops at the first missing list. If several carry an id, the last one
  // stays.
  if (args.contacts.size() == 1) {
    NimbraAddrbookInfo& contact = args.contacts.front();
    for (int n = 1;; ++n) {
      JabberXmlNode* list = JabberXmlGetNthChild(root, "list", n);
      if (!list)
        break;
      const std::string id = ChildText(list, "nb_ContactId");
      if (!id.empty())
        SplitContactId(id, contact);
    }
    contact.mobile = PickMobile(contact.tels);
  }
  // A contact the answer gave no id stays out of the map until a list brings it.
  KelUpdateAddrbookInfoArgs stored;
  stored.kind = kNimbraEditAdd;
  for (const NimbraAddrbookInfo& contact : args.contacts) {
    if (!contact.contactId.empty())
      stored.contacts.push_back(contact);
  }
  // The map is updated before the change is announced, so that a listener reading it finds the new
  // contacts.
  if (!stored.contacts.empty()) {
    UpdateContacts(stored);
    NotifyContactsChanged(stored.contacts, {}, kNimbraEditAdd);
  }
  // Moved only now, since the notification above still reads these contacts. The caller's
  // arguments then hold just the contacts that were stored, with their ids.
  args.contacts = std::move(stored.contacts);
  return 0;
}

// ---- Answers ----
//
// Each handler acts once, on the final call for its request, and frees its context
// then; earlier calls (states before completion) are passed over.

namespace {

// Takes over the object that the request released. The cast is unchecked, so T must be the type
// that the request sent: NimbraListCountContext for the counted list, KelUpdateAddrbookInfoArgs
// for the edits. Clearing the pointer keeps a second call from freeing it again.
template <class T>
std::unique_ptr<T> TakeContext(KelHttpResult* result) {
  std::unique_ptr<T> context(static_cast<T*>(result->context));
  result->context = nullptr;
  return context;
}

}  // namespace

void CNimbracardsBiz::OnGetCloudAddrbookListResponse(KelHttpResult* result) {
  // The result goes on unfiltered, including calls before completion, and no context is taken
  // because the request sent none.
  HandleListAnswer(result, nullptr);
}

void CNimbracardsBiz::OnGetCloudAddrbookResponse(KelHttpResult* result) {
  // A null result is not passed over: it reaches HandleListAnswer with empty counts. Calls before
  // the final one must leave the context in place for it.
  if (result && !IsFinal(result))
    return;
  std::unique_ptr<NimbraListCountContext> counts =
      result ? TakeContext<NimbraListCountContext>(result) : nullptr;
  if (!counts && result && result->response) {
    KEL_LOG(kel::kLogWarning) << "RequestCloudAddrbookList: answer without its counts";
    return;
  }
  // Stands in for missing counts, because a null pointer would make this look like the answer to
  // RequestGetCloudAddrbookList.
  NimbraListCountContext none;
  HandleListAnswer(result, counts ? counts.get() : &none);
}

void CNimbracardsBiz::OnAddAddrbookResponse(KelHttpResult* result) {
  if (!IsFinal(result))
    return;
  // Taken before the response and the status are looked at, so that each return below frees the
  // arguments.
  std::unique_ptr<KelUpdateAddrbookInfoArgs> args = TakeContext<KelUpdateAddrbookInfoArgs>(result);
  if (!args || !result->response)
    return;
  if (StatusOf(result) != 200) {
    // Only logged: the list stays as it was.
    KEL_LOG(kel::kLogWarning)
        .Format(L"OnAddAddrbookUserResponse Fail: 返回码=%d", StatusOf(result));
    return;
  }
  // An add's answer carries the new ids and the version in its body, so the body is passed on. A
  // result other than 0 leaves the saved address book as it is.
  if (ApplyEditResult(*args, BodyOf(result)) != 0)
    return;
  SaveAddressBookToLocal();
}

void CNimbracardsBiz::OnUpdateAddrbookResponse(KelHttpResult* result) {
  if (!IsFinal(result))
    return;
  std::unique_ptr<KelUpdateAddrbookInfoArgs> args = TakeContext<KelUpdateAddrbookInfoArgs>(result);
  if (!args || !result->response)
    return;
  if (StatusOf(result) != 200) {
    // Only logged: the list stays as it was.
    KEL_LOG(kel::kLogWarning).Format(L"OnUpdateAddrbookResponse Fail: 返回码=%d", StatusOf(result));
    return;
  }
  // Here the version comes from a response header, not from the body as with an add. A missing
  // header leaves the stored version unchanged.
  const std::string version = ExtractResponseHeader(result->response, kVersionHeader);
  if (!version.empty())
    StoreVersion(this, version, "OnUpdateAddrbookResponse");
  // The form may have changed the numbers: the mobile is chosen again from them.
  for (NimbraAddrbookInfo& contact : args->contacts) {
    for (const auto& tel : contact.tels)
      KEL_LOG(kel::kLogTrace)
          .Format(L"[通讯录]--[Nimbra通讯录]手机号 = %s", Wide(tel.second).c_str());
    // Done before ApplyEditResult, so that the contact is stored with the mobile that fits its new
    // numbers.
    contact.mobile = PickMobile(contact.tels);
  }
  ApplyEditResult(*args, std::string());
  SaveAddressBookToLocal();
}

void CNimbracardsBiz::OnDeleteAddrbookResponse(KelHttpResult* result) {
  if (!IsFinal(result))
    return;
  std::unique_ptr<KelUpdateAddrbookInfoArgs> args = TakeContext<KelUpdateAddrbookInfoArgs>(result);
  if (!args || !result->response)
    return;
  if (StatusOf(result) != 200) {
    // Only logged: the list stays as it was.
    KEL_LOG(kel::kLogWarning).Format(L"OnDeleteAddrbookResponse Fail: 返回码=%d", StatusOf(result));
    return;
  }
  const std::string version = ExtractResponseHeader(result->response, kVersionHeader);
  if (!version.empty())
    StoreVersion(this, version, "OnDeleteAddrbookResponse");
  // No body is passed, as the arguments already say which contacts to remove and the version was
  // read from the header.
  ApplyEditResult(*args, std::string());
  SaveAddressBookToLocal();
}

void CNimbracardsBiz::OnDownloadFromCloudResponse(KelHttpResult* result) {
  // The three synchronisation handlers differ only in the kind they pass, which must be the one
  // their request gave to BeginSyncWait. They filter nothing, so HandleSyncAnswer also gets the
  // calls before completion.
  HandleSyncAnswer(kSyncDownload, result);
}

void CNimbracardsBiz::OnOverRideResponse(KelHttpResult* result) {
  HandleSyncAnswer(kSyncOverride, result);
}

void CNimbracardsBiz::OnMergeResponse(KelHttpResult* result) {
  HandleSyncAnswer(kSyncMerge, result);
}
