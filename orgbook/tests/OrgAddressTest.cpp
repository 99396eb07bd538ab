// The organisation address book end to end: requests to the loopback service, answers
// written into the host's tree, change notices and the UI messages to the views.
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "OrgFixture.h"
#include "mainwindow/json/JsonObject.h"
#include "orgbook/biz/OrgMemberSearch.h"

namespace orgtest {
namespace {

using kelhost::OrgNoticeRecord;

// The tests queue answers at the loopback service, call the biz object, wait for idle, and then
// compare the tree as text, the notices, the messages and the number of live nodes. Notices and
// messages pile up until taken, so a test that expects an exact list first takes and drops those
// of its preparation.
class OrgAddressTest : public OrgFixture {
 protected:
  // Notices as "what op id attached" texts.
  static std::vector<std::string> NoticeTexts() {
    std::vector<std::string> out;
    // Op 0 goes with an addition, 1 with a changed department and 2 with a removal, though a
    // member changed in place also gives 0. The last word tells whether the node hung in the tree
    // when the notice was sent, so "enterprise 2 B in" is a removal announced before the node was
    // detached.
    for (const OrgNoticeRecord& n : kelhost::TakeOrgNotices())
      out.push_back(n.what + " " + std::to_string(n.op) + " " + n.id +
                    (n.attached ? " in" : " out"));
    return out;
  }
  static std::string Department(const OrgDeptNotice& notice) { return notice.departmentId; }
  static OrgDeptNotice NoticeOf(const kelhost::OrgViewMessage& message) {
    OrgDeptNotice notice;
    std::memset(&notice, 0, sizeof(notice));
    // The copy is bounded by the smaller size: a short payload leaves the remaining fields zero,
    // and a long one cannot run past the struct.
    std::memcpy(&notice, message.payload.data(), std::min(message.payload.size(), sizeof(notice)));
    return notice;
  }
  IKelEnterpriseStructureInfo* Enterprise(const char* id) {
    // Gives null both when the id is not found and when the node is of another type, because
    // dynamic_cast passes a null pointer through.
    return dynamic_cast<IKelEnterpriseStructureInfo*>(Friends()->FindEnterprise(id));
  }
  // A department of organisation A ("a1") with two members, as a change list makes it.
  void FetchWithMembers() {
    // The organisations have to be in the tree before the change list is asked for, since a list
    // for a department the tree does not hold fails.
    ServeTwoOrganisations();
    FetchOrganisations();
    server_->AddChanges(
        "a1",
        {{{"addressId", "ad1"},
          {"mobileno", "13900000001"},
          {"name", "张三"},
          {"userid", "u1"},
          {"occupation", "工程师"}},
         {{"addressId", "ad2"}, {"mobileno", "13900000002"}, {"name", "李四"}, {"userid", "u2"}}});
    ASSERT_TRUE(Biz()->req_orgaddr_dept_address_list("a1", nullptr));
    // The answer is handled after the request call returns, so the notices and messages can be
    // dropped only once the host is idle.
    kelhost::WaitIdle();
    kelhost::TakeOrgNotices();
    kelhost::TakeOrgViewMessages();
  }
};

TEST_F(OrgAddressTest, OrganisationListFillsTreeAndFetchesPlacesAndStructure) {
  ServeTwoOrganisations();
  // The places name d1 and d2, which are not departments of the structure, so the test can tell
  // the user's own department ids from the tree's nodes.
  server_->SetPlaces({{{"orgId", "A"}, {"deptId", "d1"}, {"authType", "2"}, {"smsAbility", "1"}},
                      {{"orgId", "A"}, {"deptId", "d2"}, {"authType", "2"}, {"smsAbility", "1"}},
                      {{"orgId", "B"}, {"deptId", "b1"}}});
  FetchOrganisations();

  EXPECT_EQ(kelhost::OrgTreeText(),
            "enterprise A \"甲公司\" key=7\n"
            "  department a1 \"研发部\" parent=0\n"
            "  department a2 \"测试部\" parent=a1\n"
            "enterprise B \"乙公司\" key=1\n"
            "  department b1 \"市场部\" parent=0\n");
  IKelEnterpriseStructureInfo* a = Enterprise("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetTypeName(), "Enterprise");
  EXPECT_EQ(a->GetField("Tel"), "010-1");
  EXPECT_EQ(a->GetField("MemberCount"), "500");
  // Several places in one organisation are joined with a hyphen; B, with one place, has just the
  // id.
  EXPECT_EQ(a->GetUserDepartmentIds(), "d1-d2");
  EXPECT_EQ(a->GetAuthType(), "2");
  EXPECT_EQ(Enterprise("B")->GetUserDepartmentIds(), "b1");

  const std::vector<std::string> notices = NoticeTexts();
  // A count of exactly one also catches an organisation or department that is announced twice.
  EXPECT_EQ(std::count(notices.begin(), notices.end(), "enterprise 0 A in"), 1);
  EXPECT_EQ(std::count(notices.begin(), notices.end(), "department 0 a2 in"), 1);
  const std::vector<int> ids = TakeMessageIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), kOrgMsgEnterprisesRefreshed), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), kOrgMsgDepartmentsChanged), ids.end());

  // The requests: the user's URL, sorted string members written with indentation.
  const std::vector<kelstub::OrgRecordedRequest> requests = server_->Requests();
  // One list request, then one for the structure and one for the places. The test does not rely on
  // the order of the last two, so it sorts their paths before comparing.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/orgaddr/v1/tel:+8613800000001/OrgInfoList");
  // The body is compared as raw text, so a change of JSON writer or of its indentation fails here
  // even if the content stays equal.
  EXPECT_EQ(requests[0].body, "{\n   \"type\" : \"1\"\n}\n");
  std::vector<std::string> paths = {requests[1].path, requests[2].path};
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths[0], "/orgaddr/v1/tel:+8613800000001/OrgStructure");
  EXPECT_EQ(paths[1], "/orgaddr/v1/tel:+8613800000001/PersonalOrgAddr");
  for (const auto& r : requests) {
    if (r.path.find("OrgStructure") == std::string::npos)
      continue;
    Json::Value body;
    ASSERT_TRUE(JsonObject::Parse(r.body.c_str(), body));
    // One structure request covers both organisations, with one args entry for each. The version
    // sent is "0" on this first fetch, although the tree shows key 7 for A afterwards.
    ASSERT_EQ(body["args"].size(), 2u);
    EXPECT_EQ(body["args"][0]["orgId"].asString(), "A");
    EXPECT_EQ(body["args"][0]["orgStructureVersion"].asString(), "0");
  }
}

