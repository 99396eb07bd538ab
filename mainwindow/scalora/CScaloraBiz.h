// The toast plug-in's biz publisher ("Scalora"): makes property bags, copies toast
// requests and hands them to the UI thread, and calls the requester's callback for a
// click on the worker queue.
//
// Threads: CreateWindowProp and ShowWindow from any thread; AnswerClick on queue 2.
// Ownership: a function-local static without state. A request's copied data and the
// bag reference it took travel to the UI thread inside the posted runnable; a click's
// references travel inside its ClickArgs.
#pragma once

#include "basekit/KelString.h"
#include "mainwindow/scalora/public/IScaloraBiz.h"
#include "win32/WinTypes.h"

namespace scalora {

// One click carried from the UI thread to queue 2. Owns one reference on data and on
// properties (either may be null); the window is only compared with the live toasts
// when the answer comes back, never used before.
struct ClickArgs {
  void* window = nullptr;
  Scalora::IBizCalllback* callback = nullptr;
  Scalora::IWindowData* data = nullptr;
  Scalora::IWindowProp* properties = nullptr;
  kel::KelString id;
  bool link = false;  // a link of a rich-text control; otherwise a button
};

class CScaloraBiz : public IScaloraBiz {
 public:
  static CScaloraBiz* Instance();

  // Releases the event of "__CompatibleEvent_2_BIZV2"; reacts to nothing.
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override;
  void CreateWindowProp(Scalora::IWindowProp** out) override;
  void ShowWindow(const Scalora::WindowData* data,
                  Scalora::IWindowProp* properties,
                  Scalora::IBizCalllback* callback) override;

  // Queue 2: asks the callback, posts its answer for the window to queue 1 and drops
  // the click's references.
  void AnswerClick(ClickArgs args);

 private:
  // Registers the module name "Scalora" with the host's name service.
  CScaloraBiz();
};

}  // namespace scalora
