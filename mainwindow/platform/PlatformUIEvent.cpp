/*
 * Delivers events to listeners while keeping the list usable when they change it. During a
 * dispatch a removal leaves a null slot, and an add goes through DeferAdd, which records the
 * listener and posts DoAddListener. The record decides whether the posted call still counts:
 * RemoveListener and Clear erase it, and TakePending then answers false.
 */
#include "mainwindow/platform/PlatformUIEvent.h"

#include <algorithm>

#include "basekit/KelRunnable.h"
#include "toolkit/KelFunctionalRunnable.h"

namespace sidedock {

int PlatformUIEvent::Publish(int event, int wparam, int lparam) {
  ++dispatchDepth_;
  // The size is read again after every call: a listener may change the list.
  for (size_t i = 0; i < listeners_.size(); ++i) {
    if (kel::IMainPlatformUIEventListener* listener = listeners_[i])
      listener->OnPlatformUIEvent(event, wparam, lparam);
  }
  // With two nested dispatches the inner one brings the depth to 1 and leaves the null slots
  // alone: compacting there would shift entries under the outer loop's index and make it skip a
  // listener.
  if (--dispatchDepth_ == 0)
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), nullptr), listeners_.end());
  return 0;
}

void PlatformUIEvent::AddListener(kel::IMainPlatformUIEventListener* listener) {
  if (!listener || IsListed(listener))
    return;
  if (Dispatching()) {
    DeferAdd(listener);
    return;
  }
  listeners_.push_back(listener);
}

void PlatformUIEvent::DoAddListener(kel::IMainPlatformUIEventListener* listener) {
  // Dropped when it was removed (or the platform uninitialised) since it was posted.
  if (!TakePending(listener))
    return;
  if (!initialized_ || !listener || IsListed(listener))
    return;
  // Pushing now would let the running loop reach the newcomer, so the add is posted once more.
  if (Dispatching()) {
    DeferAdd(listener);
    return;
  }
  listeners_.push_back(listener);
}

void PlatformUIEvent::RemoveListener(kel::IMainPlatformUIEventListener* listener) {
  if (!listener)
    return;
  pendingAdds_.erase(std::remove(pendingAdds_.begin(), pendingAdds_.end(), listener),
                     pendingAdds_.end());
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end())
    return;
  if (Dispatching())
    *it = nullptr;
  else
    listeners_.erase(it);
}

void PlatformUIEvent::Clear() {
  if (Dispatching())
    std::fill(listeners_.begin(), listeners_.end(), nullptr);
  else
    listeners_.clear();
  pendingAdds_.clear();
  initialized_ = false;
}

bool PlatformUIEvent::IsListed(kel::IMainPlatformUIEventListener* listener) const {
  return listener && std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void PlatformUIEvent::DeferAdd(kel::IMainPlatformUIEventListener* listener) {
  pendingAdds_.push_back(listener);
  // If posting fails no call will come to take the record, so it is withdrawn here.
  if (!kel::PostMemberCall(1, this, &PlatformUIEvent::DoAddListener, listener))
    TakePending(listener);
}

bool PlatformUIEvent::TakePending(kel::IMainPlatformUIEventListener* listener) {
  auto it = std::find(pendingAdds_.begin(), pendingAdds_.end(), listener);
  if (it == pendingAdds_.end())
    return false;
  // Takes one entry per call: adding a listener twice in one dispatch leaves two records and two
  // posted calls, and the second call stops at IsListed.
  pendingAdds_.erase(it);
  return true;
}

}  // namespace sidedock
