// The host's recent-contact list (the main window's "RecentContactList", answered by
// kel::IMainPlatformUI::GetRecentContactList) with what plug-ins add to the plain list
// control: items found by their 64-bit id, the public accounts' subscription item, data
// a plug-in binds to an item, a callback told when an item is destroyed, and the item's
// unread-count callback that another list drives.
//
// Reach it with UI::QueryUIInterface<UI::IRecentContactList>(list) (or dynamic_cast).
//
// Threads: UI thread (queue 1) only; callbacks are called synchronously on it.
// Ownership: the list owns its items (ListCtrl.h). An item's data and its destroy
// callback stay the caller's: the list keeps the pointers and never deletes them. The
// destroy callback is called once, while the item is still valid, right before the
// list deletes the item (RemoveItem, RemoveAllItem, the list going away); after it
// returns the item is gone. The unread-count callback is the item's, valid while the
// item lives.
#pragma once

#include <cstdint>

#include "kel_export.h"
#include "widgetry/ListCtrl.h"

namespace UI {

// Told when a recent-list item goes away.
class KEL_IFACE IListitemDestroyCallback {
 public:
  virtual ~IListitemDestroyCallback();
  // The item is about to be deleted (still valid for the call). The callee may delete
  // itself here, but must not remove items of the list.
  virtual void OnListItemDestroy(IListItemBase* item) = 0;
};

// An item's unread total, set by whoever counts its unread messages (the subscription
// list sets the subscription item's).
class KEL_IFACE IUnreadMessageCountCallback {
 public:
  virtual ~IUnreadMessageCountCallback();
  virtual void OnUnreadMessageCount(int total) = 0;
};

class KEL_IFACE IRecentContactItem : public IListItemBase {
 public:
  ~IRecentContactItem() override;
  // A caller's pointer bound to the item (null until set); the list never uses it.
  virtual void SetData(void* data) = 0;
  virtual void* GetData() = 0;
  // The callback told when the item is destroyed (null: none); replaces an earlier one.
  virtual void SetPItemDestroyCallback(IListitemDestroyCallback* callback) = 0;
  // The item's unread-count callback (never null); what it was told last is
  // GetUnreadCount's answer.
  virtual IUnreadMessageCountCallback* GetUnreadCallback() = 0;
  virtual int GetUnreadCount() = 0;
};

// The id of the public accounts' subscription item ("订阅号").
constexpr int64_t kRecentAgorixSubscribeItemId = 0x7FFFFFFF00000006LL;

// Record of Add/Insert on the recent list (may be null): the item's title, copied.
struct RecentContactItemInfo {
  const wchar_t* title = nullptr;
};

class KEL_IFACE IRecentContactList : public IListCtrlBase {
 public:
  static constexpr GUID IID = {0x3C7A19D2,
                               0x8B41,
                               0x4E6F,
                               {0xA1, 0x55, 0x2D, 0x90, 0x6B, 0x13, 0x7E, 0x44}};
  ~IRecentContactList() override;
  // The first item with this id, or null.
  virtual IRecentContactItem* FindRecentContactItem(int64_t id) = 0;
  // The subscription item: added at the top when there is none, else the one there is.
  virtual IRecentContactItem* AddAgorixSubscribeItem() = 0;
  // The subscription item, or null when there is none.
  virtual IRecentContactItem* GetAgorixSubscribeItem() = 0;
};

}  // namespace UI
