// The cross-enterprise directory end to end: real HTTP to a scripted loopback service,
// answers written into the host's organisation tree, notices and UI messages recorded by
// the host's views.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedService.h"
#include "data/KelData.h"
#include "orgbook/biz/OrgrosterBiz.h"
#include "platform/host/control/OrgTreeControl.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/hostui/control/OrgViewControl.h"
#include "platform/testkit/HostUiFixture.h"

namespace {

// Runs the cross-enterprise requests of COrgrosterBiz over real HTTP and checks what they leave
// behind. A test builds a tree, scripts the reply with AnswerWith, calls a req_ method and waits
// for idle; the answer is by then written into the tree, and the notices and view messages can be
// taken. Taking empties the recordings, so Drain comes after the tree is built and before the
// request. The COrgrosterBiz instance outlives a test, and with it the view key and the count of
// list repeats.
constexpr char kOwnerMobile[] = "13800000000";

class InterflowTest : public kelhost::HostUiFixture {
 protected:
  void SetUp() override {
    HostUiFixture::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so it has to be asked for here
    // before the host is used.
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(server_.IsListening());
    ASSERT_TRUE(kelhost::SetOwnerRecord({{"mobile", kOwnerMobile}}));
    ASSERT_TRUE(kelhost::SetOrgTree(true));
    ASSERT_TRUE(kelhost::SetServerSetting("interflowServer", server_.BaseUrl()));
    Biz()->SetViewKey(nullptr);
    // Discards what the steps above recorded, so that a test sees only its own messages.
    Drain();
  }

  void TearDown() override {
    // The key sits in the shared instance and would otherwise direct the next test's messages to
    // this test's view.
    Biz()->SetViewKey(nullptr);
    kelhost::ClearOrgTree();
    HostUiFixture::TearDown();
  }

  static COrgrosterBiz* Biz() { return COrgrosterBiz::Instance(); }
  static IKelOwnerInfoFriendListData* Data() { return Biz()->FriendData(); }
  static std::string Path(const std::string& operation) {
    return std::string("/orgaddrinterflow/v1/tel:+86") + kOwnerMobile + "/" + operation;
  }
  // Scripting an operation again replaces its answer for later requests, which the table tests use
  // to change the reply in each round.
  void AnswerWith(const std::string& operation, const std::string& body, int status = 200) {
    server_.Answer("POST", Path(operation), status, body);
  }
  // The bodies the service received for an operation, parsed.
  std::vector<Json::Value> Bodies(const std::string& operation) {
    std::vector<Json::Value> bodies;
    for (const auto& request : server_.Requests()) {
      if (request.path != Path(operation))
        continue;
      Json::Value body;
      // The parse result is not checked: a body that is not JSON still adds an entry, so the
      // number of bodies equals the number of requests.
      Json::Reader().parse(request.body, body);
      bodies.push_back(body);
    }
    return bodies;
  }
  static void Drain() {
    // Waiting comes first, since work still running could record something after the lists were
    // emptied.
    kelhost::WaitIdle();
    kelhost::TakeOrgNotices();
    kelhost::TakeOrgViewMessages();
    kelhost::TakeLogLines();
  }
  static std::vector<int> MessageIds(const std::vector<kelhost::OrgViewMessage>& messages) {
    std::vector<int> ids;
    for (const auto& m : messages)
      ids.push_back(m.messageId);
    return ids;
  }
  static std::vector<std::string> Notices(const std::vector<kelhost::OrgNoticeRecord>& notices) {
    std::vector<std::string> out;
    for (const auto& n : notices)
      out.push_back(n.what + " " + std::to_string(n.op) + " " + n.id);
    return out;
  }

