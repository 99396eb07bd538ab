// An article card ("application/card").
#pragma once

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgCardData : public IChatMsgContentData {
 public:
  virtual void SetTitle(const char* value) = 0;
  virtual const char* GetTitle() = 0;
  virtual void SetAuthor(const char* value) = 0;
  virtual const char* GetAuthor() = 0;
  // Link of the thumbnail picture.
  virtual void SetThumbLink(const char* value) = 0;
  virtual const char* GetThumbLink() = 0;
  // Link of the article.
  virtual void SetOriginalLink(const char* value) = 0;
  virtual const char* GetOriginalLink() = 0;
  // Link of its body.
  virtual void SetBodyLink(const char* value) = 0;
  virtual const char* GetBodyLink() = 0;
  // Link of its source.
  virtual void SetSourceLink(const char* value) = 0;
  virtual const char* GetSourceLink() = 0;
  // Summary text.
  virtual void SetMainText(const char* value) = 0;
  virtual const char* GetMainText() = 0;
  // Media identifier.
  virtual void SetMediaUuid(const char* value) = 0;
  virtual const char* GetMediaUuid() = 0;
};

}  // namespace rcs::msg
