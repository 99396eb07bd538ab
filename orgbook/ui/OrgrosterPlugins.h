// The enterprise address book's side-bar entry and its content page, registered with the
// main-window platform ("MainPlatform"): the page "组织架构" (id 0x095E3D0E, key
// "enterprise@ombrel") placed in the side bar, its two kernel images, and the page made
// by COrgrosterUI.
//
// Threads: the platform calls them on the UI thread (queue 1). Ownership: static objects
// of the library without state (AddRef answers 1, Release 0); the page is COrgrosterUI's.
#pragma once

#include "mainwindow/public/IMainPlatformPlugin.h"

constexpr int kOrgrosterContentId = 0x095E3D0E;
constexpr wchar_t kOrgrosterContentKey[] = L"enterprise@ombrel";
constexpr wchar_t kOrgrosterContentTitle[] = L"组织架构";
constexpr wchar_t kSideImageNormal[] = L"rcs.Main.App.Enterprise.SmallNormal";
constexpr wchar_t kSideImageSelected[] = L"rcs.Main.App.Enterprise.SmallSelect";

class RcsEnterpriseAddressLeftSidePlugin : public kel::IMainLeftSidePlugin {
 public:
  static RcsEnterpriseAddressLeftSidePlugin* Instance();
  int AddRef() override { return 1; }
  int Release() override { return 0; }
  int GetPluginKind() override { return 4; }
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override { return 0; }
  kel::IMainContentPlugin* GetContentPlugin() override;
  // Images are the UI kernel's image objects.
  int GetImageType() override { return 1; }
  // States 0 and 2: the normal image; 1 and 3: the selected one; others (and an image
  // the skin lacks): null.
  void* GetImage(int state) override;
  void SetListItem(IListItemBase** item) override {}
  void OnDetached() override {}
  // The preset "visible" stays.
  void QueryVisible(bool* visible) override {}
  void OnUnregister() override {}
};

class RcsEnterpriseAddressPlugin : public kel::IMainDirectUiContentPlugin {
 public:
  static RcsEnterpriseAddressPlugin* Instance();
  int AddRef() override { return 1; }
  int Release() override { return 0; }
  int GetPluginKind() override { return 0; }
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override { return 0; }
  int GetId() override { return kOrgrosterContentId; }
  void SetId(int id) override {}
  const wchar_t* GetKey() override { return kOrgrosterContentKey; }
  const wchar_t* GetTitle() override { return kOrgrosterContentTitle; }
  int GetContentType() override { return kel::kContentTypeDirectUi; }
  int GetPlacement() override { return kel::kPlacementLeftSide; }
  kel::IMainLeftSidePlugin* GetLeftSidePlugin() override;
  // Unloads and deletes the page.
  void UnInitialize() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  // The page under parent (made on the first call, or after UnInitialize).
  UI::IObject* CreateContent(UI::IObject* parent) override;
};
