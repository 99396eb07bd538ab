// The date fuzzer needs the two system clock calls the time code reads; a fixed moment
// keeps runs repeatable and spares it the whole Windows stand-in.
#include "win32/WinTime.h"

void GetSystemTimeAsFileTime(FILETIME* time) {
  // 2026-01-01T00:00:00Z in 100 ns units since 1601.
  const unsigned long long value = 134116992000000000ULL;
  time->dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

DWORD timeGetTime() {
  return 1000;
}
