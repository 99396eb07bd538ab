// A contact card in vCard form ("text/vcard"); its text travels as the raw content.
#pragma once

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgTextVcardData : public IChatMsgContentData {
 public:
  // The vCard.
  virtual void SetText(const char* value) = 0;
  virtual const char* GetText() = 0;
};

}  // namespace rcs::msg
