// The messaging client library's entries: the host hands its framework to
// SetFramework, which registers the client as component 3.
//
// The library stays loaded once loaded. The push SDK, a library of its own that
// outlives any host, keeps this library's functions (its log hook, the session and
// transaction callbacks) and may call them at any later time, and it has no way to
// take them back; so this library pins itself the first time the host hands it a
// framework, and a later unload only drops the host's reference. Loaded again
// under a new host, it starts with a new client.
#include <dlfcn.h>

#include "HostDataAccess.h"
#include "KelRCSClient.h"
#include "kel_export.h"

namespace {

// Keeps this library mapped until the process ends.
void StayResident() {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&StayResident), &info) || !info.dli_fname)
    return;
  // The handle is never closed: RTLD_NODELETE outlives it anyway.
  dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

KEL_PLUGIN_EXPORT void SetFramework(IKelFramework* framework) {
  // The host calls this entry once per load, on its loading thread.
  static bool loadedBefore = false;
  KeepFramework(framework);
  if (loadedBefore) {
    // Loaded again (under a host that started again): a new client; the old one's
    // session is closed and its object stays for late SDK callbacks.
    KelRCSClient::Renew();
  } else {
    StayResident();
    loadedBefore = true;
  }
  KelRCSClient& client = KelRCSClient::Instance();
  if (!framework)
    return;
  if (IKelComponentRegistry* registry = framework->GetComponentRegistry())
    registry->RegisterComponent(3, &client);
}

KEL_PLUGIN_EXPORT void InitKelModule() {}
