// relaykit::SchemaSet: the message schemas of the push SDK and its push service,
// loaded from a descriptor set file ("rly_contents.pb"), with a factory of
// dynamic messages for them.
//
// Threads: Load once; after that every member is safe from any thread (the
// prototypes are all made during Load). A message made from a prototype belongs
// to the caller.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

namespace relaykit {

class SchemaSet {
 public:
  SchemaSet();
  ~SchemaSet();
  SchemaSet(const SchemaSet&) = delete;
  SchemaSet& operator=(const SchemaSet&) = delete;

  // Reads a serialized FileDescriptorSet. False with a reason in *error when the file cannot be
  // read, is no descriptor set, or its files do not build (a missing import, a name defined
  // twice). Only one successful load per object.
  bool Load(const std::string& path, std::string* error);
  bool Loaded() const { return loaded_; }

  // The empty message of a schema (top-level message name), or null when unknown.
  const google::protobuf::Message* Prototype(std::string_view schema) const;
  // A new empty message of a schema, or null.
  std::unique_ptr<google::protobuf::Message> New(std::string_view schema) const;
  // The bytes read as a message of the schema: null when the schema is unknown, or the bytes
  // are empty, cut short or malformed. Fields the schema does not declare are kept (and
  // serialized again) but not read.
  std::unique_ptr<google::protobuf::Message> Parse(std::string_view schema,
                                                   const char* data,
                                                   size_t length) const;

 private:
  bool loaded_ = false;
  std::unique_ptr<google::protobuf::DescriptorPool> pool_;
  std::unique_ptr<google::protobuf::DynamicMessageFactory> factory_;
  // Every message type's prototype by its full name, made during Load.
  std::map<std::string, const google::protobuf::Message*, std::less<>> prototypes_;
};

}  // namespace relaykit
