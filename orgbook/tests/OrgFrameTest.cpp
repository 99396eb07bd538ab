// The request frame's small parts: answer acceptance, message ids, the JSON array getters
// and the organisation tree's ownership rules.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "OrgFixture.h"
#include "framework/KelCompatibleEvent.h"
#include "http/IKelHttpService.h"
#include "mainwindow/json/JsonObject.h"

namespace orgtest {
namespace {

// Checks the request helpers of COrgrosterBiz and JsonObject on hand-built input, then the
// organisation tree, the request bases and the command sink through OrgFixture. The first tests
// need no host: FakeResponse lends a status and a body to a KelHttpResult, and AcceptAnswer turns
// that into a JSON root which IsRespCodeOk then judges. The fixture tests work on the one
// COrgrosterBiz instance and on the host's tree and settings, so a test that switches the tree off
// must switch it on again.
class FakeResponse : public IKelHttpResponse {
 public:
  FakeResponse(int status, const std::string& body) : status_(status), body_(body) {}
  int GetStatusCode() override { return status_; }
  int64_t GetContentLength() override { return static_cast<int64_t>(body_.size()); }
  size_t GetHeaders(char*, size_t) override { return 0; }
  const std::string& Body() const { return body_; }

 private:
  int status_;
  std::string body_;
};

// A row with a null body stands for the generated deep nesting, and codeOk is compared only when
// accepted is true.
struct AcceptCase {
  const char* name;
  int error;
  int state;
  int status;
  const char* body;
  bool accepted;  // transport and JSON
  bool codeOk;    // "respCode" is the text "200"
};

// Rows that fail differ from the good one in a single respect, so a wrong result points at the
// check concerned. "2000" and "20" show that the code is compared as a whole text, not as a
// prefix.
TEST(OrgAnswerAcceptance, OnlyCompleteErrorFree200JsonObjectsWithCode200Pass) {
  const AcceptCase cases[] = {
      {"good", 0, 4, 200, R"({"respCode":"200"})", true, true},
      {"number 200 reads as its text", 0, 4, 200, R"({"respCode":200})", true, true},
      {"code 2000", 0, 4, 200, R"({"respCode":"2000"})", true, false},
      {"code 20", 0, 4, 200, R"({"respCode":"20"})", true, false},
      {"code missing", 0, 4, 200, R"({"data":[]})", true, false},
      {"transport error 1", 1, 4, 200, R"({"respCode":"200"})", false, false},
      {"any transport error", 28, 4, 200, R"({"respCode":"200"})", false, false},
      {"not complete", 0, 3, 200, R"({"respCode":"200"})", false, false},
      {"status 500", 0, 4, 500, R"({"respCode":"200"})", false, false},
      {"not json", 0, 4, 200, "<html/>", false, false},
      {"array root", 0, 4, 200, R"([{"respCode":"200"}])", false, false},
      {"empty body", 0, 4, 200, "", false, false},
      {"deep nesting", 0, 4, 200, nullptr, false, false},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The brackets balance, giving 200000 bytes of well-formed text, so it is the depth that the
    // parser has to survive without running out of stack.
    std::string body = c.body ? c.body : std::string(100000, '[') + std::string(100000, ']');
    FakeResponse response(c.status, body);
    KelHttpResult result;
    result.error = c.error;
    result.state = c.state;
    result.response = &response;
    // The result only borrows this pointer, so the response must stay alive until AcceptAnswer
    // returns.
    result.body = response.Body().c_str();
    JsonObject root;
    EXPECT_EQ(COrgrosterBiz::AcceptAnswer(&result, root), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(COrgrosterBiz::IsRespCodeOk(root), c.codeOk);
    }
  }
  JsonObject root;
  EXPECT_FALSE(COrgrosterBiz::AcceptAnswer(nullptr, root));
  // State 4 is the complete state of the good row, which leaves the absent response as the thing
  // under test.
  KelHttpResult noResponse;
  noResponse.state = 4;
  EXPECT_FALSE(COrgrosterBiz::AcceptAnswer(&noResponse, root));
}

// An object or an array reads as empty just like a missing member, so a caller of ReadText cannot
// tell these apart. True reads as "1".
TEST(OrgAnswerAcceptance, MembersReadAsTextsAndMissingOnesAsEmpty) {
  JsonObject object;
  ASSERT_TRUE(JsonObject::Parse(R"({"s":"x","n":42,"b":true,"o":{},"a":[1]})", object));
  EXPECT_EQ(COrgrosterBiz::ReadText(object, "s"), "x");
  EXPECT_EQ(COrgrosterBiz::ReadText(object, "n"), "42");
  EXPECT_EQ(COrgrosterBiz::ReadText(object, "b"), "1");
  EXPECT_EQ(COrgrosterBiz::ReadText(object, "o"), "");
  EXPECT_EQ(COrgrosterBiz::ReadText(object, "a"), "");
  EXPECT_EQ(COrgrosterBiz::ReadText(object, "missing"), "");
}

TEST(OrgJsonArrays, GetArrayCopiesOnlyArraysAndArraySizeCountsOnlyArrays) {
  JsonObject object;
  ASSERT_TRUE(JsonObject::Parse(R"({"list":[1,2,3],"text":"[1]","obj":{"a":1}})", object));
  // Starting from 7 rather than null makes the copy visible, and in the loop below it would reveal
  // a failing call that still wrote to its output.
  Json::Value out(7);
  EXPECT_TRUE(object.GetArray("list", out));
  EXPECT_EQ(JsonObject(out).ArraySize(), 3u);
  for (const char* name : {"text", "obj", "missing", ""}) {
    Json::Value untouched(7);
    EXPECT_FALSE(object.GetArray(name, untouched)) << name;
    EXPECT_EQ(untouched, Json::Value(7));
  }
  Json::Value untouched(7);
  EXPECT_FALSE(object.GetArray(nullptr, untouched));
  // The root object has three members but is no array, so its size is 0.
  EXPECT_EQ(object.ArraySize(), 0u);
  EXPECT_EQ(JsonObject(Json::Value("text")).ArraySize(), 0u);
  EXPECT_EQ(JsonObject(Json::Value(Json::arrayValue)).ArraySize(), 0u);
}

TEST(OrgMessageIds, NeedFortyBytesAndAreUpperCaseGuids) {
  // One byte under the limit: the call must leave the buffer as it was, with no shortened id and
  // no terminator.
  char small[39];
  std::memset(small, 'x', sizeof(small));
  COrgrosterBiz::MakeMessageId(small, sizeof(small));
  // The buffer has no terminating zero here, so its length is passed explicitly.
  EXPECT_EQ(std::string(small, sizeof(small)), std::string(39, 'x'));
  char id[64];
  COrgrosterBiz::MakeMessageId(id, sizeof(id));
  const std::string text(id);
  ASSERT_EQ(text.size(), 36u);
  for (size_t i = 0; i < text.size(); ++i) {
    // Hyphens at 8, 13, 18 and 23 split the 36 characters into groups of 8, 4, 4, 4 and 12.
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(text[i], '-');
    else
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[i])) && !std::islower(text[i]));
  }
  char other[64];
  COrgrosterBiz::MakeMessageId(other, sizeof(other));
  EXPECT_STRNE(id, other);
}

