// The host's UI publishers and the address book's sub-plug-in (Publishers.h).
#include "platform/hostui/Publishers.h"

#include "platform/hostui/Recorder.h"
#include "uikernel/UIApplication.h"

namespace kelhost {
namespace hostui {

void AppStorePublisher::OnLeftSideAppNotify() {
  Records().Call("AppStore", "OnLeftSideAppNotify");
}

void AppStorePublisher::ShowHomePage() {
  Records().Call("AppStore", "ShowHomePage");
}

DWORD ThemePublisher::GetPanelBackColor() {
  Records().Call("Theme", "GetPanelBackColor");
  return kThemePanelBackColor;
}

BYTE ThemePublisher::GetTextureOpacity() {
  Records().Call("Theme", "GetTextureOpacity");
  return kThemeTextureOpacity;
}

void ThemePublisher::OnConfigPluginsLoaded() {
  Records().Call("Theme", "OnConfigPluginsLoaded");
}

int AddrbookPlugin::GetId() {
  return kHostAddrbookId;
}

const wchar_t* AddrbookPlugin::GetName() {
  return kHostAddrbookName;
}

const wchar_t* AddrbookPlugin::GetIconName() {
  return L"";
}

UI::IObject* AddrbookPlugin::CreatePanel(UI::IObject* parent) {
  Records().Call("Addrbook.plugin", "CreatePanel");
  // A page made anew gives a new parent: the old panel went with the old page.
  if (panel_ && parent == parent_)
    return panel_;
  panel_ = nullptr;
  parent_ = nullptr;
  UI::IUIApplication* app = GetUIApplication();
  if (!parent || !app)
    return nullptr;
  panel_ = app->LoadVirtualChildWnd(parent, kAddrbookPanelLayout, nullptr);
  if (panel_)
    parent_ = parent;
  return panel_;
}

void AddrbookPlugin::DestroyPanel() {
  Records().Call("Addrbook.plugin", "DestroyPanel");
  Reset();
}

intptr_t AddrbookPlugin::Notify(int msg, intptr_t wparam, intptr_t lparam) {
  Records().Call("Addrbook.plugin", "Notify", msg, wparam, lparam);
  return 0;
}

void AddrbookPlugin::Reset() {
  panel_ = nullptr;
  parent_ = nullptr;
}

IRolodeskPlugin* AddrbookPublisher::GetContactPlugin() {
  Records().Call("Addrbook", "GetContactPlugin");
  return &AddrbookContactPlugin();
}

AppStorePublisher& AppStore() {
  static AppStorePublisher publisher;
  return publisher;
}

ThemePublisher& Theme() {
  static ThemePublisher publisher;
  return publisher;
}

AddrbookPublisher& Addrbook() {
  static AddrbookPublisher publisher;
  return publisher;
}

AddrbookPlugin& AddrbookContactPlugin() {
  static AddrbookPlugin plugin;
  return plugin;
}

}  // namespace hostui
}  // namespace kelhost
