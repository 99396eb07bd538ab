// The account notifications: "notify/EndpointRegister", "notify/Unregister",
// "notify/SubscribeService", "notify/VipStatusChanged" and "email/NewEmailNotify".
#include "EndpointNotifyRecords.h"
#include "ParserInstances.h"

namespace rcs::msg {

namespace {

using notify::ReadInt32Text;
using notify::ReadInt64Text;
using notify::ReadText;

// Decodes five account notifications, each with its own parser and record class. The Parse methods
// share one path: deserialize under the message's type name, return null if that fails, create the
// record, fill it field by field through setter pointers and return it to the caller. Numbers are
// kept in the records as text, while the reading helper also returns the number for trace lines
// that print it with %d. Trace lines take the texts back from the record's getters, so they have
// to follow the reads. The parsers have no members, so one static object per type is enough.
class EndpointRegisterParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("EndpointRegister", buffer, length);
    if (!message)
      return nullptr;
    using Record = EndpointRegisterData;
    auto* record = new Record;
    // The returned number is kept for the %d in the trace line. The record's getter yields text
    // and would need %s, as loginTime does below; changing one side means changing the other.
    const int32_t clientType = ReadInt32Text(message, "clientType", record, &Record::SetClientType);
    ReadText(message, "clientVersion", record, &Record::SetClientVersion);
    ReadText(message, "publicIp", record, &Record::SetPublicIp);
    ReadInt64Text(message, "loginTime", record, &Record::SetLoginTime);
    ReadText(message, "loginPlace", record, &Record::SetLoginPlace);
    ReadText(message, "deviceCaps", record, &Record::SetDeviceCaps);
    ReadText(message, "deviceCapsex", record, &Record::SetDeviceCapsex);
    pb::LogParse("rcs::msg::EndpointRegisterParser::Parse", "msg_parsers\\EndpointRegisterParser",
                 "%s Recv notify/EndpointRegister:\r\nclientType: %d\r\nclientVersion: "
                 "%s\r\npublicIp: %s\r\nloginTime: %s\r\nloginPlace:%s\r\ndeviceCaps:%s\r\n"
                 "deviceCapsex:%s\r\n",
                 pb::kTag, clientType, record->GetClientVersion(), record->GetPublicIp(),
                 record->GetLoginTime(), record->GetLoginPlace(), record->GetDeviceCaps(),
                 record->GetDeviceCapsex());
    return record;
  }
};

// The message type is "Unregister"; the different capitals in the class name play no part in
// decoding. In the trace line, type comes from the returned number and clientType from the
// record's text, hence %d for one and %s for the other.
class UnRegisterParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("Unregister", buffer, length);
    if (!message)
      return nullptr;
    using Record = UnregisterData;
    auto* record = new Record;
    const int32_t type = ReadInt32Text(message, "type", record, &Record::SetType);
    ReadInt32Text(message, "clientType", record, &Record::SetClientType);
    ReadText(message, "clientVersion", record, &Record::SetClientVersion);
    ReadText(message, "clientModel", record, &Record::SetClientModel);
    ReadText(message, "reason", record, &Record::SetReason);
    ReadText(message, "link", record, &Record::SetLink);
    // The link is logged without its query string and fragment.
    pb::LogParse("rcs::msg::UnRegisterParser::Parse", "msg_parsers\\UnregisterParser",
                 "%s Recv notify/Unregister:\r\ntype: %d\r\nclientType: %s\r\nclientVersion: "
                 "%s\r\nclientModel: %s\r\nreason:%s\r\nlink:%s\r\n",
                 pb::kTag, type, record->GetClientType(), record->GetClientVersion(),
                 record->GetClientModel(), record->GetReason(),
                 notify::LoggedLink(record->GetLink()).c_str());
    return record;
  }
};

// Returns the filled record without a trace line, so the numbers that ReadInt32Text returns are
// not used here. The record alone carries the result.
class SubscribeServiceParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("SubscribeService", buffer, length);
    if (!message)
      return nullptr;
    using Record = SubscribeServiceData;
    auto* record = new Record;
    ReadInt32Text(message, "statusCode", record, &Record::SetStatusCode);
    ReadText(message, "type", record, &Record::SetType);
    ReadText(message, "version", record, &Record::SetVersion);
    ReadText(message, "event", record, &Record::SetEvent);
    ReadInt32Text(message, "serviceId", record, &Record::SetServiceId);
    return record;
  }
};

// Reads userId and mobileNo as 64-bit numbers, because an eleven-digit value such as 10000000000
// is above the 32-bit maximum of 2147483647. The trace line prints all four fields from the
// record's texts, so it needs no 64-bit format.
class VipStatusChangedParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("VipStatusChanged", buffer, length);
    if (!message)
      return nullptr;
    using Record = VipStatusChangedData;
    auto* record = new Record;
    ReadInt64Text(message, "userId", record, &Record::SetUserId);
    ReadInt64Text(message, "mobileNo", record, &Record::SetMobileNo);
    ReadInt32Text(message, "servId", record, &Record::SetServId);
    ReadInt32Text(message, "level", record, &Record::SetLevel);
    pb::LogParse("rcs::msg::VipStatusChangedParser::Parse",
                 "msg_parsers\\vip_status_changed_parser",
                 "%s Recv notify/VipStatusChanged:\r\nuserId: %s\r\nmobileNo: %s\r\nservId: "
                 "%s\r\nlevel: %s\r\n",
                 pb::kTag, record->GetUserId(), record->GetMobileNo(), record->GetServId(),
                 record->GetLevel());
    return record;
  }
};

