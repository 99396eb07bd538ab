// Widgetry's push button: a layout object (kind "Button"). A click notifies code 0 with
// the button as the sender; its layout name tells buttons apart.
//
// Threads: UI thread (queue 1) only. Ownership: as every layout object (the kernel's).
#pragma once

#include "uikernel/UIObject.h"

namespace UI {

class KEL_IFACE IButton : public IObject {
 public:
  static constexpr GUID IID = {0x1D0387B9,
                               0xA497,
                               0x4CD4,
                               {0x8B, 0x32, 0x29, 0xD1, 0xC3, 0xEB, 0x29, 0xAC}};
  ~IButton() override;
};

}  // namespace UI
