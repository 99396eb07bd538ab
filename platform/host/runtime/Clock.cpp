#include "platform/host/runtime/Clock.h"

#include <chrono>
#include <vector>

#include "basekit/KelRunnable.h"
#include "platform/host/runtime/TaskQueue.h"
#include "platform/win32/testing/Win32Control.h"

namespace kelhost {

void Clock::Reset(bool manual, int64_t startUnix100ns) {
  std::lock_guard<std::mutex> guard(lock_);
  manual_ = manual;
  realStart_ = std::chrono::steady_clock::now();
  startUnix100ns_ = startUnix100ns ? startUnix100ns : kel::win32::RealUnix100ns();
  manualElapsedMs_ = 0;
  tickStart_ = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(realStart_.time_since_epoch()).count());
}

int64_t Clock::ElapsedMs() const {
  std::lock_guard<std::mutex> guard(lock_);
  if (manual_)
    return manualElapsedMs_;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               realStart_)
      .count();
}

int64_t Clock::Unix100ns() const {
  if (!manual_)
    return kel::win32::RealUnix100ns();
  std::lock_guard<std::mutex> guard(lock_);
  return startUnix100ns_ + manualElapsedMs_ * 10000;
}

void Clock::SetElapsedMs(int64_t ms) {
  std::lock_guard<std::mutex> guard(lock_);
  if (ms > manualElapsedMs_)
    manualElapsedMs_ = ms;
}

TimerService::TimerService(Clock& clock, TaskQueue& queue2) : clock_(clock), queue2_(queue2) {}

TimerService::~TimerService() {
  Stop();
}

void TimerService::Start() {
  std::lock_guard<std::mutex> guard(lock_);
  if (running_)
    return;
  running_ = true;
  if (!clock_.IsManual())
    thread_ = std::thread([this] { Loop(); });
}

void TimerService::Stop() {
  std::map<kel::KelRunnable*, std::shared_ptr<Timer>> timers;
  {
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
    wake_.notify_all();
    timers.swap(timers_);
  }
  if (thread_.joinable())
    thread_.join();
  for (auto& entry : timers) {
    std::lock_guard<std::recursive_mutex> run(entry.second->runLock);
    entry.second->killed = true;
    delete entry.second->runnable;
    entry.second->runnable = nullptr;
  }
}

bool TimerService::SetTimer(kel::KelRunnable* runnable, unsigned periodMs) {
  if (!runnable)
    return false;
  std::lock_guard<std::mutex> guard(lock_);
  if (!running_ || timers_.count(runnable))
    return false;
  auto timer = std::make_shared<Timer>();
  timer->runnable = runnable;
  timer->periodMs = periodMs ? periodMs : 1;
  timer->nextDueMs = clock_.ElapsedMs() + timer->periodMs;
  timers_[runnable] = timer;
  wake_.notify_all();
  return true;
}

bool TimerService::KillTimer(kel::KelRunnable* runnable) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = timers_.find(runnable);
    if (it == timers_.end())
      return false;
    timer = it->second;
    timers_.erase(it);
  }
  {
    // Waits for a run in progress on another thread; a run on this thread (the
    // timer killing itself) holds the lock already.
    std::lock_guard<std::recursive_mutex> run(timer->runLock);
    timer->killed = true;
  }
  ReleaseLater(timer);
  return true;
}

// The runnable is deleted on queue 2 after any firing already queued there, so
// a timer that kills itself from its own run is not deleted under its feet.
void TimerService::ReleaseLater(const std::shared_ptr<Timer>& timer) {
  auto release = [timer] {
    std::lock_guard<std::recursive_mutex> run(timer->runLock);
    delete timer->runnable;
    timer->runnable = nullptr;
  };
  queue2_.Post(Task{release, release});
}

size_t TimerService::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  return timers_.size();
}

void TimerService::Fire(const std::shared_ptr<Timer>& timer) {
  auto run = [timer] {
    std::lock_guard<std::recursive_mutex> guard(timer->runLock);
    if (!timer->killed && timer->runnable)
      timer->runnable->OnRunning();
  };
  queue2_.Post(Task{run, nullptr});
}

void TimerService::Loop() {
  std::unique_lock<std::mutex> guard(lock_);
  while (running_) {
    int64_t now = clock_.ElapsedMs();
    int64_t next = INT64_MAX;
    for (auto& entry : timers_) {
      Timer& t = *entry.second;
      if (t.nextDueMs <= now) {
        Fire(entry.second);
        // A timer that fell behind does not fire a burst to catch up.
        t.nextDueMs += t.periodMs;
        if (t.nextDueMs <= now)
          t.nextDueMs = now + t.periodMs;
      }
      if (t.nextDueMs < next)
        next = t.nextDueMs;
    }
    if (next == INT64_MAX) {
      wake_.wait(guard);
    } else {
      wake_.wait_for(guard, std::chrono::milliseconds(next - now));
    }
  }
}

void TimerService::Advance(uint64_t ms) {
  if (!clock_.IsManual())
    return;
  const int64_t target = clock_.ElapsedMs() + static_cast<int64_t>(ms);
  for (;;) {
    std::shared_ptr<Timer> due;
    {
      std::lock_guard<std::mutex> guard(lock_);
      for (auto& entry : timers_) {
        if (entry.second->nextDueMs <= target &&
            (!due || entry.second->nextDueMs < due->nextDueMs)) {
          due = entry.second;
        }
      }
      if (due) {
        clock_.SetElapsedMs(due->nextDueMs);
        due->nextDueMs += due->periodMs;
        Fire(due);
      }
    }
    if (!due)
      break;
    IdleWait();  // each run sees the clock at its own due time
  }
  clock_.SetElapsedMs(target);
  IdleWait();
}

}  // namespace kelhost
