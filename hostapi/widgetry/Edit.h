// Widgetry's one-line text field: a layout object (kind "Edit") holding the text the
// user typed (the control header types it) and taking the keyboard focus.
//
// Threads: UI thread (queue 1) only. Ownership: as every layout object (the kernel's);
// the text is copied.
#pragma once

#include "uikernel/UIObject.h"

namespace UI {

class KEL_IFACE IEdit : public IObject {
 public:
  static constexpr GUID IID = {0x3E4C1A77,
                               0x52D0,
                               0x4B8E,
                               {0x9C, 0x61, 0x0A, 0x7F, 0x2D, 0x18, 0xB4, 0x53}};
  ~IEdit() override;
  // Null clears the text.
  virtual void SetText(const wchar_t* text) = 0;
  // Never null; valid until the next SetText.
  virtual const wchar_t* GetText() = 0;
  // Gives the field the keyboard focus of its window layout.
  virtual void SetFocus() = 0;
  // Whether the field wraps its text over several lines (one line at start).
  virtual void SetMultiLine(bool multiLine) = 0;
  virtual bool IsMultiLine() = 0;
  // The tooltip text (copied; null clears it); never null.
  virtual void SetToolTip(const wchar_t* text) = 0;
  virtual const wchar_t* GetToolTip() = 0;
};

}  // namespace UI
