// The host's delivery of the address book's finish notices: one message handler on the
// messaging client (component 3) for "notify/toCloudFinishNotify",
// "notify/OverrideFinishedNotify" and "notify/MergeFinishedNotify" that hands each
// parsed record to the address book's biz publisher ("Nimbracards"):
// DoToCloudFinishNotify, DoOverrideFinishedNotify and DoMergeFinishedNotify.
//
// Threads: Register from any thread; the messaging client's dispatcher calls the
// handler on queue 2, and the address book's operations run there, within the call.
// Ownership: the handler is a process singleton the client borrows. Records are the
// dispatcher's, lent for the call; the address book reads them during the call and
// keeps copies of what it needs.
#pragma once

#include <string>

#include "messaging/transport/public/MsgHandler.h"

class IKelMqttClient;
namespace rcs::msg {
class INotifyContentData;
}

namespace kelhost {

class AddrbookNoticeDelivery : public MsgHandler {
 public:
  static AddrbookNoticeDelivery* Instance();

  // Registers the handler with the client for the three content types; false when
  // there is no client or it refused one.
  bool Register(IKelMqttClient* client);

  // Hands one record to the address book: 0 handed over (the address book's answer
  // is its own business), 1 not (another content type, no record of the finish kind,
  // or no address book loaded).
  static int Deliver(const std::string& contentType, rcs::msg::INotifyContentData* parsed);

  bool OnRecvMsg(rcs::msg::RecvMessageInfo* record) override;
  bool OnPreRecvMsg(rcs::msg::RecvMessageInfo* record) override { return true; }
  bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary* summary) override { return true; }
  bool OnRecvMsgBatchEnd(int64_t lastMsgId) override { return true; }

 private:
  AddrbookNoticeDelivery() = default;
  ~AddrbookNoticeDelivery() = default;
};

}  // namespace kelhost
