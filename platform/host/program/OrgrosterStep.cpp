// The step of the enterprise address book Orgroster: the user's organisations fetched from
// an organisation service on loopback into the host's tree (printed), a change list that
// adds, moves and removes members, and the device id (printed masked).
#include <cstdio>
#include <string>
#include <vector>

#include "Session.h"
#include "cloudbook/public/BizMiscHelper.h"
#include "orgbook/public/IOrgrosterBiz.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/OrgTreeControl.h"
#include "platform/hostui/control/OrgViewControl.h"
#include "platform/servers/orgaddr/OrgAddressServer.h"
#include "toolkit/HostPublishers.h"

namespace hostmain {
namespace {

using Fields = kelstub::OrgAddressServer::Fields;

constexpr char kOwnerMobile[] = "13800000001";

// PrintLines prints nothing for an empty text, so an empty tree gets a placeholder to stay visible
// in the output.
void PrintTree() {
  const std::string tree = kelhost::OrgTreeText();
  PrintLines(tree.empty() ? std::string("(empty)") : tree);
}

void PrintMessages() {
  std::string ids;
  // Each entry brings its own leading space, so the format below has none before %s; view type 3
  // with message 7 gives " 3:7".
  for (const kelhost::OrgViewMessage& m : kelhost::TakeOrgViewMessages())
    ids += " " + std::to_string(m.viewType) + ":" + std::to_string(m.messageId);
  printf("  the views received:%s\n", ids.empty() ? " nothing" : ids.c_str());
}

void PrintNotices() {
  for (const kelhost::OrgNoticeRecord& n : kelhost::TakeOrgNotices()) {
    // The operation code is the index into this table: 0 added, 1 updated, 2 removed. A code
    // outside 0 to 2 prints "?" instead of reading past the table.
    static const char* const kOps[] = {"added", "updated", "removed"};
    printf("  notice: %s %s %s\n", n.what.c_str(), n.id.c_str(),
           n.op >= 0 && n.op <= 2 ? kOps[n.op] : "?");
  }
}

// The id with all but its first and last four characters hidden.
std::string Masked(const std::string& id) {
  // Showing four characters at each end of an id this short would reveal all of it, so it is
  // hidden whole. A 10-character "abcdefghij" becomes "abcd**ghij"; the length is kept in both
  // cases.
  if (id.size() <= 8)
    return std::string(id.size(), '*');
  return id.substr(0, 4) + std::string(id.size() - 8, '*') + id.substr(id.size() - 4);
}

}  // namespace

// A missing publisher or a service that does not listen ends the step at once. After that each
// stage only folds its check into `ok`, so the later stages still run and print when an earlier
// one has failed.
bool EnterpriseAddressBook(Session& s) {
  auto* biz = FindBizPublisher<IOrgrosterBiz>(kOrgrosterName);
  if (!biz) {
    printf("  the enterprise address book \"Orgroster\" is not loaded\n");
    return false;
  }
  kelstub::OrgAddressServer server(kOwnerMobile);
  if (!server.IsListening()) {
    printf("  the organisation service does not listen\n");
    return false;
  }
  server.SetOrganisation({{"orgId", "1001"}, {"orgName", "星河科技"}, {"orgTel", "010-8888"}});
  server.SetOrganisation({{"orgId", "1002"}, {"orgName", "云岭物流"}});
  server.SetStructureVersion("1001", "12");
  // Department 12 names 11 as its parent, so the fetched data has one level of nesting under
  // organisation 1001.
  server.SetDepartments("1001",
                        {{{"deptId", "11"}, {"deptName", "研发中心"}, {"parentdeptId", "0"}},
                         {{"deptId", "12"}, {"deptName", "测试组"}, {"parentdeptId", "11"}}});
  server.SetDepartments("1002",
                        {{{"deptId", "21"}, {"deptName", "调度部"}, {"parentdeptId", "0"}}});
  server.SetPlaces({{{"orgId", "1001"}, {"deptId", "11"}, {"authType", "1"}, {"smsAbility", "1"}}});
  server.AddChanges(
      "11",
      {{{"addressId", "a1"},
        {"mobileno", "13900000011"},
        {"name", "张三"},
        {"userid", "u11"},
        {"occupation", "工程师"}},
       {{"addressId", "a2"}, {"mobileno", "13900000012"}, {"name", "李四"}, {"userid", "u12"}},
       {{"addressId", "a3"}, {"mobileno", "13900000013"}, {"name", "赵丽"}, {"userid", "u13"}}});
  // Set before the first request is posted, so that the request can find the loopback service at
  // its address.
  kelhost::SetServerSetting("orgAddressServer", server.BaseUrl());
  // What was recorded before this step is taken and dropped here, so that the prints below show
  // only what the requests caused.
  kelhost::TakeOrgNotices();
  kelhost::TakeOrgViewMessages();
  printf("  organisation service on %s holds 2 organisations\n", server.BaseUrl().c_str());

  // The request runs on queue 2 while this thread waits for the queues to go idle; reading the
  // tree before that could show it half filled.
  kelhost::RunOnQueue(2, [biz] { biz->req_orgaddr_org_info_list(); });
  kelhost::WaitIdle();
  printf("  the tree after the organisation list:\n");
  PrintTree();
  PrintMessages();
  // Dropped unprinted, so that the notices printed after the second change list belong to that
  // list alone.
  kelhost::TakeOrgNotices();
  // Looks for the second organisation, so a tree that holds only the first one fails.
  bool ok = kelhost::OrgTreeText().find("enterprise 1002") != std::string::npos;

  kelhost::RunOnQueue(2, [biz] { biz->req_orgaddr_dept_address_list("11", nullptr); });
  kelhost::WaitIdle();
  printf("  the tree after the first change list of department 11:\n");
  PrintTree();
  PrintMessages();
  kelhost::TakeOrgNotices();
  ok = ok && kelhost::OrgTreeText().find("member u13") != std::string::npos;

  // The second list renames one member, removes one and adds one.
  server.AddChanges(
      "11",
      {{{"addressId", "a1"}, {"mobileno", "13900000011"}, {"name", "张三丰"}, {"userid", "u11"}},
       {{"addressId", "a2"}, {"mobileno", "13900000012"}, {"option", "remove"}},
       {{"addressId", "a4"}, {"mobileno", "13900000014"}, {"name", "钱七"}, {"userid", "u14"}}});
  kelhost::RunOnQueue(2, [biz] { biz->req_orgaddr_dept_address_list("11", "3"); });
  kelhost::WaitIdle();
  printf("  the tree after the second change list:\n");
  PrintTree();
  PrintNotices();
  PrintMessages();
  // One copy of the tree serves all three searches. The new name contains the old one, so only the
  // longer name proves the rename. The removal record carries just the address id a2 and no user
  // id, yet u12 must be gone from the tree.
  const std::string tree = kelhost::OrgTreeText();
  ok = ok && tree.find("张三丰") != std::string::npos && tree.find("u12") == std::string::npos &&
       tree.find("u14") != std::string::npos;

  const std::string deviceId = CBizMiscHelper::Instance()->GetDeviceId();
  printf("  device id (masked): %s\n", Masked(deviceId).c_str());
  // The length is checked on the unmasked id; with 32 characters the line above shows 8 of them
  // and 24 stars.
  ok = ok && deviceId.size() == 32;
  return ok;
}

}  // namespace hostmain
