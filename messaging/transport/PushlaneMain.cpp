// The messaging client library's entries: the host hands its framework to
// SetFramework, which registers the client as component 3.
#include "HostDataAccess.h"
#include "KelRCSClient.h"
#include "kel_export.h"

KEL_PLUGIN_EXPORT void SetFramework(IKelFramework* framework) {
  KeepFramework(framework);
  KelRCSClient& client = KelRCSClient::Instance();
  if (!framework)
    return;
  if (IKelComponentRegistry* registry = framework->GetComponentRegistry())
    registry->RegisterComponent(3, &client);
}

KEL_PLUGIN_EXPORT void InitKelModule() {}
