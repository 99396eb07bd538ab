// kel::KelFunctionalRunnable__: a bound member-function call as a work item for
// the host's queues.
//
// The arguments are copied when the runnable is made, so the poster's own data
// may change or go away after posting. Once posted with
// kel::queueNonWorkflowRunnable, the host owns the runnable: it runs the call
// once on the queue's thread and then deletes it. A runnable that is never
// posted is deleted by its maker, which destroys the copies without calling.
// The bound object must outlive the runnable (publishers are process singletons).
#pragma once

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "basekit/KelRunnable.h"

namespace kel {

class KelFunctionalRunnable__ : public KelRunnable {
 public:
  explicit KelFunctionalRunnable__(std::function<void()> bound) : call(std::move(bound)) {}
  ~KelFunctionalRunnable__() override = default;
  // Invokes the call once; an empty call raises std::bad_function_call.
  void OnRunning() override { call(); }

  std::function<void()> call;
};

// Makes a runnable that calls (object->*method)(copies of args...).
template <class T, class R, class... Params, class... Args>
KelFunctionalRunnable__* MakeFunctionalRunnable(T* object,
                                                R (T::*method)(Params...),
                                                Args&&... args) {
  auto copies = std::make_tuple(std::decay_t<Args>(std::forward<Args>(args))...);
  return new KelFunctionalRunnable__([object, method, copies]() mutable {
    std::apply([&](auto&... a) { (object->*method)(a...); }, copies);
  });
}

// Makes the runnable and posts it to queue 1 (UI thread) or 2 (worker).
// Answers whether the host took it (it is deleted unrun otherwise).
template <class T, class R, class... Params, class... Args>
bool PostMemberCall(int queue, T* object, R (T::*method)(Params...), Args&&... args) {
  return queueNonWorkflowRunnable(
      queue, MakeFunctionalRunnable(object, method, std::forward<Args>(args)...), false);
}

}  // namespace kel
