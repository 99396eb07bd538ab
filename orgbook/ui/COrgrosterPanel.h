// The enterprise address book's page: the layout "OrgrosterPanel" loaded as a virtual
// child window, with its department list "OfficeDeptList". The page is an empty frame:
// the host's organisation view draws the tree that the biz fills, and nothing here
// writes into the list.
//
// Threads: UI thread (queue 1) only. Ownership: COrgrosterUI owns the panel; the layout's
// objects are the UI kernel's until Unload; `framework` and `uiManager` are the host's,
// borrowed.
#pragma once

#include "uikernel/UIObject.h"

class IKelFramework;
class IKelUIComponentManager;

constexpr wchar_t kOrgrosterPanelLayout[] = L"OrgrosterPanel";
constexpr wchar_t kOfficeDeptList[] = L"OfficeDeptList";

class COrgrosterPanel : public UI::IMessage {
 public:
  COrgrosterPanel();
  // Unloads the page when it is still loaded.
  ~COrgrosterPanel() override;
  COrgrosterPanel(const COrgrosterPanel&) = delete;
  COrgrosterPanel& operator=(const COrgrosterPanel&) = delete;

  // Handles nothing; answers 0.
  LRESULT ProcessUIMessage(UI::UIMSG* msg, int mapId) override;

  // Loads the layout under `parent` (no notify target); false for a null parent or a
  // layout that did not load. A loaded page is unloaded first.
  bool Load(UI::IObject* parent);
  // Unloads the page; false when none was loaded or the kernel refused.
  bool Unload();
  UI::IObject* GetRoot() const { return root; }
  UI::IObject* GetDeptList() const { return deptList; }

 private:
  UI::IObject* root = nullptr;
  UI::IObject* deptList = nullptr;
  IKelFramework* framework = nullptr;
  IKelUIComponentManager* uiManager = nullptr;
};
