// Widgetry's rich-text control: a layout object (kind "RichText") whose text holds
// links. A click on a link notifies UI_RTN_LINK_CLICK with the link's unit in wParam.
//
// Threads: UI thread (queue 1) only. Ownership: the control owns its link units; a
// unit handed in a notification is borrowed for that call.
#pragma once

#include "uikernel/UIObject.h"

namespace UI {

constexpr UINT UI_RTN_LINK_CLICK = 0x0900689C;

// One link of a rich-text control.
class KEL_IFACE IRichTextLinkUnit {
 public:
  virtual ~IRichTextLinkUnit();
  // The link's id; never null.
  virtual const wchar_t* GetId() = 0;
};

class KEL_IFACE IRichText : public IObject {
 public:
  static constexpr GUID IID = {0xEDAA4967,
                               0xA77D,
                               0x4D17,
                               {0xA8, 0x3B, 0xDB, 0xF6, 0x55, 0x10, 0xB3, 0x57}};
  ~IRichText() override;
  // The link with this id (borrowed from the control); null when none.
  virtual IRichTextLinkUnit* FindLink(const wchar_t* id) = 0;
};

}  // namespace UI
