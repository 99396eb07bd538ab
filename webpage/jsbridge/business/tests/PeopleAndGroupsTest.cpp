// Answers about the user, the user's friends and groups, and the host messages that
// open a group chat or the contact picker.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/KelHostMessages.h"
#include "platform/testkit/HostMessages.h"
#include "webpage/jsbridge/business/tests/PageFixture.h"

namespace business_test {
namespace {

// "HDR!" is the portrait cache's header; the page gets the rest.
const std::string kHeader = "HDR!";

// Sets up two friends and the owner, who is in the contact list too so that the tests can show he
// is left out of friend answers. Each portrait has different bytes, so an answer also shows whose
// file was read.
class People : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be checked here
    // before the host is used.
    if (HasFatalFailure() || IsSkipped())
      return;
    // Anna has most fields and Bo only the three basic ones; what is not set must reach the page
    // as an empty string, not as a missing key.
    ASSERT_TRUE(kelhost::SetContacts({
        {{"mobile", "13900000002"},
         {"userId", "20002"},
         {"displayName", "Anna"},
         {"nickname", "an"},
         {"localName", "Anna (work)"},
         {"gender", "f"}},
        {{"mobile", "13900000003"}, {"userId", "20003"}, {"displayName", "Bo"}},
        {{"mobile", kOwnerMobile}, {"userId", kOwnerId}, {"displayName", "me"}},
    }));
    // The owner's portrait is stored under kind 1 and the friends' under kind 0, the kinds
    // PersonPortraitDataUrl picks for them.
    WritePortrait(kOwnerMobile, 1, kHeader + "own");
    WritePortrait("13900000002", 0, kHeader + "anna");
    WritePortrait("13900000003", 0, kHeader + "bo");
  }

  // Runs one operation on a new request and answers what the page got.
  std::optional<std::string> Ask(const std::string& action,
                                 const std::string& data,
                                 void (CBusiness_Layer::*operation)(unsigned long)) {
    // Run returns after the queues are idle, so the answer or the drop has already happened when
    // the checks below are made. Both must remove the record. SelectContact cannot be tested
    // through this helper, as it takes a window as well and may leave its request stored.
    last_ = Request(action, data);
    const unsigned long id = last_;
    Run([id, operation](CBusiness_Layer& b) { (b.*operation)(id); });
    EXPECT_FALSE(Stored(id)) << action << " " << data;
    return Answer();
  }

  unsigned long last_ = 0;
};

// Base64 of the portrait texts written above.
constexpr char kOwnUrl[] = "data:image/png;base64,b3du";
constexpr char kAnnaUrl[] = "data:image/png;base64,YW5uYQ==";
constexpr char kBoUrl[] = "data:image/png;base64,Ym8=";

// The answer's nickname is the owner's display name, Lin Wei, and not the nickname lw from the
// settings. The quotes in impresa show that the text survives both the JSON escaping and the
// script's string literal.
TEST_F(People, CurrentUserInfoIsTheOwnersRecordWithTheOwnPortrait) {
  EXPECT_EQ(std::optional<std::string>(
                std::string("{\"base64\":\"") + kOwnUrl +
                "\",\"birthdate\":\"1990-02-03\",\"gender\":\"f\",\"impresa\":\"on "
                "\\\"call\\\"\",\"memberlevel\":\"3\",\"memberstatus\":\"1\",\"nickname\":\"Lin "
                "Wei\",\"phonenumber\":\"13900000001\",\"userid\":\"20001\"}"),
            Ask("win_getCurrentUserInfo", "{}", &CBusiness_Layer::GetCurrentUserInfo));
}

