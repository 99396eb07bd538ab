// The toast plug-in's biz publisher ("Scalora"): makes property bags, copies toast
// requests and hands them to the UI thread, and calls the requester's callback for a
// click on the worker queue.
//
// Threads: CreateWindowProp and ShowWindow from any thread; AnswerClick on queue 2.
// Ownership: a function-local static without state. A request's copied data and the
// bag reference it took travel to the UI thread inside the posted runnable; a click's
// references travel inside its ClickArgs.
#pragma once

#include <cstdint>
#include <memory>

#include "ScaloraRef.h"
#include "basekit/KelString.h"
#include "mainwindow/scalora/public/IScaloraBiz.h"

namespace scalora {

// One click carried from the UI thread to queue 2: it owns its references on data and
// properties (either may be null) and a copy of the id. The toast is named by its
// serial number, which the answer is matched with on the UI thread (a toast that went
// meanwhile is not found, even when a new one took its address).
struct ClickArgs {
  uint64_t window = 0;
  Scalora::IBizCalllback* callback = nullptr;  // borrowed (see IScaloraBiz.h)
  ScaloraRef<Scalora::IWindowData> data;
  ScaloraRef<Scalora::IWindowProp> properties;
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

  // Queue 2: asks the callback (when there is one and data), posts its answer for the
  // toast to queue 1, then drops the click's references.
  void AnswerClick(std::shared_ptr<ClickArgs> args);

 private:
  // Registers the module name "Scalora" with the host's name service.
  CScaloraBiz();
};

}  // namespace scalora
