// The loader entry of the statistics plug-in library (Metricbox), its only export.
#include "CMetricboxBiz.h"
#include "CMetricboxUI.h"
#include "toolkit/KelLoaderGlue.h"

namespace {

kel::KelUIPublisherV2* MetricboxUIInstance() {
  return metricbox::CMetricboxUI::Instance();
}

kel::KelBizPublisherV2* MetricboxBizInstance() {
  return metricbox::CMetricboxBiz::Instance();
}

}  // namespace

KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2ByName, MetricboxUIInstance, MetricboxBizInstance)
