/*
 * Gives 3 inline to the lower and module programs alike.
 */
#pragma once

inline int SharedValue() {
  return 3;
}
