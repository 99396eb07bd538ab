// Widgetry's cloud address-book list: group items keyed by one character (the first
// character of a grouping text), each followed after Sort by its contact items.
//
// Threads: UI thread (queue 1) only. Ownership: as IListCtrlBase (the list owns its
// items); the texts of the item records are copied before the call returns.
#pragma once

#include <cstdint>

#include "widgetry/ListCtrl.h"

namespace UI {

constexpr int LISTITEM_FLAG_ADDRBOOK_GROUP = 0x09F61214;
// Contact items carry the contacts list's contact flag.
constexpr int LISTITEM_FLAG_ADDRBOOK_CONTACT = LISTITEM_FLAG_ROLODESK_CONTACT;

// Record of a group item.
struct RcsAddressGroupItemInfo {
  const wchar_t* text = nullptr;  // the grouping text
};

// Record of a contact item.
struct RcsAddressListItemInfo {
  int64_t id = 0;
  const wchar_t* name = nullptr;       // display name
  const wchar_t* groupText = nullptr;  // grouping text
  const wchar_t* mobile = nullptr;     // phone number
};

class KEL_IFACE IRcsAddressListItem : public IListItemBase {
 public:
  ~IRcsAddressListItem() override;
  // UTF-16 copies of the record's texts; never null.
  virtual const wchar_t* GetMobile() = 0;
  virtual const wchar_t* GetName() = 0;
  virtual const wchar_t* GetGroupText() = 0;
  virtual wchar_t GetGroupKey() = 0;
};

class KEL_IFACE IRcsAddressBookList : public IListCtrlBase {
 public:
  static constexpr GUID IID = {0x5B0B4C11,
                               0x3F6A,
                               0x4C0E,
                               {0x9A, 0x21, 0x6E, 0x1D, 0x30, 0x7C, 0x42, 0x03}};
  ~IRcsAddressBookList() override;
  // A group item; null when the key's group exists, the key is 0 or info is null.
  virtual IListItemBase* AddAddressGroupItem(wchar_t key, const RcsAddressGroupItemInfo* info) = 0;
  virtual IListItemBase* FindAddressGroupItem(wchar_t key) = 0;
  // A contact item of an existing group (appended; Sort puts it in place). An id already
  // listed replaces that item (record and group). Null when the group is missing or info
  // is null.
  virtual IRcsAddressListItem* AddAddressListItem(int64_t id,
                                                  wchar_t groupKey,
                                                  const RcsAddressListItemInfo* info) = 0;
  // Removes a contact item; a group left without contacts goes too. False when none.
  virtual bool RemoveAddressListItem(int64_t id) = 0;
  virtual IRcsAddressListItem* FindAddressListItem(int64_t id) = 0;
};

}  // namespace UI
