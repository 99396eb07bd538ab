// Widgetry's contact list of the contacts tab: function items at the top, then group
// items, each followed by its contact items.
//
// Threads: UI thread (queue 1) only. Ownership: as IListCtrlBase; portraits (bitmaps)
// and images stay the caller's (the host's caches); the list copies texts.
#pragma once

#include <cstdint>

#include "framework/IKelUIComponentManager.h"
#include "widgetry/ListCtrl.h"

namespace UI {

constexpr int LISTITEM_FLAG_ROLODESK_FUNCTION = 0x09F61212;
constexpr int LISTITEM_FLAG_ROLODESK_GROUP = 0x09F61213;

// Record of a function item (five words, in this order).
struct RolodeskFunctionItemInfo {
  intptr_t reserved0 = 0;
  intptr_t reserved1 = 0;
  const wchar_t* name = nullptr;
  IDUIImageBase* image = nullptr;  // may be null
  intptr_t id = 0;
};

// Record of a group item: the host's group descriptor (its first 16-bit word is the
// group's id); the list keeps the pointer only.
struct RolodeskGroupItemInfo {
  const void* descriptor = nullptr;
};

// Record of a contact item. Texts are copied.
struct RolodeskListItemInfo {
  const char* bizId = nullptr;  // decimal id text
  intptr_t word1 = 0;
  intptr_t word2 = 0;
  const wchar_t* name = nullptr;
  const wchar_t* mobile = nullptr;
  intptr_t word3 = 0;
  const void* groupDescriptor = nullptr;
  uint8_t flag = 0;
  const char* crc = nullptr;  // portrait checksum text; may be null
};

class KEL_IFACE IRolodeskFunctionItem : public IListItemBase {
 public:
  ~IRolodeskFunctionItem() override;
  virtual void SetUnreadCount(int count) = 0;
  virtual int GetUnreadCount() = 0;
};

class KEL_IFACE IRolodeskContactItem : public IListItemBase {
 public:
  ~IRolodeskContactItem() override;
  virtual const char* GetBizId() = 0;
  // UTF-8 copies of the record's mobile and checksum texts; never null.
  virtual const char* GetMobile() = 0;
  virtual const char* GetCrc() = 0;
  virtual void SetIsVip(int vip) = 0;
  virtual int GetIsVip() = 0;
  virtual void SetPortrait(Gdiplus::Bitmap* portrait) = 0;
  virtual Gdiplus::Bitmap* GetPortrait() = 0;
};

class KEL_IFACE IRolodeskList : public IListCtrlBase {
 public:
  static constexpr GUID IID = {0x5B0B4C11,
                               0x3F6A,
                               0x4C0E,
                               {0x9A, 0x21, 0x6E, 0x1D, 0x30, 0x7C, 0x42, 0x02}};
  ~IRolodeskList() override;
  // A function item after the existing function items; null when one with this id
  // exists or info is null.
  virtual IRolodeskFunctionItem* AddFunctionItem(int64_t id,
                                                 const RolodeskFunctionItemInfo* info) = 0;
  virtual IRolodeskFunctionItem* FindFunctionItem(int64_t id) = 0;
  // A group item after the existing groups; null when it exists or info is null.
  virtual IListItemBase* AddContactGroupItem(int groupId, const RolodeskGroupItemInfo* info) = 0;
  virtual IListItemBase* FindContactGroupItem(int groupId) = 0;
  // A contact item at the end of its group (which must exist); an id already listed
  // replaces that item's record. Null when the group is missing or info is null.
  virtual IRolodeskContactItem* AddContactItem(int64_t id,
                                               int groupId,
                                               const RolodeskListItemInfo* info) = 0;
  virtual bool RemoveContactListItem(int64_t id) = 0;
  // Removes a group item and its contacts.
  virtual bool RemoveContactGroupItem(int groupId) = 0;
  // Number of contacts of a group; -1 for an unknown group.
  virtual int GetContactGroupChildCount(int groupId) = 0;
  virtual bool UpdatePortrait(int64_t id, Gdiplus::Bitmap* portrait) = 0;
  virtual IRolodeskContactItem* FindContactItem(int64_t id) = 0;
};

}  // namespace UI
