// Incoming public-account messages: the two handlers the biz registers with the messaging
// client (what the UI side receives from them: pubaccount/public/IAgorixUISide.h).
//
// Threads: the messaging client calls the handlers on its dispatch thread (queue 2);
// they call into AgorixBiz there. The UI side's operations below run on queue 1, from
// runnables that carry their own copies of the records.
// Ownership: the handlers are process singletons without state; the messaging client's
// records are borrowed for the call.
#pragma once

#include "basekit/KelString.h"
#include "messaging/transport/public/MsgHandler.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "pubaccount/public/IAgorixUISide.h"

namespace agorix {

// Message type 3, dialog kind 3, message type 12003 and the batch ends.
class AgorixMsgHandler : public MsgHandler {
 public:
  static AgorixMsgHandler* Instance();
  bool OnRecvMsg(rcs::msg::RecvMessageInfo* record) override;
  bool OnPreRecvMsg(rcs::msg::RecvMessageInfo* record) override;
  bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary* summary) override;
  bool OnRecvMsgBatchEnd(int64_t lastMsgId) override;
};

// Content type "notify/PubAccNotify".
class PubAccNotifyMsgHandler : public MsgHandler {
 public:
  static PubAccNotifyMsgHandler* Instance();
  bool OnRecvMsg(rcs::msg::RecvMessageInfo* record) override;
  bool OnPreRecvMsg(rcs::msg::RecvMessageInfo* record) override;
  bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary* summary) override;
  bool OnRecvMsgBatchEnd(int64_t lastMsgId) override;
};

// "[" + name + "]" + the number with four asterisks in its middle (numbers of 9
// characters or more: the 4 characters from (length - 4) / 2).
std::string MaskCustomerNumber(const std::string& number);

// The customer number of a "customerformuri" text: what follows the first "+", up to an
// optional "@" or ";"; empty unless it is 8 to 15 digits.
std::string CustomerNumberOf(const std::string& address);

}  // namespace agorix
