/*
 * Gives 5 inline, the largest term in module/allowed.cpp's sum.
 */
#pragma once

inline int OwnValue() {
  return 5;
}
