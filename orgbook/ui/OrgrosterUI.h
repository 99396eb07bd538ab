// COrgrosterUI: the enterprise address book's UI publisher. It registers the side-bar
// entry's content plug-in (OrgrosterPlugins.h) with the main-window platform and owns the
// page (COrgrosterPanel) from its first making until the content plug-in is
// uninitialised; a later CreateContent makes a fresh page.
//
// Threads: UI thread (queue 1) only. Ownership: a function-local static made on first
// use; the panel is owned by it; the parent objects passed in are the UI kernel's.
#pragma once

#include <memory>

#include "orgbook/public/IOrgrosterUI.h"

namespace UI {
class IObject;
}

class COrgrosterPanel;

class COrgrosterUI : public IOrgrosterUI {
 public:
  static COrgrosterUI* Instance();
  ~COrgrosterUI() override;
  COrgrosterUI(const COrgrosterUI&) = delete;
  COrgrosterUI& operator=(const COrgrosterUI&) = delete;

  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override { return false; }
  bool OnSubscriptionObjEmit(kel::KelCommandObjectV2* event) override { return false; }

  void Initialize(void* arg) override;

  // The hook the biz posts for the host's first-generation event (kind 4, sub-kind 8 or
  // 0); it has no effect.
  void OnCompatibleEvent() {}

  // The page's root: the page is made under `parent` when there is none (kept even when
  // its layout did not load); null when it has no root.
  UI::IObject* GetPage(UI::IObject* parent);
  // Unloads and deletes the page; nothing without one.
  void DestroyPage();
  COrgrosterPanel* Panel() const { return panel.get(); }

 private:
  COrgrosterUI();

  std::unique_ptr<COrgrosterPanel> panel;
};
