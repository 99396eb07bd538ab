/*
 * Defines StandValue out of line; callers link it to get 1.
 */
#include "platform/stand/Stand.h"

int StandValue() {
  return 1;
}
