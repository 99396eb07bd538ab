#include "CpuTimeTracker.h"

#include "basekit/Logger.h"
#include "win32/WinTime.h"

CpuTimeTracker::CpuTimeTracker(const wchar_t* what)
    : startTick_(GetTickCount()), what_(what), tag_(L"登录耗时跟踪") {}

CpuTimeTracker::~CpuTimeTracker() {
  // Unsigned difference: right across the wrap of the 32-bit tick count.
  uint32_t elapsed = GetTickCount() - startTick_;
  KEL_LOG(kel::kLogTrace)
      .Format(L"[%s]%s used:%d ms", tag_.c_str(), what_.c_str(), static_cast<int>(elapsed));
}
