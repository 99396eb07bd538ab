// The call and conference notifications: session invitation, ringing, acceptance,
// hang-up, changed session description, room invitation, leaving a room and
// video-conference events. Session descriptions are logged with their keys masked.
#include "CallNotifyRecords.h"
#include "ParserInstances.h"

namespace rcs::msg {

namespace {

using notify::LoggedSdp;
using notify::ReadText;

// A 64-bit number stored whether or not the message holds it (0 when absent); answers it.
template <class Record>
int64_t ReadTelAlways(rly_proto* message,
                      const char* field,
                      Record* record,
                      void (Record::*set)(int64_t)) {
  // The setter runs even for an absent field, so a stored 0 may mean either "absent" or "sent as
  // 0".
  const int64_t value = pb::Int64Always(message, field);
  (record->*set)(value);
  // Handed back so that the caller can log the number without asking the record for it.
  return value;
}

// A 64-bit number stored only when the message holds it; answers it (0 when absent).
template <class Record>
int64_t ReadTelIfPresent(rly_proto* message,
                         const char* field,
                         Record* record,
                         void (Record::*set)(int64_t)) {
  // Starts at 0 so that an absent field gives a defined number for the log. The record then keeps
  // its own default, because the setter is not called.
  int64_t value = 0;
  if (pb::Int64IfPresent(message, field, &value))
    (record->*set)(value);
  return value;
}

// Has no fields: all state of a parse sits in locals and in the new record, which is why one
// shared instance can serve all callers. The other parsers here are built the same way.
class InviteNotifyParser final : public IContentBufferParser {
 public:
  // Decodes the buffer by schema name, copies field after field into a new record, logs the result
  // and hands the record over. Null means that the buffer could not be decoded; a missing field
  // does not make the parse fail.
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("InviteNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = InviteNotifyData;
    // Created only after decoding succeeded, so the early return has nothing to free. No pointer
    // to it is kept here; the caller owns the record.
    auto* record = new Record;
    // The field name must match the schema's spelling exactly, as it is looked up by text; the
    // compiler checks only the setter.
    ReadText(message, "sessionId", record, &Record::SetSessionId);
    // The answered number is kept for the log line below, as is the participant's.
    const int64_t originator =
        ReadTelAlways(message, "originatorTel", record, &Record::SetOriginatorTel);
    const int64_t participant =
        ReadTelAlways(message, "participantTel", record, &Record::SetParticipantTel);
    ReadText(message, "originatorName", record, &Record::SetOriginatorName);
    ReadText(message, "participantName", record, &Record::SetParticipantName);
    ReadText(message, "conferenceAddress", record, &Record::SetConferenceAddress);
    ReadText(message, "sdp", record, &Record::SetSdp);
    // The texts are read back from the record, so the log shows what was stored. The arguments
    // must follow the format in order and type, hence the casts to long long for %lld. LoggedSdp
    // masks the keys in the logged text only; the record keeps the full description. Its temporary
    // string lives until the call ends, so c_str() is valid here.
    pb::LogParse("rcs::msg::InviteNotifyParser::Parse", "msg_parsers\\InviteNotifyParser",
                 "%s Recv notify/InviteNotify:\r\nsessionId: %s\r\noriginatorTel: "
                 "%lld\r\nparticipantTel: %lld\r\noriginatorName: %s\r\nparticipantName: "
                 "%s\r\nconferenceAddress: %s\r\nsdp: %s\r\n",
                 pb::kTag, record->GetSessionId(), static_cast<long long>(originator),
                 static_cast<long long>(participant), record->GetOriginatorName(),
                 record->GetParticipantName(), record->GetConferenceAddress(),
                 LoggedSdp(record->GetSdp()).c_str());
    return record;
  }
};

// Carries the session and the participant's number but no session description, so nothing needs
// masking in its log.
class RingingNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("RingingNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = RingingNotifyData;
    auto* record = new Record;
    ReadText(message, "sessionId", record, &Record::SetSessionId);
    // Stored as 0 when the message has no number, like the numbers of the invitation.
    const int64_t participant =
        ReadTelAlways(message, "participantTel", record, &Record::SetParticipantTel);
    pb::LogParse("rcs::msg::RingingNotifyParser::Parse", "msg_parsers\\RingingNotifyParser",
                 "%s Recv notify/RingingNotify:\r\nsessionId: %s\r\nparticipantTel: %lld\r\n",
                 pb::kTag, record->GetSessionId(), static_cast<long long>(participant));
    return record;
  }
};

// Unlike ringing, acceptance brings a session description, which has to go through LoggedSdp
// before it is logged.
class AcceptNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("AcceptNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = AcceptNotifyData;
    auto* record = new Record;
    ReadText(message, "sessionId", record, &Record::SetSessionId);
    const int64_t participant =
        ReadTelAlways(message, "participantTel", record, &Record::SetParticipantTel);
    // The record receives the description unmasked; masking is applied to the log text alone.
    ReadText(message, "sdp", record, &Record::SetSdp);
    pb::LogParse("rcs::msg::AcceptNotifyParser::Parse", "msg_parsers\\AcceptNotifyParser",
                 "%s Recv notify/AcceptNotify:\r\nsessionId: %s\r\nparticipantTel: "
                 "%lld\r\nsdp: %s\r\n",
                 pb::kTag, record->GetSessionId(), static_cast<long long>(participant),
                 LoggedSdp(record->GetSdp()).c_str());
    return record;
  }
};

class ByeNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    // The schema is "ByeNotify", while the log line below says "ByeNotifyArgs"; search the logs
    // for the latter.
    rly_proto* message = rly_proto_deserialize("ByeNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = ByeNotifyData;
    auto* record = new Record;
    ReadText(message, "sessionId", record, &Record::SetSessionId);
    // This message names its number offerTel, not participantTel as ringing and acceptance do.
    const int64_t offer = ReadTelAlways(message, "offerTel", record, &Record::SetOfferTel);
    ReadText(message, "reason", record, &Record::SetReason);
    pb::LogParse("rcs::msg::ByeNotifyParser::Parse", "msg_parsers\\ByeNotifyParser",
                 "%s Recv notify/ByeNotifyArgs:\r\nsessionId: %s\r\nofferTel: %lld\r\nreason: "
                 "%s\r\n",
                 pb::kTag, record->GetSessionId(), static_cast<long long>(offer),
                 record->GetReason());
    return record;
  }
};

class SdpChangeParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    // The schema is named "Changed", unlike the content type.
    rly_proto* message = rly_proto_deserialize("SdpChangedNotify", buffer, length);
    // Tested before the record is allocated, so an undecodable buffer costs nothing.
    if (!message)
      return nullptr;
    using Record = SdpChangeData;
    auto* record = new Record;
    ReadText(message, "sessionId", record, &Record::SetSessionId);
    ReadText(message, "sdp", record, &Record::SetSdp);
    // The log says "SdpChangeNotify" although the schema is "SdpChangedNotify", so the two names
    // cannot be searched for with one text.
    pb::LogParse("rcs::msg::SdpChangeParser::Parse", "msg_parsers\\SdpChangeParser",
                 "%s Recv notify/SdpChangeNotify:\r\nsessionId: %s\r\nsdp: %s\r\n", pb::kTag,
                 record->GetSessionId(), LoggedSdp(record->GetSdp()).c_str());
    return record;
  }
};