  // Tree building for the tests (the host's own nodes, added as the biz adds them).
  static IKelEnterpriseStructureInfo* AddEnterprise(const std::string& id,
                                                    const std::string& name) {
    IKelTreeDataInfo* node = nullptr;
    EXPECT_TRUE(Data()->CreateItem(kKelOrgEnterprise, &node));
    node->SetTypeName("Enterprise");
    node->SetId(id.c_str());
    node->SetName(name.c_str());
    // From here the tree owns the node, and the returned pointer is only borrowed until the node
    // is removed or the tree cleared.
    EXPECT_TRUE(Data()->GetOrgTree()->AddChild(node));
    return dynamic_cast<IKelEnterpriseStructureInfo*>(node);
  }
  static IKelEnterpriseGroupInfo* AddDepartment(IKelTreeDataInfo* enterprise,
                                                const std::string& id,
                                                const std::string& name,
                                                const std::string& depth) {
    IKelTreeDataInfo* node = nullptr;
    EXPECT_TRUE(Data()->CreateItem(kKelOrgDepartment, &node));
    auto* department = dynamic_cast<IKelEnterpriseGroupInfo*>(node);
    department->SetTypeName("EnterpriseList");
    department->SetId(id.c_str());
    department->SetName(name.c_str());
    department->SetDepth(depth.c_str());
    // The department carries its enterprise's id itself, and opening a department sends that id
    // along with its own.
    department->SetEnterpriseId(enterprise->GetId().c_str());
    EXPECT_TRUE(enterprise->AddChild(node));
    return department;
  }
  static IKelEnterpriseMemberInfo* AddMember(IKelTreeDataInfo* department,
                                             const std::string& key,
                                             const std::string& name,
                                             const std::string& mobile) {
    IKelTreeDataInfo* node = nullptr;
    EXPECT_TRUE(Data()->CreateItem(kKelOrgMember, &node));
    auto* member = dynamic_cast<IKelEnterpriseMemberInfo*>(node);
    member->SetTypeName("EnterpriseMember");
    member->SetKey(key.c_str());
    // Id and key start out equal, so a test can see an answer change the id while the key keeps
    // identifying the member.
    member->SetId(key.c_str());
    member->SetName(name.c_str());
    member->SetMobile(mobile.c_str());
    EXPECT_TRUE(department->AddChild(node));
    return member;
  }
  static void SetViewKey(const char* name) {
    KelComponentKey key;
    std::strncpy(key.name, name, sizeof(key.name) - 1);
    Biz()->SetViewKey(&key);
  }
  static bool Expand(const std::vector<std::string>& texts) {
    OrgNodeRequest record;
    // The list is handed over: the callee takes it out of the record, and the null check below
    // holds for refused requests as well, such as an empty list.
    record.texts = new std::vector<std::string>(texts);
    const bool answer = Biz()->ExpandInterflowNode(&record);
    EXPECT_EQ(record.texts, nullptr);
    return answer;
  }

  // Constructed with the fixture and destroyed after TearDown, so it listens before SetUp asks for
  // its address and until the host is down.
  orgtest::ScriptedService server_;
};

// The tree starts with "own", which the answer lacks, and "b", which it renames. Two elements, a
// text and an object without an id, must be skipped without spoiling the rest.
TEST_F(InterflowTest, ListWritesEnterprisesInAnswerOrderAndDropsTheOthers) {
  AddEnterprise("own", "自己的组织");
  AddEnterprise("b", "旧名");
  Drain();
  AnswerWith("EnterpriseList", R"({"respCode":"200","enterprises":[
      {"enterpriseId":"a","eversion":"e1","name":"甲","adminUserId":"u1","adminCount":2,
       "userCount":"30","contactCount":"31","departmentDepth":"3",
       "departmentOfUser":{"departmentId":"d7","name":"研发"}},
      "not an object",
      {"enterpriseId":"b","eversion":"e2","name":"乙"},
      {"name":"no id"},
      {"enterpriseId":"c","eversion":"e3","name":"丙"}]})");
  Biz()->req_orgaddr_interflow_enterprise_list();
  kelhost::WaitIdle();

  // Listed enterprises are told in answer order with op 0, even "b" which was there before; the
  // dropped one follows last.
  EXPECT_EQ(Notices(kelhost::TakeOrgNotices()),
            (std::vector<std::string>{"enterprise 0 a", "enterprise 0 b", "enterprise 0 c",
                                      "enterprise 2 own"}));
  EXPECT_EQ(MessageIds(kelhost::TakeOrgViewMessages()), (std::vector<int>{357}));
  auto* a = dynamic_cast<IKelEnterpriseStructureInfo*>(Data()->FindEnterprise("a"));
  auto* b = dynamic_cast<IKelEnterpriseStructureInfo*>(Data()->FindEnterprise("b"));
  auto* c = dynamic_cast<IKelEnterpriseStructureInfo*>(Data()->FindEnterprise("c"));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(Data()->FindEnterprise("own"), nullptr);
  EXPECT_EQ(a->GetKey(), "e1");
  EXPECT_EQ(a->GetName(), "甲");
  EXPECT_EQ(a->GetField("AdminCount"), "2");
  // The member count comes from "contactCount", 31, and not from "userCount", 30.
  EXPECT_EQ(a->GetField("MemberCount"), "31");
  EXPECT_EQ(a->GetUserDepartmentIds(), "d7");
  EXPECT_EQ(a->GetField("UserDepartmentName"), "研发");
  EXPECT_EQ(b->GetName(), "乙");
  // The list order is the place in "enterprises", whatever was skipped.
  EXPECT_EQ(a->GetField("ListOrder"), "0");
  // The elements count as a 0, the text 1, b 2, the one without id 3 and c 4, hence the gaps.
  EXPECT_EQ(b->GetField("ListOrder"), "2");
  EXPECT_EQ(c->GetField("ListOrder"), "4");
  EXPECT_EQ(Data()->GetOrgTree()->GetChildCount(), 3);

  // The request: the common members, all texts, keys in ascending order.
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  const auto bodies = Bodies("EnterpriseList");
  ASSERT_EQ(bodies.size(), 1u);
  // A parsed JSON object lists its names sorted whatever order was sent, so the order on the wire
  // is checked on the raw body further down.
  EXPECT_EQ(bodies[0].getMemberNames(),
            (std::vector<std::string>{"client_id", "device_id", "from", "msgId", "version"}));
  EXPECT_EQ(bodies[0]["from"].asString(), "mcontact_api_qytxljrlxr_ombrelPC");
  EXPECT_EQ(bodies[0]["client_id"].asString(), "5");
  EXPECT_EQ(bodies[0]["msgId"].asString().size(), 36u);
  for (const auto& name : bodies[0].getMemberNames())
    EXPECT_TRUE(bodies[0][name].isString()) << name;
  EXPECT_LT(requests[0].body.find("\"client_id\""), requests[0].body.find("\"version\""));
}

