// The host's mass-message view (component type 248): a router that records every
// command with a copy of its payload, frees the payloads it takes over, and answers its
// view object to command 547.
//
// Threads: UI thread (queue 1) only; the records are read from any thread
// (control/BulksendViewControl.h). Ownership: the component manager owns the view; the
// view owns its window (a hidden child of the main window, made when the view object is
// first asked for it) and destroys it with itself.
#pragma once

#include "framework/IKelUIComponentManager.h"
#include "platform/hostui/control/BulksendViewControl.h"
#include "views/BulksendView.h"

namespace kelhost {
namespace hostui {

class BulksendViewRouter : public IBizUiRouter, public IKelBulksendView {
 public:
  explicit BulksendViewRouter(HWND mainWindow) : mainWindow_(mainWindow) {}
  ~BulksendViewRouter() override;
  intptr_t Execute(const RouterCommand* command) override;
  HWND GetViewWindow(int* reserved) override;
  // The window while it lives, else null.
  HWND Window() const;

 private:
  HWND mainWindow_;
  HWND window_ = nullptr;
};

// Whether a key names the view ("bulk:send"; the other fields are not compared).
bool IsBulksendViewKey(const KelComponentKey* key);
// The view the component manager holds, for the control readers (null when none); set
// and cleared on the UI thread.
void SetCurrentBulksendView(BulksendViewRouter* view);
// Drops the records (when the UI side starts).
void ClearBulksendViewRecords();

}  // namespace hostui
}  // namespace kelhost