// The answer follows the order of the request, not that of the contact list, and a number may come
// as a JSON string or integer. The owner, unknown numbers and entries of other types are skipped.
// If nobody is left the page still gets the text null; a phonenumbers value that is missing or no
// array drops the request.
TEST_F(People, BuddyInfoListsTheFriendsAskedForInOrder) {
  const std::string anna = std::string("{\"base64\":\"") + kAnnaUrl +
                           "\",\"birthdate\":\"\",\"displayname\":\"Anna\",\"gender\":\"f\","
                           "\"impresa\":\"\",\"localname\":\"Anna (work)\",\"memberlevel\":\"\","
                           "\"memberstatus\":\"\",\"nickname\":\"an\",\"phonenumber\":"
                           "\"13900000002\",\"userid\":\"20002\"}";
  const std::string bo = std::string("{\"base64\":\"") + kBoUrl +
                         "\",\"birthdate\":\"\",\"displayname\":\"Bo\",\"gender\":\"\","
                         "\"impresa\":\"\",\"localname\":\"\",\"memberlevel\":\"\","
                         "\"memberstatus\":\"\",\"nickname\":\"\",\"phonenumber\":"
                         "\"13900000003\",\"userid\":\"20003\"}";
  struct Case {
    std::string data;
    std::optional<std::string> answer;  // nothing: dropped
  } cases[] = {
      {R"({"phonenumbers": ["13900000003", 13900000002]})", "[" + bo + "," + anna + "]"},
      {R"({"phonenumbers": ["13900000002", "13900000001", "13999999999", {}, null]})",
       "[" + anna + "]"},
      {R"({"phonenumbers": ["13900000001", "13999999999"]})", "null"},
      {R"({"phonenumbers": []})", "null"},
      {R"({"phonenumbers": "13900000002"})", std::nullopt},
      {R"({})", std::nullopt},
  };
  // Each case makes a new request with its own callback number, so Answer cannot pick up the
  // script of an earlier case.
  for (const Case& c : cases)
    EXPECT_EQ(c.answer, Ask("win_getBuddyInfo", c.data, &CBusiness_Layer::GetBuddyInfo)) << c.data;
}

// Adds three groups to the contacts. They are set in the order g1, g2, g0, so a list sorted by id
// differs from one in the order of setting.
class Groups : public People {
 protected:
  void SetUp() override {
    People::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    kelhost::GroupSetting sales;
    // The name holds Chinese characters, a blank and a slash, which the list answers and the
    // URL-encoded name of GetGroupInfo write differently.
    sales.fields = {
        {"id", "g1"}, {"name", "销售 部/A"}, {"type", "OrgGroup"}, {"ownerFlag", "true"}};
    sales.members = {
        {{"mobile", "13900000002"},
         {"displayName", "Anna"},
         {"userId", "20002"},
         {"groupNickname", "anna-s"}},
        {{"mobile", "13900000003"}, {"displayName", "Bo"}, {"userId", "20003"}},
    };
    kelhost::GroupSetting friends;
    friends.fields = {
        {"id", "g2"}, {"name", "Friends"}, {"type", "Normal"}, {"ownerFlag", "false"}};
    // No members are listed for this group, so an answer of 40 can only come from the count
    // itself.
    friends.memberCount = 40;
    kelhost::GroupSetting board;
    board.fields = {{"id", "g0"}, {"name", "Board"}, {"type", "OrgGroup"}, {"ownerFlag", "true"}};
    std::string error;
    ASSERT_TRUE(kelhost::SetGroups({sales, friends, board}, &error)) << error;
    // The image bytes are the group's id: HDR!g0 loses its header and g0 is answered as ZzA=.
    for (const char* id : {"g0", "g1", "g2"})
      WritePortrait(id, 8, kHeader + id);
  }
};

// GetGroupMembers puts this object into an array; GetGroupMemberInfo answers it alone.
const std::string kAnnaMember = std::string("{\"base64\":\"") + kAnnaUrl +
                                "\",\"displayname\":\"Anna\",\"groupnickname\":\"anna-s\","
                                "\"phonenumber\":\"13900000002\",\"userid\":\"20002\"}";

TEST_F(Groups, EnterpriseGroupListHoldsTheOrganisationsGroups) {
  EXPECT_EQ(std::optional<std::string>(
                "[{\"group_id\":\"g0\",\"name\":\"Board\",\"portrait\":\"data:image/"
                "png;base64,ZzA=\"},{\"group_id\":\"g1\",\"name\":\"\\u9500\\u552e "
                "\\u90e8/A\",\"portrait\":\"data:image/png;base64,ZzE=\"}]"),
            Ask("win_getEnterpriseGroupList", "{}", &CBusiness_Layer::GetEnterpriseGroupList));

  // With no group of that type the page is answered with an empty text, neither null nor an empty
  // array.
  kelhost::GroupSetting plain;
  plain.fields = {{"id", "g9"}, {"name", "Plain"}, {"type", "Normal"}};
  ASSERT_TRUE(kelhost::SetGroups({plain}));
  EXPECT_EQ(std::optional<std::string>(""),
            Ask("win_getEnterpriseGroupList", "{}", &CBusiness_Layer::GetEnterpriseGroupList));
}

