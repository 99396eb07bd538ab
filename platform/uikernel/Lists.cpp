// Widgetry lists: the generic list control, the side-bar list with its chat and More
// entries, and the contacts list with function, group and contact items.
#include "platform/uikernel/Lists.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <vector>

#include "toolkit/TextConv.h"
#include "widgetry/OfficeUiConfigPluginList.h"
#include "widgetry/RecentContactList.h"

namespace uik {

ItemCore::~ItemCore() = default;

// The item interface and ItemCore are unrelated bases of ItemT, so getting from one to the other
// takes a dynamic_cast across the object. Null, or an item that isn't built on ItemCore, gives
// null, and callers rely on that instead of checking first.
ItemCore* CoreOf(UI::IListItemBase* item) {
  return item ? dynamic_cast<ItemCore*>(item) : nullptr;
}

ListCore* ListOf(UI::IMessage* object) {
  return object ? dynamic_cast<ListCore*>(object) : nullptr;
}

namespace {

// Joins one public item interface with the ItemCore state, so each item class adds just the
// methods its interface has beyond the common ones. The navigation and rectangle methods work
// through list and position, which ListCore::Place and Unplace maintain; position may be used only
// while list is set.
template <class Base>
class ItemT : public Base, public ItemCore {
 public:
  UI::IListItemBase* Item() override { return this; }

  int64_t GetId() override { return id; }
  int GetSortValue() override { return sortValue; }
  void SetSortValue(int value) override { sortValue = value; }
  int GetItemFlag() override { return flag; }
  // The redraw argument is not consulted. ItemRect and DesiredHeight read the flag whenever they
  // are called, so a change shows up at their next call without any cached layout to update.
  void SetVisible(bool show, bool redraw) override { visible = show; }
  bool IsVisible() override { return visible; }
  bool IsSelected() override { return selected; }
  void ShowRedDot(bool show) override { redDot = show; }
  bool IsShowRedDot() override { return redDot; }
  void SetForcePress(bool press, bool redraw) override { forcePress = press; }
  bool IsForcePress() override { return forcePress; }
  // One slot per state holds either a bitmap or an image object, and imageIsBitmap tells which, so
  // the two arrays must be written together. States outside 0 to 3 are ignored.
  void SetImage(int state, HBITMAP bitmap) override {
    if (state >= 0 && state < 4) {
      images[state] = bitmap;
      imageIsBitmap[state] = true;
    }
  }
  void SetImage(int state, UI::IDUIImageBase* image) override {
    if (state >= 0 && state < 4) {
      images[state] = image;
      imageIsBitmap[state] = false;
    }
  }
  void GetParentRect(RECT* rect) override {
    if (rect)
      *rect = list ? list->ItemRect(this) : RECT{};
  }
  // Shifts a rectangle from list coordinates to window coordinates by the list's left and top.
  // With the list at (10, 50), a rectangle starting at (0, 40) comes out starting at (10, 90). An
  // item that is in no list gets its input back unshifted.
  void ItemRect2WindowRect(const RECT* in, RECT* out) override {
    if (!in || !out)
      return;
    *out = *in;
    if (!list)
      return;
    RECT listRect{};
    list->ListIface()->GetRect(&listRect, UI::UI_POS_WINDOW);
    out->left += listRect.left;
    out->right += listRect.left;
    out->top += listRect.top;
    out->bottom += listRect.top;
  }
  UI::IListCtrlBase* GetIListCtrlBase() override { return list ? list->ListIface() : nullptr; }
  UI::IListItemBase* GetNextItem() override {
    if (!list)
      return nullptr;
    auto next = std::next(position);
    return next == list->items.end() ? nullptr : (*next)->Item();
  }
  // The test against begin() has to come before std::prev, since stepping back from the first node
  // is undefined. GetNextItem can step first, because one past the last node is a valid iterator
  // to compare.
  UI::IListItemBase* GetPrevItem() override {
    if (!list || position == list->items.begin())
      return nullptr;
    return (*std::prev(position))->Item();
  }
};

using PlainItem = ItemT<UI::IListItemBase>;

class FunctionItem : public ItemT<UI::IRolodeskFunctionItem> {
 public:
  void SetUnreadCount(int count) override { unreadCount = count; }
  int GetUnreadCount() override { return unreadCount; }
};

class ContactItem : public ItemT<UI::IRolodeskContactItem> {
 public:
  // The text getters return pointers into the item's own strings, so a pointer holds until that
  // string is assigned again, for example when AddContactItem refreshes the contact, or until the
  // item is deleted.
  const char* GetBizId() override { return bizId.c_str(); }
  const char* GetMobile() override { return mobile.c_str(); }
  const char* GetCrc() override { return crc.c_str(); }
  void SetIsVip(int value) override { vip = value; }
  int GetIsVip() override { return vip; }
  void SetPortrait(Gdiplus::Bitmap* bitmap) override { portrait = bitmap; }
  Gdiplus::Bitmap* GetPortrait() override { return portrait; }
};

class BuddyinItem : public ItemT<UI::IRcsBuddyinListItem> {
 public:
  void SetActionType(int value) override { actionType = value; }
  int GetActionType() override { return actionType; }
  const char* GetBizId() override { return bizId.c_str(); }
};

class AgorixItem : public ItemT<UI::IRcsAgorixListItem> {
 public:
  const char* GetBizId() override { return bizId.c_str(); }
};

class AddressItem : public ItemT<UI::IRcsAddressListItem> {
 public:
  const wchar_t* GetMobile() override { return wideMobile.c_str(); }
  const wchar_t* GetName() override { return name.c_str(); }
  const wchar_t* GetGroupText() override { return groupText.c_str(); }
  wchar_t GetGroupKey() override { return groupKey; }

