// An HTML fragment message ("text/htmlfragment", "text/mixpictext"); its text
// travels as the raw content.
#pragma once

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgTextHtmlFragmentData : public IChatMsgContentData {
 public:
  // The HTML fragment.
  virtual void SetText(const char* value) = 0;
  virtual const char* GetText() = 0;
};

}  // namespace rcs::msg
