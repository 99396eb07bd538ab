// The system clocks: the time of day and the millisecond tick count.
//
// Both read the host's one clock (real or, in tests, manual), so every time
// source of the process moves together. Safe from any thread.
#pragma once

#include "win32/WinTypes.h"

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// 100 ns units since 1601-01-01 UTC.
KEL_HOST_API void GetSystemTimeAsFileTime(FILETIME* time);
// Milliseconds since an arbitrary start; wraps at 2^32.
KEL_HOST_API DWORD timeGetTime();
KEL_HOST_API DWORD GetTickCount();