TEST(OrgClientVersion, ProgramWithoutVersionGivesEmptyText) {
  char version[64];
  // Filling the buffer first proves that a false return still writes an empty text instead of
  // leaving old bytes.
  std::memset(version, 'x', sizeof(version));
  // Whether the test program carries a version depends on how it was built, so both outcomes are
  // accepted and each has its own check.
  if (!COrgrosterBiz::GetClientVersion(version))
    EXPECT_STREQ(version, "");
  else
    EXPECT_NE(std::strchr(version, '.'), nullptr);
}

class OrgTreeRules : public OrgFixture {
 protected:
  // Returns a node without a parent, or null if creation failed. It belongs to the caller until an
  // AddChild succeeds.
  IKelTreeDataInfo* Make(int kind, const char* id) {
    IKelTreeDataInfo* node = nullptr;
    EXPECT_TRUE(Friends()->CreateItem(kind, &node));
    if (node)
      node->SetId(id);
    return node;
  }
};

TEST_F(OrgTreeRules, ParentTakesNodesRemovalDestroysClonesAreDetached) {
  IKelOrgTree* tree = Tree();
  ASSERT_NE(tree, nullptr);
  IKelTreeDataInfo* enterprise = Make(kKelOrgEnterprise, "E");
  IKelTreeDataInfo* department = Make(kKelOrgDepartment, "D");
  IKelTreeDataInfo* member = Make(kKelOrgMember, "M");
  IKelTreeDataInfo* none = nullptr;
  EXPECT_FALSE(Friends()->CreateItem(4, &none));
  EXPECT_EQ(none, nullptr);
  ASSERT_TRUE(tree->AddChild(enterprise));
  ASSERT_TRUE(enterprise->AddChild(department));
  ASSERT_TRUE(department->AddChild(member));
  // The root is not counted: these are the enterprise, the department and the member.
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 3);

  // Refused: a node that has a parent, the node itself, an ancestor, the root, null.
  EXPECT_FALSE(tree->AddChild(department));
  EXPECT_FALSE(department->AddChild(department));
  // Accepting this would close a ring, since the enterprise is already above the member.
  EXPECT_FALSE(member->AddChild(enterprise));
  EXPECT_FALSE(enterprise->AddChild(tree));
  EXPECT_FALSE(enterprise->AddChild(nullptr));
  EXPECT_FALSE(enterprise->RemoveChild(member));  // not its child
  EXPECT_EQ(member->GetParent(), department);

  IKelTreeDataInfo* copy = nullptr;
  // The clone is deep: the department and its member are both copied, so the count goes from 3 to
  // 5.
  ASSERT_TRUE(department->Clone(&copy));
  EXPECT_EQ(copy->GetParent(), nullptr);
  EXPECT_EQ(copy->GetId(), "D");
  ASSERT_EQ(copy->GetChildCount(), 1);
  EXPECT_NE(copy->GetChildAt(0), member);
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 5);
  // A detached copy belongs to whoever asked for it, and deleting it takes its child along.
  delete copy;
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 3);

  // Deleting an attached node takes it out of its parent first.
  delete member;
  EXPECT_EQ(department->GetChildCount(), 0);
  // Two nodes go here, so the enterprise and department pointers must not be used afterwards.
  EXPECT_TRUE(tree->RemoveChild(enterprise));  // with its department
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 0);
  EXPECT_EQ(tree->GetChildCount(), 0);
  EXPECT_EQ(tree->GetChildAt(0), nullptr);
  EXPECT_EQ(tree->GetChildAt(-1), nullptr);
}

