// "notify/ConfigUpdatedNotify": a configuration item of the user was updated.
#include <string>

#include "ParserInstances.h"
#include "ProtoFields.h"
#include "messaging/content/public/IRcsConfigChangeNotifyData.h"

namespace rcs::msg {

// Turns the serialized body of a configuration update into a heap-allocated record of two texts
// and two 64-bit numbers. Parse decodes the buffer, creates the record only after decoding has
// succeeded, fills it through its setters and hands it to the caller. The parser has no members,
// so the one shared instance carries nothing from one notification to the next. The record's text
// getters return pointers into its own strings, which a later set or the record's destruction
// invalidates.
class RcsConfigChangeNotifyData final : public IRcsConfigChangeNotifyData {
 public:
  void SetEpid(const char* value) override { epid_ = value ? value : ""; }
  const char* GetEpid() override { return epid_.c_str(); }
  void SetItemName(const char* value) override { itemName_ = value ? value : ""; }
  const char* GetItemName() override { return itemName_.c_str(); }
  int64_t GetUpdateTime() override { return updateTime_; }
  void SetUpdateTime(int64_t value) override { updateTime_ = value; }
  int64_t GetVersion() override { return version_; }
  void SetVersion(int64_t value) override { version_ = value; }

 private:
  std::string epid_;
  int64_t version_ = 0;
  int64_t updateTime_ = 0;
  std::string itemName_;
};

namespace {

// Writes no trace line.
class ConfigUpdatedNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("ConfigUpdatedNotify", buffer, length);
    if (!message)
      return nullptr;
    auto* record = new RcsConfigChangeNotifyData;
    const char* itemName = pb::Text(message, "itemName");
    // A text that comes back null is not set, so the record keeps its initial empty string.
    if (const char* epid = pb::Text(message, "epid"))
      record->SetEpid(epid);
    if (itemName)
      record->SetItemName(itemName);
    record->SetVersion(pb::Int64Always(message, "version"));
    record->SetUpdateTime(pb::Int64Always(message, "updateTime"));
    return record;
  }
};

}  // namespace

IContentBufferParser* ConfigUpdatedNotifyParserInstance() {
  static ConfigUpdatedNotifyParser parser;
  return &parser;
}

}  // namespace rcs::msg
