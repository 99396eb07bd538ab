// The host's organisation tree (the enterprise address book): nodes, their kinds and
// the change notifier. Reached through IKelOwnerInfoFriendListData (data/KelData.h).
//
// Shape: the root's children are enterprise nodes; all departments of an enterprise are
// direct children of it (their hierarchy lives only in their parent id); members are
// children of their department. Kinds are told apart by dynamic_cast.
//
// Ownership:
//  - a node made by IKelOwnerInfoFriendListData::CreateItem or IKelTreeDataInfo::Clone is
//    detached and belongs to the caller, who deletes it or hands it to AddChild;
//  - AddChild makes the parent the node's owner (a node that already has a parent, the
//    parent itself or one of its ancestors is refused and stays the caller's);
//  - RemoveChild takes the node out of its parent and destroys it with its children;
//  - deleting a node that is still attached first takes it out of its parent, so no
//    parent ever holds a dangling child;
//  - the root belongs to the host and is never deleted by plug-ins.
// Texts are UTF-8; getters answer copies, so a value read stays valid whatever happens
// to the node afterwards. Null texts given to setters are stored as empty texts.
//
// Threads: every operation is safe from any thread. All nodes of the process (attached
// or not) share one recursive lock, the one IKelOrgTree::Lock takes: each operation holds
// it for its own duration, and a caller that needs several steps to see one state (a
// walk by index, a find-then-change) holds it across them with IKelOrgTree::Lock and
// Unlock (or KelOrgTreeLock). Notifier calls are made by the writer while it holds the
// lock; a notifier must not block on another thread that waits for the lock.
#pragma once

#include <string>

#include "kel_export.h"

// The kinds CreateItem makes.
enum KelOrgItemKind {
  kKelOrgEnterprise = 5,
  kKelOrgDepartment = 6,
  kKelOrgMember = 7,
};

class KEL_IFACE IKelTreeDataInfo {
 public:
  // Deletes the node with its children (taking it out of its parent first when it has one).
  virtual ~IKelTreeDataInfo();
  // A detached copy of the node with copies of all its children; false for a null out.
  virtual bool Clone(IKelTreeDataInfo** out) = 0;
  virtual int GetChildCount() = 0;
  // The child at index (borrowed, owned by this node); null when out of range.
  virtual IKelTreeDataInfo* GetChildAt(int index) = 0;
  virtual void SetTypeName(const char* text) = 0;
  // The parent takes the node; false (the node stays the caller's) for a null node, a
  // node that has a parent, this node or an ancestor of it.
  virtual bool AddChild(IKelTreeDataInfo* node) = 0;
  // The child leaves this node and is destroyed; false (nothing done) when it is no child.
  virtual bool RemoveChild(IKelTreeDataInfo* node) = 0;
  virtual void SetKey(const char* text) = 0;
  virtual std::string GetKey() = 0;
  virtual void SetId(const char* text) = 0;
  virtual std::string GetId() = 0;
  virtual void SetName(const char* text) = 0;
  virtual std::string GetName() = 0;
  // The type name ("Enterprise", "EnterpriseList", "EnterpriseMember").
  virtual std::string GetTypeName() = 0;
  // The node's parent (borrowed); null for a detached node and the root.
  virtual IKelTreeDataInfo* GetParent() = 0;
};

