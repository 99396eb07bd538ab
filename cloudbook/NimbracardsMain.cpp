// The loader entry of the cloud address-book plug-in Nimbracards.
#include "cloudbook/NimbracardsBiz.h"
#include "cloudbook/NimbracardsUI.h"
#include "toolkit/KelLoaderGlue.h"

namespace {
kel::KelUIPublisherV2* UIInstance() {
  return CNimbracardsUI::Instance();
}
kel::KelBizPublisherV2* BizInstance() {
  return CNimbracardsBiz::Instance();
}
}  // namespace

KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2ByName, UIInstance, BizInstance)