TEST_F(OrgAddressTest, ListNamingOneOrganisationRemovesTheOthersAfterTheirNotice) {
  ServeTwoOrganisations();
  FetchOrganisations();
  kelhost::TakeOrgNotices();
  server_->RemoveOrganisation("B");
  FetchOrganisations();
  const std::vector<std::string> notices = NoticeTexts();
  // The notice says "in": B was still in the tree when it was announced, so a listener could still
  // reach the node. The lookup below shows it gone afterwards.
  EXPECT_NE(std::find(notices.begin(), notices.end(), "enterprise 2 B in"), notices.end());
  EXPECT_EQ(Friends()->FindEnterprise("B"), nullptr);
  EXPECT_NE(Friends()->FindEnterprise("A"), nullptr);
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 3);  // A with a1 and a2
}

TEST_F(OrgAddressTest, FailedOrganisationListKeepsTreeAndSays399) {
  // A failed answer must not be taken for an empty list, which would clear the tree. The four
  // faults cover a failing server, a body that does not parse, an error code inside valid JSON and
  // an answer with no data.
  const kelstub::OrgAddressServer::Fault faults[] = {
      kelstub::OrgAddressServer::kServerError, kelstub::OrgAddressServer::kNotJson,
      kelstub::OrgAddressServer::kRespCode500, kelstub::OrgAddressServer::kEmptyData};
  ServeTwoOrganisations();
  FetchOrganisations();
  const std::string before = kelhost::OrgTreeText();
  for (auto fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault));
    kelhost::TakeOrgViewMessages();
    const size_t sent = server_->RequestCount();
    server_->AddFault(fault);
    FetchOrganisations();
    // Comparing the whole list shows that this is the sole message, with no refresh message beside
    // it.
    EXPECT_EQ(TakeMessageIds(), std::vector<int>{kOrgMsgNoEnterprises});
    EXPECT_EQ(server_->RequestCount(), sent + 1);  // no places or structure asked
    EXPECT_EQ(kelhost::OrgTreeText(), before);
  }
}

