// The step that opens the UI configuration window: the platform loads the theme
// library's two UI-configuration plug-ins, a click on the main window's button opens the
// window on the image-theme page, the colour-theme page is asked for by key, and the
// window closes when it loses the focus.
#include <cstdio>
#include <string>
#include <vector>

#include "Session.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "platform/winuser/control/WinUserControl.h"
#include "toolkit/TextConv.h"
#include "uikernel/UIObject.h"
#include "widgetry/ListCtrl.h"

namespace hostmain {

namespace {

std::string Utf8(const std::wstring& text) {
  return WideToUtf8(text.c_str());
}

// The configuration window (the one titled "界面设置"), null while none exists.
HWND ConfigWindow() {
  // The title is the only thing matched, so the first listed window bearing it is taken.
  for (const kelhost::WindowInfo& info : kelhost::ListWindows()) {
    if (info.title == L"界面设置")
      return info.window;
  }
  return nullptr;
}

// Looks the window up anew on each call, so no pointer is kept from before it closed. Null when
// the window or the named object is missing.
UI::IObject* InConfigWindow(const wchar_t* name) {
  HWND window = ConfigWindow();
  UI::IObject* root = window ? kelui::WindowRoot(window) : nullptr;
  return root ? kelui::FindObject(root, name) : nullptr;
}

// The window's plug-in list and its pages, the shown ones marked.
void PrintWindow() {
  HWND window = ConfigWindow();
  kelhost::WindowInfo info;
  if (!window || !kelhost::ReadWindow(window, &info)) {
    printf("  no configuration window\n");
    return;
  }
  // Size is derived from the edges: a rect of 100,50 - 740,530 prints as "640 x 480 at 100, 50".
  printf("  window \"%s\" %ld x %ld at %ld, %ld%s\n", Utf8(info.title).c_str(),
         static_cast<long>(info.rect.right - info.rect.left),
         static_cast<long>(info.rect.bottom - info.rect.top), static_cast<long>(info.rect.left),
         static_cast<long>(info.rect.top), info.visible ? "" : " (hidden)");
  auto* list = UI::QueryUIInterface<IListCtrlBase>(InConfigWindow(L"PluginList"));
  // Without a list the loop gets an empty vector and prints no plug-in lines.
  for (IListItemBase* item : list ? kelui::Items(list) : std::vector<IListItemBase*>()) {
    kelui::ItemInfo itemInfo;
    if (kelui::ReadItem(item, &itemInfo))
      printf("    plug-in 0x%08llX \"%s\"%s\n", static_cast<unsigned long long>(itemInfo.id),
             Utf8(itemInfo.title).c_str(), itemInfo.selected ? " (selected)" : "");
  }
  for (UI::IObject* page : kelui::Children(InConfigWindow(L"PanelContent"))) {
    kelui::ObjectInfo pageInfo;
    if (kelui::ReadObject(page, &pageInfo))
      printf("    page %s%s\n", Utf8(pageInfo.id).c_str(), pageInfo.visible ? " (shown)" : "");
  }
}

// False also when the window or the page does not exist or cannot be read, so a missing page fails
// the step just as a hidden one does.
bool Shown(const wchar_t* page) {
  kelui::ObjectInfo info;
  UI::IObject* object = InConfigWindow(page);
  return object && kelui::ReadObject(object, &info) && info.visible;
}

}  // namespace

bool UiConfigurationWindow(Session& s) {
  auto* platform = dynamic_cast<kel::IMainPlatformUI*>(s.framework->GetUIPublisher("MainPlatform"));
  if (!platform || !kelhost::IsHostUiRunning()) {
    printf("  the platform (\"MainPlatform\") or the host's main window is missing\n");
    return false;
  }
  // The lambdas below hold this by reference, so it has to outlive them. It also supplies the
  // button to click and the main window that later takes the focus.
  const kel::MainPlatformUIInfo info = kelhost::HostMainPlatformInfo();
  kelhost::RunOnQueue(1, [&] { platform->Initialize(&info); });

  kelhost::RunOnQueue(1, [&] { kelui::Click(info.uiConfigButton); });
  kelhost::WaitIdle();
  printf("  the UI-configuration button clicked:\n");
  PrintWindow();
  // Has to be read before the next request, which switches the window to the other page.
  const bool imageFirst = Shown(L"ThemeImagePage");

  kelhost::RunOnQueue(1, [&] { platform->ShowUiConfigPage(L"ombrel@colortheme"); });
  kelhost::WaitIdle();
  printf("  the colour theme asked for by key:\n");
  PrintWindow();
  const bool colorByKey = Shown(L"ThemeColorPage");

  // The change is posted, so the window's absence is checked only after the wait.
  kelhost::PostFocusChange(info.mainWindow);
  kelhost::WaitIdle();
  const bool closed = ConfigWindow() == nullptr;
  kelui::ObjectInfo button;
  // A button that cannot be read counts as not released, and is printed as "still pressed".
  const bool released = kelui::ReadObject(info.uiConfigButton, &button) && !button.forcePress;
  printf("  the focus left it: %s, button %s\n", closed ? "closed" : "still open",
         released ? "released" : "still pressed");
  // Reached whatever the checks above found, since nothing returns early once the platform is
  // initialized; the results are combined only afterwards.
  kelhost::RunOnQueue(1, [&] { platform->UnInitialize(); });
  return imageFirst && colorByKey && closed && released;
}

}  // namespace hostmain
