// The group notifications: administrator, dismissal, information, invitation, group
// list, member and nickname changes, bulletin, validation type, receiving policy,
// member batches and replies to replyable group messages.
#include "GroupNotifyRecords.h"
#include "ParserInstances.h"

namespace rcs::msg {

namespace {

using notify::ReadInt32Text;
using notify::ReadInt64Text;
using notify::ReadText;

// Decodes twelve kinds of group notification into records that the application can read after the
// buffer is gone. Each Parse deserializes under a fixed type name, returns null on failure, then
// creates a record, fills it by field name, logs it and returns it to the caller. The local
// numbers exist for the trace lines; the records are filled through the setters. The batch parser
// goes one step further and adds a list of member items after logging. No parser has members, so
// the functions at the end can share one static object per type.
class GroupChangeAdminNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("GroupChangeAdminNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = GroupChangeAdminNotifyData;
    auto* record = new Record;
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    ReadText(message, "oldAdmin", record, &Record::SetOldAdmin);
    ReadText(message, "newAdmin", record, &Record::SetNewAdmin);
    // The helper sets the record's field and also returns the number, which is held in a local for
    // the %d in the trace line. The arguments of that call must stay in the order of the format
    // string, where the version stands between newAdmin and oldAdminName.
    const int32_t version =
        ReadInt32Text(message, "currentVersion", record, &Record::SetCurrentVersion);
    ReadText(message, "oldAdminName", record, &Record::SetOldAdminName);
    ReadText(message, "newAdminName", record, &Record::SetNewAdminName);
    pb::LogParse("rcs::msg::GroupChangeAdminNotifyParser::Parse",
                 "msg_parsers\\GroupChangeAdminNotifyParser",
                 "%s Recv notify/GroupChangeAdminNotify:\r\ngroupUri: %s\r\noldAdmin: "
                 "%s\r\nnewAdmin: %s\r\ncurrentVersion: %d\r\noldAdminName: %s\r\nnewAdminName: "
                 "%s\r\n",
                 pb::kTag, record->GetGroupUri(), record->GetOldAdmin(), record->GetNewAdmin(),
                 version, record->GetOldAdminName(), record->GetNewAdminName());
    return record;
  }
};

// Reads five texts and no version number, so a reader of this record cannot order a dismissal
// against other group changes by version.
class GroupDismissNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("GroupDismissNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = GroupDismissNotifyData;
    auto* record = new Record;
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    ReadText(message, "referBy", record, &Record::SetReferBy);
    ReadText(message, "referByName", record, &Record::SetReferByName);
    ReadText(message, "subject", record, &Record::SetSubject);
    // The trace line shows this field under the label DismissType, so a search of the log for
    // opType does not find it.
    ReadText(message, "opType", record, &Record::SetOpType);
    pb::LogParse("rcs::msg::GroupDismissNotifyParser::Parse",
                 "msg_parsers\\GroupDismissNotifyParser",
                 "%s Recv notify/GroupDismissNotify:\r\ngroupUri: %s\r\nreferBy: "
                 "%s\r\nreferByName: %s\r\nsubject: %s\r\nDismissType: %s\r\n",
                 pb::kTag, record->GetGroupUri(), record->GetReferBy(), record->GetReferByName(),
                 record->GetSubject(), record->GetOpType());
    return record;
  }
};

// The message type and the trace line say "GroupInfoNotify", without the Changed of the class
// name. The string given to rly_proto_deserialize selects the message, so renaming the class must
// leave it as it is.
class GroupInfoChangedNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("GroupInfoNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = GroupInfoChangedNotify;
    auto* record = new Record;
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    ReadText(message, "subject", record, &Record::SetSubject);
    ReadText(message, "referBy", record, &Record::SetReferBy);
    // Both the record and the trace line take the version from this single read, so the two cannot
    // disagree.
    const int32_t version =
        ReadInt32Text(message, "currentVersion", record, &Record::SetCurrentVersion);
    ReadText(message, "referByName", record, &Record::SetReferByName);
    ReadText(message, "epId", record, &Record::SetEpId);
    pb::LogParse("rcs::msg::GroupInfoChangedNotifyParser::Parse",
                 "msg_parsers\\GroupInfoChangedNotifyParser",
                 "%s Recv notify/GroupInfoNotify:\r\ngroupUri: %s\r\nsubject: %s\r\nreferBy: "
                 "%s\r\ncurrentVersion: %d\r\nreferByName: %s\r\nepId: %s\r\n",
                 pb::kTag, record->GetGroupUri(), record->GetSubject(), record->GetReferBy(),
                 version, record->GetReferByName(), record->GetEpId());
    return record;
  }
};

