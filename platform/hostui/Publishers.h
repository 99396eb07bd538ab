// The host's UI publishers "AppStore", "Theme", "Addrbook", "Browser" and "AVChat", and
// the address book's sub-plug-in of the contacts tab. Each is a function-local static that records
// the calls it gets (Recorder.h); StartHostUi registers the publishers with the host and StopHostUi
// withdraws them.
//
// Threads: UI thread (queue 1) only, like every caller of these interfaces.
#pragma once

#include <atomic>
#include <string>
#include "mainwindow/public/IRolodeskPlugin.h"

#include "publishers/IAVChatUI.h"
#include "publishers/IAddrbookUI.h"
#include "publishers/IAppStoreUI.h"
#include "publishers/IBrowserUI.h"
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

// The host's browser window: it records what it was asked to open (no page loads).
class BrowserPublisher : public IBrowserUI {
 public:
  void OpenUrl(const wchar_t* url) override;
  void ShowBrowser(int mode) override;
  IBrowserOpenArgs* CreateOpenArgs() override;
  void OpenWithArgs(IBrowserOpenArgs* args) override;
};

class BrowserOpenArgs : public IBrowserOpenArgs {
 public:
  void SetUrl(const char* url) override { url_ = url ? url : ""; }
  const std::string& Url() const { return url_; }

 private:
  std::string url_;
};

// The audio/video module: answers CommandCheckAVHasOpen from a switch tests set.
class AVChatPublisher : public kel::KelUIPublisherV2 {
 public:
  bool ObjExecute(kel::KelCommandObjectV2* command, void* result) override;
  std::atomic<bool> callOpen{false};
};

AppStorePublisher& AppStore();
BrowserPublisher& Browser();
AVChatPublisher& AVChat();
ThemePublisher& Theme();
AddrbookPublisher& Addrbook();
AddrbookPlugin& AddrbookContactPlugin();

}  // namespace hostui
}  // namespace kelhost
