// The host's UI publishers and the address book's sub-plug-in (Publishers.h).
#include "platform/hostui/Publishers.h"

#include <memory>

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

// Calling with parent A loads a panel, A again returns the same one, and B loads another. The call
// is recorded in each case.
UI::IObject* AddrbookPlugin::CreatePanel(UI::IObject* parent) {
  Records().Call("Addrbook.plugin", "CreatePanel");
  // A page made anew gives a new parent: the old panel went with the old page.
  if (panel_ && parent == parent_)
    return panel_;
  // Both are forgotten before loading, so a failed load leaves no stale pair and the next call
  // tries again.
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

// After this the next CreatePanel loads a new panel even for the same parent.
void AddrbookPlugin::DestroyPanel() {
  Records().Call("Addrbook.plugin", "DestroyPanel");
  Reset();
}

intptr_t AddrbookPlugin::Notify(int msg, intptr_t wparam, intptr_t lparam) {
  Records().Call("Addrbook.plugin", "Notify", msg, wparam, lparam);
  return 0;
}

// The plug-in is a static that outlives the UI side. Without this, a later run could be given a
// parent at the same address and get back a panel that no longer exists.
void AddrbookPlugin::Reset() {
  panel_ = nullptr;
  parent_ = nullptr;
}

IRolodeskPlugin* AddrbookPublisher::GetContactPlugin() {
  Records().Call("Addrbook", "GetContactPlugin");
  return &AddrbookContactPlugin();
}

// A null or empty address is ignored and leaves no record; others are recorded in UTF-8.
void BrowserPublisher::OpenUrl(const wchar_t* url) {
  if (url && *url)
    Records().Browser({"OpenUrl", kel::KelString(url).ToUTF8(), 0});
}

void BrowserPublisher::ShowBrowser(int mode) {
  Records().Browser({"ShowBrowser", std::string(), mode});
}

// The caller fills the object and gives it back through OpenWithArgs, which deletes it.
IBrowserOpenArgs* BrowserPublisher::CreateOpenArgs() {
  return new BrowserOpenArgs;
}

void BrowserPublisher::OpenWithArgs(IBrowserOpenArgs* args) {
  std::unique_ptr<IBrowserOpenArgs> owned(args);  // ours from here on, opened or not
  // Null, or arguments of another implementation, give null here: nothing is recorded, but the
  // object is still freed. `made` points into what `owned` holds, so it is good until the function
  // returns.
  auto* made = dynamic_cast<BrowserOpenArgs*>(args);
  if (made && !made->Url().empty())
    Records().Browser({"OpenWithArgs", made->Url(), 0});
}

// Handles one command and leaves the others to the base class. With a null `result` the call is
// recorded but answers false.
bool AVChatPublisher::ObjExecute(kel::KelCommandObjectV2* command, void* result) {
  CommandCheckAVHasOpen* check = CommandCheckAVHasOpen::As(command);
  if (!check)
    return KelUIPublisherV2::ObjExecute(command, result);
  Records().Call("AVChat", "CommandCheckAVHasOpen", check->flag);
  if (!result)
    return false;
  // `result` is untyped, so the caller must pass a CommandCheckAVHasOpenResult with this command;
  // status becomes 1 while callOpen is set, else 0.
  static_cast<CommandCheckAVHasOpenResult*>(result)->status = callOpen.load() ? 1 : 0;
  return true;
}

// Like the accessors below, builds its object on first use and returns that same one afterwards,
// so references and registered pointers stay valid until the process ends.
AppStorePublisher& AppStore() {
  static AppStorePublisher publisher;
  return publisher;
}

ThemePublisher& Theme() {
  static ThemePublisher publisher;
  return publisher;
}

BrowserPublisher& Browser() {
  static BrowserPublisher publisher;
  return publisher;
}

AVChatPublisher& AVChat() {
  static AVChatPublisher publisher;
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
