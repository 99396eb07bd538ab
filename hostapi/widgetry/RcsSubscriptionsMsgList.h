// Widgetry's subscription list: one row per subscription-type public account, keyed by
// the account id (UTF-8, its "biz id"), showing the account's portrait, name, the time
// and text of its last message and its unread count. The list adds the rows' unread
// counts up and tells the unread-count callback the total whenever it changes.
//
// Threads: UI thread (queue 1) only. Ownership: as IListCtrlBase; portraits (bitmaps)
// stay the caller's (the host's portrait caches); the list copies texts and keys. The
// unread-count callback stays the caller's: it must outlive the list or be replaced
// (null) before it goes.
#pragma once

#include <cstdint>

#include "framework/IKelUIComponentManager.h"
#include "widgetry/ListCtrl.h"

namespace UI {

constexpr int LISTITEM_FLAG_RCS_SUBSCRIPTION = 0x09F61230;

// Record of a row (seven words, in this order). Texts are copied; null reads as empty.
struct RcsSubscriptionsMsgListItemInfo {
  intptr_t reserved0 = 0;
  Gdiplus::Bitmap* portrait = nullptr;  // borrowed; may be null
  const wchar_t* title = nullptr;       // the account's display name
  intptr_t sortKey = 0;                 // smaller first (Sort)
  const wchar_t* time = nullptr;        // the time text shown
  const wchar_t* lastMsg = nullptr;     // the last-message text shown
  intptr_t reserved1 = 0;
};

// Told the list's unread total (widgetry/RecentContactList.h: a recent-list item's).
class IUnreadMessageCountCallback;

class KEL_IFACE IRcsSubscriptionsMsgListItem : public IListItemBase {
 public:
  ~IRcsSubscriptionsMsgListItem() override;
  // The row's account id (a copy kept by the row); never null.
  virtual const char* GetBizId() = 0;
  // The time and last-message texts shown (copied; null reads as empty).
  virtual void SetLastMsg(const wchar_t* time, const wchar_t* text) = 0;
  virtual void SetSort(int sortKey) = 0;
  virtual int GetUnreadCount() = 0;
  // Negative counts are kept at 0.
  virtual void SetUnreadCount(int count) = 0;
  virtual void AddUnreadCount(int count) = 0;
};

class KEL_IFACE IRcsSubscriptionsMsgList : public IListCtrlBase {
 public:
  static constexpr GUID IID = {0x5B0B4C11,
                               0x3F6A,
                               0x4C0E,
                               {0x9A, 0x21, 0x6E, 0x1D, 0x30, 0x7C, 0x42, 0x06}};
  ~IRcsSubscriptionsMsgList() override;
  using IListCtrlBase::Add;
  using IListCtrlBase::Find;
  // A new row at the end for the account id; null for a null or empty id, a null record
  // or an id already listed (that row is left as it is).
  virtual IRcsSubscriptionsMsgListItem* Add(const char* bizId,
                                            const RcsSubscriptionsMsgListItemInfo* info) = 0;
  virtual IRcsSubscriptionsMsgListItem* Find(const char* bizId) = 0;
  // The callback told the unread total (the sum of the rows' counts) whenever it
  // changes (null: none). It is told the current total at once.
  virtual void SetUnreadMessageCountCallback(IUnreadMessageCountCallback* callback) = 0;
  virtual int GetUnreadTotal() = 0;
};

}  // namespace UI