TEST_F(InterflowTest, FailedListsRepeatWithinOneBudgetThenGiveUp) {
  AddEnterprise("keep", "留下");
  Drain();
  AnswerWith("EnterpriseList", R"({"respCode":"500"})");
  // The budget of four repeats is the process's: a test before may have used some.
  const int before = Biz()->ListRetryCount();
  // With 0 used there are 4 repeats and 5 requests; with 4 already used there are none and a
  // single request.
  const int repeats = std::max(0, 4 - before);
  Biz()->req_orgaddr_interflow_enterprise_list();
  // Waits for the last repeat to reach the service before waiting for idle, so the count below
  // includes them.
  ASSERT_TRUE(server_.WaitForRequests(1 + static_cast<size_t>(repeats)));
  kelhost::WaitIdle();
  EXPECT_EQ(server_.RequestCount(), 1u + repeats);
  // The views hear nothing of the failures in between, only one 399 when the list is given up.
  EXPECT_EQ(MessageIds(kelhost::TakeOrgViewMessages()), (std::vector<int>{399}));
  EXPECT_EQ(Biz()->ListRetryCount(), std::max(before, 4));
  EXPECT_NE(Data()->FindEnterprise("keep"), nullptr);  // the tree keeps what it had

  // Spent: a later failure gives up at once.
  Biz()->req_orgaddr_interflow_enterprise_list();
  kelhost::WaitIdle();
  // The earlier 1 + repeats requests and this single one.
  EXPECT_EQ(server_.RequestCount(), 2u + repeats);
  EXPECT_EQ(MessageIds(kelhost::TakeOrgViewMessages()), (std::vector<int>{399}));
}

TEST_F(InterflowTest, OpeningANodeAsksForItsDetail) {
  IKelTreeDataInfo* e = AddEnterprise("E", "企业");
  AddDepartment(e, "12", "部门", "2");
  // The unassigned department's id is "0" followed by the enterprise's id, here "0E".
  AddDepartment(e, "0E", "未划分部门", "1");
  Drain();
  AnswerWith("EnterpriseDetail", R"({"respCode":"200"})");

  // Answers true although nothing is sent, which is why four accepted calls lead to three
  // requests.
  EXPECT_TRUE(Expand({"0E"}));  // the unassigned department: nothing to ask
  // Only the first text names the node; the second has no effect on the request.
  EXPECT_TRUE(Expand({"E", "ignored"}));
  EXPECT_TRUE(Expand({"12"}));
  EXPECT_TRUE(Expand({"elsewhere"}));
  EXPECT_FALSE(Expand({}));
  OrgNodeRequest none;
  EXPECT_FALSE(Biz()->ExpandInterflowNode(&none));
  EXPECT_FALSE(Biz()->ExpandInterflowNode(nullptr));
  ASSERT_TRUE(server_.WaitForRequests(3));
  kelhost::WaitIdle();

  const auto bodies = Bodies("EnterpriseDetail");
  ASSERT_EQ(bodies.size(), 3u);
  // An enterprise is asked for as department "0" at depth 1, a department with its own enterprise
  // and depth. An id the tree does not hold is still sent as a department, with enterprise and
  // depth empty.
  const std::vector<std::vector<std::string>> want = {
      {"E", "0", "1"}, {"E", "12", "2"}, {"", "elsewhere", ""}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(bodies[i]["enterpriseId"].asString(), want[i][0]) << i;
    EXPECT_EQ(bodies[i]["departmentId"].asString(), want[i][1]) << i;
    EXPECT_EQ(bodies[i]["depth"].asString(), want[i][2]) << i;
    EXPECT_TRUE(bodies[i].isMember("device_id"));
  }

  // Asking for a view also remembers the view's key.
  OrgNodeRequest record;
  record.texts = new std::vector<std::string>{"12"};
  // Without a key the call is refused and the record keeps its list, so the same record serves for
  // the accepted call below.
  EXPECT_FALSE(Biz()->ExpandInterflowNodeForView(&record, nullptr));
  KelComponentKey key;
  std::strcpy(key.name, "view-1");
  EXPECT_TRUE(Biz()->ExpandInterflowNodeForView(&record, &key));
  KelComponentKey kept;
  ASSERT_TRUE(Biz()->ViewKey(&kept));
  EXPECT_STREQ(kept.name, "view-1");
}

