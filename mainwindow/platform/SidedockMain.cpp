// The loader entry of the Sidedock library.
#include "mainwindow/platform/MainBiz.h"
#include "mainwindow/platform/MainUI.h"
#include "toolkit/KelLoaderGlue.h"

namespace {

kel::KelUIPublisherV2* UIInstance() {
  return sidedock::MainUIInstance();
}

kel::KelBizPublisherV2* BizInstance() {
  return sidedock::MainBizInstance();
}

}  // namespace

KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2, UIInstance, BizInstance)
