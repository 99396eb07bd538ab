// The new-friend plug-in's biz publisher ("Buddyin"): it keeps the logged-on user's
// new-friend entries and their file, and reports the unread count to the contacts tab.
//
// Threads: the entries have no lock; call every operation on the host's worker queue 2
// (post a runnable there). Ownership: the publisher is the library's singleton;
// UpdateBuddyin copies the entry it is given, the caller keeps its own.
// Declaration order is slot order.
#pragma once

#include <cstdint>
#include <string>

#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

// One new-friend entry. Texts are UTF-8.
struct BuddyinData {
  bool read = false;       // the user has seen the entry
  std::string userID;      // key of the list and id of its list item
  std::string name;        // display name
  std::string crc;         // portrait checksum text (stored and written back only)
  std::string phrase;      // the item's text (XML-escaped; unescaped for display)
  std::string mobileNo;    // key of the entry's portrait image
  std::string actionType;  // "1": the person is a friend now; "3" when none was given
  int32_t requestTime = 0;
};

class KEL_IFACE IBuddyinBiz : public kel::KelBizPublisherV2 {
 public:
  ~IBuddyinBiz() override;
  // Reads the user's "RCS_Buddyin.dat" into the entries (kept ones stay; those read
  // again are replaced) and shows them.
  virtual void LoadBuddyinList() = 0;
  // Writes every entry to the user's "RCS_Buddyin.dat".
  virtual void SaveBuddyinList() = 0;
  // Inserts or replaces the entry with its user id (copied; null does nothing).
  virtual void UpdateBuddyin(const BuddyinData* entry) = 0;
  // The person of that entry became a friend.
  virtual void MarkBuddyinAdded(const std::string& userID) = 0;
  // Every entry read; the unread count becomes 0.
  virtual void MarkAllBuddyinRead() = 0;
};
