// A voice clip ("audio/amr" when sending, any type containing "audio/" when received).
#pragma once

#include <stdint.h>

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgAudioData : public IChatMsgContentData {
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
  // Duration, as the markup's time attribute gives it.
  virtual int32_t GetTimelen() = 0;
  virtual void SetTimelen(int32_t value) = 0;
  // Bit rate as text.
  virtual void SetBitrate(const char* value) = 0;
  virtual const char* GetBitrate() = 0;
  // MIME type, for instance "audio/amr".
  virtual void SetMediaType(const char* value) = 0;
  virtual const char* GetMediaType() = 0;
  // File name.
  virtual void SetFile(const char* value) = 0;
  virtual const char* GetFile() = 0;
  // Download address.
  virtual void SetUrl(const char* value) = 0;
  virtual const char* GetUrl() = 0;
  // Inline audio bytes; the setter takes over a block allocated with new[] and frees the one it
  // replaces.
  virtual void SetData(char* buffer) = 0;
  virtual char* GetData() = 0;
  // Length of data in bytes.
  virtual int32_t GetDataLength() = 0;
  virtual void SetDataLength(int32_t value) = 0;
};

}  // namespace rcs::msg
