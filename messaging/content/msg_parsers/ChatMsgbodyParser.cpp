// The receive side of the chat bodies: parsers that turn a chat message's content
// buffer into its record.
#include "ChatMsgRecords.h"
#include "ChatMsgTrace.h"
#include "ParserInstances.h"
#include "ProtoFields.h"

namespace rcs::msg {

namespace {

// "message/sendsms-mdn": the delivery report of a message sent as SMS. Results without
// a receiver address, or without a status or with a negative one, are left out.
class SendSmsMdnDataParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override;
};

INotifyContentData* SendSmsMdnDataParser::Parse(const char* buffer, int length) {
  rly_proto* message = rly_proto_deserialize("SendSmsDispositionNotification", buffer, length);
  if (!message)
    return nullptr;
  auto* record = new SendSmsMdnData;
  if (const char* text = pb::Text(message, "msgUuid"))
    record->SetMsgUuid(text);
  std::vector<SendSmsMdnResult> results;
  pb::ForEachElement(message, "results", [&results](rly_proto* element) {
    const char* uri = pb::Text(element, "uri");
    if (!uri || !*uri)
      return;
    int32_t status = 0;
    if (!pb::Int32IfPresent(element, "status", &status) || status < 0)
      return;
    const int32_t code = pb::Int32Always(element, "code");
    const char* reason = pb::Text(element, "reason");
    results.push_back({uri, status, code, reason ? reason : ""});
  });
  record->SetResults(results);
  pb::LogParse("rcs::msg::SendSmsMdnDataParser::Parse", kChatBodyUnit,
               "%s Recv message/sendsms-mdn:\r\n         msgUuid: %s\r\n", pb::kTag,
               record->GetMsgUuid());
  return record;
}

}  // namespace

IContentBufferParser* SendSmsMdnDataParserInstance() {
  static SendSmsMdnDataParser parser;
  return &parser;
}

}  // namespace rcs::msg
