/*
 * Turns each statistics call into a post to the worker that StatsThread::Instance() answers. A
 * single key and value go through PostPairEvent; other records go through PostEvent with a
 * three-part code, either split from one number or given as module, page and action. Host commands
 * arrive separately, through OnCommandObjExecute.
 */
#include "CMetricboxBiz.h"

#include "MetricboxPosting.h"
#include "framework/KelCompatibleEvent.h"
#include "toolkit/HostPublishers.h"

namespace metricbox {

CMetricboxBiz* CMetricboxBiz::Instance() {
  static CMetricboxBiz instance;
  return &instance;
}

CMetricboxBiz::CMetricboxBiz() {
  StatsThread::Instance();
}

bool CMetricboxBiz::OnCommandObjExecute(kel::KelCommandObjectV2* command) {
  if (!IsCompatibleEventCommand(command))
    return IMetricboxBiz::OnCommandObjExecute(command);
  // A compatible event without a payload is still taken: nothing is released and the answer is
  // true.
  if (auto* event = static_cast<IKelCompatibleEvent*>(command->GetPayload()))
    event->Release();
  return true;
}

void CMetricboxBiz::RecordEvent(int code, const wchar_t* key, const wchar_t* value) {
  PostPairEvent(StatsThread::Instance(), code, key, value);
}

void CMetricboxBiz::RecordEvent(int code, const wchar_t* params) {
  PostEvent(StatsThread::Instance(), kStatsAppendRecord, SplitEventCode(code), params);
}

void CMetricboxBiz::RecordEvent(int module, int page, int action, const wchar_t* params) {
  PostEvent(StatsThread::Instance(), kStatsAppendRecord, {module, page, action}, params);
}

void CMetricboxBiz::SetNetworkAddress(const char* address) {
  PostNetworkAddress(StatsThread::Instance(), address);
}

void CMetricboxBiz::Login(const char* account, const char* userId) {
  PostLogin(StatsThread::Instance(), account, userId);
}

void CMetricboxBiz::Flush() {
  PostFlush(StatsThread::Instance());
}

}  // namespace metricbox
