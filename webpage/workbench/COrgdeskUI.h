// The workbench plug-in's UI publisher: registers the content plug-in with the
// main-window platform and owns the page (COrgdesk_MainPanel).
//
// Threads: UI thread (queue 1) only. Ownership: a function-local static made on first
// use; it owns the panel from its creation until DestroyPanel.
#pragma once

#include <memory>

#include "webpage/workbench/public/IOrgdeskUI.h"

namespace UI {
class IObject;
}

namespace orgdesk {

class COrgdesk_MainPanel;

class COrgdeskUI : public IOrgdeskUI {
 public:
  static COrgdeskUI* Instance();
  ~COrgdeskUI() override;

  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override { return false; }
  bool OnSubscriptionObjEmit(kel::KelCommandObjectV2* event) override { return false; }

  void Initialize() override;
  bool ReloadPage() override;

  // Makes the panel under `parent` when there is none (kept even when its layout did not
  // load); answers the panel's root (null without a layout).
  UI::IObject* CreatePanel(UI::IObject* parent);
  // Unloads and deletes the panel (with its bridge); nothing without one. The kept host
  // configuration and workbench address go in either case.
  void DestroyPanel();
  COrgdesk_MainPanel* Panel() const { return panel_.get(); }

 private:
  COrgdeskUI();

  std::unique_ptr<COrgdesk_MainPanel> panel_;
};

}  // namespace orgdesk
