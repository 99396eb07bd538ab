// A loadable module holding its own copy of the toolkit, as a plug-in does: it reads the
// toolkit's clock, so a test can load it, read, and unload it again.
#include <cstdint>

#include "toolkit/MicroTime.h"

extern "C" __attribute__((visibility("default"))) int64_t ReadToolkitClockTicks() {
  return CMicroTicks::Now();
}
