// Widgetry's round portrait button: a layout object (kind "CirclePortraitButton") that
// shows a person's portrait cut to a circle. A click notifies code 0.
//
// Threads: UI thread (queue 1) only. Ownership: as every layout object (the kernel's);
// the bitmap stays the caller's, who keeps it alive while the button shows it.
#pragma once

#include "uikernel/UIObject.h"
#include "win32/GdiPlus.h"

namespace UI {

class KEL_IFACE ICirclePortraitButton : public IObject {
 public:
  static constexpr GUID IID = {0xF7B60CA8,
                               0x77AC,
                               0x45D0,
                               {0x8F, 0x70, 0xD8, 0xDD, 0xF3, 0x7D, 0x31, 0xAF}};
  ~ICirclePortraitButton() override;
  // The portrait to show (borrowed); null shows none.
  virtual void SetPortrait(Gdiplus::Bitmap* portrait) = 0;
};

}  // namespace UI
