// The mass-message list store: every mass list the biz publisher knows, keyed by list id.
//
// Ownership: the store is owned by CBulksendBiz and lives as long as it. Entries are
// values; Get and Snapshot hand out copies.
// Threads: the store is used from queue 2, from where the history calls its completions
// and from the HTTP service's thread. Every operation takes the store's recursive mutex
// for its own duration. Find answers a pointer into the store that stays valid only while
// the caller holds Mutex() (the biz keeps its list-operation fields under the same
// mutex); it is never held across a request or a host call.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "basekit/KelString.h"

// A receiver of a mass list (UTF-8).
struct MassMember {
  std::string name;
  std::string userId;  // may be empty
  std::string number;  // the 11-digit mobile number; may be empty
  std::string extra;   // the matching host contact's profile text, or empty
};

// One mass list.
struct MassInfo {
  kel::KelString name;
  kel::KelString id;                // the configuration item id; the store key as UTF-8
  std::vector<MassMember> members;  // at most one member per number
  kel::KelString lastText;
  int64_t lastTime = 0;
  int32_t origin = 0;  // -1 built from a fetched list document, 2 built from history

  // Numbers compare as plain byte strings; a null number is taken as empty.
  bool HasMemberWithNumber(const char* number) const;
  bool GetMemberByNumber(const char* number, MassMember& out) const;
  // Erases the first member with that number.
  void RemoveMemberByNumber(const char* number);
};

class MassListStore {
 public:
  MassListStore() = default;
  MassListStore(const MassListStore&) = delete;
  MassListStore& operator=(const MassListStore&) = delete;

  // A null id is taken as empty.
  bool Contains(const char* id) const;
  // Borrowed pointer into the store, or null; valid while the caller holds Mutex().
  MassInfo* Find(const char* id);
  // Copies the entry into out; false (out unchanged) when absent.
  bool Get(const char* id, MassInfo& out) const;
  // Adds the entry under its id when the id is absent.
  void Insert(const MassInfo& info);
  // Replaces every field of the entry with the same id when there is one.
  void Update(const MassInfo& info);
  // Removes every entry (the account signed out).
  void Clear();
  // A copy of every entry in id order.
  std::vector<MassInfo> Snapshot() const;
  size_t Size() const;

  // The lock every operation takes; callers hold it around Find and the pointer's use.
  std::recursive_mutex& Mutex() const { return mutex_; }

 private:
  mutable std::recursive_mutex mutex_;
  std::map<std::string, MassInfo> lists_;
};

// The members' names joined with ", "; an empty list gives an empty text.
kel::KelString JoinNames(const std::vector<MassMember>& members);
