// The SDK's message functions: protobuf messages of the registered schemas, built
// and read by field name through reflection.
#include <cstdint>
#include <cstring>

#include "platform/relaykit/Sdk.h"

using relaykit::Handle;
using relaykit::Msg;
using relaykit::Sdk;
namespace pb = google::protobuf;

namespace {

using CppType = pb::FieldDescriptor::CppType;

// Field lookup by name, cached per thread. Callers name fields with the same texts
// again and again (mostly literals), so a slot is keyed by the message type and the
// address of the name; the slot keeps the field's index in that type, and a hit counts
// only when that field's name equals the text, so a reused address with another text
// (or a type that no longer exists at that address) is looked up anew. Nothing shared:
// no lock.
struct FieldSlot {
  const pb::Descriptor* type = nullptr;
  const char* name = nullptr;
  int index = -1;
};
constexpr size_t kFieldSlots = 512;  // a power of two
thread_local FieldSlot t_fieldSlots[kFieldSlots];

const pb::FieldDescriptor* Field(const pb::Message* message, const char* field) {
  if (!message || !field)
    return nullptr;
  const pb::Descriptor* type = message->GetDescriptor();
  const uintptr_t key = reinterpret_cast<uintptr_t>(type) ^
                        (reinterpret_cast<uintptr_t>(field) * 0x9E3779B97F4A7C15ull);
  FieldSlot& slot = t_fieldSlots[(key >> 17 ^ key >> 4) & (kFieldSlots - 1)];
  if (slot.type == type && slot.name == field && slot.index < type->field_count()) {
    const pb::FieldDescriptor* found = type->field(slot.index);
    if (std::strcmp(found->name().c_str(), field) == 0)
      return found;
  }
  const pb::FieldDescriptor* found = type->FindFieldByName(field);
  if (found) {
    slot.type = type;
    slot.name = field;
    slot.index = found->index();
  }
  return found;
}

bool IsText(const pb::FieldDescriptor* field) {
  return field->cpp_type() == pb::FieldDescriptor::CPPTYPE_STRING;
}

// Index rule of the getters: a plain field is read at index 0 when present; a repeated
// field's index picks an element.
bool Present(const pb::Message& message, const pb::FieldDescriptor* field, int index) {
  const pb::Reflection* reflection = message.GetReflection();
  if (index < 0)
    return false;
  if (field->is_repeated())
    return index < reflection->FieldSize(message, field);
  return index == 0 && reflection->HasField(message, field);
}

template <typename Put, typename Add>
int PutValue(rly_proto* handle, const char* name, CppType type, Put put, Add add) {
  pb::Message* message = Msg(handle);
  const pb::FieldDescriptor* field = Field(message, name);
  if (!field || field->cpp_type() != type)
    return -1;
  if (field->is_repeated())
    add(message->GetReflection(), message, field);
  else
    put(message->GetReflection(), message, field);
  return 0;
}

// A number field of `kind`: 1 and *out set when present at `index`, else 0 with *out
// as it was.
template <class T>
int GetNumber(rly_proto* handle,
              const char* name,
              int index,
              pb::FieldDescriptor::CppType kind,
              T (pb::Reflection::*single)(const pb::Message&, const pb::FieldDescriptor*) const,
              T (pb::Reflection::*repeated)(const pb::Message&, const pb::FieldDescriptor*, int)
                  const,
              T* out) {
  const pb::Message* message = Msg(handle);
  const pb::FieldDescriptor* field = Field(message, name);
  if (!field || field->cpp_type() != kind || !Present(*message, field, index))
    return 0;
  const pb::Reflection* r = message->GetReflection();
  if (out)
    *out = field->is_repeated() ? (r->*repeated)(*message, field, index)
                                : (r->*single)(*message, field);
  return 1;
}

// The stored text of a string or bytes field present at `index`, or null.
const std::string* StoredText(rly_proto* handle, const char* name, int index) {
  const pb::Message* message = Msg(handle);
  const pb::FieldDescriptor* field = Field(message, name);
  if (!field || !IsText(field) || !Present(*message, field, index))
    return nullptr;
  std::string scratch;
  const pb::Reflection* reflection = message->GetReflection();
  // Plain (non-cord) string fields answer a reference into the message itself.
  const std::string& value =
      field->is_repeated()
          ? reflection->GetRepeatedStringReference(*message, field, index, &scratch)
          : reflection->GetStringReference(*message, field, &scratch);
  if (&value == &scratch)
    return nullptr;
  return &value;
}

}  // namespace

