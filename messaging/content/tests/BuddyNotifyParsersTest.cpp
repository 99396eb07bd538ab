// Buddy and join-request notifications: fields and decimal texts, the permission lists,
// the join items, trace lines and refused bodies.
#include "NotifyTestKit.h"
#include "messaging/content/msg_parsers/BuddyNotifyRecords.h"

namespace {

using namespace notifytest;
using namespace rcs::msg;

// Turns buddy, invitation, permission and group-join bodies into records and checks what the
// records answer and what is traced. Flat fields are covered by tables of cases; nested lists are
// added to the wire message through a callback and read back from the record, as they do not
// appear in the trace. The two kinds of list follow opposite rules: join items are filtered and
// the first name for an applicant wins, while permission entries are kept as they come, even blank
// ones. Tests that count trace lines first empty the captured ones with Lines(), or lines of
// earlier parses would be counted too.
class BuddyNotifyTest : public NotifyTest {};

const Getter kContactId = Get("contactId", &IRcsBecomeBuddyNotifyData::GetContactId);
const Getter kNickname = Get("nickname", &IRcsBecomeBuddyNotifyData::GetNickname);
const Getter kBlackListVersion =
    Get("blackListVersion", &IRcsBlackListChangeData::GetBlackListVersion);

// The numbers reach the caller as signed decimal text. The contact 12345678901 and the time
// 1700000000123 need 64 bits, and -7 and -1 check that the sign survives. A number that was not
// sent reads "0" and a text that was not sent reads "", so the caller cannot tell a missing value
// from a zero or empty one.
TEST_F(BuddyNotifyTest, ContactNotificationsStoreNumbersAsDecimalText) {
  using B = IRcsInviteBuddyData;
  // The black-list case has null for function and unit and no lines because that notification is
  // parsed without a trace. The other cases expect one line, which also shows the defaults: the
  // buddy without a contact id is logged as contactId=0.
  Run({
      {"buddy with a 64-bit contact",
       "notify/BecomeBuddyNotify",
       "BecomeBuddyNotify",
       {L("contactId", 12345678901LL), S("nickname", "小明")},
       {{kContactId, "12345678901"}, {kNickname, "小明"}},
       "rcs::msg::BecomeBuddyNotifyParser::Parse",
       "msg_parsers\\BecomeBuddyNotifyParser",
       {"BecomeBuddyNotify Body: contactId=12345678901 nickname=小明\r\n"}},
      {"buddy without contact id",
       "notify/BecomeBuddyNotify",
       "BecomeBuddyNotify",
       {S("nickname", "")},
       {{kContactId, "0"}, {kNickname, ""}},
       "rcs::msg::BecomeBuddyNotifyParser::Parse",
       "msg_parsers\\BecomeBuddyNotifyParser",
       {"BecomeBuddyNotify Body: contactId=0 nickname=\r\n"}},
      {"negative black-list version, no line",
       "notify/BlackListChange",
       "BlackListChange",
       {L("blackListVersion", -7)},
       {{kBlackListVersion, "-7"}},
       nullptr,
       nullptr,
       {}},
      {"invitation with every field",
       "notify/InviteBuddy",
       "InviteBuddy",
       {L("userId", 42), S("uri", "tel:+8613800000000"), S("desc", "hi"), I("type", -1),
        L("time", 1700000000123LL), S("buddyPhraseId", "p1"), S("buddyPhrase", "你好")},
       {{Get("userId", &B::GetUserId), "42"},
        {Get("uri", &B::GetUri), "tel:+8613800000000"},
        {Get("desc", &B::GetDesc), "hi"},
        {Get("type", &B::GetType), "-1"},
        {Get("time", &B::GetTime), "1700000000123"},
        {Get("buddyPhraseId", &B::GetBuddyPhraseId), "p1"},
        {Get("buddyPhrase", &B::GetBuddyPhrase), "你好"}},
       "rcs::msg::InviteBuddyParser::Parse",
       "msg_parsers\\InviteBuddyParser",
       {"InviteBuddy Body: userId=42 uri=tel:+8613800000000 desc=hi type=-1 time=1700000000123 "
        "buddyPhraseId=p1 buddyPhrase=你好\r\n"}},
      {"invitation with only a uri",
       "notify/InviteBuddy",
       "InviteBuddy",
       {S("uri", "tel:1")},
       {{Get("userId", &B::GetUserId), "0"},
        {Get("type", &B::GetType), "0"},
        {Get("time", &B::GetTime), "0"},
        {Get("desc", &B::GetDesc), ""},
        {Get("buddyPhrase", &B::GetBuddyPhrase), ""}},
       "rcs::msg::InviteBuddyParser::Parse",
       "msg_parsers\\InviteBuddyParser",
       {"InviteBuddy Body: userId=0 uri=tel:1 desc= type=0 time=0 buddyPhraseId= "
        "buddyPhrase=\r\n"}},
  });
}

// The wire name of the sponsor's name differs by notification: an application sends SponsorName
// with a capital S, the approval and the handled invitation send sponsorName. The record getter
// and the trace label are the same for all three, so only the wire field differs.
TEST_F(BuddyNotifyTest, JoinNotificationsReadTheirFieldsAndLogTheNumbersRead) {
  using A = IRcsApplyJoinGroupNotifyData;
  using P = IRcsApproveJoinGroupNotifyData;
  using H = IRcsHandleInviteNotifyData;
  // Numbers that were not sent are logged as 0, not left blank: the approval has no option field,
  // yet its record answers "0" and its line ends with "option: 0". The line of a handled
  // invitation has no option at all. The order of the labels also differs, since an application
  // logs currentVersion second and the other two log action and reason before it.
  Run({
      {"application: the sponsor's name comes from SponsorName",
       "notify/ApplyJoinGroupNotify",
       "ApplyJoinGroupNotify",
       {S("groupUri", "group:1"), I("currentVersion", -3), S("sponsor", "tel:9"),
        S("SponsorName", "Ann"), S("reason", "let me in"), S("groupName", "G"), I("option", 2)},
       {{Get("groupUri", &A::GetGroupUri), "group:1"},
        {Get("currentVersion", &A::GetCurrentVersion), "-3"},
        {Get("sponsor", &A::GetSponsor), "tel:9"},
        {Get("sponsorName", &A::GetSponsorName), "Ann"},
        {Get("reason", &A::GetReason), "let me in"},
        {Get("groupName", &A::GetGroupName), "G"},
        {Get("option", &A::GetOption), "2"}},
       "rcs::msg::ApplyJoinGroupNotifyParser::Parse",
       "msg_parsers\\ApplyJoinGroupNotifyParser",
       {"[MQTTClient]-- Recv notify/ApplyJoinGroupNotify:\r\ngroupUri: group:1\r\ncurrentVersion: "
        "-3\r\nsponsor: tel:9\r\nsponsorName: Ann\r\nreason: let me in\r\ngroupName: "
        "G\r\noption: 2\r\n"}},
      {"application without numbers",
       "notify/ApplyJoinGroupNotify",
       "ApplyJoinGroupNotify",
       {S("groupUri", "group:1")},
       {{Get("currentVersion", &A::GetCurrentVersion), "0"},
        {Get("option", &A::GetOption), "0"},
        {Get("sponsorName", &A::GetSponsorName), ""}},
       "rcs::msg::ApplyJoinGroupNotifyParser::Parse",
       "msg_parsers\\ApplyJoinGroupNotifyParser",
       {"[MQTTClient]-- Recv notify/ApplyJoinGroupNotify:\r\ngroupUri: group:1\r\ncurrentVersion: "
        "0\r\nsponsor: \r\nsponsorName: \r\nreason: \r\ngroupName: \r\noption: 0\r\n"}},
      {"approval",
       "notify/ApproveJoinGroupNotify",
       "ApproveJoinGroupNotify",
       {S("groupUri", "group:2"), S("action", "agree"), S("reason", "ok"), I("currentVersion", 7),
        S("sponsor", "tel:8"), S("sponsorName", "Bo"), S("groupName", "H")},
       {{Get("groupUri", &P::GetGroupUri), "group:2"},
        {Get("action", &P::GetAction), "agree"},
        {Get("reason", &P::GetReason), "ok"},
        {Get("currentVersion", &P::GetCurrentVersion), "7"},
        {Get("sponsor", &P::GetSponsor), "tel:8"},
        {Get("sponsorName", &P::GetSponsorName), "Bo"},
        {Get("groupName", &P::GetGroupName), "H"},
        {Get("option", &P::GetOption), "0"}},
       "rcs::msg::ApproveJoinGroupNotifyParser::Parse",
       "msg_parsers\\ApproveJoinGroupNotifyParser",
       {"[MQTTClient]-- Recv notify/ApproveJoinGroupNotify:\r\ngroupUri: group:2\r\naction: "
        "agree\r\nreason: ok\r\ncurrentVersion: 7\r\nsponsor: tel:8\r\nsponsorName: "
        "Bo\r\ngroupName: H\r\noption: 0\r\n"}},
      {"handled invitation",
       "notify/HandleInviteNotify",
       "HandleInviteNotify",
       {S("groupUri", "group:3"), S("action", "refuse"), S("reason", "no"), I("currentVersion", 1),
        S("sponsor", "tel:7"), S("sponsorName", "Cy"), S("groupName", "K")},
       {{Get("groupUri", &H::GetGroupUri), "group:3"},
        {Get("action", &H::GetAction), "refuse"},
        {Get("reason", &H::GetReason), "no"},
        {Get("currentVersion", &H::GetCurrentVersion), "1"},
        {Get("sponsor", &H::GetSponsor), "tel:7"},
        {Get("sponsorName", &H::GetSponsorName), "Cy"},
        {Get("groupName", &H::GetGroupName), "K"}},
       "rcs::msg::HandleInviteNotifyParser::Parse",
       "msg_parsers\\HandleInviteNotifyParser",
       {"[MQTTClient]-- Recv notify/HandleInviteNotify:\r\ngroupUri: group:3\r\naction: "
        "refuse\r\nreason: no\r\ncurrentVersion: 1\r\nsponsor: tel:7\r\nsponsorName: "
        "Cy\r\ngroupName: K\r\n"}},
  });
}

// The join items of a record, whichever of the three join notifications it is.
JoinItems JoinItemsOf(INotifyContentData* record) {
  // The three interfaces are tried one after another, because the caller holds only the common
  // base pointer. A null record fails all three casts and ends in the failure below instead of
  // being dereferenced.
  if (auto* apply = dynamic_cast<IRcsApplyJoinGroupNotifyData*>(record))
    return apply->GetJoinItems();
  if (auto* approve = dynamic_cast<IRcsApproveJoinGroupNotifyData*>(record))
    return approve->GetJoinItems();
  if (auto* handle = dynamic_cast<IRcsHandleInviteNotifyData*>(record))
    return handle->GetJoinItems();
  // Records a failure without stopping the test; the empty list returned next lets the caller
  // carry on to its own comparison.
  ADD_FAILURE() << "no join record";
  return {};
}

// A dropped item must not reserve its applicant. tel:a comes first with an empty name and is
// dropped, so the later item with "Al" is still accepted; tel:b is stored with "Bea" at once, so
// "Other" is ignored. Storing the first item seen before checking its name would break the tel:a
// case.
TEST_F(BuddyNotifyTest, JoinItemsNeedApplicantAndNameAndKeepTheFirstName) {
  const auto addItems = [](rly_proto* message) {
    const std::vector<std::vector<WireField>> items = {
        {S("applicant", "tel:b"), S("applicantName", "Bea")},
        {S("applicant", "tel:a"), S("applicantName", "")},       // empty name: dropped
        {S("applicantName", "Nobody")},                          // no applicant: dropped
        {S("applicant", "tel:b"), S("applicantName", "Other")},  // seen before: first stays
        {S("applicant", "tel:a"), S("applicantName", "Al")},
        {S("applicant", "tel:c")},  // no name: dropped
        {},
    };
    // Every round adds one more nested message under the same field name, so the list goes out in
    // the order written above, ending with an item that has no fields.
    for (const auto& item : items)
      Put(rly_proto_put_proto(message, "joinItems"), item);
  };
  // Two of the seven items are left: Bea from the first and Al from the fifth.
  const JoinItems expected = {{"tel:a", "Al"}, {"tel:b", "Bea"}};
  // Pairs a content type with the schema its body is built from. The same items and the same
  // expected result apply to all three notifications.
  for (const auto& type :
       {std::pair<const char*, const char*>{"notify/ApplyJoinGroupNotify", "ApplyJoinGroupNotify"},
        {"notify/ApproveJoinGroupNotify", "ApproveJoinGroupNotify"},
        {"notify/HandleInviteNotify", "HandleInviteNotify"}}) {
    SCOPED_TRACE(type.first);
    // Also drops the line that the bare body of the previous round logged; without this the check
    // for exactly one line would fail from the second type on.
    Lines();
    Owned record = ParseContent(type.first, Body(type.second, {S("groupUri", "g")}, addItems));
    // A failed assertion leaves the whole test function, so the types after this one are not
    // tried.
    ASSERT_TRUE(record);
    EXPECT_EQ(JoinItemsOf(record.get()), expected);
    EXPECT_EQ(Lines().size(), 1u) << "items are not logged";
    // A body without any join item is valid and gives a record with an empty list, not a refusal.
    Owned bare = ParseContent(type.first, Body(type.second, {S("groupUri", "g")}));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(JoinItemsOf(bare.get()).empty());
  }
}

// Both notifications fill the same record interface but name their repeated field differently,
// permissionList in the request and response in the answer. That name is the second half of each
// pair.
TEST_F(BuddyNotifyTest, PermissionListsKeepEveryEntryInWireOrderSilently) {
  for (const auto& type :
       {std::pair<const char*, const char*>{"notify/PermissionRequest", "permissionList"},
        {"notify/PermissionResponse", "response"}}) {
    SCOPED_TRACE(type.first);
    // Takes the schema from the text after the slash, so "notify/PermissionRequest" gives
    // "PermissionRequest". This needs a content type that contains a slash and shares its name
    // with the schema, as both of these do.
    const char* schema = strchr(type.first, '/') + 1;
    // The second entry carries nothing but an empty ref. It must still count as an entry, or the
    // third one would move up to index 1 and the expected table would no longer match.
    const std::string body = Body(schema, {}, [&](rly_proto* message) {
      Put(rly_proto_put_proto(message, type.second),
          {L("userId", 5000000001LL), S("permission", "allow"), S("ref", "r1")});
      Put(rly_proto_put_proto(message, type.second), {S("ref", "")});
      Put(rly_proto_put_proto(message, type.second), {L("userId", -2), S("permission", "deny")});
    });
    Lines();
    Owned record = ParseContent(type.first, body);
    // The cast gives null both when the body was refused and when the record is of another kind,
    // so the assertion after it covers the two.
    auto* list = dynamic_cast<IRcsPermissionData*>(record.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    // Entries by wire position. Fields that were not sent show as "0" for the number and as empty
    // text otherwise, as in the second row.
    const struct {
      const char* userId;
      const char* permission;
      const char* ref;
    } expected[] = {{"5000000001", "allow", "r1"}, {"0", "", ""}, {"-2", "deny", ""}};
    for (int i = 0; i < 3; ++i) {
      IRcsPermission* item = list->GetItem(i);
      ASSERT_NE(item, nullptr);
      EXPECT_STREQ(item->GetUserId(), expected[i].userId) << i;
      EXPECT_STREQ(item->GetPermission(), expected[i].permission) << i;
      EXPECT_STREQ(item->GetRef(), expected[i].ref) << i;
    }
    // Valid indexes run from 0 to 2. Index 3, equal to the count, is the first one outside and
    // must answer null, like a negative index.
    for (int outside : {-1, 3, 100})
      EXPECT_EQ(list->GetItem(outside), nullptr) << outside;
    // Covers the parse and the reads since Lines() was last called: neither may leave a trace
    // line.
    EXPECT_TRUE(Lines().empty());
  }
}

// Starts from a parsed list so that entries from the wire and entries added by hand are seen
// together in one record.
TEST_F(BuddyNotifyTest, PermissionListIgnoresNullEntriesAndOwnsWhatIsAdded) {
  Owned record = ParseContent("notify/PermissionRequest",
                              Body("PermissionRequest", {}, [](rly_proto* message) {
                                // The entry has no fields at all and still counts, which gives the
                                // starting count of 1.
                                Put(rly_proto_put_proto(message, "permissionList"), {});
                              }));
  auto* list = dynamic_cast<IRcsPermissionData*>(record.get());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 1);
  // A null entry is ignored and not stored, so the count stays at 1 and a null from GetItem keeps
  // meaning an index outside the list.
  list->AddItem(nullptr);
  EXPECT_EQ(list->GetCount(), 1);
  // AddItem takes over the raw pointer. The test must not delete it, and the pointer must not be
  // used once the list is gone.
  auto* added = new Permission;
  added->SetRef("mine");
  list->AddItem(added);  // released with the list (the leak checker watches)
  ASSERT_EQ(list->GetCount(), 2);
  // The added entry comes after the parsed one, so it is found at index 1.
  EXPECT_STREQ(list->GetItem(1)->GetRef(), "mine");
}

// Works on a record made directly, without a parser, to show that the rule about the first name
// lies in AddJoinItem itself: the second call for tel:1 leaves "first" in place.
TEST_F(BuddyNotifyTest, AddJoinItemKeepsTheFirstNameAndSettersCopy) {
  ApplyJoinGroupNotifyData record;
  std::string applicant = "tel:1";
  record.AddJoinItem(applicant, "first");
  record.AddJoinItem(applicant, "second");
  std::string text = "G";
  record.SetGroupName(text.c_str());
  // Overwrites the caller's strings after the calls, turning "G" into "X" and "tel:1" into
  // "Xel:1". A record that had kept a pointer to either text would now answer the changed one.
  text[0] = 'X';
  applicant[0] = 'X';
  EXPECT_EQ(record.GetJoinItems(), (JoinItems{{"tel:1", "first"}}));
  EXPECT_STREQ(record.GetGroupName(), "G");
}

TEST_F(BuddyNotifyTest, BrokenBodiesGiveNoRecord) {
  // Each content type is paired with a well-formed body of its own schema. The two permission
  // bodies consist of one nested entry, because an empty field list alone would leave nothing in
  // them.
  const struct {
    const char* contentType;
    std::string valid;
  } cases[] = {
      {"notify/BecomeBuddyNotify", Body("BecomeBuddyNotify", {S("nickname", "n")})},
      {"notify/BlackListChange", Body("BlackListChange", {L("blackListVersion", 300)})},
      {"notify/InviteBuddy", Body("InviteBuddy", {L("userId", 1), S("buddyPhrase", "x")})},
      {"notify/PermissionRequest",
       Body("PermissionRequest", {},
            [](rly_proto* m) { Put(rly_proto_put_proto(m, "permissionList"), {L("userId", 1)}); })},
      {"notify/PermissionResponse",
       Body("PermissionResponse", {},
            [](rly_proto* m) { Put(rly_proto_put_proto(m, "response"), {S("ref", "r")}); })},
      {"notify/ApplyJoinGroupNotify", Body("ApplyJoinGroupNotify", {S("groupUri", "g")})},
      {"notify/ApproveJoinGroupNotify", Body("ApproveJoinGroupNotify", {I("option", 1)})},
      {"notify/HandleInviteNotify", Body("HandleInviteNotify", {S("groupName", "n")})},
  };
  for (const auto& c : cases)
    ExpectBrokenBodiesRefused(c.contentType, c.valid);

  // Bodies of another notification whose fields clash with this one's parse, as
  // protobuf parses them: the clashing fields are kept as unknown, the record holds
  // what fits.
  Lines();
  // Both parses are only required to give a record; which fields it holds is not checked here.
  EXPECT_TRUE(ParseContent("notify/BecomeBuddyNotify",
                           Body("InviteBuddy", {L("userId", 1), S("desc", "d")})));
  EXPECT_TRUE(
      ParseContent("notify/BlackListChange", Body("BecomeBuddyNotify", {S("nickname", "n")})));
  // The black-list parser logs nothing for its own bodies, so the check asks for at least one line
  // from the two parses together and not for one from each.
  EXPECT_FALSE(Lines().empty());
}

}  // namespace
