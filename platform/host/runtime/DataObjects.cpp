/*
 * Holds the in-memory records behind the host's data interfaces: text tables, contacts, the
 * organisation tree, public accounts, groups and runtime values. A contact's fields sit in a
 * TextTable, and OwnerData keeps maps from mobile, user id and uri to the contacts it owns.
 * SetContacts and SetGroups build new records first, then replace the maps under the lock and keep
 * the old records, so pointers handed out earlier still lead to an object. An item must come from
 * OwnerData::CreateItem before PublicAccountList::AddItem accepts it. The locks are plain mutexes,
 * so a method that builds on another locking one calls it without holding the same lock.
 */
#include "platform/host/runtime/DataObjects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/host/runtime/FileTransferHost.h"

namespace kelhost {

int ContactInfo::IsPeerFlagged(const char* peerUri) {
  if (!peerUri)
    return 0;
  std::lock_guard<std::mutex> guard(flaggedLock_);
  return flagged_.count(peerUri) ? 1 : 0;
}

void ContactInfo::SetFlaggedPeers(const std::vector<std::string>& peers) {
  std::lock_guard<std::mutex> guard(flaggedLock_);
  flagged_ = std::set<std::string>(peers.begin(), peers.end());
}

// Replaces the whole table with the object's members as text; anything but an object leaves it
// empty. Null, array and object members are skipped, so Get finds no such key.
void TextTable::Load(const Json::Value& object) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.clear();
  if (!object.isObject())
    return;
  for (const std::string& key : object.getMemberNames()) {
    const Json::Value& v = object[key];
    if (v.isString()) {
      values_[key] = v.asString();
    } else if (v.isBool()) {
      values_[key] = v.asBool() ? "1" : "0";
    } else if (v.isNumeric()) {
      // A whole number is written without decimals, so 2.0 becomes "2", while 1.5 goes through
      // std::to_string and becomes "1.500000".
      values_[key] = v.isIntegral() ? std::to_string(v.asInt64()) : std::to_string(v.asDouble());
    }
  }
}

void TextTable::Assign(const RecordFields& values) {
  std::lock_guard<std::mutex> guard(lock_);
  values_ = std::map<std::string, std::string>(values.begin(), values.end());
}

// Null means no such key, as distinct from an empty value. The pointer aims into the table and
// holds until that value is set again or the table is replaced; Copy gives the caller a string of
// its own.
const char* TextTable::Get(const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : it->second.c_str();
}

bool TextTable::Copy(const std::string& key, std::string* out) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = values_.find(key);
  if (it == values_.end())
    return false;
  *out = it->second;
  return true;
}

void TextTable::Set(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> guard(lock_);
  values_[key] = value;
}

bool ServerConfig::GetEditionFlag() {
  const char* value = table.Get("editionFlag");
  // A nonzero number or the exact word true switches it on: "2" does, "yes" does not, since atoi
  // reads it as 0.
  return value && (atoi(value) != 0 || std::string(value) == "true");
}

bool ClientConfig::CopyClientText(char* buffer, int size) {
  if (!buffer || size <= 0)
    return false;
  buffer[0] = '\0';
  std::string text;
  if (!table.Copy("clientText", &text) || text.empty())
    return false;
  // One byte is kept for the final zero. With the three bytes 61 C3 A9 and a size of 3, length
  // starts at 2; the byte there, A9, continues a character, so length drops to 1, where C3 starts
  // one, and just 61 is copied. A size of 1 leaves no room and the method returns false.
  size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
  // Cut before a character that does not fit whole: back off over continuation bytes.
  if (length < text.size())
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
      --length;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return length > 0;
}

int ProxyConfig::GetProxySwitch() {
  const char* value = table.Get("switch");
  return value ? atoi(value) : 0;
}

IKelContactInfo* OwnerData::GetContactById(const char* number) {
  if (!number)
    return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = byMobile_.find(number);
  return it == byMobile_.end() ? nullptr : it->second;
}

int OwnerData::GetContactForPicker(const char* number) {
  if (!number)
    return 0;
  std::lock_guard<std::mutex> guard(lock_);
  return byMobile_.count(number) || (hasOrgTree_ && orgMembers_.count(number)) ? 1 : 0;
}

IKelOrgTree* OwnerData::GetOrgTree() {
  std::lock_guard<std::mutex> guard(lock_);
  return hasOrgTree_ ? orgTree_.get() : nullptr;
}

bool OwnerData::CreateItem(int kind, IKelTreeDataInfo** out) {
  if (!out)
    return false;
  *out = GetOrgTree() ? MakeOrgNode(kind) : nullptr;
  // Without a tree the output has been set to null, so a caller that gets false does not find an
  // old value there.
  return *out != nullptr;
}