// Carries two parties, each as a pair of fields: referBy with referByName, and referTo with
// referToName. The pairs are read and logged field by field, and nothing here checks that a name
// comes with its counterpart, so a reader should be ready for one without the other.
class GroupInviteNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("GroupInviteNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = GroupInviteNotifyData;
    auto* record = new Record;
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    ReadText(message, "subject", record, &Record::SetSubject);
    ReadText(message, "referBy", record, &Record::SetReferBy);
    ReadText(message, "referTo", record, &Record::SetReferTo);
    ReadText(message, "referByName", record, &Record::SetReferByName);
    ReadText(message, "referToName", record, &Record::SetReferToName);
    ReadText(message, "reason", record, &Record::SetReason);
    // The one numeric field of this message. It is read last and also logged last, where it fills
    // the only %d of the format string.
    const int32_t identity = ReadInt32Text(message, "identity", record, &Record::SetIdentity);
    pb::LogParse("rcs::msg::GroupInviteNotifyParser::Parse", "msg_parsers\\GroupInviteNotifyParser",
                 "%s Recv notify/GroupInviteNotify:\r\ngroupUri: %s\r\nsubject: %s\r\nreferBy: "
                 "%s\r\nreferTo: %s\r\nreferByName: %s\r\nreferToName: %s\r\nreason: "
                 "%s\r\nidentity: %d\r\n",
                 pb::kTag, record->GetGroupUri(), record->GetSubject(), record->GetReferBy(),
                 record->GetReferTo(), record->GetReferByName(), record->GetReferToName(),
                 record->GetReason(), identity);
    return record;
  }
};

// Decodes the message type "GroupListNotify". Unlike the group messages with a 32-bit
// currentVersion, this one has a 64-bit field named version, and the two should not be mixed up
// when code is copied between parsers.
class GroupListChangedNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("GroupListNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = GroupListChangedNotifyData;
    auto* record = new Record;
    // Needs 64 bits: a value such as 5000000000 would not fit in an int32_t. The trace call casts
    // it to long long, because int64_t is a plain long on some platforms and %lld expects exactly
    // long long.
    const int64_t version = ReadInt64Text(message, "version", record, &Record::SetVersion);
    // Stored and logged as the bare number. No value is singled out or rejected here, so the
    // meaning of each operation is left to the code that reads the record.
    const int32_t operateType =
        ReadInt32Text(message, "operateType", record, &Record::SetOperateType);
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    ReadText(message, "subject", record, &Record::SetSubject);
    ReadText(message, "referBy", record, &Record::SetReferBy);
    ReadText(message, "referByName", record, &Record::SetReferByName);
    ReadText(message, "epId", record, &Record::SetEpId);
    const int32_t option = ReadInt32Text(message, "option", record, &Record::SetOption);
    pb::LogParse("rcs::msg::GroupListChangedNotifyParser::Parse",
                 "msg_parsers\\GroupListChangedNotifyParser",
                 "%s Recv notify/GroupListNotify:\r\nversion: %lld\r\noperateType: "
                 "%d\r\ngroupUri: %s\r\nsubject: %s\r\nreferBy: %s\r\nreferByName: %s\r\nepId: "
                 "%s\r\noption: %d\r\n",
                 pb::kTag, static_cast<long long>(version), operateType, record->GetGroupUri(),
                 record->GetSubject(), record->GetReferBy(), record->GetReferByName(),
                 record->GetEpId(), option);
    return record;
  }
};

