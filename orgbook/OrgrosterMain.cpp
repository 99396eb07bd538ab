// The loader entry of the enterprise address-book plug-in Orgroster.
#include "orgbook/biz/OrgrosterBiz.h"
#include "orgbook/ui/OrgrosterUI.h"
#include "toolkit/KelLoaderGlue.h"

namespace {
kel::KelUIPublisherV2* UIInstance() {
  return COrgrosterUI::Instance();
}
kel::KelBizPublisherV2* BizInstance() {
  return COrgrosterBiz::Instance();
}
}  // namespace

KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2ByName, UIInstance, BizInstance)
