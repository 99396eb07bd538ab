// A video (content types containing "video/").
#pragma once

#include <stdint.h>

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgVideoData : public IChatMsgContentData {
 public:
  // Identifier of the file.
  virtual void SetId(const char* value) = 0;
  virtual const char* GetId() = 0;
  // File size in bytes.
  virtual int64_t GetSize() = 0;
  virtual void SetSize(int64_t value) = 0;
  // Display text.
  virtual void SetText(const char* value) = 0;
  virtual const char* GetText() = 0;
  // Width in pixels.
  virtual int32_t GetWidth() = 0;
  virtual void SetWidth(int32_t value) = 0;
  // Height in pixels.
  virtual int32_t GetHeight() = 0;
  virtual void SetHeight(int32_t value) = 0;
  // Duration: milliseconds when filled from markup (as on the wire), whole seconds in a received
  // record.
  virtual int32_t GetTimelen() = 0;
  virtual void SetTimelen(int32_t value) = 0;
  // Bit rate as text.
  virtual void SetBitrate(const char* value) = 0;
  virtual const char* GetBitrate() = 0;
  // MIME type, for instance "video/mp4".
  virtual void SetType(const char* value) = 0;
  virtual const char* GetType() = 0;
  // File name.
  virtual void SetFile(const char* value) = 0;
  virtual const char* GetFile() = 0;
  // Download address.
  virtual void SetUrl(const char* value) = 0;
  virtual const char* GetUrl() = 0;
  // Thumbnail level.
  virtual int32_t GetThumbLevel() = 0;
  virtual void SetThumbLevel(int32_t value) = 0;
  // Thumbnail bytes; the setter takes over a block allocated with new[] and frees the one it
  // replaces.
  virtual void SetThumb(char* buffer) = 0;
  virtual char* GetThumb() = 0;
  // Length of thumb in bytes.
  virtual int32_t GetThumbLength() = 0;
  virtual void SetThumbLength(int32_t value) = 0;
};

}  // namespace rcs::msg
