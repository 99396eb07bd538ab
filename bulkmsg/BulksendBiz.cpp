#include "bulkmsg/BulksendBiz.h"

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"

CBulksendBiz* CBulksendBiz::Instance() {
  static CBulksendBiz biz;
  return &biz;
}

CBulksendBiz::CBulksendBiz() {
  Framework();
}

CBulksendBiz::~CBulksendBiz() = default;

IKelFramework* CBulksendBiz::Framework() {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  IKelFramework* current = v2 ? v2->GetFrameworkV1() : nullptr;
  if (current)
    framework_ = current;
  return current;
}

bool CBulksendBiz::OnCommandObjExecute(kel::KelCommandObjectV2* command) {
  return false;
}

void CBulksendBiz::OnAttachmentUploaded(KelAttachmentUploadResult** result) {}

void CBulksendBiz::UpdateObjStatus(const KelUpdateObjStatusInfo* info) {}

bool CBulksendBiz::FindScheduleMsg(const std::string& uuid, ScheduleMsgInfo& out) {
  return false;
}
