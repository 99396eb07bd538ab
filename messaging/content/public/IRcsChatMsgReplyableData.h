// A card that invites a reply ("application/replyable").
#pragma once

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgReplyableData : public IChatMsgContentData {
 public:
  virtual void SetType(const char* value) = 0;
  virtual const char* GetType() = 0;
  virtual void SetTitle(const char* value) = 0;
  virtual const char* GetTitle() = 0;
  virtual void SetAuthorName(const char* value) = 0;
  virtual const char* GetAuthorName() = 0;
  virtual void SetAuthorUri(const char* value) = 0;
  virtual const char* GetAuthorUri() = 0;
  virtual void SetThumbLink(const char* value) = 0;
  virtual const char* GetThumbLink() = 0;
  virtual void SetMainText(const char* value) = 0;
  virtual const char* GetMainText() = 0;
  virtual void SetMediaUuid(const char* value) = 0;
  virtual const char* GetMediaUuid() = 0;
  // Link of the card's page.
  virtual void SetLink(const char* value) = 0;
  virtual const char* GetLink() = 0;
};

}  // namespace rcs::msg
