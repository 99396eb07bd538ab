// The messaging client library's entries: the host hands its framework to
// SetFramework, which registers the client as component 3.
#include "HostDataAccess.h"
#include "KelRCSClient.h"
#include "kel_export.h"

namespace {

// Destroyed when the library unloads (the destructor of a static object is
// registered with the library and runs at its dlclose), or at process exit before
// the push SDK's own teardown (it is made after the SDK was started): the SDK must
// not call into unloaded code.
struct DetachAtUnload {
  ~DetachAtUnload() { KelRCSClient::Instance().Session().DetachFromSdk(); }
};

}  // namespace

KEL_PLUGIN_EXPORT void SetFramework(IKelFramework* framework) {
  KeepFramework(framework);
  KelRCSClient& client = KelRCSClient::Instance();
  static DetachAtUnload detachAtUnload;
  if (!framework)
    return;
  if (IKelComponentRegistry* registry = framework->GetComponentRegistry())
    registry->RegisterComponent(3, &client);
}

KEL_PLUGIN_EXPORT void InitKelModule() {}
