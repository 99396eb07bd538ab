// The UI configuration window ("界面设置") the main window's UI-configuration button
// opens: the UI-configuration plug-ins of the theme library listed on the left, the
// selected plug-in's page on the right.
//
// The module keeps the entry list (one UiConfigEntry per plug-in, in load order), the
// current plug-in and the button's notify target UiConfigPluginUI, all module-level
// statics. The platform's Initialize loads the plug-ins (UiConfigInitialize), its
// UnInitialize lets them go (UiConfigUnInitialize); libraries loaded stay loaded.
//
// Threads: UI thread (queue 1) only. Ownership: the button is the host's, borrowed from
// Initialize to UnInitialize. Plug-ins are the theme library's: the module holds one
// reference each (AddRef at loading, Release at UnInitialize). Pages are the plug-ins'
// and live as long as the window. The window owns itself once created (CKelWindow); the
// module forgets it when it is destroyed.
#pragma once

#include <string>
#include <vector>

#include "hostlibs/MainUiConfigPlugin.h"
#include "mainwindow/kelwindow/CKelWindow.h"
#include "uikernel/UIObject.h"
#include "widgetry/ListCtrl.h"
#include "win32/WinUser.h"

namespace sidedock {

// One UI-configuration plug-in.
struct UiConfigEntry {
  IListItemBase* item = nullptr;               // its item in the window's list
  UI::IObject* page = nullptr;                 // its page, null until created
  kel::IMainUiConfigPlugin* plugin = nullptr;  // null until loaded
  HMODULE module = nullptr;                    // the library it came from
  std::wstring key;
  std::wstring path;  // the library's path, relative to the program's folder or absolute
};

// The longest library path (in characters) that is loaded.
constexpr size_t kUiConfigMaxPath = 258;
// Statistics event of a click on the button.
constexpr int kUiConfigClickEvent = 0x0F01000B;
// The window's layout and title.
constexpr const wchar_t* kUiConfigLayout = L"MainUIConfigDlg";
constexpr const wchar_t* kUiConfigTitle = L"界面设置";

// The window.
class UiConfigWnd : public CKelWindow {
 public:
  // Kill-focus closes the window unless a plug-in objects; destroying it destroys the
  // pages and releases the button.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Selections and clicks in "PluginList".
  LRESULT OnUiNotify(WPARAM wParam, LPARAM lParam) override;

  IListCtrlBase* pluginList = nullptr;  // "PluginList", null when the layout has none
  UI::IObject* panelContent = nullptr;  // "PanelContent", the pages' container
};

// The button's notify target.
class UiConfigPluginUI : public UI::IMessage {
 public:
  // A click of the button (2304, code 0) opens the window on the first entry.
  LRESULT ProcessUIMessage(UI::UIMSG* msg, int mapId) override;

  UI::IObject* button = nullptr;
  UiConfigWnd* window = nullptr;  // null while no window exists
};

// Loads the plug-ins and makes `button` (may be null) open the window; then tells the
// "Theme" publisher when it exists.
void UiConfigInitialize(UI::IObject* button);
// Destroys an open window, releases and forgets every plug-in, and lets the button go.
void UiConfigUnInitialize();
// Opens the window on the entry of `key` (the first entry when none matches or key is
// null); nothing when no plug-in is loaded.
void UiConfigShowPage(const wchar_t* key);

// What the module keeps (for tests).
std::vector<UiConfigEntry>& UiConfigEntries();
UiConfigPluginUI& UiConfigTarget();
kel::IMainUiConfigPlugin* UiConfigCurrentPlugin();

}  // namespace sidedock
