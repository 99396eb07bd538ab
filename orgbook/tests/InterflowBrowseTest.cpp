// Browsing another enterprise against the service stand-in: the list, opening the
// enterprise and one of its departments, and a search across the enterprises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/KelData.h"
#include "orgbook/biz/OrgrosterBiz.h"
#include "platform/host/control/OrgTreeControl.h"
#include "platform/hostui/control/OrgViewControl.h"
#include "platform/servers/orgaddr/InterflowServer.h"
#include "platform/testkit/HostUiFixture.h"

namespace {

constexpr char kMobile[] = "13900000000";

class InterflowBrowseTest : public kelhost::HostUiFixture {
 protected:
  void SetUp() override {
    HostUiFixture::SetUp();
    // An ASSERT in the base SetUp returns from that function alone, so its failure has to be
    // checked here before the host is used.
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(kelhost::SetOwnerRecord({{"mobile", kMobile}}));
    ASSERT_TRUE(kelhost::SetOrgTree(true));
    ASSERT_TRUE(kelhost::SetServerSetting("interflowServer", server_.BaseUrl()));
    COrgrosterBiz::Instance()->SetViewKey(nullptr);
    server_.SetEnterprises({{{"enterpriseId", "ent-a"}, {"name", "甲公司"}, {"eversion", "4"}},
                            {{"enterpriseId", "ent-b"},
                             {"name", "乙公司"},
                             {"departmentOfUser.departmentId", "sales"},
                             {"departmentOfUser.name", "销售部"}}});
    server_.SetDepartments("ent-b", {{{"departmentId", "sales"},
                                      {"name", "销售部"},
                                      {"parentId", "0"},
                                      {"enterpriseId", "ent-b"}}});
    server_.SetMembers("ent-b", "0", {{{"contactId", "c-boss"}, {"name", "王总"}}});
    server_.SetMembers("ent-b", "sales",
                       {{{"contactId", "c-1"},
                         {"name", "张三"},
                         {"regMobile", "13700000001"},
                         {"position", "销售|组长"},
                         {"department", "销售部"}},
                        {{"contactId", "c-2"}, {"name", "李四"}, {"regMobile", "13700000002"}}});
    // Waiting before the two takes drops whatever the setup itself caused, so later counts start
    // from nothing.
    kelhost::WaitIdle();
    kelhost::TakeOrgViewMessages();
    kelhost::TakeOrgNotices();
  }

  void TearDown() override {
    COrgrosterBiz::Instance()->SetViewKey(nullptr);
    kelhost::ClearOrgTree();
    HostUiFixture::TearDown();
  }

  static bool Open(const std::string& id) {
    OrgNodeRequest record;
    record.texts = new std::vector<std::string>{id};
    // The result is what the call itself returns; the loaded nodes can be checked only after the
    // wait.
    const bool answer = COrgrosterBiz::Instance()->ExpandInterflowNode(&record);
    kelhost::WaitIdle();
    return answer;
  }

  kelstub::InterflowServer server_{kMobile};
};

TEST_F(InterflowBrowseTest, ListOpenAndSearch) {
  COrgrosterBiz* biz = COrgrosterBiz::Instance();
  biz->req_orgaddr_interflow_enterprise_list();
  kelhost::WaitIdle();
  // The key is the eversion: 4 for ent-a, and empty for ent-b, which was served without one.
  EXPECT_EQ(kelhost::OrgTreeText(),
            "enterprise ent-a \"甲公司\" key=4\n"
            "enterprise ent-b \"乙公司\" key=\n");

  // Opening the enterprise loads its top level: the boss in the unassigned department
  // and the sales department; opening that loads its members.
  ASSERT_TRUE(Open("ent-b"));
  ASSERT_TRUE(Open("sales"));
  const std::string tree = kelhost::OrgTreeText();
  // Members served under department "0" hang below a node whose id is "0" plus the enterprise id,
  // here 0ent-b.
  EXPECT_NE(tree.find("department 0ent-b \"未划分部门\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("member  \"王总\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("department sales \"销售部\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("member  \"张三\" mobile=13700000001 key=c-1 dept=sales"), std::string::npos)
      << tree;
  // The unassigned department is never asked for.
  const size_t asked = server_.RequestCount();
  ASSERT_TRUE(Open("0ent-b"));
  // Opening it succeeds while the request count stays put.
  EXPECT_EQ(server_.RequestCount(), asked);
  kelhost::TakeOrgViewMessages();

  biz->req_orgaddr_interflow_enterprise_search("", "张", "0", "20");
  kelhost::WaitIdle();
  const auto messages = kelhost::TakeOrgViewMessages();
  ASSERT_EQ(messages.size(), 1u);
  ASSERT_EQ(messages[0].messageId, 379);
  const std::string& p = messages[0].payload;
  // Records start at 332 and take 1424 bytes. 332 + 1424 = 1756, so the fixed part already spans
  // one record, and a single result makes 3180 bytes. The ASSERT also guards the reads at fixed
  // offsets below.
  ASSERT_EQ(p.size(), 1756u + 1424u);
  EXPECT_STREQ(p.data() + 332, "c-1");
  EXPECT_STREQ(p.data() + 332 + 64, "张三");
  EXPECT_STREQ(p.data() + 332 + 320, "乙公司");
  EXPECT_STREQ(p.data() + 332 + 576, "销售部");
  // The bar between the two positions arrives as a comma.
  EXPECT_STREQ(p.data() + 332 + 832, "销售,组长");
  const auto requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  // The search passed an empty first argument, and the request names both listed enterprises,
  // joined by a semicolon.
  EXPECT_NE(requests.back().body.find("\"ent-a;ent-b\""), std::string::npos);
}

}  // namespace