TEST_F(InterflowTest, TopLevelMembersLandInTheUnassignedDepartment) {
  AddEnterprise("E", "企业");
  Drain();
  // The list of sub-departments is sent to the view with this key, so it has to be set before the
  // request.
  SetViewKey("org-view");
  AnswerWith("EnterpriseDetail", R"({"respCode":"200","enterpriseId":"E","departmentId":"0",
      "items":[{"contactId":"c2","userID":"u2","name":"李四","regMobile":"139",
                "position":["经理",7,true,{"x":1},"组长"]},
               {"contactId":"","name":"no id"},
               {"contactId":"c1","userID":"u1","name":"张三","regMobile":"138"}],
      "departments":[{"departmentId":"d1","name":"一部","parentId":"0","enterpriseId":"E",
                      "depth":"1","dVersion":"5","cVersion":"6"},
                     {"departmentId":"d2","name":"二部"}]})");
  Biz()->req_orgaddr_interflow_enterprise_detail("E", "0", "1");
  kelhost::WaitIdle();

  // The answer's department "0" is no node of its own: its members go into "0E", which is created
  // on first need.
  auto* unassigned = dynamic_cast<IKelEnterpriseGroupInfo*>(Data()->FindDepartment("0E"));
  ASSERT_NE(unassigned, nullptr);
  EXPECT_EQ(unassigned->GetName(), "未划分部门");
  EXPECT_EQ(unassigned->GetParentId(), "0");
  EXPECT_EQ(unassigned->GetDepth(), "1");
  EXPECT_EQ(unassigned->GetTypeName(), "EnterpriseList");
  ASSERT_EQ(unassigned->GetChildCount(), 2);
  // New members in ascending contact id, each with its place in "items".
  auto* c1 = dynamic_cast<IKelEnterpriseMemberInfo*>(unassigned->GetChildAt(0));
  // c1 comes first although "items" lists c2 first, because new members are added by contact id.
  auto* c2 = dynamic_cast<IKelEnterpriseMemberInfo*>(unassigned->GetChildAt(1));
  ASSERT_TRUE(c1 && c2);
  EXPECT_EQ(c1->GetKey(), "c1");
  EXPECT_EQ(c1->GetId(), "u1");
  // The element with the empty contact id is skipped but keeps its place 1, so c1 at the end has
  // 2.
  EXPECT_EQ(c1->GetField("Identify"), "2");
  EXPECT_EQ(c2->GetField("Identify"), "0");
  // The text and number entries are joined with commas; the true value and the object are left
  // out.
  EXPECT_EQ(c2->GetPosition(), "经理,7,组长");
  EXPECT_EQ(c2->GetDepartmentId(), "0E");

  auto* d1 = dynamic_cast<IKelEnterpriseGroupInfo*>(Data()->FindDepartment("d1"));
  auto* d2 = dynamic_cast<IKelEnterpriseGroupInfo*>(Data()->FindDepartment("d2"));
  ASSERT_TRUE(d1 && d2);
  EXPECT_EQ(d1->GetField("Order"), "0");
  EXPECT_EQ(d2->GetField("Order"), "1");
  EXPECT_EQ(d1->GetField("DVersion"), "5");
  EXPECT_EQ(d1->GetEnterpriseId(), "E");

  EXPECT_EQ(Notices(kelhost::TakeOrgNotices()),
            (std::vector<std::string>{"department 0 0E", "member 0 u1", "member 0 u2",
                                      "department 0 d1", "department 0 d2"}));
  // No node copy for the top level; the sub-departments go to the asking view.
  const auto messages = kelhost::TakeOrgViewMessages();
  // In turn: the new "0E", its members, the sub-departments, and the id list for the view. A
  // department below the top level would also give a 236 with a copy of the node.
  EXPECT_EQ(MessageIds(messages), (std::vector<int>{358, 359, 358, 241}));
  const auto& listed = messages.back();
  EXPECT_EQ(listed.viewType, 161);
  EXPECT_EQ(listed.keyName, "org-view");
  EXPECT_EQ(listed.ids, (std::vector<std::string>{"d1", "d2"}));
  // The payload holds two texts at fixed offsets, the enterprise id at 0 and the department id at
  // 64.
  EXPECT_EQ(std::string(listed.payload.data()), "E");
  EXPECT_EQ(std::string(listed.payload.data() + 64), "0E");

  // The second answer finds the department and makes no other.
  Biz()->req_orgaddr_interflow_enterprise_detail("E", "0", "1");
  kelhost::WaitIdle();
  // The leading 358 is missing this time because "0E" already exists.
  EXPECT_EQ(MessageIds(kelhost::TakeOrgViewMessages()), (std::vector<int>{359, 358, 241}));
  // The enterprise, "0E", c1, c2, d1 and d2: the repeated answer added nothing.
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 6);
}