extern "C" {

rly_proto* rly_proto_new(const char* schema) {
  if (!schema)
    return nullptr;
  relaykit::Pack* pack = Sdk::Get().NewPack(schema);
  if (!pack) {
    relaykit::SetLastError("unknown schema");
    return nullptr;
  }
  Sdk::Get().HoldForThisWork(pack);
  return Handle(pack->message);
}

rly_proto* rly_proto_deserialize(const char* schema, const char* data, int length) {
  if (!schema || !data || length <= 0)
    return nullptr;
  relaykit::Pack* pack = Sdk::Get().ParsePack(schema, data, static_cast<size_t>(length));
  if (!pack) {
    relaykit::SetLastError("the bytes are no message of that schema");
    return nullptr;
  }
  Sdk::Get().HoldForThisWork(pack);
  return Handle(pack->message);
}

void rly_proto_hold(rly_proto* handle) {
  Sdk::Get().Hold(Sdk::Get().PackOf(Msg(handle)));
}

void rly_proto_unhold(rly_proto* handle) {
  Sdk::Get().Drop(Sdk::Get().PackOf(Msg(handle)));
}

int rly_proto_serialize(rly_proto* handle, char** out) {
  pb::Message* message = Msg(handle);
  if (out)
    *out = nullptr;
  relaykit::Pack* pack = Sdk::Get().PackOf(message);
  if (!pack || !out)
    return -1;
  std::string* buffer = nullptr;
  for (auto& entry : pack->serialized) {
    if (entry.first == message)
      buffer = &entry.second;
  }
  if (!buffer) {
    pack->serialized.emplace_back(message, std::string());
    buffer = &pack->serialized.back().second;
  }
  buffer->clear();
  if (!message->SerializeToString(buffer))
    return -1;
  *out = buffer->empty() ? const_cast<char*>("") : &(*buffer)[0];
  return static_cast<int>(buffer->size());
}

int rly_proto_put_string(rly_proto* handle, const char* name, const char* value) {
  if (!value)
    return -1;
  return PutValue(
      handle, name, pb::FieldDescriptor::CPPTYPE_STRING,
      [&](auto* r, auto* m, auto* f) { r->SetString(m, f, value); },
      [&](auto* r, auto* m, auto* f) { r->AddString(m, f, value); });
}

int rly_proto_put_integer(rly_proto* handle, const char* name, int32_t value) {
  pb::Message* message = Msg(handle);
  const pb::FieldDescriptor* field = Field(message, name);
  if (field && field->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64)
    return rly_proto_put_long(handle, name, value);
  return PutValue(
      handle, name, pb::FieldDescriptor::CPPTYPE_INT32,
      [&](auto* r, auto* m, auto* f) { r->SetInt32(m, f, value); },
      [&](auto* r, auto* m, auto* f) { r->AddInt32(m, f, value); });
}

int rly_proto_put_long(rly_proto* handle, const char* name, int64_t value) {
  return PutValue(
      handle, name, pb::FieldDescriptor::CPPTYPE_INT64,
      [&](auto* r, auto* m, auto* f) { r->SetInt64(m, f, value); },
      [&](auto* r, auto* m, auto* f) { r->AddInt64(m, f, value); });
}

int rly_proto_put_double(rly_proto* handle, const char* name, double value) {
  return PutValue(
      handle, name, pb::FieldDescriptor::CPPTYPE_DOUBLE,
      [&](auto* r, auto* m, auto* f) { r->SetDouble(m, f, value); },
      [&](auto* r, auto* m, auto* f) { r->AddDouble(m, f, value); });
}

int rly_proto_put_bytes(rly_proto* handle, const char* name, const void* data, int length) {
  if (length < 0 || (!data && length > 0))
    return -1;
  std::string value(static_cast<const char*>(data), data ? static_cast<size_t>(length) : 0);
  return PutValue(
      handle, name, pb::FieldDescriptor::CPPTYPE_STRING,
      [&](auto* r, auto* m, auto* f) { r->SetString(m, f, value); },
      [&](auto* r, auto* m, auto* f) { r->AddString(m, f, value); });
}

rly_proto* rly_proto_put_proto(rly_proto* handle, const char* name) {
  pb::Message* message = Msg(handle);
  const pb::FieldDescriptor* field = Field(message, name);
  if (!field || field->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE)
    return nullptr;
  const pb::Reflection* reflection = message->GetReflection();
  return Handle(field->is_repeated() ? reflection->AddMessage(message, field)
                                     : reflection->MutableMessage(message, field));
}

const char* rly_proto_get_string(rly_proto* handle, const char* name, int index) {
  const std::string* value = StoredText(handle, name, index);
  return value ? value->c_str() : nullptr;
}

const char* rly_proto_get_bytes(rly_proto* handle, const char* name, int index, int* length) {
  if (length)
    *length = 0;
  const std::string* value = StoredText(handle, name, index);
  if (!value)
    return nullptr;
  if (length)
    *length = static_cast<int>(value->size());
  return value->data();
}

int rly_proto_get_integer(rly_proto* handle, const char* name, int index, int32_t* out) {
  return GetNumber(handle, name, index, pb::FieldDescriptor::CPPTYPE_INT32,
                   &pb::Reflection::GetInt32, &pb::Reflection::GetRepeatedInt32, out);
}

int rly_proto_get_long(rly_proto* handle, const char* name, int index, int64_t* out) {
  return GetNumber(handle, name, index, pb::FieldDescriptor::CPPTYPE_INT64,
                   &pb::Reflection::GetInt64, &pb::Reflection::GetRepeatedInt64, out);
}

int rly_proto_get_double(rly_proto* handle, const char* name, int index, double* out) {
  return GetNumber(handle, name, index, pb::FieldDescriptor::CPPTYPE_DOUBLE,
                   &pb::Reflection::GetDouble, &pb::Reflection::GetRepeatedDouble, out);
}

int rly_proto_get_size(rly_proto* handle, const char* name, int* count) {
  const pb::Message* message = Msg(handle);
  const pb::FieldDescriptor* field = Field(message, name);
  if (!field)
    return 0;
  const pb::Reflection* r = message->GetReflection();
  if (count)
    *count = field->is_repeated() ? r->FieldSize(*message, field)
                                  : (r->HasField(*message, field) ? 1 : 0);
  return 1;
}

rly_proto* rly_proto_get_proto(rly_proto* handle, const char* name, int index) {
  pb::Message* message = Msg(handle);
  const pb::FieldDescriptor* field = Field(message, name);
  if (!field || field->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE ||
      !Present(*message, field, index))
    return nullptr;
  const pb::Reflection* r = message->GetReflection();
  // The stored sub-message itself (read without writing, so readers on several threads
  // never race); a caller may then put into it like into any message handle.
  const pb::Message& inner = field->is_repeated() ? r->GetRepeatedMessage(*message, field, index)
                                                  : r->GetMessage(*message, field);
  return Handle(const_cast<pb::Message*>(&inner));
}

}  // extern "C"
