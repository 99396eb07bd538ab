// Widgetry's label: a layout object (kind "Label") showing one text.
//
// Threads: UI thread (queue 1) only. Ownership: as every layout object (the kernel's);
// the text is copied.
#pragma once

#include "uikernel/UIObject.h"

namespace UI {

class KEL_IFACE ILabel : public IObject {
 public:
  static constexpr GUID IID = {0x607AFCD5,
                               0x273B,
                               0x4676,
                               {0x97, 0xD2, 0x39, 0x5C, 0xCA, 0xE5, 0x18, 0x93}};
  ~ILabel() override;
  // Null shows no text; `redraw` redraws at once.
  virtual void SetText(const wchar_t* text, bool redraw) = 0;
  // Never null; valid until the next SetText.
  virtual const wchar_t* GetText() = 0;
};

}  // namespace UI
