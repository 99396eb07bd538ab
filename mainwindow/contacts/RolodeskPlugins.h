// The tab's side-bar plug-in (the "联系人" entry) and content plug-in (the page, id -3,
// key "rolodesk@ombrel"), both static and registered with the main-window platform.
//
// Threads: the platform calls them on the UI thread (queue 1). Ownership: static
// objects of the library (AddRef answers 1, Release 0); the page is CRolodeskUI's.
#pragma once

#include "mainwindow/public/IMainPlatformPlugin.h"

namespace rolodesk {

class RolodeskMainLeftSidePlugin : public kel::IMainLeftSidePlugin {
 public:
  static RolodeskMainLeftSidePlugin* Instance();
  int AddRef() override { return 1; }
  int Release() override { return 0; }
  int GetPluginKind() override { return 4; }
  // 0: the platform makes the side-bar item.
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override { return 0; }
  kel::IMainContentPlugin* GetContentPlugin() override;
  int GetImageType() override { return 1; }
  // The kernel image (IDUIImageBase*) of states 0 to 3; null for other states.
  void* GetImage(int state) override;
  void SetListItem(IListItemBase** item) override {}
  void OnDetached() override {}
  void QueryVisible(bool* visible) override {}
  void OnUnregister() override {}
};

class RolodeskContentPlugin : public kel::IMainDirectUiContentPlugin {
 public:
  static RolodeskContentPlugin* Instance();
  int AddRef() override { return 1; }
  int Release() override { return 0; }
  int GetPluginKind() override { return 0; }
  // 300 goes on to the current sub-plug-in; every message answers 0.
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override;
  int GetId() override { return -3; }
  void SetId(int id) override {}
  const wchar_t* GetKey() override { return L"rolodesk@ombrel"; }
  const wchar_t* GetTitle() override { return L"联系人"; }
  int GetContentType() override { return kel::kContentTypeDirectUi; }
  int GetPlacement() override { return kel::kPlacementLeftSide; }
  kel::IMainLeftSidePlugin* GetLeftSidePlugin() override;
  // Destroys the page.
  void UnInitialize() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  // The page under parent (made on the first call).
  UI::IObject* CreateContent(UI::IObject* parent) override;
};

}  // namespace rolodesk
