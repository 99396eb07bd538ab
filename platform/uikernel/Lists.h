// Inside the Widgetry lists: items and the list core shared by every list kind.
#pragma once

#include <climits>
#include <list>
#include <memory>
#include <string>

#include "platform/uikernel/Kernel.h"
#include "widgetry/ListCtrl.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "widgetry/RcsAddressBookList.h"
#include "widgetry/RcsAgorixList.h"
#include "widgetry/RcsBuddyinList.h"
#include "widgetry/RcsSubscriptionsMsgList.h"
#include "widgetry/RecentContactList.h"
#include "widgetry/RolodeskList.h"

namespace uik {

class ListCore;

// One item; every kind keeps the same fields: those a reader sees (its rect is worked
// out when read) and the list's own.
class ItemCore : public kelui::ItemInfo {
 public:
  enum class Kind {
    kPlain,
    kFunction,
    kGroup,
    kContact,
    kBuddyin,
    kAddressGroup,
    kAddress,
    kAgorix
  };

  ItemCore() { visible = true; }
  virtual ~ItemCore();
  virtual UI::IListItemBase* Item() = 0;
  // Called once right before the list deletes the item (still in the list).
  virtual void OnDestroying() {}

  Kind itemKind = Kind::kPlain;
  ListCore* list = nullptr;
  std::list<ItemCore*>::iterator position;  // valid while in a list
  const void* descriptor = nullptr;         // a group's or contact's group descriptor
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
  bool uiConfigInfo = false;  // Add/Insert records are OfficeUiConfigPluginItemInfo
  int sortCount = 0;
  int refreshCount = 0;
  int updateRectCount = 0;
};

ListCore* ListOf(UI::IMessage* object);

}  // namespace uik
