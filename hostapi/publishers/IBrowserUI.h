// The host's "Browser" publisher (UI side): the host's own browser window, which opens
// web addresses the plug-ins hand it.
//
// Threads: UI thread (queue 1) only. The host owns the publisher; callers look it up
// by name each time (kel::KelFrameworkV2::GetUIPublisher) and cast it with dynamic_cast.
#pragma once

#include "framework/KelFrameworkV2.h"

// What to open in the browser window. Made by IBrowserUI::CreateOpenArgs and owned by
// the caller, who hands it to OpenWithArgs; OpenWithArgs takes it over and frees it,
// whether or not it opens anything. An args object never handed over is freed with
// delete.
class KEL_IFACE IBrowserOpenArgs {
 public:
  virtual ~IBrowserOpenArgs();
  // The address to open, UTF-8 (copied); null leaves it empty.
  virtual void SetUrl(const char* url) = 0;
};

class KEL_IFACE IBrowserUI : public kel::KelUIPublisherV2 {
 public:
  ~IBrowserUI() override;
  // Opens a wide (UTF-16 units) address in the browser window; null or empty opens
  // nothing.
  virtual void OpenUrl(const wchar_t* url) = 0;
  // Shows the browser window (0: as it was last; the host knows no other mode).
  virtual void ShowBrowser(int mode) = 0;
  // A new, empty args object (see IBrowserOpenArgs for who frees it); never null.
  virtual IBrowserOpenArgs* CreateOpenArgs() = 0;
  // Opens what the args name and frees them; null does nothing, an empty address
  // opens nothing.
  virtual void OpenWithArgs(IBrowserOpenArgs* args) = 0;
};