TEST_F(OrgTreeRules, FindsByIdAndMembersByKey) {
  IKelOrgTree* tree = Tree();
  IKelTreeDataInfo* enterprise = Make(kKelOrgEnterprise, "E");
  IKelTreeDataInfo* department = Make(kKelOrgDepartment, "D");
  IKelTreeDataInfo* member = Make(kKelOrgMember, "user-1");
  // Key and id differ on purpose, because FindMember goes by the key while the other two finders
  // go by the id.
  member->SetKey("address-1");
  ASSERT_TRUE(tree->AddChild(enterprise));
  ASSERT_TRUE(enterprise->AddChild(department));
  ASSERT_TRUE(department->AddChild(member));
  EXPECT_EQ(Friends()->FindEnterprise("E"), enterprise);
  EXPECT_EQ(Friends()->FindDepartment("D"), department);
  EXPECT_EQ(Friends()->FindMember("address-1"), member);
  EXPECT_EQ(Friends()->FindMember("user-1"), nullptr);
  // "D" exists, but as a department: a finder does not return a node of another kind.
  EXPECT_EQ(Friends()->FindEnterprise("D"), nullptr);
  EXPECT_EQ(Friends()->FindDepartment(""), nullptr);
  EXPECT_EQ(Friends()->FindDepartment(nullptr), nullptr);
}

TEST_F(OrgTreeRules, WithoutTreeNothingIsMade) {
  ASSERT_TRUE(kelhost::SetOrgTree(false));
  IKelTreeDataInfo* node = nullptr;
  EXPECT_FALSE(Friends()->CreateItem(kKelOrgMember, &node));
  EXPECT_EQ(Friends()->GetOrgRoot(), nullptr);
  // Requests still go, answers find no tree: nothing is written, 399 is told.
  server_->SetOrganisation({{"orgId", "A"}, {"orgName", "甲"}});
  FetchOrganisations();
  EXPECT_EQ(TakeMessageIds(), std::vector<int>{kOrgMsgNoEnterprises});
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 0);
  // The tree is put back before TearDown clears it.
  ASSERT_TRUE(kelhost::SetOrgTree(true));
}

}  // namespace
}  // namespace orgtest

