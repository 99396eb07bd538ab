/*
 * Gives the host its time under one mutex, either from the system or from a counter moved by hand.
 * Reset picks the mode and sets the origin; ElapsedMs, Unix100ns and TickCount then follow the
 * counter in manual mode, and the system clocks otherwise.
 */
#include "platform/host/runtime/Clock.h"

#include "platform/win32/control/Win32Control.h"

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

bool Clock::IsManual() const {
  std::lock_guard<std::mutex> guard(lock_);
  return manual_;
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
  std::lock_guard<std::mutex> guard(lock_);
  if (!manual_)
    return kel::win32::RealUnix100ns();
  // One millisecond is 10000 units of 100 ns, so 5 ms past the start adds 50000.
  return startUnix100ns_ + manualElapsedMs_ * 10000;
}

uint32_t Clock::TickCount() const {
  uint32_t start;
  {
    // ElapsedMs takes the same non-recursive mutex, so this lock must be released before the call
    // below.
    std::lock_guard<std::mutex> guard(lock_);
    start = tickStart_;
  }
  return start + static_cast<uint32_t>(ElapsedMs());
}

void Clock::SetElapsedMs(int64_t ms) {
  std::lock_guard<std::mutex> guard(lock_);
  if (manual_ && ms > manualElapsedMs_)
    manualElapsedMs_ = ms;
}

Clock& HostClock() {
  static Clock* clock = new Clock;  // never destroyed: stand-in threads may read it at exit
  return *clock;
}

}  // namespace kelhost
