/*
 * Registers the content plug-in and builds the panel in one step, Initialize, which does neither
 * when the platform or its plug-in manager is missing.
 */
#include "COrgdeskUI.h"

#include "COrgdesk_MainPanel.h"
#include "OrgdeskModule.h"
#include "OrgdeskPlugins.h"
#include "mainwindow/public/IMainPlatformUI.h"

namespace orgdesk {

COrgdeskUI* COrgdeskUI::Instance() {
  static COrgdeskUI instance;
  return &instance;
}

COrgdeskUI::COrgdeskUI() = default;
COrgdeskUI::~COrgdeskUI() = default;

void COrgdeskUI::Initialize() {
  auto* platform = FindUIPublisher<kel::IMainPlatformUI>("MainPlatform");
  if (!platform)
    return;
  kel::IMainContentPluginManager* manager = platform->GetContentPluginManager();
  if (!manager)
    return;
  manager->RegisterPlugin(OrgdeskMainContentPlugin::Instance());
  CreatePanel(manager->GetDirectUiContainer());
}

bool COrgdeskUI::ReloadPage() {
  if (panel_)
    panel_->Reload();
  // True even when there is no panel to reload.
  return true;
}

UI::IObject* COrgdeskUI::CreatePanel(UI::IObject* parent) {
  if (!panel_) {
    panel_ = std::make_unique<COrgdesk_MainPanel>();
    // The result is ignored: after a failed load later calls find panel_ set and return its null
    // root without another try.
    panel_->Create(parent);
  }
  return panel_->GetRoot();
}

void COrgdeskUI::DestroyPanel() {
  ForgetHostData();
  if (!panel_)
    return;
  panel_->Destroy();
  panel_.reset();
}

}  // namespace orgdesk
