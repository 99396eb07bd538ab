// The loader entry of the mass-message plug-in Bulksend.
#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendUI.h"
#include "toolkit/KelLoaderGlue.h"

namespace {
kel::KelUIPublisherV2* UIInstance() {
  return CBulksendUI::Instance();
}
kel::KelBizPublisherV2* BizInstance() {
  return CBulksendBiz::Instance();
}
}  // namespace

KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2ByName, UIInstance, BizInstance)
