// One toast window: a borderless topmost tool window holding the toast's layout, placed
// at the bottom-right corner of the work area (right edge 10 pixels inside it, bottom
// edge on its bottom). It slides up 24 pixels and fades in, counts its display time down
// (the pointer resting on it restarts the count), then slides down and fades out and
// closes. Clicks on its buttons and links go to the requester's callback on queue 2.
//
// Threads: UI thread (queue 1) only.
// Ownership: made by CScaloraUI; a created window owns itself (CKelWindow) and takes
// itself off the toast list when deleted. It holds one reference on its data and one on
// its property bag; the callback is borrowed. Its storyboard is the kernel's, removed
// when the window goes.
#pragma once

#include <cstdint>

#include "ScaloraRef.h"
#include "mainwindow/kelwindow/CKelWindow.h"
#include "mainwindow/scalora/public/IScaloraBiz.h"
#include "uikernel/UIAnimate.h"

namespace UI {
class ICirclePortraitButton;
class ILabel;
}  // namespace UI

namespace scalora {

class StairWindow : public CKelWindow, public UI::IAnimateCallback {
 public:
  // The window timer of the display time and its period.
  static constexpr UINT_PTR kDisplayTimer = 4;
  static constexpr UINT kDisplayTimerPeriodMs = 500;
  // Storyboard ids of the show and hide animations.
  static constexpr int kShowStoryboard = 1;
  static constexpr int kHideStoryboard = 3;

  // `serial` tells this toast apart from every other the plug-in made.
  explicit StairWindow(uint64_t serial) : serial_(serial) {}
  ~StairWindow() override;

  // Makes the window from the data's layout, keeps a reference on the data, finds the
  // controls it fills and starts the display timer of a toast that has a display time.
  // False (no window) without data or when the layout does not load.
  bool Initialize(Scalora::IWindowData* data);
  // Keeps a reference on the bag and fills the labels and the portrait from it.
  void Fill(Scalora::IWindowProp* properties);
  void SetCallback(Scalora::IBizCalllback* callback) { callback_ = callback; }
  void ShowAnimation();
  void HideAnimation();
  // A callback's answer to a click (see Scalora::BizCallbackResult).
  void ApplyAnswer(int32_t result);

  uint64_t Serial() const { return serial_; }
  Scalora::IWindowData* Data() const { return data_.get(); }
  // The GetTickCount value at which the display time started counting.
  uint32_t CountdownStart() const { return countdownStart_; }

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnUiNotify(WPARAM wParam, LPARAM lParam) override;

  bool OnAnimateFrame(UI::IStoryboard* storyboard) override;
  void OnAnimateEnd(UI::IStoryboard* storyboard, bool finished) override;

  // A timeline value as a whole number: rounded half away from zero.
  static long RoundValue(double value);

 private:
  void OnDisplayTimer();
  void RemoveStoryboard();

  const uint64_t serial_;
  Scalora::IBizCalllback* callback_ = nullptr;
  ScaloraRef<Scalora::IWindowData> data_;
  ScaloraRef<Scalora::IWindowProp> properties_;
  UI::ICirclePortraitButton* portrait_ = nullptr;
  UI::ILabel* title_ = nullptr;
  UI::ILabel* content_ = nullptr;
  UI::ILabel* description_ = nullptr;
  UI::IStoryboard* storyboard_ = nullptr;
  uint32_t countdownStart_ = 0;
};

}  // namespace scalora
