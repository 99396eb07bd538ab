/*
 * Implements the side-bar and content plug-ins as a thin layer over COrgdeskUI. The two name each
 * other as partners, while creation, activation and teardown of the page are passed on to that
 * singleton.
 */
#include "OrgdeskPlugins.h"

#include "COrgdeskUI.h"
#include "OrgdeskModule.h"

namespace orgdesk {

namespace {

// The two plug-ins live together for the library's lifetime.
struct OrgdeskPlugins {
  OrgdeskMainContentPlugin content;
  OrgdeskMainLeftSidePlugin leftSide;
};

// The pair is built on the first call, so asking for either plug-in creates both.
OrgdeskPlugins& Plugins() {
  static OrgdeskPlugins plugins;
  return plugins;
}

}  // namespace

OrgdeskMainLeftSidePlugin* OrgdeskMainLeftSidePlugin::Instance() {
  return &Plugins().leftSide;
}

kel::IMainContentPlugin* OrgdeskMainLeftSidePlugin::GetContentPlugin() {
  return OrgdeskMainContentPlugin::Instance();
}

// Small and big states share one image. The result travels as void*, so a caller must cast it back
// to exactly UI::IDUIImageBase*.
void* OrgdeskMainLeftSidePlugin::GetImage(int state) {
  switch (state) {
    case kel::kSideImageSmallNormal:
    case kel::kSideImageBigNormal:
      return LoadImageByName(L"rcs.main.app.Orgdesk.bignormal");
    case kel::kSideImageSmallSelected:
    case kel::kSideImageBigSelected:
      return LoadImageByName(L"rcs.main.app.Orgdesk.bigselect");
    default:
      return nullptr;
  }
}

OrgdeskMainContentPlugin* OrgdeskMainContentPlugin::Instance() {
  return &Plugins().content;
}

kel::IMainLeftSidePlugin* OrgdeskMainContentPlugin::GetLeftSidePlugin() {
  return OrgdeskMainLeftSidePlugin::Instance();
}

void OrgdeskMainContentPlugin::UnInitialize() {
  COrgdeskUI::Instance()->DestroyPanel();
}

void OrgdeskMainContentPlugin::OnActivate() {
  COrgdeskUI::Instance()->ReloadPage();
}

UI::IObject* OrgdeskMainContentPlugin::CreateContent(UI::IObject* parent) {
  return COrgdeskUI::Instance()->CreatePanel(parent);
}

}  // namespace orgdesk
