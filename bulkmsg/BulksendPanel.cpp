/*
 * Puts the host's mass-message view inside the plug-in's child window and relays commands to it.
 * Load creates the window, then finds or creates the view component and attaches its window to the
 * placeholder. Send looks the component up again for its command, while Unload drops the window
 * first and the component after it. The host's managers are fetched anew through the global
 * framework in these calls, so a missing host shows up as null.
 */
#include "bulkmsg/BulksendPanel.h"

#include <cstring>

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "uikernel/UIApplication.h"

namespace {

IKelFramework* CurrentFramework() {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  return v2 ? v2->GetFrameworkV1() : nullptr;
}

IKelUIComponentManager* CurrentComponentManager() {
  IKelFramework* framework = CurrentFramework();
  return framework ? framework->GetUIComponentManager() : nullptr;
}

}  // namespace

KelComponentKey BulksendViewKey() {
  KelComponentKey key;
  std::strncpy(key.name, kBulksendViewKey, sizeof(key.name) - 1);
  return key;
}

CBulksendPanel::CBulksendPanel() : framework_(CurrentFramework()) {
  if (framework_) {
    messageCenter_ = framework_->GetMessageCenter();
    componentManager_ = framework_->GetUIComponentManager();
  }
}

// Deleting the panel calls nothing of the host: its owner unloads it first while the
// host's UI runs (at library unload the host may be gone already).
CBulksendPanel::~CBulksendPanel() = default;

bool CBulksendPanel::Load(UI::IObject* parent) {
  UI::IUIApplication* app = GetUIApplication();
  if (!app || !parent)
    return false;
  // A true result promises the child window only: AttachView may still leave view_ null, and
  // ViewWindow then answers null.
  window_ = app->LoadVirtualChildWnd(parent, L"BulksendPluginDlg", this);
  if (!window_)
    return false;
  AttachView();
  return true;
}

void CBulksendPanel::AttachView() {
  IKelUIComponentManager* manager = CurrentComponentManager();
  if (!manager)
    return;
  const KelComponentKey key = BulksendViewKey();
  IBizUiRouter* router = nullptr;
  // An existing component is reused, and one is created only when the lookup fails or yields no
  // router.
  if (manager->FindComponent(kBulksendViewType, &key, &router) != 0 || !router) {
    router = nullptr;
    if (manager->CreateComponent(kBulksendViewType, &key, &router) != 0 || !router)
      return;
  }
  RouterCommand command;
  command.command = kBulksendGetView;
  // The view's address comes back as Execute's integer result, hence the cast.
  view_ = reinterpret_cast<IKelBulksendView*>(router->Execute(&command));
  UI::IWindowHost* placeholder = window_->FindDecendantOldControl(L"ChatDlgPlaceholder");
  if (placeholder && view_) {
    int reserved = 0;
    placeholder->Attach(view_->GetViewWindow(&reserved), 0);
    placeholder->Show();
  }
}

void CBulksendPanel::Unload() {
  if (!window_)
    return;
  if (UI::IUIApplication* app = GetUIApplication())
    app->UnloadVirtualChildWnd(window_);
  // Clearing both pointers makes a second Unload return at the top, so the component is not
  // released twice.
  window_ = nullptr;
  view_ = nullptr;
  IKelUIComponentManager* manager = CurrentComponentManager();
  if (!manager)
    return;
  const KelComponentKey key = BulksendViewKey();
  IBizUiRouter* router = nullptr;
  if (manager->FindComponent(kBulksendViewType, &key, &router) == 0 && router)
    manager->ReleaseComponent(kBulksendViewType, &key, router);
}

HWND CBulksendPanel::ViewWindow() {
  if (!view_)
    return nullptr;
  int reserved = 0;
  return view_->GetViewWindow(&reserved);
}

IBizUiRouter* CBulksendPanel::FindView() {
  IKelUIComponentManager* manager = CurrentComponentManager();
  if (!manager)
    return nullptr;
  const KelComponentKey key = BulksendViewKey();
  IBizUiRouter* router = nullptr;
  if (manager->FindComponent(kBulksendViewType, &key, &router) != 0)
    return nullptr;
  return router;
}

bool CBulksendPanel::Send(int command, void* payload) {
  IBizUiRouter* router = FindView();
  if (!router)
    return false;
  RouterCommand record;
  record.command = command;
  record.args[0] = reinterpret_cast<intptr_t>(payload);
  // Execute's own result is dropped; true means delivered, not that the command succeeded.
  router->Execute(&record);
  return true;
}