// An enterprise (kind 5). Counts, quotas and flags are texts as the servers send them.
class KEL_IFACE IKelEnterpriseStructureInfo : public IKelTreeDataInfo {
 public:
  ~IKelEnterpriseStructureInfo() override;
  virtual void SetNotice(const char* text) = 0;
  virtual void SetAbstract(const char* text) = 0;
  virtual void SetAddress(const char* text) = 0;
  virtual void SetTel(const char* text) = 0;
  virtual void SetObjectId(const char* text) = 0;
  virtual void SetEnabled(const char* text) = 0;
  virtual void SetMemberCount(const char* text) = 0;
  virtual void SetMaxDeptMemberCount(const char* text) = 0;
  virtual void SetDaySmsQuota(const char* text) = 0;
  virtual void SetMonthSmsQuota(const char* text) = 0;
  virtual void SetSingleSmsQuota(const char* text) = 0;
  virtual void SetAuthType(const char* text) = 0;
  virtual std::string GetAuthType() = 0;
  virtual void SetSmsAbility(const char* text) = 0;
  virtual std::string GetSmsAbility() = 0;
  virtual void SetDeptOrder(const char* text) = 0;
  virtual void SetUserDepartmentIds(const char* text) = 0;
  virtual void SetUserDepartmentName(const char* text) = 0;
  virtual void SetAdminUserId(const char* text) = 0;
  virtual void SetAdminCount(const char* text) = 0;
  virtual void SetUserCount(const char* text) = 0;
  virtual void SetDepartmentDepth(const char* text) = 0;
  virtual void SetListOrder(const char* text) = 0;
  // Readers the host's views use.
  virtual std::string GetUserDepartmentIds() = 0;
  virtual std::string GetField(const char* field) = 0;  // any setter's value by its name
};

// A department (kind 6).
class KEL_IFACE IKelEnterpriseGroupInfo : public IKelTreeDataInfo {
 public:
  ~IKelEnterpriseGroupInfo() override;
  virtual void SetParentId(const char* text) = 0;
  virtual void SetEnterpriseId(const char* text) = 0;
  virtual std::string GetEnterpriseId() = 0;
  virtual void SetDepth(const char* text) = 0;
  virtual std::string GetDepth() = 0;
  virtual void SetDVersion(const char* text) = 0;
  virtual void SetCVersion(const char* text) = 0;
  virtual void SetVisible(const char* text) = 0;
  virtual void SetOrder(const char* text) = 0;
  virtual void SetObjectId(const char* text) = 0;
  virtual void AddSubDepartmentId(const char* text) = 0;
  // Readers the host's views use.
  virtual std::string GetParentId() = 0;
  virtual std::string GetField(const char* field) = 0;  // any setter's value by its name
};

// A member (kind 7).
class KEL_IFACE IKelEnterpriseMemberInfo : public IKelTreeDataInfo {
 public:
  ~IKelEnterpriseMemberInfo() override;
  virtual void SetMobile(const char* text) = 0;
  virtual std::string GetMobile() = 0;
  virtual void SetEmail(const char* text) = 0;
  virtual void SetEnterpriseId(const char* text) = 0;
  virtual void SetEnterpriseName(const char* text) = 0;
  virtual std::string GetEnterpriseName() = 0;
  virtual void SetDepartmentNames(const char* text) = 0;
  virtual std::string GetDepartmentNames() = 0;
  virtual void SetDepartmentId(const char* text) = 0;
  virtual std::string GetDepartmentId() = 0;
  virtual void SetPosition(const char* text) = 0;
  virtual std::string GetPosition() = 0;
  virtual void SetIdentify(const char* text) = 0;
  virtual void SetAuthType(const char* text) = 0;
  // Readers the host's views use.
  virtual std::string GetEnterpriseId() = 0;
  virtual std::string GetField(const char* field) = 0;  // any setter's value by its name
};

// Change notices of the organisation tree (IKelOwnerInfoFriendListData::GetOrgRoot). op:
// 0 added (also a member changed in place by a change list), 1 updated, 2 removed; a
// removal is announced before the node goes. The node is borrowed for the call.
class KEL_IFACE IKelOrgChangeNotifier {
 public:
  virtual ~IKelOrgChangeNotifier();
  virtual void EnterpriseChanged(int op, IKelTreeDataInfo* node) = 0;
  virtual void DepartmentChanged(int op, IKelTreeDataInfo* node) = 0;
  virtual void MemberChanged(int op, IKelTreeDataInfo* node) = 0;
};
