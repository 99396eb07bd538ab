// The host's organisation tree: nodes, their lock and the recording notifier.
#include "platform/host/runtime/OrgTree.h"

#include <algorithm>
#include <atomic>

IKelTreeDataInfo::~IKelTreeDataInfo() = default;
IKelEnterpriseStructureInfo::~IKelEnterpriseStructureInfo() = default;
IKelEnterpriseGroupInfo::~IKelEnterpriseGroupInfo() = default;
IKelEnterpriseMemberInfo::~IKelEnterpriseMemberInfo() = default;
IKelOrgChangeNotifier::~IKelOrgChangeNotifier() = default;

namespace kelhost {

namespace {

// Counts live nodes other than roots; being atomic, it can be read without the tree lock.
std::atomic<long> g_liveNodes{0};

using Guard = std::lock_guard<std::recursive_mutex>;

// Casts sideways from the public interface to the bookkeeping base. The result is null for a null
// node and for an implementation that does not derive from OrgNodeCore, so callers must check it
// unless they know the node's origin.
OrgNodeCore* CoreOf(IKelTreeDataInfo* node) {
  return node ? dynamic_cast<OrgNodeCore*>(node) : nullptr;
}

// The shared part of every node kind, over the interface I.
template <class I>
class OrgNode : public I, public OrgNodeCore {
 public:
  explicit OrgNode(int kind) : OrgNodeCore(kind) {
    if (kind != 0)
      ++g_liveNodes;
  }
  // Deleting a node deletes its whole subtree. It first takes itself out of its parent's list, so
  // the parent keeps no dangling pointer. The nested destructors lock the tree mutex again on the
  // same thread, which works because it is recursive.
  ~OrgNode() override {
    Guard guard(OrgTreeMutex());
    if (parent_) {
      auto& siblings = parent_->children_;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), Self()), siblings.end());
      parent_ = nullptr;
    }
    // The children move to a local list and lose their parent link before being deleted; otherwise
    // each child's destructor would erase itself from the very list this loop is walking.
    std::vector<IKelTreeDataInfo*> children;
    children.swap(children_);
    for (IKelTreeDataInfo* child : children) {
      if (OrgNodeCore* core = CoreOf(child))
        core->parent_ = nullptr;
      delete child;
    }
    if (kind_ != 0)
      --g_liveNodes;
  }
  IKelTreeDataInfo* Self() override { return this; }

  // Makes a deep copy: fields, sub-department ids and, recursively, the children in order. The
  // copy has no parent even when the source has one, and belongs to the caller.
  bool Clone(IKelTreeDataInfo** out) override {
    if (!out)
      return false;
    Guard guard(OrgTreeMutex());
    IKelTreeDataInfo* copy = kind_ == 0 ? MakeOrgRoot() : MakeOrgNode(kind_);
    OrgNodeCore* core = CoreOf(copy);
    core->fields_ = fields_;
    core->subDepartments_ = subDepartments_;
    for (IKelTreeDataInfo* child : children_) {
      IKelTreeDataInfo* childCopy = nullptr;
      // AddChild takes ownership only when it answers true, so a refused copy has to be deleted
      // here.
      if (child->Clone(&childCopy) && !copy->AddChild(childCopy))
        delete childCopy;
    }
    *out = copy;
    return true;
  }
  int GetChildCount() override {
    Guard guard(OrgTreeMutex());
    return static_cast<int>(children_.size());
  }
  // The pointer stays owned by the tree and dangles once the child is removed. The lock covers
  // this call alone, so a caller looping over count and index should hold the root's Lock for the
  // whole walk.
  IKelTreeDataInfo* GetChildAt(int index) override {
    Guard guard(OrgTreeMutex());
    if (index < 0 || static_cast<size_t>(index) >= children_.size())
      return nullptr;
    return children_[static_cast<size_t>(index)];
  }
  void SetTypeName(const char* text) override { Set("TypeName", text); }
  // On true the tree owns the node; on false the caller still does. Null, a root, and a node that
  // already has a parent are refused, so a node sits in at most one child list.
  bool AddChild(IKelTreeDataInfo* node) override {
    Guard guard(OrgTreeMutex());
    OrgNodeCore* core = CoreOf(node);
    if (!core || core->parent_ || core->kind_ == 0)
      return false;
    // The climb starts at this node, so adding a node to itself or below its own descendant is
    // refused. With A the parent of B, B.AddChild(A) visits B, then A, and stops. A cycle would
    // make the recursive walks endless.
    for (OrgNodeCore* up = this; up; up = up->parent_) {
      if (up == core)
        return false;
    }
    children_.push_back(node);
    core->parent_ = this;
    return true;
  }
  // Looks among direct children only, and deletes the one found with its subtree, so the caller's
  // pointer is invalid after true.
  bool RemoveChild(IKelTreeDataInfo* node) override {
    Guard guard(OrgTreeMutex());
    auto it = std::find(children_.begin(), children_.end(), node);
    if (!node || it == children_.end())
      return false;
    children_.erase(it);
    CoreOf(node)->parent_ = nullptr;
    delete node;
    return true;
  }
  void SetKey(const char* text) override { Set("Key", text); }
  std::string GetKey() override { return Get("Key"); }
  void SetId(const char* text) override { Set("Id", text); }
  std::string GetId() override { return Get("Id"); }
  void SetName(const char* text) override { Set("Name", text); }
  std::string GetName() override { return Get("Name"); }
  std::string GetTypeName() override { return Get("TypeName"); }
  IKelTreeDataInfo* GetParent() override {
    Guard guard(OrgTreeMutex());
    return parent_ ? parent_->Self() : nullptr;
  }

 protected:
  // Null is stored as an empty string. Get also answers empty for a field that was not set, so the
  // two cases read alike.
  void Set(const char* field, const char* text) {
    Guard guard(OrgTreeMutex());
    fields_[field] = text ? text : "";
  }
  std::string Get(const char* field) {
    Guard guard(OrgTreeMutex());
    auto it = fields_.find(field ? field : "");
    return it == fields_.end() ? std::string() : it->second;
  }
};

