/*
 * Exits with 0 when the private header's PrivateValue gives 4.
 */
#include "shared/Private.h"

int main() {
  return PrivateValue() == 4 ? 0 : 1;
}
