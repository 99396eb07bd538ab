// The organisation service's answer readers on any bytes, on a running host with an
// organisation tree: the input is taken as the answer of each operation in turn (the
// organisation list, the user's places, the structure, a change list, a search). Nothing
// throws or aborts, and afterwards the tree is whole: every node's parent is the node
// that holds it, and every node alive is in the tree (none leaked, none left dangling).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/KelData.h"
#include "http/IKelHttpService.h"
#include "mainwindow/json/JsonObject.h"
#include "orgbook/biz/OrgrosterBiz.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/OrgTreeControl.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

class Response : public IKelHttpResponse {
 public:
  explicit Response(size_t size) : size_(size) {}
  int GetStatusCode() override { return 200; }
  int64_t GetContentLength() override { return static_cast<int64_t>(size_); }
  size_t GetHeaders(char*, size_t) override { return 0; }

 private:
  size_t size_;
};

void StartOnce() {
  static const bool started = [] {
    char pattern[] = "/tmp/kel-fuzz-orgaddr-XXXXXX";
    if (!mkdtemp(pattern))
      __builtin_trap();
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = pattern;
    options.settingsJson =
        R"({"owner": {"mobile": "13800000001"}, "orgTree": {},
            "config": {"server": {"orgAddressServer": "http://127.0.0.1:1"}}})";
    std::string error;
    Check(kelhost::StartHost(options, &error));
    return true;
  }();
  (void)started;
}

// The nodes under `node` (itself excluded), checking each child's parent.
long CountChecked(IKelTreeDataInfo* node) {
  long count = 0;
  for (int i = 0; i < node->GetChildCount(); ++i) {
    IKelTreeDataInfo* child = node->GetChildAt(i);
    Check(child && child->GetParent() == node);
    count += 1 + CountChecked(child);
  }
  return count;
}

// A small tree the answers may change: one enterprise, one department, one member.
void Seed(COrgrosterBiz* biz) {
  kelhost::ClearOrgTree();
  JsonObject list;
  Check(JsonObject::Parse(R"({"respCode":"200","data":[{"orgId":"A","orgName":"A"}]})", list));
  biz->ParseOrgInfoList(list);
  JsonObject structure;
  Check(JsonObject::Parse(R"({"results":[{"respCode":"200","orgId":"A",
      "data":[{"deptId":"d1","deptName":"D"}]}]})",
                          structure));
  biz->ParseOrgStructure(structure);
  JsonObject changes;
  Check(JsonObject::Parse(R"({"respCode":"200","deptId":"d1",
      "data":[{"addressId":"m1","mobileno":"139","name":"M"}]})",
                          changes));
  biz->ParseDeptAddressList(changes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartOnce();
  COrgrosterBiz* biz = COrgrosterBiz::Instance();
  Seed(biz);
  const std::string text(reinterpret_cast<const char*>(data), size);
  Response response(size);
  using Handler = int (COrgrosterBiz::*)(KelHttpResult*);
  const Handler handlers[] = {
      &COrgrosterBiz::resp_orgaddr_personal_org_addr, &COrgrosterBiz::resp_orgaddr_org_structure,
      &COrgrosterBiz::resp_orgaddr_dept_address_list,
      &COrgrosterBiz::resp_orgaddr_search_address_list, &COrgrosterBiz::resp_orgaddr_org_info_list};
  for (Handler handler : handlers) {
    KelHttpResult result;
    result.state = kHttpStateCompleted;
    result.response = &response;
    result.body = text.c_str();
    result.context = new std::string("d1");  // the handler frees it on every path
    (biz->*handler)(&result);
    Check(result.context == nullptr);
  }
  // Direct search reads as well: results must be nodes of the tree.
  JsonObject root;
  if (JsonObject::Parse(text.c_str(), root)) {
    IKelOrgTree* tree = biz->OrgTree();
    KelOrgTreeLock lock(tree);
    for (IKelEnterpriseMemberInfo* member : biz->ParseSearchAddressList(root["data"]))
      Check(member && member->GetParent());
  }
  kelhost::WaitIdle();
  IKelOrgTree* tree = biz->OrgTree();
  KelOrgTreeLock lock(tree);
  Check(CountChecked(tree) == kelhost::LiveOrgNodeCount());
  return 0;
}
