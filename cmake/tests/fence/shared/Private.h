/*
 * Gives 4 inline, so including it needs no further linking.
 */
#pragma once

inline int PrivateValue() {
  return 4;
}
