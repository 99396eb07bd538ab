// The step that looks up the "logonV2" publisher and the component a first-generation
// plug-in registered.
#include <cstdio>

#include "Session.h"
#include "framework/IKelFramework.h"
#include "publishers/IKelLogonBiz.h"

namespace hostmain {

bool FrameworkLookups(Session& s) {
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  char header[512] = {};
  auto* logon =
      dynamic_cast<IKelLogonBiz*>(s.framework ? s.framework->GetBizPublisher("logonV2") : nullptr);
  const bool hasHeader = logon && logon->GetLogonHeader(header);
  printf("  logonV2 publisher %s, logon header %s\n", logon ? "present" : "absent",
         hasHeader ? "available" : "empty");
  bool component = v1 && v1->GetComponentRegistry()->FindComponent(99);
  printf("  component 99 (SetFramework plug-in): %s\n",
         component ? "registered" : "not registered");
  return v1 && logon;
}

}  // namespace hostmain