  // The wide form is stored beside the UTF-8 mobile of ItemCore because this interface hands out a
  // pointer to wide text, which must outlive the call.
  std::wstring wideMobile;
  std::wstring groupText;
  // Zero means that no group is assigned yet; AddAddressGroupItem refuses zero as a key, so it
  // can't clash with a real group.
  wchar_t groupKey = 0;
};

}  // namespace

// ---- list core

ListCore::~ListCore() {
  for (ItemCore* item : items)
    delete item;
  items.clear();
}

// The list's flags, not the record, decide how the untyped info is read, so callers must pass the
// record type that matches the flag; nothing can check it here. With neither flag set, info is
// ignored and the item carries its id alone. Insert calls this, and a list with its own record
// type overrides it.
std::unique_ptr<ItemCore> ListCore::MakeItem(int64_t id, const void* info) {
  auto item = std::make_unique<PlainItem>();
  item->id = id;
  if (leftSideInfo && info) {
    const auto* record = static_cast<const UI::OfficeMainLeftSideAppPluginItemInfo*>(info);
    item->flag = UI::LISTITEM_FLAG_LEFTSIDE_PLUGIN;
    item->key = record->key ? record->key : L"";
    item->title = record->title ? record->title : L"";
    for (int state = 0; state < 4; ++state) {
      item->images[state] = record->images[state];
      // One isBitmap field covers all four images of the record, so the same answer is written to
      // each state.
      item->imageIsBitmap[state] = record->isBitmap == 1;
    }
  } else if (uiConfigInfo && info) {
    const auto* record = static_cast<const UI::OfficeUiConfigPluginItemInfo*>(info);
    item->title = record->title ? record->title : L"";
    // This record has three images, so state 3 keeps its default.
    for (int state = 0; state < 3; ++state) {
      item->images[state] = record->images[state];
      item->imageIsBitmap[state] = true;
    }
  }
  return item;
}

// Ascending by sort value. std::list::sort is stable and relinks nodes without invalidating
// iterators, so equal items keep their order and each item's stored position stays right. An
// override that rebuilds the list instead must set the positions again.
void ListCore::SortItems() {
  items.sort([](const ItemCore* a, const ItemCore* b) { return a->sortValue < b->sortValue; });
}

// The ownership test in front of the operations that take an item from a caller: null, foreign
// items, items of another list and detached items all give null. Past it, the item's position is
// known to point into this list.
ItemCore* ListCore::Mine(UI::IListItemBase* item) {
  ItemCore* core = CoreOf(item);
  return core && core->list == this ? core : nullptr;
}

// Links an item that is in no list: UITVI_FIRST puts it at the front, null at the end, and another
// item directly before it in the order. The marker is compared first so that it never reaches the
// dynamic_cast in Mine. On false nothing has changed and the item still belongs to the caller.
bool ListCore::Place(ItemCore* item, UI::IListItemBase* after) {
  std::list<ItemCore*>::iterator at;
  if (after == UI::UITVI_FIRST) {
    at = items.begin();
  } else if (!after) {
    at = items.end();
  } else {
    ItemCore* previous = Mine(after);
    if (!previous || previous == item)
      return false;
    at = std::next(previous->position);
  }
  item->position = items.insert(at, item);
  item->list = this;
  return true;
}

// Unlinks without freeing, so the caller has to place the item again, delete it or hand it on. The
// list must be cleared along with the position, because a null list is what marks an item as
// detached.
void ListCore::Unplace(ItemCore* item) {
  items.erase(item->position);
  item->list = nullptr;
  item->position = {};
}

// The order matters: OnDestroying runs while the item is still linked and whole, so a callback can
// still ask it for its list and neighbours. Unlinking then takes the pointer out of items before
// the memory goes, otherwise ~ListCore would delete it again.
void ListCore::Delete(ItemCore* item) {
  item->OnDestroying();
  Unplace(item);
  delete item;
}

// Keeps at most one item selected by rewriting the flag on each item in a single pass.
void ListCore::Select(ItemCore* item) {
  for (ItemCore* other : items)
    other->selected = other == item;
}

void ListCore::ClearSelection() {
  for (ItemCore* item : items)
    item->selected = false;
}

ItemCore* ListCore::Selected() {
  for (ItemCore* item : items) {
    if (item->selected)
      return item;
  }
  return nullptr;
}

// Nothing is cached: the top is the number of visible items before this one times itemHeight. With
// a height of 40 and the second of three items hidden, the third gets top 40 and bottom 80. A
// hidden item has an empty rectangle.
RECT ListCore::ItemRect(const ItemCore* item) const {
  if (!item->visible)
    return RECT{};
  const Node* node = const_cast<ListCore*>(this)->ListNode();
  const LONG width = node->rect.right - node->rect.left;
  LONG top = 0;
  for (const ItemCore* other : items) {
    if (other == item)
      break;
    if (other->visible)
      top += itemHeight;
  }
  return RECT{0, top, width, top + itemHeight};
}

int ListCore::DesiredHeight() const {
  int count = 0;
  for (const ItemCore* item : items)
    count += item->visible ? 1 : 0;
  return count * itemHeight;
}

namespace {

// The generic list control over a list interface.
template <class Base>
class ListT : public ObjectT<Base>, public ListCore {
 public:
  ListT(std::string kind, std::wstring id) : ObjectT<Base>(std::move(kind), std::move(id)) {}
  // The items still listed are told they go while the list is whole (ListCore's own
  // destructor, which deletes them, runs when the list interface is gone already).
  ~ListT() override {
    // A derived list's own members are already destroyed when this runs, and virtual calls made
    // from a callback resolve to the versions in ListT.
    for (ItemCore* item : std::vector<ItemCore*>(items.begin(), items.end()))
      item->OnDestroying();
  }
  // A list interface may add its own Add and Find by key beside the ones by id.
  using Base::Add;
  using Base::Find;

  UI::IListCtrlBase* ListIface() override { return this; }
  Node* ListNode() override { return this; }

  // The result is an untyped pointer, so each branch must cast to exactly the interface asked for;
  // with several bases, another base of the same object may lie at a different address.
  void* QueryInterface(const GUID& iid) override {
    if (iid == UI::IID_IListCtrlBase)
      return static_cast<UI::IListCtrlBase*>(this);
    if (iid == Base::IID)
      return static_cast<Base*>(this);
    return ObjectT<Base>::QueryInterface(iid);
  }

