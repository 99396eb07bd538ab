// What the notification parsers share beyond the protobuf readers: the text accessor
// pairs of their records, the reading rules of their fields (texts set only when
// present and not empty; numbers read into a zeroed local and stored as decimal text
// whatever the wire held), and the logged forms of links, body texts and session
// descriptions.
#pragma once

#include <stdint.h>

#include <string>

#include "ProtoFields.h"

// One text field's Set/Get pair of a record class: the setter copies (a null text
// empties the field), the getter answers the record's own text.
#define KEL_RECORD_TEXT(Name, member)          \
  void Set##Name(const char* value) override { \
    member = value ? value : "";               \
  }                                            \
  const char* Get##Name() override {           \
    return member.c_str();                     \
  }

// One 64-bit number's Get/Set pair of a record class.
#define KEL_RECORD_INT64(Name, member)     \
  int64_t Get##Name() override {           \
    return member;                         \
  }                                        \
  void Set##Name(int64_t value) override { \
    member = value;                        \
  }

namespace rcs::msg::notify {

// Sets the field through `set` when the message holds a non-empty text under `field`.
template <class Record>
void ReadText(rly_proto* message,
              const char* field,
              Record* record,
              void (Record::*set)(const char*)) {
  const char* value = pb::Text(message, field);
  if (value && *value)
    (record->*set)(value);
}

// Reads a 32-bit number (0 when absent), stores its decimal text and answers it.
template <class Record>
int32_t ReadInt32Text(rly_proto* message,
                      const char* field,
                      Record* record,
                      void (Record::*set)(const char*)) {
  const int32_t value = pb::Int32Always(message, field);
  (record->*set)(std::to_string(value).c_str());
  return value;
}

// Reads a 64-bit number (0 when absent), stores its decimal text and answers it.
template <class Record>
int64_t ReadInt64Text(rly_proto* message,
                      const char* field,
                      Record* record,
                      void (Record::*set)(const char*)) {
  const int64_t value = pb::Int64Always(message, field);
  (record->*set)(std::to_string(value).c_str());
  return value;
}

// A link as it is logged: without its query string and fragment, which may carry
// access tokens.
std::string LoggedLink(const char* link);
// A body text as it is logged: its length only, as "(N bytes)".
std::string LoggedLength(const char* text);
// A session description as it is logged: the values of its "a=crypto", "a=key" and
// "a=ice-pwd" lines (media keys and ICE passwords) replaced by "***".
std::string LoggedSdp(const char* sdp);

}  // namespace rcs::msg::notify