// The method name and the map key come from the same token: KEL_ORG_SETTER(Notice) defines
// SetNotice, which stores under "Notice". Renaming a token therefore also changes the name
// GetField must be given.
#define KEL_ORG_SETTER(Name)                  \
  void Set##Name(const char* text) override { \
    Set(#Name, text);                         \
  }
#define KEL_ORG_GETTER(Name)         \
  std::string Get##Name() override { \
    return Get(#Name);               \
  }

// Fields without a getter of their own are read by name, as in GetField("Notice"); an unknown name
// answers an empty string.
class EnterpriseNode : public OrgNode<IKelEnterpriseStructureInfo> {
 public:
  EnterpriseNode() : OrgNode(kKelOrgEnterprise) {}
  KEL_ORG_SETTER(Notice)
  KEL_ORG_SETTER(Abstract)
  KEL_ORG_SETTER(Address)
  KEL_ORG_SETTER(Tel)
  KEL_ORG_SETTER(ObjectId)
  KEL_ORG_SETTER(Enabled)
  KEL_ORG_SETTER(MemberCount)
  KEL_ORG_SETTER(MaxDeptMemberCount)
  KEL_ORG_SETTER(DaySmsQuota)
  KEL_ORG_SETTER(MonthSmsQuota)
  KEL_ORG_SETTER(SingleSmsQuota)
  KEL_ORG_SETTER(AuthType)
  KEL_ORG_GETTER(AuthType)
  KEL_ORG_SETTER(SmsAbility)
  KEL_ORG_GETTER(SmsAbility)
  KEL_ORG_SETTER(DeptOrder)
  KEL_ORG_SETTER(UserDepartmentIds)
  KEL_ORG_SETTER(UserDepartmentName)
  KEL_ORG_SETTER(AdminUserId)
  KEL_ORG_SETTER(AdminCount)
  KEL_ORG_SETTER(UserCount)
  KEL_ORG_SETTER(DepartmentDepth)
  KEL_ORG_SETTER(ListOrder)
  KEL_ORG_GETTER(UserDepartmentIds)
  std::string GetField(const char* field) override { return Get(field); }
};

class DepartmentNode : public OrgNode<IKelEnterpriseGroupInfo> {
 public:
  DepartmentNode() : OrgNode(kKelOrgDepartment) {}
  KEL_ORG_SETTER(ParentId)
  KEL_ORG_SETTER(EnterpriseId)
  KEL_ORG_GETTER(EnterpriseId)
  KEL_ORG_SETTER(Depth)
  KEL_ORG_GETTER(Depth)
  KEL_ORG_SETTER(DVersion)
  KEL_ORG_SETTER(CVersion)
  KEL_ORG_SETTER(Visible)
  KEL_ORG_SETTER(Order)
  KEL_ORG_SETTER(ObjectId)
  void AddSubDepartmentId(const char* text) override {
    // Ids are kept in call order, duplicates included, outside the field map, so GetField does not
    // return them.
    Guard guard(OrgTreeMutex());
    subDepartments_.push_back(text ? text : "");
  }
  KEL_ORG_GETTER(ParentId)
  std::string GetField(const char* field) override { return Get(field); }
};

