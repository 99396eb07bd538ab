// Includes only what sits below it.
#include "shared/public/Shared.h"

int main() {
  return SharedValue() == 3 ? 0 : 1;
}