  UI::IListItemBase* Add(int64_t id, const void* info, int flags) override {
    return Insert(id, info, nullptr, flags);
  }
  UI::IListItemBase* Insert(int64_t id,
                            const void* info,
                            UI::IListItemBase* after,
                            int flags) override {
    // Checked before an item is made, so Place can't fail below and its result needs no handling
    // once the item has left the unique_ptr.
    if (after && after != UI::UITVI_FIRST && !Mine(after))
      return nullptr;
    std::unique_ptr<ItemCore> item = MakeItem(id, info);
    if (!item)
      return nullptr;
    ItemCore* raw = item.release();
    Place(raw, after);
    return raw->Item();
  }
  bool RemoveItem(UI::IListItemBase* item, int flags) override {
    ItemCore* core = Mine(item);
    if (!core)
      return false;
    Delete(core);
    return true;
  }
  // Unlike RemoveItem, this keeps the item alive and skips OnDestroying. From here on the caller
  // holds it, and the list's destructor won't free it unless InsertItem links it again.
  bool RemoveItemFromTree(UI::IListItemBase* item) override {
    ItemCore* core = Mine(item);
    if (!core)
      return false;
    Unplace(core);
    return true;
  }
  bool InsertItem(UI::IListItemBase* item, UI::IListItemBase* after, int flags) override {
    ItemCore* core = CoreOf(item);
    // An item still linked somewhere is refused, since it would otherwise sit in two lists and be
    // deleted twice.
    if (!core || core->list)
      return false;
    // The item may have been selected when it was taken out; keeping that flag could leave two
    // selected items in the list.
    core->selected = false;
    return Place(core, after);
  }
  // Both items are checked before anything is unlinked, because a Place that failed after Unplace
  // would leave the item in no list. Moving an item behind itself is refused, as its own position
  // is gone by then. Moving A behind C in A, B, C gives B, C, A. The list is flat, so parentItem
  // has no effect.
  bool MoveItem(UI::IListItemBase* item,
                UI::IListItemBase* parentItem,
                UI::IListItemBase* after,
                int flags) override {
    ItemCore* core = Mine(item);
    if (!core || after == item)
      return false;
    if (after && after != UI::UITVI_FIRST && !Mine(after))
      return false;
    const bool selected = core->selected;
    Unplace(core);
    Place(core, after);
    core->selected = selected;
    return true;
  }
  // A linear search that returns the first match in list order. Insert doesn't refuse a repeated
  // id, so a later item with the same id stays hidden behind the earlier one.
  UI::IListItemBase* Find(int64_t id) override {
    for (ItemCore* item : items) {
      if (item->id == id)
        return item->Item();
    }
    return nullptr;
  }
  void SelectItem(UI::IListItemBase* item, bool redraw, bool scrollIntoView) override {
    if (ItemCore* core = Mine(item))
      Select(core);
  }
  void ClearSelectItem(bool redraw) override { ClearSelection(); }
  UI::IListItemBase* GetFirstSelectItem() override {
    ItemCore* item = Selected();
    return item ? item->Item() : nullptr;
  }
  int GetItemCount() override { return static_cast<int>(items.size()); }
  UI::IListItemBase* GetFirstItem() override {
    return items.empty() ? nullptr : items.front()->Item();
  }
  UI::IListItemBase* GetLastItem() override {
    return items.empty() ? nullptr : items.back()->Item();
  }
  // SortItems is virtual, so this one entry point applies the order of whichever list it is called
  // on.
  void Sort() override {
    ++sortCount;
    SortItems();
  }
  // Rectangles are worked out on demand by ItemRect, so there is nothing to recompute here beyond
  // counting the request.
  void UpdateItemRect() override { ++updateRectCount; }
  void InvalidateItem(UI::IListItemBase* item) override {
    if (ItemCore* core = Mine(item))
      ++core->invalidateCount;
  }
  void Refresh() override { ++refreshCount; }
  int GetDesiredHeight() override { return DesiredHeight(); }
  void RemoveAllItem() override {
    // Delete erases the node it is given, which would invalidate an iterator running over items
    // itself, so the loop runs over a copy.
    for (ItemCore* item : std::vector<ItemCore*>(items.begin(), items.end()))
      Delete(item);
  }
};

using PlainList = ListT<UI::IListCtrlBase>;

// Remembers its chat and More entries in two pointers beside the item order. The list owns both
// items, so each removal path must clear the matching pointer before the item goes; the overrides
// below do that and then call the general version.
class LeftSideList : public ListT<UI::IOfficeMainLeftSideAppPluginList> {
 public:
  explicit LeftSideList(std::wstring id) : ListT("LeftSideAppPluginList", std::move(id)) {
    leftSideInfo = true;
  }

  UI::IListItemBase* AddChatItem(int flags) override {
    // Adding twice returns the existing entry. INT_MIN puts chat in front when Sort orders by
    // ascending value, as INT_MAX puts More last. Until Sort runs, an item appended after More
    // stands behind it.
    if (!chat_)
      chat_ = OwnEntry(UI::LEFTSIDE_CHAT_ITEM_ID, INT_MIN, UI::UITVI_FIRST);
    return chat_->Item();
  }
  UI::IListItemBase* GetChatItem() override { return chat_ ? chat_->Item() : nullptr; }
  UI::IListItemBase* AddMoreItem(int flags) override {
    if (!more_)
      more_ = OwnEntry(UI::LEFTSIDE_MORE_ITEM_ID, INT_MAX, nullptr);
    return more_->Item();
  }
  UI::IListItemBase* GetMoreItem() override { return more_ ? more_->Item() : nullptr; }

  bool RemoveItem(UI::IListItemBase* item, int flags) override {
    // Must run before the base call, which frees the item; afterwards neither Mine nor the
    // comparison could look at it.
    ForgetOwn(item);
    return ListT::RemoveItem(item, flags);
  }
  bool RemoveItemFromTree(UI::IListItemBase* item) override {
    ForgetOwn(item);
    return ListT::RemoveItemFromTree(item);
  }
  void RemoveAllItem() override {
    chat_ = nullptr;
    more_ = nullptr;
    ListT::RemoveAllItem();
  }

 private:
  ItemCore* OwnEntry(int64_t id, int sortValue, UI::IListItemBase* after) {
    auto item = std::make_unique<PlainItem>();
    item->id = id;
    item->sortValue = sortValue;
    ItemCore* raw = item.release();
    Place(raw, after);
    return raw;
  }
  void ForgetOwn(UI::IListItemBase* item) {
    ItemCore* core = Mine(item);
    if (core && core == chat_)
      chat_ = nullptr;
    if (core && core == more_)
      more_ = nullptr;
  }

