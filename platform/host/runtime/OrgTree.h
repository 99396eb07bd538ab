// The host's organisation tree (data/KelOrgTree.h): nodes of the four kinds, the one
// recursive lock they share, and the change notifier, which records every notice for
// tests and the host program (platform/host/control/OrgTreeControl.h).
//
// Threads: any thread; every node operation holds OrgTreeMutex(). Ownership: as the
// interface says (a parent owns its children; the root is the host's).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "data/KelData.h"
#include "data/KelOrgTree.h"
#include "platform/host/control/OrgTreeControl.h"

namespace kelhost {

// The one lock of every node of the process.
std::recursive_mutex& OrgTreeMutex();

// What every node has besides its interface: kind, fields, parent and children.
class OrgNodeCore {
 public:
  explicit OrgNodeCore(int kind) : kind_(kind) {}
  virtual ~OrgNodeCore();
  // The interface side of this node.
  virtual IKelTreeDataInfo* Self() = 0;

  int kind_;
  std::map<std::string, std::string> fields_;
  std::vector<std::string> subDepartments_;
  OrgNodeCore* parent_ = nullptr;
  std::vector<IKelTreeDataInfo*> children_;
};

// A new detached node of kind 5, 6 or 7; null for another kind.
IKelTreeDataInfo* MakeOrgNode(int kind);

// The root of the tree (kind 0).
IKelOrgTree* MakeOrgRoot();

// The notifier: records each notice with the node's state at that moment.
class OrgNotifier : public IKelOrgChangeNotifier {
 public:
  void EnterpriseChanged(int op, IKelTreeDataInfo* node) override {
    Record("enterprise", op, node);
  }
  void DepartmentChanged(int op, IKelTreeDataInfo* node) override {
    Record("department", op, node);
  }
  void MemberChanged(int op, IKelTreeDataInfo* node) override { Record("member", op, node); }
  std::vector<OrgNoticeRecord> Take();

 private:
  void Record(const char* what, int op, IKelTreeDataInfo* node);
  std::mutex mutex_;
  std::vector<OrgNoticeRecord> records_;  // guarded by mutex_
};

// The tree as indented text, one node a line (see OrgTreeControl.h).
KEL_HOST_API std::string DescribeOrgTree(IKelTreeDataInfo* root);

}  // namespace kelhost
