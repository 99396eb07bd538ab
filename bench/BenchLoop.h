// A host message loop served by the bench thread itself, for work that the client does
// as items of a host loop: the push SDK ends the messages a piece of work made when that
// item ends (as on the SDK's worker, where the client parses what arrives), whereas on a
// thread that is no host loop it keeps them until the thread ends.
//
// Run() posts the work to the loop and pumps it on the calling thread at once: one item,
// no other thread involved, so the bench thread's CPU time is the work's, the item's
// own cost included. One BenchLoop per thread at a time; made, used and ended on the
// bench thread.
#pragma once

#include <functional>
#include <utility>

#include "platform/host/runtime/MessageLoop.h"

namespace kelbench {

class BenchLoop {
 public:
  BenchLoop() : loop_("bench") { adopted_ = loop_.Adopt(); }
  ~BenchLoop() {
    if (adopted_)
      loop_.Leave();
  }
  BenchLoop(const BenchLoop&) = delete;
  BenchLoop& operator=(const BenchLoop&) = delete;

  // False when the thread serves a loop already.
  bool ok() const { return adopted_; }

  // Runs `work` as one item of the loop, on the calling thread; false when it did not run.
  bool Run(std::function<void()> work) {
    if (!adopted_ || !loop_.Post({std::move(work), nullptr}))
      return false;
    kelhost::WindowMessage unused;
    return loop_.Pump({false, true, nullptr}, &unused) == kelhost::MessageLoop::PumpResult::kEmpty;
  }

 private:
  kelhost::MessageLoop loop_;
  bool adopted_ = false;
};

}  // namespace kelbench