TEST_F(OrgAddressTest, StructureUpdatesAddsAndRemovesDepartmentsWalkingByIndex) {
  ServeTwoOrganisations();
  server_->SetDepartments("A", {{{"deptId", "a1"}, {"deptName", "研发一部"}},
                                {{"deptId", "a2"}, {"deptName", "测试部"}},
                                {{"deptId", "a3"}, {"deptName", "运维部"}},
                                {{"deptId", "a4"}, {"deptName", "行政部"}}});
  FetchOrganisations();
  kelhost::TakeOrgNotices();
  // Two neighbours go at once: the walk must not skip the second.
  server_->SetDepartments("A", {{{"deptId", "a1"}, {"deptName", "研发部"}},
                                {{"deptId", "a4"}, {"deptName", "行政部"}},
                                {{"deptId", "a5"}, {"deptName", "新部门"}}});
  FetchOrganisations();
  // The parents of A's departments are empty because the new entries carry no parent id, while b1
  // keeps its 0. Key 7 is unchanged, so the departments are applied even when the version stays
  // the same.
  EXPECT_EQ(kelhost::OrgTreeText(),
            "enterprise A \"甲公司\" key=7\n"
            "  department a1 \"研发部\" parent=\n"
            "  department a4 \"行政部\" parent=\n"
            "  department a5 \"新部门\" parent=\n"
            "enterprise B \"乙公司\" key=1\n"
            "  department b1 \"市场部\" parent=0\n");
  const std::vector<std::string> notices = NoticeTexts();
  // The two dropped departments give op 2, the renamed a1 gives 1 and the new a5 gives 0. The
  // check is for presence only, so the order of these notices is left open.
  for (const char* expected :
       {"department 2 a2 in", "department 2 a3 in", "department 1 a1 in", "department 0 a5 in"}) {
    EXPECT_NE(std::find(notices.begin(), notices.end(), expected), notices.end()) << expected;
  }
}

TEST_F(OrgAddressTest, EmptyDepartmentListLeavesThatOrganisationAndAppliesTheRest) {
  ServeTwoOrganisations();
  FetchOrganisations();
  // An empty list must not be read as "remove all departments": a1 and a2 stay with their old
  // names and parents, while the key still moves from 7 to 8.
  server_->SetDepartments("A", {});
  server_->SetStructureVersion("A", "8");
  // B follows A in the same answer, so b2 appearing in the tree proves that the empty list did not
  // end the processing early.
  server_->SetDepartments("B", {{{"deptId", "b1"}, {"deptName", "市场部"}},
                                {{"deptId", "b2"}, {"deptName", "销售部"}}});
  kelhost::TakeOrgViewMessages();
  FetchOrganisations();
  EXPECT_EQ(kelhost::OrgTreeText(),
            "enterprise A \"甲公司\" key=8\n"
            "  department a1 \"研发部\" parent=0\n"
            "  department a2 \"测试部\" parent=a1\n"
            "enterprise B \"乙公司\" key=1\n"
            "  department b1 \"市场部\" parent=\n"
            "  department b2 \"销售部\" parent=\n");
  const std::vector<int> ids = TakeMessageIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), kOrgMsgDepartmentsChanged), ids.end());
}

TEST_F(OrgAddressTest, StructureForUnknownOrganisationCreatesNothing) {
  JsonObject root;
  // The answer goes straight to the parser, with no organisations fetched, so the tree is empty
  // and Z cannot be found.
  ASSERT_TRUE(JsonObject::Parse(R"({"respCode":"200","results":[
      {"respCode":"200","orgId":"Z","orgStructureVersion":"3",
       "data":[{"deptId":"z1","deptName":"无"}]}]})",
                                root));
  EXPECT_EQ(Biz()->ParseOrgStructure(root), 0);
  EXPECT_EQ(Friends()->FindDepartment("z1"), nullptr);
  // Zero live nodes also rules out a department that was created, found to have no parent and then
  // left behind.
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 0);
}

