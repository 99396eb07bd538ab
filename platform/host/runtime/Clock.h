// The one clock of the host stand-in, real or manual, and the queue-2 timers.
//
// Every time source reads this clock: the tick count, the time since 1970, the
// server clock and the timers. With the manual clock, time moves only in
// AdvanceClock, which runs each timer due on the way at its due time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace kel {
class KelRunnable;
}

namespace kelhost {

class TaskQueue;

class Clock {
 public:
  void Reset(bool manual, int64_t startUnix100ns);
  bool IsManual() const { return manual_; }
  // Milliseconds since the clock started (monotonic).
  int64_t ElapsedMs() const;
  int64_t Unix100ns() const;
  uint32_t TickCount() const { return tickStart_ + static_cast<uint32_t>(ElapsedMs()); }
  // Manual mode only.
  void SetElapsedMs(int64_t ms);

 private:
  bool manual_ = false;
  int64_t startUnix100ns_ = 0;
  std::chrono::steady_clock::time_point realStart_;
  mutable std::mutex lock_;
  int64_t manualElapsedMs_ = 0;
  uint32_t tickStart_ = 0;
};

class TimerService {
 public:
  TimerService(Clock& clock, TaskQueue& queue2);
  ~TimerService();
  void Start();
  // Stops the timer thread and deletes every timer's runnable.
  void Stop();
  bool SetTimer(kel::KelRunnable* runnable, unsigned periodMs);
  bool KillTimer(kel::KelRunnable* runnable);
  size_t Count();
  // Manual clock: moves it forward by `ms`, firing due timers in time order.
  void Advance(uint64_t ms);

 private:
  struct Timer {
    kel::KelRunnable* runnable = nullptr;
    unsigned periodMs = 0;
    int64_t nextDueMs = 0;
    std::recursive_mutex runLock;  // held while the runnable runs
    bool killed = false;
  };
  void Fire(const std::shared_ptr<Timer>& timer);
  void ReleaseLater(const std::shared_ptr<Timer>& timer);
  void Loop();

  Clock& clock_;
  TaskQueue& queue2_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::map<kel::KelRunnable*, std::shared_ptr<Timer>> timers_;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace kelhost
