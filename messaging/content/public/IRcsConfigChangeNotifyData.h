// The record of "notify/ConfigUpdatedNotify": a configuration item of the user was
// updated on the server.
#pragma once

#include <stdint.h>

#include "messaging/content/public/INotifyContentData.h"

namespace rcs::msg {

// Texts are UTF-8, empty when absent; numbers are 0 when absent. Setters copy;
// getters answer the record's own text, valid until the field changes or the record
// is released.
class IRcsConfigChangeNotifyData : public INotifyContentData {
 public:
  // The endpoint id of the client the update concerns.
  virtual void SetEpid(const char* value) = 0;
  virtual const char* GetEpid() = 0;
  // The name of the item that changed.
  virtual void SetItemName(const char* value) = 0;
  virtual const char* GetItemName() = 0;
  // The time of the update as the server sends it.
  virtual int64_t GetUpdateTime() = 0;
  virtual void SetUpdateTime(int64_t value) = 0;
  // The version of the configuration.
  virtual int64_t GetVersion() = 0;
  virtual void SetVersion(int64_t value) = 0;
};

}  // namespace rcs::msg