// Members are matched by contact id: "stays" is changed, "leaves" is missing from the answer and
// removed, "joins" is new. Department 13 exists and is changed, while 14 and 20 are created.
TEST_F(InterflowTest, DepartmentDetailUpdatesMembersAndOrdersSubDepartments) {
  IKelTreeDataInfo* e = AddEnterprise("E", "企业");
  IKelTreeDataInfo* dept = AddDepartment(e, "12", "部门", "2");
  AddMember(dept, "stays", "旧名", "130");
  AddMember(dept, "leaves", "离开", "131");
  AddDepartment(e, "13", "旧十三", "3");
  Drain();
  SetViewKey("org-view");
  AnswerWith("EnterpriseDetail", R"({"respCode":"200","enterpriseId":"E","departmentId":"12",
      "items":[{"contactId":"stays","contactUserId":"u9","name":"新名","regMobile":"150",
                "position":["主任","秘书"]},
               {"contactId":"joins","userID":"u8","name":"新人","regMobile":"151",
                "position":["主任","秘书"]}],
      "departments":[{"departmentId":"20","name":"二十"},{"departmentId":"13","name":"十三"},
                     {"departmentId":"14","name":"十四"}]})");
  Biz()->req_orgaddr_interflow_enterprise_detail("E", "12", "2");
  kelhost::WaitIdle();

  auto* stays = dynamic_cast<IKelEnterpriseMemberInfo*>(Data()->FindMember("stays"));
  auto* joins = dynamic_cast<IKelEnterpriseMemberInfo*>(Data()->FindMember("joins"));
  ASSERT_TRUE(stays && joins);
  EXPECT_EQ(Data()->FindMember("leaves"), nullptr);
  EXPECT_EQ(stays->GetName(), "新名");
  // The id of this existing member is taken from "contactUserId", while the new member's "u8"
  // comes from "userID".
  EXPECT_EQ(stays->GetId(), "u9");
  EXPECT_EQ(stays->GetPosition(), "主任");  // an existing member keeps the first only
  EXPECT_EQ(joins->GetPosition(), "主任,秘书");
  // The order continues from the parent's number: 12 plus place 0 gives 12 for department 20, and
  // 12 plus place 2 gives 14. Under the top level's "0" the orders were simply 0 and 1.
  EXPECT_EQ(dynamic_cast<IKelEnterpriseGroupInfo*>(Data()->FindDepartment("20"))->GetField("Order"),
            "12");
  EXPECT_EQ(dynamic_cast<IKelEnterpriseGroupInfo*>(Data()->FindDepartment("14"))->GetField("Order"),
            "14");
  EXPECT_EQ(Data()->FindDepartment("13")->GetName(), "十三");

  const auto notices = kelhost::TakeOrgNotices();
  // Changes are told first, then removals, then additions. New departments come in ascending id,
  // 14 before 20, although the answer has 20 first.
  EXPECT_EQ(Notices(notices),
            (std::vector<std::string>{"member 1 u9", "member 2 leaves", "member 0 u8",
                                      "department 1 13", "department 0 14", "department 0 20"}));
  EXPECT_TRUE(notices[1].attached);  // the removal is announced before the node goes

  const auto messages = kelhost::TakeOrgViewMessages();
  // The 236 carries a copy of department 12 taken after the members were written, so the new
  // member is found in its text.
  EXPECT_EQ(MessageIds(messages), (std::vector<int>{359, 236, 358, 241}));
  EXPECT_EQ(messages[1].viewType, 161);
  EXPECT_EQ(std::string(messages[1].payload.data() + 64), "12");
  EXPECT_NE(messages[1].nodeText.find("joins"), std::string::npos);
  // Unlike the notices, the id list keeps the order of the answer, so the view can show the
  // departments as the service sorted them.
  EXPECT_EQ(messages[3].ids, (std::vector<std::string>{"20", "13", "14"}));
}

// A view that is gone cannot take the department copy or the id list: they are freed,
// and no node is left behind.
TEST_F(InterflowTest, CopiesForAMissingViewAreFreed) {
  IKelTreeDataInfo* e = AddEnterprise("E", "企业");
  AddDepartment(e, "12", "部门", "2");
  Drain();
  SetViewKey("gone-view");
  // The key stays set while the views are gone, so both messages are prepared and then find no
  // receiver.
  kelhost::SetOrgViewsPresent(false);
  AnswerWith("EnterpriseDetail", R"({"respCode":"200","enterpriseId":"E","departmentId":"12",
      "items":[{"contactId":"c1","name":"甲"}],"departments":[{"departmentId":"13"}]})");
  Biz()->req_orgaddr_interflow_enterprise_detail("E", "12", "2");
  kelhost::WaitIdle();
  // Views are back before the messages are read, so an empty list shows that nothing was delivered
  // late.
  kelhost::SetOrgViewsPresent(true);
  EXPECT_TRUE(kelhost::TakeOrgViewMessages().empty());
  // The tree is updated whether or not a view is there to hear of it.
  EXPECT_NE(Data()->FindMember("c1"), nullptr);
  // E, 12, 13 and c1: the copy of 12 (with c1) went with the undelivered notice.
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), 4);
}

