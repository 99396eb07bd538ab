// Shared pieces of the chat body parsers: reading a wire field into a record's setter
// under the present-only rule, the shapes in which parsers write outside text into
// their trace lines, and the plain-text body.
//
// Everything here runs on the parsing thread (the push SDK's callback thread for live
// messages) and keeps nothing between calls.
#pragma once

#include <stdint.h>

#include <string>

#include "ChatMsgTrace.h"
#include "ProtoFields.h"

namespace rcs::msg::body {

// Present-only: the setter is called only when the field is there (a text also when
// empty). `message` is borrowed from the push SDK.
template <class Record>
void Read(rly_proto* message, const char* field, Record* record, void (Record::*set)(const char*)) {
  if (const char* value = pb::Text(message, field))
    (record->*set)(value);
}
template <class Record>
void Read(rly_proto* message, const char* field, Record* record, void (Record::*set)(int32_t)) {
  int32_t value = 0;
  if (pb::Int32IfPresent(message, field, &value))
    (record->*set)(value);
}
template <class Record>
void Read(rly_proto* message, const char* field, Record* record, void (Record::*set)(int64_t)) {
  int64_t value = 0;
  if (pb::Int64IfPresent(message, field, &value))
    (record->*set)(value);
}
template <class Record>
void Read(rly_proto* message, const char* field, Record* record, void (Record::*set)(double)) {
  double value = 0;
  if (pb::DoubleIfPresent(message, field, &value))
    (record->*set)(value);
}

// A message text as a trace line shows it: its length only, "(<n> bytes)".
inline std::string Shown(const char* text) {
  return pb::LengthForLog(text);
}

// An address as a trace line shows it: without its query string and fragment, which
// may carry access keys.
inline std::string Link(const char* url) {
  return UrlWithoutQuery(url ? url : "");
}

// The text of a plain-text body: the buffer's bytes up to the first zero byte.
inline std::string BodyText(const char* buffer, int length) {
  const std::string bytes(buffer, static_cast<size_t>(length));
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace rcs::msg::body
