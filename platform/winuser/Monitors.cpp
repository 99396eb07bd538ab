// Monitors and their work areas.
#include <algorithm>
#include <cstdint>

#include "platform/winuser/WinUserInternal.h"

namespace kelhost::winuser {

// Holds the monitor list in the shared State and answers from it which monitor a rectangle, point
// or window belongs to, and what its bounds and work area are. The entry points take S().lock,
// fill an empty list with one default monitor, then call helpers that rely on the lock being held.
// Handles carry the list's generation, so replacing the list makes earlier handles stop resolving.
// The monitor at index 0 is the primary one.
void ResetMonitorsLocked() {
  State& s = S();
  s.monitors = {MonitorSpec{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}}};
  ++s.monitorGeneration;
}

namespace {

// A handle names the list's generation and the monitor's place in it.
HMONITOR ToMonitor(size_t index) {
  // Index 0 in generation 3 gives 0x4D000301. Adding 1 keeps a low byte of 0 free to mean no
  // monitor.
  const uintptr_t value = 0x4D000000u | ((S().monitorGeneration & 0xFFFFu) << 8) | (index + 1);
  return reinterpret_cast<HMONITOR>(value);
}

// Under the lock: the monitor's index, or -1 for a handle of no monitor of this list.
int IndexOf(HMONITOR monitor) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(monitor);
  // The mask looks at bits 24 to 31 only, so a 64-bit value with higher bits set needs the second
  // test.
  if ((value & 0xFF000000u) != 0x4D000000u || value > 0xFFFFFFFFu ||
      ((value >> 8) & 0xFFFFu) != (S().monitorGeneration & 0xFFFFu))
    return -1;
  const size_t index = (value & 0xFFu);
  if (index == 0 || index > S().monitors.size())
    return -1;
  return static_cast<int>(index - 1);
}

// Must run before a handle is made or looked up, because filling the list also changes the
// generation.
void EnsureMonitorsLocked() {
  if (S().monitors.empty())
    ResetMonitorsLocked();
}

int64_t Overlap(const RECT& a, const RECT& b) {
  const int64_t w = std::min<int64_t>(a.right, b.right) - std::max<int64_t>(a.left, b.left);
  const int64_t h = std::min<int64_t>(a.bottom, b.bottom) - std::max<int64_t>(a.top, b.top);
  // Both sides are tested because two negative extents would multiply to a positive area.
  return w > 0 && h > 0 ? w * h : 0;
}

// The gap on an axis is 0 where the ranges overlap. Right and bottom are exclusive, hence the 1: a
// right edge of -10 against a left edge of 0 gives 11, from pixel -11 to pixel 0.
int64_t DistanceSquared(const RECT& r, const RECT& m) {
  const int64_t dx = r.right <= m.left   ? int64_t(m.left) - r.right + 1
                     : r.left >= m.right ? int64_t(r.left) - m.right + 1
                                         : 0;
  const int64_t dy = r.bottom <= m.top   ? int64_t(m.top) - r.bottom + 1
                     : r.top >= m.bottom ? int64_t(r.top) - m.bottom + 1
                                         : 0;
  return dx * dx + dy * dy;
}

// Under the lock: the monitor a rectangle overlaps most, a point (a rectangle of no
// area) lies in, or the choice the flags make.
HMONITOR ChooseLocked(const RECT& rect, DWORD flags) {
  EnsureMonitorsLocked();
  const auto& monitors = S().monitors;
  const bool empty = rect.right <= rect.left || rect.bottom <= rect.top;
  int best = -1;
  int64_t bestArea = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    if (empty) {
      const POINT p{rect.left, rect.top};
      // PtInRect leaves out the right and bottom edges, so x = 1920 is outside the default
      // monitor.
      if (PtInRect(&monitors[i].monitor, p)) {
        best = static_cast<int>(i);
        break;
      }
      continue;
    }
    const int64_t area = Overlap(rect, monitors[i].monitor);
    // The strict comparison gives a tie to the earlier monitor and leaves best at -1 when nothing
    // overlaps.
    if (area > bestArea) {
      bestArea = area;
      best = static_cast<int>(i);
    }
  }
  if (best >= 0)
    return ToMonitor(static_cast<size_t>(best));
  if (flags == MONITOR_DEFAULTTOPRIMARY)
    return ToMonitor(0);
  if (flags == MONITOR_DEFAULTTONEAREST) {
    // A point becomes one pixel, so the distance is measured with ordinary exclusive edges.
    const RECT probe = empty ? RECT{rect.left, rect.top, rect.left + 1, rect.top + 1} : rect;
    size_t nearest = 0;
    for (size_t i = 1; i < monitors.size(); ++i)
      if (DistanceSquared(probe, monitors[i].monitor) <
          DistanceSquared(probe, monitors[nearest].monitor))
        nearest = i;
    return ToMonitor(nearest);
  }
  return nullptr;
}

}  // namespace

}  // namespace kelhost::winuser

using namespace kelhost::winuser;

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(S().lock);
  return ChooseLocked(*rect, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  std::lock_guard<std::mutex> guard(S().lock);
  return ChooseLocked(RECT{point.x, point.y, point.x, point.y}, flags);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  RECT rect;
  // Read before the lock is taken, as std::mutex cannot be locked twice by one thread. On failure
  // an empty rectangle at the lowest corner stands in, which normally leaves the choice to the
  // flags.
  if (!GetWindowRect(window, &rect))
    rect = RECT{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  std::lock_guard<std::mutex> guard(S().lock);
  return ChooseLocked(rect, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  // The size must match exactly, so the larger MONITORINFOEXW is refused too.
  if (!info || info->cbSize != sizeof(MONITORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(S().lock);
  EnsureMonitorsLocked();
  const int index = IndexOf(monitor);
  if (index < 0) {
    SetLastError(ERROR_INVALID_MONITOR_HANDLE);
    return FALSE;
  }
  const kelhost::MonitorSpec& m = S().monitors[static_cast<size_t>(index)];
  info->rcMonitor = m.monitor;
  info->rcWork = m.work;
  info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT, void* param, UINT) {
  if (action != SPI_GETWORKAREA || !param) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(S().lock);
  EnsureMonitorsLocked();
  *static_cast<RECT*>(param) = S().monitors.front().work;
  return TRUE;
}

namespace kelhost {

void SetMonitors(const std::vector<MonitorSpec>& monitors) {
  std::lock_guard<std::mutex> guard(S().lock);
  // A handle has one byte for index + 1, so 255 monitors is the most it can name. An empty or
  // longer list installs the default instead.
  if (monitors.empty() || monitors.size() > 255) {
    ResetMonitorsLocked();
    return;
  }
  S().monitors = monitors;
  ++S().monitorGeneration;
}

std::vector<MonitorSpec> Monitors() {
  std::lock_guard<std::mutex> guard(S().lock);
  EnsureMonitorsLocked();
  return S().monitors;
}

}  // namespace kelhost
