// A picture emoticon of an emoticon set ("application/vemoticon").
#pragma once

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgVemotionData : public IChatMsgContentData {
 public:
  // Display text.
  virtual void SetText(const char* value) = 0;
  virtual const char* GetText() = 0;
  // File size as decimal text.
  virtual void SetSize(const char* value) = 0;
  virtual const char* GetSize() = 0;
  // Content hash of the picture.
  virtual void SetMd5(const char* value) = 0;
  virtual const char* GetMd5() = 0;
  // Emoticon identifier.
  virtual void SetEid(const char* value) = 0;
  virtual const char* GetEid() = 0;
  // Identifier of the emoticon set.
  virtual void SetSuitID(const char* value) = 0;
  virtual const char* GetSuitID() = 0;
};

}  // namespace rcs::msg