// Shared by the two trace calls of the e-mail parser, so that the nested and the outer line carry
// the same function and unit names.
constexpr char kEmailFunction[] = "rcs::msg::PostrelMsgNotifyParser::Parse";
constexpr char kEmailUnit[] = "msg_parsers\\PostrelMsgNotifyParser";

// Parses the one notification here that contains another message. The nested part gets a record of
// its own, owned by the outer record, so the caller has only the outer one to release. Up to two
// trace lines are written, the nested one first.
class PostrelMsgNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    // Null or empty input ends here, before anything is decoded or allocated.
    if (!buffer || length <= 0)
      return nullptr;
    rly_proto* message = rly_proto_deserialize("NewEmailNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = PostrelMsgNotifyData;
    auto* record = new Record;
    ReadText(message, "address", record, &Record::SetAddress);
    ReadText(message, "destAddress", record, &Record::SetDestAddress);
    ReadText(message, "senderAddress", record, &Record::SetSenderAddress);
    // Only the entry at index 0 is read. Without it the block is skipped, no nested trace line is
    // written and the record's nested pointer stays null, so readers have to test
    // GetOutboundIMMessage() before using it.
    if (rly_proto* inner = rly_proto_get_proto(message, "outboundIMMessage", 0)) {
      using Outbound = OutboundIMMessageData;
      auto* outbound = new Outbound;
      ReadText(inner, "imFormat", outbound, &Outbound::SetImFormat);
      ReadText(inner, "contentType", outbound, &Outbound::SetContentType);
      // This value and the next two are kept as the text found in the message; nothing here turns
      // them into true or false.
      ReadText(inner, "shortMessageSupported", outbound, &Outbound::SetShortMessageSupported);
      ReadText(inner, "storeSupported", outbound, &Outbound::SetStoreSupported);
      ReadText(inner, "receiptRequest", outbound, &Outbound::SetReceiptRequest);
      ReadText(inner, "bodyText", outbound, &Outbound::SetBodyText);
      // Hands ownership to the outer record, whose destructor releases the nested one. The local
      // pointer stays usable for the trace call below, because nothing replaces the nested record
      // in between.
      record->SetOutboundIMMessage(outbound);
      // The message text is logged as its length.
      pb::LogParse(kEmailFunction, kEmailUnit,
                   "%s Recv email/NewEmailNotify outboundIMMessage:\r\n"
                   "                             imFormat: %s\r\n"
                   "                             contentType: %s\r\n"
                   "                             shortMessageSupported: %s\r\n"
                   "                             storeSupported: %s\r\n"
                   "                             receiptRequest: %s\r\n"
                   "                             bodyText: %s\r\n",
                   pb::kTag, outbound->GetImFormat(), outbound->GetContentType(),
                   outbound->GetShortMessageSupported(), outbound->GetStoreSupported(),
                   outbound->GetReceiptRequest(),
                   notify::LoggedLength(outbound->GetBodyText()).c_str());
    }
    // These reads go back to the outer message and run whether or not a nested message was found.
    ReadText(message, "clientCorrelator", record, &Record::SetClientCorrelator);
    ReadText(message, "resourceUrl", record, &Record::SetResourceUrl);
    ReadText(message, "xmllns", record, &Record::SetXmllns);
    // The resource URL is logged without its query string and fragment.
    pb::LogParse(kEmailFunction, kEmailUnit,
                 "%s Recv email/NewEmailNotify:\r\n"
                 "                     address: %s\r\n"
                 "                     destAddress: %s\r\n"
                 "                     senderAddress: %s\r\n"
                 "                     clientCorrelator: %s\r\n"
                 "                     resourceUrl: %s\r\n"
                 "                     xmllns: %s\r\n",
                 pb::kTag, record->GetAddress(), record->GetDestAddress(),
                 record->GetSenderAddress(), record->GetClientCorrelator(),
                 notify::LoggedLink(record->GetResourceUrl()).c_str(), record->GetXmllns());
    return record;
  }
};

}  // namespace

// The function-local static is built on the first call, and C++11 guarantees that this happens
// once even when threads call at the same time. Callers borrow the pointer and must not delete it.
IContentBufferParser* EndpointRegisterParserInstance() {
  static EndpointRegisterParser parser;
  return &parser;
}
IContentBufferParser* UnRegisterParserInstance() {
  static UnRegisterParser parser;
  return &parser;
}
IContentBufferParser* SubscribeServiceParserInstance() {
  static SubscribeServiceParser parser;
  return &parser;
}
IContentBufferParser* VipStatusChangedParserInstance() {
  static VipStatusChangedParser parser;
  return &parser;
}
// This is the parser for "NewEmailNotify"; the message type does not appear in the function's
// name.
IContentBufferParser* PostrelMsgNotifyParserInstance() {
  static PostrelMsgNotifyParser parser;
  return &parser;
}

}  // namespace rcs::msg
