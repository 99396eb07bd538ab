/*
 * Connects the main-window platform to the address book's page. Two plug-in objects, made together
 * in one function-local static, hand each other out. The content plug-in passes the making and
 * ending of the page on to COrgrosterUI, and the side-bar plug-in looks its images up by name at
 * each request.
 */
#include "orgbook/ui/OrgrosterPlugins.h"

#include "orgbook/ui/OrgrosterUI.h"
#include "uikernel/UIApplication.h"

namespace {

struct OrgrosterPlugins {
  RcsEnterpriseAddressPlugin content;
  RcsEnterpriseAddressLeftSidePlugin leftSide;
};

// Both objects are made on the first call, whichever Instance() comes first, and their addresses
// stay the same from then on.
OrgrosterPlugins& Plugins() {
  static OrgrosterPlugins plugins;
  return plugins;
}

UI::IDUIImageBase* LoadImageByName(const wchar_t* name) {
  UI::IUIApplication* app = GetUIApplication();
  UI::IDUIRes* res = app ? app->GetDUIRes() : nullptr;
  return res ? res->GetImageRes(name, UI::UI_RES_IMAGE) : nullptr;
}

}  // namespace

RcsEnterpriseAddressLeftSidePlugin* RcsEnterpriseAddressLeftSidePlugin::Instance() {
  return &Plugins().leftSide;
}

kel::IMainContentPlugin* RcsEnterpriseAddressLeftSidePlugin::GetContentPlugin() {
  return RcsEnterpriseAddressPlugin::Instance();
}

void* RcsEnterpriseAddressLeftSidePlugin::GetImage(int state) {
  switch (state) {
    // Both sizes share one resource, so only normal against selected matters.
    case kel::kSideImageSmallNormal:
    case kel::kSideImageBigNormal:
      return LoadImageByName(kSideImageNormal);
    case kel::kSideImageSmallSelected:
    case kel::kSideImageBigSelected:
      return LoadImageByName(kSideImageSelected);
    default:
      return nullptr;
  }
}

RcsEnterpriseAddressPlugin* RcsEnterpriseAddressPlugin::Instance() {
  return &Plugins().content;
}

kel::IMainLeftSidePlugin* RcsEnterpriseAddressPlugin::GetLeftSidePlugin() {
  return RcsEnterpriseAddressLeftSidePlugin::Instance();
}

void RcsEnterpriseAddressPlugin::UnInitialize() {
  COrgrosterUI::Instance()->DestroyPage();
}

UI::IObject* RcsEnterpriseAddressPlugin::CreateContent(UI::IObject* parent) {
  return COrgrosterUI::Instance()->GetPage(parent);
}