// Whatever goes wrong, the asking view gets exactly one 382 and can stop waiting. The first row
// has a good body under status 500, so the status alone fails it; the last two are well-formed but
// name nodes the tree lacks.
TEST_F(InterflowTest, FailedDetailEndsTheViewsWait) {
  IKelTreeDataInfo* e = AddEnterprise("E", "企业");
  IKelTreeDataInfo* dept = AddDepartment(e, "12", "部门", "2");
  AddMember(dept, "m1", "成员", "130");
  Drain();
  struct Case {
    const char* label;
    int status;
    const char* body;
  } cases[] = {
      {"ServerError", 500, R"({"respCode":"200"})"},
      {"NotJson", 200, "<html>"},
      {"RespCode", 200, R"({"respCode":"2000","enterpriseId":"E","departmentId":"12"})"},
      {"UnknownEnterprise", 200, R"({"respCode":"200","enterpriseId":"X","departmentId":"12"})"},
      {"UnknownParent", 200,
       R"({"respCode":"200","enterpriseId":"E","departmentId":"99","departments":[{"departmentId":"5"}]})"},
  };
  for (const Case& c : cases) {
    AnswerWith("EnterpriseDetail", c.body, c.status);
    Biz()->req_orgaddr_interflow_enterprise_detail("E", "12", "2");
    kelhost::WaitIdle();
    const auto messages = kelhost::TakeOrgViewMessages();
    ASSERT_EQ(MessageIds(messages), (std::vector<int>{382})) << c.label;
    // The notice names the department that was asked for, 12, even where the answer speaks of 99.
    EXPECT_EQ(std::string(messages[0].payload.data() + 64), "12") << c.label;
    EXPECT_EQ(messages[0].payload.size(), sizeof(OrgDeptNotice)) << c.label;
  }
  EXPECT_NE(Data()->FindMember("m1"), nullptr);
  // A sub-department whose parent is unknown is not created anywhere.
  EXPECT_EQ(Data()->FindDepartment("5"), nullptr);
}

// Copies the bytes because an offset into a payload need not be aligned for an int32_t. The caller
// makes sure that four bytes exist at the offset.
int32_t IntAt(const std::string& bytes, size_t offset) {
  int32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

// Five hits come back and two survive: "zz" is an enterprise the tree does not hold, one hit has
// no contact id, and 李四 does not contain the searched name.
TEST_F(InterflowTest, SearchAcrossEveryEnterpriseRanksWhatComesBack) {
  AddEnterprise("a", "甲");
  IKelTreeDataInfo* b = AddEnterprise("b", "乙");
  AddEnterprise("c", "丙");
  IKelTreeDataInfo* dept = AddDepartment(b, "d", "部门", "1");
  AddMember(dept, "known", "旧名", "100");
  Drain();
  // Taken before the search, so a node made for a hit and left behind would show in the comparison
  // at the end.
  const long nodesBefore = kelhost::LiveOrgNodeCount();
  AnswerWith("EnterpriseQuery", R"({"respCode":"200","items":[
      {"enterpriseId":"a","contactId":"x1","name":"王张三","regMobile":"13900000001",
       "enterpriseName":"甲企业","position":["工程师"],
       "department":[{"name":"一部"},{"name":"二部"},"x"]},
      {"enterpriseId":"zz","contactId":"x2","name":"张三","regMobile":"1"},
      {"enterpriseId":"b","contactId":"known","name":"张三","regMobile":"13900000002",
       "enterpriseName":"乙企业","position":["经理","组长"]},
      {"enterpriseId":"c","contactId":"","name":"张三"},
      {"enterpriseId":"c","contactId":"x3","name":"李四","regMobile":"13900000003"}]})");
  Biz()->req_orgaddr_interflow_enterprise_search("", "张三", "0", "20");
  kelhost::WaitIdle();

  const auto bodies = Bodies("EnterpriseQuery");
  ASSERT_EQ(bodies.size(), 1u);
  // An empty enterprise id means a search in the enterprises of the tree, sent as their ids joined
  // with semicolons.
  EXPECT_EQ(bodies[0]["enterpriseId"].asString(), "a;b;c");
  EXPECT_EQ(bodies[0]["matchHint"].asString(), "张三");
  EXPECT_EQ(bodies[0]["checkPrivilege"].asString(), "1");
  EXPECT_EQ(bodies[0]["rowCount"].asString(), "20");

  const auto messages = kelhost::TakeOrgViewMessages();
  ASSERT_EQ(MessageIds(messages), (std::vector<int>{379}));
  const std::string& p = messages[0].payload;
  // Records of 1424 bytes start at offset 332, and 332 + 1424 = 1756, so the base size already
  // spans one record. Two records give 1756 + 2848 = 4604 bytes.
  ASSERT_EQ(p.size(), 1756u + 1424u * 2);
  EXPECT_EQ(IntAt(p, 4), 2);
  EXPECT_EQ(std::string(p.data() + 8), "张三");
  // "known" was third in the answer but its name equals the searched text, so it goes ahead of
  // 王张三, which only contains it.
  const char* first = p.data() + 332;  // the exact name first
  EXPECT_STREQ(first, "known");
  EXPECT_STREQ(first + 64, "张三");
  EXPECT_STREQ(first + 320, "乙企业");
  EXPECT_STREQ(first + 832, "经理,组长");
  EXPECT_STREQ(first + 1088, "13900000002");
  EXPECT_STREQ(first + 1344, "known");
  EXPECT_EQ(IntAt(p, 332 + 1416), 0);
  const char* second = p.data() + 332 + 1424;
  EXPECT_STREQ(second, "x1");
  // The two named departments are joined, and the element that is no object is skipped.
  EXPECT_STREQ(second + 576, "一部,二部");
  EXPECT_EQ(IntAt(p, 332 + 1424 + 1416), 1);
  EXPECT_EQ(IntAt(p, 332 + 1424 + 1420), 2);

  // The tree's member took the answer's values; the others were never added.
  EXPECT_EQ(Data()->FindMember("known")->GetName(), "张三");
  EXPECT_EQ(Data()->FindMember("x1"), nullptr);
  EXPECT_EQ(kelhost::LiveOrgNodeCount(), nodesBefore);
  EXPECT_TRUE(kelhost::TakeOrgNotices().empty());
}

