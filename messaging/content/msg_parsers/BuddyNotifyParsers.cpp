// The buddy and join-request notifications: "notify/BecomeBuddyNotify",
// "notify/BlackListChange", "notify/InviteBuddy", "notify/PermissionRequest",
// "notify/PermissionResponse", "notify/ApplyJoinGroupNotify",
// "notify/ApproveJoinGroupNotify" and "notify/HandleInviteNotify".
#include "BuddyNotifyRecords.h"
#include "ParserInstances.h"

namespace rcs::msg {

namespace {

using notify::ReadInt32Text;
using notify::ReadInt64Text;
using notify::ReadText;

// The permission entries of a repeated field, in wire order; missing entries are skipped.
PermissionData* ReadPermissions(rly_proto* message, const char* field) {
  // The record is made before the field is read, so a message without entries gives an empty list.
  // Null is left to mean that the bytes could not be read.
  auto* record = new PermissionData;
  pb::ForEachElement(message, field, [record](rly_proto* element) {
    auto* item = new Permission;
    ReadInt64Text(element, "userId", item, &Permission::SetUserId);
    ReadText(element, "permission", item, &Permission::SetPermission);
    ReadText(element, "ref", item, &Permission::SetRef);
    // The item is passed on by pointer, and this function neither keeps nor frees it afterwards.
    record->AddItem(item);
  });
  return record;
}

// Adds the applicants of "joinItems"; an entry without an applicant or without a name is
// skipped, and an applicant seen before keeps its first name.
template <class Record>
void ReadJoinItems(rly_proto* message, Record* record) {
  // A template, because the apply, approve and handle-invite records are separate classes that
  // share only the AddJoinItem call used here.
  pb::ForEachElement(message, "joinItems", [record](rly_proto* element) {
    const char* applicant = pb::Text(element, "applicant");
    // The return leaves the lambda for this element only, and the loop goes on with the next. A
    // skipped entry never reaches the record: if an applicant comes first with an empty name and
    // later with a real one, the later name is stored.
    if (!applicant || !*applicant)
      return;
    const char* name = pb::Text(element, "applicantName");
    if (!name || !*name)
      return;
    record->AddJoinItem(applicant, name);
  });
}

// Reads who became a buddy: a 64-bit contact number, kept as text, and a nickname.
class BecomeBuddyNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("BecomeBuddyNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = BecomeBuddyNotifyData;
    auto* record = new Record;
    ReadInt64Text(message, "contactId", record, &Record::SetContactId);
    ReadText(message, "nickname", record, &Record::SetNickname);
    // The log line takes its values back from the record, so it has to come after the reads and
    // shows what was really stored.
    pb::LogParse("rcs::msg::BecomeBuddyNotifyParser::Parse", "msg_parsers\\BecomeBuddyNotifyParser",
                 "BecomeBuddyNotify Body: contactId=%s nickname=%s\r\n", record->GetContactId(),
                 record->GetNickname());
    return record;
  }
};

// Carries only the new version number of the black list, not its entries. The number is read as 64
// bits and stored as text.
class BlackListChangeParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("BlackListChange", buffer, length);
    if (!message)
      return nullptr;
    auto* record = new BlackListChangeData;
    ReadInt64Text(message, "blackListVersion", record, &BlackListChangeData::SetBlackListVersion);
    return record;
  }
};

// Reads a buddy invitation. The user and the time are 64-bit numbers and the type a 32-bit one,
// but the record holds all three as text, which is why the log prints every field with %s.
class InviteBuddyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("InviteBuddy", buffer, length);
    if (!message)
      return nullptr;
    using Record = InvateBuddyData;
    auto* record = new Record;
    ReadInt64Text(message, "userId", record, &Record::SetUserId);
    ReadText(message, "uri", record, &Record::SetUri);
    ReadText(message, "desc", record, &Record::SetDesc);
    ReadInt32Text(message, "type", record, &Record::SetType);
    ReadInt64Text(message, "time", record, &Record::SetTime);
    ReadText(message, "buddyPhraseId", record, &Record::SetBuddyPhraseId);
    ReadText(message, "buddyPhrase", record, &Record::SetBuddyPhrase);
    pb::LogParse("rcs::msg::InviteBuddyParser::Parse", "msg_parsers\\InviteBuddyParser",
                 "InviteBuddy Body: userId=%s uri=%s desc=%s type=%s time=%s buddyPhraseId=%s "
                 "buddyPhrase=%s\r\n",
                 record->GetUserId(), record->GetUri(), record->GetDesc(), record->GetType(),
                 record->GetTime(), record->GetBuddyPhraseId(), record->GetBuddyPhrase());
    return record;
  }
};

// Request and response produce the same kind of record and differ only in the message name and in
// the field that holds the list, here "permissionList".
class PermissionRequestParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("PermissionRequest", buffer, length);
    // Unreadable bytes give null, while a readable message with no permissions gives an empty
    // record; callers have to expect both.
    return message ? ReadPermissions(message, "permissionList") : nullptr;
  }
};

// The list is in the field "response" here. With the request's field name the message would still
// be read, but its permissions would not be found.
class PermissionResponseParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("PermissionResponse", buffer, length);
    return message ? ReadPermissions(message, "response") : nullptr;
  }
};