IKelOrgChangeNotifier* OwnerData::GetOrgRoot() {
  return GetOrgTree() ? &notifier_ : nullptr;
}

namespace {

// The first node of the kind whose text `field` equals `text`: enterprises are the root's
// children, departments theirs, members the departments'.
template <class Kind>
IKelTreeDataInfo* FindInTree(IKelOrgTree* root, int depth, const char* text, bool byKey) {
  if (!root || !text || !*text)
    return nullptr;
  KelOrgTreeLock lock(root);
  // Each pass replaces the level by all its children: depth 0 makes one pass and ends at the
  // root's children, depth 2 makes three and ends at the members.
  std::vector<IKelTreeDataInfo*> level{root};
  for (int d = 0; d <= depth; ++d) {
    std::vector<IKelTreeDataInfo*> next;
    for (IKelTreeDataInfo* node : level) {
      for (int i = 0; i < node->GetChildCount(); ++i)
        next.push_back(node->GetChildAt(i));
    }
    level.swap(next);
  }
  for (IKelTreeDataInfo* node : level) {
    if (dynamic_cast<Kind*>(node) && (byKey ? node->GetKey() : node->GetId()) == text)
      return node;
  }
  return nullptr;
}

}  // namespace

IKelTreeDataInfo* OwnerData::FindEnterprise(const char* id) {
  return FindInTree<IKelEnterpriseStructureInfo>(GetOrgTree(), 0, id, false);
}

IKelTreeDataInfo* OwnerData::FindDepartment(const char* id) {
  return FindInTree<IKelEnterpriseGroupInfo>(GetOrgTree(), 1, id, false);
}

IKelTreeDataInfo* OwnerData::FindMember(const char* key) {
  return FindInTree<IKelEnterpriseMemberInfo>(GetOrgTree(), 2, key, true);
}

IKelContactInfo* OwnerData::FindContactA(const char* userId) {
  if (!userId)
    return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = byUserId_.find(userId);
  return it == byUserId_.end() ? nullptr : it->second;
}

IKelContactInfo* OwnerData::FindContactB(const char* userId) {
  IKelContactInfo* contact = FindContactA(userId);
  const char* flag = contact ? contact->GetFriendFlag() : nullptr;
  // Same lookup as FindContactA, but the contact is returned only when its friend flag is exactly
  // "1"; a missing flag gives null.
  return flag && std::string(flag) == "1" ? contact : nullptr;
}

IKelFriendInfo* OwnerData::CreateItem(int kind) {
  if (kind != 1)
    return nullptr;
  auto made = std::make_unique<FriendInfo>();
  FriendInfo* item = made.get();
  std::lock_guard<std::mutex> hold(lock_);
  // items_ owns the object and made_ holds its address for MadeItem; both change under one lock,
  // so they agree for other threads.
  made_.insert(item);
  items_.push_back(std::move(made));
  return item;
}

bool OwnerData::MadeItem(IKelFriendInfo* item) {
  std::lock_guard<std::mutex> hold(lock_);
  // The address is looked up without being read through, so a pointer from elsewhere can be tested
  // too.
  return made_.count(item) != 0;
}

namespace {

// The first position of `key` in `values`, through `index`, which names that position
// for a key unless the value there has been replaced since; then the values are walked
// and the index mended. npos (and the key dropped from the index) when none holds it.
template <typename Key>
size_t FirstPosition(const std::vector<Key>& values,
                     std::unordered_map<Key, size_t>& index,
                     const Key& key) {
  auto found = index.find(key);
  if (found == index.end())
    return std::string::npos;
  // The hit is checked because AddItem writes a new id into a slot without removing the old id's
  // index entry, which then names a slot holding something else.
  if (values[found->second] == key)
    return found->second;
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] == key) {
      found->second = i;
      return i;
    }
  }
  index.erase(found);
  return std::string::npos;
}

// Notes that `key` now stands at `position`, unless it stands before.
template <typename Key>
void NotePosition(std::unordered_map<Key, size_t>& index, const Key& key, size_t position) {
  auto known = index.find(key);
  if (known == index.end())
    index.emplace(key, position);
  else if (known->second > position)
    known->second = position;
}

}  // namespace

