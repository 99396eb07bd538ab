// Group notifications: fields and decimal texts, the member batch, trace lines (with the
// reply text and link as they are logged) and refused bodies.
#include "NotifyTestKit.h"
#include "messaging/content/msg_parsers/GroupNotifyRecords.h"

namespace {

using namespace notifytest;
using namespace rcs::msg;

// Only names the suite; it keeps no state of its own on top of NotifyTest.
class GroupNotifyTest : public NotifyTest {};

// Start of the expected log lines. After it come the content type and a colon, then a name and
// value for each logged field, with CRLF after every part. The blank at the end belongs to the
// text.
const char kTagged[] = "[MQTTClient]-- Recv ";

// Table test of the parsers that fill one flat record. A case gives the content type, the schema,
// the fields put on the wire, the expected getter results, and the function, path and text of the
// log line. Not every getter is checked in every case: the invitation leaves out subject and
// referBy, which are then covered by the log line alone. The aliases only shorten the member
// pointers passed to Get.
TEST_F(GroupNotifyTest, EachNotificationFillsItsRecordAndLogsIt) {
  using A = IRcsGroupChangeAdminNotifyData;
  using D = IRcsGroupDismissNotifyData;
  using F = IRcsGroupInfoChangedNotifyData;
  using V = IRcsGroupInviteNotifyData;
  using G = IRcsGroupListChangedNotifyData;
  using M = IRcsGroupMemberChangedNotifyData;
  using N = IRcsGroupMemberNickNameNotifyData;
  using B = IRcsGroupBulletinNotifyData;
  using T = IRcsGroupValidTypeNotifyData;
  using P = IRcsGroupMsgReceivePolicyNotifyData;
  using R = IRcsGroupReplyableNotifyData;
  // A std::string, because the cases write tagged + a literal, and two character arrays cannot be
  // added.
  const std::string tagged = kTagged;
  // Getters return numbers as decimal text: currentVersion -4 reads "-4". A number that was not
  // sent reads "0" and a missing text reads "", and both are still logged under their names.
  // Version 9876543210123 lies above 4294967296, so a 32-bit integer on the way would change it.
  // In the reply case the getters return text and link whole, while the log has only the size of
  // the text, 10 bytes for "yes, 12:30", and the link up to its question mark.
  Run({
      {"administrator changed",
       "notify/GroupChangeAdminNotify",
       "GroupChangeAdminNotify",
       {S("groupUri", "group:1"), S("oldAdmin", "tel:1"), S("newAdmin", "tel:2"),
        I("currentVersion", 9), S("oldAdminName", "Old"), S("newAdminName", "新")},
       {{Get("groupUri", &A::GetGroupUri), "group:1"},
        {Get("oldAdmin", &A::GetOldAdmin), "tel:1"},
        {Get("newAdmin", &A::GetNewAdmin), "tel:2"},
        {Get("currentVersion", &A::GetCurrentVersion), "9"},
        {Get("oldAdminName", &A::GetOldAdminName), "Old"},
        {Get("newAdminName", &A::GetNewAdminName), "新"}},
       "rcs::msg::GroupChangeAdminNotifyParser::Parse",
       "msg_parsers\\GroupChangeAdminNotifyParser",
       {tagged + "notify/GroupChangeAdminNotify:\r\ngroupUri: group:1\r\noldAdmin: "
                 "tel:1\r\nnewAdmin: tel:2\r\ncurrentVersion: 9\r\noldAdminName: "
                 "Old\r\nnewAdminName: 新\r\n"}},
      {"dismissed: opType logged as DismissType, spare never filled",
       "notify/GroupDismissNotify",
       "GroupDismissNotify",
       {S("groupUri", "group:1"), S("referBy", "tel:1"), S("referByName", "Ann"),
        S("subject", "Team"), S("opType", "2")},
       {{Get("groupUri", &D::GetGroupUri), "group:1"},
        {Get("referBy", &D::GetReferBy), "tel:1"},
        {Get("referByName", &D::GetReferByName), "Ann"},
        {Get("subject", &D::GetSubject), "Team"},
        {Get("opType", &D::GetOpType), "2"},
        {Get("spare", &D::GetSpare), ""}},
       "rcs::msg::GroupDismissNotifyParser::Parse",
       "msg_parsers\\GroupDismissNotifyParser",
       {tagged + "notify/GroupDismissNotify:\r\ngroupUri: group:1\r\nreferBy: "
                 "tel:1\r\nreferByName: Ann\r\nsubject: Team\r\nDismissType: 2\r\n"}},
      {"information changed",
       "notify/GroupInfoNotify",
       "GroupInfoNotify",
       {S("groupUri", "group:1"), S("subject", "S"), S("referBy", "tel:1"), I("currentVersion", -4),
        S("referByName", "R"), S("epId", "e1")},
       {{Get("groupUri", &F::GetGroupUri), "group:1"},
        {Get("subject", &F::GetSubject), "S"},
        {Get("referBy", &F::GetReferBy), "tel:1"},
        {Get("currentVersion", &F::GetCurrentVersion), "-4"},
        {Get("referByName", &F::GetReferByName), "R"},
        {Get("epId", &F::GetEpId), "e1"}},
       "rcs::msg::GroupInfoChangedNotifyParser::Parse",
       "msg_parsers\\GroupInfoChangedNotifyParser",
       {tagged + "notify/GroupInfoNotify:\r\ngroupUri: group:1\r\nsubject: S\r\nreferBy: "
                 "tel:1\r\ncurrentVersion: -4\r\nreferByName: R\r\nepId: e1\r\n"}},
      {"invitation",
       "notify/GroupInviteNotify",
       "GroupInviteNotify",
       {S("groupUri", "group:1"), S("subject", "S"), S("referBy", "tel:1"), S("referTo", "tel:2"),
        S("referByName", "A"), S("referToName", "B"), S("reason", "join"), I("identity", 3)},
       {{Get("referTo", &V::GetReferTo), "tel:2"},
        {Get("referToName", &V::GetReferToName), "B"},
        {Get("reason", &V::GetReason), "join"},
        {Get("identity", &V::GetIdentity), "3"}},
       "rcs::msg::GroupInviteNotifyParser::Parse",
       "msg_parsers\\GroupInviteNotifyParser",
       {tagged + "notify/GroupInviteNotify:\r\ngroupUri: group:1\r\nsubject: S\r\nreferBy: "
                 "tel:1\r\nreferTo: tel:2\r\nreferByName: A\r\nreferToName: B\r\nreason: "
                 "join\r\nidentity: 3\r\n"}},
      {"group list: a version beyond 32 bits is kept",
       "notify/GroupListNotify",
       "GroupListNotify",
       {L("version", 9876543210123LL), I("operateType", 1), S("groupUri", "group:1"),
        S("subject", "S"), S("referBy", "tel:1"), S("referByName", "A"), S("epId", "e"),
        I("option", -1)},
       {{Get("version", &G::GetVersion), "9876543210123"},
        {Get("operateType", &G::GetOperateType), "1"},
        {Get("option", &G::GetOption), "-1"},
        {Get("epId", &G::GetEpId), "e"}},
       "rcs::msg::GroupListChangedNotifyParser::Parse",
       "msg_parsers\\GroupListChangedNotifyParser",
       {tagged + "notify/GroupListNotify:\r\nversion: 9876543210123\r\noperateType: "
                 "1\r\ngroupUri: group:1\r\nsubject: S\r\nreferBy: tel:1\r\nreferByName: "
                 "A\r\nepId: e\r\noption: -1\r\n"}},
      {"group list without numbers",
       "notify/GroupListNotify",
       "GroupListNotify",
       {S("groupUri", "group:1")},
       {{Get("version", &G::GetVersion), "0"},
        {Get("operateType", &G::GetOperateType), "0"},
        {Get("option", &G::GetOption), "0"},
        {Get("subject", &G::GetSubject), ""}},
       "rcs::msg::GroupListChangedNotifyParser::Parse",
       "msg_parsers\\GroupListChangedNotifyParser",
       {tagged + "notify/GroupListNotify:\r\nversion: 0\r\noperateType: 0\r\ngroupUri: "
                 "group:1\r\nsubject: \r\nreferBy: \r\nreferByName: \r\nepId: \r\noption: "
                 "0\r\n"}},
      {"member changed",
       "notify/GroupMemberChangeNotify",
       "GroupMemberChangeNotify",
       {S("groupUri", "group:1"), S("status", "join"), S("changeMember", "tel:3"),
        I("currentVersion", 5), S("subject", "S"), S("changeMemberNickName", "Cy"),
        S("referBy", "tel:1"), S("referByName", "A"), S("addGroupTime", "2026-12-17"),
        I("option", 1)},
       {{Get("status", &M::GetStatus), "join"},
        {Get("changeMember", &M::GetChangeMember), "tel:3"},
        {Get("currentVersion", &M::GetCurrentVersion), "5"},
        {Get("changeMemberNickName", &M::GetChangeMemberNickName), "Cy"},
        {Get("addGroupTime", &M::GetAddGroupTime), "2026-12-17"},
        {Get("option", &M::GetOption), "1"}},
       "rcs::msg::GroupMemberChangedNotifyParser::Parse",
       "msg_parsers\\GroupMemberChangedNotifyParser",
       {tagged + "notify/GroupMemberChangeNotify:\r\ngroupUri: group:1\r\nstatus: "
                 "join\r\nchangeMember: tel:3\r\ncurrentVersion: 5\r\nsubject: "
                 "S\r\nchangeMemberNickName: Cy\r\nreferBy: tel:1\r\nreferByName: "
                 "A\r\naddGroupTime: 2026-12-17\r\noption: 1\r\n"}},
      {"member nickname",
       "notify/GroupMemberNickNameNotify",
       "GroupMemberNickNameNotify",
       {S("groupUri", "group:1"), S("memberMobile", "13800000000"), S("nickName", "Dee")},
       {{Get("memberMobile", &N::GetMemberMobile), "13800000000"},
        {Get("nickName", &N::GetNickName), "Dee"},
        {Get("currentVersion", &N::GetCurrentVersion), "0"}},
       "rcs::msg::GroupMemberNickNameNotifyParser::Parse",
       "msg_parsers\\GroupMemberNickNameNotifyParser",
       {tagged + "notify/GroupMemberNickNameNotify:\r\ngroupUri: group:1\r\nmemberMobile: "
                 "13800000000\r\nnickName: Dee\r\ncurrentVersion: 0\r\n"}},
      {"bulletin",
       "notify/GroupBulletinNotify",
       "GroupBulletinNotify",
       {S("groupUri", "group:1"), S("bulletin", "Meeting at 10"), S("referBy", "tel:1"),
        I("currentVersion", 2), S("referByName", "A"), S("epId", "e")},
       {{Get("bulletin", &B::GetBulletin), "Meeting at 10"},
        {Get("currentVersion", &B::GetCurrentVersion), "2"}},
       "rcs::msg::GroupBulletinNotifyParser::Parse",
       "msg_parsers\\GroupBulletinNotifyParser",
       {tagged + "notify/GroupBulletinNotify:\r\ngroupUri: group:1\r\nbulletin: Meeting at "
                 "10\r\nreferBy: tel:1\r\ncurrentVersion: 2\r\nreferByName: A\r\nepId: e\r\n"}},
      {"validation type",
       "notify/GroupValidTypeNotify",
       "GroupValidTypeNotify",
       {S("groupUri", "group:1"), S("validType", "1"), S("referBy", "tel:1"),
        I("currentVersion", 3), S("referByName", "A"), S("epId", "e")},
       {{Get("validType", &T::GetValidType), "1"},
        {Get("currentVersion", &T::GetCurrentVersion), "3"}},
       "rcs::msg::GroupValidTypeNotifyParser::Parse",
       "msg_parsers\\GroupValidTypeNotifyParser",
       {tagged + "notify/GroupValidTypeNotify:\r\ngroupUri: group:1\r\nvalidType: 1\r\nreferBy: "
                 "tel:1\r\ncurrentVersion: 3\r\nreferByName: A\r\nepId: e\r\n"}},
      {"receiving policy",
       "notify/GroupMsgReceivePolicyNotify",
       "GroupMsgReceivePolicyNotify",
       {S("groupUri", "group:1"), S("receivePolicy", "mute"), S("referBy", "tel:1"),
        S("referByName", "A"), S("epId", "e")},
       {{Get("receivePolicy", &P::GetReceivePolicy), "mute"},
        {Get("referByName", &P::GetReferByName), "A"}},
       "rcs::msg::GroupMsgReceivePolicyNotifyParser::Parse",
       "msg_parsers\\GroupMsgReceivePolicyNotifyParser",
       {tagged + "notify/GroupMsgReceivePolicyNotify:\r\ngroupUri: group:1\r\nreceivePolicy: "
                 "mute\r\nreferBy: tel:1\r\nreferByName: A\r\nepId: e\r\n"}},
      {"reply: the record keeps the text and link, the line their safe forms",
       "notify/ReplyableNotify",
       "ReplyableNotify",
       {S("type", "vote"), S("title", "Lunch?"), S("authorName", "Ann"), S("authorUri", "tel:1"),
        S("replierName", "Bo"), S("replierUri", "tel:2"), S("replyText", "yes, 12:30"),
        S("mediaUuid", "m-1"), S("link", "https://h.example/r/1?token=secret#frag")},
       {{Get("type", &R::GetType), "vote"},
        {Get("title", &R::GetTitle), "Lunch?"},
        {Get("authorName", &R::GetAuthorName), "Ann"},
        {Get("authorUri", &R::GetAuthorUri), "tel:1"},
        {Get("replierName", &R::GetReplierName), "Bo"},
        {Get("replierUri", &R::GetReplierUri), "tel:2"},
        {Get("replyText", &R::GetReplyText), "yes, 12:30"},
        {Get("mediaUuid", &R::GetMediaUuid), "m-1"},
        {Get("link", &R::GetLink), "https://h.example/r/1?token=secret#frag"}},
       "rcs::msg::GroupReplyableNotifyParser::Parse",
       "msg_parsers\\GroupReplyableNotifyParser",
       {tagged + "notify/ReplyableNotify:\r\ntype: vote\r\ntitle: Lunch?\r\nauthorName: "
                 "Ann\r\nauthorUri: tel:1\r\nreplierName: Bo\r\nreplierUri: tel:2\r\nreplyText: "
                 "(10 bytes)\r\nmediaUuid: m-1\r\nlink: https://h.example/r/1\r\n"}},
  });
}

// A member is kept only if changeMember, changeMemberNickName and addGroupTime are all non-empty.
// The kept ones close up, so an index in the record need not be the index on the wire.
TEST_F(GroupNotifyTest, BatchKeepsMembersWithAllThreeTextsInWireOrder) {
  // Seven head fields and six entries go into the body; two of the entries reach the record.
  const std::string body = Body(
      "MemberChangeNotifyBatch",
      {S("groupUri", "group:1"), S("subject", "S"), I("currentVersion", 4), S("referBy", "tel:1"),
       S("referByName", "A"), S("status", "quit"), I("option", 0)},
      [](rly_proto* message) {
        // The first and third rows are complete. The second has no time, the fourth an empty
        // member, the fifth an empty nickname, and the last is an entry without fields, so an
        // empty text counts the same as a missing one.
        const std::vector<std::vector<WireField>> items = {
            {S("changeMember", "tel:a"), S("changeMemberNickName", "Al"), S("addGroupTime", "t1")},
            {S("changeMember", "tel:b"), S("changeMemberNickName", "Bea")},  // no time
            {S("changeMember", "tel:c"), S("changeMemberNickName", "Cy"), S("addGroupTime", "t3")},
            {S("changeMember", ""), S("changeMemberNickName", "X"), S("addGroupTime", "t")},
            {S("changeMember", "tel:d"), S("changeMemberNickName", ""), S("addGroupTime", "t")},
            {},
        };
        // Each call appends another entry to the repeated field and returns it for Put to fill,
        // which turns the order of the list into the order on the wire.
        for (const auto& item : items)
          Put(rly_proto_put_proto(message, "items"), item);
      });
  // The result is not used. What matters is that the call comes before the parse, whose log lines
  // are counted below.
  Lines();
  Owned record = ParseContent("notify/MemberChangeNotifyBatch", body);
  // A borrowed view: record keeps the ownership, so batch and the items read from it must not be
  // used after record is gone.
  auto* batch = dynamic_cast<IRcsMemberChangeNotifyBatchData*>(record.get());
  // Catches two failures at once, no record at all and a record of another class, since
  // dynamic_cast gives null for both.
  ASSERT_NE(batch, nullptr);
  EXPECT_STREQ(batch->GetStatus(), "quit");
  EXPECT_STREQ(batch->GetCurrentVersion(), "4");
  // A zero is the text "0" and not an empty one, the same text that a missing number gives.
  EXPECT_STREQ(batch->GetOption(), "0");
  // Fatal, because the lines below dereference items 0 and 1, which would be null in a shorter
  // batch.
  ASSERT_EQ(batch->GetCount(), 2);
  EXPECT_STREQ(batch->GetItem(0)->GetChangeMember(), "tel:a");
  EXPECT_STREQ(batch->GetItem(0)->GetChangeMemberNickName(), "Al");
  EXPECT_STREQ(batch->GetItem(0)->GetAddGroupTime(), "t1");
  // tel:c was third on the wire and moves up to index 1 because tel:b was dropped.
  EXPECT_STREQ(batch->GetItem(1)->GetChangeMember(), "tel:c");
  EXPECT_STREQ(batch->GetItem(1)->GetAddGroupTime(), "t3");
  // Valid indexes run from 0 to count - 1. With two members, 2 is the first one past the end, and
  // GetItem answers null on both sides of the range.
  for (int outside : {-1, 2})
    EXPECT_EQ(batch->GetItem(outside), nullptr) << outside;
  const auto lines = LinesOf("rcs::msg::MemberChangeNotifyBatchParser::Parse");
  // Fatal, since lines[0] is read next. One line stands for the whole batch, however many members
  // it has.
  ASSERT_EQ(lines.size(), 1u) << "members are not logged";
  // The text is compared whole and ends with option, so a member written into this line would fail
  // the test too.
  EXPECT_EQ(lines[0], std::string(kTagged) +
                          "notify/MemberChangeNotifyBatch:\r\ngroupUri: group:1\r\nsubject: "
                          "S\r\ncurrentVersion: 4\r\nreferBy: tel:1\r\nreferByName: "
                          "A\r\nstatus: quit\r\noption: 0\r\n");
}

// Entries are optional: without them there is still a record and a log line. Code that reads a
// batch has to go by GetCount and cannot take a first member for granted.
TEST_F(GroupNotifyTest, BatchWithoutMembersIsEmptyButLogged) {
  Lines();
  Owned record = ParseContent("notify/MemberChangeNotifyBatch",
                              Body("MemberChangeNotifyBatch", {S("groupUri", "group:1")}));
  auto* batch = dynamic_cast<IRcsMemberChangeNotifyBatchData*>(record.get());
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->GetCount(), 0);
  // In an empty batch even index 0 is out of range.
  EXPECT_EQ(batch->GetItem(0), nullptr);
  // The body holds only groupUri, so this is the text for a number that was not sent.
  EXPECT_STREQ(batch->GetCurrentVersion(), "0");
  EXPECT_EQ(LinesOf("rcs::msg::MemberChangeNotifyBatchParser::Parse").size(), 1u);
  // A null item is ignored and not counted, so null from GetItem keeps its meaning of an index out
  // of range.
  batch->AddItem(nullptr);
  EXPECT_EQ(batch->GetCount(), 0);
  // Comes from new and must not be deleted here, because the batch takes it over with AddItem.
  auto* added = new MemberChangeNotifyBatchItem;  // released with the batch
  added->SetChangeMember("tel:z");
  // The item has a member but neither nickname nor time and is still counted. The rule of three
  // texts thus belongs to the parsing and not to AddItem, and items added by hand do not go
  // through it.
  batch->AddItem(added);
  ASSERT_EQ(batch->GetCount(), 1);
  EXPECT_STREQ(batch->GetItem(0)->GetChangeMember(), "tel:z");
}