// Numbers that are not in the group are skipped, and null is answered when none remains. An
// unknown group, a missing groupid or a phonenumbers value that is no array drops the request.
TEST_F(Groups, GroupMembersListsTheMembersAskedFor) {
  struct Case {
    std::string data;
    std::optional<std::string> answer;
  } cases[] = {
      {R"({"groupid": "g1", "phonenumbers": ["13900000002", "13900000009"]})",
       "[" + kAnnaMember + "]"},
      {R"({"groupid": "g1", "phonenumbers": ["13900000009"]})", "null"},
      {R"({"groupid": "g7", "phonenumbers": ["13900000002"]})", std::nullopt},
      {R"({"groupid": "g1", "phonenumbers": "13900000002"})", std::nullopt},
      {R"({"phonenumbers": ["13900000002"]})", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer, Ask("win_getGroupMembers", c.data, &CBusiness_Layer::GetGroupMembers))
        << c.data;
  }
}

// The keys here are group_id and mobile, while GetGroupMembers reads groupid and phonenumbers; the
// pages depend on both spellings.
TEST_F(Groups, GroupMemberInfoIsOneMember) {
  EXPECT_EQ(std::optional<std::string>(kAnnaMember),
            Ask("win_getGroupMemberInfo", R"({"group_id": "g1", "mobile": "13900000002"})",
                &CBusiness_Layer::GetGroupMemberInfo));
  struct Case {
    std::string data;
    std::string log;
  } failures[] = {
      {R"({"group_id": "g1", "mobile": "13900000009"})", "[群]--[群话题] info为空"},
      {R"({"group_id": "g7", "mobile": "13900000002"})", "[群]--[群话题] pGroup为空"},
  };
  for (const Case& c : failures) {
    // Takes away the lines logged so far, so that only those of this case are compared.
    kelhost::TakeLogLines();
    EXPECT_EQ(std::nullopt,
              Ask("win_getGroupMemberInfo", c.data, &CBusiness_Layer::GetGroupMemberInfo));
    std::vector<std::string> errors;
    for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
      if (line.level == 3)
        errors.push_back(line.text);
    }
    // The order counts: first the line that names the cause, then the common failure line. An
    // unknown member and an unknown group differ in the first one only.
    EXPECT_EQ((std::vector<std::string>{c.log, "[群]--[群话题] 失败"}), errors) << c.data;
  }
}

