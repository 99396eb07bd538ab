// The address book's cache file "RCS_NimbraAddressBook.dat" in the account data
// folder: members of CNimbracardsBiz.
//
// The file is the toolkit's packed text file (toolkit/PackedText.h) of the cache
// document: the root "AddressBookLists" with "statusCode" 200, the stored version and
// one "list" element per contact, in the order of the map. A plain XML file without
// the packed marker loads too. A file that does not unpack or is no whole document
// loads nothing and leaves the map and the version as they were; one that loads
// replaces the map.
#include <cstring>
#include <map>
#include <string>

#include "basekit/Logger.h"
#include "cloudbook/NimbraXml.h"
#include "cloudbook/NimbracardsBiz.h"
#include "toolkit/FileUtil.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

const wchar_t kNimbraCacheFileName[] = L"RCS_NimbraAddressBook.dat";

namespace {

void WriteCacheContact(NimbraXmlWriter& xml, const NimbraAddrbookInfo& contact) {
  const size_t mark = xml.Open("list");
  xml.TextIfAny("nb_ContactId", contact.contactIdPrefix + contact.contactId);
  xml.TextIfAny("contactUserId", contact.contactUserId);
  xml.TextIfAny("userId", contact.userId);
  xml.TextIfAny("groupName", contact.groupName);
  xml.TextIfAny("name", contact.name);
  xml.SingleOrPlural("companyWebsite", "companyWebsites", contact.companyWebsites);
  xml.SingleOrPlural("company", "companys", contact.companys);
  xml.SingleOrPlural("department", "departments", contact.departments);
  xml.SingleOrPlural("position", "positions", contact.positions);
  xml.SingleOrPlural("note", "notes", contact.notes);
  xml.PairListIfAny("days", contact.days);
  xml.PairListIfAny("tels", contact.tels);
  xml.PairListIfAny("emails", contact.emails);
  xml.PairListIfAny("messages", contact.messages);
  xml.PairListIfAny("addresses", contact.addresses);
  xml.PairListIfAny("websites", contact.websites);
  xml.Close("list", mark);
}

}  // namespace

CStringW CNimbracardsBiz::GetCacheFilePath(bool folderOnly) {
  const std::string userId = GetUserId();
  if (userId.empty())
    return CStringW();
  // Empty for an id that cannot stand as one folder name.
  std::wstring folder = GetAccountDataPath(userId.c_str());
  if (folder.empty())
    return CStringW();
  if (!folderOnly)
    folder += kNimbraCacheFileName;
  return CStringW(folder.c_str());
}

std::string CNimbracardsBiz::BuildCacheDocument() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::string out;
  out.reserve(256 + contacts_.size() * 192);
  NimbraXmlWriter xml(out);
  const size_t root = xml.Open("AddressBookLists");
  xml.Text("statusCode", "200");
  xml.TextIfAny("version", version_);
  for (const auto& entry : contacts_)
    WriteCacheContact(xml, entry.second);
  xml.Close("AddressBookLists", root);
  return out;
}

void CNimbracardsBiz::SaveAddressBookToLocal() {
  KEL_LOG(kel::kLogTrace).Format(L"%s[保存数据]--[SaveAddressBookToLocal]--准备", kNimbraLogTag);
  const CStringW folder = GetCacheFilePath(true);
  if (folder.IsEmpty())
    return;
  const std::wstring path = std::wstring(folder.GetString()) + kNimbraCacheFileName;
  // Held until the file is written, so no change of the map interleaves with a save.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (contacts_.empty()) {
    DeletePath(path.c_str());
    return;
  }
  const std::wstring text = Utf8StringToWide(BuildCacheDocument());
  if (text.empty()) {
    KEL_LOG(kel::kLogWarning) << "SaveAddressBookToLoacl:Xml is empty";
    return;
  }
  const bool written = SaveCompressedTextFile(folder.GetString(), kNimbraCacheFileName, text, true);
  KEL_LOG(written ? kel::kLogTrace : kel::kLogWarning)
      .Format(L"%s[保存数据]--[SaveAddressBookToLocal]--结果:%d", kNimbraLogTag, written ? 1 : 0);
}

bool CNimbracardsBiz::LoadAddrbookListFromLocal() {
  KEL_LOG(kel::kLogTrace).Format(L"%s[加载缓存]--[LoadAddrbookListFromLocal]", kNimbraLogTag);
  const CStringW path = GetCacheFilePath(false);
  if (path.IsEmpty())
    return false;
  const std::wstring text = LoadCompressedTextFile(path.GetString(), true);
  if (text.empty())
    return false;
  const std::string document = WideToUtf8(text.c_str());

  // Read everything before the lock is taken; only a whole document replaces the map.
  JabberXmlState state{};
  JabberXmlInitState(&state);
  XmlStateGuard stateGuard(&state);
  if (!JabberXmlParse(&state, document.c_str(), static_cast<int>(document.size())))
    return false;
  JabberXmlNode* root = JabberXmlGetChild(&state, "AddressBookLists");
  if (!root)
    return false;
  JabberXmlNode* version = JabberXmlGetChild(root, "version");
  std::map<std::string, NimbraAddrbookInfo> loaded;
  for (int i = 0; i < root->numChild; ++i) {
    JabberXmlNode* element = root->child[i];
    if (!element || !element->name || std::strcmp(element->name, "list") != 0)
      continue;
    NimbraAddrbookInfo contact;
    // A contact without a usable id is never kept under the empty key.
    if (ReadContactElement(element, contact) && !contact.contactId.empty()) {
      std::string key = contact.contactId;
      loaded.insert_or_assign(std::move(key), std::move(contact));
    }
  }

  // The book read replaces the one in memory, which goes when this function ends,
  // after the lock was released.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A version that could not be sent back is passed over (see the list request).
  const std::string versionText = version && version->text ? version->text : "";
  if (version && IsSendableAddrbookVersion(versionText))
    version_ = versionText;
  contacts_.swap(loaded);
  pinyin_.Clear();
  KEL_LOG(kel::kLogTrace).Format(L"%s[加载缓存]--[LoadAddrbookListFromLocal]--完成", kNimbraLogTag);
  return true;
}

CStringW CNimbracardsBiz::LoadLocalList() {
  const CStringW path = GetCacheFilePath(false);
  if (path.IsEmpty())
    return CStringW();
  const std::wstring text = LoadCompressedTextFile(path.GetString(), true);
  if (text.empty())
    return CStringW();
  KEL_LOG(kel::kLogTrace).Format(L"%s[加载本地缓存文件]--文件有效", kNimbraLogTag);
  return CStringW(text.c_str());
}
