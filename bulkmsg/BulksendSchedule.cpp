// CBulksendBiz: scheduled messages: the schedule server's add, delete and query requests
// and their answers, the reload of the account's list, and the server's notification.
#include <map>
#include <string>

#include "bulkmsg/BulksendBiz.h"

std::string CBulksendBiz::GetScheduleServer() {
  return std::string();
}
void CBulksendBiz::RequestAddSchedule(BulksendSendJob* job) {}
void CBulksendBiz::RequestDeleteSchedules(const std::map<std::string, std::string>& idsToUuids) {}
void CBulksendBiz::RequestScheduleInfo(const std::map<std::string, std::string>& idsToUuids) {}
void CBulksendBiz::ReloadSchedules() {}
int CBulksendBiz::OnAddScheduleResponse(KelHttpResult* result) {
  return 1;
}
int CBulksendBiz::OnDeleteSchedulesResponse(KelHttpResult* result) {
  return 1;
}
int CBulksendBiz::OnScheduleInfoResponse(KelHttpResult* result) {
  return 1;
}
int CBulksendBiz::OnScheduleMsgNotify(rcs::msg::RecvMessageInfo* message) {
  return -1;
}
bool CBulksendBiz::SetHistoryState(const char* uuid, int state) {
  return false;
}
bool CBulksendBiz::SetHistoryTime(const char* uuid, int64_t time) {
  return false;
}
bool CBulksendBiz::FindScheduleMsg(const std::string& uuid, ScheduleMsgInfo& out) {
  return scheduleData_.Find(uuid, out);
}
void CBulksendBiz::OnScheduleNotify(rcs::msg::RecvMessageInfo* message) {
  OnScheduleMsgNotify(message);
}
