// The one clock of the host stand-in, real or manual.
//
// Every time source reads this clock: the tick count, the time since 1970, the
// server clock and the timers of every message loop. With the manual clock,
// time moves only in AdvanceClock, which runs each timer due on the way at its
// due time (see MessageLoop.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace kelhost {

class Clock {
 public:
  void Reset(bool manual, int64_t startUnix100ns);
  bool IsManual() const;
  // Milliseconds since the clock started (monotonic).
  int64_t ElapsedMs() const;
  int64_t Unix100ns() const;
  uint32_t TickCount() const;
  // Manual mode only; time never moves back.
  void SetElapsedMs(int64_t ms);

 private:
  mutable std::mutex lock_;
  bool manual_ = false;
  int64_t startUnix100ns_ = 0;
  std::chrono::steady_clock::time_point realStart_ = std::chrono::steady_clock::now();
  int64_t manualElapsedMs_ = 0;
  uint32_t tickStart_ = 0;
};

// The process's one host clock: real, except while a host started with the manual clock runs.
Clock& HostClock();

}  // namespace kelhost
