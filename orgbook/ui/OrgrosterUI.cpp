#include "orgbook/ui/OrgrosterUI.h"

#include "mainwindow/public/IMainPlatformUI.h"
#include "orgbook/ui/COrgrosterPanel.h"
#include "orgbook/ui/OrgrosterPlugins.h"
#include "toolkit/HostPublishers.h"
#include "uikernel/UIObject.h"

COrgrosterUI* COrgrosterUI::Instance() {
  static COrgrosterUI instance;
  return &instance;
}

COrgrosterUI::COrgrosterUI() = default;
COrgrosterUI::~COrgrosterUI() = default;

void COrgrosterUI::Initialize(void* arg) {
  auto* platform = FindUIPublisher<kel::IMainPlatformUI>("MainPlatform");
  if (!platform)
    return;
  kel::IMainContentPluginManager* manager = platform->GetContentPluginManager();
  if (!manager)
    return;
  // The platform adds the side-bar entry itself: the plug-in's placement is the side bar.
  manager->RegisterPlugin(RcsEnterpriseAddressPlugin::Instance());
  UI::IObject* root = GetPage(manager->GetDirectUiContainer());
  // The platform shows the page when the entry is selected.
  if (root)
    root->SetVisible(false, false);
}

UI::IObject* COrgrosterUI::GetPage(UI::IObject* parent) {
  if (!panel) {
    panel = std::make_unique<COrgrosterPanel>();
    panel->Load(parent);
  }
  return panel->GetRoot();
}

void COrgrosterUI::DestroyPage() {
  if (!panel)
    return;
  panel->Unload();
  panel.reset();
}