  ItemCore* chat_ = nullptr;
  ItemCore* more_ = nullptr;
};

// Keeps function items, group headers and contacts in one flat order: functions in front, then
// each header followed by its contacts. The kind is part of each lookup, so group 5 and contact 5
// can exist side by side.
class RolodeskListImpl : public ListT<UI::IRolodeskList> {
 public:
  explicit RolodeskListImpl(std::wstring id) : ListT("RolodeskList", std::move(id)) {}

  UI::IRolodeskFunctionItem* AddFunctionItem(int64_t id,
                                             const UI::RolodeskFunctionItemInfo* info) override {
    if (!info || FindFunctionItem(id))
      return nullptr;
    auto item = std::make_unique<FunctionItem>();
    item->itemKind = ItemCore::Kind::kFunction;
    item->flag = UI::LISTITEM_FLAG_ROLODESK_FUNCTION;
    item->id = id;
    item->name = info->name ? info->name : L"";
    item->title = item->name;
    item->images[0] = info->image;
    FunctionItem* raw = item.release();
    // Goes behind the last function item, or to the front when there is none, so functions stay
    // ahead of the groups. Adding F3 to F1, F2, G1 gives F1, F2, F3, G1.
    Place(raw, LastOf(ItemCore::Kind::kFunction, 0, false));
    return raw;
  }
  UI::IRolodeskFunctionItem* FindFunctionItem(int64_t id) override {
    ItemCore* item = FindKind(ItemCore::Kind::kFunction, id);
    return item ? static_cast<FunctionItem*>(item) : nullptr;
  }
  UI::IListItemBase* AddContactGroupItem(int groupId,
                                         const UI::RolodeskGroupItemInfo* info) override {
    if (!info || FindGroup(groupId))
      return nullptr;
    auto item = std::make_unique<PlainItem>();
    item->itemKind = ItemCore::Kind::kGroup;
    item->flag = UI::LISTITEM_FLAG_ROLODESK_GROUP;
    // A group's number is stored twice on purpose: as id for FindGroup, and as groupId, the field
    // by which contacts name their group.
    item->id = groupId;
    item->groupId = groupId;
    item->descriptor = info->descriptor;
    ItemCore* raw = item.release();
    Place(raw, nullptr);
    return raw->Item();
  }
  UI::IListItemBase* FindContactGroupItem(int groupId) override {
    ItemCore* group = FindGroup(groupId);
    return group ? group->Item() : nullptr;
  }
  // Adds a contact or refreshes the one with this id, which may move to another group. The same
  // object is reused, so pointers that callers hold stay good. The group must exist already;
  // otherwise the result is null and an existing contact is left as it was.
  UI::IRolodeskContactItem* AddContactItem(int64_t id,
                                           int groupId,
                                           const UI::RolodeskListItemInfo* info) override {
    ItemCore* group = FindGroup(groupId);
    if (!info || !group)
      return nullptr;
    ContactItem* item = static_cast<ContactItem*>(FindKind(ItemCore::Kind::kContact, id));
    if (!item) {
      item = new ContactItem;
      item->itemKind = ItemCore::Kind::kContact;
      item->flag = UI::LISTITEM_FLAG_ROLODESK_CONTACT;
      item->id = id;
    } else {
      // Taken out before the search for the last contact of the group. Left in, the contact could
      // be found as its own neighbour, and Place refuses to put an item behind itself.
      Unplace(item);
    }
    item->groupId = groupId;
    item->descriptor = info->groupDescriptor;
    item->bizId = info->bizId ? info->bizId : "";
    item->name = info->name ? info->name : L"";
    item->title = item->name;
    item->mobile = info->mobile ? WideToUtf8(info->mobile) : std::string();
    item->crc = info->crc ? info->crc : "";
    UI::IListItemBase* after = LastOf(ItemCore::Kind::kContact, groupId, true);
    // An empty group has no last contact, so the first one goes directly behind the header. In G1,
    // a, b, G2 a new contact of G1 lands behind b, and one of G2 behind G2.
    Place(item, after ? after : group->Item());
    return item;
  }
  bool RemoveContactListItem(int64_t id) override {
    ItemCore* item = FindKind(ItemCore::Kind::kContact, id);
    if (!item)
      return false;
    Delete(item);
    return true;
  }
  bool RemoveContactGroupItem(int groupId) override {
    ItemCore* group = FindGroup(groupId);
    if (!group)
      return false;
    for (auto it = items.begin(); it != items.end();) {
      // The iterator moves on before Delete, which erases the node it was standing on. The header
      // goes last, after all its contacts.
      ItemCore* item = *it++;
      if (item->itemKind == ItemCore::Kind::kContact && item->groupId == groupId)
        Delete(item);
    }
    Delete(group);
    return true;
  }
  // Minus one means there is no such group, which sets it apart from an existing group with no
  // contacts, which gives 0.
  int GetContactGroupChildCount(int groupId) override {
    if (!FindGroup(groupId))
      return -1;
    int count = 0;
    for (ItemCore* item : items)
      count += item->itemKind == ItemCore::Kind::kContact && item->groupId == groupId ? 1 : 0;
    return count;
  }
  bool UpdatePortrait(int64_t id, Gdiplus::Bitmap* portrait) override {
    ItemCore* item = FindKind(ItemCore::Kind::kContact, id);
    if (!item)
      return false;
    item->portrait = portrait;
    return true;
  }
  UI::IRolodeskContactItem* FindContactItem(int64_t id) override {
    ItemCore* item = FindKind(ItemCore::Kind::kContact, id);
    return item ? static_cast<ContactItem*>(item) : nullptr;
  }

