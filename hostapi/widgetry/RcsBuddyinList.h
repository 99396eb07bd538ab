// Widgetry's new-friend list: one item per new-friend entry, named by the entry's user id
// (its "biz id"). The item's buttons notify the list's target with the codes below
// (message UI_MSG_NOTIFY, the list as sender, the item in wParam).
//
// Threads: UI thread (queue 1) only. Ownership: as IListCtrlBase; images (bitmaps) stay
// the caller's (the host's image loader); the list copies texts.
#pragma once

#include <cstdint>

#include "framework/IKelUIComponentManager.h"
#include "widgetry/ListCtrl.h"

namespace UI {

constexpr int LISTITEM_FLAG_RCS_BUDDYIN = 0x09F61220;

// Notification codes of the item's buttons.
constexpr UINT BUDDYIN_LIST_DELETE = 0xA0554B5;
constexpr UINT BUDDYIN_LIST_OPEN = 0xA0554B6;

// Record of an item, in this order. Texts are copied.
struct RcsBuddyinListItemInfo {
  intptr_t reserved = 0;
  Gdiplus::Bitmap* image = nullptr;  // the portrait; borrowed
  const wchar_t* name = nullptr;
  const wchar_t* phrase = nullptr;
  int32_t requestTime = 0;
  int actionType = 0;  // 1: a friend already
  int flag = 0;
};

class KEL_IFACE IRcsBuddyinListItem : public IListItemBase {
 public:
  ~IRcsBuddyinListItem() override;
  virtual void SetActionType(int actionType) = 0;
  virtual int GetActionType() = 0;
  // The item's biz id (a copy kept by the item); never null.
  virtual const char* GetBizId() = 0;
};

class KEL_IFACE IRcsBuddyinList : public IListCtrlBase {
 public:
  static constexpr GUID IID = {0x5B0B4C11,
                               0x3F6A,
                               0x4C0E,
                               {0x9A, 0x21, 0x6E, 0x1D, 0x30, 0x7C, 0x42, 0x03}};
  ~IRcsBuddyinList() override;
  using IListCtrlBase::Add;
  using IListCtrlBase::Find;
  // An item for the biz id at the end; an id already listed gets the new record in its
  // item. Null for a null id or record.
  virtual IRcsBuddyinListItem* Add(const char* bizId, const RcsBuddyinListItemInfo* info) = 0;
  virtual IRcsBuddyinListItem* Find(const char* bizId) = 0;
  // False when no item has that id.
  virtual bool Remove(const char* bizId) = 0;
};

}  // namespace UI