// The one parser here that reads a repeated field; it builds the member list in a local and moves
// it into the record at the end.
class RoomInviteParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("RoomInviteNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = RoomInviteData;
    auto* record = new Record;
    ReadText(message, "roomId", record, &Record::SetRoomId);
    // Stored only when present, in contrast to the Tel fields of the session messages. The
    // record's default is 0, so a reader sees 0 either way.
    const int64_t initiator =
        ReadTelIfPresent(message, "initiatorMobile", record, &Record::SetInitiatorMobile);
    ReadText(message, "initiatorName", record, &Record::SetInitiatorName);
    // Members need a positive mobile number; a missing name stays empty.
    std::vector<RoomMember> members;
    // The lambda fills the local list by reference, so the walk has to be finished before the list
    // is moved away below.
    pb::ForEachElement(message, "members", [&members](rly_proto* element) {
      int64_t mobile = 0;
      // Returning leaves the lambda, so one bad element is skipped and the rest of the message
      // still counts. An absent number, 0 and -5 are dropped; 3000000000 is kept, which a 32-bit
      // integer could not hold.
      if (!pb::Int64IfPresent(element, "mobile", &mobile) || mobile <= 0)
        return;
      RoomMember member;
      member.mobile = mobile;
      // The result is not tested, because a member without a name is still added.
      pb::TextIfNotEmpty(element, "name", &member.name);
      members.push_back(std::move(member));
    });
    // std::move selects the overload that takes the list without copying. The local list must not
    // be read afterwards. An empty list is stored as well when no element qualified.
    record->SetMembers(std::move(members));
    // The members are left out of the log, so skipped elements leave no trace there.
    pb::LogParse("rcs::msg::RoomInviteParser::Parse", "msg_parsers\\RoomInviteParser",
                 "%s Recv notify/RoomInviteNotify:\r\nroomId: %s\r\ninitiatorMobile: "
                 "%lld\r\ninitiatorName: %s\r\n",
                 pb::kTag, record->GetRoomId(), static_cast<long long>(initiator),
                 record->GetInitiatorName());
    return record;
  }
};

class ByeRoomParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("ByeRoomNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = ByeRoomData;
    auto* record = new Record;
    ReadText(message, "roomId", record, &Record::SetRoomId);
    // A message without a number leaves the record's 0 in place, and the log prints 0 too.
    const int64_t mobile = ReadTelIfPresent(message, "mobile", record, &Record::SetMobile);
    ReadText(message, "reason", record, &Record::SetReason);
    pb::LogParse("rcs::msg::ByeRoomParser::Parse", "msg_parsers\\ByeRoomParser",
                 "%s Recv notify/ByeRoomNotify:\r\nroomId: %s\r\nmobile: %lld\r\nreason: %s\r\n",
                 pb::kTag, record->GetRoomId(), static_cast<long long>(mobile),
                 record->GetReason());
    return record;
  }
};

// Passes type and content on as texts without interpreting them; a reader of the record has to
// make sense of the content.
class VideoConferenceNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("VideoConferenceNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = VideoConferenceNotifyData;
    auto* record = new Record;
    ReadText(message, "type", record, &Record::SetType);
    ReadText(message, "content", record, &Record::SetContent);
    // The content is logged whole, whatever its length.
    pb::LogParse("rcs::msg::VideoConferenceNotifyParser::Parse",
                 "msg_parsers\\VideoConferenceNotifyParser",
                 "%s Recv notify/VideoConferenceNotify:\r\ntype: %s\r\ncontent: %s\r\n", pb::kTag,
                 record->GetType(), record->GetContent());
    return record;
  }
};

}  // namespace

// The parser is a function-local static: it is built on the first call, safely even when threads
// race for it, and lives until the program ends. Callers must not delete the pointer. The parser
// classes are local to this source, so these functions are the way to reach them.
IContentBufferParser* InviteNotifyParserInstance() {
  static InviteNotifyParser parser;
  return &parser;
}
IContentBufferParser* RingingNotifyParserInstance() {
  static RingingNotifyParser parser;
  return &parser;
}
IContentBufferParser* AcceptNotifyParserInstance() {
  static AcceptNotifyParser parser;
  return &parser;
}
IContentBufferParser* ByeNotifyParserInstance() {
  static ByeNotifyParser parser;
  return &parser;
}
IContentBufferParser* SdpChangeParserInstance() {
  static SdpChangeParser parser;
  return &parser;
}
IContentBufferParser* RoomInviteParserInstance() {
  static RoomInviteParser parser;
  return &parser;
}
IContentBufferParser* ByeRoomParserInstance() {
  static ByeRoomParser parser;
  return &parser;
}
// A new parser needs such an accessor as well, since its class cannot be named from outside.
IContentBufferParser* VideoConferenceNotifyParserInstance() {
  static VideoConferenceNotifyParser parser;
  return &parser;
}

}  // namespace rcs::msg
