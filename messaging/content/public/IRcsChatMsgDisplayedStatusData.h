// A read report of one conversation ("message/displayed-status").
#pragma once

#include <stdint.h>

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgDisplayedStatusData : public IChatMsgContentData {
 public:
  // Address of the conversation's peer.
  virtual void SetPeerUri(const char* value) = 0;
  virtual const char* GetPeerUri() = 0;
  // Id of the last message displayed.
  virtual int64_t GetDisplayedMsgId() = 0;
  virtual void SetDisplayedMsgId(int64_t value) = 0;
  // Messages of the conversation still unread.
  virtual int32_t GetTotalUnreadCount() = 0;
  virtual void SetTotalUnreadCount(int32_t value) = 0;
};

}  // namespace rcs::msg
