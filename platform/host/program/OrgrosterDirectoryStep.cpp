// The step of the enterprise address book's search, directory and side-bar entry: a
// member search "zs" answered by the organisation service and ranked by the plug-in (the
// records of message 379 printed), another enterprise listed by the cross-enterprise
// service and opened down to one department's members, and the "组织架构" entry joining
// the side bar, whose click shows the page.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Session.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "orgbook/public/IOrgrosterBiz.h"
#include "orgbook/public/IOrgrosterUI.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/OrgTreeControl.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/hostui/control/OrgViewControl.h"
#include "platform/servers/orgaddr/InterflowServer.h"
#include "platform/servers/orgaddr/OrgAddressServer.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "toolkit/HostPublishers.h"
#include "uikernel/UIObject.h"
#include "widgetry/ListCtrl.h"

namespace hostmain {
namespace {

// Both stub servers are built with this number and the search sends it as its owner.
constexpr char kOwnerMobile[] = "13800000001";

// Reads four bytes in the host's byte order, copied because the offset in a payload need not be
// aligned for an int32_t. When they don't fit the answer is 0: offset 4 in a 6-byte payload would
// end at 8, so nothing is copied.
int32_t IntAt(const std::string& bytes, size_t offset) {
  int32_t value = 0;
  if (offset + sizeof(value) <= bytes.size())
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

// A zero-terminated text of a fixed field (within the payload).
std::string TextAt(const std::string& bytes, size_t offset, size_t width) {
  // substr throws for an offset past the end, so a payload too short for the field gives an empty
  // text instead.
  if (offset >= bytes.size())
    return std::string();
  // The cut stops at the payload's end, so the last field may come out shorter than its width.
  const std::string field = bytes.substr(offset, width);
  // Without a zero byte find gives npos, and the whole field is kept.
  return field.substr(0, field.find('\0'));
}

// Prints the records of the search-result messages among `messages`; answers how many
// records the last one held (-1 when none came).
int PrintSearchResults(const std::vector<kelhost::OrgViewMessage>& messages) {
  // Keeps "no message came" (-1) apart from a result message with 0 records.
  int count = -1;
  for (const kelhost::OrgViewMessage& m : messages) {
    if (m.messageId != kOrgMsgSearchResult)
      continue;
    // Overwritten by each result message, so the last one decides the answer. A payload under 8
    // bytes counts as 0 records.
    count = IntAt(m.payload, 4);
    printf("  message 379 (%zu bytes): %d records for \"%s\"\n", m.payload.size(), count,
           TextAt(m.payload, 8, 256).c_str());
    for (int i = 0; i < count; ++i) {
      // Records of 1424 bytes follow a head of 332: record 0 starts at 332, record 1 at 1756,
      // record 2 at 3180. The last number read, at r + 1420, ends exactly where the next record
      // starts.
      const size_t r = 332 + 1424 * static_cast<size_t>(i);
      static const char* const kFields[] = {"name", "?", "mobile"};
      // Index into kFields: 0 prints "name", 2 prints "mobile"; 1 and values outside 0..2 print
      // "?", so an unexpected number never reads past the array.
      const int field = IntAt(m.payload, r + 1412);
      printf("    %d. %s %s, %s / %s, id %s, key %s; matched %s %d..%d\n", i + 1,
             TextAt(m.payload, r + 64, 256).c_str(), TextAt(m.payload, r + 1088, 64).c_str(),
             TextAt(m.payload, r + 320, 256).c_str(), TextAt(m.payload, r + 832, 256).c_str(),
             TextAt(m.payload, r + 0, 64).c_str(), TextAt(m.payload, r + 1344, 64).c_str(),
             field >= 0 && field <= 2 ? kFields[field] : "?", IntAt(m.payload, r + 1416),
             IntAt(m.payload, r + 1420));
    }
  }
  return count;
}

// Prints each message as "viewType:messageId", in the order of the vector.
void PrintViewMessages(const std::vector<kelhost::OrgViewMessage>& messages) {
  std::string ids;
  for (const kelhost::OrgViewMessage& m : messages)
    ids += " " + std::to_string(m.viewType) + ":" + std::to_string(m.messageId);
  printf("  the views received:%s\n", ids.empty() ? " nothing" : ids.c_str());
}

// Expands one node of the cross-enterprise tree by its id, on queue 1, and passes on what
// ExpandInterflowNode answered. The task writes to a local by reference, so it must have run
// before this returns.
bool Open(IOrgrosterBiz* biz, const std::string& id) {
  bool answered = false;
  kelhost::RunOnQueue(1, [&] {
    OrgNodeRequest record;
    record.texts = new std::vector<std::string>{id};
    answered = biz->ExpandInterflowNode(&record);
  });
  // Lets the work set off by the expansion settle before the caller opens a node below this one or
  // reads the tree.
  kelhost::WaitIdle();
  return answered;
}

// "zs" searched in the organisation "1001": the service answers three members by their
// pinyin, the plug-in ranks them (initials first, then a reading) into message 379.
bool SearchZs(IOrgrosterBiz* biz) {
  using Fields = kelstub::OrgAddressServer::Fields;
  kelstub::OrgAddressServer server(kOwnerMobile);
  if (!server.IsListening()) {
    printf("  the organisation service does not listen\n");
    return false;
  }
  server.SetOrganisation({{"orgId", "1001"}, {"orgName", "星河科技"}});
  // Department 12 lies inside 11, which has the parent id "0" and so stands at the top.
  server.SetDepartments("1001",
                        {{{"deptId", "11"}, {"deptName", "研发中心"}, {"parentdeptId", "0"}},
                         {{"deptId", "12"}, {"deptName", "测试组"}, {"parentdeptId", "11"}}});
  const Fields base = {{"orgId", "1001"}, {"occupation", "工程师"}};
  auto member = [&base](const char* dept, const char* id, const char* name, const char* mobile,
                        const char* pinyin, const char* initials) {
    // Each member starts from a copy of the shared fields; the keys inserted here don't occur in
    // base, so none is dropped as a duplicate.
    Fields fields = base;
    fields.insert({{"deptId", dept},
                   {"addressId", id},
                   {"userid", std::string("u-") + id},
                   {"name", name},
                   {"mobileno", mobile},
                   {"xmpinyin", pinyin},
                   {"xmpy", initials}});
    return fields;
  };
  // Three of the four should match "zs": the initials "zsf" begin with it and two are equal to it,
  // while "ls" of 李四 is the counterexample that must stay out.
  server.SetSearchMembers({member("12", "a31", "张三丰", "13900000031", "zhangsanfeng", "zsf"),
                           member("11", "a32", "张三", "13900000032", "zhangsan", "zs"),
                           member("11", "a33", "李四", "13900000033", "lisi", "ls"),
                           member("12", "a34", "赵顺", "13900000034", "zhaoshun", "zs")});
  // Set before the first request, so that the requests below find this server's address.
  kelhost::SetServerSetting("orgAddressServer", server.BaseUrl());
  kelhost::RunOnQueue(2, [biz] { biz->req_orgaddr_org_info_list(); });
  kelhost::WaitIdle();
  // Drops what loading the organisation produced, so that the messages taken after the search stem
  // from the search.
  kelhost::TakeOrgViewMessages();
  kelhost::TakeOrgNotices();

  OrgSearchArgs args;
  args.ownerMobileno = kOwnerMobile;
  args.xmpy = "zs";
  args.orgId = "1001";
  args.keyword = "zs";
  // The arguments are captured by value: the pointer handed over refers to the task's own copy.
  kelhost::RunOnQueue(2, [biz, args] { biz->req_orgaddr_search_address_list(&args); });
  kelhost::WaitIdle();
  printf("  search \"zs\" in organisation 1001:\n");
  const int records = PrintSearchResults(kelhost::TakeOrgViewMessages());
  // Only the number of records is checked, so a missing message (-1) fails too; the ranking can be
  // seen in the printed lines alone.
  return records == 3;
}

// Enterprise "2001" listed by the cross-enterprise service, opened (its top level: the
// unassigned department and a department) and its department opened (two members).
bool BrowseAnotherEnterprise(IOrgrosterBiz* biz) {
  kelstub::InterflowServer server(kOwnerMobile);
  // 2002 is never opened; it only has to appear in the list.
  server.SetEnterprises({{{"enterpriseId", "2001"}, {"name", "星海贸易"}, {"eversion", "7"}},
                         {{"enterpriseId", "2002"}, {"name", "远山建设"}, {"eversion", "3"}}});
  server.SetDepartments("2001", {{{"departmentId", "201"},
                                  {"name", "市场部"},
                                  {"parentId", "0"},
                                  {"enterpriseId", "2001"},
                                  {"depth", "2"}}});
  // Held under "0", the parent id of the top level, and not under 201: this contact belongs to no
  // named department.
  server.SetMembers("2001", "0",
                    {{{"contactId", "c-1"}, {"name", "周总"}, {"regMobile", "13500000001"}}});
  server.SetMembers(
      "2001", "201",
      {{{"contactId", "c-2"}, {"name", "吴琳"}, {"regMobile", "13500000002"}, {"position", "经理"}},
       {{"contactId", "c-3"}, {"name", "郑浩"}, {"regMobile", "13500000003"}}});
  kelhost::SetServerSetting("interflowServer", server.BaseUrl());
  printf("  cross-enterprise service on %s holds 2 enterprises\n", server.BaseUrl().c_str());

  kelhost::RunOnQueue(2, [biz] { biz->req_orgaddr_interflow_enterprise_list(); });
  kelhost::WaitIdle();
  printf("  the tree after the enterprise list:\n");
  // Taken before anything is opened, so finding 2002 in it depends on the enterprise list alone.
  const std::string listed = kelhost::OrgTreeText();
  PrintLines(listed);
  PrintViewMessages(kelhost::TakeOrgViewMessages());

  // The order matters: 201 is a department of 2001, and it isn't tried when opening 2001 fails.
  const bool opened = Open(biz, "2001") && Open(biz, "201");
  printf("  the tree after opening 2001 and its department 201:\n");
  const std::string tree = kelhost::OrgTreeText();
  PrintLines(tree);
  PrintViewMessages(kelhost::TakeOrgViewMessages());
  kelhost::TakeOrgNotices();
  // An answered call isn't enough, the tree must show the outcome: "未划分部门" from opening 2001, and
  // contact c-3, which is held under department 201.
  return opened && listed.find("enterprise 2002") != std::string::npos &&
         tree.find("未划分部门") != std::string::npos && tree.find("key=c-3") != std::string::npos;
}

// The plug-in's entry joins the side bar when its UI publisher starts on the platform; a
// click shows its page.
bool SideBarEntry(Session& s) {
  auto* platform = dynamic_cast<kel::IMainPlatformUI*>(s.framework->GetUIPublisher("MainPlatform"));
  auto* ui = dynamic_cast<IOrgrosterUI*>(s.framework->GetUIPublisher(kOrgrosterName));
  if (!platform || !ui || !kelhost::IsHostUiRunning()) {
    printf("  the platform (\"MainPlatform\"), the UI publisher or the main window is missing\n");
    return false;
  }
  // Lives outside the task because Initialize is given its address; it stays valid until after
  // UnInitialize below.
  const kel::MainPlatformUIInfo info = kelhost::HostMainPlatformInfo();
  kel::IMainLeftSidePlugin* entry = nullptr;
  UI::IListItemBase* item = nullptr;
  kel::IMainLeftSidePluginManager* sideBar = platform->GetLeftSidePluginManager();
  kelhost::RunOnQueue(1, [&] {
    // The platform comes first, since the UI publisher adds its entry to the platform's side bar;
    // the lookup by key can succeed only after both.
    platform->Initialize(&info);
    ui->Initialize(nullptr);
    entry = sideBar ? sideBar->FindPluginByKey(L"enterprise@ombrel") : nullptr;
    item = entry ? sideBar->GetListItem(entry) : nullptr;
  });
  printf("  side-bar entry \"组织架构\" (enterprise@ombrel): %s\n",
         entry ? "registered" : "missing");
  // With no entry there is no item, and the click is skipped and counts as not done.
  const bool clicked = item && kelui::SelectByUser(item->GetIListCtrlBase(), item);
  kelhost::WaitIdle();
  kel::IMainContentPlugin* content = entry ? entry->GetContentPlugin() : nullptr;
  bool shown = false;
  kelhost::RunOnQueue(1, [&] {
    // A null content passes through the cast as null, so a missing entry or a page of another type
    // ends as "not shown" without a call on it.
    auto* page = dynamic_cast<kel::IMainDirectUiContentPlugin*>(content);
    UI::IObject* root = page ? page->CreateContent(nullptr) : nullptr;
    shown = root && root->IsVisible();
  });
  printf("  click on the entry: %s; its page \"OrgrosterPanel\" %s\n",
         clicked ? "done" : "not possible", shown ? "shown" : "not shown");
  // Reached whether or not the entry was found or clicked, so the platform started above is shut
  // down again. Afterwards entry is only tested for null, not used.
  kelhost::RunOnQueue(1, [&] { platform->UnInitialize(); });
  kelhost::WaitIdle();
  return entry && clicked && shown;
}

}  // namespace

bool EnterpriseSearchAndDirectory(Session& s) {
  auto* biz = FindBizPublisher<IOrgrosterBiz>(kOrgrosterName);
  if (!biz) {
    printf("  the enterprise address book \"Orgroster\" is not loaded\n");
    return false;
  }
  // Drops messages and notices left from before, so that they don't mix with those of this step.
  kelhost::TakeOrgViewMessages();
  kelhost::TakeOrgNotices();
  // The three parts run one after another whatever the earlier ones gave, so one failure still
  // leaves the printout of the others; the results are joined only at the end.
  const bool searched = SearchZs(biz);
  const bool browsed = BrowseAnotherEnterprise(biz);
  const bool entry = SideBarEntry(s);
  return searched && browsed && entry;
}

}  // namespace hostmain
