// The library's loader entries: the host calls SetFramework, then InitKelModule.
#include "filetransfer/component/CKelDocferry.h"
#include "kel_export.h"

KEL_PLUGIN_EXPORT void InitKelModule() {}

// Stores the framework (also a null one) and registers the component as layer
// component 214 when the host has a layer registry.
KEL_PLUGIN_EXPORT void SetFramework(IKelFramework* framework) {
  SetDocferryFramework(framework);
  if (!framework)
    return;
  IKelLayerRegistry* layers = framework->GetLayerRegistry();
  if (!layers)
    return;
  layers->RegisterLayerComponent(kDocferryLayerId, &CKelDocferry::Instance());
}
