// The side bar's More list: the popup list window opened from the bar's More entry,
// holding the entries the bar has no room for. Its list notifies the same target as the
// bar (the side-bar manager's UI-message object), so clicks, drags and drops in it are
// handled there.
//
// Threads: UI thread (queue 1) only. Ownership: the side-bar manager's UI-message object
// makes it on first need (CreateFor) and destroys it at the platform's UnInitialize
// (Destroy); the side-bar list is the host's, borrowed.
#pragma once

#include "mainwindow/platform/CKelPopupListWindow.h"

namespace UI {
class IOfficeMainLeftSideAppPluginList;
}

namespace sidedock {

class LeftSideMorePluginDlg : public CKelPopupListWindow {
 public:
  explicit LeftSideMorePluginDlg(UI::IOfficeMainLeftSideAppPluginList* sideBarList);

  // Makes the More list window of the bar, hidden, with the main window as its parent.
  // Null when the window or its list cannot be made (nothing is left behind then).
  static LeftSideMorePluginDlg* CreateFor(UI::IOfficeMainLeftSideAppPluginList* sideBarList,
                                          HWND mainWindow);
  // Hides the popup, destroys its window and deletes the object.
  static void Destroy(LeftSideMorePluginDlg* dlg);

  // The More list (the layout's "ListCtrl"); null before it is bound.
  IListCtrlBase* MoreList() const { return List(); }

  int PreTranslateMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnLayoutLoaded() override;
  void OnHide() override;

 private:
  // True while the pointer is over the side-bar list.
  bool PointerOverSideBar();

  UI::IOfficeMainLeftSideAppPluginList* sideBarList_;
};

}  // namespace sidedock
