// COrgrosterBiz: the enterprise address book's biz publisher. It asks the organisation
// service ("orgaddr") and the cross-enterprise service ("orgaddrinterflow") for
// enterprises, departments and members, writes them into the host's organisation tree
// and announces the changes to the host's views with UI messages.
//
// Where the members are defined: OrgrosterBiz.cpp (construction, the command sink, host
// lookups, the request frame, answer acceptance, UI messages, small helpers),
// OrgAddress.cpp (the organisation service's requests and answers), OrgInterflow.cpp
// (the cross-enterprise service), OrgMemberSearch.cpp (ranking and the search result).
//
// Ownership: a process singleton (Instance(), a function-local static) living until the
// library unloads. The tree and its nodes are the host's; nodes the biz creates or
// clones are its own until added to the tree or handed to a view in a UI message. A
// request's context is a heap text the answer handler frees (TakeContext) on every path;
// when a request cannot be sent the frame frees it.
//
// Threads: requests are made on the caller's thread; answers run on the host HTTP
// service's completion thread. Each answer holds the organisation tree's recursive lock
// (KelOrgTreeLock) while it reads and writes the tree, so the views on the UI thread see
// whole answers. The plug-in's own state (the copied view key, the retry count) is
// guarded by one lock, stateMutex_, never held across a call into the host. Host objects
// are looked up at each use.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/IKelUIComponentManager.h"
#include "orgbook/public/IOrgrosterBiz.h"

class IKelFramework;
class IKelConfigData;
class IKelOwnerInfoFriendListData;
class IKelOrgTree;
class IKelOrgChangeNotifier;
class IKelTreeDataInfo;
class IKelEnterpriseMemberInfo;
class JsonObject;
struct KelHttpResult;

// The log tag of the module's lines.
extern const wchar_t kOrgLogTag[];

// Service words and the version of both services.
constexpr const char* kOrgAddrService = "orgaddr";
constexpr const char* kInterflowService = "orgaddrinterflow";
constexpr const char* kOrgServiceVersion = "v1";

class COrgrosterBiz : public IOrgrosterBiz {
 public:
  // An answer handler: 0 when it applied the answer, 1 when not.
  using AnswerHandler = int (COrgrosterBiz::*)(KelHttpResult*);

  static COrgrosterBiz* Instance();
  ~COrgrosterBiz() override;
  COrgrosterBiz(const COrgrosterBiz&) = delete;
  COrgrosterBiz& operator=(const COrgrosterBiz&) = delete;

  // The host's first-generation events: an event of kind 4, sub-kind 8 or 0, posts the
  // UI publisher's hook to queue 1. Answers false (nothing else is done).
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override;
  bool OnSubscriptionObjEmit(kel::KelCommandObjectV2*) override { return false; }

  // ---- IOrgrosterBiz ----
  void req_orgaddr_org_info_list() override;
  bool req_orgaddr_dept_address_list(const char* departmentId, const char* version) override;
  void req_orgaddr_search_address_list(const OrgSearchArgs* args) override;
  bool ExpandInterflowNode(OrgNodeRequest* record) override;
  void NoOperation() override {}
  bool ExpandInterflowNodeForView(OrgNodeRequest* record, const KelComponentKey* key) override;
  void req_orgaddr_interflow_enterprise_list() override;
  void req_orgaddr_interflow_enterprise_detail(const char* enterpriseId,
                                               const char* departmentId,
                                               const char* depth) override;
  void req_orgaddr_interflow_enterprise_search(const char* enterpriseId,
                                               const char* matchHint,
                                               const char* offset,
                                               const char* rowCount) override;
  void req_orgaddr_interflow_enterprise_update_check(const char* enterpriseId,
                                                     const char* departmentId,
                                                     const char* depth,
                                                     const char* enterpriseVersion,
                                                     const char* departmentVersion,
                                                     const char* contactVersion) override;

