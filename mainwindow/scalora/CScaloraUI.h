// The toast plug-in's UI publisher ("Scalora"): the list of live toasts in ascending
// order of their data's order key, showing a requested toast, closing toasts by match,
// and applying a callback's answer to a click.
//
// Threads: UI thread (queue 1) only. Ownership: a function-local static. The list
// borrows the toasts: each toast owns itself (CKelWindow) and takes itself off the list
// when it is deleted. The destructor frees only the list; it closes no toast.
#pragma once

#include <vector>

#include "mainwindow/scalora/public/IScaloraBiz.h"

namespace scalora {

class StairWindow;

class CScaloraUI : public IScaloraUI {
 public:
  static CScaloraUI* Instance();

  void CloseWindow(Scalora::WindowMatch match, int32_t unused) override;
  void SetFlag(bool flag) override;

  // Makes and shows a toast for a request. Takes over the request's reference on data
  // and on properties (either may be null) and releases both when done.
  void Show(Scalora::IWindowData* data,
            Scalora::IWindowProp* properties,
            Scalora::IBizCalllback* callback);
  // A callback's answer for the toast `window`; ignored when that toast is gone.
  void ApplyAnswer(void* window, int32_t result);

  // The live toasts in list order (borrowed).
  const std::vector<StairWindow*>& Windows() const { return windows_; }
  bool IsLive(const void* window) const;
  void Insert(StairWindow* window);
  void Remove(StairWindow* window);

 private:
  std::vector<StairWindow*> windows_;
  bool flag_ = false;
};

}  // namespace scalora