  // Function items and groups keep their places; the contacts of each group are
  // ordered by sort value, then by name.
  void SortItems() override {
    std::vector<ItemCore*> order(items.begin(), items.end());
    std::vector<ItemCore*> sorted;
    sorted.reserve(order.size());
    size_t i = 0;
    while (i < order.size()) {
      if (order[i]->itemKind != ItemCore::Kind::kContact) {
        sorted.push_back(order[i++]);
        continue;
      }
      // Finds the end of an unbroken run of contacts, which is the block under one header, and
      // sorts that run alone. With sort values 2 for c and 1 for a, the order G1, c, a, G2, b
      // becomes G1, a, c, G2, b; no contact crosses a header.
      size_t end = i;
      while (end < order.size() && order[end]->itemKind == ItemCore::Kind::kContact)
        ++end;
      std::vector<ItemCore*> run(order.begin() + static_cast<long>(i),
                                 order.begin() + static_cast<long>(end));
      std::stable_sort(run.begin(), run.end(), [](const ItemCore* a, const ItemCore* b) {
        if (a->sortValue != b->sortValue)
          return a->sortValue < b->sortValue;
        // Names compare by character value, not by the rules of a language. Contacts equal in both
        // fields keep their current order, because the sort is stable.
        return a->name < b->name;
      });
      sorted.insert(sorted.end(), run.begin(), run.end());
      i = end;
    }
    // Clearing drops the nodes, not the items, which sorted still holds. It also invalidates every
    // stored position, so each one is set again during the refill.
    items.clear();
    for (ItemCore* item : sorted)
      item->position = items.insert(items.end(), item);
  }

 private:
  ItemCore* FindKind(ItemCore::Kind kind, int64_t id) {
    for (ItemCore* item : items) {
      if (item->itemKind == kind && item->id == id)
        return item;
    }
    return nullptr;
  }
  ItemCore* FindGroup(int groupId) { return FindKind(ItemCore::Kind::kGroup, groupId); }
  // The last item of a kind (of one group when byGroup); UITVI_FIRST when there is
  // none and the kind goes first, null otherwise.
  UI::IListItemBase* LastOf(ItemCore::Kind kind, int groupId, bool byGroup) {
    ItemCore* last = nullptr;
    for (ItemCore* item : items) {
      if (item->itemKind == kind && (!byGroup || item->groupId == groupId))
        last = item;
    }
    if (last)
      return last->Item();
    return kind == ItemCore::Kind::kFunction ? UI::UITVI_FIRST : nullptr;
  }
};

// The new-friend list: items by biz id; sorted by request time, the latest first, then
// by biz id.
class RcsBuddyinListImpl : public ListT<UI::IRcsBuddyinList> {
 public:
  explicit RcsBuddyinListImpl(std::wstring id) : ListT("RcsBuddyinList", std::move(id)) {}

  using ListT::Add;
  using ListT::Find;
  // Adds an entry or refreshes the one with this biz id. A refreshed entry keeps its object, its
  // id and its place; a changed request time moves it only at the next Sort.
  UI::IRcsBuddyinListItem* Add(const char* bizId, const UI::RcsBuddyinListItemInfo* info) override {
    if (!bizId || !info)
      return nullptr;
    BuddyinItem* item = Find(bizId) ? static_cast<BuddyinItem*>(Find(bizId)) : nullptr;
    if (!item) {
      auto made = std::make_unique<BuddyinItem>();
      made->itemKind = ItemCore::Kind::kBuddyin;
      made->flag = UI::LISTITEM_FLAG_RCS_BUDDYIN;
      // The counter starts at 0 and only grows, so ids run 1, 2, 3 and an id isn't given out again
      // after its item is removed.
      made->id = ++lastId_;
      made->bizId = bizId;
      item = made.release();
      Place(item, nullptr);
    }
    item->portrait = info->image;
    item->name = info->name ? info->name : L"";
    item->title = item->name;
    item->phrase = info->phrase ? info->phrase : L"";
    item->requestTime = info->requestTime;
    item->actionType = info->actionType;
    return item;
  }
  UI::IRcsBuddyinListItem* Find(const char* bizId) override {
    if (!bizId)
      return nullptr;
    for (ItemCore* item : items) {
      if (item->bizId == bizId)
        return static_cast<BuddyinItem*>(item);
    }
    return nullptr;
  }
  bool Remove(const char* bizId) override {
    UI::IRcsBuddyinListItem* item = Find(bizId);
    if (!item)
      return false;
    Delete(static_cast<BuddyinItem*>(item));
    return true;
  }
  void SortItems() override {
    items.sort([](const ItemCore* a, const ItemCore* b) {
      if (a->requestTime != b->requestTime)
        return a->requestTime > b->requestTime;
      return a->bizId < b->bizId;
    });
  }

 private:
  int64_t lastId_ = 0;
};

// The public-account list: items by biz id (indexed beside the order, so that a long
// account list fills in linear time); sorted by sort value, stable.
class RcsAgorixListImpl : public ListT<UI::IRcsAgorixList> {
 public:
  explicit RcsAgorixListImpl(std::wstring id) : ListT("RcsAgorixList", std::move(id)) {}

  using ListT::Add;
  using ListT::Find;
  UI::IRcsAgorixListItem* Add(const char* bizId, const UI::RcsAgorixListItemInfo* info) override {
    if (!bizId || !info)
      return nullptr;
    AgorixItem* item = FindItem(bizId);
    if (!item) {
      item = new AgorixItem;
      item->itemKind = ItemCore::Kind::kAgorix;
      item->flag = UI::LISTITEM_FLAG_RCS_AGORIX;
      item->id = ++lastId_;
      item->bizId = bizId;
      Place(item, nullptr);
      byId_[item->bizId] = item;
    }
    item->portrait = info->image;
    item->name = info->name ? info->name : L"";
    item->title = item->name;
    item->intro = info->intro ? info->intro : L"";
    item->sortValue = info->sortKey;
    return item;
  }
  UI::IRcsAgorixListItem* Find(const char* bizId) override {
    return bizId ? FindItem(bizId) : nullptr;
  }
  bool Remove(const char* bizId) override {
    AgorixItem* item = bizId ? FindItem(bizId) : nullptr;
    if (!item)
      return false;
    // Erased while the item still exists, since the key is read from it.
    byId_.erase(item->bizId);
    Delete(item);
    return true;
  }
  bool RemoveItem(UI::IListItemBase* item, int flags) override {
    // Mine turns a foreign item into null, which Forget ignores, so a removal the base is going to
    // refuse doesn't disturb the index.
    Forget(Mine(item));
    return ListT::RemoveItem(item, flags);
  }
  bool RemoveItemFromTree(UI::IListItemBase* item) override {
    Forget(Mine(item));
    return ListT::RemoveItemFromTree(item);
  }
  bool InsertItem(UI::IListItemBase* item, UI::IListItemBase* after, int flags) override {
    if (!ListT::InsertItem(item, after, flags))
      return false;
    // Indexed only once the base has accepted the item. Plain items made by the general Add can
    // come back this way too; they have no biz id entry, so the cast filters them out.
    if (auto* agorix = dynamic_cast<AgorixItem*>(item))
      byId_[agorix->bizId] = agorix;
    return true;
  }
  void RemoveAllItem() override {
    byId_.clear();
    ListT::RemoveAllItem();
  }

