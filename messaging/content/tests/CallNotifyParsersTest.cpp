// Call and conference notifications: fields and telephone numbers, the room members,
// trace lines with their session descriptions masked, and refused bodies.
#include "NotifyTestKit.h"
#include "messaging/content/msg_parsers/CallNotifyRecords.h"
#include "messaging/content/msg_parsers/NotifyFields.h"

namespace {

using namespace notifytest;
using namespace rcs::msg;

// Parses call, room and conference bodies and checks the records they give along with their trace
// lines. The central rule is that a session description is kept whole in the record but logged
// with its secret attributes replaced, so the tables expect one text from the getter and another
// in the line. Room invitations have a test of their own because their members are nested
// messages, filtered by mobile number and not logged. The masking function is also called directly
// with short inputs, which pins down its line and name rules. The last test covers refused bodies
// and one body read under another schema.
class CallNotifyTest : public NotifyTest {};

// Mixes attributes that must be masked with two that must not. The ice-ufrag line is not treated
// as secret, and keywds begins like key but is a different attribute, so a match on "a=key"
// without the colon would mask it wrongly.
const char kSdp[] =
    "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\nm=audio 4000 RTP/SAVP 0\r\n"
    "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz\r\n"
    "a=ice-ufrag:F7gI\r\na=ice-pwd:x9cml/YzichV2+XlhiMu8g\r\na=key:prime;secret\r\n"
    "a=keywds:audio\r\n";
// The expected log form of the text above: what follows the colon becomes three asterisks, while
// the attribute name, the line end and the other lines stay as they are. The two constants have to
// be changed together.
const char kMaskedSdp[] =
    "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\nm=audio 4000 RTP/SAVP 0\r\n"
    "a=crypto:***\r\n"
    "a=ice-ufrag:F7gI\r\na=ice-pwd:***\r\na=key:***\r\n"
    "a=keywds:audio\r\n";

// The getters for sdp expect the full text and the trace lines expect the masked one. Masking the
// field itself instead of the copy for the log would fail the getter checks and hand callers a
// description without its keys.
TEST_F(CallNotifyTest, EachNotificationFillsItsRecordAndLogsItsSdpMasked) {
  using V = IRcsInviteNotifyData;
  using R = IRcsRingingNotifyData;
  using A = IRcsAcceptNotifyData;
  using B = IRcsByeNotifyData;
  using C = IRcsSdpChangeData;
  using Y = IRcsByeRoomData;
  using F = IRcsVideoConferenceNotifyData;
  // Held as a std::string because the expected lines are joined with +, which does not work
  // between a character array and a literal.
  const std::string masked = kMaskedSdp;
  // The telephone numbers exceed 32 bits, as 8613800000001 does, and are compared as decimal text,
  // with "0" for one not sent. Two names do not match the content type: the hang-up line is headed
  // notify/ByeNotifyArgs, and the changed description is built with the schema SdpChangedNotify,
  // while its line says SdpChangeNotify.
  Run({
      {"invitation",
       "notify/InviteNotify",
       "InviteNotify",
       {S("sessionId", "s-1"), L("originatorTel", 8613800000001LL),
        L("participantTel", 8613800000002LL), S("originatorName", "Ann"),
        S("participantName", "Bo"), S("conferenceAddress", "conf@h"), S("sdp", kSdp)},
       {{Get("sessionId", &V::GetSessionId), "s-1"},
        {Get("originatorTel", &V::GetOriginatorTel), "8613800000001"},
        {Get("participantTel", &V::GetParticipantTel), "8613800000002"},
        {Get("originatorName", &V::GetOriginatorName), "Ann"},
        {Get("participantName", &V::GetParticipantName), "Bo"},
        {Get("conferenceAddress", &V::GetConferenceAddress), "conf@h"},
        {Get("sdp", &V::GetSdp), kSdp}},
       "rcs::msg::InviteNotifyParser::Parse",
       "msg_parsers\\InviteNotifyParser",
       {"[MQTTClient]-- Recv notify/InviteNotify:\r\nsessionId: s-1\r\noriginatorTel: "
        "8613800000001\r\nparticipantTel: 8613800000002\r\noriginatorName: "
        "Ann\r\nparticipantName: Bo\r\nconferenceAddress: conf@h\r\nsdp: " +
        masked + "\r\n"}},
      {"invitation without numbers",
       "notify/InviteNotify",
       "InviteNotify",
       {S("sessionId", "s-1")},
       {{Get("originatorTel", &V::GetOriginatorTel), "0"},
        {Get("participantTel", &V::GetParticipantTel), "0"},
        {Get("sdp", &V::GetSdp), ""}},
       "rcs::msg::InviteNotifyParser::Parse",
       "msg_parsers\\InviteNotifyParser",
       {"[MQTTClient]-- Recv notify/InviteNotify:\r\nsessionId: s-1\r\noriginatorTel: "
        "0\r\nparticipantTel: 0\r\noriginatorName: \r\nparticipantName: \r\nconferenceAddress: "
        "\r\nsdp: \r\n"}},
      {"ringing",
       "notify/RingingNotify",
       "RingingNotify",
       {S("sessionId", "s-2"), L("participantTel", -5)},
       {{Get("sessionId", &R::GetSessionId), "s-2"},
        {Get("participantTel", &R::GetParticipantTel), "-5"}},
       "rcs::msg::RingingNotifyParser::Parse",
       "msg_parsers\\RingingNotifyParser",
       {"[MQTTClient]-- Recv notify/RingingNotify:\r\nsessionId: s-2\r\nparticipantTel: -5\r\n"}},
      {"acceptance",
       "notify/AcceptNotify",
       "AcceptNotify",
       {S("sessionId", "s-3"), L("participantTel", 7), S("sdp", kSdp)},
       {{Get("participantTel", &A::GetParticipantTel), "7"}, {Get("sdp", &A::GetSdp), kSdp}},
       "rcs::msg::AcceptNotifyParser::Parse",
       "msg_parsers\\AcceptNotifyParser",
       {"[MQTTClient]-- Recv notify/AcceptNotify:\r\nsessionId: s-3\r\nparticipantTel: 7\r\nsdp: " +
        masked + "\r\n"}},
      {"hang-up: its line says ByeNotifyArgs",
       "notify/ByeNotify",
       "ByeNotify",
       {S("sessionId", "s-4"), L("offerTel", 12), S("reason", "busy")},
       {{Get("offerTel", &B::GetOfferTel), "12"}, {Get("reason", &B::GetReason), "busy"}},
       "rcs::msg::ByeNotifyParser::Parse",
       "msg_parsers\\ByeNotifyParser",
       {"[MQTTClient]-- Recv notify/ByeNotifyArgs:\r\nsessionId: s-4\r\nofferTel: 12\r\nreason: "
        "busy\r\n"}},
      {"changed description, read under the schema SdpChangedNotify",
       "notify/SdpChangeNotify",
       "SdpChangedNotify",
       {S("sessionId", "s-5"), S("sdp", kSdp)},
       {{Get("sessionId", &C::GetSessionId), "s-5"}, {Get("sdp", &C::GetSdp), kSdp}},
       "rcs::msg::SdpChangeParser::Parse",
       "msg_parsers\\SdpChangeParser",
       {"[MQTTClient]-- Recv notify/SdpChangeNotify:\r\nsessionId: s-5\r\nsdp: " + masked +
        "\r\n"}},
      {"leaving a room",
       "notify/ByeRoomNotify",
       "ByeRoomNotify",
       {S("roomId", "r-1"), L("mobile", 13800000000LL), S("reason", "left")},
       {{Get("roomId", &Y::GetRoomId), "r-1"},
        {Get("mobile", &Y::GetMobile), "13800000000"},
        {Get("reason", &Y::GetReason), "left"}},
       "rcs::msg::ByeRoomParser::Parse",
       "msg_parsers\\ByeRoomParser",
       {"[MQTTClient]-- Recv notify/ByeRoomNotify:\r\nroomId: r-1\r\nmobile: "
        "13800000000\r\nreason: left\r\n"}},
      {"leaving a room without mobile",
       "notify/ByeRoomNotify",
       "ByeRoomNotify",
       {S("roomId", "r-1")},
       {{Get("mobile", &Y::GetMobile), "0"}, {Get("reason", &Y::GetReason), ""}},
       "rcs::msg::ByeRoomParser::Parse",
       "msg_parsers\\ByeRoomParser",
       {"[MQTTClient]-- Recv notify/ByeRoomNotify:\r\nroomId: r-1\r\nmobile: 0\r\nreason: \r\n"}},
      {"video conference",
       "notify/VideoConferenceNotify",
       "VideoConferenceNotify",
       {S("type", "start"), S("content", "{\"id\":1}")},
       {{Get("type", &F::GetType), "start"}, {Get("content", &F::GetContent), "{\"id\":1}"}},
       "rcs::msg::VideoConferenceNotifyParser::Parse",
       "msg_parsers\\VideoConferenceNotifyParser",
       {"[MQTTClient]-- Recv notify/VideoConferenceNotify:\r\ntype: start\r\ncontent: "
        "{\"id\":1}\r\n"}},
  });
}

// The mobile number decides whether a member is kept, not the name. Of the six members, those with
// 0, -5 and no mobile are dropped; 7 without a name and 8 with an empty one stay, and both read as
// an empty name. Join items differ in that an empty name drops them.
TEST_F(CallNotifyTest, RoomMembersNeedAPositiveMobileAndMayLackAName) {
  const std::string body =
      Body("RoomInviteNotify",
           {S("roomId", "r-9"), L("initiatorMobile", 13900000000LL), S("initiatorName", "Host")},
           [](rly_proto* message) {
             const std::vector<std::vector<WireField>> members = {
                 {L("mobile", 13800000001LL), S("name", "Ann")},
                 {L("mobile", 0), S("name", "zero")},
                 {L("mobile", -5), S("name", "negative")},
                 {S("name", "no mobile")},
                 {L("mobile", 7)},
                 {L("mobile", 8), S("name", "")},
             };
             for (const auto& member : members)
               Put(rly_proto_put_proto(message, "members"), member);
           });
  // Drops earlier trace lines so that the count of one further down belongs to this parse.
  Lines();
  Owned record = ParseContent("notify/RoomInviteNotify", body);
  auto* room = dynamic_cast<IRcsRoomInviteData*>(record.get());
  ASSERT_NE(room, nullptr);
  EXPECT_STREQ(room->GetRoomId(), "r-9");
  EXPECT_EQ(room->GetInitiatorMobile(), 13900000000LL);
  EXPECT_STREQ(room->GetInitiatorName(), "Host");
  // Starts with a leftover entry to show that GetMembers replaces the list. If it appended, four
  // members would come back instead of three.
  std::vector<RoomMember> members = {{1, "stale"}};
  room->GetMembers(members);
  // Has to stop the test on a wrong size, because the lines below index the vector directly up to
  // 2.
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].mobile, 13800000001LL);
  EXPECT_EQ(members[0].name, "Ann");
  EXPECT_EQ(members[1].mobile, 7);
  EXPECT_EQ(members[1].name, "");
  EXPECT_EQ(members[2].mobile, 8);
  EXPECT_EQ(members[2].name, "");
  // Picks out the lines logged under this parser's name. The single line holds the room and the
  // initiator but none of the members.
  const auto lines = LinesOf("rcs::msg::RoomInviteParser::Parse");
  ASSERT_EQ(lines.size(), 1u) << "members are not logged";
  EXPECT_EQ(lines[0],
            "[MQTTClient]-- Recv notify/RoomInviteNotify:\r\nroomId: r-9\r\ninitiatorMobile: "
            "13900000000\r\ninitiatorName: Host\r\n");
}

