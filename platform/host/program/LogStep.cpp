// The step that prints the host log of the session.
#include <cstdio>

#include "Session.h"
#include "basekit/Logger.h"

namespace hostmain {

bool ShowLog(Session& s) {
  kel::Logger(1, __FUNCTION__, __FILE__, __LINE__) << "[host] session finished";
  s.Logged("");
  for (const kelhost::LogLine& line : s.log)
    printf("  log %d %s: %s\n", line.level, line.function.c_str(), line.text.c_str());
  return true;
}

}  // namespace hostmain