 private:
  AgorixItem* FindItem(const std::string& bizId) {
    auto found = byId_.find(bizId);
    return found == byId_.end() ? nullptr : found->second;
  }
  void Forget(ItemCore* item) {
    if (item && item->itemKind == ItemCore::Kind::kAgorix)
      byId_.erase(item->bizId);
  }

  std::unordered_map<std::string, AgorixItem*> byId_;
  int64_t lastId_ = 0;
};

// The cloud address-book list. Contacts are found by id and groups by key through
// indexes beside the item order, so filling it with thousands of contacts stays
// linear; Sort puts the groups in key order ('#' last), each followed by its contacts
// ordered by name, then id.
class AddressBookList : public ListT<UI::IRcsAddressBookList> {
 public:
  explicit AddressBookList(std::wstring id) : ListT("RcsAddressBookList", std::move(id)) {}

  UI::IListItemBase* AddAddressGroupItem(wchar_t key,
                                         const UI::RcsAddressGroupItemInfo* info) override {
    if (!info || key == 0 || groups_.count(key))
      return nullptr;
    auto item = std::make_unique<PlainItem>();
    item->itemKind = ItemCore::Kind::kAddressGroup;
    item->flag = UI::LISTITEM_FLAG_ADDRBOOK_GROUP;
    item->id = key;
    item->groupId = key;
    item->title = info->text ? info->text : L"";
    item->name = item->title;
    ItemCore* raw = item.release();
    // Headers and contacts are simply appended here; bringing each contact under its header is
    // left to Sort, which saves searching for a place on each insertion.
    Place(raw, nullptr);
    groups_[key] = raw;
    return raw->Item();
  }
  UI::IListItemBase* FindAddressGroupItem(wchar_t key) override {
    auto found = groups_.find(key);
    return found == groups_.end() ? nullptr : found->second->Item();
  }
  UI::IRcsAddressListItem* AddAddressListItem(int64_t id,
                                              wchar_t groupKey,
                                              const UI::RcsAddressListItemInfo* info) override {
    if (!info || !groups_.count(groupKey))
      return nullptr;
    AddressItem* item = FindContact(id);
    // Remembered before the key is overwritten, so that the group the contact leaves can be
    // checked afterwards. A new contact has 0 here and skips that check.
    const wchar_t oldKey = item ? item->groupKey : 0;
    if (!item) {
      item = new AddressItem;
      item->itemKind = ItemCore::Kind::kAddress;
      item->flag = UI::LISTITEM_FLAG_ADDRBOOK_CONTACT;
      item->id = id;
      Place(item, nullptr);
      contacts_[id] = item;
    }
    item->groupKey = groupKey;
    item->groupId = groupKey;
    item->name = info->name ? info->name : L"";
    item->title = item->name;
    item->groupText = info->groupText ? info->groupText : L"";
    item->wideMobile = info->mobile ? info->mobile : L"";
    item->mobile = WideToUtf8(item->wideMobile.c_str());
    item->bizId = std::to_string(id);
    // Runs after groupId has changed, so the moved contact no longer counts for its old group. If
    // contact 7 was alone under A and is added again under B, the header of A is removed.
    if (oldKey && oldKey != groupKey)
      DropGroupIfEmpty(oldKey);
    return item;
  }
  bool RemoveAddressListItem(int64_t id) override {
    AddressItem* item = FindContact(id);
    if (!item)
      return false;
    // The key is copied because the item is gone by the time its group is checked, and the check
    // must come after the deletion to see the group as empty.
    const wchar_t key = item->groupKey;
    contacts_.erase(id);
    Delete(item);
    DropGroupIfEmpty(key);
    return true;
  }
  UI::IRcsAddressListItem* FindAddressListItem(int64_t id) override { return FindContact(id); }

  bool RemoveItem(UI::IListItemBase* item, int flags) override {
    Forget(Mine(item));
    return ListT::RemoveItem(item, flags);
  }
  bool RemoveItemFromTree(UI::IListItemBase* item) override {
    Forget(Mine(item));
    return ListT::RemoveItemFromTree(item);
  }
  void RemoveAllItem() override {
    groups_.clear();
    contacts_.clear();
    ListT::RemoveAllItem();
  }

  void SortItems() override {
    // Groups by key, '#' after the letters; items of other kinds keep the front.
    auto keyRank = [](wchar_t key) { return key == L'#' ? 0x110000u : static_cast<unsigned>(key); };
    // The map walks its ranks in ascending order and pairs each header with its contacts. B, b1,
    // #, A, a2, a1 comes out as A, a1, a2, B, b1, #. Contacts whose header is missing keep a null
    // first and are listed without one.
    std::map<unsigned, std::pair<ItemCore*, std::vector<ItemCore*>>> byGroup;
    std::vector<ItemCore*> others;
    for (ItemCore* item : items) {
      if (item->itemKind == ItemCore::Kind::kAddressGroup)
        byGroup[keyRank(static_cast<wchar_t>(item->groupId))].first = item;
      else if (item->itemKind == ItemCore::Kind::kAddress)
        byGroup[keyRank(static_cast<wchar_t>(item->groupId))].second.push_back(item);
      else
        others.push_back(item);
    }
    items.clear();
    for (ItemCore* item : others)
      item->position = items.insert(items.end(), item);
    for (auto& entry : byGroup) {
      if (entry.second.first)
        entry.second.first->position = items.insert(items.end(), entry.second.first);
      std::vector<ItemCore*>& run = entry.second.second;
      std::sort(run.begin(), run.end(), [](const ItemCore* a, const ItemCore* b) {
        if (a->name != b->name)
          return a->name < b->name;
        // std::sort isn't stable, so the id settles equal names and makes the result independent
        // of the order before.
        return a->id < b->id;
      });
      for (ItemCore* item : run)
        item->position = items.insert(items.end(), item);
    }
  }