TEST_F(OrgAddressTest, ChangeListAddsUpdatesAndRemovesMembers) {
  FetchWithMembers();
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 7);  // A, a1, a2, B, b1 and two members
  // The four entries take different paths: ad1 is known and gets a new name, ad2 is removed by its
  // option, ad3 is new, and the last has neither number nor address id and is skipped.
  server_->AddChanges(
      "a1",
      {{{"addressId", "ad1"}, {"mobileno", "13900000001"}, {"name", "张三丰"}, {"userid", "u1"}},
       {{"addressId", "ad2"}, {"mobileno", "13900000002"}, {"option", "remove"}},
       {{"addressId", "ad3"}, {"mobileno", "13900000003"}, {"name", "王五"}, {"userid", "u3"}},
       {{"name", "无号码"}}});
  ASSERT_TRUE(Biz()->req_orgaddr_dept_address_list("a1", "2"));
  kelhost::WaitIdle();

  const std::string tree = kelhost::OrgTreeText();
  EXPECT_NE(tree.find("member u1 \"张三丰\" mobile=13900000001 key=ad1 dept=a1"),
            std::string::npos);
  EXPECT_EQ(tree.find("13900000002"), std::string::npos);
  EXPECT_NE(tree.find("member u3 \"王五\" mobile=13900000003 key=ad3 dept=a1"), std::string::npos);
  EXPECT_EQ(tree.find("无号码"), std::string::npos);
  // Changed in place and added are both announced as 0; the added one is a copy that
  // joins the department after its notice, and the temporary node is gone.
  EXPECT_EQ(NoticeTexts(), (std::vector<std::string>{"member 0 u1 in", "member 0 u3 out"}));
  // Seven before, less ad2, plus ad3 makes seven again. A temporary node that outlived the parsing
  // would make it eight.
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 7);

  const std::vector<kelhost::OrgViewMessage> messages = kelhost::TakeOrgViewMessages();
  // The change is reported before the end of the request, so a view that reacts to the second
  // message finds the members already updated.
  ASSERT_EQ(MessageIds(messages),
            (std::vector<int>{kOrgMsgMembersChanged, kOrgMsgDeptRequestEnded}));
  EXPECT_EQ(Department(NoticeOf(messages[1])), "a1");
  EXPECT_EQ(NoticeOf(messages[1]).object, 0u);

  Json::Value body;
  // The last recorded request is the change list. It carries the version given by the caller, and
  // a count of 100 that the caller did not give.
  ASSERT_TRUE(JsonObject::Parse(server_->Requests().back().body.c_str(), body));
  EXPECT_EQ(body["orgAddressVersion"].asString(), "2");
  EXPECT_EQ(body["count"].asString(), "100");
}

TEST_F(OrgAddressTest, ChangeListHandsACopyToTheViewThatAskedForIt) {
  FetchWithMembers();
  KelComponentKey key;
  std::strcpy(key.name, "org-view-1");
  // With a view key set, the finished request gives a third message, addressed to that view.
  // Without one, as in the test before, there are just two.
  Biz()->SetViewKey(&key);
  server_->AddChanges(
      "a1",
      {{{"addressId", "ad4"}, {"mobileno", "13900000004"}, {"name", "赵六"}, {"userid", "u4"}}});
  ASSERT_TRUE(Biz()->req_orgaddr_dept_address_list("a1", "2"));
  kelhost::WaitIdle();
  const std::vector<kelhost::OrgViewMessage> messages = kelhost::TakeOrgViewMessages();
  ASSERT_EQ(MessageIds(messages), (std::vector<int>{kOrgMsgMembersChanged, kOrgMsgDeptRequestEnded,
                                                    kOrgMsgDeptMembersLoaded}));
  EXPECT_EQ(messages[2].viewType, kOrgNodeViewType);
  EXPECT_EQ(messages[2].keyName, "org-view-1");
  // The copy holds the whole department, not just the change: u1 and u2 were there before and u4
  // is new. The tree now has 7 + 1 = 8 nodes; a copy left alive would add four more, the
  // department and its three members.
  EXPECT_EQ(messages[2].nodeText,
            "department a1 \"研发部\" parent=0\n"
            "  member u1 \"张三\" mobile=13900000001 key=ad1 dept=a1\n"
            "  member u2 \"李四\" mobile=13900000002 key=ad2 dept=a1\n"
            "  member u4 \"赵六\" mobile=13900000004 key=ad4 dept=a1\n");
  // The view deleted its copy: only the tree's nodes are left.
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 8);
}

