// A file in the cloud store ("application/nbfile", "application/file").
#pragma once

#include <stdint.h>

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgFileData : public IChatMsgContentData {
 public:
  // File identifier.
  virtual void SetId(const char* value) = 0;
  virtual const char* GetId() = 0;
  // File size in bytes.
  virtual int64_t GetSize() = 0;
  virtual void SetSize(int64_t value) = 0;
  // Display text.
  virtual void SetText(const char* value) = 0;
  virtual const char* GetText() = 0;
  // File type.
  virtual void SetType(const char* value) = 0;
  virtual const char* GetType() = 0;
  // File name.
  virtual void SetFileName(const char* value) = 0;
  virtual const char* GetFileName() = 0;
  // Link to the file.
  virtual void SetUrl(const char* value) = 0;
  virtual const char* GetUrl() = 0;
};

}  // namespace rcs::msg
