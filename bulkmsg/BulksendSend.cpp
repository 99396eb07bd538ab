// The send road of the mass-message biz: send jobs, attachment uploads, the body
// rebuilt from its parts, batches through the messaging client, send answers,
// statistics and history, and the SMS delivery reports.
#include <string>

#include "bulkmsg/BulksendBiz.h"
#include "messaging/transport/public/SendMessageInfo.h"

void CBulksendBiz::QueueSendJob(KelSendChatMessageArgs args) {}

bool CBulksendBiz::UploadMsgAttachments(const std::list<BulksendAttachment>& attachments,
                                        const std::string& peer) {
  return false;
}

void CBulksendBiz::UploadMsgAttachmentsResult(const kel::KelString& key,
                                              int status,
                                              const kel::KelString& address) {}

void CBulksendBiz::ApplyUploadedAddress(BulksendSendJob* job,
                                        const kel::KelString& key,
                                        const kel::KelString& address) {}

kel::KelString CBulksendBiz::RebuildBodyText(IKelMsgBody* body) {
  return kel::KelString();
}

void CBulksendBiz::SendMassMessage(BulksendSendJob* job) {}

int CBulksendBiz::OnSendResult(rcs::msg::SendMessageAck* ack) {
  return 1;
}

void CBulksendBiz::ReportUploadFailure(BulksendSendJob* job) {}

void CBulksendBiz::RecordSendStatistics(int status, const std::string& massId) {}

int CBulksendBiz::SaveSentToHistory(const rcs::msg::SendMessageAck* ack,
                                    int value,
                                    bool scheduled) {
  return 1;
}

kel::KelString CBulksendBiz::MakeFontTemplate(const kel::KelString& body) {
  return kel::KelString();
}

kel::KelString CBulksendBiz::GetPlainText(const kel::KelString& body) {
  return kel::KelString();
}

void CBulksendBiz::OnSmsDeliveryReport(rcs::msg::RecvMessageInfo* message) {}

void CBulksendBiz::QuerySmsDetails(std::wstring messageUuid) {}
