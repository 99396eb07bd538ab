/*
 * Runs the popup list behind the side bar's More entry. CreateFor builds the window, binds its
 * list and gives that list the side bar's notification receiver, so both lists report to the same
 * place. While it is shown, PreTranslateMessage refines the base class's hiding rules for presses
 * on the side bar and for focus and activation changes. OnHide releases the More entry, which is
 * why Destroy hides before it deletes.
 */
#include "mainwindow/platform/LeftSideMorePluginDlg.h"

#include "framework/KelFrameworkV2.h"
#include "publishers/IThemeUI.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"

namespace sidedock {

LeftSideMorePluginDlg::LeftSideMorePluginDlg(UI::IOfficeMainLeftSideAppPluginList* sideBarList)
    : sideBarList_(sideBarList) {}

LeftSideMorePluginDlg* LeftSideMorePluginDlg::CreateFor(
    UI::IOfficeMainLeftSideAppPluginList* sideBarList,
    HWND mainWindow) {
  auto* dlg = new LeftSideMorePluginDlg(sideBarList);
  if (!dlg->Create(L"MainLeftSideMorePluginDlg", nullptr, mainWindow)) {
    // A window that failed to come up is gone already; the object is still ours.
    delete dlg;
    return nullptr;
  }
  if (!dlg->BindList()) {
    Destroy(dlg);
    return nullptr;
  }
  if (auto* windowBase = UI::QueryUIInterface<UI::IWindowBase>(dlg->GetRootObject()))
    windowBase->SetDroppable(true);
  dlg->MoreList()->SetNotify(sideBarList ? sideBarList->GetNotify() : nullptr, 0);
  return dlg;
}

void LeftSideMorePluginDlg::Destroy(LeftSideMorePluginDlg* dlg) {
  if (!dlg)
    return;
  // Hiding while the object is whole lets this class's OnHide run; the window then goes before the
  // object that serves it.
  dlg->Hide();
  if (HWND window = dlg->GetHWND())
    DestroyWindow(window);
  delete dlg;
}

LRESULT LeftSideMorePluginDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The popup never takes the activation, and losing the focus does not hide it: the
  // input hook decides when it goes.
  if (message == WM_KILLFOCUS)
    return 0;
  if (message == WM_MOUSEACTIVATE)
    return MA_NOACTIVATE;
  return CKelWindow::HandleMessage(message, wParam, lParam);
}

int LeftSideMorePluginDlg::PreTranslateMessage(HWND window,
                                               UINT message,
                                               WPARAM wParam,
                                               LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      if (window != GetHWND() && PointerOverSideBar()) {
        // A press on the side bar: its More entry's own click shows or hides the list.
        ++suspendHide_;
        int consumed = CKelPopupListWindow::PreTranslateMessage(window, message, wParam, lParam);
        --suspendHide_;
        return consumed;
      }
      break;
    case WM_KILLFOCUS:
      return 0;
    case WM_NCACTIVATE:
      // The main window (the popup's owner) lost the activation.
      if (wParam == 0 && window && window == GetParent(GetHWND())) {
        Hide();
        return 0;
      }
      break;
    default:
      break;
  }
  return CKelPopupListWindow::PreTranslateMessage(window, message, wParam, lParam);
}

void LeftSideMorePluginDlg::OnLayoutLoaded() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  // Without a theme publisher the panel keeps the look its layout gave it.
  auto* theme = framework ? dynamic_cast<IThemeUI*>(framework->GetUIPublisher("Theme")) : nullptr;
  if (!theme)
    return;
  auto* panel = UI::QueryUIInterface<UI::IPanel>(FindControl(L"Panel"));
  if (!panel)
    return;
  panel->SetShowBkgColor(true);
  panel->SetBkgColor(theme->GetPanelBackColor());
  panel->SetTextureAlpha(static_cast<BYTE>(theme->GetTextureOpacity()));
}

void LeftSideMorePluginDlg::OnHide() {
  if (!sideBarList_)
    return;
  if (IListItemBase* moreEntry = sideBarList_->GetMoreItem())
    moreEntry->SetForcePress(false, true);
}

bool LeftSideMorePluginDlg::PointerOverSideBar() {
  if (!sideBarList_)
    return false;
  HWND barWindow = sideBarList_->GetHWND();
  if (!barWindow)
    return false;
  RECT rect{};
  sideBarList_->GetRect(&rect, UI::UI_POS_WINDOW);
  // GetCursorPos uses screen coordinates, so the rectangle is converted as two points: 0, 0, 60,
  // 600 in a window whose client area starts at (100, 50) becomes 100, 50, 160, 650. PtInRect
  // leaves out the right and bottom edges, so x = 160 is outside.
  MapWindowPoints(barWindow, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  POINT cursor{};
  return GetCursorPos(&cursor) && PtInRect(&rect, cursor);
}

}  // namespace sidedock