  // ---- Host objects (OrgrosterBiz.cpp); each null when the host has none ----
  static IKelFramework* Framework();
  IKelConfigData* ConfigData();
  IKelOwnerInfoFriendListData* FriendData();
  // The tree root and the notifier (null while the user has no organisation tree).
  IKelOrgTree* OrgTree();
  IKelOrgChangeNotifier* Notifier();
  // The user's mobile number without prefix; empty when the contact record is missing.
  std::string OwnerMobile();

  // ---- The request frame (OrgrosterBiz.cpp) ----
  // The service bases: the server setting, else the built-in default.
  std::string GetOrgAddrBaseUrl();
  std::string GetInterflowBaseUrl();
  // "<base>/<service>/v1/tel:+86<mobile>/<operation>"; false (url untouched) for a null
  // service or operation or when the user's contact record is missing.
  bool BuildRequestUrl(const std::string& base,
                       const char* service,
                       const char* operation,
                       std::string& url);
  bool BuildOrgAddrUrl(const char* operation, std::string& url);
  // The body text: a JSON object of string members written by Json::StyledWriter
  // (members in ascending key order).
  static std::string WriteBody(const Json::Value& body);
  // Sends one POST request: logon header, body (none when `body` is null), callback to
  // `handler` for a completed result only (another final state frees the context without
  // calling it; the request goes back to the service either way) and, when `context` is
  // not null, a heap copy of it as the request context. Answers whether the service took the
  // request; when not, nothing is left allocated and the handler never runs.
  bool SendRequest(const std::string& base,
                   const char* service,
                   const char* operation,
                   const Json::Value* body,
                   const std::string* context,
                   AnswerHandler handler);
  // The members every cross-enterprise body carries: "from", "version", "device_id",
  // "client_id" and a fresh "msgId".
  void AddInterflowCommonMembers(Json::Value& body);
  // Takes the request context out of a result (null when there is none); the caller owns it.
  static std::unique_ptr<std::string> TakeContext(KelHttpResult* result);

  // ---- Answers (OrgrosterBiz.cpp) ----
  // True when the result exists, carries no transport error, is complete (state 4) and
  // has status 200.
  static bool AcceptTransport(KelHttpResult* result);
  // AcceptTransport, and a body that parses as a JSON object (into root).
  static bool AcceptAnswer(KelHttpResult* result, JsonObject& root);
  // True when "respCode" is the text "200" exactly.
  static bool IsRespCodeOk(const Json::Value& object);
  // A member as text (numbers in decimal, booleans as 1 or 0); empty when missing or of
  // another type.
  static std::string ReadText(const Json::Value& object, const char* name);

  // ---- UI messages and helpers (OrgrosterBiz.cpp) ----
  // Delivers a UI message to the view of `viewType` (without key, or with `key`),
  // carrying a copy of `length` payload bytes. 0 when delivered, 1 when any step found
  // nothing (then objects the payload points to stay the caller's).
  int PostUiMessage(int viewType,
                    int messageId,
                    int componentType,
                    const void* payload,
                    int length);
  int PostUiMessageToView(int viewType,
                          const KelComponentKey* key,
                          int messageId,
                          int componentType,
                          const void* payload,
                          int length);
  // Message 382, 236 or 241 with an OrgDeptNotice; when it cannot be delivered, the
  // object it carries (node copy or id vector, by message) is deleted here.
  void PostDeptNotice(int viewType,
                      const KelComponentKey* key,
                      int messageId,
                      const std::string& enterpriseId,
                      const std::string& departmentId,
                      uintptr_t object);
  // The version of the running program as "major.minor.build" into out (64 bytes); false
  // with an empty text when it has none.
  static bool GetClientVersion(char* out);
  // A new upper-case GUID text (36 characters) into out; nothing when capacity < 40.
  static void MakeMessageId(char* out, size_t capacity);
  // The first member of the department of the enterprise whose mobile number is `mobile`
  // (a null or empty enterprise or department id matches any). Hold the tree's lock.
  IKelEnterpriseMemberInfo* FindMemberInTree(const char* mobile,
                                             const char* enterpriseId,
                                             const char* departmentId);

