// The side bar's UI-message object: the notify target of the bar and of the More list.
// It turns selections, clicks, drags and drops in either list into the side-bar manager's
// work, and owns the More list window.
//
// Threads: UI thread (queue 1) only; the kernel notifies synchronously.
// Ownership: owned by the side-bar manager. The side-bar list is the host's, borrowed
// between Initialize and UnInitialize; the More list window is made on first need and
// destroyed by DestroyMoreListWindow (the platform's UnInitialize).
#pragma once

#include "uikernel/UIObject.h"
#include "widgetry/ListCtrl.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"

namespace sidedock {

class LeftSidePluginManager;
class LeftSideMorePluginDlg;

// Messages (2305) the side bar sends the main window, by wParam. With the right click,
// lParam is the address of a word holding the item (valid during the call).
constexpr UINT kMainWindowSideBarMessage = 2305;
constexpr WPARAM kSideBarItemSelected = 0x0919963C;
constexpr WPARAM kSideBarItemRightClicked = 0x0919963D;
constexpr WPARAM kSideBarChatDoubleClicked = 0x0919963E;

class LeftSidePluginMainUI : public UI::IMessage {
 public:
  explicit LeftSidePluginMainUI(LeftSidePluginManager* manager);
  ~LeftSidePluginMainUI() override;
  LeftSidePluginMainUI(const LeftSidePluginMainUI&) = delete;
  LeftSidePluginMainUI& operator=(const LeftSidePluginMainUI&) = delete;

  // UI::IMessage: notifications of the bar and the More list (answer 1); others are left
  // alone (answer 0).
  LRESULT ProcessUIMessage(UI::UIMSG* msg, int mapId) override;

  void SetSideBarList(UI::IOfficeMainLeftSideAppPluginList* list) { sideBarList_ = list; }
  UI::IOfficeMainLeftSideAppPluginList* SideBarList() const { return sideBarList_; }

  // The More list window, made (hidden) when it does not exist yet; null when it cannot
  // be made or no side bar is bound.
  LeftSideMorePluginDlg* EnsureMoreListWindow();
  LeftSideMorePluginDlg* MoreListWindow() const { return moreDlg_; }
  // The More list; null while its window does not exist.
  IListCtrlBase* MoreList() const;
  void DestroyMoreListWindow();

  // Shows the More list below the More entry (showing the entry first when hidden).
  void ShowMoreList();
  void HideMoreList();
  bool IsMoreListVisible() const;
  // Lays the bar's parent container out again.
  void ArrangeBarParent();

  // The bar's visible items, the chat entry not counted (the More entry counted).
  int BarPositionCount() const;
  // The bar's last visible plug-in item; null when none.
  IListItemBase* LastVisiblePluginItem() const;
  // The bar's chat entry or More entry.
  bool IsOwnEntry(IListItemBase* item) const;
  // Shows or hides the bar's More entry (made when missing).
  void SetMoreEntryVisible(bool visible, bool redraw);
  static int VisibleItemCount(IListCtrlBase* list);

 private:
  void OnSelectionChanged(IListItemBase* item);
  void OnClick(UI::IMessage* sender, IListItemBase* item);
  void OnDragStart(IListItemBase* item, UI::ListDragStartInfo* info);
  void OnDrop(IListCtrlBase* receiver, UI::ListDropInfo* info);
  void OnDragEnd();
  // Moves an item from one list to the other (the drop's action 3).
  void MoveBetweenLists(IListItemBase* item,
                        IListCtrlBase* from,
                        IListCtrlBase* to,
                        IListItemBase* after);

  LeftSidePluginManager* manager_;
  UI::IOfficeMainLeftSideAppPluginList* sideBarList_ = nullptr;
  LeftSideMorePluginDlg* moreDlg_ = nullptr;
};

}  // namespace sidedock
