/*
 * Loads one layout as a virtual child window and keeps pointers to its root and its department
 * list. Load sets the two together and Unload clears them together.
 */
#include "orgbook/ui/COrgrosterPanel.h"

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "uikernel/UIApplication.h"

COrgrosterPanel::COrgrosterPanel() {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  framework = v2 ? v2->GetFrameworkV1() : nullptr;
  uiManager = framework ? framework->GetUIComponentManager() : nullptr;
}

COrgrosterPanel::~COrgrosterPanel() {
  Unload();
}

LRESULT COrgrosterPanel::ProcessUIMessage(UI::UIMSG* msg, int mapId) {
  return 0;
}

bool COrgrosterPanel::Load(UI::IObject* parent) {
  if (!parent)
    return false;
  UI::IUIApplication* app = GetUIApplication();
  if (!app)
    return false;
  Unload();
  root = app->LoadVirtualChildWnd(parent, kOrgrosterPanelLayout, nullptr);
  deptList = root ? root->FindDecendantUIObject(kOfficeDeptList) : nullptr;
  return root != nullptr;
}

bool COrgrosterPanel::Unload() {
  if (!root)
    return false;
  UI::IUIApplication* app = GetUIApplication();
  const bool unloaded = app && app->UnloadVirtualChildWnd(root);
  // Both pointers go even when the kernel refused or there was no application, so a second Unload,
  // such as the destructor's, returns false without touching the old root.
  root = nullptr;
  deptList = nullptr;
  return unloaded;
}
