// The cross-enterprise directory's answer readers on any bytes: the input, when it parses
// as a JSON object, is applied as an enterprise list, a department detail, a member search
// (with the input's first bytes as the typed text) and an update check, against a small
// tree made afresh for every input. Nothing throws or aborts; afterwards every node the
// process holds is in the tree (no detached node is left behind and none was freed while
// the tree still held it), and every department and member sits under a node of the kind
// above it.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "data/KelData.h"
#include "mainwindow/json/JsonObject.h"
#include "orgbook/biz/OrgrosterBiz.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/OrgTreeControl.h"
#include "platform/host/runtime/MessageLoop.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

IKelTreeDataInfo* Add(IKelOwnerInfoFriendListData* data,
                      IKelTreeDataInfo* parent,
                      int kind,
                      const char* id,
                      const char* key) {
  IKelTreeDataInfo* node = nullptr;
  Check(data->CreateItem(kind, &node) && node);
  node->SetId(id);
  node->SetKey(key);
  if (auto* department = dynamic_cast<IKelEnterpriseGroupInfo*>(node))
    department->SetEnterpriseId("E");
  Check(parent->AddChild(node));
  return node;
}

// The enterprise E with department 12 (members m1, m2) and the top level's department,
// and enterprise F.
void MakeTree(IKelOwnerInfoFriendListData* data) {
  kelhost::ClearOrgTree();
  IKelOrgTree* tree = data->GetOrgTree();
  IKelTreeDataInfo* e = Add(data, tree, kKelOrgEnterprise, "E", "1");
  IKelTreeDataInfo* dept = Add(data, e, kKelOrgDepartment, "12", "");
  Add(data, dept, kKelOrgMember, "u1", "m1");
  Add(data, dept, kKelOrgMember, "u2", "m2");
  Add(data, e, kKelOrgDepartment, "0E", "");
  Add(data, tree, kKelOrgEnterprise, "F", "2");
}

// Nodes in the tree, each under a parent of the kind above it.
long CountTree(IKelTreeDataInfo* node, int depth) {
  long count = 0;
  for (int i = 0; i < node->GetChildCount(); ++i) {
    IKelTreeDataInfo* child = node->GetChildAt(i);
    Check(child && child->GetParent() == node);
    if (depth == 0)
      Check(dynamic_cast<IKelEnterpriseStructureInfo*>(child) != nullptr);
    else if (depth == 1)
      Check(dynamic_cast<IKelEnterpriseGroupInfo*>(child) != nullptr);
    else
      Check(dynamic_cast<IKelEnterpriseMemberInfo*>(child) != nullptr);
    count += 1 + CountTree(child, depth + 1);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kelfuzz-interflow-XXXXXX";
  if (!mkdtemp(pattern))
    abort();
  kelhost::HostOptions options;
  options.manualClock = true;
  options.dataRoot = pattern;
  options.settingsJson = R"({"owner": {"mobile": "13800000000"}})";
  std::string error;
  if (!kelhost::StartHost(options, &error) || !kelhost::SetOrgTree(true))
    abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  COrgrosterBiz* biz = COrgrosterBiz::Instance();
  IKelOwnerInfoFriendListData* friends = biz->FriendData();
  Check(friends && friends->GetOrgTree());
  MakeTree(friends);
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value parsed;
  if (JsonObject::Parse(text.c_str(), parsed)) {
    const JsonObject root(parsed);
    const std::string hint = text.substr(0, 8);
    // Once without a view and once with one, which also hands node copies and id lists
    // to the (absent) views.
    for (int round = 0; round < 2; ++round) {
      KelComponentKey key;
      biz->SetViewKey(round == 0 ? nullptr : &key);
      biz->ParseInterflowEnterpriseDetail(root);
      biz->ParseInterflowSearchResult(root, hint);
      biz->ParseInterflowUpdateCheck(root);
      biz->ParseInterflowEnterpriseList(root);
      Check(CountTree(friends->GetOrgTree(), 0) == kelhost::LiveOrgNodeCount());
    }
    biz->SetViewKey(nullptr);
  }
  kelhost::WaitIdle();
  kelhost::HostQueueLoop(2)->TakeRecordedMessages();  // usage counts of failed searches
  kelhost::TakeOrgNotices();
  kelhost::TakeLogLines();  // the host keeps its log lines until taken
  return 0;
}