// The view gets its 379 in each failing case, with the count at 0 and the searched text repeated,
// so it can end the search it belongs to.
TEST_F(InterflowTest, FailedSearchesAnswerWithNoRecords) {
  AddEnterprise("a", "甲");
  Drain();
  // Empties the records of queue 2, where the usage counts arrive, so that only counts from these
  // searches are seen.
  kelhost::HostQueueLoop(2)->TakeRecordedMessages();
  struct Case {
    const char* label;
    int status;
    const char* body;
    int counted;  // the usage count of a server error code; 0 for none
  } cases[] = {
      {"Forbidden", 200, R"({"respCode":"403"})", 403},
      {"NoItems", 200, R"({"respCode":"200"})", 0},
      {"EmptyItems", 200, R"({"respCode":"200","items":[]})", 0},
      {"ItemsNotArray", 200, R"({"respCode":"200","items":{"a":1}})", 0},
      {"NotJson", 200, "nonsense", 0},
      {"Transport", 502, "", 0},
  };
  for (const Case& c : cases) {
    AnswerWith("EnterpriseQuery", c.body, c.status);
    Biz()->req_orgaddr_interflow_enterprise_search("a", "zs", "0", "10");
    kelhost::WaitIdle();
    const auto messages = kelhost::TakeOrgViewMessages();
    ASSERT_EQ(MessageIds(messages), (std::vector<int>{379})) << c.label;
    // An empty result still has the base size of 1756 bytes, so the reader must go by the count at
    // offset 4 and not by the length.
    EXPECT_EQ(messages[0].payload.size(), 1756u) << c.label;
    EXPECT_EQ(IntAt(messages[0].payload, 4), 0) << c.label;
    EXPECT_EQ(std::string(messages[0].payload.data() + 8), "zs") << c.label;
    // Puts an empty task through queue 2 behind whatever the search posted there, so the records
    // are complete when taken.
    kelhost::RunOnQueue(2, [] {});
    const auto counts = kelhost::HostQueueLoop(2)->TakeRecordedMessages();
    // Only an error code from the service's own JSON is counted; the 502 status and the unreadable
    // body are not.
    if (c.counted == 0) {
      EXPECT_TRUE(counts.empty()) << c.label;
      continue;
    }
    ASSERT_EQ(counts.size(), 1u) << c.label;
    // The payload holds the counter's name at 0 and the code as a number at 64.
    EXPECT_EQ(std::string(counts[0].payload.data()), "Search_GlobalSearch_Enterprise_Failed");
    EXPECT_EQ(IntAt(counts[0].payload, 64), c.counted);
  }
}

TEST_F(InterflowTest, UpdateCheckSendsTheVersionsAndLogsAFailure) {
  AnswerWith("EnterpriseCheck", R"({"respCode":"200"})");
  Biz()->req_orgaddr_interflow_enterprise_update_check("E", "12", "2", "ev", "dv", "cv");
  kelhost::WaitIdle();
  const auto bodies = Bodies("EnterpriseCheck");
  ASSERT_EQ(bodies.size(), 1u);
  const std::map<std::string, std::string> want = {{"enterpriseId", "E"}, {"departmentId", "12"},
                                                   {"depth", "2"},        {"eVersion", "ev"},
                                                   {"dVersion", "dv"},    {"cVersion", "cv"}};
  for (const auto& [name, value] : want)
    EXPECT_EQ(bodies[0][name].asString(), value) << name;
  // Taking the log here also clears it, so the search after the second request sees only that
  // request's lines.
  const auto quiet = kelhost::TakeLogLines();
  for (const auto& line : quiet)
    EXPECT_EQ(line.text.find("update check failed"), std::string::npos);

  // Any code but "200" is a failure, and 304 is no exception. It is only logged: the views get no
  // message about an update check.
  AnswerWith("EnterpriseCheck", R"({"respCode":"304"})");
  Biz()->req_orgaddr_interflow_enterprise_update_check("E", "12", "2", "ev", "dv", "cv");
  kelhost::WaitIdle();
  bool logged = false;
  for (const auto& line : kelhost::TakeLogLines())
    logged = logged || line.text.find("update check failed") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_TRUE(kelhost::TakeOrgViewMessages().empty());
}

