// The host's UI publishers "AppStore", "Theme" and "Addrbook", and the address book's
// sub-plug-in of the contacts tab. Each is a function-local static that records the
// calls it gets (Recorder.h); StartHostUi registers the publishers with the host and
// StopHostUi withdraws them.
//
// Threads: UI thread (queue 1) only, like every caller of these interfaces.
#pragma once

#include "mainwindow/public/IRolodeskPlugin.h"
#include "publishers/IAddrbookUI.h"
#include "publishers/IAppStoreUI.h"
#include "publishers/IThemeUI.h"

namespace kelhost {
namespace hostui {

// The layout of the address book's panel (set into the UI kernel by StartHostUi).
constexpr const wchar_t* kAddrbookPanelLayout = L"HostAddrbookPanel";

class AppStorePublisher : public IAppStoreUI {
 public:
  void OnLeftSideAppNotify() override;
  void ShowHomePage() override;
};

class ThemePublisher : public IThemeUI {
 public:
  DWORD GetPanelBackColor() override;
  BYTE GetTextureOpacity() override;
  void OnConfigPluginsLoaded() override;
};

// The host's address-book module as a contacts-tab sub-plug-in: its panel is a small
// layout loaded under the parent the tab gives.
class AddrbookPlugin : public IRolodeskPlugin {
 public:
  int GetId() override;
  const wchar_t* GetName() override;
  const wchar_t* GetIconName() override;
  UI::IObject* CreatePanel(UI::IObject* parent) override;
  // The panel goes with the page that holds it: the plug-in only forgets it.
  void DestroyPanel() override;
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override;
  // Forgets the panel without touching it (the UI side stops).
  void Reset();

 private:
  UI::IObject* parent_ = nullptr;
  UI::IObject* panel_ = nullptr;
};

class AddrbookPublisher : public IAddrbookUI {
 public:
  IRolodeskPlugin* GetContactPlugin() override;
};

AppStorePublisher& AppStore();
ThemePublisher& Theme();
AddrbookPublisher& Addrbook();
AddrbookPlugin& AddrbookContactPlugin();

}  // namespace hostui
}  // namespace kelhost
