// The workbench plug-in's publishers, found by the name the host binds to them
// ("Orgdesk"):
//
//   auto* orgdesk = dynamic_cast<IOrgdeskUI*>(
//       kel::globalFrameworkV2()->GetUIPublisher("Orgdesk"));
//
// The host starts the plug-in with Initialize once the main-window platform runs: the
// workbench entry ("工作台") joins the side bar and its page is made. Every activation of
// the entry reloads the page (ReloadPage).
//
// Threads: UI thread (queue 1) only. Ownership: the publishers are the plug-in library's
// singletons; they live until the library unloads. Declaration order is slot order.
#pragma once

#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

class KEL_IFACE IOrgdeskUI : public kel::KelUIPublisherV2 {
 public:
  ~IOrgdeskUI() override;
  // Registers the content plug-in with the "MainPlatform" publisher's content manager
  // and makes the page in its container (nothing when the platform is missing).
  virtual void Initialize() = 0;
  // Loads the workbench page again, with the user's token and a new "t" parameter, when
  // the page exists; answers true.
  virtual bool ReloadPage() = 0;
};

// The biz publisher; it has no operations of its own.
class KEL_IFACE IOrgdeskBiz : public kel::KelBizPublisherV2 {
 public:
  ~IOrgdeskBiz() override;
};
