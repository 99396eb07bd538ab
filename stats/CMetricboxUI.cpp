/*
 * Gives UI callers the same route to the statistics worker as the biz publisher, through the same
 * posting functions, so records from both sides meet in one worker. It has no flush, and host
 * commands are left to the base class.
 */
#include "CMetricboxUI.h"

#include "MetricboxPosting.h"

namespace metricbox {

CMetricboxUI* CMetricboxUI::Instance() {
  static CMetricboxUI instance;
  return &instance;
}

CMetricboxUI::CMetricboxUI() {
  StatsThread::Instance();
}

void CMetricboxUI::RecordEvent(int code, const wchar_t* key, const wchar_t* value) {
  PostPairEvent(StatsThread::Instance(), code, key, value);
}

void CMetricboxUI::RecordEvent(int code, const wchar_t* params) {
  PostEvent(StatsThread::Instance(), kStatsAppendRecord, SplitEventCode(code), params);
}

void CMetricboxUI::RecordEvent(int module, int page, int action, const wchar_t* params) {
  PostEvent(StatsThread::Instance(), kStatsAppendRecord, {module, page, action}, params);
}

void CMetricboxUI::UploadEvent(int code, const wchar_t* params) {
  // Differs from RecordEvent with the same parameters only in the operation posted,
  // kStatsUploadNow instead of kStatsAppendRecord.
  PostEvent(StatsThread::Instance(), kStatsUploadNow, SplitEventCode(code), params);
}

void CMetricboxUI::SetNetworkAddress(const char* address) {
  PostNetworkAddress(StatsThread::Instance(), address);
}

void CMetricboxUI::Login(const char* account, const char* userId) {
  PostLogin(StatsThread::Instance(), account, userId);
}

}  // namespace metricbox