// Reads a request to join a group: the single fields first, then the log line, then the
// applicants.
class ApplyJoinGroupNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("ApplyJoinGroupNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = ApplyJoinGroupNotifyData;
    auto* record = new Record;
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    // The returned number is needed only for the log; the record has already received its text
    // through the setter.
    const int32_t version =
        ReadInt32Text(message, "currentVersion", record, &Record::SetCurrentVersion);
    ReadText(message, "sponsor", record, &Record::SetSponsor);
    // This notification spells the sponsor's name with a capital S on the wire.
    ReadText(message, "SponsorName", record, &Record::SetSponsorName);
    ReadText(message, "reason", record, &Record::SetReason);
    ReadText(message, "groupName", record, &Record::SetGroupName);
    const int32_t option = ReadInt32Text(message, "option", record, &Record::SetOption);
    pb::LogParse("rcs::msg::ApplyJoinGroupNotifyParser::Parse",
                 "msg_parsers\\ApplyJoinGroupNotifyParser",
                 "%s Recv notify/ApplyJoinGroupNotify:\r\ngroupUri: %s\r\ncurrentVersion: "
                 "%d\r\nsponsor: %s\r\nsponsorName: %s\r\nreason: %s\r\ngroupName: %s\r\noption: "
                 "%d\r\n",
                 pb::kTag, record->GetGroupUri(), version, record->GetSponsor(),
                 record->GetSponsorName(), record->GetReason(), record->GetGroupName(), option);
    // The applicants are added after the log line, so the log shows the group and the sponsor but
    // not who applied.
    ReadJoinItems(message, record);
    return record;
  }
};

// Like the join request, but with an action field, and with "sponsorName" spelled in lower case on
// the wire. Field names must match the message exactly, so the two spellings cannot be merged.
class ApproveJoinGroupNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("ApproveJoinGroupNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = ApproveJoinGroupNotifyData;
    auto* record = new Record;
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    ReadText(message, "action", record, &Record::SetAction);
    ReadText(message, "reason", record, &Record::SetReason);
    const int32_t version =
        ReadInt32Text(message, "currentVersion", record, &Record::SetCurrentVersion);
    ReadText(message, "sponsor", record, &Record::SetSponsor);
    ReadText(message, "sponsorName", record, &Record::SetSponsorName);
    ReadText(message, "groupName", record, &Record::SetGroupName);
    // Read after the text fields, but the order of the reads does not matter: each field is found
    // by its name, and only the log needs them all done.
    const int32_t option = ReadInt32Text(message, "option", record, &Record::SetOption);
    pb::LogParse("rcs::msg::ApproveJoinGroupNotifyParser::Parse",
                 "msg_parsers\\ApproveJoinGroupNotifyParser",
                 "%s Recv notify/ApproveJoinGroupNotify:\r\ngroupUri: %s\r\naction: "
                 "%s\r\nreason: %s\r\ncurrentVersion: %d\r\nsponsor: %s\r\nsponsorName: "
                 "%s\r\ngroupName: %s\r\noption: %d\r\n",
                 pb::kTag, record->GetGroupUri(), record->GetAction(), record->GetReason(), version,
                 record->GetSponsor(), record->GetSponsorName(), record->GetGroupName(), option);
    // Runs last and cannot fail the parse: entries that are incomplete are left out, and the
    // record is returned even if no applicant remains.
    ReadJoinItems(message, record);
    return record;
  }
};

// Has the same fields as the approval except for the option, which is neither read nor logged
// here.
class HandleInviteNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("HandleInviteNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = HandleInviteNotifyData;
    auto* record = new Record;
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    ReadText(message, "action", record, &Record::SetAction);
    ReadText(message, "reason", record, &Record::SetReason);
    const int32_t version =
        ReadInt32Text(message, "currentVersion", record, &Record::SetCurrentVersion);
    ReadText(message, "sponsor", record, &Record::SetSponsor);
    ReadText(message, "sponsorName", record, &Record::SetSponsorName);
    ReadText(message, "groupName", record, &Record::SetGroupName);
    // The format has one %d, for the version, and it must stay matched with the number returned by
    // the read; the getters give text and belong to the %s places.
    pb::LogParse("rcs::msg::HandleInviteNotifyParser::Parse",
                 "msg_parsers\\HandleInviteNotifyParser",
                 "%s Recv notify/HandleInviteNotify:\r\ngroupUri: %s\r\naction: %s\r\nreason: "
                 "%s\r\ncurrentVersion: %d\r\nsponsor: %s\r\nsponsorName: %s\r\ngroupName: "
                 "%s\r\n",
                 pb::kTag, record->GetGroupUri(), record->GetAction(), record->GetReason(), version,
                 record->GetSponsor(), record->GetSponsorName(), record->GetGroupName());
    ReadJoinItems(message, record);
    return record;
  }
};

}  // namespace

// Each of these functions owns one static parser, made on its first call. The classes sit in the
// unnamed namespace, so these functions are the only way for other units to reach them.
IContentBufferParser* BecomeBuddyNotifyParserInstance() {
  static BecomeBuddyNotifyParser parser;
  return &parser;
}
IContentBufferParser* BlackListChangeParserInstance() {
  static BlackListChangeParser parser;
  return &parser;
}
IContentBufferParser* InviteBuddyParserInstance() {
  static InviteBuddyParser parser;
  return &parser;
}
// The request and the response need separate objects although their records are alike, because the
// message name and the list field are fixed in each class.
IContentBufferParser* PermissionRequestParserInstance() {
  static PermissionRequestParser parser;
  return &parser;
}
IContentBufferParser* PermissionResponseParserInstance() {
  static PermissionResponseParser parser;
  return &parser;
}
IContentBufferParser* ApplyJoinGroupNotifyParserInstance() {
  static ApplyJoinGroupNotifyParser parser;
  return &parser;
}
IContentBufferParser* ApproveJoinGroupNotifyParserInstance() {
  static ApproveJoinGroupNotifyParser parser;
  return &parser;
}
// The caller must not delete the returned parser, as it is a static object and not one made with
// new; the records it produces are made with new and are the caller's to handle.
IContentBufferParser* HandleInviteNotifyParserInstance() {
  static HandleInviteNotifyParser parser;
  return &parser;
}

}  // namespace rcs::msg
