// The delivery report of a message sent as SMS ("message/sendsms-mdn"); received
// only. The mass-messaging plug-in reads it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "messaging/content/public/INotifyContentData.h"

namespace rcs::msg {

// One receiver's delivery result.
struct SendSmsMdnResult {
  std::string uri;     // the receiver's address, never empty in a parsed report
  int32_t status = 0;  // delivery status, never negative in a parsed report
  int32_t code = 0;    // result code
  std::string reason;  // reason phrase
};

// Accessors follow Release, in the convention of IChatMsgContentData: texts setter
// first, numbers getter first. Used by one thread at a time.
class IRcsSendSmsMdnData : public INotifyContentData {
 public:
  // Uuid of the message the report is about.
  virtual void SetMsgUuid(const char* value) = 0;
  virtual const char* GetMsgUuid() = 0;
  // Replaces `out` with copies of the results.
  virtual void GetResults(std::vector<SendSmsMdnResult>& out) = 0;
  // Replaces the results with copies of `in`.
  virtual void SetResults(const std::vector<SendSmsMdnResult>& in) = 0;
};

}  // namespace rcs::msg
