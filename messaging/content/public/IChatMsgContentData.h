// The interface of every chat content record: the display markup the chat windows
// show, an optional JSON form, the wire form, and filling from display markup.
#pragma once

#include "basekit/KelString.h"
#include "messaging/content/public/INotifyContentData.h"

namespace rcs::msg {

// Slot order after the two base slots: ToXml, ToJson, Serialize, FromXml; each record
// interface adds its accessors after these, one pair per field in the record's field
// order.
//
// Accessors: a text field (UTF-8) has its setter first; the setter copies a non-null
// NUL-terminated text, and the getter answers the record's own copy, valid until the
// field changes or the record is released. Numbers (and lists) have the getter first
// and pass values. A buffer field has its setter first: the setter takes over a block
// allocated with new[] (the record frees it with delete[] when the field is set again
// or the record ends, whatever its length field says); its length is a field of its
// own. A new record has empty texts, zero numbers and no buffers.
//
// Threads: a record is used by one thread at a time (made, filled, read and released
// on one thread, or handed over whole); nothing here is synchronised.
class IChatMsgContentData : public INotifyContentData {
 public:
  // The record as display markup (wide text); never fails.
  virtual kel::KelString ToXml() = 0;
  // Writes the record's JSON form into `out` and answers true; only the location has
  // one: every other record leaves `out` alone and answers false.
  virtual bool ToJson(kel::KelString& out) = 0;
  // The wire form (a protobuf message of the push SDK): sets *out and answers its
  // length in bytes, or answers 0 and leaves *out alone when the record cannot be sent
  // (a required field is empty, the record has no wire message, as the text records).
  // The bytes belong to the push SDK: the caller copies or sends them at once and frees
  // nothing.
  virtual int Serialize(char** out) = 0;
  // Fills the fields the display markup (UTF-8, NUL-terminated, not null) gives and
  // keeps the others; markup without the record's element changes nothing.
  virtual void FromXml(const char* markup) = 0;
};

}  // namespace rcs::msg