// Describes a change to a single member; MemberChangeNotifyBatchParser handles the form with a
// list. The message type is "GroupMemberChangeNotify", without the final d of Change in the class
// name, and the trace line uses the same spelling.
class GroupMemberChangedNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("GroupMemberChangeNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = GroupMemberChangedNotify;
    auto* record = new Record;
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    ReadText(message, "status", record, &Record::SetStatus);
    ReadText(message, "changeMember", record, &Record::SetChangeMember);
    // This number and option below are the two values printed with %d. They are the fifth and the
    // last argument after the format string, and moving a field in the format means moving its
    // argument too.
    const int32_t version =
        ReadInt32Text(message, "currentVersion", record, &Record::SetCurrentVersion);
    ReadText(message, "subject", record, &Record::SetSubject);
    ReadText(message, "changeMemberNickName", record, &Record::SetChangeMemberNickName);
    ReadText(message, "referBy", record, &Record::SetReferBy);
    ReadText(message, "referByName", record, &Record::SetReferByName);
    // The time is taken over as text and is neither parsed nor checked, so its format is whatever
    // the message contained.
    ReadText(message, "addGroupTime", record, &Record::SetAddGroupTime);
    const int32_t option = ReadInt32Text(message, "option", record, &Record::SetOption);
    pb::LogParse("rcs::msg::GroupMemberChangedNotifyParser::Parse",
                 "msg_parsers\\GroupMemberChangedNotifyParser",
                 "%s Recv notify/GroupMemberChangeNotify:\r\ngroupUri: %s\r\nstatus: "
                 "%s\r\nchangeMember: %s\r\ncurrentVersion: %d\r\nsubject: "
                 "%s\r\nchangeMemberNickName: %s\r\nreferBy: %s\r\nreferByName: "
                 "%s\r\naddGroupTime: %s\r\noption: %d\r\n",
                 pb::kTag, record->GetGroupUri(), record->GetStatus(), record->GetChangeMember(),
                 version, record->GetSubject(), record->GetChangeMemberNickName(),
                 record->GetReferBy(), record->GetReferByName(), record->GetAddGroupTime(), option);
    return record;
  }
};

// Identifies the member by group and memberMobile together, then gives the new nickname. The
// record does not say what the nickname was before, so a reader that needs the old one must look
// it up before applying the change.
class GroupMemberNickNameNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("GroupMemberNickNameNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = GroupMemberNickNameNotifyData;
    auto* record = new Record;
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    ReadText(message, "memberMobile", record, &Record::SetMemberMobile);
    ReadText(message, "nickName", record, &Record::SetNickName);
    // Read last and printed last, unlike in most neighbours, where texts follow the version in the
    // trace line.
    const int32_t version =
        ReadInt32Text(message, "currentVersion", record, &Record::SetCurrentVersion);
    pb::LogParse("rcs::msg::GroupMemberNickNameNotifyParser::Parse",
                 "msg_parsers\\GroupMemberNickNameNotifyParser",
                 "%s Recv notify/GroupMemberNickNameNotify:\r\ngroupUri: %s\r\nmemberMobile: "
                 "%s\r\nnickName: %s\r\ncurrentVersion: %d\r\n",
                 pb::kTag, record->GetGroupUri(), record->GetMemberMobile(), record->GetNickName(),
                 version);
    return record;
  }
};

// Delivers the bulletin text together with the group, the version and the party that referBy
// names. The text is passed on as one string, with no length limit or splitting applied here.
class GroupBulletinNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("GroupBulletinNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = GroupBulletinNotifyData;
    auto* record = new Record;
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    ReadText(message, "bulletin", record, &Record::SetBulletin);
    ReadText(message, "referBy", record, &Record::SetReferBy);
    const int32_t version =
        ReadInt32Text(message, "currentVersion", record, &Record::SetCurrentVersion);
    ReadText(message, "referByName", record, &Record::SetReferByName);
    ReadText(message, "epId", record, &Record::SetEpId);
    pb::LogParse("rcs::msg::GroupBulletinNotifyParser::Parse",
                 "msg_parsers\\GroupBulletinNotifyParser",
                 "%s Recv notify/GroupBulletinNotify:\r\ngroupUri: %s\r\nbulletin: "
                 "%s\r\nreferBy: %s\r\ncurrentVersion: %d\r\nreferByName: %s\r\nepId: %s\r\n",
                 pb::kTag, record->GetGroupUri(), record->GetBulletin(), record->GetReferBy(),
                 version, record->GetReferByName(), record->GetEpId());
    return record;
  }
};

// Has the same layout as the bulletin parser, with validType in the place of bulletin. A change to
// the fields the two have in common usually has to be made in both.
class GroupValidTypeNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("GroupValidTypeNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = GroupValidTypeNotifyData;
    auto* record = new Record;
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    // Read as text, though its name suggests a code. No value is interpreted here, so an
    // unfamiliar one reaches the reader of the record unchanged.
    ReadText(message, "validType", record, &Record::SetValidType);
    ReadText(message, "referBy", record, &Record::SetReferBy);
    const int32_t version =
        ReadInt32Text(message, "currentVersion", record, &Record::SetCurrentVersion);
    ReadText(message, "referByName", record, &Record::SetReferByName);
    ReadText(message, "epId", record, &Record::SetEpId);
    pb::LogParse("rcs::msg::GroupValidTypeNotifyParser::Parse",
                 "msg_parsers\\GroupValidTypeNotifyParser",
                 "%s Recv notify/GroupValidTypeNotify:\r\ngroupUri: %s\r\nvalidType: "
                 "%s\r\nreferBy: %s\r\ncurrentVersion: %d\r\nreferByName: %s\r\nepId: %s\r\n",
                 pb::kTag, record->GetGroupUri(), record->GetValidType(), record->GetReferBy(),
                 version, record->GetReferByName(), record->GetEpId());
    return record;
  }
};

