// The loader entry of the public-account plug-in library (Agorix), its only export. The
// plug-in's UI publisher is not part of this build: the loader answers none, and the
// host's UI publisher slot of "com.quendo.gzpingtai" stays free for one that takes the
// biz's results (IAgorixUISide).
#include "pubaccount/biz/AgorixBiz.h"
#include "toolkit/KelLoaderGlue.h"

namespace {

kel::KelUIPublisherV2* AgorixUIInstance() {
  return nullptr;
}

kel::KelBizPublisherV2* AgorixBizInstance() {
  return AgorixBiz::Instance();
}

}  // namespace

KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2ByName, AgorixUIInstance, AgorixBizInstance)
