/*
 * Keeps the mass lists in a map behind one mutex and searches a list's members by number. Insert
 * never overwrites and Update never adds, so a caller who wants either has to look first and hold
 * Mutex() across both steps. That does not deadlock, because the mutex is recursive and each
 * operation can take it again on the same thread.
 */
#include "MassListStore.h"

namespace {

const char* OrEmpty(const char* text) {
  // Building a std::string from null is undefined, so ids and numbers pass through here first.
  return text ? text : "";
}

}  // namespace

bool MassInfo::HasMemberWithNumber(const char* number) const {
  MassMember unused;
  return GetMemberByNumber(number, unused);
}

bool MassInfo::GetMemberByNumber(const char* number, MassMember& out) const {
  const std::string wanted = OrEmpty(number);
  for (const MassMember& member : members) {
    if (member.number == wanted) {
      // The caller gets a copy, so changing it does not change the list.
      out = member;
      return true;
    }
  }
  return false;
}

void MassInfo::RemoveMemberByNumber(const char* number) {
  const std::string wanted = OrEmpty(number);
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->number == wanted) {
      members.erase(it);
      // The erase invalidates the iterator, so the loop must not go on.
      return;
    }
  }
}

bool MassListStore::Contains(const char* id) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return lists_.count(OrEmpty(id)) != 0;
}

MassInfo* MassListStore::Find(const char* id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = lists_.find(OrEmpty(id));
  return it == lists_.end() ? nullptr : &it->second;
}

bool MassListStore::Get(const char* id, MassInfo& out) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = lists_.find(OrEmpty(id));
  if (it == lists_.end())
    return false;
  out = it->second;
  return true;
}

void MassListStore::Insert(const MassInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  lists_.emplace(info.id.ToUTF8(), info);
}

void MassListStore::Update(const MassInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = lists_.find(info.id.ToUTF8());
  if (it != lists_.end())
    it->second = info;
}

void MassListStore::Clear() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  lists_.clear();
}

std::vector<MassInfo> MassListStore::Snapshot() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<MassInfo> copy;
  copy.reserve(lists_.size());
  for (const auto& entry : lists_)
    copy.push_back(entry.second);
  return copy;
}

size_t MassListStore::Size() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return lists_.size();
}

kel::KelString JoinNames(const std::vector<MassMember>& members) {
  std::string joined;
  for (const MassMember& member : members) {
    // The address marks the first member, not the name, so equal or empty names still get a
    // separator: "A" and "A" give "A, A".
    if (&member != &members.front())
      joined += ", ";
    joined += member.name;
  }
  return kel::KelString::FromUTF8(joined.c_str());
}
