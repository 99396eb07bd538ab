// The toast plug-in's UI publisher ("Scalora"): the list of live toasts in ascending
// order of their data's order key, showing a requested toast, closing toasts by match,
// and applying a callback's answer to a click.
//
// Threads: UI thread (queue 1) only. Ownership: a function-local static. The list
// borrows the toasts: each toast owns itself (CKelWindow) and takes itself off the list
// when it is deleted. The destructor frees only the list; it closes no toast.
#pragma once

#include <cstdint>
#include <vector>

#include "ScaloraRef.h"
#include "mainwindow/scalora/public/IScaloraBiz.h"

namespace scalora {

class StairWindow;

class CScaloraUI : public IScaloraUI {
 public:
  static CScaloraUI* Instance();

  void CloseWindow(Scalora::WindowMatch match, int32_t unused) override;
  void SetFlag(bool flag) override;

  // Makes and shows a toast for a request; the request's references go when it is
  // done. Nothing without data or when the toast's layout does not load.
  void Show(ScaloraRef<Scalora::IWindowData> data,
            ScaloraRef<Scalora::IWindowProp> properties,
            Scalora::IBizCalllback* callback);
  // A callback's answer for the toast with this serial number; ignored when that toast
  // is gone.
  void ApplyAnswer(uint64_t window, int32_t result);

  // The live toasts in list order (borrowed).
  const std::vector<StairWindow*>& Windows() const { return windows_; }
  StairWindow* Find(uint64_t serial) const;
  // Lists a toast before the first one with a greater order.
  void Insert(StairWindow* window);
  void Remove(StairWindow* window);
  bool Flag() const { return flag_; }

 private:
  std::vector<StairWindow*> windows_;
  uint64_t lastSerial_ = 0;
  bool flag_ = false;
};

}  // namespace scalora
