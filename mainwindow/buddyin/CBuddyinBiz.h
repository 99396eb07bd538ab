// The new-friend plug-in's biz publisher ("Buddyin"): the entries by user id, the unread
// count, the user's "RCS_Buddyin.dat", and opening an entry's contact through the host's
// contact list (layer component 106, command 244).
//
// Threads: every operation on queue 2 (the entries and the count have no lock);
// OnCommandObjExecute on the host's thread that raised the event. UI changes are posted
// to queue 1 as runnables that carry copies of what they show.
// Ownership: Instance() is the library's function-local singleton; tests make their own
// pair of publishers. The UI publisher is borrowed and must outlive this one.
#pragma once

#include <string>

#include "BuddyinFile.h"
#include "mainwindow/public/IBuddyinBiz.h"

class IKelFramework;
class IKelOwnerInfoFriendListData;

namespace buddyin {

class CBuddyinUI;

class CBuddyinBiz : public IBuddyinBiz {
 public:
  static CBuddyinBiz* Instance();

  // Keeps the framework (may be null) and registers the module name "Buddyin".
  CBuddyinBiz(IKelFramework* framework, CBuddyinUI* ui);

  // "__CompatibleEvent_2_BIZV2": kind 4 with sub-kind 8 or 0 closes the window; the
  // event is released in every case.
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override;

  void LoadBuddyinList() override;
  void SaveBuddyinList() override;
  void UpdateBuddyin(const BuddyinData* entry) override;
  void MarkBuddyinAdded(const std::string& userID) override;
  void MarkAllBuddyinRead() override;

  // From the panel: erases the entry (saving) and takes its item off the list.
  void RemoveBuddyin(std::string userID);
  // From the panel: opens the entry's contact; an entry gone meanwhile loses its item.
  void OpenBuddyin(std::string userID);

  // What the publisher holds (queue 2, or while no queue runs).
  const BuddyinMap& Entries() const { return entries_; }
  int UnreadCount() const { return unread_; }

 private:
  IKelOwnerInfoFriendListData* Owner();
  // The counted entries anew; posts the count to the UI when it changed or `always`.
  void RecountUnread(bool always);
  void PostItem(const BuddyinData& entry);

  IKelFramework* framework_;
  CBuddyinUI* ui_;
  IKelOwnerInfoFriendListData* owner_ = nullptr;  // looked up once, the host's
  BuddyinMap entries_;
  int unread_ = 0;
};

}  // namespace buddyin
