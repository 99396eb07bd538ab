// The address-book notifications: the answer to an address-book request
// ("notify/EpidMPOPBack") and the ends of a cloud upload, an overwrite and a merge.
#include "AddressBookNotifyRecords.h"
#include "ParserInstances.h"

namespace rcs::msg {

namespace {

using notify::ReadInt32Text;
using notify::ReadInt64Text;
using Record = ToCloudFinishNotifyData;

// The three cloud results log from one source unit.
constexpr char kCloudUnit[] = "msg_parsers\\ToCloudFinishNotifyParser";

// Reads the answer to an address-book request. The message name is the content type without its
// "notify/" prefix, and the numbers are stored in the record as text.
class HandleAddressBookParser final : public IContentBufferParser {
 public:
  // Null means the bytes could not be read as this message. Otherwise the caller gets a new record
  // that the parser does not keep.
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("EpidMPOPBack", buffer, length);
    if (!message)
      return nullptr;
    auto* record = new HandleAddressBookData;
    ReadInt64Text(message, "userId", record, &HandleAddressBookData::SetUserId);
    ReadInt32Text(message, "statusCode", record, &HandleAddressBookData::SetStatusCode);
    ReadInt32Text(message, "resultCode", record, &HandleAddressBookData::SetResultCode);
    return record;
  }
};

// Fills only the status and the download count of the shared cloud record; its other counts stay
// empty texts.
class ToCloudFinishNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("toCloudFinishNotify", buffer, length);
    if (!message)
      return nullptr;
    auto* record = new Record;
    // The read does two jobs: it stores the number as text through the setter and returns it as a
    // number for the %d in the log line below.
    const int32_t status = ReadInt32Text(message, "statusCode", record, &Record::SetStatusCode);
    const int32_t downloads =
        ReadInt32Text(message, "downloadCount", record, &Record::SetDownloadCount);
    pb::LogParse("rcs::msg::ToCloudFinishNotifyParser::Parse", kCloudUnit,
                 "%s Recv notify/toCloudFinishNotify:\r\nstatusCode: %d, downloadCount:%d\r\n",
                 pb::kTag, status, downloads);
    return record;
  }
};

// Fills the status with the fail and success counts. The message is called
// "OverrideFinishedNotify", without the "To" of the class name, and that exact name selects the
// layout of the bytes.
class ToOverrideFinishedNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("OverrideFinishedNotify", buffer, length);
    if (!message)
      return nullptr;
    auto* record = new Record;
    const int32_t status = ReadInt32Text(message, "statusCode", record, &Record::SetStatusCode);
    const int32_t failed = ReadInt32Text(message, "failCount", record, &Record::SetFailCount);
    const int32_t succeeded =
        ReadInt32Text(message, "successCount", record, &Record::SetSuccessCount);
    // The arguments must follow the order of the format: the tag, the status, then failures before
    // successes.
    pb::LogParse("rcs::msg::ToOverrideFinishedNotifyParser::Parse", kCloudUnit,
                 "%s Recv notify/OverrideFinishedNotify:\r\nstatusCode: %d failCount: %d "
                 "successCount: %d\r\n",
                 pb::kTag, status, failed, succeeded);
    return record;
  }
};

// Fills the status with the added and merged counts, so a reader of the record must know which of
// the three notifications it came from to tell which counts mean something.
class ToMergeFinishedNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("MergeFinishedNotify", buffer, length);
    if (!message)
      return nullptr;
    auto* record = new Record;
    const int32_t status = ReadInt32Text(message, "statusCode", record, &Record::SetStatusCode);
    const int32_t added = ReadInt32Text(message, "addedCount", record, &Record::SetAddedCount);
    const int32_t merged = ReadInt32Text(message, "mergedCount", record, &Record::SetMergedCount);
    pb::LogParse("rcs::msg::ToMergeFinishedNotifyParser::Parse", kCloudUnit,
                 "%s Recv notify/MergeFinishedNotify:\r\nstatusCode: %d addedCount: %d "
                 "mergedCount: %d\r\n",
                 pb::kTag, status, added, merged);
    return record;
  }
};

}  // namespace

// The parser is made on the first call and lives until the program ends. It has no fields, so
// nothing carries over from one message to the next and one object can serve all of them.
IContentBufferParser* HandleAddressBookParserInstance() {
  static HandleAddressBookParser parser;
  return &parser;
}
IContentBufferParser* ToCloudFinishNotifyParserInstance() {
  static ToCloudFinishNotifyParser parser;
  return &parser;
}
IContentBufferParser* ToOverrideFinishedNotifyParserInstance() {
  static ToOverrideFinishedNotifyParser parser;
  return &parser;
}
// The factory calls this once and keeps the pointer, which must therefore stay valid as long as
// the factory does; the static object ensures that.
IContentBufferParser* ToMergeFinishedNotifyParserInstance() {
  static ToMergeFinishedNotifyParser parser;
  return &parser;
}

}  // namespace rcs::msg
