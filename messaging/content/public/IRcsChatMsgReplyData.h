// A card that answers a replyable card ("application/reply").
#pragma once

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgReplyData : public IChatMsgContentData {
 public:
  virtual void SetType(const char* value) = 0;
  virtual const char* GetType() = 0;
  virtual void SetTitle(const char* value) = 0;
  virtual const char* GetTitle() = 0;
  virtual void SetAuthorName(const char* value) = 0;
  virtual const char* GetAuthorName() = 0;
  virtual void SetAuthorUri(const char* value) = 0;
  virtual const char* GetAuthorUri() = 0;
  virtual void SetReplierName(const char* value) = 0;
  virtual const char* GetReplierName() = 0;
  virtual void SetReplierUri(const char* value) = 0;
  virtual const char* GetReplierUri() = 0;
  virtual void SetReplyText(const char* value) = 0;
  virtual const char* GetReplyText() = 0;
  virtual void SetMediaUuid(const char* value) = 0;
  virtual const char* GetMediaUuid() = 0;
  // Filled by the receive side only; no conversion reads or writes it.
  virtual void SetLink(const char* value) = 0;
  virtual const char* GetLink() = 0;
};

}  // namespace rcs::msg
