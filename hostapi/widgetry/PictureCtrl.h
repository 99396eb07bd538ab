// Widgetry's picture control: a layout object (kind "Picture") that shows a GDI+ image.
//
// Threads: UI thread (queue 1) only. Ownership: as every layout object (the kernel's);
// the image stays the caller's, who keeps it alive while the control shows it (set
// another image or null before deleting it).
#pragma once

#include "uikernel/UIObject.h"
#include "win32/GdiPlus.h"

namespace UI {

class KEL_IFACE IPictureCtrl : public IObject {
 public:
  static constexpr GUID IID = {0x6C1E2F40,
                               0x1B7D,
                               0x4A52,
                               {0x93, 0x0E, 0x54, 0x2A, 0x6B, 0x11, 0xC9, 0x08}};
  ~IPictureCtrl() override;
  // The image to show (borrowed; null shows none); `stretch` scales it to the control.
  virtual void SetGdiplusImage(Gdiplus::Image* image, bool stretch) = 0;
  virtual Gdiplus::Image* GetGdiplusImage() = 0;
};

}  // namespace UI
