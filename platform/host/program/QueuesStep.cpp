// The step that runs work posted to queue 1 (the UI thread) and queue 2 (the worker).
#include <atomic>
#include <cstdio>

#include "Session.h"
#include "basekit/KelRunnable.h"
#include "platform/host/control/HostControl.h"

namespace hostmain {

namespace {

class Counted : public kel::KelRunnable {
 public:
  Counted(const char* what, std::atomic<int>* counter) : what_(what), counter_(counter) {}
  void OnRunning() override {
    ++*counter_;
    printf("  ran on queue %s\n", what_);
  }

 private:
  const char* what_;
  std::atomic<int>* counter_;
};

}  // namespace

bool QueuesRun(Session&) {
  std::atomic<int> ran{0};
  kel::queueNonWorkflowRunnable(1, new Counted("1 (UI thread)", &ran), false);
  kel::queueNonWorkflowRunnable(2, new Counted("2 (worker)", &ran), false);
  kelhost::WaitIdle();
  return ran.load() == 2;
}

}  // namespace hostmain