class MemberNode : public OrgNode<IKelEnterpriseMemberInfo> {
 public:
  MemberNode() : OrgNode(kKelOrgMember) {}
  KEL_ORG_SETTER(Mobile)
  KEL_ORG_GETTER(Mobile)
  KEL_ORG_SETTER(Email)
  KEL_ORG_SETTER(EnterpriseId)
  KEL_ORG_SETTER(EnterpriseName)
  KEL_ORG_GETTER(EnterpriseName)
  KEL_ORG_SETTER(DepartmentNames)
  KEL_ORG_GETTER(DepartmentNames)
  KEL_ORG_SETTER(DepartmentId)
  KEL_ORG_GETTER(DepartmentId)
  KEL_ORG_SETTER(Position)
  KEL_ORG_GETTER(Position)
  KEL_ORG_SETTER(Identify)
  KEL_ORG_SETTER(AuthType)
  KEL_ORG_GETTER(EnterpriseId)
  std::string GetField(const char* field) override { return Get(field); }
};

#undef KEL_ORG_SETTER
#undef KEL_ORG_GETTER

class RootNode : public OrgNode<IKelOrgTree> {
 public:
  RootNode() : OrgNode(0) {}
  // Holds the same recursive mutex the node methods take, so the locking thread can go on calling
  // them while others wait. Each Lock needs an Unlock on the same thread, and the mutex covers all
  // trees, not just this one.
  void Lock() override { OrgTreeMutex().lock(); }
  void Unlock() override { OrgTreeMutex().unlock(); }
};

// Writes the node's line, then its children in order, two spaces deeper per level.
void Describe(IKelTreeDataInfo* node, int depth, std::string& out) {
  Guard guard(OrgTreeMutex());
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  if (auto* e = dynamic_cast<IKelEnterpriseStructureInfo*>(node)) {
    out +=
        indent + "enterprise " + e->GetId() + " \"" + e->GetName() + "\" key=" + e->GetKey() + "\n";
  } else if (auto* d = dynamic_cast<IKelEnterpriseGroupInfo*>(node)) {
    out += indent + "department " + d->GetId() + " \"" + d->GetName() +
           "\" parent=" + d->GetParentId() + "\n";
  } else if (auto* m = dynamic_cast<IKelEnterpriseMemberInfo*>(node)) {
    out += indent + "member " + m->GetId() + " \"" + m->GetName() + "\" mobile=" + m->GetMobile() +
           " key=" + m->GetKey() + " dept=" + m->GetDepartmentId() + "\n";
  }
  // A root prints no line and so adds no level: under it an enterprise starts at column 0, its
  // department at 2 and that department's member at 4.
  const int next = dynamic_cast<IKelOrgTree*>(node) ? depth : depth + 1;
  for (int i = 0; i < node->GetChildCount(); ++i)
    Describe(node->GetChildAt(i), next, out);
}

}  // namespace

OrgNodeCore::~OrgNodeCore() = default;

std::recursive_mutex& OrgTreeMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// The caller owns the new node until AddChild accepts it; an unlisted kind gives null.
IKelTreeDataInfo* MakeOrgNode(int kind) {
  switch (kind) {
    case kKelOrgEnterprise:
      return new EnterpriseNode();
    case kKelOrgDepartment:
      return new DepartmentNode();
    case kKelOrgMember:
      return new MemberNode();
    default:
      return nullptr;
  }
}

IKelOrgTree* MakeOrgRoot() {
  return new RootNode();
}

long LiveOrgNodeCount() {
  return g_liveNodes.load();
}

// Copies the node's texts, so a record stays valid after the node is deleted. A null node leaves
// those fields at their defaults.
void OrgNotifier::Record(const char* what, int op, IKelTreeDataInfo* node) {
  OrgNoticeRecord record;
  record.what = what;
  record.op = op;
  if (node) {
    // One lock around the reads makes them a single consistent state. It is released before the
    // record list's mutex is taken, so the two are not held together here.
    Guard guard(OrgTreeMutex());
    record.id = node->GetId();
    record.key = node->GetKey();
    record.name = node->GetName();
    if (auto* member = dynamic_cast<IKelEnterpriseMemberInfo*>(node))
      record.mobile = member->GetMobile();
    record.attached = node->GetParent() != nullptr;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  // At 100000 records the oldest 50000 go, and the new one makes 50001. Dropping half at once
  // keeps the costly erase at the front rare.
  if (records_.size() >= 100000)
    records_.erase(records_.begin(), records_.begin() + 50000);
  records_.push_back(std::move(record));
}

std::vector<OrgNoticeRecord> OrgNotifier::Take() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<OrgNoticeRecord> out;
  out.swap(records_);
  return out;
}

// Accepts any node as the starting point, printed without indentation; null gives an empty string.
std::string DescribeOrgTree(IKelTreeDataInfo* root) {
  std::string out;
  if (root)
    Describe(root, 0, out);
  return out;
}

}  // namespace kelhost