// The similar names belong to different types: application/replyable uses the schema Replyable and
// gives ChatMsgReplyableData, while this notification has its own schema and record. A mix-up of
// the two parsers would show here.
TEST_F(GroupNotifyTest, GroupReplyIsNotTheChatReplyableCard) {
  Owned record =
      ParseContent("notify/ReplyableNotify", Body("ReplyableNotify", {S("replyText", "ok")}));
  // Must hold before the next line, where typeid dereferences the record.
  ASSERT_TRUE(record);
  // Compares the exact class; a cast to an interface would also accept other classes that
  // implement it.
  EXPECT_EQ(typeid(*record), typeid(GroupReplyableNotifyData));
}

// For each type the helper gets a sound body with at least one field as its starting point,
// together with the content type under which the broken forms have to be refused.
TEST_F(GroupNotifyTest, BrokenBodiesGiveNoRecord) {
  // These ten types all have a groupUri text, so one shape of body serves them. The group list and
  // the reply get bodies of their own after the loop.
  const struct {
    const char* contentType;
    const char* schema;
  } cases[] = {
      {"notify/GroupChangeAdminNotify", "GroupChangeAdminNotify"},
      {"notify/GroupDismissNotify", "GroupDismissNotify"},
      {"notify/GroupInfoNotify", "GroupInfoNotify"},
      {"notify/GroupInviteNotify", "GroupInviteNotify"},
      {"notify/GroupMemberChangeNotify", "GroupMemberChangeNotify"},
      {"notify/GroupMemberNickNameNotify", "GroupMemberNickNameNotify"},
      {"notify/GroupBulletinNotify", "GroupBulletinNotify"},
      {"notify/GroupValidTypeNotify", "GroupValidTypeNotify"},
      {"notify/GroupMsgReceivePolicyNotify", "GroupMsgReceivePolicyNotify"},
      {"notify/MemberChangeNotifyBatch", "MemberChangeNotifyBatch"},
  };
  for (const auto& c : cases)
    ExpectBrokenBodiesRefused(c.contentType, Body(c.schema, {S("groupUri", "group:1")}));
  // Holds a number and a text, so both kinds of field are present in the body.
  ExpectBrokenBodiesRefused("notify/GroupListNotify",
                            Body("GroupListNotify", {L("version", 1), S("epId", "e")}));
  // The reply case in the table above sends no groupUri, so link serves as the one text here.
  ExpectBrokenBodiesRefused("notify/ReplyableNotify",
                            Body("ReplyableNotify", {S("link", "https://x")}));

  // A group list (a number first) read as group information (a text first): the number
  // is kept as an unknown field, as protobuf keeps it, and the record holds what fits.
  Lines();
  // Marks the limit of the refusals above: a body that decodes is accepted even if it was made for
  // another type. With only version 5 in it, no text of the record is filled, so having a record
  // does not mean that its groupUri is set.
  EXPECT_TRUE(ParseContent("notify/GroupInfoNotify", Body("GroupListNotify", {L("version", 5)})));
  // The parse got as far as logging, although none of the record's own fields came with the body.
  EXPECT_FALSE(Lines().empty());
}

}  // namespace
