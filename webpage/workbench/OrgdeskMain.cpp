// The loader entry of the workbench plug-in library (Orgdesk).
#include "COrgdeskBiz.h"
#include "COrgdeskUI.h"
#include "toolkit/KelLoaderGlue.h"

namespace {

kel::KelUIPublisherV2* OrgdeskUIInstance() {
  return orgdesk::COrgdeskUI::Instance();
}

kel::KelBizPublisherV2* OrgdeskBizInstance() {
  return orgdesk::COrgdeskBiz::Instance();
}

}  // namespace

KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2ByName, OrgdeskUIInstance, OrgdeskBizInstance)