bool PublicAccountList::AddItem(IKelFriendInfo* item) {
  if (!item || !owner_->MadeItem(item))
    return false;
  const char* id = item->GetUserId();
  std::string userId = id ? id : "";
  std::lock_guard<std::mutex> hold(lock_);
  size_t position = FirstPosition(items_, byItem_, item);
  // npos is the largest size_t, so min picks the earlier real position: item at 3 and id at 1 give
  // 1, item unknown and id at 1 also give 1. When neither is known npos remains, and a new slot is
  // added.
  if (!userId.empty())
    position = std::min(position, FirstPosition(ids_, byId_, userId));
  if (position == std::string::npos) {
    position = items_.size();
    items_.push_back(item);
    ids_.emplace_back();
  }
  // FirstPosition above has left every index entry of these keys valid or gone, so
  // NotePosition keeps each the first.
  IKelFriendInfo* replaced = items_[position];
  items_[position] = item;
  if (replaced != item) {
    auto gone = byItem_.find(replaced);
    if (gone != byItem_.end() && gone->second == position)
      byItem_.erase(gone);
  }
  NotePosition(byItem_, item, position);
  if (!userId.empty())
    NotePosition(byId_, userId, position);
  ids_[position] = std::move(userId);
  return true;
}

int PublicAccountList::GetCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(items_.size());
}

IKelFriendInfo* PublicAccountList::GetItem(int index) {
  std::lock_guard<std::mutex> hold(lock_);
  if (index < 0 || static_cast<size_t>(index) >= items_.size())
    return nullptr;
  return items_[static_cast<size_t>(index)];
}

void OwnerData::SetContacts(const std::vector<RecordFields>& contacts) {
  // The maps and records are built before the lock is taken, so a lookup sees the old set or the
  // new one. emplace keeps the first of two contacts sharing a key; the second can still be found
  // through its other keys.
  std::map<std::string, ContactInfo*> byMobile;
  std::map<std::string, ContactInfo*> byUserId;
  std::map<std::string, ContactInfo*> byUri;
  std::vector<std::unique_ptr<ContactInfo>> made;
  for (const RecordFields& fields : contacts) {
    made.push_back(std::make_unique<ContactInfo>());
    made.back()->table.Assign(fields);
    auto mobile = fields.find("mobile");
    if (mobile != fields.end())
      byMobile.emplace(mobile->second, made.back().get());
    auto userId = fields.find("userId");
    if (userId != fields.end())
      byUserId.emplace(userId->second, made.back().get());
    auto uri = fields.find("uri");
    if (uri != fields.end())
      byUri.emplace(uri->second, made.back().get());
  }
  std::lock_guard<std::mutex> guard(lock_);
  // Earlier records stay in records_ although the maps no longer name them, because callers may
  // still hold pointers to them.
  for (auto& record : made)
    records_.push_back(std::move(record));
  byMobile_ = std::move(byMobile);
  byUserId_ = std::move(byUserId);
  byUri_ = std::move(byUri);
}

IKelContactInfo* OwnerData::GetContactByKey(const char* key) {
  if (!key)
    return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = byUri_.find(key);
  return it == byUri_.end() ? nullptr : it->second;
}

void OwnerData::SetOrgTree(bool present, const std::vector<std::string>& memberMobiles) {
  std::lock_guard<std::mutex> guard(lock_);
  hasOrgTree_ = present;
  orgMembers_.clear();
  if (present)
    orgMembers_.insert(memberMobiles.begin(), memberMobiles.end());
}

namespace {

const char* FieldOf(const RecordFields& fields, const char* key) {
  auto it = fields.find(key);
  return it == fields.end() ? nullptr : it->second.c_str();
}

}  // namespace

const char* GroupMemberInfo::Get(const char* key) const {
  return FieldOf(fields_, key);
}

GroupInfo::GroupInfo(const GroupSetting& setting) : fields_(setting.fields) {
  for (const RecordFields& fields : setting.members) {
    members_.push_back(std::make_unique<GroupMemberInfo>(fields));
    auto mobile = fields.find("mobile");
    if (mobile != fields.end())
      byMobile_.emplace(mobile->second, members_.back().get());
  }
  // A given count of 0 or more wins over the list, so it may differ from the members held; -1 with
  // three members gives 3.
  memberCount_ = setting.memberCount >= 0 ? setting.memberCount : static_cast<int>(members_.size());
}

const char* GroupInfo::Get(const char* key) const {
  return FieldOf(fields_, key);
}

IKelGroupMemberInfo* GroupInfo::FindMember(const char* mobile) {
  if (!mobile)
    return nullptr;
  auto it = byMobile_.find(mobile);
  return it == byMobile_.end() ? nullptr : it->second;
}

void GroupData::GetGroupList(std::vector<IKelGroupInfo*>* groups) {
  if (!groups)
    return;
  groups->clear();
  std::lock_guard<std::mutex> guard(lock_);
  // The map's order makes the list sorted by id text, so "10" comes before "9".
  for (const auto& entry : byId_)
    groups->push_back(entry.second);
}

