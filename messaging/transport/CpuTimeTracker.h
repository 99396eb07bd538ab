// Measures one logon step: the destructor logs the milliseconds since construction
// on the host clock. Lives on one thread, within one step.
#pragma once

#include <cstdint>

#include "basekit/KelString.h"

class CpuTimeTracker {
 public:
  explicit CpuTimeTracker(const wchar_t* what);
  // Writes "[登录耗时跟踪]<what> used:<ms> ms" at level 1.
  ~CpuTimeTracker();
  CpuTimeTracker(const CpuTimeTracker&) = delete;
  CpuTimeTracker& operator=(const CpuTimeTracker&) = delete;

 private:
  uint32_t startTick_;
  kel::KelString what_;
  kel::KelString tag_;
};
