// Widgetry's list control and its items, the notification codes lists send and the
// records that come with them.
//
// Threads: UI thread (queue 1) only; notifications are delivered synchronously on it.
// Ownership: a list owns its items. RemoveItem deletes the item; RemoveItemFromTree
// hands it to the caller, who must insert it into a list (InsertItem) or remove it
// with RemoveItem of the list it came from before the UI goes away. Callers borrow
// items and lists; images and bitmaps passed in stay the caller's (the kernel's).
// Info records passed to Add/Insert are copied (texts included) before the call returns.
//
// API calls never notify: selection, clicks, drags and drops are notified only when
// the user (or a test through the control header) does them.
#pragma once

#include <cstdint>

#include "kel_export.h"
#include "uikernel/UIApplication.h"
#include "uikernel/UIObject.h"
#include "win32/WinTypes.h"

namespace UI {

class IListCtrlBase;
class IListItemBase;

// The "after" value of InsertItem and MoveItem that means the first position (null
// means the last position).
inline IListItemBase* const UITVI_FIRST = reinterpret_cast<IListItemBase*>(uintptr_t{0xFFFF0001});

// Item flags.
constexpr int LISTITEM_FLAG_LEFTSIDE_PLUGIN = 0x094C8D4F;   // plug-in items of the side bar
constexpr int LISTITEM_FLAG_ROLODESK_CONTACT = 0x09F61211;  // contact items of the contacts list

class KEL_IFACE IListItemBase {
 public:
  virtual ~IListItemBase();
  virtual int64_t GetId() = 0;
  virtual int GetSortValue() = 0;
  virtual void SetSortValue(int value) = 0;
  virtual int GetItemFlag() = 0;
  // The item's own visibility flag (hidden items keep their place in the order).
  virtual void SetVisible(bool visible, bool redraw) = 0;
  virtual bool IsVisible() = 0;
  virtual bool IsSelected() = 0;
  virtual void ShowRedDot(bool show) = 0;
  virtual bool IsShowRedDot() = 0;
  virtual void SetForcePress(bool press, bool redraw) = 0;
  virtual bool IsForcePress() = 0;
  // Images by state (0 small normal, 1 small selected, 2 big normal, 3 big selected);
  // an item keeps one image per state, in either form.
  virtual void SetImage(int state, HBITMAP bitmap) = 0;
  virtual void SetImage(int state, IDUIImageBase* image) = 0;
  // The item's rectangle in its list's coordinates.
  virtual void GetParentRect(RECT* rect) = 0;
  // A rectangle in list coordinates converted to window coordinates.
  virtual void ItemRect2WindowRect(const RECT* in, RECT* out) = 0;
  // The list that holds the item; null for an item taken out of its list.
  virtual IListCtrlBase* GetIListCtrlBase() = 0;
  virtual IListItemBase* GetNextItem() = 0;
  virtual IListItemBase* GetPrevItem() = 0;
};

// Interface id of IListCtrlBase for IMessage::QueryInterface.
constexpr GUID IID_IListCtrlBase = {0xDACF2AFB,
                                    0x1527,
                                    0x433B,
                                    {0x8E, 0xA2, 0x01, 0xB8, 0x95, 0xC6, 0xE3, 0x9C}};

// A list control; an IObject of its layout. Items are kept in list order.
class KEL_IFACE IListCtrlBase : public IObject {
 public:
  static constexpr GUID IID = IID_IListCtrlBase;
  ~IListCtrlBase() override;

  // A new item at the end; info is the list kind's item record (may be null). Null
  // when the list cannot make it.
  virtual IListItemBase* Add(int64_t id, const void* info, int flags) = 0;
  // A new item after `after` (UITVI_FIRST: first; null: last).
  virtual IListItemBase* Insert(int64_t id, const void* info, IListItemBase* after, int flags) = 0;
  // Removes and deletes an item of this list; false when it is not one.
  virtual bool RemoveItem(IListItemBase* item, int flags) = 0;
  // Takes an item out of this list without deleting it (its selection is kept);
  // the caller owns it until it is inserted again.
  virtual bool RemoveItemFromTree(IListItemBase* item) = 0;
  // Inserts an item taken out with RemoveItemFromTree after `after` (UITVI_FIRST:
  // first; null: last). False when the item is still in a list.
  virtual bool InsertItem(IListItemBase* item, IListItemBase* after, int flags) = 0;
  // Moves an item of this list after `after` (UITVI_FIRST: first; null: last); parent
  // is null for a flat list. False when either item is not in this list.
  virtual bool MoveItem(IListItemBase* item,
                        IListItemBase* parent,
                        IListItemBase* after,
                        int flags) = 0;

  // The first item in list order with this id; null when none.
  virtual IListItemBase* Find(int64_t id) = 0;
  // Selects one item (the others lose their selection). Never notifies.
  virtual void SelectItem(IListItemBase* item, bool redraw, bool scrollIntoView) = 0;
  virtual void ClearSelectItem(bool redraw) = 0;
  virtual IListItemBase* GetFirstSelectItem() = 0;
  virtual int GetItemCount() = 0;
  virtual IListItemBase* GetFirstItem() = 0;
  virtual IListItemBase* GetLastItem() = 0;

  // Orders the items by sort value (stable).
  virtual void Sort() = 0;
  // Lays the items out again: visible items stacked from the top, each its item height.
  virtual void UpdateItemRect() = 0;
  virtual void InvalidateItem(IListItemBase* item) = 0;
  virtual void Refresh() = 0;
  // The height that shows every visible item.
  virtual int GetDesiredHeight() = 0;
  // Removes and deletes every item.
  virtual void RemoveAllItem() = 0;
};

// Notification codes of lists (UIMSG.code); the sender is the list.
constexpr UINT UI_LCN_SELCHANGED = 0x08C6E14E;  // wParam: old selection, lParam: new selection
constexpr UINT UI_LCN_CLICK = 0x08C6B9E0;       // wParam: the item
constexpr UINT UI_LCN_HOVERITEMCHANGED = 0x08C6B9E1;   // wParam: the hovered item
constexpr UINT UI_LCN_ITEM_DBLCLICK = 0x08D49DB7;      // wParam: the item
constexpr UINT UI_LCN_ITEM_NEEDPORTRAIT = 0x0950F79C;  // wParam: the item
// Side-bar lists.
constexpr UINT UI_LSN_ITEM_RBUTTONUP = 0x0A04439D;  // wParam: the item
constexpr UINT UI_LSN_ITEM_DBLCLICK = 0x0A04439E;   // wParam: the item
constexpr UINT UI_LCN_DRAGSTART = 0x09B7A801;       // wParam: the item, lParam: ListDragStartInfo*
constexpr UINT UI_LCN_DROP = 0x09B7A9D2;     // wParam: the receiving list, lParam: ListDropInfo*
constexpr UINT UI_LCN_DRAGEND = 0x09BADC51;  // wParam: the dragged item (may be null)

// Record of UI_LCN_DRAGSTART: set allow to 0 to refuse the drag.
struct ListDragStartInfo {
  int allow = 1;
};

// Record of UI_LCN_DROP. The list moves nothing itself: the receiver does the move and
// sets *result to 0 to refuse the drop.
struct ListDropInfo {
  int action = 0;  // 3: move
  int* result = nullptr;
  IListItemBase* target = nullptr;  // item dropped on; null for the empty area
  int after = 0;                    // non-zero: after the target, else before it
  int64_t draggedId = 0;
};

}  // namespace UI

using UI::IListCtrlBase;
using UI::IListItemBase;
