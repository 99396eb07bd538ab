// The loader entry and the other exports of the toast plug-in library (Scalora).
#include "CScaloraBiz.h"
#include "CScaloraUI.h"
#include "kel_export.h"
#include "toolkit/KelLoaderGlue.h"

namespace {

kel::KelUIPublisherV2* ScaloraUIInstance() {
  return scalora::CScaloraUI::Instance();
}

kel::KelBizPublisherV2* ScaloraBizInstance() {
  return scalora::CScaloraBiz::Instance();
}

}  // namespace

KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2, ScaloraUIInstance, ScaloraBizInstance)

// The library keeps no plug-in object.
KEL_PLUGIN_EXPORT void* Plugin_Get() {
  return nullptr;
}

// An empty exported class; only its assignments are exported.
class __attribute__((visibility("default"))) CScalora {
 public:
  CScalora& operator=(const CScalora& other);
  CScalora& operator=(CScalora&& other);
};

CScalora& CScalora::operator=(const CScalora&) {
  return *this;
}

CScalora& CScalora::operator=(CScalora&&) {
  return *this;
}
