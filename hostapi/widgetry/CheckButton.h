// Widgetry's check box: a layout object (kind "CheckButton") with a ticked state. A
// click by the user turns the state over first and then notifies code 0, so that the
// receiver reads the new state.
//
// Threads: UI thread (queue 1) only. Ownership: as every layout object (the kernel's).
#pragma once

#include "uikernel/UIObject.h"

namespace UI {

class KEL_IFACE ICheckButton : public IObject {
 public:
  static constexpr GUID IID = {0x6C1E2F40,
                               0x1B7D,
                               0x4A52,
                               {0x93, 0x0E, 0x54, 0x2A, 0x6B, 0x11, 0xC9, 0x07}};
  ~ICheckButton() override;
  // Sets the state; never notifies.
  virtual void SetCheck(bool checked) = 0;
  virtual bool GetCheck() = 0;
};

}  // namespace UI