// Answers of every shape the service should never send: each is refused or skipped
// without touching what the tree holds.
TEST_F(InterflowTest, MalformedAnswersLeaveTheTreeWhole) {
  IKelTreeDataInfo* e = AddEnterprise("E", "企业");
  IKelTreeDataInfo* dept = AddDepartment(e, "12", "部门", "2");
  AddMember(dept, "m1", "成员", "130");
  Drain();
  const std::string before = kelhost::OrgTreeText();
  std::string deep;
  // These 5000 brackets are never closed, so the parser meets both depth and a broken end.
  for (int i = 0; i < 5000; ++i)
    deep += "[";
  // The numeric respCode 200 passes as the text "200", so that row gets as far as its "items",
  // which is a text and no array.
  const std::vector<std::string> answers = {
      "",
      "null",
      "[]",
      deep,
      R"({"respCode":200,"enterpriseId":"E","departmentId":"12","items":"x"})",
      R"({"respCode":"200","enterpriseId":["E"],"departmentId":"12"})",
      R"({"respCode":"200","enterpriseId":"E","departmentId":"12","items":[1,"a",null]})",
      R"({"respCode":"200","enterpriseId":"E","departmentId":"12","departments":[[],7]})",
      R"({"respCode":"200","enterpriseId":"E","departmentId":"12","items":[{"contactId":{"a":1}}]})",
  };
  // An ordinary answer removes members it does not list, but here m1 must stay: an "items" array
  // without one usable element does not count as an empty department.
  for (const std::string& body : answers) {
    AnswerWith("EnterpriseDetail", body);
    Biz()->req_orgaddr_interflow_enterprise_detail("E", "12", "2");
    kelhost::WaitIdle();
  }
  // A list none of whose elements names an enterprise is no list: the tree keeps its own.
  AnswerWith("EnterpriseList", R"({"respCode":"200","enterprises":[1,[2],{"enterpriseId":{}}]})");
  Biz()->req_orgaddr_interflow_enterprise_list();
  kelhost::WaitIdle();
  // The text covers the whole tree, so a single comparison after the loop catches a change made by
  // any of the answers.
  EXPECT_EQ(kelhost::OrgTreeText(), before);
  EXPECT_TRUE(kelhost::TakeOrgNotices().empty());
}

// The answers write the tree on the HTTP service's thread while the UI thread reads it.
TEST_F(InterflowTest, AnswersAndTheUiThreadShareTheTree) {
  IKelTreeDataInfo* e = AddEnterprise("E", "企业");
  AddDepartment(e, "12", "部门", "2");
  Drain();
  std::string items;
  // Forty members, c0 to c39, give the answer enough work to overlap with the reader.
  for (int i = 0; i < 40; ++i)
    items += std::string(i ? "," : "") + R"({"contactId":"c)" + std::to_string(i) +
             R"(","name":"成员","regMobile":"1"})";
  AnswerWith("EnterpriseDetail", R"({"respCode":"200","enterpriseId":"E","departmentId":"12",
      "items":[)" + items + R"(],"departments":[{"departmentId":"30"}]})");
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop) {
      // The walk runs on the UI queue, as a view's would, while this extra thread only keeps
      // posting it.
      kelhost::RunOnQueue(1, [&] {
        IKelOrgTree* tree = Data()->GetOrgTree();
        // Held for the whole walk: the child count, the index and the node pointers are valid only
        // as long as no answer can change the tree.
        KelOrgTreeLock lock(tree);
        for (int i = 0; i < tree->GetChildCount(); ++i) {
          IKelTreeDataInfo* enterprise = tree->GetChildAt(i);
          for (int j = 0; j < enterprise->GetChildCount(); ++j)
            reads += enterprise->GetChildAt(j)->GetChildCount() >= 0 ? 1 : 0;
        }
      });
    }
  });
  // Ten requests in a row without waiting, so answers can also follow each other while the reader
  // is at work.
  for (int round = 0; round < 5; ++round) {
    Biz()->req_orgaddr_interflow_enterprise_detail("E", "12", "2");
    Biz()->req_orgaddr_interflow_enterprise_search("E", "成员", "0", "10");
  }
  // The reader is stopped only after the last answer, so it runs during all of the writing.
  kelhost::WaitIdle();
  stop = true;
  // The thread uses stop and reads by reference, so it must end before these locals do.
  reader.join();
  EXPECT_GT(reads.load(), 0);
  // Members are matched by contact id, so five identical answers leave 40 members and not 200.
  EXPECT_EQ(Data()->FindDepartment("12")->GetChildCount(), 40);
}

}  // namespace
