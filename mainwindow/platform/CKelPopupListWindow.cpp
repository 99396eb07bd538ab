/*
 * Sizes a popup window to its list, shows it near a point and takes it away when the user turns
 * elsewhere. BindList has to succeed first, since it supplies the list pointer and the margins
 * that Fit works with. ShowAt fits, places and shows the window, then puts the object into the
 * input hook, which feeds PreTranslateMessage; that either hides the popup or forwards keys and
 * wheel turns to the list. Hide takes the object out of the hook before the window disappears.
 */
#include "mainwindow/platform/CKelPopupListWindow.h"

#include <algorithm>

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"

namespace {

IKelInputHook* HostInputHook() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
  IKelUIComponentManager* manager = v1 ? v1->GetUIComponentManager() : nullptr;
  return manager ? manager->GetInputHook() : nullptr;
}

bool IsListKey(WPARAM key) {
  switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
      return true;
    default:
      return false;
  }
}

}  // namespace

CKelPopupListWindow::CKelPopupListWindow() = default;

CKelPopupListWindow::~CKelPopupListWindow() {
  // A derived class's part is already gone here, so Hide reaches this class's empty OnHide. A
  // subclass that relies on its own OnHide needs a Hide before deletion, as
  // LeftSideMorePluginDlg::Destroy does.
  Hide();
  // Hiding may be suspended or the window gone; the filter must leave the hook anyway.
  RemoveFilter();
}

bool CKelPopupListWindow::BindList() {
  HWND window = GetHWND();
  IObject* object = FindControl(L"ListCtrl");
  list_ = UI::QueryUIInterface<IListCtrlBase>(object);
  if (!list_ || !window)
    return false;
  RECT listRect{};
  list_->GetRect(&listRect, UI::UI_POS_WINDOW);
  RECT client{};
  GetClientRect(window, &client);
  // A list spanning 4 to 196 in a client area 200 wide gives left and right margins of 4. Fit uses
  // the top and bottom ones.
  margins_.left = listRect.left - client.left;
  margins_.top = listRect.top - client.top;
  margins_.right = client.right - listRect.right;
  margins_.bottom = client.bottom - listRect.bottom;
  if (auto* windowBase = UI::QueryUIInterface<UI::IWindowBase>(GetRootObject()))
    windowBase->SetFocusObject(list_);
  return true;
}

void CKelPopupListWindow::Fit() {
  HWND window = GetHWND();
  if (!window || !list_)
    return;
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = list_->GetDesiredHeight() + margins_.top + margins_.bottom;
  if (height != rect.bottom - rect.top) {
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // The window keeps its size, so no WM_SIZE reaches the list from the window: it gets
  // one of its own, with its current size, and redraws.
  RECT listRect{};
  list_->GetRect(&listRect, UI::UI_POS_WINDOW);
  // WM_SIZE carries the height in the high word and the width in the low word: 200 wide by 300
  // high gives 0x012C00C8.
  const LPARAM size = static_cast<LPARAM>(((listRect.bottom - listRect.top) & 0xFFFF) << 16 |
                                          ((listRect.right - listRect.left) & 0xFFFF));
  UI::UISendMessage(list_, WM_SIZE, 0, size);
  list_->Refresh();
}

void CKelPopupListWindow::ShowAt(int x, int y) {
  HWND window = GetHWND();
  if (!window || IsWindowVisible(window))
    return;
  // Fitting comes before placing because the top edge is computed from the final height.
  Fit();
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;

  RECT work{};
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
  if (monitor && GetMonitorInfoW(monitor, &info))
    work = info.rcWork;
  else
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);

  // With a work area of 1920 by 1040 from the origin and a popup of 200 by 400, the point (1900,
  // 300) gives left 1900, pulled back to 1720 as 2100 passes the right edge, and top -100, raised
  // to 0.
  int left = std::max<int>(x, work.left);
  if (left + width > work.right)
    left = work.right - width;
  int top = std::max<int>(y - height, work.top);
  if (top + height > work.bottom)
    top = work.bottom - height;

  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  AddFilter();
}

void CKelPopupListWindow::Hide() {
  HWND window = GetHWND();
  if (!window || suspendHide_ != 0 || hideNesting_ != 0)
    return;
  // Hiding a focused window sends WM_KILLFOCUS at once, and HandleMessage answers that with Hide;
  // the counter turns the nested call into nothing, so OnHide runs once. Visibility is not tested,
  // so OnHide also runs for a popup that was not showing.
  ++hideNesting_;
  RemoveFilter();
  ShowWindow(window, SW_HIDE);
  OnHide();
  --hideNesting_;
}

bool CKelPopupListWindow::IsShown() {
  HWND window = GetHWND();
  return window && IsWindowVisible(window);
}

LRESULT CKelPopupListWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KILLFOCUS)
    Hide();
  return CKelWindow::HandleMessage(message, wParam, lParam);
}

int CKelPopupListWindow::PreTranslateMessage(HWND window,
                                             UINT message,
                                             WPARAM wParam,
                                             LPARAM lParam) {
  HWND own = GetHWND();
  if (!own)
    return 0;
  if (window == own) {
    // The popup's own window: taking the focus gives it to the list when nothing of the
    // layout holds it.
    if (message == WM_SETFOCUS && list_ && list_->IsVisible()) {
      auto* windowBase = UI::QueryUIInterface<UI::IWindowBase>(GetRootObject());
      if (windowBase && !windowBase->GetFocusObject())
        windowBase->SetFocusObject(list_);
    }
    return 0;
  }
  switch (message) {
    case WM_KILLFOCUS:
      // For WM_KILLFOCUS, wParam is the window gaining the focus, so moving into the popup keeps
      // it open.
      if (reinterpret_cast<HWND>(wParam) != own)
        Hide();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      Hide();
      return 0;
    case WM_PARENTNOTIFY:
      if (LOWORD(wParam) == WM_LBUTTONDOWN || LOWORD(wParam) == WM_RBUTTONDOWN)
        Hide();
      return 0;
    case WM_KEYDOWN:
      if (IsListKey(wParam)) {
        SendToList(message, wParam, lParam);
        return 1;
      }
      if (wParam == VK_ESCAPE) {
        Hide();
        return 1;
      }
      return 0;
    case WM_MOUSEWHEEL:
      SendToList(message, wParam, lParam);
      return 1;
    default:
      return 0;
  }
}

void CKelPopupListWindow::SendToList(UINT message, WPARAM wParam, LPARAM lParam) {
  if (list_)
    UI::UISendMessage(list_, message, wParam, lParam);
}

void CKelPopupListWindow::AddFilter() {
  if (hook_)
    return;
  IKelInputHook* hook = HostInputHook();
  // The hook is remembered after a successful AddListener alone, so RemoveFilter undoes just what
  // was done.
  if (hook && hook->AddListener(0, this))
    hook_ = hook;
}

void CKelPopupListWindow::RemoveFilter() {
  if (!hook_)
    return;
  hook_->RemoveListener(0, this);
  hook_ = nullptr;
}