 private:
  AddressItem* FindContact(int64_t id) {
    auto found = contacts_.find(id);
    return found == contacts_.end() ? nullptr : found->second;
  }
  void DropGroupIfEmpty(wchar_t key) {
    for (ItemCore* other : items) {
      if (other->itemKind == ItemCore::Kind::kAddress && other->groupId == key)
        return;
    }
    auto group = groups_.find(key);
    if (group != groups_.end()) {
      // Delete doesn't touch groups_, so the iterator is still good for the erase that follows.
      Delete(group->second);
      groups_.erase(group);
    }
  }
  void Forget(ItemCore* item) {
    if (!item)
      return;
    if (item->itemKind == ItemCore::Kind::kAddress)
      contacts_.erase(item->id);
    if (item->itemKind == ItemCore::Kind::kAddressGroup)
      groups_.erase(static_cast<wchar_t>(item->groupId));
  }

  // Both indexes hold plain pointers to items the list owns. An entry has to go when its item is
  // unlinked, or the next lookup would return a dead item.
  std::unordered_map<wchar_t, ItemCore*> groups_;
  std::unordered_map<int64_t, AddressItem*> contacts_;
};

// The host's recent-contact list: items with caller data, a destroy callback and an
// unread count, and the public accounts' subscription item.
class RecentItem : public ItemT<UI::IRecentContactItem>, public UI::IUnreadMessageCountCallback {
 public:
  void SetData(void* value) override { data_ = value; }
  void* GetData() override { return data_; }
  void SetPItemDestroyCallback(UI::IListitemDestroyCallback* callback) override {
    destroy_ = callback;
  }
  // The item is itself the callback, so a total reported through this interface becomes its own
  // unread count. The pointer is good only as long as the item lives.
  UI::IUnreadMessageCountCallback* GetUnreadCallback() override { return this; }
  int GetUnreadCount() override { return unreadCount; }
  void OnUnreadMessageCount(int total) override { unreadCount = total; }
  void OnDestroying() override {
    UI::IListitemDestroyCallback* callback = destroy_;
    // Cleared before the call, so one registration is told at most once. The item is still whole
    // at that point, and the callback may read its data.
    destroy_ = nullptr;
    if (callback)
      callback->OnListItemDestroy(this);
  }

 private:
  void* data_ = nullptr;
  UI::IListitemDestroyCallback* destroy_ = nullptr;
};

class RecentListImpl : public ListT<UI::IRecentContactList> {
 public:
  explicit RecentListImpl(std::wstring id) : ListT("RecentContactList", std::move(id)) {}

  // Replaces the general version, so whatever Insert creates in this list is a RecentItem and info
  // must be a RecentContactItemInfo. A null info is allowed and leaves the title empty.
  std::unique_ptr<ItemCore> MakeItem(int64_t id, const void* info) override {
    auto item = std::make_unique<RecentItem>();
    item->id = id;
    if (const auto* record = static_cast<const UI::RecentContactItemInfo*>(info))
      item->title = record->title ? record->title : L"";
    return item;
  }
  UI::IRecentContactItem* FindRecentContactItem(int64_t id) override {
    return dynamic_cast<UI::IRecentContactItem*>(Find(id));
  }
  // Calling this again returns the existing entry. The local record is enough for the insertion
  // because MakeItem copies the title into the item.
  UI::IRecentContactItem* AddAgorixSubscribeItem() override {
    if (UI::IRecentContactItem* item = GetAgorixSubscribeItem())
      return item;
    UI::RecentContactItemInfo info;
    info.title = L"订阅号";
    return dynamic_cast<UI::IRecentContactItem*>(
        Insert(UI::kRecentAgorixSubscribeItemId, &info, UI::UITVI_FIRST, 0));
  }
  UI::IRecentContactItem* GetAgorixSubscribeItem() override {
    return FindRecentContactItem(UI::kRecentAgorixSubscribeItemId);
  }
};

// The subscription list: rows by account id, ordered by sort key (Sort). The rows'
// unread counts add up to the total its callback is told whenever it changes.
class SubscriptionItem;

class RcsSubscriptionsListImpl : public ListT<UI::IRcsSubscriptionsMsgList> {
 public:
  explicit RcsSubscriptionsListImpl(std::wstring id)
      : ListT("RcsSubscriptionsMsgList", std::move(id)) {}

  using ListT::Add;
  using ListT::Find;
  UI::IRcsSubscriptionsMsgListItem* Add(const char* bizId,
                                        const UI::RcsSubscriptionsMsgListItemInfo* info) override;
  UI::IRcsSubscriptionsMsgListItem* Find(const char* bizId) override;
  void SetUnreadMessageCountCallback(UI::IUnreadMessageCountCallback* callback) override {
    callback_ = callback;
    // Row counts are held at zero or above, so -1 matches no total and a newly set callback is
    // told at once, even when the total is 0.
    told_ = -1;
    TellTotal();
  }
  int GetUnreadTotal() override;

  bool RemoveItem(UI::IListItemBase* item, int flags) override {
    // The row goes first, so the total reported next no longer includes it. RemoveAllItem works
    // the same way and reports once at the end, because the base deletes its rows without calling
    // this override.
    const bool removed = ListT::RemoveItem(item, flags);
    TellTotal();
    return removed;
  }
  void RemoveAllItem() override {
    ListT::RemoveAllItem();
    TellTotal();
  }

  // Tells the callback the total when it changed since it was last told.
  void TellTotal();

 private:
  UI::IUnreadMessageCountCallback* callback_ = nullptr;  // the caller's
  int told_ = -1;
  int64_t lastId_ = 0;
};

class SubscriptionItem : public ItemT<UI::IRcsSubscriptionsMsgListItem> {
 public:
  const char* GetBizId() override { return bizId.c_str(); }
  void SetLastMsg(const wchar_t* timeText, const wchar_t* text) override {
    time = timeText ? timeText : L"";
    lastMsg = text ? text : L"";
  }
  void SetSort(int sortKey) override { sortValue = sortKey; }
  int GetUnreadCount() override { return unreadCount; }
  void SetUnreadCount(int count) override {
    unreadCount = count < 0 ? 0 : count;
    Changed();
  }
  void AddUnreadCount(int count) override {
    // Summed in 64 bits, as the int addition could overflow. From 5, adding -8 gives -3 and is
    // held at 0; from INT_MAX, adding 1 stays at INT_MAX.
    const int64_t sum = static_cast<int64_t>(unreadCount) + count;
    unreadCount = sum < 0 ? 0 : sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
    Changed();
  }

