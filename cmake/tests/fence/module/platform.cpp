/*
 * Exits with 0 when the linked StandValue returns 1.
 */
#include "platform/stand/Stand.h"

int main() {
  return StandValue() == 1 ? 0 : 1;
}
