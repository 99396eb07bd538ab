// The host's "Theme" publisher (UI side): the colours of the current look, and the
// notice that the UI-configuration plug-ins (the theme pages) were loaded.
//
// Threads: UI thread (queue 1) only. The host owns the publisher; callers look it up
// by name each time (kel::KelFrameworkV2::GetUIPublisher) and cast it with dynamic_cast.
#pragma once

#include "framework/KelFrameworkV2.h"
#include "win32/WinTypes.h"

class KEL_IFACE IThemeUI : public kel::KelUIPublisherV2 {
 public:
  ~IThemeUI() override;
  // The background colour of panels, as a COLORREF (0x00BBGGRR).
  virtual DWORD GetPanelBackColor() = 0;
  // The opacity of the background texture, 0 (transparent) to 255 (opaque).
  virtual BYTE GetTextureOpacity() = 0;
  // The main-window platform loaded its UI-configuration plug-ins.
  virtual void OnConfigPluginsLoaded() = 0;
};
