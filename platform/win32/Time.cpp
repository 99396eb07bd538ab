// The system clocks, over the clock the host installs (the real clocks until then).
#include <time.h>

#include <atomic>

#include "platform/win32/control/Win32Control.h"
#include "win32/WinTime.h"

namespace {

// Answers the Win32 time calls through two replaceable function pointers, one yielding 100 ns
// units since 1970 and one a millisecond tick, which start out at the real clocks. Each pointer is
// atomic by itself, but the two are stored one after the other, so a reader running during a
// switch can see one new and one old.
constexpr int64_t kUnixEpochIn1601Units = 116444736000000000LL;  // 1970 in 100 ns since 1601

}  // namespace

namespace kel::win32 {

int64_t RealUnix100ns() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
}

uint32_t RealTickCount() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Only the low 32 bits are kept, so the tick wraps to 0 after 2^32 ms, about 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}

}  // namespace kel::win32

namespace {
std::atomic<int64_t (*)()> g_unix100ns{&kel::win32::RealUnix100ns};
std::atomic<uint32_t (*)()> g_tickCount{&kel::win32::RealTickCount};
}  // namespace

namespace kel::win32 {
void SetClockSource(int64_t (*unix100ns)(), uint32_t (*tickCount)()) {
  g_unix100ns = unix100ns ? unix100ns : &RealUnix100ns;
  g_tickCount = tickCount ? tickCount : &RealTickCount;
}
}  // namespace kel::win32

void GetSystemTimeAsFileTime(FILETIME* time) {
  if (!time)
    return;
  const uint64_t value = static_cast<uint64_t>(g_unix100ns.load()() + kUnixEpochIn1601Units);
  time->dwLowDateTime = static_cast<DWORD>(value);
  time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

DWORD timeGetTime() {
  return g_tickCount.load()();
}

DWORD GetTickCount() {
  return g_tickCount.load()();
}
