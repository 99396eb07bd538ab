// Inside the Widgetry lists: items and the list core shared by every list kind.
#pragma once

#include <climits>
#include <list>
#include <memory>
#include <string>

#include "platform/uikernel/Kernel.h"
#include "widgetry/ListCtrl.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "widgetry/RolodeskList.h"

namespace uik {

class ListCore;

// One item; every kind keeps the same fields.
class ItemCore {
 public:
  enum class Kind { kPlain, kFunction, kGroup, kContact };

  virtual ~ItemCore();
  virtual UI::IListItemBase* Item() = 0;

  Kind itemKind = Kind::kPlain;
  int64_t id = 0;
  int sortValue = 0;
  int flag = 0;
  bool visible = true;
  bool selected = false;
  bool redDot = false;
  bool forcePress = false;
  const void* images[4] = {};
  bool imageIsBitmap[4] = {};
  std::wstring key;
  std::wstring title;
  int invalidateCount = 0;
  ListCore* list = nullptr;
  std::list<ItemCore*>::iterator position;  // valid while in a list
  // Contacts list.
  int unreadCount = 0;
  std::string bizId;
  std::string mobile;
  std::string crc;
  std::wstring name;
  int groupId = 0;
  const void* descriptor = nullptr;
  int vip = 0;
  Gdiplus::Bitmap* portrait = nullptr;
};

ItemCore* CoreOf(UI::IListItemBase* item);

// The list behind every list kind. Owns its items.
class ListCore {
 public:
  virtual ~ListCore();
  virtual UI::IListCtrlBase* ListIface() = 0;
  virtual Node* ListNode() = 0;
  // Makes an item for Add/Insert from the kind's item record.
  virtual std::unique_ptr<ItemCore> MakeItem(int64_t id, const void* info);
  virtual void SortItems();

  // An item of this list, or null.
  ItemCore* Mine(UI::IListItemBase* item);
  // Puts a free item after `after` (UITVI_FIRST: first; null: last); false when after
  // is neither a marker nor an item of this list.
  bool Place(ItemCore* item, UI::IListItemBase* after);
  // Takes an item out of the order (the item stays alive).
  void Unplace(ItemCore* item);
  void Delete(ItemCore* item);
  void Select(ItemCore* item);
  void ClearSelection();
  ItemCore* Selected();
  RECT ItemRect(const ItemCore* item) const;
  int DesiredHeight() const;

  std::list<ItemCore*> items;
  int itemHeight = 40;
  bool leftSideInfo = false;  // Add/Insert records are OfficeMainLeftSideAppPluginItemInfo
  int sortCount = 0;
  int refreshCount = 0;
  int updateRectCount = 0;
};

ListCore* ListOf(UI::IMessage* object);

}  // namespace uik
