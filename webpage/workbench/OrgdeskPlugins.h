// The workbench's content plug-in (the page "Orgdesk", id 0x6593E6F6, titled "工作台")
// and its side-bar plug-in, registered with the main-window platform.
//
// Threads: the platform calls them on the UI thread (queue 1). Ownership: one static
// object of the library holds both (AddRef answers 1, Release 0); the page is
// COrgdeskUI's.
#pragma once

#include "mainwindow/public/IMainPlatformPlugin.h"
#include "uikernel/UIObject.h"

namespace orgdesk {

constexpr int kOrgdeskContentId = 0x6593E6F6;

class OrgdeskMainLeftSidePlugin : public kel::IMainLeftSidePlugin {
 public:
  static OrgdeskMainLeftSidePlugin* Instance();
  int AddRef() override { return 1; }
  int Release() override { return 0; }
  int GetPluginKind() override { return 4; }
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override { return 0; }
  kel::IMainContentPlugin* GetContentPlugin() override;
  int GetImageType() override { return 1; }
  // The kernel image (IDUIImageBase*): states 0 and 2 the normal image, 1 and 3 the
  // selected one; null for other states.
  void* GetImage(int state) override;
  void SetListItem(IListItemBase** item) override {}
  void OnDetached() override {}
  void QueryVisible(bool* visible) override {}
  void OnUnregister() override {}
};

// The page's content plug-in. A kernel timeout callback would do nothing here and no
// timer is ever set for it, so the plug-in has none.
class OrgdeskMainContentPlugin : public kel::IMainDirectUiContentPlugin {
 public:
  static OrgdeskMainContentPlugin* Instance();
  int AddRef() override { return 1; }
  int Release() override { return 0; }
  int GetPluginKind() override { return 0; }
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override { return 0; }
  int GetId() override { return kOrgdeskContentId; }
  void SetId(int id) override {}
  const wchar_t* GetKey() override { return L"Orgdesk"; }
  const wchar_t* GetTitle() override { return L"工作台"; }
  int GetContentType() override { return kel::kContentTypeDirectUi; }
  int GetPlacement() override { return kel::kPlacementLeftSide; }
  kel::IMainLeftSidePlugin* GetLeftSidePlugin() override;
  // Destroys the page.
  void UnInitialize() override;
  // Reloads the page (a new token and "t" on every activation).
  void OnActivate() override;
  void OnDeactivate() override {}
  // The page under parent (made on the first call).
  UI::IObject* CreateContent(UI::IObject* parent) override;
};

}  // namespace orgdesk
