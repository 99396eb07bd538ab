// The loader entry of the contacts tab library (Rolodesk).
#include "CRolodeskBiz.h"
#include "CRolodeskUI.h"
#include "toolkit/KelLoaderGlue.h"

namespace {

kel::KelUIPublisherV2* RolodeskUIInstance() {
  return rolodesk::CRolodeskUI::Instance();
}

kel::KelBizPublisherV2* RolodeskBizInstance() {
  return rolodesk::CRolodeskBiz::Instance();
}

}  // namespace

KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2ByName, RolodeskUIInstance, RolodeskBizInstance)
