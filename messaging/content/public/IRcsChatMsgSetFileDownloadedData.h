// A notice that marks a transferred file as downloaded
// ("notify/SetFileDownloadedNotify").
#pragma once

#include <stdint.h>

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgSetFileDownloadedData : public IChatMsgContentData {
 public:
  // User id.
  virtual int32_t GetUserId() = 0;
  virtual void SetUserId(int32_t value) = 0;
  // Action event.
  virtual void SetEvent(const char* value) = 0;
  virtual const char* GetEvent() = 0;
  // Action type.
  virtual void SetActionType(const char* value) = 0;
  virtual const char* GetActionType() = 0;
  // File identifier.
  virtual void SetId(const char* value) = 0;
  virtual const char* GetId() = 0;
  // File name.
  virtual void SetFilename(const char* value) = 0;
  virtual const char* GetFilename() = 0;
  // File size in bytes.
  virtual int32_t GetFilesize() = 0;
  virtual void SetFilesize(int32_t value) = 0;
  // Description.
  virtual void SetDesc(const char* value) = 0;
  virtual const char* GetDesc() = 0;
  // The file's xi value as the server gives it.
  virtual void SetXi(const char* value) = 0;
  virtual const char* GetXi() = 0;
  // Sender of the file.
  virtual void SetSender(const char* value) = 0;
  virtual const char* GetSender() = 0;
};

}  // namespace rcs::msg
