#include "platform/relaykit/common/SchemaSet.h"

#include <fstream>
#include <iterator>
#include <vector>

#include <google/protobuf/descriptor.pb.h>

namespace relaykit {

namespace pb = google::protobuf;

SchemaSet::SchemaSet() = default;
SchemaSet::~SchemaSet() {
  // Prototypes refer to the pool's descriptors: the factory goes first.
  factory_.reset();
  pool_.reset();
}

namespace {

// Collects the errors of building one file, without writing them anywhere.
class CollectErrors : public pb::DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename,
                const std::string& element,
                const pb::Message*,
                ErrorLocation,
                const std::string& message) override {
    if (text.empty())
      text = filename + ": " + element + ": " + message;
  }
  std::string text;
};

void MakePrototypes(pb::DynamicMessageFactory& factory,
                    const pb::Descriptor* type,
                    std::map<std::string, const pb::Message*, std::less<>>* prototypes) {
  (*prototypes)[type->full_name()] = factory.GetPrototype(type);
  for (int i = 0; i < type->nested_type_count(); ++i)
    MakePrototypes(factory, type->nested_type(i), prototypes);
}

}  // namespace

bool SchemaSet::Load(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error)
      *error = why;
    return false;
  };
  if (loaded_)
    return fail("a schema set is loaded already");
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return fail("cannot open the schema file");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  pb::FileDescriptorSet set;
  if (bytes.empty() || !set.ParseFromString(bytes) || set.file_size() == 0)
    return fail("the schema file is no descriptor set");

  auto pool = std::make_unique<pb::DescriptorPool>();
  // Files may come in any order: build each once its imports are built.
  std::vector<bool> built(static_cast<size_t>(set.file_size()), false);
  size_t left = built.size();
  while (left > 0) {
    bool progress = false;
    for (int i = 0; i < set.file_size(); ++i) {
      if (built[static_cast<size_t>(i)])
        continue;
      const pb::FileDescriptorProto& file = set.file(i);
      bool ready = true;
      for (const std::string& dependency : file.dependency())
        ready = ready && pool->FindFileByName(dependency) != nullptr;
      if (!ready)
        continue;
      CollectErrors errors;
      if (!pool->BuildFileCollectingErrors(file, &errors))
        return fail("the schema file does not build: " + errors.text);
      built[static_cast<size_t>(i)] = true;
      --left;
      progress = true;
    }
    if (!progress)
      return fail("the schema file imports a file it does not hold");
  }

  auto factory = std::make_unique<pb::DynamicMessageFactory>(pool.get());
  std::map<std::string, const pb::Message*, std::less<>> prototypes;
  for (int i = 0; i < set.file_size(); ++i) {
    const pb::FileDescriptor* file = pool->FindFileByName(set.file(i).name());
    for (int t = 0; t < file->message_type_count(); ++t)
      MakePrototypes(*factory, file->message_type(t), &prototypes);
  }
  prototypes_ = std::move(prototypes);
  pool_ = std::move(pool);
  factory_ = std::move(factory);
  loaded_ = true;
  return true;
}

const pb::Message* SchemaSet::Prototype(std::string_view schema) const {
  if (!loaded_ || schema.empty())
    return nullptr;
  // Every type of the pool has its prototype here; a name the pool knows otherwise
  // (none today) is asked of the pool.
  auto known = prototypes_.find(schema);
  if (known != prototypes_.end())
    return known->second;
  const pb::Descriptor* type = pool_->FindMessageTypeByName(std::string(schema));
  return type ? factory_->GetPrototype(type) : nullptr;
}

std::unique_ptr<pb::Message> SchemaSet::New(std::string_view schema) const {
  const pb::Message* prototype = Prototype(schema);
  return prototype ? std::unique_ptr<pb::Message>(prototype->New()) : nullptr;
}

std::unique_ptr<pb::Message> SchemaSet::Parse(std::string_view schema,
                                              const char* data,
                                              size_t length) const {
  if (!data || length == 0 || length > static_cast<size_t>(INT32_MAX))
    return nullptr;
  std::unique_ptr<pb::Message> message = New(schema);
  // Fields the schema does not declare are kept, not read, as protobuf does: a newer
  // sender's message is still read by the fields this schema knows.
  if (!message || !message->ParseFromArray(data, static_cast<int>(length)))
    return nullptr;
  return message;
}

}  // namespace relaykit
