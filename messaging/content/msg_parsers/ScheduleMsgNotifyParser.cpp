// "notify/ScheduleMsgNotify": the outcome of a scheduled message.
#include <utility>
#include <vector>

#include "ParserInstances.h"
#include "ProtoFields.h"
#include "messaging/content/public/IRcsScheduleMsgNotifyData.h"

namespace rcs::msg {

namespace {

// Keeps its own copy of every text, so a record stays readable after the SDK message it was filled
// from is gone.
class RcsScheduleMsgNotifyData final : public IRcsScheduleMsgNotifyData {
 public:
  // A null value clears the field, since assigning a null pointer to std::string is undefined; the
  // other text setters do the same.
  void SetScheduleId(const char* value) override { scheduleId_ = value ? value : ""; }
  const char* GetScheduleId() override { return scheduleId_.c_str(); }
  void SetUuid(const char* value) override { uuid_ = value ? value : ""; }
  const char* GetUuid() override { return uuid_.c_str(); }
  void SetFromUri(const char* value) override { fromUri_ = value ? value : ""; }
  const char* GetFromUri() override { return fromUri_.c_str(); }
  void SetPeerUri(const char* value) override { peerUri_ = value ? value : ""; }
  const char* GetPeerUri() override { return peerUri_.c_str(); }
  void SetSendTime(const char* value) override { sendTime_ = value ? value : ""; }
  const char* GetSendTime() override { return sendTime_.c_str(); }
  // Replaces whatever `out` held with copies, so later changes to either list don't reach the
  // other.
  void GetReceivers(std::vector<ScheduleReceiver>& out) override { out = receivers_; }
  void SetReceivers(const std::vector<ScheduleReceiver>& in) override { receivers_ = in; }
  // The parser hands its list over without a copy.
  void SetReceivers(std::vector<ScheduleReceiver>&& in) { receivers_ = std::move(in); }

 private:
  std::string scheduleId_;
  std::string uuid_;
  std::string fromUri_;
  std::string peerUri_;
  std::string sendTime_;
  std::vector<ScheduleReceiver> receivers_;
};

class ScheduleMsgNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override;
};

constexpr char kFunction[] = "rcs::msg::ScheduleMsgNotifyParser::Parse";
constexpr char kUnit[] = "msg_parsers\\ScheduleMsgNotifyParser";

// Builds the record in two passes: the single texts go straight into it, while the receivers
// gather in a local list that is logged and then moved in.
INotifyContentData* ScheduleMsgNotifyParser::Parse(const char* buffer, int length) {
  rly_proto* message = rly_proto_deserialize("ScheduleMsgNotify", buffer, length);
  // Tested before the record is allocated, so this early return has nothing to release.
  if (!message)
    return nullptr;
  // Kept as the concrete type because the SetReceivers overload that moves is not in the
  // interface; through an interface pointer the list would be copied.
  auto* record = new RcsScheduleMsgNotifyData;
  // An absent field leaves the record's text empty, so readers can't tell it from one sent empty.
  if (const char* text = pb::Text(message, "scheduleId"))
    record->SetScheduleId(text);
  if (const char* text = pb::Text(message, "uuid"))
    record->SetUuid(text);
  if (const char* text = pb::Text(message, "fromUri"))
    record->SetFromUri(text);
  if (const char* text = pb::Text(message, "peerUri"))
    record->SetPeerUri(text);
  if (const char* text = pb::Text(message, "sendTime"))
    record->SetSendTime(text);
  std::vector<ScheduleReceiver> receivers;
  pb::ForEachElement(message, "receivers", [&receivers](rly_proto* element) {
    const char* uri = pb::Text(element, "uri");
    int32_t status = 0;
    // Drops only this element, and the loop goes on to the next. A receiver needs a non-empty uri
    // and a status that is present and not negative: 0 is kept, while -1 or a missing statuscode
    // is skipped.
    if (!uri || !*uri || !pb::Int32IfPresent(element, "statuscode", &status) || status < 0)
      return;
    receivers.push_back({uri, status});
  });
  pb::LogParse(kFunction, kUnit,
               "%s Recv notify/ScheduleMsgNotify:\r\n         scheduleId: %s\r\n         uuid: "
               "%s\r\n         fromUri: %s\r\n         peerUri: %s\r\n         sendTime: %s\r\n",
               pb::kTag, record->GetScheduleId(), record->GetUuid(), record->GetFromUri(),
               record->GetPeerUri(), record->GetSendTime());
  // Must run before the move below, which takes the entries out of `receivers`.
  for (const ScheduleReceiver& receiver : receivers) {
    pb::LogParse(kFunction, kUnit,
                 "%s Recv notify/ScheduleMsgNotify receiver:\r\n         uri: %s\r\n         "
                 "statusCode: %d\r\n",
                 pb::kTag, receiver.uri.c_str(), receiver.statuscode);
  }
  record->SetReceivers(std::move(receivers));
  return record;
}

}  // namespace

// The static is built once, on the first call, even with several threads calling; callers borrow
// the pointer and must not delete it.
IContentBufferParser* ScheduleMsgNotifyParserInstance() {
  static ScheduleMsgNotifyParser parser;
  return &parser;
}

}  // namespace rcs::msg
