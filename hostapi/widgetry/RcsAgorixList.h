// Widgetry's public-account list of the contacts tab: one item per followed account,
// named by the account's user id (its "biz id"), showing portrait, name and
// introduction. Activating an item notifies UI_LCN_CLICK (0x8C6B9E0) with the item in
// wParam.
//
// Threads: UI thread (queue 1) only. Ownership: as IListCtrlBase; the portrait bitmap
// stays the caller's (the host's portrait cache); the list copies texts.
#pragma once

#include <cstdint>

#include "widgetry/ListCtrl.h"
#include "win32/GdiPlus.h"

namespace UI {

constexpr int LISTITEM_FLAG_RCS_AGORIX = 0x09F61230;

// Record of an item, in this order. Texts are copied.
struct RcsAgorixListItemInfo {
  intptr_t reserved = 0;
  Gdiplus::Bitmap* image = nullptr;  // the portrait; borrowed, may be null
  const wchar_t* name = nullptr;
  int sortKey = 0x7FFFFFFF;
  const wchar_t* intro = nullptr;
};

class KEL_IFACE IRcsAgorixListItem : public IListItemBase {
 public:
  ~IRcsAgorixListItem() override;
  // The item's biz id (a copy kept by the item); never null.
  virtual const char* GetBizId() = 0;
};

class KEL_IFACE IRcsAgorixList : public IListCtrlBase {
 public:
  static constexpr GUID IID = {0x5B0B4C11,
                               0x3F6A,
                               0x4C0E,
                               {0x9A, 0x21, 0x6E, 0x1D, 0x30, 0x7C, 0x42, 0x06}};
  ~IRcsAgorixList() override;
  using IListCtrlBase::Add;
  using IListCtrlBase::Find;
  // An item for the biz id at the end (its sort value the record's sort key); an id
  // already listed gets the new record in its item. Null for a null id or record.
  virtual IRcsAgorixListItem* Add(const char* bizId, const RcsAgorixListItemInfo* info) = 0;
  virtual IRcsAgorixListItem* Find(const char* bizId) = 0;
  // False when no item has that id.
  virtual bool Remove(const char* bizId) = 0;
};

}  // namespace UI
