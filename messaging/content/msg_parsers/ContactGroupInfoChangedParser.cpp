// "notify/ContactGroupInfoChanged": the user's contact groups changed on the server.
#include <string>

#include "ParserInstances.h"
#include "ProtoFields.h"
#include "messaging/content/public/IRolodeskInfoChangedData.h"

namespace rcs::msg {

// Decodes a notification that carries one number, the version of the contact groups, and returns
// it as text in a new record. A buffer that cannot be decoded gives null and no trace line. The
// record keeps its own copy of the text, so it does not depend on the parser's local string once
// Parse has returned.
class ContactGroupInfoChangedData final : public IRolodeskGroupInfoChangedData {
 public:
  void SetContactGroupInfoVersion(const char* value) override { version_ = value ? value : ""; }
  const char* GetContactGroupInfoVersion() override { return version_.c_str(); }

 private:
  std::string version_;
};

namespace {

class ContactGroupInfoChangedParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("ContactGroupInfoChanged", buffer, length);
    if (!message)
      return nullptr;
    // The number becomes decimal text once, for the record and the trace line alike: 42 is stored
    // as "42", and 0 as "0", not as empty text.
    const std::string version = std::to_string(pb::Int64Always(message, "contactGroupInfoVersion"));
    auto* record = new ContactGroupInfoChangedData;
    record->SetContactGroupInfoVersion(version.c_str());
    pb::LogParse("rcs::msg::ContactGroupInfoChangedParser::Parse",
                 "msg_parsers\\ContactGroupInfoChangedParser",
                 "ContactGroupInfoChanged Body: contactGroupInfoVersion=%s\r\n", version.c_str());
    return record;
  }
};

}  // namespace

IContentBufferParser* ContactGroupInfoChangedParserInstance() {
  static ContactGroupInfoChangedParser parser;
  return &parser;
}

}  // namespace rcs::msg
