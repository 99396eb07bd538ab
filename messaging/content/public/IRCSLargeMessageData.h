// The full-size file of a picture, attached to an image record as its hdFile.
#pragma once

#include <stdint.h>

#include "messaging/content/public/INotifyContentData.h"

namespace rcs::msg {

// Accessors follow Release, in the convention of IChatMsgContentData: texts setter
// first, numbers getter first. Used by one thread at a time.
class IRCSLargeMessageData : public INotifyContentData {
 public:
  // MIME type.
  virtual void SetContentType(const char* value) = 0;
  virtual const char* GetContentType() = 0;
  // Download address.
  virtual void SetFileUrl(const char* value) = 0;
  virtual const char* GetFileUrl() = 0;
  // Size in bytes.
  virtual int64_t GetFileSize() = 0;
  virtual void SetFileSize(int64_t value) = 0;
  // File name.
  virtual void SetFileName(const char* value) = 0;
  virtual const char* GetFileName() = 0;
  // Identifier (content hash).
  virtual void SetFileHash(const char* value) = 0;
  virtual const char* GetFileHash() = 0;
  // Meta bytes; the setter takes over a block allocated with new[] and frees the one it replaces.
  virtual void SetMeta(char* buffer) = 0;
  virtual char* GetMeta() = 0;
  // Length of meta in bytes.
  virtual int64_t GetMetaLength() = 0;
  virtual void SetMetaLength(int64_t value) = 0;
};

}  // namespace rcs::msg
