// Reading the push SDK's protobuf contents by field name, with the three reading
// rules the content parsers use, and their trace lines.
//
// Every reader takes a message handle the SDK owns (never released here) and a field
// of that message at index 0 (or the index given); a null message reads as absent.
// Texts and byte strings are copied out, so nothing read outlives the handle.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>

#include "relaykit/Relaykit.h"

namespace rcs::msg::pb {

// The text of a field, or null when absent. Valid while the SDK keeps the message.
const char* Text(rly_proto* message, const char* field, int index = 0);
// Present-only: true (and *out set) when the field is there, even when empty.
bool TextIfPresent(rly_proto* message, const char* field, std::string* out, int index = 0);
// Non-empty-only: true (and *out set) when the field is there and not empty.
bool TextIfNotEmpty(rly_proto* message, const char* field, std::string* out, int index = 0);

// Present-only numbers: true (and *out set) when the field is there.
bool Int32IfPresent(rly_proto* message, const char* field, int32_t* out, int index = 0);
bool Int64IfPresent(rly_proto* message, const char* field, int64_t* out, int index = 0);
bool DoubleIfPresent(rly_proto* message, const char* field, double* out, int index = 0);
// Always: the value, 0 when absent.
int32_t Int32Always(rly_proto* message, const char* field, int index = 0);
int64_t Int64Always(rly_proto* message, const char* field, int index = 0);
double DoubleAlways(rly_proto* message, const char* field, int index = 0);

// A byte field: true (and *out set to a copy) when present.
bool BytesIfPresent(rly_proto* message, const char* field, std::string* out, int index = 0);

// The element count of a repeated field (0 when absent).
int Count(rly_proto* message, const char* field);
// Calls visit(element) for elements 0 to count - 1 of a repeated message field,
// skipping elements whose handle is null.
template <class Visit>
void ForEachElement(rly_proto* message, const char* field, Visit visit) {
  const int count = Count(message, field);
  for (int i = 0; i < count; ++i) {
    if (rly_proto* element = rly_proto_get_proto(message, field, i))
      visit(element);
  }
}

// Writes one trace line (level 1) for a parser: `function` is the parser's
// "rcs::msg::<class>::Parse", `unit` its source unit; `format` is printf text whose
// arguments are UTF-8.
__attribute__((format(printf, 3, 4))) void LogParse(const char* function,
                                                    const char* unit,
                                                    const char* format,
                                                    ...);

// A link as trace lines show it: without its query string and fragment, which may
// carry access keys. Null reads as empty.
inline std::string LinkForLog(const char* link) {
  return link ? std::string(link, strcspn(link, "?#")) : std::string();
}
// A message or body text as trace lines show it: its length only, "(<n> bytes)".
inline std::string LengthForLog(const char* text) {
  return "(" + std::to_string(text ? strlen(text) : 0) + " bytes)";
}

// The module tag every parser line starts with.
constexpr const char kTag[] = "[MQTTClient]--";

}  // namespace rcs::msg::pb