// Has no version field, so there is no number to keep in a local and the trace line is made of
// texts only. Adding a number would need both a local and a %d in the format string.
class GroupMsgReceivePolicyNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("GroupMsgReceivePolicyNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = GroupMsgReceivePolicyNotifyData;
    auto* record = new Record;
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    ReadText(message, "receivePolicy", record, &Record::SetReceivePolicy);
    ReadText(message, "referBy", record, &Record::SetReferBy);
    ReadText(message, "referByName", record, &Record::SetReferByName);
    ReadText(message, "epId", record, &Record::SetEpId);
    pb::LogParse("rcs::msg::GroupMsgReceivePolicyNotifyParser::Parse",
                 "msg_parsers\\GroupMsgReceivePolicyNotifyParser",
                 "%s Recv notify/GroupMsgReceivePolicyNotify:\r\ngroupUri: %s\r\nreceivePolicy: "
                 "%s\r\nreferBy: %s\r\nreferByName: %s\r\nepId: %s\r\n",
                 pb::kTag, record->GetGroupUri(), record->GetReceivePolicy(), record->GetReferBy(),
                 record->GetReferByName(), record->GetEpId());
    return record;
  }
};

// Parses a change that affects several members of one group. The fields that hold for the whole
// batch go into the record first and are logged; the members follow as separate items. The trace
// line is written before the list is read, so it shows neither the members nor their count.
class MemberChangeNotifyBatchParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("MemberChangeNotifyBatch", buffer, length);
    if (!message)
      return nullptr;
    using Record = MemberChangeNotifyBatchData;
    auto* record = new Record;
    ReadText(message, "groupUri", record, &Record::SetGroupUri);
    ReadText(message, "subject", record, &Record::SetSubject);
    const int32_t version =
        ReadInt32Text(message, "currentVersion", record, &Record::SetCurrentVersion);
    ReadText(message, "referBy", record, &Record::SetReferBy);
    ReadText(message, "referByName", record, &Record::SetReferByName);
    ReadText(message, "status", record, &Record::SetStatus);
    const int32_t option = ReadInt32Text(message, "option", record, &Record::SetOption);
    pb::LogParse("rcs::msg::MemberChangeNotifyBatchParser::Parse",
                 "msg_parsers\\MemberChangeNotifyBatchParser",
                 "%s Recv notify/MemberChangeNotifyBatch:\r\ngroupUri: %s\r\nsubject: "
                 "%s\r\ncurrentVersion: %d\r\nreferBy: %s\r\nreferByName: %s\r\nstatus: "
                 "%s\r\noption: %d\r\n",
                 pb::kTag, record->GetGroupUri(), record->GetSubject(), version,
                 record->GetReferBy(), record->GetReferByName(), record->GetStatus(), option);
    // A member is kept only with all three of its texts.
    pb::ForEachElement(message, "items", [record](rly_proto* element) {
      // The three pointers are only looked at here; nothing is allocated for an element until all
      // of them have passed the check below.
      const char* member = pb::Text(element, "changeMember");
      const char* nickName = pb::Text(element, "changeMemberNickName");
      const char* addGroupTime = pb::Text(element, "addGroupTime");
      // Each test for null comes before the look at the first character, as reading through a null
      // pointer would be undefined. With three elements of which one has an empty nickname, two
      // items are added; the skipped one leaves no trace in the record or the log.
      if (!member || !*member || !nickName || !*nickName || !addGroupTime || !*addGroupTime)
        return;
      // Created after the check, so a skipped element has nothing to clean up.
      auto* item = new MemberChangeNotifyBatchItem;
      item->SetChangeMember(member);
      item->SetChangeMemberNickName(nickName);
      item->SetAddGroupTime(addGroupTime);
      // The item is filled completely before it is handed to the record. Repeated members are not
      // filtered here: two elements with the same changeMember lead to two calls.
      record->AddItem(item);
    });
    // The record is returned even if no element qualified, so a result that is not null does not
    // mean that there are members in it.
    return record;
  }
};