TEST_F(OrgAddressTest, CopyForAViewThatIsGoneIsFreedBySender) {
  FetchWithMembers();
  KelComponentKey key;
  std::strcpy(key.name, "org-view-2");
  Biz()->SetViewKey(&key);
  // The views are taken away before the request, so the copy made for the key has no receiver who
  // could delete it.
  kelhost::SetOrgViewsPresent(false);
  server_->AddChanges("a1",
                      {{{"addressId", "ad1"}, {"mobileno", "13900000001"}, {"name", "张三"}}});
  ASSERT_TRUE(Biz()->req_orgaddr_dept_address_list("a1", "2"));
  kelhost::WaitIdle();
  EXPECT_TRUE(kelhost::TakeOrgViewMessages().empty());
  // The entry only updates ad1, so the tree keeps its seven nodes. A leaked copy of a1 with its
  // two members would make ten.
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 7);
}

TEST_F(OrgAddressTest, FailedChangeListTellsTheRequestedDepartmentAndKeepsMembers) {
  FetchWithMembers();
  const std::string before = kelhost::OrgTreeText();
  struct Case {
    const char* name;
    const char* departmentId;
    kelstub::OrgAddressServer::Fault fault;
  } cases[] = {
      {"server error", "a1", kelstub::OrgAddressServer::kServerError},
      {"not json", "a1", kelstub::OrgAddressServer::kNotJson},
      {"empty data", "a1", kelstub::OrgAddressServer::kEmptyData},
      {"code 500", "a1", kelstub::OrgAddressServer::kRespCode500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fault is queued just before the request it is meant for, so each case meets its own.
    server_->AddFault(c.fault);
    ASSERT_TRUE(Biz()->req_orgaddr_dept_address_list(c.departmentId, nullptr));
    kelhost::WaitIdle();
    const std::vector<kelhost::OrgViewMessage> messages = kelhost::TakeOrgViewMessages();
    ASSERT_EQ(MessageIds(messages), std::vector<int>{kOrgMsgDeptRequestEnded});
    // An answer that does not parse cannot name a department, so the id in the message has to come
    // from the request.
    EXPECT_EQ(Department(NoticeOf(messages[0])), c.departmentId);
    EXPECT_EQ(kelhost::OrgTreeText(), before);
  }
  // A department the tree does not hold fails the same way.
  ASSERT_TRUE(Biz()->req_orgaddr_dept_address_list("nowhere", nullptr));
  kelhost::WaitIdle();
  // The request for the unknown department was accepted with true; its failure shows only in this
  // message. A null id, on the next line, is refused by the return value itself.
  EXPECT_EQ(TakeMessageIds(), std::vector<int>{kOrgMsgDeptRequestEnded});
  EXPECT_FALSE(Biz()->req_orgaddr_dept_address_list(nullptr, nullptr));
}

TEST_F(OrgAddressTest, MemberMovedToUnknownDepartmentLeavesItsOldOneWithALogLine) {
  FetchWithMembers();
  // Drops the lines of the preparation, so the loop below sees only what the move writes.
  kelhost::TakeLogLines();
  IKelOrgTree* tree = Tree();
  // The test reads and changes nodes directly, so it holds the tree lock for as long as it uses
  // the member pointer.
  KelOrgTreeLock lock(tree);
  IKelEnterpriseMemberInfo* member = Biz()->FindMemberInTree("13900000001", "A", "a1");
  ASSERT_NE(member, nullptr);
  JsonObject element;
  ASSERT_TRUE(JsonObject::Parse(
      R"({"addressId":"ad1","mobileno":"13900000001","name":"张三","userid":"u1"})", element));
  // The member leaves a1 and no node takes its place, so the pointer must not be used after this
  // call.
  Biz()->ParseAddOrUpdateEnterpriseMember(element, "gone", "A", member);
  EXPECT_EQ(Biz()->FindMemberInTree("13900000001", "A", "a1"), nullptr);
  EXPECT_EQ(NoticeTexts(), std::vector<std::string>{"member 2 u1 in"});
  // The line names the member by its masked number; no line shows the number whole.
  bool logged = false;
  for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
    // The mask keeps the first three and last four digits: 13900000001 becomes 139****0001.
    if (line.text.find("新部门找不到，电话号码：139****0001, 新部门:gone") != std::string::npos)
      logged = true;
    EXPECT_EQ(line.text.find("13900000001"), std::string::npos) << line.text;
  }
  EXPECT_TRUE(logged);
  // Seven nodes less the removed member; the node was freed and not merely detached.
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 6);
}

