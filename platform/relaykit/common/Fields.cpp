/*
 * Looks a field up in the message's descriptor on each call, then reads or writes it through
 * reflection, so no generated class is needed. The typed setters and getters go through Plain,
 * which settles whether the field fits before reflection touches it. HasPlain checks less: the
 * name and repetition, not the type. No state is kept between calls.
 */
#include "platform/relaykit/common/Fields.h"

namespace relaykit {

namespace pb = google::protobuf;

namespace {

// The plain field of that name and C++ type, or null.
const pb::FieldDescriptor* Plain(const pb::Message& message,
                                 const char* name,
                                 pb::FieldDescriptor::CppType type) {
  const pb::FieldDescriptor* field = FieldNamed(message, name);
  // Reflection treats an accessor of the wrong type, or a singular one on a repeated field, as a
  // fatal error, so this test has to come first. The match is exact: an int64 field asked for as
  // CPPTYPE_INT32 gives null, with no widening.
  return field && !field->is_repeated() && field->cpp_type() == type ? field : nullptr;
}

}  // namespace

const pb::FieldDescriptor* FieldNamed(const pb::Message& message, const char* name) {
  return name ? message.GetDescriptor()->FindFieldByName(name) : nullptr;
}

void SetText(pb::Message* message, const char* name, const std::string& value) {
  if (const pb::FieldDescriptor* field = Plain(*message, name, pb::FieldDescriptor::CPPTYPE_STRING))
    message->GetReflection()->SetString(message, field, value);
}

void SetInt(pb::Message* message, const char* name, int32_t value) {
  if (const pb::FieldDescriptor* field = Plain(*message, name, pb::FieldDescriptor::CPPTYPE_INT32))
    message->GetReflection()->SetInt32(message, field, value);
}

void SetLong(pb::Message* message, const char* name, int64_t value) {
  if (const pb::FieldDescriptor* field = Plain(*message, name, pb::FieldDescriptor::CPPTYPE_INT64))
    message->GetReflection()->SetInt64(message, field, value);
}

bool HasPlain(const pb::Message& message, const char* name) {
  const pb::FieldDescriptor* field = FieldNamed(message, name);
  return field && !field->is_repeated() && message.GetReflection()->HasField(message, field);
}

std::string TextOf(const pb::Message& message, const char* name) {
  const pb::FieldDescriptor* field = Plain(message, name, pb::FieldDescriptor::CPPTYPE_STRING);
  // Without the HasField test an absent field would read as its schema's default instead of "".
  return field && message.GetReflection()->HasField(message, field)
             ? message.GetReflection()->GetString(message, field)
             : std::string();
}

int32_t IntOf(const pb::Message& message, const char* name, int32_t fallback) {
  const pb::FieldDescriptor* field = Plain(message, name, pb::FieldDescriptor::CPPTYPE_INT32);
  // A field that tracks presence and was set to 0 gives 0 here, not `fallback`.
  return field && message.GetReflection()->HasField(message, field)
             ? message.GetReflection()->GetInt32(message, field)
             : fallback;
}

int64_t LongOf(const pb::Message& message, const char* name, int64_t fallback) {
  const pb::FieldDescriptor* field = Plain(message, name, pb::FieldDescriptor::CPPTYPE_INT64);
  return field && message.GetReflection()->HasField(message, field)
             ? message.GetReflection()->GetInt64(message, field)
             : fallback;
}

}  // namespace relaykit