namespace orgtest {
namespace {

class OrgBases : public OrgFixture {};

TEST_F(OrgBases, EmptySettingsSelectTheBuiltInHttpsBases) {
  ASSERT_TRUE(kelhost::SetServerSetting("orgAddressServer", ""));
  ASSERT_TRUE(kelhost::SetServerSetting("interflowServer", ""));
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(Biz()->GetOrgAddrBaseUrl().rfind("https://", 0), 0u);
  EXPECT_EQ(Biz()->GetInterflowBaseUrl().rfind("https://", 0), 0u);
  ASSERT_TRUE(kelhost::SetServerSetting("interflowServer", "http://127.0.0.1:9"));
  EXPECT_EQ(Biz()->GetInterflowBaseUrl(), "http://127.0.0.1:9");
  std::string url;
  ASSERT_TRUE(Biz()->BuildRequestUrl("http://h:1", kInterflowService, "EnterpriseList", url));
  // The owner's mobile 13800000001 from the settings appears with "tel:+86" in front of it,
  // between the version and the operation.
  EXPECT_EQ(url, "http://h:1/orgaddrinterflow/v1/tel:+8613800000001/EnterpriseList");
  EXPECT_FALSE(Biz()->BuildRequestUrl("http://h:1", kOrgAddrService, nullptr, url));
  EXPECT_FALSE(Biz()->BuildRequestUrl("http://h:1", nullptr, "OrgInfoList", url));
}

TEST_F(OrgBases, CommonCrossEnterpriseMembersCarryTheDeviceIdAndAFreshMessageId) {
  Json::Value first(Json::objectValue);
  Json::Value second(Json::objectValue);
  Biz()->AddInterflowCommonMembers(first);
  Biz()->AddInterflowCommonMembers(second);
  EXPECT_EQ(first["from"].asString(), "mcontact_api_qytxljrlxr_ombrelPC");
  EXPECT_EQ(first["client_id"].asString(), "5");
  EXPECT_EQ(first["device_id"].asString().size(), 32u);
  // The device id stays the same from call to call, while the message id must be new for each
  // request.
  EXPECT_EQ(first["device_id"], second["device_id"]);
  EXPECT_NE(first["msgId"], second["msgId"]);
  EXPECT_TRUE(first["version"].isString());
  // Written with sorted keys, every value a string.
  const std::string body = COrgrosterBiz::WriteBody(first);
  EXPECT_LT(body.find("\"client_id\""), body.find("\"device_id\""));
  EXPECT_LT(body.find("\"device_id\""), body.find("\"from\""));
  EXPECT_LT(body.find("\"from\""), body.find("\"msgId\""));
}

}  // namespace
}  // namespace orgtest

namespace orgtest {
namespace {

class OrgCommandSink : public OrgFixture {};

// The host's first-generation events are given back once each; other commands are not
// taken, and nothing else changes.
TEST_F(OrgCommandSink, GivesBackTheHostsEventsAndTakesNothingElse) {
  // Lives on the test's stack and counts its releases instead of deleting itself.
  class Event : public IKelCompatibleEvent {
   public:
    void Release() override { ++releases; }
    int releases = 0;
  };
  const struct {
    int kind;
    int sub;
  } events[] = {{2, 4}, {4, 1}, {4, 8}, {4, 0}};
  for (const auto& e : events) {
    Event event;
    event.kind = e.kind;
    event.sub = e.sub;
    kel::KelCommandObjectV2 command(kCompatibleEventCommandId, kCompatibleEventCommandName, &event);
    Biz()->OnCommandObjExecute(&command);
    // The event is a local of this loop, so nothing may still be using it when the round ends.
    kelhost::WaitIdle();
    EXPECT_EQ(event.releases, 1) << e.kind << "/" << e.sub;
  }
  Event event;
  // The right name with another id is refused, so the name alone does not make a command ours. The
  // event stays unreleased and remains the sender's.
  kel::KelCommandObjectV2 other(2, kCompatibleEventCommandName, &event);
  EXPECT_FALSE(Biz()->OnCommandObjExecute(&other));
  kel::KelCommandObjectV2 empty(kCompatibleEventCommandId, kCompatibleEventCommandName, nullptr);
  EXPECT_FALSE(Biz()->OnCommandObjExecute(&empty));
  EXPECT_EQ(event.releases, 0);
  EXPECT_TRUE(kelhost::TakeOrgViewMessages().empty());
  EXPECT_EQ(kelhost::OrgTreeText(), "");
}

}  // namespace
}  // namespace orgtest