// Decodes the message type "ReplyableNotify", which does not have the Group of the class name. It
// reads nine texts and no numbers, so every placeholder in the trace format is %s. Two of those
// texts pass through a helper before they are logged, while the record keeps what was read.
class GroupReplyableNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("ReplyableNotify", buffer, length);
    if (!message)
      return nullptr;
    using Record = GroupReplyableNotifyData;
    auto* record = new Record;
    // Kept as text, without a branch on its value: each type of reply is read with the same set of
    // fields, and those that a type does not use are left to the reader of the record to sort out.
    ReadText(message, "type", record, &Record::SetType);
    ReadText(message, "title", record, &Record::SetTitle);
    ReadText(message, "authorName", record, &Record::SetAuthorName);
    ReadText(message, "authorUri", record, &Record::SetAuthorUri);
    ReadText(message, "replierName", record, &Record::SetReplierName);
    ReadText(message, "replierUri", record, &Record::SetReplierUri);
    // The record gets the full reply. Only the trace line works with its length, so code that
    // needs the text has to take it from the record and not from the log.
    ReadText(message, "replyText", record, &Record::SetReplyText);
    ReadText(message, "mediaUuid", record, &Record::SetMediaUuid);
    ReadText(message, "link", record, &Record::SetLink);
    // The reply itself is logged as its length, the link without query and fragment.
    pb::LogParse("rcs::msg::GroupReplyableNotifyParser::Parse",
                 "msg_parsers\\GroupReplyableNotifyParser",
                 "%s Recv notify/ReplyableNotify:\r\ntype: %s\r\ntitle: %s\r\nauthorName: "
                 "%s\r\nauthorUri: %s\r\nreplierName: %s\r\nreplierUri: %s\r\nreplyText: "
                 "%s\r\nmediaUuid: %s\r\nlink: %s\r\n",
                 pb::kTag, record->GetType(), record->GetTitle(), record->GetAuthorName(),
                 record->GetAuthorUri(), record->GetReplierName(), record->GetReplierUri(),
                 notify::LoggedLength(record->GetReplyText()).c_str(), record->GetMediaUuid(),
                 notify::LoggedLink(record->GetLink()).c_str());
    return record;
  }
};

}  // namespace

// This function and those below follow one pattern: a function-local static, created on the first
// call and kept until the program ends. Initialization is thread-safe since C++11, and Parse works
// only with its arguments and locals, so callers can share the object. The pointer is borrowed and
// must never be deleted.
IContentBufferParser* GroupChangeAdminNotifyParserInstance() {
  static GroupChangeAdminNotifyParser parser;
  return &parser;
}
IContentBufferParser* GroupDismissNotifyParserInstance() {
  static GroupDismissNotifyParser parser;
  return &parser;
}
// Returns the parser for "GroupInfoNotify"; the message name and the function name differ.
IContentBufferParser* GroupInfoChangedNotifyParserInstance() {
  static GroupInfoChangedNotifyParser parser;
  return &parser;
}
IContentBufferParser* GroupInviteNotifyParserInstance() {
  static GroupInviteNotifyParser parser;
  return &parser;
}
// Returns the parser for "GroupListNotify", which again lacks the Changed of the function name.
IContentBufferParser* GroupListChangedNotifyParserInstance() {
  static GroupListChangedNotifyParser parser;
  return &parser;
}
IContentBufferParser* GroupMemberChangedNotifyParserInstance() {
  static GroupMemberChangedNotifyParser parser;
  return &parser;
}
IContentBufferParser* GroupMemberNickNameNotifyParserInstance() {
  static GroupMemberNickNameNotifyParser parser;
  return &parser;
}
IContentBufferParser* GroupBulletinNotifyParserInstance() {
  static GroupBulletinNotifyParser parser;
  return &parser;
}
IContentBufferParser* GroupValidTypeNotifyParserInstance() {
  static GroupValidTypeNotifyParser parser;
  return &parser;
}
IContentBufferParser* GroupMsgReceivePolicyNotifyParserInstance() {
  static GroupMsgReceivePolicyNotifyParser parser;
  return &parser;
}
// Sharing one object is possible here too, because the items collected during a parse go into the
// new record and not into the parser.
IContentBufferParser* MemberChangeNotifyBatchParserInstance() {
  static MemberChangeNotifyBatchParser parser;
  return &parser;
}
// Returns the parser for "ReplyableNotify". A new parser class needs a function like this one,
// since the classes themselves sit in an unnamed namespace and cannot be named from other source
// files.
IContentBufferParser* GroupReplyableNotifyParserInstance() {
  static GroupReplyableNotifyParser parser;
  return &parser;
}

}  // namespace rcs::msg
