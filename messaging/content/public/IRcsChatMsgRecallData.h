// The recall of a sent message ("message/recall"; received also as
// "message/rcsrevoke"). FromXml stores the whole given text as the uuid.
#pragma once

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgRecallData : public IChatMsgContentData {
 public:
  // Uuid of the message that is recalled.
  virtual void SetUuid(const char* value) = 0;
  virtual const char* GetUuid() = 0;
};

}  // namespace rcs::msg