// The name goes out URL-encoded inside the JSON: the blank becomes a plus, the slash %2F, and the
// first character, U+9500, %E9%94%80. The count is a string, 2 for the two members listed in g1.
TEST_F(Groups, GroupInfoEncodesTheNameAndCountsMembersAsText) {
  struct Case {
    std::string data;
    std::optional<std::string> answer;
  } cases[] = {
      {R"({"group_id": "g1"})",
       "{\"group_id\":\"g1\",\"member_count\":\"2\",\"name\":\"%E9%94%80%E5%94%AE+%E9%83%A8%"
       "2FA\"}"},
      {R"({"group_id": "g2"})",
       "{\"group_id\":\"g2\",\"member_count\":\"40\",\"name\":\"Friends\"}"},
      {R"({"group_id": "g7"})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.answer, Ask("win_getGroupInfo", c.data, &CBusiness_Layer::GetGroupInfo)) << c.data;
}

// Names are plain JSON text here, not URL-encoded as in GetGroupInfo.
TEST_F(Groups, OwnerGroupsAreTheGroupsTheUserOwnsByIdOrder) {
  EXPECT_EQ(std::optional<std::string>(
                "{\"ownerGroups\":[{\"groupId\":\"g0\",\"groupName\":\"Board\"},{\"groupId\":"
                "\"g1\",\"groupName\":\"\\u9500\\u552e \\u90e8/A\"}]}"),
            Ask("win_getOwnerGroups", "{}", &CBusiness_Layer::GetOwnerGroups));
  // The flag is compared by letter case, so TRUE does not make the user an owner. The object is
  // still answered, with null in place of the array.
  kelhost::GroupSetting other;
  other.fields = {{"id", "g5"}, {"name", "Other"}, {"ownerFlag", "TRUE"}};
  ASSERT_TRUE(kelhost::SetGroups({other}));
  EXPECT_EQ(std::optional<std::string>("{\"ownerGroups\":null}"),
            Ask("win_getOwnerGroups", "{}", &CBusiness_Layer::GetOwnerGroups));
}

using kelhost::TakeHostMessages;

// Both long ids are known to the host, so the length alone decides between them; g7 is short
// enough but unknown.
TEST_F(Groups, GroupChatOpensOnlyForKnownGroupsThatFit) {
  const std::string longest(kMaxGroupChatIdLength, 'x');
  const std::string tooLong(kMaxGroupChatIdLength + 1, 'y');
  kelhost::GroupSetting fits;
  fits.fields = {{"id", longest}};
  kelhost::GroupSetting over;
  over.fields = {{"id", tooLong}};
  kelhost::GroupSetting sales;
  sales.fields = {{"id", "g1"}};
  ASSERT_TRUE(kelhost::SetGroups({fits, over, sales}));
  TakeHostMessages();
  struct Case {
    std::string id;
    bool opens;
  } cases[] = {
      {"g1", true}, {longest, true}, {tooLong, false}, {"g7", false}, {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        c.opens ? std::optional<std::string>("{}") : std::nullopt,
        Ask("win_openGroupChat", "{\"data\": \"" + c.id + "\"}", &CBusiness_Layer::OpenGroupChat))
        << c.id;
    // Taken in each round, so a message of one case is not counted in the next.
    const std::vector<kelhost::RecordedMessage> posted = TakeHostMessages();
    if (!c.opens) {
      EXPECT_TRUE(posted.empty()) << c.id;
      continue;
    }
    ASSERT_EQ(1u, posted.size()) << c.id;
    EXPECT_EQ(kHostModuleChat, posted[0].targetModule);
    EXPECT_EQ(kHostMessageOpenGroupChat, posted[0].messageId);
    // The payload has a fixed size and is compared whole, which shows that the bytes after the id
    // are zero. For the longest id exactly one zero is left.
    std::string expected = "group:" + c.id;
    expected.resize(kGroupChatPayloadSize, '\0');
    EXPECT_EQ(expected, posted[0].payload);
  }
}

// With an organisation the request stays stored and unanswered, because the picker's result still
// needs its id.
TEST_F(Groups, ContactPickerGoesToTheHostWhenThereIsAnOrganisation) {
  ASSERT_TRUE(kelhost::SetOrgTree(true, {"13900000005"}));
  // Not a window the test created; only its value is compared.
  const HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2A0042));
  const unsigned long id = Request("win_selectContact");
  Run([id, owner](CBusiness_Layer& b) { b.SelectContact(id, owner); });
  EXPECT_TRUE(Stored(id));
  EXPECT_EQ(std::nullopt, Answer());
  const std::vector<kelhost::RecordedMessage> posted = TakeHostMessages();
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(kHostModuleChat, posted[0].targetModule);
  EXPECT_EQ(kHostMessageContactPicker, posted[0].messageId);
  ASSERT_EQ(sizeof(ContactPickerRequest), posted[0].payload.size());
  ContactPickerRequest picker;
  // Copied out because the string's bytes need not be aligned for the structure.
  std::memcpy(&picker, posted[0].payload.data(), sizeof picker);
  EXPECT_EQ(0x2A0042u, picker.ownerWindow);
  EXPECT_EQ(kContactPickerPage, picker.kind);
  EXPECT_EQ(1, picker.pageFlag);
  EXPECT_EQ(0, picker.callFlag);
  EXPECT_EQ(static_cast<uint32_t>(id), picker.requestId);
  // Clears the places of the fields expected to be non-zero, four bytes each at 8, 12 and 300 and
  // one byte at 288, and then expects zeros everywhere else, padding included. A change to the
  // layout of ContactPickerRequest has to be followed here.
  std::string rest = posted[0].payload;
  for (size_t at : {size_t{8}, size_t{12}, size_t{300}})
    std::memset(&rest[at], 0, 4);
  rest[288] = 0;
  EXPECT_EQ(std::string(sizeof(ContactPickerRequest), '\0'), rest);

  // Without an organisation there is no picker to wait for: the page is answered at once, the
  // record is removed and the host gets no message.
  ASSERT_TRUE(kelhost::SetOrgTree(false));
  const unsigned long plain = Request("win_selectContact");
  Run([plain, owner](CBusiness_Layer& b) { b.SelectContact(plain, owner); });
  EXPECT_EQ(std::optional<std::string>("{\"ref_type\":\"4\"}"), Answer());
  EXPECT_FALSE(Stored(plain));
  EXPECT_TRUE(TakeHostMessages().empty());
}

}  // namespace
}  // namespace business_test