  // ---- The organisation address book (OrgAddress.cpp) ----
  void req_orgaddr_personal_org_addr();
  void req_orgaddr_org_structure(const std::vector<std::string>& orgIds);
  int resp_orgaddr_org_info_list(KelHttpResult* result);
  int resp_orgaddr_personal_org_addr(KelHttpResult* result);
  int resp_orgaddr_org_structure(KelHttpResult* result);
  int resp_orgaddr_dept_address_list(KelHttpResult* result);
  int resp_orgaddr_search_address_list(KelHttpResult* result);
  // The parsers on an accepted answer (0 applied, 1 not). Hold no lock: each takes the
  // tree's lock itself.
  int ParseOrgInfoList(const JsonObject& root);
  int ParsePersonalOrgAddr(const JsonObject& root);
  int ParseOrgStructure(const JsonObject& root);
  int ParseDeptAddressList(const JsonObject& root);
  // One change-list record (hold the tree's lock).
  void ParseAddOrUpdateEnterpriseMember(const Json::Value& element,
                                        const std::string& departmentId,
                                        const std::string& orgId,
                                        IKelEnterpriseMemberInfo* member);
  // ParseAddOrUpdateEnterpriseMember answering the node that now stands for the member in
  // the tree (the member itself, or its copy in the department), or null when none does.
  IKelEnterpriseMemberInfo* ApplyMemberRecord(const Json::Value& element,
                                              const std::string& departmentId,
                                              const std::string& orgId,
                                              IKelEnterpriseMemberInfo* member);
  // The first member of each mobile number among the departments FindMemberInTree walks
  // (hold the tree's lock while using the nodes).
  std::unordered_map<std::string, IKelEnterpriseMemberInfo*> MembersByMobile(
      const std::string& enterpriseId,
      const std::string& departmentId);
  // The members of a search answer's "data" array (hold the tree's lock); the nodes
  // answered are in the tree.
  std::vector<IKelEnterpriseMemberInfo*> ParseSearchAddressList(const Json::Value& data);

  // ---- The cross-enterprise directory (OrgInterflow.cpp) ----
  // Answer handlers (0 applied, 1 not); each frees the request context on every path.
  int resp_orgaddr_interflow_enterprise_list(KelHttpResult* result);
  int resp_orgaddr_interflow_enterprise_detail(KelHttpResult* result);
  int resp_orgaddr_interflow_enterprise_search(KelHttpResult* result);
  int resp_orgaddr_interflow_enterprise_update_check(KelHttpResult* result);
  // The parsers of an accepted answer (0 applied, 1 not); each takes the tree's lock
  // itself and sends its UI messages after letting it go. `matchHint` is the search's
  // request context.
  int ParseInterflowEnterpriseList(const JsonObject& root);
  int ParseInterflowEnterpriseDetail(const JsonObject& root);
  int ParseInterflowSearchResult(const JsonObject& root, const std::string& matchHint);
  int ParseInterflowUpdateCheck(const JsonObject& root);
  // The candidates of a search answer's "items" (hold the tree's lock): members of the
  // tree, overwritten with the answer's values, and detached members made here, which
  // `made` owns (they never join the tree).
  std::vector<IKelEnterpriseMemberInfo*> BuildInterflowSearchMembers(
      const Json::Value& items,
      std::vector<std::unique_ptr<IKelTreeDataInfo>>& made);

  // ---- State ----
  // A copy of the view key ExpandInterflowNodeForView set; false when none was set.
  bool ViewKey(KelComponentKey* out);
  void SetViewKey(const KelComponentKey* key);
  int ListRetryCount();
  int AddListRetry();

 private:
  COrgrosterBiz();

  std::mutex stateMutex_;
  bool hasViewKey_ = false;                            // guarded by stateMutex_
  KelComponentKey viewKey_;                            // guarded by stateMutex_
  int listRetryCount_ = 0;                             // guarded by stateMutex_
  IKelConfigData* configData_ = nullptr;               // guarded by stateMutex_
  IKelOwnerInfoFriendListData* friendData_ = nullptr;  // guarded by stateMutex_
};
