// The records of "notify/ContactGroupInfoChanged" and "notify/ContactListInfoChanged":
// the new version of the user's contact groups or contact list on the server, as
// signed decimal text ("0" when the server sent none).
#pragma once

#include "messaging/content/public/INotifyContentData.h"

namespace rcs::msg {

// Setters copy; getters answer the record's own text, valid until the field changes
// or the record is released.
class IRolodeskGroupInfoChangedData : public INotifyContentData {
 public:
  virtual void SetContactGroupInfoVersion(const char* value) = 0;
  virtual const char* GetContactGroupInfoVersion() = 0;
};

class IRolodeskListInfoChangedData : public INotifyContentData {
 public:
  virtual void SetContactListInfoVersion(const char* value) = 0;
  virtual const char* GetContactListInfoVersion() = 0;
};

}  // namespace rcs::msg
