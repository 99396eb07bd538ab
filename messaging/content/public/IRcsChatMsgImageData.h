// A picture (content types containing "image/"). When it describes a compressed copy,
// the full-size file is attached as hdFile.
#pragma once

#include <stdint.h>

#include "messaging/content/public/IChatMsgContentData.h"
#include "messaging/content/public/IRCSLargeMessageData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgImageData : public IChatMsgContentData {
 public:
  // Identifier (content hash) of the file; base name of its cached thumbnail.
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
  // MIME type, for instance "image/jpg".
  virtual void SetType(const char* value) = 0;
  virtual const char* GetType() = 0;
  // File name.
  virtual void SetFile(const char* value) = 0;
  virtual const char* GetFile() = 0;
  // Download address.
  virtual void SetUrl(const char* value) = 0;
  virtual const char* GetUrl() = 0;
  // 1 for a picture sent with its full-size file, 0 for a GIF.
  virtual int32_t GetQuality() = 0;
  virtual void SetQuality(int32_t value) = 0;
  // Thumbnail level.
  virtual int32_t GetThumbLevel() = 0;
  virtual void SetThumbLevel(int32_t value) = 0;
  // Thumbnail bytes; the setter takes over a block allocated with new[] and frees the one it
  // replaces.
  virtual void SetThumb(char* buffer) = 0;
  virtual char* GetThumb() = 0;
  // Length of thumb in bytes.
  virtual int64_t GetThumbLength() = 0;
  virtual void SetThumbLength(int64_t value) = 0;
  // The full-size file; the setter takes over the record (released with this one) and releases the
  // one it replaces.
  virtual void SetHdFile(IRCSLargeMessageData* value) = 0;
  virtual IRCSLargeMessageData* GetHdFile() = 0;
};

}  // namespace rcs::msg
