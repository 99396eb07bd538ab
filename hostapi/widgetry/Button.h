// Widgetry's push button: a layout object (kind "Button"). A click notifies code 0 with
// the button as the sender; its layout name tells buttons apart. A disabled button
// notifies no click (the control header's Click answers 0 and notifies nothing).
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
  // The caption (copied); null shows none.
  virtual void SetText(const wchar_t* text) = 0;
  // Never null; valid until the next SetText.
  virtual const wchar_t* GetText() = 0;
  virtual void SetEnable(bool enable) = 0;
  virtual bool IsEnable() = 0;
};

}  // namespace UI
