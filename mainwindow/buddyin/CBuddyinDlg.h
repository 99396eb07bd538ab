// The standalone new-friend window: the layout "Buddyin" titled "新的朋友", closed by
// its close button "btn_close", ESC or the close box (CKelWindow).
//
// Threads: UI thread (queue 1) only. Ownership: a created window owns itself; its
// destructor tells the UI publisher, which forgets it.
#pragma once

#include "mainwindow/kelwindow/CKelWindow.h"

namespace buddyin {

class CBuddyinUI;

class CBuddyinDlg : public CKelWindow {
 public:
  explicit CBuddyinDlg(CBuddyinUI* owner) : owner_(owner) {}
  ~CBuddyinDlg() override;

  void OnLayoutLoaded() override;
  // The close button's click (code 0) closes the window.
  LRESULT OnUiNotify(WPARAM wParam, LPARAM lParam) override;

  UI::IObject* CloseButton() const { return closeButton_; }
  // The publisher goes first (or the creation failed): nobody is told any more.
  void ForgetOwner() { owner_ = nullptr; }

 private:
  CBuddyinUI* owner_;
  UI::IObject* closeButton_ = nullptr;
};

}  // namespace buddyin
