// The record of "application/circles+json": the circles notification body, kept as
// text without being read as JSON. Nothing in the system reads it beyond dispatch.
#pragma once

#include "messaging/content/public/INotifyContentData.h"

namespace rcs::msg {

// The text is the body up to its first zero byte. The setter copies; the getter
// answers the record's own text, valid until the field changes or the record is
// released.
class IRcsCirclesNotifyTextPlainData : public INotifyContentData {
 public:
  virtual void SetText(const char* value) = 0;
  virtual const char* GetText() = 0;
};

}  // namespace rcs::msg
