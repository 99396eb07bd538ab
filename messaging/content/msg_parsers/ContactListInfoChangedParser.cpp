// "notify/ContactListInfoChanged": the user's contact list changed on the server.
#include <string>

#include "ParserInstances.h"
#include "ProtoFields.h"
#include "messaging/content/public/IRolodeskInfoChangedData.h"

namespace rcs::msg {

// Carries the version of the contact list from a serialized notification into a new record, which
// the caller receives. Parse decodes, converts the number to text, stores it and writes one trace
// line; when decoding fails it returns null before any of the later steps. The parser keeps no
// state, so a single static object serves every call.
class ContactListInfoChangedData final : public IRolodeskListInfoChangedData {
 public:
  // Null is stored as empty text, since building a std::string from a null pointer is undefined.
  void SetContactListInfoVersion(const char* value) override { version_ = value ? value : ""; }
  const char* GetContactListInfoVersion() override { return version_.c_str(); }

 private:
  std::string version_;
};

namespace {

class ContactListInfoChangedParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("ContactListInfoChanged", buffer, length);
    if (!message)
      return nullptr;
    const std::string version = std::to_string(pb::Int64Always(message, "contactListInfoVersion"));
    auto* record = new ContactListInfoChangedData;
    record->SetContactListInfoVersion(version.c_str());
    pb::LogParse("rcs::msg::ContactListInfoChangedParser::Parse",
                 "msg_parsers\\ContactListInfoChangedParser",
                 "ContactListInfoChanged Body: contactListInfoVersion=%s\r\n", version.c_str());
    return record;
  }
};

}  // namespace

IContentBufferParser* ContactListInfoChangedParserInstance() {
  static ContactListInfoChangedParser parser;
  return &parser;
}

}  // namespace rcs::msg