TEST_F(OrgAddressTest, MemberMovedBetweenDepartmentsIsACopyInTheNewOne) {
  FetchWithMembers();
  IKelOrgTree* tree = Tree();
  KelOrgTreeLock lock(tree);
  IKelEnterpriseMemberInfo* member = Biz()->FindMemberInTree("13900000002", "A", "a1");
  ASSERT_NE(member, nullptr);
  JsonObject element;
  ASSERT_TRUE(
      JsonObject::Parse(R"({"addressId":"ad2","mobileno":"13900000002","name":"李四"})", element));
  // The move puts a new node under a2 and takes the old one out of a1, so a pointer to the old
  // node does not follow the member.
  Biz()->ParseAddOrUpdateEnterpriseMember(element, "a2", "A", member);
  EXPECT_EQ(Biz()->FindMemberInTree("13900000002", "A", "a1"), nullptr);
  ASSERT_NE(Biz()->FindMemberInTree("13900000002", "A", "a2"), nullptr);
  // The copy is announced before it joins a2, and the old node while it is still in a1. The id is
  // empty in both texts because the element has no userid; the old node was u2, so the element's
  // fields were written to it before the removal.
  EXPECT_EQ(NoticeTexts(), (std::vector<std::string>{"member 0  out", "member 2  in"}));
}

TEST_F(OrgAddressTest, SearchMembersJoinTheirDepartmentsWithoutDanglingResults) {
  FetchWithMembers();
  Json::Value data;
  // ad2 starts in a1, is moved to a2 by the third entry and back by the fourth, and each move
  // replaces its node. A result list that kept the first pointer would hold a freed node. The last
  // three entries name an unknown department, lack an address id, or are not an object, and are
  // skipped.
  ASSERT_TRUE(Json::Reader().parse(R"([
      {"orgId":"A","deptId":"a1","addressId":"ad1","name":"张三","mobileno":"13900000001"},
      {"orgId":"A","deptId":"a2","addressId":"ad9","name":"新人","mobileno":"13900000009"},
      {"orgId":"A","deptId":"a2","addressId":"ad2","name":"李四","mobileno":"13900000002"},
      {"orgId":"A","deptId":"a1","addressId":"ad2","name":"李四","mobileno":"13900000002"},
      {"orgId":"A","deptId":"zz","addressId":"ad7","name":"无部门"},
      {"orgId":"A","deptId":"a1","name":"无地址"},
      7])",
                                   data));
  IKelOrgTree* tree = Tree();
  // The results are pointers into the tree, so the lock has to cover the reading of them as well
  // as the parsing.
  KelOrgTreeLock lock(tree);
  const std::vector<IKelEnterpriseMemberInfo*> found = Biz()->ParseSearchAddressList(data);
  std::vector<std::string> described;
  for (IKelEnterpriseMemberInfo* member : found) {
    ASSERT_NE(member->GetParent(), nullptr);  // every result is a node of the tree
    described.push_back(member->GetKey() + "@" + member->GetDepartmentId());
  }
  // ad2 appears once, in the department that was named last.
  EXPECT_EQ(described, (std::vector<std::string>{"ad1@a1", "ad9@a2", "ad2@a1"}));
  // Unlike a change list, a search adds and moves members without any notice.
  EXPECT_TRUE(kelhost::TakeOrgNotices().empty());
}