std::map<std::string, IKelGroupInfo*> GroupData::GetGroupMap() {
  std::lock_guard<std::mutex> guard(lock_);
  return byId_;
}

IKelGroupInfo* GroupData::FindGroup(const char* id) {
  if (!id)
    return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

void GroupData::SetGroups(const std::vector<GroupSetting>& groups) {
  std::map<std::string, IKelGroupInfo*> byId;
  std::vector<std::unique_ptr<GroupInfo>> made;
  for (const GroupSetting& setting : groups) {
    made.push_back(std::make_unique<GroupInfo>(setting));
    // A setting without an id makes at() throw here, before the stored groups change. With a
    // repeated id, the first group is the one found by it.
    byId.emplace(setting.fields.at("id"), made.back().get());
  }
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& record : made)
    records_.push_back(std::move(record));
  byId_ = std::move(byId);
}

IKelGroupInfo* GroupData::GetGroup(const char* uri) {
  if (!uri)
    return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& entry : byId_) {
    const char* own = entry.second->GetGroupUri();
    if (own && std::string(own) == uri)
      return entry.second;
  }
  return nullptr;
}

int RuntimeInfo::GetSipcHandle() {
  const char* value = table.Get("sipcHandle");
  return value ? atoi(value) : 0;
}

const char* RuntimeInfo::LookupText(const char* key) {
  return LookupRuntimeText(key);
}

int RuntimeInfo::GetLogonState() {
  const char* value = table.Get("logonState");
  return value ? atoi(value) : 0;
}

}  // namespace kelhost

namespace kelhost {

IKelContactInfo* OwnerData::GetContactByUri(const char* uri) {
  if (!uri || !*uri)
    return nullptr;
  const std::string key = uri;
  // Public accounts come first and are searched before lock_ is taken. Their user id is compared,
  // then the contacts' uri, then the contacts' user id, so a text that fits several finds the
  // earliest of these.
  const int count = publicAccounts.GetCount();
  for (int i = 0; i < count; ++i) {
    IKelFriendInfo* item = publicAccounts.GetItem(i);
    const char* id = item ? item->GetUserId() : nullptr;
    if (id && key == id)
      return item;
  }
  std::lock_guard<std::mutex> guard(lock_);
  auto byUri = byUri_.find(key);
  if (byUri != byUri_.end())
    return byUri->second;
  auto byId = byUserId_.find(key);
  return byId == byUserId_.end() ? nullptr : byId->second;
}

IKelContactInfo* OwnerData::GetContactByKey(const char* number, const char* uid) {
  if (!number || !*number || !uid || !*uid)
    return nullptr;
  // One lock covers the search and the insertion, so two threads asking for the same uid get the
  // same entry.
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& entry : customerEntries_) {
    std::string held;
    // The uid alone decides: asking again with another number returns the first entry, its number
    // unchanged.
    if (entry->table.Copy("userId", &held) && held == uid)
      return entry.get();
  }
  auto entry = std::make_unique<ContactInfo>();
  entry->table.Set("userId", uid);
  entry->table.Set("uri", uid);
  entry->table.Set("mobile", number);
  customerEntries_.push_back(std::move(entry));
  return customerEntries_.back().get();
}

TextTable* OwnerData::TableOf(IKelContactInfo* contact) {
  if (!contact)
    return nullptr;
  if (contact == &owner)
    return &owner.table;
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& item : items_) {
    if (item.get() == contact)
      return &item->table;
  }
  // These include records that a later SetContacts has replaced, so the table of a contact handed
  // out earlier is still found. The comparison is by address and does not read through the given
  // pointer.
  for (const auto& record : records_) {
    if (record.get() == contact)
      return &record->table;
  }
  for (const auto& entry : customerEntries_) {
    if (entry.get() == contact)
      return &entry->table;
  }
  return nullptr;
}

std::vector<CustomerServiceEntry> OwnerData::CustomerEntries() {
  std::vector<CustomerServiceEntry> out;
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& entry : customerEntries_) {
    CustomerServiceEntry copy;
    // A key the entry lacks leaves the field of the copy at its initial value, as Copy writes only
    // on success.
    entry->table.Copy("mobile", &copy.number);
    entry->table.Copy("userId", &copy.uid);
    std::string flag;
    if (entry->table.Copy("customerService", &flag))
      copy.flag = std::atoi(flag.c_str());
    entry->table.Copy("ownerAccount", &copy.ownerAccount);
    entry->table.Copy("displayText", &copy.displayText);
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace kelhost
