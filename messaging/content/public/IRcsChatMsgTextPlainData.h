// A plain text message ("text/plain"); its text travels as the raw content.
#pragma once

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgTextPlainData : public IChatMsgContentData {
 public:
  // The message text.
  virtual void SetText(const char* value) = 0;
  virtual const char* GetText() = 0;
};

}  // namespace rcs::msg
