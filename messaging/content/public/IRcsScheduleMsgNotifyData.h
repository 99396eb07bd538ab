// The record of "notify/ScheduleMsgNotify": the outcome of a scheduled message, with
// one status code per receiver. The mass-messaging plug-in reads it on queue 2.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "messaging/content/public/INotifyContentData.h"

namespace rcs::msg {

// One receiver's result; statuscode is never negative in a parsed record.
struct ScheduleReceiver {
  std::string uri;
  int32_t statuscode = 0;
};

// Texts are UTF-8, empty when absent. Setters copy; getters answer the record's own
// text, valid until the field changes or the record is released.
class IRcsScheduleMsgNotifyData : public INotifyContentData {
 public:
  virtual void SetScheduleId(const char* value) = 0;
  virtual const char* GetScheduleId() = 0;
  virtual void SetUuid(const char* value) = 0;
  virtual const char* GetUuid() = 0;
  virtual void SetFromUri(const char* value) = 0;
  virtual const char* GetFromUri() = 0;
  virtual void SetPeerUri(const char* value) = 0;
  virtual const char* GetPeerUri() = 0;
  virtual void SetSendTime(const char* value) = 0;
  virtual const char* GetSendTime() = 0;
  // Replaces `out` with copies of the receivers.
  virtual void GetReceivers(std::vector<ScheduleReceiver>& out) = 0;
  // Replaces the receivers with copies of `in`.
  virtual void SetReceivers(const std::vector<ScheduleReceiver>& in) = 0;
};

}  // namespace rcs::msg