 private:
  void Changed() {
    // A detached row has no total to report to. The cast relies on these rows being linked only in
    // a subscription list.
    if (list)
      static_cast<RcsSubscriptionsListImpl*>(list)->TellTotal();
  }
};

UI::IRcsSubscriptionsMsgListItem* RcsSubscriptionsListImpl::Add(
    const char* bizId,
    const UI::RcsSubscriptionsMsgListItemInfo* info) {
  // A biz id already listed is refused with null, not refreshed as in the other lists keyed by biz
  // id; an empty id is refused as well.
  if (!bizId || !*bizId || !info || Find(bizId))
    return nullptr;
  auto item = std::make_unique<SubscriptionItem>();
  item->flag = UI::LISTITEM_FLAG_RCS_SUBSCRIPTION;
  item->id = ++lastId_;
  item->bizId = bizId;
  item->portrait = info->portrait;
  item->name = info->title ? info->title : L"";
  item->title = item->name;
  item->sortValue = static_cast<int>(info->sortKey);
  item->time = info->time ? info->time : L"";
  item->lastMsg = info->lastMsg ? info->lastMsg : L"";
  SubscriptionItem* raw = item.release();
  Place(raw, nullptr);
  return raw;
}

UI::IRcsSubscriptionsMsgListItem* RcsSubscriptionsListImpl::Find(const char* bizId) {
  if (!bizId)
    return nullptr;
  for (ItemCore* item : items) {
    if (item->bizId == bizId)
      return static_cast<SubscriptionItem*>(item);
  }
  return nullptr;
}

int RcsSubscriptionsListImpl::GetUnreadTotal() {
  // Added up in 64 bits, then limited, so that several large row counts can't wrap round to a
  // negative total.
  int64_t total = 0;
  for (ItemCore* item : items)
    total += item->unreadCount;
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

void RcsSubscriptionsListImpl::TellTotal() {
  const int total = GetUnreadTotal();
  if (!callback_ || total == told_)
    return;
  // Stored before the call, so a callback that leads back here with the same total returns at once
  // instead of looping.
  told_ = total;
  callback_->OnUnreadMessageCount(total);
}

}  // namespace

// Builds the list control for a kind name and returns null for a name it doesn't know. Only one
// branch runs, so id is moved from once.
std::unique_ptr<Node> MakeListNode(const std::string& kind,
                                   std::wstring id,
                                   const std::map<std::string, std::string>& attributes) {
  std::unique_ptr<Node> node;
  // A second view of the same object, taken before ownership passes to node, because the item
  // height is a member of ListCore and not reached through Node. It owns nothing.
  ListCore* list = nullptr;
  if (kind == "ListCtrl") {
    auto plain = std::make_unique<PlainList>(kind, std::move(id));
    list = plain.get();
    auto info = attributes.find("iteminfo");
    // The attribute fixes which record type MakeItem will read from info, so it must agree with
    // what the callers of Add pass. At most one of the two flags can be set; any other value
    // leaves both off.
    plain->leftSideInfo = info != attributes.end() && info->second == "leftside";
    plain->uiConfigInfo = info != attributes.end() && info->second == "uiconfig";
    node = std::move(plain);
  } else if (kind == "LeftSideAppPluginList") {
    auto bar = std::make_unique<LeftSideList>(std::move(id));
    list = bar.get();
    node = std::move(bar);
  } else if (kind == "RcsBuddyinList") {
    auto buddyins = std::make_unique<RcsBuddyinListImpl>(std::move(id));
    list = buddyins.get();
    node = std::move(buddyins);
  } else if (kind == "RcsAgorixList") {
    auto agorix = std::make_unique<RcsAgorixListImpl>(std::move(id));
    list = agorix.get();
    node = std::move(agorix);
  } else if (kind == "RcsAddressBookList") {
    auto book = std::make_unique<AddressBookList>(std::move(id));
    list = book.get();
    node = std::move(book);
  } else if (kind == "RecentContactList") {
    auto recent = std::make_unique<RecentListImpl>(std::move(id));
    list = recent.get();
    node = std::move(recent);
  } else if (kind == "RcsSubscriptionsMsgList") {
    auto subscriptions = std::make_unique<RcsSubscriptionsListImpl>(std::move(id));
    list = subscriptions.get();
    node = std::move(subscriptions);
  } else if (kind == "RolodeskList") {
    auto contacts = std::make_unique<RolodeskListImpl>(std::move(id));
    list = contacts.get();
    node = std::move(contacts);
  }
  if (list) {
    auto height = attributes.find("itemheight");
    // atoi gives 0 for text that doesn't start with a number, so such a value, like zero or a
    // negative one, leaves the default height in place.
    if (height != attributes.end() && std::atoi(height->second.c_str()) > 0)
      list->itemHeight = std::atoi(height->second.c_str());
  }
  return node;
}

}  // namespace uik

namespace UI {

// Records the message on the target's node, lets a list react to a size change, and then passes
// the message to the control, whose answer is returned. A target without a node, or a node that
// isn't a control, gives 0.
LRESULT UISendMessage(IMessage* target, UINT message, WPARAM wParam, LPARAM lParam) {
  uik::Node* node = uik::NodeOf(target);
  if (!node)
    return 0;
  constexpr size_t kKept = 64;
  // Drops the oldest entry before the 65th would be added, so the log keeps the latest 64 in order
  // of arrival. Recording comes before handling, so the control already finds the message in the
  // log.
  if (node->messages.size() == kKept)
    node->messages.erase(node->messages.begin());
  node->messages.push_back(kelui::ObjectMessage{message, wParam, lParam});
  constexpr UINT kSize = 0x0005;  // WM_SIZE
  if (message == kSize) {
    if (uik::ListCore* list = uik::ListOf(target))
      list->ListIface()->UpdateItemRect();
  }
  if (auto* control = dynamic_cast<uik::ControlNode*>(node))
    return control->Send(message, wParam, lParam);
  return 0;
}

}  // namespace UI
