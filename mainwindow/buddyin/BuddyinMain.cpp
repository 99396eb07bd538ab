// The loader entry of the new-friend plug-in library (Buddyin).
#include "CBuddyinBiz.h"
#include "CBuddyinUI.h"
#include "toolkit/KelLoaderGlue.h"

namespace {

kel::KelUIPublisherV2* BuddyinUIInstance() {
  return buddyin::CBuddyinUI::Instance();
}

kel::KelBizPublisherV2* BuddyinBizInstance() {
  return buddyin::CBuddyinBiz::Instance();
}

}  // namespace

KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2ByName, BuddyinUIInstance, BuddyinBizInstance)
