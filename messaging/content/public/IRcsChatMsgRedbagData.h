// A red packet card ("application/redbag"); received only.
#pragma once

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgRedbagData : public IChatMsgContentData {
 public:
  // The one text here that the article card, IRcsChatMsgCardData, lacks. It comes first and so
  // shifts the virtual slots of the accessors after it; a pointer to one interface must not be
  // cast to the other.
  virtual void SetServiceType(const char* value) = 0;
  virtual const char* GetServiceType() = 0;
  virtual void SetTitle(const char* value) = 0;
  virtual const char* GetTitle() = 0;
  virtual void SetAuthor(const char* value) = 0;
  virtual const char* GetAuthor() = 0;
  virtual void SetThumbLink(const char* value) = 0;
  virtual const char* GetThumbLink() = 0;
  virtual void SetOriginalLink(const char* value) = 0;
  virtual const char* GetOriginalLink() = 0;
  // The article card declares a body link before this one; a red packet has none.
  virtual void SetSourceLink(const char* value) = 0;
  virtual const char* GetSourceLink() = 0;
  virtual void SetMainText(const char* value) = 0;
  virtual const char* GetMainText() = 0;
  virtual void SetMediaUuid(const char* value) = 0;
  virtual const char* GetMediaUuid() = 0;
};

}  // namespace rcs::msg
