// kel::KelFunctionalRunnable__: a bound member-function call as a work item for
// the host's queues.
//
// The arguments are converted to the method's own parameter types (references
// and const removed) and stored in the runnable when it is made, on the
// poster's thread: a `const wchar_t*` handed to a `const std::wstring&`
// parameter becomes a std::wstring at once, so the poster's own data may change
// or go away after posting. Once posted with kel::queueNonWorkflowRunnable, the
// host owns the runnable: it runs the call once on the queue's thread and then
// deletes it. A runnable that is never posted is deleted by its maker, which
// destroys the stored values without calling. The bound object must outlive the
// runnable (publishers are process singletons).
#pragma once

#include <cstddef>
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

namespace detail {

// Hands a stored value to the parameter: as an lvalue to a reference parameter,
// moved to a by-value one (the call runs once).
template <class Param, class Stored>
decltype(auto) PassStored(Stored& stored) {
  if constexpr (std::is_lvalue_reference_v<Param>) {
    return static_cast<Stored&>(stored);
  } else {
    return static_cast<Stored&&>(stored);
  }
}

template <class T, class Method, class... Params, class Tuple, std::size_t... I>
void CallStored(T* object, Method method, Tuple& stored, std::index_sequence<I...>) {
  (object->*method)(PassStored<Params>(std::get<I>(stored))...);
}

}  // namespace detail

// Makes a runnable that calls (object->*method)(args...) with the arguments
// stored as the method's parameter types.
template <class T, class R, class... Params, class... Args>
KelFunctionalRunnable__* MakeFunctionalRunnable(T* object,
                                                R (T::*method)(Params...),
                                                Args&&... args) {
  static_assert(sizeof...(Params) == sizeof...(Args),
                "give one argument for each parameter of the method");
  using Stored = std::tuple<std::decay_t<Params>...>;
  Stored stored(std::forward<Args>(args)...);
  return new KelFunctionalRunnable__([object, method, stored = std::move(stored)]() mutable {
    detail::CallStored<T, R (T::*)(Params...), Params...>(object, method, stored,
                                                          std::index_sequence_for<Params...>());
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
