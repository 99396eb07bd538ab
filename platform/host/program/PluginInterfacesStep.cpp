// The step in which one plug-in reaches another's publisher through an interface both share.
#include <cstdio>
#include <string>

#include "Session.h"

namespace hostmain {

bool PlugInsSeeOneAnother(Session& s) {
  ITestPluginBiz* beta = s.TestPlugin("TestBeta");
  if (!beta || !s.TestPlugin("TestAlpha")) {
    printf("  skipped: the test plug-ins are not loaded\n");
    return true;
  }
  const char* peer = beta->PeerName("TestAlpha");
  printf("  beta casts alpha's publisher to the shared interface: %s\n", peer ? peer : "failed");
  return peer && std::string(peer) == "alpha";
}

}  // namespace hostmain
