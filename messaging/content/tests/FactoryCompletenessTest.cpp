// Every content type of the table reaches a parser whose record is of the type's record
// class.
#include <set>
#include <typeinfo>

#include "NotifyTestKit.h"
#include "messaging/content/msg_parsers/AddressBookNotifyRecords.h"
#include "messaging/content/msg_parsers/BuddyNotifyRecords.h"
#include "messaging/content/msg_parsers/CallNotifyRecords.h"
#include "messaging/content/msg_parsers/ChatMsgRecords.h"
#include "messaging/content/msg_parsers/EndpointNotifyRecords.h"
#include "messaging/content/msg_parsers/GroupNotifyRecords.h"
#include "messaging/content/public/IDisplayNotCommtmplData.h"
#include "messaging/content/public/IRcsCirclesNotifyTextPlainData.h"
#include "messaging/content/public/IRcsConfigChangeNotifyData.h"
#include "messaging/content/public/IRcsScheduleMsgNotifyData.h"
#include "messaging/content/public/IRolodeskInfoChangedData.h"

namespace {

using namespace notifytest;
using namespace rcs::msg;

using IsRecord = bool (*)(INotifyContentData*);
// Compares the run-time class of the record with Record itself, so an object of a class derived
// from Record does not pass. Used for the record classes that the tests can name as types; every
// instance of the template has the one signature that IsRecord asks for.
template <class Record>
bool Exactly(INotifyContentData* record) {
  // The dereference makes typeid look at the object and not at the declared pointer type. On a
  // null pointer it would throw std::bad_typeid, which is why both parsing tests assert the record
  // before they call isRecord.
  return typeid(*record) == typeid(Record);
}
// The looser check, for records reached here only through a public interface; their rows give the
// concrete class merely as text. Another class that implements the same interface would pass too.
template <class Interface>
bool Implements(INotifyContentData* record) {
  // dynamic_cast gives null for a foreign class and for a null record alike, so this form answers
  // false where Exactly would throw.
  return dynamic_cast<Interface*>(record) != nullptr;
}

// One row for a protobuf content type: key picks the parser, schema and fields make the body, and
// isRecord judges the result. The rows are brace lists matched by position, so the order of the
// members is part of the table, and entry comes last so that a row can leave it out.
struct Built {
  const char* key;
  // Kept apart from key because one does not follow from the other: notify/SdpChangeNotify uses
  // SdpChangedNotify, and application/nbfile and application/file both use File.
  const char* schema;
  // May be empty, as in the two permission rows, where entry alone gives the body its content.
  std::vector<WireField> fields;
  // Must not be null, because the tests call it without a check.
  IsRecord isRecord;
  // Goes only into the failure message. Nothing compares it with isRecord, so change the two
  // together.
  const char* recordClass;
  const char* entry = nullptr;  // a repeated field given one empty entry
};

// A minimal body of each type whose parser is built, and its record class.
const std::vector<Built>& BuiltTypes() {
  // Built on the first call and then shared by the tests. Several keys may lead to one class:
  // toCloudFinishNotify, OverrideFinishedNotify and MergeFinishedNotify all give
  // ToCloudFinishNotifyData, so only the key is unique in a row.
  static const std::vector<Built> types = {
      {"notify/InviteBuddy",
       "InviteBuddy",
       {S("uri", "u")},
       Exactly<InvateBuddyData>,
       "InvateBuddyData"},
      {"notify/PermissionRequest",
       "PermissionRequest",
       {},
       Exactly<PermissionData>,
       "PermissionData",
       "permissionList"},
      {"notify/PermissionResponse",
       "PermissionResponse",
       {},
       Exactly<PermissionData>,
       "PermissionData",
       "response"},
      {"notify/SubscribeService",
       "SubscribeService",
       {S("event", "e")},
       Exactly<SubscribeServiceData>,
       "SubscribeServiceData"},
      {"notify/BecomeBuddyNotify",
       "BecomeBuddyNotify",
       {S("nickname", "n")},
       Exactly<BecomeBuddyNotifyData>,
       "BecomeBuddyNotifyData"},
      {"notify/BlackListChange",
       "BlackListChange",
       {L("blackListVersion", 1)},
       Exactly<BlackListChangeData>,
       "BlackListChangeData"},
      {"notify/EpidMPOPBack",
       "EpidMPOPBack",
       {I("statusCode", 200)},
       Exactly<HandleAddressBookData>,
       "HandleAddressBookData"},
      {"notify/toCloudFinishNotify",
       "toCloudFinishNotify",
       {I("statusCode", 200)},
       Exactly<ToCloudFinishNotifyData>,
       "ToCloudFinishNotifyData"},
      {"notify/OverrideFinishedNotify",
       "OverrideFinishedNotify",
       {I("statusCode", 200)},
       Exactly<ToCloudFinishNotifyData>,
       "ToCloudFinishNotifyData"},
      {"notify/MergeFinishedNotify",
       "MergeFinishedNotify",
       {I("statusCode", 200)},
       Exactly<ToCloudFinishNotifyData>,
       "ToCloudFinishNotifyData"},
      {"email/NewEmailNotify",
       "NewEmailNotify",
       {S("address", "a")},
       Exactly<PostrelMsgNotifyData>,
       "PostrelMsgNotifyData"},
      {"notify/InviteNotify",
       "InviteNotify",
       {S("sessionId", "s")},
       Exactly<InviteNotifyData>,
       "InviteNotifyData"},
      {"notify/RingingNotify",
       "RingingNotify",
       {S("sessionId", "s")},
       Exactly<RingingNotifyData>,
       "RingingNotifyData"},
      {"notify/AcceptNotify",
       "AcceptNotify",
       {S("sessionId", "s")},
       Exactly<AcceptNotifyData>,
       "AcceptNotifyData"},
      {"notify/ByeNotify",
       "ByeNotify",
       {S("sessionId", "s")},
       Exactly<ByeNotifyData>,
       "ByeNotifyData"},
      {"notify/SdpChangeNotify",
       "SdpChangedNotify",
       {S("sessionId", "s")},
       Exactly<SdpChangeData>,
       "SdpChangeData"},
      {"notify/RoomInviteNotify",
       "RoomInviteNotify",
       {S("roomId", "r")},
       Exactly<RoomInviteData>,
       "RoomInviteData"},
      {"notify/ByeRoomNotify",
       "ByeRoomNotify",
       {S("roomId", "r")},
       Exactly<ByeRoomData>,
       "ByeRoomData"},
      {"notify/VideoConferenceNotify",
       "VideoConferenceNotify",
       {S("type", "t")},
       Exactly<VideoConferenceNotifyData>,
       "VideoConferenceNotifyData"},
      {"notify/GroupChangeAdminNotify",
       "GroupChangeAdminNotify",
       {S("groupUri", "g")},
       Exactly<GroupChangeAdminNotifyData>,
       "GroupChangeAdminNotifyData"},
      {"notify/GroupDismissNotify",
       "GroupDismissNotify",
       {S("groupUri", "g")},
       Exactly<GroupDismissNotifyData>,
       "GroupDismissNotifyData"},
      {"notify/GroupInfoNotify",
       "GroupInfoNotify",
       {S("groupUri", "g")},
       Exactly<GroupInfoChangedNotify>,
       "GroupInfoChangedNotify"},
      {"notify/GroupInviteNotify",
       "GroupInviteNotify",
       {S("groupUri", "g")},
       Exactly<GroupInviteNotifyData>,
       "GroupInviteNotifyData"},
      {"notify/GroupListNotify",
       "GroupListNotify",
       {S("groupUri", "g")},
       Exactly<GroupListChangedNotifyData>,
       "GroupListChangedNotifyData"},
      {"notify/GroupMemberChangeNotify",
       "GroupMemberChangeNotify",
       {S("groupUri", "g")},
       Exactly<GroupMemberChangedNotify>,
       "GroupMemberChangedNotify"},
      {"notify/GroupMemberNickNameNotify",
       "GroupMemberNickNameNotify",
       {S("groupUri", "g")},
       Exactly<GroupMemberNickNameNotifyData>,
       "GroupMemberNickNameNotifyData"},
      {"notify/ApplyJoinGroupNotify",
       "ApplyJoinGroupNotify",
       {S("groupUri", "g")},
       Exactly<ApplyJoinGroupNotifyData>,
       "ApplyJoinGroupNotifyData"},
      {"notify/ApproveJoinGroupNotify",
       "ApproveJoinGroupNotify",
       {S("groupUri", "g")},
       Exactly<ApproveJoinGroupNotifyData>,
       "ApproveJoinGroupNotifyData"},
      {"notify/GroupBulletinNotify",
       "GroupBulletinNotify",
       {S("groupUri", "g")},
       Exactly<GroupBulletinNotifyData>,
       "GroupBulletinNotifyData"},
      {"notify/GroupValidTypeNotify",
       "GroupValidTypeNotify",
       {S("groupUri", "g")},
       Exactly<GroupValidTypeNotifyData>,
       "GroupValidTypeNotifyData"},
      {"notify/GroupMsgReceivePolicyNotify",
       "GroupMsgReceivePolicyNotify",
       {S("groupUri", "g")},
       Exactly<GroupMsgReceivePolicyNotifyData>,
       "GroupMsgReceivePolicyNotifyData"},
      {"notify/HandleInviteNotify",
       "HandleInviteNotify",
       {S("groupUri", "g")},
       Exactly<HandleInviteNotifyData>,
       "HandleInviteNotifyData"},
      {"notify/MemberChangeNotifyBatch",
       "MemberChangeNotifyBatch",
       {S("groupUri", "g")},
       Exactly<MemberChangeNotifyBatchData>,
       "MemberChangeNotifyBatchData"},
      {"notify/ReplyableNotify",
       "ReplyableNotify",
       {S("type", "t")},
       Exactly<GroupReplyableNotifyData>,
       "GroupReplyableNotifyData"},
      {"notify/Unregister",
       "Unregister",
       {S("link", "l")},
       Exactly<UnregisterData>,
       "UnregisterData"},
      {"notify/EndpointRegister",
       "EndpointRegister",
       {S("publicIp", "p")},
       Exactly<EndpointRegisterData>,
       "EndpointRegisterData"},
      {"notify/VipStatusChanged",
       "VipStatusChanged",
       {L("userId", 1)},
       Exactly<VipStatusChangedData>,
       "VipStatusChangedData"},
      {"notify/ScheduleMsgNotify",
       "ScheduleMsgNotify",
       {S("uuid", "u")},
       Implements<IRcsScheduleMsgNotifyData>,
       "RcsScheduleMsgNotifyData"},
      {"notify/ContactListInfoChanged",
       "ContactListInfoChanged",
       {L("contactListInfoVersion", 3)},
       Implements<IRolodeskListInfoChangedData>,
       "ContactListInfoChangedData"},
      {"notify/ContactGroupInfoChanged",
       "ContactGroupInfoChanged",
       {L("contactGroupInfoVersion", 4)},
       Implements<IRolodeskGroupInfoChangedData>,
       "ContactGroupInfoChangedData"},
      {"notify/ConfigUpdatedNotify",
       "ConfigUpdatedNotify",
       {S("epid", "e")},
       Implements<IRcsConfigChangeNotifyData>,
       "RcsConfigChangeNotifyData"},
      {"image/*", "Image", {S("id", "i")}, Exactly<ChatMsgImageData>, "ChatMsgImageData"},
      {"audio/*", "Audio", {S("id", "a")}, Exactly<ChatMsgAudioData>, "ChatMsgAudioData"},
      {"video/*", "Video", {S("id", "v")}, Exactly<ChatMsgVideoData>, "ChatMsgVideoData"},
      {"application/location",
       "Location",
       {S("label", "l")},
       Exactly<ChatMsgLocationData>,
       "ChatMsgLocationData"},
      {"application/vemoticon",
       "Vemoticon",
       {S("md5", "m")},
       Exactly<ChatMsgVemotionData>,
       "ChatMsgVemotionData"},
      {"application/nbfile", "File", {S("id", "f")}, Exactly<ChatMsgFileData>, "ChatMsgFileData"},
      {"application/file", "File", {S("id", "f")}, Exactly<ChatMsgFileData>, "ChatMsgFileData"},
      {"notify/SetFileDownloadedNotify",
       "SetFileDownloadedNotify",
       {S("event", "e")},
       Exactly<ChatMsgSetFileDownloadedData>,
       "ChatMsgSetFileDownloadedData"},
      {"application/card", "Card", {S("title", "t")}, Exactly<ChatMsgCardData>, "ChatMsgCardData"},
      {"application/redbag",
       "Redbag",
       {S("title", "t")},
       Exactly<ChatMsgRedbagData>,
       "ChatMsgRedbagData"},
      {"application/replyable",
       "Replyable",
       {S("type", "t")},
       Exactly<ChatMsgReplyableData>,
       "ChatMsgReplyableData"},
      {"application/reply",
       "Reply",
       {S("type", "t")},
       Exactly<ChatMsgReplyData>,
       "ChatMsgReplyData"},
      {"message/recall",
       "Recall",
       {S("uuid", "u")},
       Exactly<ChatMsgRecallData>,
       "ChatMsgRecallData"},
      {"message/displayed-status",
       "DisplayedStatus",
       {S("peerUri", "p")},
       Exactly<ChatMsgDisplayedStatusData>,
       "ChatMsgDisplayedStatusData"},
      {"message/sendsms-mdn",
       "SendSmsDispositionNotification",
       {S("msgUuid", "m")},
       Exactly<SendSmsMdnData>,
       "SendSmsMdnData"},
  };
  return types;
}

// Types whose bodies are text or XML rather than protobuf.
struct BuiltFromText {
  const char* key;
  // Handed to the parser as it stands. A plain C string carries no length, so a body with a zero
  // byte inside cannot be listed here.
  const char* body;
  // Both kinds of check occur: the circles and common template rows ask for an interface, the
  // other five for an exact class.
  IsRecord isRecord;
  const char* recordClass;
};

// message/rcsrevoke stands here because its body is XML, yet it must end in ChatMsgRecallData, the
// class that the protobuf row message/recall gives too. text/htmlfragment and text/mixpictext
// likewise share a class.
const std::vector<BuiltFromText>& TextTypes() {
  static const std::vector<BuiltFromText> types = {
      {"application/circles+json", "{\"circles\":[]}", Implements<IRcsCirclesNotifyTextPlainData>,
       "CirclesNotifyData"},
      {"text/commontemplate",
       "<commontemplate><extensionType>ActiveMessage</extensionType><extensionInfo><ActMsg>"
       "<MediaType>DisplayNot</MediaType><DisplayNot><From>Group</From><Type>Group</Type>"
       "</DisplayNot></ActMsg></extensionInfo></commontemplate>",
       Implements<IDisplayNotCommtmplData>, "DisplayNotMsgData"},
      {"text/plain", "hello", Exactly<ChatMsgTextPlainData>, "ChatMsgTextPlainData"},
      {"text/htmlfragment", "<b>hello</b>", Exactly<ChatMsgTextHtmlFragmentData>,
       "ChatMsgTextHtmlFragmentData"},
      {"text/mixpictext", "<b>hello</b>", Exactly<ChatMsgTextHtmlFragmentData>,
       "ChatMsgTextHtmlFragmentData"},
      {"text/vcard", "BEGIN:VCARD\r\nEND:VCARD", Exactly<ChatMsgTextVcardData>,
       "ChatMsgTextVcardData"},
      {"message/rcsrevoke", "<imRevoke><Message-ID>m-1</Message-ID></imRevoke>",
       Exactly<ChatMsgRecallData>, "ChatMsgRecallData"},
  };
  return types;
}

// Adds nothing to the base fixture and only gives these tests their suite name.
class FactoryCompletenessTest : public contenttest::ContentTest {};

// Guards the two parsing tests below. They loop over the lists, so a table key missing from both
// lists would go untested without any failure there. A new content type therefore needs a row in
// one list and a higher count here.
TEST_F(FactoryCompletenessTest, TheListsCoverTheWholeTableOnce) {
  // One set for both lists, so a key that stands once in each list is caught as well as one
  // repeated within a list.
  std::set<std::string> keys;
  for (const Built& type : BuiltTypes())
    EXPECT_TRUE(keys.insert(type.key).second) << type.key;
  for (const BuiltFromText& type : TextTypes())
    EXPECT_TRUE(keys.insert(type.key).second) << type.key;
  // The 56 protobuf rows and 7 text rows make 63. If one of these rows repeated a key, the set
  // would hold 62 and this would fail along with the insert.
  EXPECT_EQ(keys.size(), 63u);
  // Compares with the real table: a type added there but not here gives 64 against 63.
  EXPECT_EQ(ContentBufferParserFactory::Shared().size(), keys.size());
  // Equal sizes do not prove equal keys, since a key could be renamed on one side only, so each
  // listed key is looked up as well.
  for (const std::string& key : keys)
    EXPECT_NE(ContentBufferParserFactory::Shared().FindParser(key.c_str()), nullptr) << key;
}

// Takes each protobuf row from body to record: Body encodes the fields, ParseContent hands the
// result to the parser for the key, and isRecord checks the class. The values inside the record
// are not examined here.
TEST_F(FactoryCompletenessTest, EveryBuiltTypeGivesARecordOfItsClass) {
  for (const Built& type : BuiltTypes()) {
    // Adds the key to a failure in this pass of the loop; the assertion on the record alone would
    // not tell which row was running.
    SCOPED_TRACE(type.key);
    // The callback is used while the body is built, which is before the parse and within this
    // pass, so it can hold the loop variable by reference.
    Owned record = ParseContent(type.key, Body(type.schema, type.fields, [&](rly_proto* m) {
                                  // For notify/PermissionRequest this puts one permissionList
                                  // entry with nothing in it, which is enough for a record. Rows
                                  // without an entry skip the step.
                                  if (type.entry)
                                    rly_proto_put_proto(m, type.entry);
                                }));
    // Fatal, so that isRecord does not get a null pointer. It ends the whole test, and the rows
    // after a failing one are not tried.
    ASSERT_TRUE(record);
    // Not fatal, so a wrong class in one row still lets the following rows run.
    EXPECT_TRUE(type.isRecord(record.get())) << "not a " << type.recordClass;
  }
}

// Same path as for the protobuf rows, but with the body taken straight from the row.
TEST_F(FactoryCompletenessTest, EveryTextTypeGivesARecordOfItsClass) {
  for (const BuiltFromText& type : TextTypes()) {
    SCOPED_TRACE(type.key);
    Owned record = ParseContent(type.key, type.body);
    // Has to come before isRecord here too, since five of the seven rows use Exactly, which
    // dereferences the record.
    ASSERT_TRUE(record);
    EXPECT_TRUE(type.isRecord(record.get())) << "not a " << type.recordClass;
  }
}

}  // namespace
