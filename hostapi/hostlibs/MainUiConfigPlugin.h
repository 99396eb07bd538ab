// The UI-configuration plug-ins of the theme library "Plugin\Theme\Theme.dll": each fills
// one page of the main window's UI configuration window ("界面设置"). The library hands
// them out by key through its export LoadMainUiConfigPlugin.
//
// Threads: UI thread (queue 1) only. Ownership: a plug-in is the library's; the caller
// takes a reference with AddRef and gives it back with Release, and never deletes it.
// Pages a plug-in creates are objects of the UI kernel inside the container it is given;
// the plug-in destroys them in DestroyPage. Texts answered stay valid while the plug-in
// lives; images (HBITMAP) stay the library's.
#pragma once

#include "uikernel/UIObject.h"
#include "win32/WinTypes.h"
#include "win32/WinUser.h"

namespace kel {

// Library path and keys of the two plug-ins, and the export that hands them out.
constexpr const wchar_t* kThemeLibraryPath = L"Plugin\\Theme\\Theme.dll";
constexpr const wchar_t* kImageThemeKey = L"ombrel@imagetheme";
constexpr const wchar_t* kColorThemeKey = L"ombrel@colortheme";
constexpr const char* kLoadMainUiConfigPluginExport = "LoadMainUiConfigPlugin";

// Notify codes: may the window close (an answer of 1 keeps it open), and the plug-in's
// list item was clicked.
constexpr int kUiConfigNotifyQueryClose = 0x091ACBC3;
constexpr int kUiConfigNotifyItemClicked = 0x09994D8B;

class IMainUiConfigPlugin {
 public:
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  virtual void ReservedSlot2() = 0;
  virtual int Notify(int msg, int wParam, int lParam) = 0;
  // The id of its list item.
  virtual int GetId() = 0;
  virtual void ReservedSlot5() = 0;
  // The text of its list item.
  virtual const wchar_t* GetTitle() = 0;
  // The caller's list of UI-configuration entries (opaque to the plug-in; it lives until
  // the caller's Release).
  virtual void SetPluginList(void* entryList) = 0;
  // The image of its list item in state 0 (normal), 1 (hovered) or 2 (selected).
  virtual HBITMAP GetImage(int state) = 0;
  // Its page inside `container`; null when none can be made.
  virtual UI::IObject* CreatePage(UI::IObject* container) = 0;
  virtual void DestroyPage(UI::IObject* page) = 0;
  // Its page is being shown; another page replaces it.
  virtual void OnActivate() = 0;
  virtual void OnDeactivate() = 0;

 protected:
  ~IMainUiConfigPlugin() = default;
};

}  // namespace kel

// The library's export (plain C calling convention): the plug-in of a key, null for an
// unknown key.
typedef kel::IMainUiConfigPlugin* (*PFN_LoadMainUiConfigPlugin)(const wchar_t* key);
