// The tab's own sub-plug-ins: tags (id 1) and groups (id 2). Each shows a layout of the
// UI kernel as its panel, loaded once as a virtual child window of "PanelRight".
//
// Threads: UI thread (queue 1). Ownership: CRolodeskUI owns both (made at Initialize,
// deleted at UnInitialize); the panel belongs to the page's layout tree and goes with
// the page (DestroyPanel forgets it then).
#pragma once

#include "mainwindow/public/IRolodeskPlugin.h"

namespace rolodesk {

class LayoutPanelPlugin : public IRolodeskPlugin {
 public:
  explicit LayoutPanelPlugin(const wchar_t* layout) : layout_(layout) {}
  // Loads the layout under parent on the first call (again after a failed load).
  UI::IObject* CreatePanel(UI::IObject* parent) override;
  // The panel goes with the page's layout tree; only the pointer is let go here.
  void DestroyPanel() override { panel_ = nullptr; }
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override { return 0; }

 private:
  const wchar_t* layout_;
  UI::IObject* panel_ = nullptr;
};

class ContactTagPlugin : public LayoutPanelPlugin {
 public:
  ContactTagPlugin() : LayoutPanelPlugin(L"RolodeskTagPanel") {}
  int GetId() override { return kRolodeskIdTags; }
  // "Ombrel好友" when the host's edition switch is set, else "标签".
  const wchar_t* GetName() override;
  const wchar_t* GetIconName() override { return L"rolodesk_icon_tag"; }
};

class GroupPlugin : public LayoutPanelPlugin {
 public:
  GroupPlugin() : LayoutPanelPlugin(L"RolodeskGroupPanel") {}
  int GetId() override { return kRolodeskIdGroups; }
  const wchar_t* GetName() override { return L"群聊"; }
  const wchar_t* GetIconName() override { return L"rolodesk_icon_group"; }
};

}  // namespace rolodesk
