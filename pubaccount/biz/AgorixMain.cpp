// The loader entry of the public-account plug-in library (Agorix) and its client type:
// the UI publisher AgorixUI and the biz publisher AgorixBiz, both singletons of the
// library, both known to the host as "com.quendo.gzpingtai".
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/ui/AgorixUI.h"
#include "toolkit/KelLoaderGlue.h"

namespace {

kel::KelUIPublisherV2* AgorixUIInstance() {
  return &AgorixUI::Instance();
}

kel::KelBizPublisherV2* AgorixBizInstance() {
  return AgorixBiz::Instance();
}

}  // namespace

KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2ByName, AgorixUIInstance, AgorixBizInstance)

// The kind of client the plug-in is built for: 1.
KEL_PLUGIN_EXPORT int GetClientAppType() {
  return 1;
}