// An empty result must clear the caller's vector too. Returning early when the record has no
// members would leave the two stale entries in it.
TEST_F(CallNotifyTest, RoomWithoutMembersClearsTheCallersList) {
  Owned record =
      ParseContent("notify/RoomInviteNotify", Body("RoomInviteNotify", {S("roomId", "r-1")}));
  auto* room = dynamic_cast<IRcsRoomInviteData*>(record.get());
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->GetInitiatorMobile(), 0);
  std::vector<RoomMember> members = {{1, "stale"}, {2, "stale"}};
  room->GetMembers(members);
  EXPECT_TRUE(members.empty());
  // Setting members on a parsed record and reading them into the same vector shows that the
  // setter's copy is what the getter answers.
  room->SetMembers({{5, "set"}});
  room->GetMembers(members);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "set");
}

// A line is masked when it starts with a= and one of the attribute names crypto, ice-pwd or key,
// in any case, followed by a colon. So "a=key" without a colon, "a=keyx:1" and "b=a=key:1" pass
// unchanged, whereas "a=key:" is masked even with nothing after it. Line ends are kept as they
// came: in the last case a lone carriage return ends the value, and "a=key:k\r\r" becomes
// "a=key:***\r\r".
TEST_F(CallNotifyTest, LoggedSdpMasksOnlyTheSecretLines) {
  const struct {
    const char* sdp;
    const char* logged;
  } cases[] = {
      {"", ""},
      {"v=0", "v=0"},
      {"a=crypto:1 inline:KEY", "a=crypto:***"},      // last line without its end
      {"a=CRYPTO:1 inline:KEY\n", "a=CRYPTO:***\n"},  // attribute names in any case
      {"a=ice-pwd:p\na=ice-pwd:q\n", "a=ice-pwd:***\na=ice-pwd:***\n"},
      {"a=key:\r\n", "a=key:***\r\n"},
      {"a=key\r\na=keyx:1\r\nb=a=key:1\r\n", "a=key\r\na=keyx:1\r\nb=a=key:1\r\n"},
      {"\r\n\r\na=key:k\r\r", "\r\n\r\na=key:***\r\r"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(notify::LoggedSdp(c.sdp), c.logged) << c.sdp;
  // A null description is accepted and gives an empty text.
  EXPECT_EQ(notify::LoggedSdp(nullptr), "");
}

TEST_F(CallNotifyTest, BrokenBodiesGiveNoRecord) {
  // The schema has its own column because the changed description uses a name that differs from
  // its content type. The third column names a text field of that schema, which is the only one
  // put in the body.
  const struct {
    const char* contentType;
    const char* schema;
    const char* idField;
  } cases[] = {
      {"notify/InviteNotify", "InviteNotify", "sessionId"},
      {"notify/RingingNotify", "RingingNotify", "sessionId"},
      {"notify/AcceptNotify", "AcceptNotify", "sessionId"},
      {"notify/ByeNotify", "ByeNotify", "sessionId"},
      {"notify/SdpChangeNotify", "SdpChangedNotify", "sessionId"},
      {"notify/RoomInviteNotify", "RoomInviteNotify", "roomId"},
      {"notify/ByeRoomNotify", "ByeRoomNotify", "roomId"},
      {"notify/VideoConferenceNotify", "VideoConferenceNotify", "type"},
  };
  // The value "id" is arbitrary; the body just has to be well formed before it is broken.
  for (const auto& c : cases)
    ExpectBrokenBodiesRefused(c.contentType, Body(c.schema, {S(c.idField, "id")}));
  // A ringing (a number second) read as a changed description (a text second): the
  // number is kept as an unknown field, as protobuf keeps it; the record holds what fits.
  Lines();
  EXPECT_TRUE(ParseContent("notify/SdpChangeNotify",
                           Body("RingingNotify", {S("sessionId", "s"), L("participantTel", 1)})));
  // Asks only that something was logged, since the content of the line is not compared for a
  // foreign body.
  EXPECT_FALSE(Lines().empty());
}

}  // namespace
