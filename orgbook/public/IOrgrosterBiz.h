// The enterprise address book's biz publisher as the host reaches it (the component
// loader's biz object, name service entry "Orgroster"), and the records it hands to the
// host's views.
//
// Threads: the request operations run on the caller's thread (any thread) and only
// send; their answers run on the host HTTP service's thread, write the host's
// organisation tree under its lock and send UI messages from there. Ownership: texts are
// taken by value or borrowed for the call; ExpandInterflowNode takes the record's text
// list over; the view key of ExpandInterflowNodeForView is copied.
// Declaration order is slot order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

struct KelComponentKey;

// The name the biz registers with the host's name service.
constexpr const char* kOrgrosterName = "Orgroster";

// Host view types and the UI messages the address book sends them.
constexpr int kOrgContactViewType = 106;  // the host's contact view (also the sender type)
constexpr int kOrgNodeViewType = 161;     // a view that asked for one node
enum OrgUiMessage {
  kOrgMsgEnterprisesRefreshed = 357,  // no payload
  kOrgMsgDepartmentsChanged = 358,    // no payload
  kOrgMsgMembersChanged = 359,        // no payload
  kOrgMsgSearchResult = 379,          // the search-result record
  kOrgMsgDeptRequestEnded = 382,      // OrgDeptNotice, department id only
  kOrgMsgNoEnterprises = 399,         // no payload
  kOrgMsgDeptMembersLoaded = 236,     // to view 161: OrgDeptNotice with a node copy
  kOrgMsgSubDepartmentsLoaded = 241,  // to view 161: OrgDeptNotice with an id vector
};

// The payload of messages 382, 236 and 241 (native layout: it carries a pointer).
//  - 382: `object` is 0;
//  - 236: `object` is an IKelTreeDataInfo* (data/KelOrgTree.h), a detached copy of the
//    department with its members, made by the sender and owned by the receiving view,
//    which deletes it;
//  - 241: `object` is a std::vector<std::string>* of the sub-department ids (UTF-8), made
//    with new by the sender and owned by the receiving view, which deletes it.
struct OrgDeptNotice {
  char enterpriseId[64];  // NUL-terminated, zero-filled (only 241 fills it)
  char departmentId[64];  // NUL-terminated, zero-filled
  uintptr_t object;
};
static_assert(offsetof(OrgDeptNotice, departmentId) == 64, "department id at offset 64");
static_assert(offsetof(OrgDeptNotice, object) == 128, "object at offset 128");

// The argument of req_orgaddr_search_address_list (UTF-8 texts). `keyword` is what the
// user typed; it comes back in the search-result message.
struct OrgSearchArgs {
  std::string ownerMobileno;
  std::string name;
  std::string xmpinyin;
  std::string xmpy;
  std::string mobileno;
  std::string isMobileno;
  std::string orgId;
  std::string keyword;
};

// The host's request record of ExpandInterflowNode: a heap vector of UTF-8 texts (made
// with new by the host) whose first text is the id of the node the user opened. The
// operation takes the vector over (clears and deletes it, setting `texts` null).
struct OrgNodeRequest {
  std::vector<std::string>* texts = nullptr;
};

class KEL_IFACE IOrgrosterBiz : public kel::KelBizPublisherV2 {
 public:
  ~IOrgrosterBiz() override;
  // The organisation address book.
  virtual void req_orgaddr_org_info_list() = 0;
  // False for a null department id; else sends and answers true. A null or empty
  // version is sent as "0".
  virtual bool req_orgaddr_dept_address_list(const char* departmentId, const char* version) = 0;
  // Nothing for null; the record is copied.
  virtual void req_orgaddr_search_address_list(const OrgSearchArgs* args) = 0;
  // The cross-enterprise directory.
  virtual bool ExpandInterflowNode(OrgNodeRequest* record) = 0;
  virtual void NoOperation() = 0;
  virtual bool ExpandInterflowNodeForView(OrgNodeRequest* record, const KelComponentKey* key) = 0;
  virtual void req_orgaddr_interflow_enterprise_list() = 0;
  virtual void req_orgaddr_interflow_enterprise_detail(const char* enterpriseId,
                                                       const char* departmentId,
                                                       const char* depth) = 0;
  virtual void req_orgaddr_interflow_enterprise_search(const char* enterpriseId,
                                                       const char* matchHint,
                                                       const char* offset,
                                                       const char* rowCount) = 0;
  virtual void req_orgaddr_interflow_enterprise_update_check(const char* enterpriseId,
                                                             const char* departmentId,
                                                             const char* depth,
                                                             const char* enterpriseVersion,
                                                             const char* departmentVersion,
                                                             const char* contactVersion) = 0;
};
