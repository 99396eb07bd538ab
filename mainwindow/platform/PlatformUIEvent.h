// The platform's event listeners and their dispatch.
//
// Publish calls every listener in order; a listener may add or remove listeners
// (itself included) while it runs:
//  - a removed listener is not called again in that dispatch (its slot becomes null
//    and null slots are dropped when the outermost dispatch ends);
//  - a listener added during a dispatch is not called in it: the add is posted to
//    queue 1 and done after the dispatch, once; it is dropped when the listener was
//    removed meanwhile or the platform was uninitialised meanwhile.
//
// Threads: UI thread (queue 1) only. Ownership: listeners are borrowed; a listener
// removes itself before it goes away.
#pragma once

#include <vector>

#include "mainwindow/public/IMainPlatformUI.h"

namespace sidedock {

class PlatformUIEvent {
 public:
  // Answers 0 (the answer carries nothing).
  int Publish(int event, int wparam, int lparam);
  void AddListener(kel::IMainPlatformUIEventListener* listener);
  void RemoveListener(kel::IMainPlatformUIEventListener* listener);
  // The deferred add (run from queue 1).
  void DoAddListener(kel::IMainPlatformUIEventListener* listener);

  // Set by the platform's Initialize; Clear forgets every listener (and every add
  // still waiting) and clears it.
  void SetInitialized() { initialized_ = true; }
  bool IsInitialized() const { return initialized_; }
  void Clear();

  bool IsListed(kel::IMainPlatformUIEventListener* listener) const;
  // The listeners in order (no null slot outside a dispatch).
  const std::vector<kel::IMainPlatformUIEventListener*>& Listeners() const { return listeners_; }

 private:
  bool Dispatching() const { return dispatchDepth_ > 0; }
  void DeferAdd(kel::IMainPlatformUIEventListener* listener);
  bool TakePending(kel::IMainPlatformUIEventListener* listener);

  std::vector<kel::IMainPlatformUIEventListener*> listeners_;
  // Nested dispatches (a listener that publishes) count up; the slots are compacted
  // when the outermost one ends.
  int dispatchDepth_ = 0;
  bool initialized_ = false;
  // Listeners whose add is waiting on queue 1 (one entry per posted add).
  std::vector<kel::IMainPlatformUIEventListener*> pendingAdds_;
};

}  // namespace sidedock
