/*
 * Ties the side-bar entry to the page: each plug-in hands out the other's static instance, so the
 * platform can reach either from the other. Neither keeps state; creating the page, destroying it
 * and finding the current sub-plug-in all go through CRolodeskUI.
 */
#include "RolodeskPlugins.h"

#include "CRolodeskUI.h"
#include "RolodeskModule.h"
#include "mainwindow/public/IRolodeskPlugin.h"

namespace rolodesk {

RolodeskMainLeftSidePlugin* RolodeskMainLeftSidePlugin::Instance() {
  static RolodeskMainLeftSidePlugin instance;
  return &instance;
}

kel::IMainContentPlugin* RolodeskMainLeftSidePlugin::GetContentPlugin() {
  return RolodeskContentPlugin::Instance();
}

void* RolodeskMainLeftSidePlugin::GetImage(int state) {
  static const wchar_t* const kImages[] = {
      L"rcs.Main.App.Contact.SmallNormal", L"rcs.Main.App.Contact.SmallSelect",
      L"rcs.Main.App.Contact.BigNormal", L"rcs.Main.App.Contact.BigSelect"};
  // Keeps the index inside the four names; state 2, for example, loads the BigNormal image.
  if (state < 0 || state > 3)
    return nullptr;
  return LoadImageRes(kImages[state]);
}

RolodeskContentPlugin* RolodeskContentPlugin::Instance() {
  static RolodeskContentPlugin instance;
  return &instance;
}

intptr_t RolodeskContentPlugin::Notify(int msg, intptr_t wparam, intptr_t lparam) {
  if (msg == kRolodeskNotifyPanelShowing) {
    // With no current sub-plug-in the notice is dropped. The answer is 0 either way, so the
    // sub-plug-in's own result is not passed back.
    if (IRolodeskPlugin* current = CRolodeskUI::Instance()->CurrentSubPlugin())
      current->Notify(kRolodeskNotifyPanelShowing, wparam, lparam);
  }
  return 0;
}

kel::IMainLeftSidePlugin* RolodeskContentPlugin::GetLeftSidePlugin() {
  return RolodeskMainLeftSidePlugin::Instance();
}

void RolodeskContentPlugin::UnInitialize() {
  CRolodeskUI::Instance()->DestroyPage();
}

UI::IObject* RolodeskContentPlugin::CreateContent(UI::IObject* parent) {
  return CRolodeskUI::Instance()->CreatePage(parent);
}

}  // namespace rolodesk