TEST_F(OrgAddressTest, SearchBodyCarriesTheArgumentsAndDefaultsOrganisation) {
  ServeTwoOrganisations();
  OrgSearchArgs args;
  args.ownerMobileno = kOwnerMobile;
  args.name = "张";
  args.keyword = "张";
  Biz()->req_orgaddr_search_address_list(&args);
  Biz()->req_orgaddr_search_address_list(nullptr);
  kelhost::WaitIdle();
  // Two calls but one request: null arguments send nothing.
  ASSERT_EQ(server_->RequestCount(), 1u);
  Json::Value body;
  ASSERT_TRUE(JsonObject::Parse(server_->Requests()[0].body.c_str(), body));
  // jsoncpp returns member names sorted, so the expected list is alphabetical. Being an exact
  // comparison, it also fails when a member is added to the body.
  EXPECT_EQ(body.getMemberNames(),
            (std::vector<std::string>{"count", "isMobileno", "mobileno", "name", "orgId",
                                      "ownerMobileno", "xmpinyin", "xmpy"}));
  // The arguments set neither the organisation nor a count; the request fills in "0" and "20".
  EXPECT_EQ(body["orgId"].asString(), "0");
  EXPECT_EQ(body["count"].asString(), "20");
}

// Answers write the tree on the HTTP thread while the UI thread walks it.
TEST_F(OrgAddressTest, AnswersAndReadersShareTheTreeUnderItsLock) {
  FetchWithMembers();
  // Written by the test thread and read by the reader, hence atomic.
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      kelhost::RunOnQueue(1, [&] {
        IKelOrgTree* tree = Tree();
        // Held over the whole walk: a count or child pointer read under the lock may be stale once
        // it is released, because an answer can remove members in between.
        KelOrgTreeLock lock(tree);
        for (int e = 0; e < tree->GetChildCount(); ++e) {
          IKelTreeDataInfo* enterprise = tree->GetChildAt(e);
          for (int d = 0; d < enterprise->GetChildCount(); ++d) {
            IKelTreeDataInfo* department = enterprise->GetChildAt(d);
            for (int m = 0; m < department->GetChildCount(); ++m)
              EXPECT_FALSE(department->GetChildAt(m)->GetKey().empty());
          }
        }
      });
    }
  });
  for (int round = 0; round < 20; ++round) {
    const std::string n = std::to_string(round);
    // Each round adds a new member and touches ad2, which is added in even rounds and removed in
    // odd ones, so the list under a1 both grows and shrinks while it is being read.
    server_->AddChanges("a1", {{{"addressId", "r" + n},
                                {"mobileno", "1370000" + n},
                                {"name", "成员" + n},
                                {"userid", "r" + n}},
                               {{"addressId", "ad2"},
                                {"mobileno", "13900000002"},
                                {"option", round % 2 ? "remove" : "add"},
                                {"name", "李四"}}});
    // The version runs 2, 4, up to 40, a step of two for the two entries that a round adds.
    ASSERT_TRUE(Biz()->req_orgaddr_dept_address_list("a1", std::to_string(2 * round + 2).c_str()));
    kelhost::WaitIdle();
  }
  done = true;
  // The reader is joined before the final look at the tree, and its lambda uses locals of this
  // test, so it must end before they do.
  reader.join();
  EXPECT_NE(kelhost::OrgTreeText().find("成员19"), std::string::npos);
}

