// A place ("application/location"); the only record with a JSON form.
#pragma once

#include <stdint.h>

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

// Accessors follow the conversion slots, in the convention of IChatMsgContentData.
class IRcsChatMsgLocationData : public IChatMsgContentData {
 public:
  // Description of the place.
  virtual void SetLabel(const char* value) = 0;
  virtual const char* GetLabel() = 0;
  // Longitude as decimal text.
  virtual void SetLongitude(const char* value) = 0;
  virtual const char* GetLongitude() = 0;
  // Latitude as decimal text.
  virtual void SetLatitude(const char* value) = 0;
  virtual const char* GetLatitude() = 0;
  // Time stamp of the position.
  virtual int64_t GetTime() = 0;
  virtual void SetTime(int64_t value) = 0;
  // Display text.
  virtual void SetText(const char* value) = 0;
  virtual const char* GetText() = 0;
  // Map zoom level.
  virtual double GetZoom() = 0;
  virtual void SetZoom(double value) = 0;
};

}  // namespace rcs::msg
