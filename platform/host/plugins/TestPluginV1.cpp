// A test plug-in bound through SetFramework: registers its component as id 99.
#include "framework/IKelFramework.h"
#include "kel_export.h"

namespace {

class CTestComponent : public IKelComponentBaseImpl<IKelComponentBase> {};

IKelFramework* g_framework = nullptr;

}  // namespace

KEL_PLUGIN_EXPORT void InitKelModule() {}

KEL_PLUGIN_EXPORT void SetFramework(IKelFramework* framework) {
  g_framework = framework;
  if (!g_framework)
    return;
  static CTestComponent component;
  if (IKelComponentRegistry* registry = g_framework->GetComponentRegistry()) {
    registry->RegisterComponent(99, &component);
  }
}
