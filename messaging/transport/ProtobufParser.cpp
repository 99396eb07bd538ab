/*
 * Reads fields of one SDK message on behalf of a caller that holds a counted view. Getters first
 * pass the field name and index through Readable, so a missing name or negative index gives zero
 * or null without reaching the SDK. Nested messages come back as further views with a count of
 * their own.
 */
#include "ProtobufParser.h"

ProtobufParser* ProtobufParser::Create(rly_proto* message) {
  return message ? new ProtobufParser(message) : nullptr;
}

ProtobufParser* ProtobufParser::Deserialize(const char* schema, const char* buffer, int length) {
  if (!schema || !buffer || length <= 0)
    return nullptr;
  return Create(rly_proto_deserialize(schema, buffer, length));
}

void ProtobufParser::AddRef() {
  ++refCount_;
}

void ProtobufParser::Release() {
  // A view starts with a count of 1, so a single Release without any AddRef deletes it, and the
  // destructor then gives up the hold on the message.
  if (--refCount_ <= 0)
    delete this;
}

int32_t ProtobufParser::GetInteger(const char* field, int index) {
  int32_t value = 0;
  if (Readable(field, index))
    rly_proto_get_integer(message_, field, index, &value);
  return value;
}

int64_t ProtobufParser::GetLong(const char* field, int index) {
  int64_t value = 0;
  if (Readable(field, index))
    rly_proto_get_long(message_, field, index, &value);
  return value;
}

double ProtobufParser::GetDouble(const char* field, int index) {
  double value = 0.0;
  if (Readable(field, index))
    rly_proto_get_double(message_, field, index, &value);
  return value;
}

const char* ProtobufParser::GetString(const char* field, int index) {
  return Readable(field, index) ? rly_proto_get_string(message_, field, index) : nullptr;
}

const char* ProtobufParser::GetBytes(const char* field, int* length, int index) {
  int size = 0;
  const char* bytes =
      Readable(field, index) ? rly_proto_get_bytes(message_, field, index, &size) : nullptr;
  // Keeps the pair consistent: a null result is reported with length 0.
  if (!bytes)
    size = 0;
  if (length)
    *length = size;
  return bytes;
}

int32_t ProtobufParser::GetSize(const char* field) {
  int count = 0;
  if (field)
    rly_proto_get_size(message_, field, &count);
  return count;
}

// When out is given it is written on each call, with null for an unreadable field, and the caller
// owes the new view one Release.
void ProtobufParser::GetProto(IMqttPbParser** out, const char* field, int index) {
  if (!out)
    return;
  *out = Readable(field, index) ? Create(rly_proto_get_proto(message_, field, index)) : nullptr;
}
