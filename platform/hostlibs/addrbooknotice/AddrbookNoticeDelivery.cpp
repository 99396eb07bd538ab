// The host's delivery of the address book's finish notices (AddrbookNoticeDelivery.h).
#include "platform/hostlibs/addrbooknotice/AddrbookNoticeDelivery.h"

#include <cstring>

#include "basekit/Logger.h"
#include "cloudbook/public/INimbracardsBiz.h"
#include "framework/KelFrameworkV2.h"
#include "messaging/content/public/IRcsAddressBookNotifyData.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/RecvMessageInfo.h"

namespace kelhost {

namespace {

// Routes three kinds of finish notice from the messaging client to the matching operation of the
// address book. Register ties the singleton to the three content types below; OnRecvMsg then
// unpacks each message and passes it to Deliver, which picks the operation by comparing the type
// with the same constants. A new notice kind therefore needs a constant, an entry in Register's
// list and a branch in Deliver.
const char kToCloudFinish[] = "notify/toCloudFinishNotify";
const char kOverrideFinished[] = "notify/OverrideFinishedNotify";
const char kMergeFinished[] = "notify/MergeFinishedNotify";

}  // namespace

AddrbookNoticeDelivery* AddrbookNoticeDelivery::Instance() {
  static AddrbookNoticeDelivery instance;
  return &instance;
}

bool AddrbookNoticeDelivery::Register(IKelMqttClient* client) {
  if (!client)
    return false;
  bool ok = true;
  // The call stands before "&& ok" so that it is made for every type even after a refusal: if the
  // second is refused, the third is still registered and the result is false.
  for (const char* type : {kToCloudFinish, kOverrideFinished, kMergeFinished})
    ok = client->AddContentTypeHandler(type, this) == 0 && ok;
  return ok;
}

int AddrbookNoticeDelivery::Deliver(const std::string& contentType,
                                    rcs::msg::INotifyContentData* parsed) {
  // All three notices share this record type. A null or different record gives null here and is
  // answered with 1.
  auto* notice = dynamic_cast<rcs::msg::IRcsToCloudFinishNotifyData*>(parsed);
  if (!notice) {
    KEL_LOG(kel::kLogWarning) << "address-book notice without its record: " << contentType;
    return 1;
  }
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  // Looked up for each notice, so an address book loaded after Register is still found.
  auto* book = framework ? dynamic_cast<INimbracardsBiz*>(framework->GetBizPublisher("Nimbracards"))
                         : nullptr;
  if (!book) {
    KEL_LOG(kel::kLogWarning) << "address-book notice with no address book loaded: " << contentType;
    return 1;
  }
  if (contentType == kToCloudFinish)
    book->DoToCloudFinishNotify(notice);
  else if (contentType == kOverrideFinished)
    book->DoOverrideFinishedNotify(notice);
  else if (contentType == kMergeFinished)
    book->DoMergeFinishedNotify(notice);
  else
    return 1;
  return 0;
}

bool AddrbookNoticeDelivery::OnRecvMsg(rcs::msg::RecvMessageInfo* record) {
  if (!record || !record->content)
    return false;
  // parsed may be null, as Deliver checks it. The message counts as handled only when it reached
  // the address book.
  return Deliver(record->content->contentType, record->content->parsed) == 0;
}

}  // namespace kelhost
