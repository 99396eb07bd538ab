#include "mainwindow/kelwindow/CKelWindow.h"

#include <unordered_map>

#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "framework/KelFrameworkV2.h"
#include "uikernel/UIApplication.h"
#include "win32/WinModule.h"

namespace {

constexpr wchar_t kClassName[] = L"KelWindow";

// The windows of this library's objects: the object (null once it was deleted) and the
// procedure the window had before. UI thread only.
struct Routed {
  CKelWindow* object;
  WNDPROC previous;
};

using RouteMap = std::unordered_map<HWND, Routed>;

// The library's windows and their objects. The map exists only while a window does, so a
// library unloaded after its windows went leaves nothing behind, and a plain pointer
// never depends on the order in which statics are destroyed at unload.
RouteMap*& RouteHolder() {
  static RouteMap* routes = nullptr;
  return routes;
}

RouteMap& Routes() {
  RouteMap*& routes = RouteHolder();
  if (!routes)
    routes = new RouteMap;
  return *routes;
}

// The route of a window, or null when the library routes no such window.
Routed* FindRoute(HWND window) {
  RouteMap* routes = RouteHolder();
  if (!routes || !window)
    return nullptr;
  auto found = routes->find(window);
  return found == routes->end() ? nullptr : &found->second;
}

void ForgetRoute(HWND window) {
  RouteMap*& routes = RouteHolder();
  if (!routes)
    return;
  routes->erase(window);
  if (routes->empty()) {
    delete routes;
    routes = nullptr;
  }
}

// Registers the window class once per library; a class that another library registered
// under the same name is used as it is.
void RegisterPluginWindowClass() {
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &DefWindowProcW;
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(108));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);
}

// The UI kernel's application, found once the kernel library is loaded.
UI::IUIApplication* UiApplication() {
  static UI::IUIApplication* application = nullptr;
  if (application)
    return application;
  HMODULE kernel = GetModuleHandleW(L"KelUiKernel.dll");
  if (!kernel)
    return nullptr;
  auto entry = reinterpret_cast<PFN_GetUIApplication>(GetProcAddress(kernel, "GetUIApplication"));
  if (!entry)
    return nullptr;
  application = entry();
  return application;
}

// The host main window, when the framework chain gives one.
HWND HostMainWindow() {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  IKelFramework* v1 = v2 ? v2->GetFrameworkV1() : nullptr;
  IKelUIComponentManager* ui = v1 ? v1->GetUIComponentManager() : nullptr;
  return ui ? ui->GetMainWindow() : nullptr;
}

}  // namespace

CKelWindow::~CKelWindow() {
  Routed* route = FindRoute(hwnd_);
  if (route && route->object == this)
    route->object = nullptr;
}

UI::IObject* CKelWindow::FindControl(const wchar_t* name) {
  if (!name || !root_)
    return nullptr;
  return root_->FindDecendantUIObject(name);
}

LRESULT CKelWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE || (message == WM_KEYDOWN && wParam == VK_ESCAPE)) {
    Close();
    return 0;
  }
  switch (message) {
    case UI::UI_MSG_CLOSE_REQUEST:
      return OnCloseRequest(wParam, lParam);
    case UI::UI_MSG_NOTIFY:
      return OnUiNotify(wParam, lParam);
    case UI::UI_MSG_LAYOUT_LOADED:
      OnLayoutLoaded();
      return 0;
    default:
      return CallWindowProcW(previousProc_, hwnd_, message, wParam, lParam);
  }
}

LRESULT CKelWindow::OnUiNotify(WPARAM, LPARAM) {
  return 0;
}

LRESULT CKelWindow::OnCloseRequest(WPARAM wParam, LPARAM) {
  if (wParam != kCloseCode || closeRequests_ <= 0)
    return 0;
  if (hwnd_)
    DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  delete this;
  return 0;
}

void CKelWindow::OnLayoutLoaded() {}

bool CKelWindow::Create(const wchar_t* layout, const wchar_t* title, HWND parent) {
  return CreateEx(layout, title, parent, WS_POPUP, WS_EX_LEFT);
}

bool CKelWindow::CreateEx(const wchar_t* layout,
                          const wchar_t* title,
                          HWND parent,
                          DWORD style,
                          DWORD exStyle) {
  if (hwnd_)
    return false;
  RegisterPluginWindowClass();
  hwnd_ = CreateWindowExW(exStyle, kClassName, title ? title : L"", style, 0, 0, 20, 20, parent,
                          nullptr, nullptr, nullptr);
  if (!hwnd_)
    return false;

  // Route the window to this object; the procedure it replaces gets what the object
  // does not handle.
  Routes()[hwnd_] = Routed{this, &DefWindowProcW};
  const LONG_PTR previous =
      SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PluginWindowProc));
  if (!previous)
    return Abandon();
  previousProc_ = reinterpret_cast<WNDPROC>(previous);
  Routes()[hwnd_].previous = previousProc_;

  UI::IUIApplication* application = UiApplication();
  UI::IDUIRes* resources = application ? application->GetDUIRes() : nullptr;
  if (!resources)
    return Abandon();
  UI::IObject* root = nullptr;
  resources->LoadWindowLayout(layout, hwnd_, &root);
  if (!root)
    return Abandon();
  root_ = reinterpret_cast<UI::IObject*>(SendMessageW(hwnd_, UI::UI_MSG_GETROOTOBJECT, 0, 0));
  OnLayoutLoaded();
  return true;
}

bool CKelWindow::Abandon() {
  HWND window = hwnd_;
  DestroyWindow(window);
  ForgetRoute(window);
  hwnd_ = nullptr;
  root_ = nullptr;
  previousProc_ = &DefWindowProcW;
  return false;
}

void CKelWindow::CenterOnMonitor() {
  RECT client{};
  if (!hwnd_ || !GetClientRect(hwnd_, &client) || client.right - client.left <= 0 ||
      client.bottom - client.top <= 0)
    return;

  HMONITOR monitor = nullptr;
  if (HWND mainWindow = HostMainWindow()) {
    monitor = MonitorFromWindow(mainWindow, MONITOR_DEFAULTTOPRIMARY);
  } else {
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY);
  }

  RECT window{};
  GetWindowRect(hwnd_, &window);
  const LONG w = window.right - window.left;
  const LONG h = window.bottom - window.top;

  if (!monitor)
    monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  RECT work{};
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (monitor && GetMonitorInfoW(monitor, &info))
    work = info.rcWork;
  else
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);

  LONG x = (work.left + work.right) / 2 - w / 2;
  if (x + w > work.right)
    x = work.right - w;
  if (x < work.left)
    x = work.left;
  LONG y = (work.top + work.bottom) / 2 - h / 2;
  if (y + h > work.bottom)
    y = work.bottom - h;
  if (y < work.top)
    y = work.top;
  SetWindowPos(hwnd_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CKelWindow::Close() {
  ++closeRequests_;
  PostMessageW(hwnd_, UI::UI_MSG_CLOSE_REQUEST, kCloseCode, 0);
}

LRESULT CKelWindow::PluginWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const Routed* route = FindRoute(window);
  if (!route)
    return DefWindowProcW(window, message, wParam, lParam);
  const Routed routed = *route;
  if (message == WM_NCDESTROY)
    ForgetRoute(window);
  if (routed.object)
    return routed.object->HandleMessage(message, wParam, lParam);
  return CallWindowProcW(routed.previous, window, message, wParam, lParam);
}
