// The host main window (MainWindow.h).
#include "platform/hostui/MainWindow.h"

#include "platform/hostui/Recorder.h"
#include "platform/hostui/Routers.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/win32/control/Win32Control.h"
#include "uikernel/UIApplication.h"
#include "widgetry/ListCtrl.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "win32/WinError.h"
#include "win32/WinUser.h"

namespace kelhost {
namespace hostui {
namespace {

// Names of the platform's objects in the host main-window layout.
constexpr const wchar_t* kMainPanelName = L"MainPanel";
constexpr const wchar_t* kContentRootName = L"ContentRoot";
constexpr const wchar_t* kSideBarListName = L"LeftSideAppPluginList";
constexpr const wchar_t* kLeftPaneName = L"PanelLeftPane";
constexpr const wchar_t* kRecentContactListName = L"RecentContactList";
constexpr const wchar_t* kUiConfigButtonName = L"BtnUiConfig";

// CreateWindowExW takes the outer size, so the caption and frame come out of these 1000 by 700
// pixels and the client area is smaller.
constexpr int kMainWindowWidth = 1000;
constexpr int kMainWindowHeight = 700;

// Turns kMainWindowCommandMessage into a record and answers 0; other messages get the default
// handling, except WM_CLOSE, which is swallowed.
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMainWindowCommandMessage) {
    MainWindowMessageRecord record;
    record.wParam = wParam;
    record.lParam = lParam;
    if (wParam == kMainWindowItemCommand) {
      // The word is the sender's: copy it now, keep no pointer.
      if (const intptr_t* word = reinterpret_cast<const intptr_t*>(lParam))
        record.word = *word;
      // For the item command lParam was the sender's pointer, which may dangle once the send
      // returns. The record carries the copied word instead of that address.
      record.lParam = 0;
    }
    Records().MainWindowMessage(record);
    return 0;
  }
  // The main window closes only when the host's UI side stops.
  if (message == WM_CLOSE)
    return 0;
  // WM_CLOSE must not get this far: the default handling would destroy the window, and the layout
  // objects handed out by BuildMainWindow would go with it.
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CardWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// A class that already exists counts as success, so the host can start again in one process; the
// earlier registration then stays in force, with the procedure it was given. GetLastError is read
// straight after the failing call, before anything can overwrite it.
bool RegisterClass(const wchar_t* name, WNDPROC procedure, std::string* error) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = procedure;
  windowClass.lpszClassName = name;
  if (RegisterClassExW(&windowClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
    return true;
  if (error)
    *error = "cannot register the window class " + kel::win32::Utf16ToUtf8(name);
  return false;
}

bool Fail(std::string* error, const std::string& text) {
  if (error)
    *error = text;
  return false;
}

}  // namespace

bool RegisterHostWindowClasses(std::string* error) {
  // The && stops at the first failure, so the error names the class that failed. A main class
  // registered before the card class fails stays registered, which a later call accepts.
  return RegisterClass(kMainWindowClass, &MainWindowProc, error) &&
         RegisterClass(kCardWindowClass, &CardWindowProc, error);
}

// `info` must not be null, while `error` may be. `info` is reset first and again after a failed
// lookup, so each false return leaves it in its default state.
bool BuildMainWindow(kel::MainPlatformUIInfo* info, std::string* error) {
  *info = kel::MainPlatformUIInfo();
  UI::IUIApplication* app = GetUIApplication();
  UI::IDUIRes* res = app ? app->GetDUIRes() : nullptr;
  if (!res)
    return Fail(error, "the UI kernel has no resources");
  HWND window = CreateWindowExW(0, kMainWindowClass, kHostMainWindowTitle,
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 100, 100, kMainWindowWidth,
                                kMainWindowHeight, nullptr, nullptr, nullptr, nullptr);
  if (!window)
    return Fail(error, "cannot create the host main window");
  UI::IObject* root = nullptr;
  // A load that reports success but gives no root is a failure too, since the lookups below go
  // through the root.
  if (!res->LoadWindowLayout(kHostMainWindowLayout, window, &root) || !root) {
    DestroyMainWindow(window);
    return Fail(error, "the host main-window layout \"" +
                           kel::win32::Utf16ToUtf8(kHostMainWindowLayout) + "\" does not load");
  }
  // Every object the platform is started with must be there: a layout that lacks one
  // is the host's fault, named here rather than found later as a silent null.
  const wchar_t* missing = nullptr;
  auto find = [&](const wchar_t* name) {
    UI::IObject* object = root->FindDecendantUIObject(name);
    // Only the first miss is kept, while the remaining lookups still run. With both "ContentRoot"
    // and "PanelLeftPane" absent, the message names "ContentRoot".
    if (!object && !missing)
      missing = name;
    return object;
  };
  info->mainWindow = window;
  info->mainPanel = find(kMainPanelName);
  info->contentRoot = find(kContentRootName);
  info->sideBarList =
      UI::QueryUIInterface<UI::IOfficeMainLeftSideAppPluginList>(find(kSideBarListName));
  info->leftPane = find(kLeftPaneName);
  info->recentContactList = UI::QueryUIInterface<IListCtrlBase>(find(kRecentContactListName));
  info->uiConfigButton = find(kUiConfigButtonName);
  // All names were found, but an object may still not offer the interface asked of it. That is
  // reported like a missing object, with the side bar list named first if both fail.
  if (!missing && (!info->sideBarList || !info->recentContactList))
    missing = !info->sideBarList ? kSideBarListName : kRecentContactListName;
  if (missing) {
    // Destroying the window ends the layout's objects, so the pointers already stored in `info`
    // are wiped as well.
    DestroyMainWindow(window);
    *info = kel::MainPlatformUIInfo();
    return Fail(error,
                "the host main-window layout lacks \"" + kel::win32::Utf16ToUtf8(missing) + "\"");
  }
  // The window was created without WS_VISIBLE and is shown only here, so a layout that fails to
  // load never appears on screen.
  ShowWindow(window, SW_SHOWNA);
  return true;
}

void DestroyMainWindow(HWND window) {
  if (window && IsWindow(window))
    DestroyWindow(window);
}

}  // namespace hostui
}  // namespace kelhost
