// The interface of every chat content record: the display markup the chat windows
// show, an optional JSON form, the wire form, and filling from display markup.
#pragma once

#include "basekit/KelString.h"
#include "messaging/transport/public/INotifyContentData.h"

namespace rcs::msg {

// Slot order after the two base slots: ToXml, ToJson, Serialize, FromXml; each record
// interface adds its accessors after these. A record is used by one thread at a time.
class IChatMsgContentData : public INotifyContentData {
 public:
  // The record as display markup; never fails.
  virtual kel::KelString ToXml() = 0;
  // Writes the record's JSON form into `out` and answers true; records without one
  // leave `out` alone and answer false.
  virtual bool ToJson(kel::KelString& out) = 0;
  // The wire form: sets *out and answers its length in bytes, or answers 0.
  virtual int Serialize(char** out) = 0;
  // Fills fields from display markup (UTF-8).
  virtual void FromXml(const char* markup) = 0;
};

}  // namespace rcs::msg
