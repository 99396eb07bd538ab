/*
 * Finds the close button once the layout has loaded, closes the window on its click, and tells the
 * owning publisher, if still set, on destruction.
 */
#include "CBuddyinDlg.h"

#include "CBuddyinUI.h"

namespace buddyin {

CBuddyinDlg::~CBuddyinDlg() {
  if (owner_)
    owner_->DialogGone(this);
}

void CBuddyinDlg::OnLayoutLoaded() {
  closeButton_ = FindControl(L"btn_close");
}

LRESULT CBuddyinDlg::OnUiNotify(WPARAM wParam, LPARAM) {
  const auto* msg = reinterpret_cast<const UI::UIMSG*>(wParam);
  if (msg && closeButton_ && msg->code == 0 &&
      msg->sender == static_cast<UI::IMessage*>(closeButton_)) {
    Close();
  }
  return 0;
}

}  // namespace buddyin
