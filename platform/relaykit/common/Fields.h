// Plain fields of a protobuf message by name, through reflection, for the push
// SDK and the push service. A name the message's schema lacks, a repeated field
// or a field of another type is skipped on writing and reads as absent.
#pragma once

#include <cstdint>
#include <string>

#include <google/protobuf/message.h>

namespace relaykit {

// The field of that name, or null.
const google::protobuf::FieldDescriptor* FieldNamed(const google::protobuf::Message& message,
                                                    const char* name);

void SetText(google::protobuf::Message* message, const char* name, const std::string& value);
void SetInt(google::protobuf::Message* message, const char* name, int32_t value);
void SetLong(google::protobuf::Message* message, const char* name, int64_t value);

// True when the plain field is set (to any value, "" and 0 included).
bool HasPlain(const google::protobuf::Message& message, const char* name);
// The text of a string or bytes field; "" when absent.
std::string TextOf(const google::protobuf::Message& message, const char* name);
// The value of an int32 field, or `fallback` when absent.
int32_t IntOf(const google::protobuf::Message& message, const char* name, int32_t fallback);
// The value of an int64 field, or `fallback` when absent.
int64_t LongOf(const google::protobuf::Message& message, const char* name, int64_t fallback);

}  // namespace relaykit
