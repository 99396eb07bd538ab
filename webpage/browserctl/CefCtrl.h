// UI::CefCtrl: the implementation behind a UI::ICefCtrl (see public/ICefCtrl.h).
//
// Threads: UI thread (queue 1) only.
// Ownership: made and deleted by its ICefCtrl (or by whoever handed it to CreateImpl);
// owns the browser it created (destroyed through the browser host with it).
#pragma once

#include "webpage/browserctl/public/ICefCtrl.h"

namespace UI {

class CefCtrl : public ICefBrowserCallback {
 public:
  CefCtrl();
  ~CefCtrl() override;
  CefCtrl(const CefCtrl&) = delete;
  CefCtrl& operator=(const CefCtrl&) = delete;

  LRESULT OnBrowserEvent(ICefBrowserEvent* event) override;

  // The owning control, as message object and as UI object.
  IMessage* ownerMessage = nullptr;
  ICefCtrl* owner = nullptr;
};

}  // namespace UI
