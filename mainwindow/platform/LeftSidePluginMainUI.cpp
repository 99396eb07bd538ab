/*
 * Receives the notifications of the bar and the More list and turns them into manager calls,
 * messages to the main window or moves of items. ProcessUIMessage checks the sender and picks a
 * handler by code. A drag passes through three of them: the start opens the More list, the drop
 * moves the item and has the manager renumber the sort values, and the end closes the More list
 * again if it is still empty. The bar must be bound before anything happens here, while the More
 * list window is made on demand, so its list can be null at most points.
 */
#include "mainwindow/platform/LeftSidePluginMainUI.h"

#include "framework/KelFrameworkV2.h"
#include "mainwindow/platform/LeftSideMorePluginDlg.h"
#include "mainwindow/platform/LeftSidePluginManager.h"
#include "mainwindow/platform/PlatformModule.h"
#include "publishers/IAppStoreUI.h"
#include "win32/WinUser.h"

namespace sidedock {

namespace {

// Ids of items that never leave their place: the chat and More entries, the contacts
// tab, the organisation tab and the app tab.
bool IsPinnedId(int64_t id) {
  return id == UI::LEFTSIDE_CHAT_ITEM_ID || id == UI::LEFTSIDE_MORE_ITEM_ID || id == -3 ||
         id == 0x095E3D0E || id == 0x09AA61D2;
}

// The visible item before `item` in its list; null when none.
IListItemBase* VisibleItemBefore(IListItemBase* item) {
  for (IListItemBase* prev = item ? item->GetPrevItem() : nullptr; prev;
       prev = prev->GetPrevItem()) {
    // Hidden items are stepped over, so a drop lands next to something the user can see.
    if (prev->IsVisible())
      return prev;
  }
  return nullptr;
}

// Where a dropped item goes: after the target when "after" is set, else after the
// visible item before it; the front when there is no such item or no target.
IListItemBase* DropPosition(IListItemBase* target, bool after) {
  // With visible A, hidden H and target B, a drop before B answers A, so the item lands between A
  // and H. The lists insert after a given item, which is why "before" has to be expressed this
  // way.
  if (target && after)
    return target;
  IListItemBase* before = VisibleItemBefore(target);
  return before ? before : UI::UITVI_FIRST;
}

}  // namespace

LeftSidePluginMainUI::LeftSidePluginMainUI(LeftSidePluginManager* manager) : manager_(manager) {}

LeftSidePluginMainUI::~LeftSidePluginMainUI() {
  DestroyMoreListWindow();
}

LRESULT LeftSidePluginMainUI::ProcessUIMessage(UI::UIMSG* msg, int /*mapId*/) {
  if (!msg || !sideBarList_)
    return 0;
  IListCtrlBase* moreList = MoreList();
  // Both sides are compared as UI::IMessage pointers, since a list's address can differ from that
  // of its IMessage base. Messages of other senders answer 0.
  if (msg->sender != static_cast<UI::IMessage*>(sideBarList_) &&
      (!moreList || msg->sender != static_cast<UI::IMessage*>(moreList)))
    return 0;
  // The meaning of wParam depends on the code: for clicks and drag starts it is the item, for a
  // drop it is the receiving list, and a selection change carries its item in lParam instead.
  auto* item = reinterpret_cast<IListItemBase*>(msg->wParam);
  switch (msg->code) {
    case UI::UI_LCN_SELCHANGED:
      OnSelectionChanged(reinterpret_cast<IListItemBase*>(msg->lParam));
      break;
    case UI::UI_LCN_CLICK:
      OnClick(msg->sender, item);
      break;
    case UI::UI_LSN_ITEM_DBLCLICK:
      if (item && item == sideBarList_->GetChatItem())
        SendMessageW(State().mainWindow, kMainWindowSideBarMessage, kSideBarChatDoubleClicked, 0);
      break;
    case UI::UI_LSN_ITEM_RBUTTONUP: {
      intptr_t word = reinterpret_cast<intptr_t>(item);
      // SendMessageW returns after the main window has handled the message, so the address of a
      // local is enough here.
      SendMessageW(State().mainWindow, kMainWindowSideBarMessage, kSideBarItemRightClicked,
                   reinterpret_cast<LPARAM>(&word));
      break;
    }
    case UI::UI_LCN_DRAGSTART:
      // Drags that begin in the More list need no preparation: the pinned check and the opening of
      // the popup apply to the bar.
      if (msg->sender == static_cast<UI::IMessage*>(sideBarList_))
        OnDragStart(item, reinterpret_cast<UI::ListDragStartInfo*>(msg->lParam));
      break;
    case UI::UI_LCN_DROP:
      OnDrop(reinterpret_cast<IListCtrlBase*>(msg->wParam),
             reinterpret_cast<UI::ListDropInfo*>(msg->lParam));
      break;
    case UI::UI_LCN_DRAGEND:
      OnDragEnd();
      break;
    default:
      break;
  }
  // Every code from the two lists answers 1, including those the switch ignores.
  return 1;
}

void LeftSidePluginMainUI::OnSelectionChanged(IListItemBase* item) {
  if (!item)
    return;
  // The chat entry has no plug-in entry behind it, so it takes its own path and the main window
  // gets no item-selected message.
  if (item == sideBarList_->GetChatItem()) {
    manager_->OnChatEntryClicked();
    return;
  }
  SendMessageW(State().mainWindow, kMainWindowSideBarMessage, kSideBarItemSelected, 0);
  manager_->OnPluginItemClicked(item);
}

void LeftSidePluginMainUI::OnClick(UI::IMessage* sender, IListItemBase* item) {
  if (!item)
    return;
  if (item == sideBarList_->GetMoreItem()) {
    // The forced-press state that ShowMoreList sets on the entry doubles as the open flag, which
    // makes the click a toggle.
    if (item->IsForcePress())
      HideMoreList();
    else
      ShowMoreList();
    return;
  }
  if (item == sideBarList_->GetChatItem()) {
    if (IsMoreListVisible())
      HideMoreList();
    return;
  }
  // A click on a bar item closes the popup; a click inside the More list leaves it open.
  if (sender == static_cast<UI::IMessage*>(sideBarList_) && IsMoreListVisible())
    HideMoreList();
  if (SideBarEntry* entry = manager_->EntryOfItem(item))
    entry->plugin->Notify(kel::kNotifyItemClicked, 0, 0);
}

void LeftSidePluginMainUI::OnDragStart(IListItemBase* item, UI::ListDragStartInfo* info) {
  if (!item || !info)
    return;
  if (IsPinnedId(item->GetId())) {
    info->allow = 0;
    return;
  }
  // The More list opens so that the item can be dropped there.
  ShowMoreList();
}

void LeftSidePluginMainUI::OnDrop(IListCtrlBase* receiver, UI::ListDropInfo* info) {
  if (!info || !receiver)
    return;
  // Refusing writes 0 to the drop's result. The plain returns below leave that result untouched.
  auto refuse = [info] {
    if (info->result)
      *info->result = 0;
  };
  IListItemBase* target = info->target;
  if (target) {
    const int64_t targetId = target->GetId();
    // Nothing may be dropped on either side of the chat entry or of item -3, nor before the More
    // entry. After the More entry is allowed.
    if (targetId == UI::LEFTSIDE_CHAT_ITEM_ID || targetId == -3 ||
        (targetId == UI::LEFTSIDE_MORE_ITEM_ID && !info->after)) {
      refuse();
      return;
    }
  }

  IListCtrlBase* bar = sideBarList_;
  IListCtrlBase* source = bar;
  IListItemBase* item = bar->Find(info->draggedId);
  // The drop names the item by id, so its source list is found by searching the bar first and the
  // More list second.
  if (!item) {
    EnsureMoreListWindow();
    source = MoreList();
    item = source ? source->Find(info->draggedId) : nullptr;
  }
  if (!item || item == target)
    return;
  // Only the two lists take part, the target must be the receiver's, and the bar's own
  // entries never move.
  IListCtrlBase* moreList = MoreList();
  if ((receiver != bar && receiver != moreList) || IsOwnEntry(item) ||
      (target && target->GetIListCtrlBase() != receiver))
    return;

  if (source != receiver) {
    // A bar with two items or fewer gives none away.
    if (source == bar && bar->GetItemCount() <= 2) {
      refuse();
      return;
    }
    // The bar is full at six positions, the More entry included. The exception is the last visible
    // More item: with five plug-ins and the More entry, moving it in hides the More entry and
    // leaves six plug-ins, still six positions.
    if (receiver == bar && VisibleItemCount(moreList) != 1 && BarPositionCount() >= 6) {
      refuse();
      return;
    }
    if (info->action != 3)
      return;
    MoveBetweenLists(item, source, receiver, DropPosition(target, info->after != 0));
    return;
  }

  // Within one list a drop needs a target; between lists a missing target means the front.
  if (!target || info->action != 3)
    return;
  const bool moved = receiver->MoveItem(item, nullptr, DropPosition(target, info->after != 0), 0);
  manager_->RenumberSortValues();
  if (moved) {
    receiver->UpdateItemRect();
    receiver->Refresh();
  }
}

void LeftSidePluginMainUI::MoveBetweenLists(IListItemBase* item,
                                            IListCtrlBase* from,
                                            IListCtrlBase* to,
                                            IListItemBase* after) {
  // Read while the item is still in its own list, because the selection has to be carried over to
  // the other one.
  const bool selected = item->IsSelected();
  // This detaches the item without destroying it, so the same object can be inserted in the other
  // list and the manager's borrowed pointer stays valid.
  if (!from->RemoveItemFromTree(item))
    return;
  if (selected)
    to->ClearSelectItem(false);
  if (!to->InsertItem(item, after, 0)) {
    // The item must not be left in no list: it goes back to the end of its own.
    from->InsertItem(item, nullptr, 0);
    return;
  }
  if (selected)
    to->SelectItem(item, false, true);
  // The More entry goes away together with the last visible item behind it, which gives its bar
  // position back.
  if (VisibleItemCount(MoreList()) == 0) {
    HideMoreList();
    SetMoreEntryVisible(false, true);
    sideBarList_->UpdateItemRect();
  }
  // Renumbering may itself create the More list window, so moreDlg_ is tested after it.
  manager_->RenumberSortValues();
  ArrangeBarParent();
  if (moreDlg_)
    moreDlg_->Fit();
}

void LeftSidePluginMainUI::OnDragEnd() {
  if (!moreDlg_)
    return;
  IListCtrlBase* moreList = MoreList();
  // OnDragStart opens the popup even when the list has nothing in it; if the drag ended without
  // filling it, the entry and the popup are hidden again.
  if (moreList && moreList->GetItemCount() == 0) {
    SetMoreEntryVisible(false, true);
    ArrangeBarParent();
    HideMoreList();
  }
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  if (auto* appStore =
          framework ? dynamic_cast<IAppStoreUI*>(framework->GetUIPublisher("AppStore")) : nullptr)
    appStore->OnLeftSideAppNotify();
}

LeftSideMorePluginDlg* LeftSidePluginMainUI::EnsureMoreListWindow() {
  // A failed creation leaves moreDlg_ null, so the next call tries again.
  if (!moreDlg_ && sideBarList_)
    moreDlg_ = LeftSideMorePluginDlg::CreateFor(sideBarList_, State().mainWindow);
  return moreDlg_;
}

IListCtrlBase* LeftSidePluginMainUI::MoreList() const {
  return moreDlg_ ? moreDlg_->MoreList() : nullptr;
}

void LeftSidePluginMainUI::DestroyMoreListWindow() {
  LeftSideMorePluginDlg* dlg = moreDlg_;
  // Cleared before the destruction, so that calls arriving meanwhile find no More list instead of
  // one being torn down.
  moreDlg_ = nullptr;
  LeftSideMorePluginDlg::Destroy(dlg);
}

void LeftSidePluginMainUI::ShowMoreList() {
  if (!sideBarList_ || !EnsureMoreListWindow())
    return;
  IListItemBase* moreEntry = sideBarList_->AddMoreItem(0);
  if (!moreEntry)
    return;
  // The entry must be visible and laid out before its rectangle is read below, or the popup would
  // be placed from an outdated position.
  if (!moreEntry->IsVisible()) {
    moreEntry->SetVisible(true, true);
    ArrangeBarParent();
  }
  RECT itemRect{};
  moreEntry->GetParentRect(&itemRect);
  RECT rect{};
  moreEntry->ItemRect2WindowRect(&itemRect, &rect);
  // The rectangle goes from the item's parent to the main window and then to the screen; a count
  // of 2 maps both corners of the RECT.
  MapWindowPoints(State().mainWindow, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  moreEntry->SetForcePress(true, true);
  // An entry whose screen rectangle ends at right 60, bottom 300 puts the popup at 50, 315.
  moreDlg_->ShowAt(rect.right - 10, rect.bottom + 15);
}

void LeftSidePluginMainUI::HideMoreList() {
  if (moreDlg_)
    moreDlg_->Hide();
}

bool LeftSidePluginMainUI::IsMoreListVisible() const {
  return moreDlg_ && moreDlg_->IsShown();
}

void LeftSidePluginMainUI::ArrangeBarParent() {
  if (!sideBarList_)
    return;
  if (auto* container = UI::QueryUIInterface<UI::IContainer>(sideBarList_->GetParentUIObject()))
    container->ArrageChild();
}

int LeftSidePluginMainUI::BarPositionCount() const {
  if (!sideBarList_)
    return 0;
  // With the chat entry, five plug-ins and the More entry visible, seven items are counted and the
  // answer is 6.
  int count = VisibleItemCount(sideBarList_);
  IListItemBase* chat = sideBarList_->GetChatItem();
  if (chat && chat->IsVisible())
    --count;
  return count;
}

IListItemBase* LeftSidePluginMainUI::LastVisiblePluginItem() const {
  if (!sideBarList_)
    return nullptr;
  for (IListItemBase* item = sideBarList_->GetLastItem(); item; item = item->GetPrevItem()) {
    // The flag test passes over the chat and More entries as well as items of another kind.
    if (item->GetItemFlag() == UI::LISTITEM_FLAG_LEFTSIDE_PLUGIN && item->IsVisible())
      return item;
  }
  return nullptr;
}

bool LeftSidePluginMainUI::IsOwnEntry(IListItemBase* item) const {
  return sideBarList_ && item &&
         (item == sideBarList_->GetChatItem() || item == sideBarList_->GetMoreItem());
}

void LeftSidePluginMainUI::SetMoreEntryVisible(bool visible, bool redraw) {
  if (!sideBarList_)
    return;
  // AddMoreItem serves as get-or-make here, so the entry need not exist beforehand.
  if (IListItemBase* moreEntry = sideBarList_->AddMoreItem(0))
    moreEntry->SetVisible(visible, redraw);
}

int LeftSidePluginMainUI::VisibleItemCount(IListCtrlBase* list) {
  int count = 0;
  for (IListItemBase* item = list ? list->GetFirstItem() : nullptr; item;
       item = item->GetNextItem()) {
    if (item->IsVisible())
      ++count;
  }
  return count;
}

}  // namespace sidedock