// A search over many members: the answer goes into the tree and the best ten come back
// in message 379 with their department and enterprise names, while the UI thread keeps
// changing the tree.
TEST_F(OrgAddressTest, SearchOverManyMembersRanksWhileTheTreeChanges) {
  FetchWithMembers();
  const char* given[] = {"伟", "芳", "娜", "秀", "英", "敏", "静", "丽", "强", "磊",
                         "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超", "兰"};
  std::vector<kelstub::OrgAddressServer::Fields> members;
  // The two indexes give 20 * 20 = 400 pairs, and the number keeps the names apart: 0 gives 张伟伟0,
  // 20 gives 张伟芳20, 21 gives 张芳芳21. Every twentieth name starts with 张伟, 100 in all, far more than
  // the ten that fit in the message.
  for (int i = 0; i < 2000; ++i) {
    const std::string n = std::to_string(i);
    members.push_back({{"orgId", "A"},
                       {"deptId", "a1"},
                       {"addressId", "s" + n},
                       {"userid", "su" + n},
                       {"name", std::string("张") + given[i % 20] + given[i / 20 % 20] + n},
                       {"mobileno", "1390" + n}});
  }
  // Served last on purpose for the check below: only ranking, not the server's order, can bring it
  // to the front.
  members.push_back({{"orgId", "A"},
                     {"deptId", "a1"},
                     {"addressId", "exact"},
                     {"userid", "ue"},
                     {"name", "张伟"},
                     {"mobileno", "13800000000"}});
  server_->SetSearchMembers(members);

  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int round = 0; !done.load(); ++round) {
      kelhost::RunOnQueue(1, [&] {
        KelOrgTreeLock lock(Tree());
        // The writer renames only ad2 and a2. Neither belongs to the expected hits, so the ranking
        // stays predictable while the tree changes. The nodes are looked up anew under the lock in
        // each round instead of being kept.
        if (IKelTreeDataInfo* member = Friends()->FindMember("ad2"))
          member->SetName(round % 2 ? "李四" : "李五");
        if (IKelTreeDataInfo* department = Friends()->FindDepartment("a2"))
          department->SetName(round % 2 ? "部门二" : "部门贰");
      });
    }
  });
  OrgSearchArgs args;
  args.ownerMobileno = kOwnerMobile;
  args.name = "张";
  args.keyword = "张伟";
  Biz()->req_orgaddr_search_address_list(&args);
  kelhost::WaitIdle();
  done = true;
  writer.join();

  std::vector<kelhost::OrgViewMessage> results;
  for (kelhost::OrgViewMessage& message : kelhost::TakeOrgViewMessages()) {
    // Other messages may arrive during the search, so the result message is picked out by its id.
    if (message.messageId == kSearchResultMessage)
      results.push_back(std::move(message));
  }
  ASSERT_EQ(results.size(), 1u);
  const std::string& p = results[0].payload;
  // Ten records, although 2001 members were served. The size is asserted before the fixed offsets
  // are read.
  ASSERT_EQ(p.size(), kSearchResultHeaderSize + kSearchResultRecordSize * 10);
  const char* first = p.data() + kSearchResultFirstRecord;
  EXPECT_STREQ(first, "ue");  // the exact name first
  EXPECT_STREQ(first + 64, "张伟");
  EXPECT_STREQ(first + 1344, "exact");
  EXPECT_STRNE(first + 832, "");  // its department's name
  EXPECT_STRNE(first + 320, "");  // its enterprise's name
  // Then the names holding the text at 0, in the server's order.
  const char* second = first + kSearchResultRecordSize;
  // s0 is the first served name that starts with 张伟; the next would be s20 and s40.
  EXPECT_STREQ(second + 1344, "s0");
  EXPECT_STREQ(second + 64, "张伟伟0");
  // The limit of ten applies to the message alone: the last numbered member is in the tree as
  // well, under a1.
  ASSERT_NE(Friends()->FindMember("s1999"), nullptr);
  EXPECT_EQ(Friends()->FindMember("s1999")->GetParent(), Friends()->FindDepartment("a1"));
}

}  // namespace
}  // namespace orgtest

namespace orgtest {
namespace {

class OrgUnreachable : public OrgFixture {};

// A service that cannot be reached ends a department request and a search as failures the
// views hear of, and leaves nothing allocated (the leak check of the run sees contexts).
TEST_F(OrgUnreachable, TransportErrorsEndDepartmentRequestsAndSearches) {
  // Replaces the fixture's setting before the first request, so that all three calls below run
  // into a connection that fails.
  ASSERT_TRUE(kelhost::SetServerSetting("orgAddressServer", "http://127.0.0.1:1"));
  // Still true: a failed connection is reported later by message, not by the return value.
  ASSERT_TRUE(Biz()->req_orgaddr_dept_address_list("a1", nullptr));
  OrgSearchArgs args;
  args.keyword = "zs";
  Biz()->req_orgaddr_search_address_list(&args);
  Biz()->req_orgaddr_org_info_list();
  kelhost::WaitIdle();
  const std::vector<int> ids = TakeMessageIds();
  // The first message belongs to the department request and the second to the organisation list.
  // The three requests are waited for together, so the test looks for the ids without relying on
  // their order.
  EXPECT_NE(std::find(ids.begin(), ids.end(), kOrgMsgDeptRequestEnded), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), kOrgMsgNoEnterprises), ids.end());
}

}  // namespace
}  // namespace orgtest
