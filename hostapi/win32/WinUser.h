// Geometry records of windows and UI objects. The windowing stand-in's declarations
// (windows, messages, monitors) belong in this header too.
#pragma once

#include <cstdint>

#include "kel_export.h"
#include "win32/WinTypes.h"

struct POINT {
  LONG x;
  LONG y;
};
typedef POINT* LPPOINT;

struct SIZE {
  LONG cx;
  LONG cy;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;
