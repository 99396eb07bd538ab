/*
 * Gives 2 inline, one term of module/allowed.cpp's sum of 11.
 */
#pragma once

inline int ApiValue() {
  return 2;
}
