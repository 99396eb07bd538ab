// COrgrosterBiz: the cross-enterprise directory ("orgaddrinterflow"). The list of
// enterprises the user may browse, the sub-departments and members of one department
// (asked for when the user opens a node), a member search across enterprises and an
// update check, all written into the host's organisation tree.
//
// Threads: the requests run on the caller's thread; the answers on the HTTP service's
// completion thread, each holding the tree's lock while it reads and writes the tree and
// sending its UI messages once the lock is let go.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "http/IKelHttpService.h"
#include "mainwindow/json/JsonObject.h"
#include "orgbook/biz/OrgMemberSearch.h"
#include "orgbook/biz/OrgrosterBiz.h"
#include "toolkit/UsageCount.h"

namespace {

// The log lines of the cross-enterprise directory carry this source.
#define INTERFLOW_LOG() \
  ::kel::Logger(::kel::kLogTrace, __FUNCTION__, "biz\\orgroster_biz", __LINE__)

// The top level of an enterprise is asked for as department "0"; its members go into a
// department the plug-in makes: "0" followed by the enterprise id.
constexpr const char* kTopLevel = "0";
// The name given to the department that this code makes for an enterprise's top-level members.
constexpr const char* kUnassignedDepartmentName = "未划分部门";
constexpr const char* kFailedSearchUsage = "Search_GlobalSearch_Enterprise_Failed";

// These type names are written into a node when it is made or refreshed. The node's C++ type is
// found separately, by dynamic_cast.
constexpr const char* kEnterpriseTypeName = "Enterprise";
constexpr const char* kDepartmentTypeName = "EnterpriseList";
constexpr const char* kMemberTypeName = "EnterpriseMember";

// The request methods take C strings that may be null. Building a std::string from a null pointer
// is undefined, so null becomes an empty text here.
std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

// The texts of a JSON array member joined with ","; elements that are neither texts nor
// numbers are left out (as are numbers with a fraction).
std::string JoinTexts(const JsonObject& object, const char* name) {
  Json::Value array;
  if (!object.GetArray(name, array))
    return std::string();
  std::string joined;
  // A flag is needed because an empty first text still counts as an element: ["", "a"] gives ",a".
  // Testing whether the joined text is empty would lose that comma.
  bool first = true;
  for (const Json::Value& element : array) {
    // Booleans, nulls, arrays and objects are passed over before any conversion is tried, so ["a",
    // 3, true, "b"] gives "a,3,b".
    const Json::ValueType type = element.type();
    if (type != Json::stringValue && type != Json::intValue && type != Json::uintValue &&
        type != Json::realValue)
      continue;
    std::string text;
    if (!JsonObject::ValueToString(element, text))
      continue;
    if (!first)
      joined += ",";
    joined += text;
    first = false;
  }
  return joined;
}

// The first element of a JSON array member as text; empty when there is none.
std::string FirstText(const JsonObject& object, const char* name) {
  // Elements after the first are ignored, so ["Lead", "Buyer"] gives "Lead", where JoinTexts would
  // give "Lead,Buyer".
  JsonObject array;
  std::string text;
  if (!object.GetArray(name, array) || !array.GetArrayItemString(0, text))
    return std::string();
  return text;
}

// The leading decimal number of a text (0 when it has none).
int LeadingNumber(const std::string& text) {
  // Preset to 0, the result for a text without a number. "12ab" gives 12.
  int value = 0;
  JsonObject::ValueToInt(Json::Value(text), value);
  return value;
}

}  // namespace

// ---- Opening a node -------------------------------------------------------------

bool COrgrosterBiz::ExpandInterflowNode(OrgNodeRequest* record) {
  if (!record || !record->texts)
    return false;
  // The list is ours from here on, whatever it holds.
  std::unique_ptr<std::vector<std::string>> texts(record->texts);
  // Clearing the pointer keeps the record's holder from reaching a list that is deleted a few
  // lines below.
  record->texts = nullptr;
  if (texts->empty())
    return false;
  // The id must be a copy: the list that holds it is destroyed by the next statement.
  const std::string nodeId = texts->front();
  texts.reset();

  // The node decides what is asked for. Department "120" of enterprise "88" with depth "2" asks
  // for ("88", "120", "2"), and enterprise "88" itself asks for ("88", "0", "1"). An id found as
  // neither is still sent as the department id, with an empty enterprise id and an empty depth.
  std::string enterpriseId;
  std::string departmentId = nodeId;
  std::string depth;
  IKelOwnerInfoFriendListData* data = FriendData();
  {
    KelOrgTreeLock lock(data ? data->GetOrgTree() : nullptr);
    // Departments are looked up first, so an id that names both a department and an enterprise is
    // opened as the department.
    auto* department =
        data ? dynamic_cast<IKelEnterpriseGroupInfo*>(data->FindDepartment(nodeId.c_str()))
             : nullptr;
    // For enterprise "88" the department made for its top-level members is "088". Opening that
    // node sends no request and still counts as handled.
    if (department) {
      enterpriseId = department->GetEnterpriseId();
      // The unassigned department holds the top level's members, already loaded.
      if (nodeId == kTopLevel + enterpriseId)
        return true;
      depth = department->GetDepth();
    } else if (data &&
               dynamic_cast<IKelEnterpriseStructureInfo*>(data->FindEnterprise(nodeId.c_str()))) {
      enterpriseId = nodeId;
      departmentId = kTopLevel;
      depth = "1";
    }
  }
  // The tree's lock ended with the block above. The three texts are copies of their own, so
  // nothing passed on points into the tree.
  req_orgaddr_interflow_enterprise_detail(enterpriseId.c_str(), departmentId.c_str(),
                                          depth.c_str());
  return true;
}

bool COrgrosterBiz::ExpandInterflowNodeForView(OrgNodeRequest* record, const KelComponentKey* key) {
  if (!record || !key)
    return false;
  // The key must be stored before the request leaves. The answer arrives on another thread, and
  // ParseInterflowEnterpriseDetail reads the key to decide whether and where to send the
  // department's contents.
  SetViewKey(key);
  ExpandInterflowNode(record);
  return true;
}

// ---- Requests -------------------------------------------------------------------

void COrgrosterBiz::req_orgaddr_interflow_enterprise_list() {
  INTERFLOW_LOG() << L"【企业通讯录】开始请求企业列表";
  Json::Value body(Json::objectValue);
  AddInterflowCommonMembers(body);
  SendRequest(GetInterflowBaseUrl(), kInterflowService, "EnterpriseList", &body, nullptr,
              &COrgrosterBiz::resp_orgaddr_interflow_enterprise_list);
}

// Asks for the direct contents of one department; departmentId "0" stands for the enterprise's top
// level. The answer is handled by ParseInterflowEnterpriseDetail, which takes its ids from the
// answer and not from this call.
void COrgrosterBiz::req_orgaddr_interflow_enterprise_detail(const char* enterpriseId,
                                                            const char* departmentId,
                                                            const char* depth) {
  INTERFLOW_LOG() << L"【企业通讯录】请求企业部门下子部门和人员";
  Json::Value body(Json::objectValue);
  AddInterflowCommonMembers(body);
  body["enterpriseId"] = Text(enterpriseId);
  body["departmentId"] = Text(departmentId);
  body["depth"] = Text(depth);
  // The department id travels with the request so that a failure notice can name the department
  // even when the answer's body cannot be read.
  const std::string context = Text(departmentId);
  SendRequest(GetInterflowBaseUrl(), kInterflowService, "EnterpriseDetail", &body, &context,
              &COrgrosterBiz::resp_orgaddr_interflow_enterprise_detail);
}

// An empty or null enterpriseId widens the search to the enterprises in the tree. Their ids are
// joined with ";", so "12" and "88" become "12;88". A given id is sent as it is.
void COrgrosterBiz::req_orgaddr_interflow_enterprise_search(const char* enterpriseId,
                                                            const char* matchHint,
                                                            const char* offset,
                                                            const char* rowCount) {
  std::string enterprises = Text(enterpriseId);
  if (enterprises.empty()) {
    // Every enterprise of the tree, in tree order.
    IKelOrgTree* root = OrgTree();
    // The lock lasts only for this block: it covers the walk over the tree's children and is let
    // go before the request is sent.
    KelOrgTreeLock lock(root);
    for (int i = 0; root && i < root->GetChildCount(); ++i) {
      auto* enterprise = dynamic_cast<IKelEnterpriseStructureInfo*>(root->GetChildAt(i));
      if (!enterprise)
        continue;
      if (!enterprises.empty())
        enterprises += ";";
      enterprises += enterprise->GetId();
    }
  }
  INTERFLOW_LOG() << L"【企业通讯录】搜索企业人员";
  Json::Value body(Json::objectValue);
  AddInterflowCommonMembers(body);
  body["enterpriseId"] = enterprises;
  body["matchHint"] = Text(matchHint);
  body["checkPrivilege"] = "1";
  body["offset"] = Text(offset);
  body["rowCount"] = Text(rowCount);
  // The typed text comes back with the answer. ParseInterflowSearchResult ranks the members
  // against it and puts it into the payload for the view.
  const std::string context = Text(matchHint);
  SendRequest(GetInterflowBaseUrl(), kInterflowService, "EnterpriseQuery", &body, &context,
              &COrgrosterBiz::resp_orgaddr_interflow_enterprise_search);
}

// Sends the versions the caller holds of the enterprise, the department and the contacts. The
// answer is judged by its response code alone and changes nothing in the tree.
void COrgrosterBiz::req_orgaddr_interflow_enterprise_update_check(const char* enterpriseId,
                                                                  const char* departmentId,
                                                                  const char* depth,
                                                                  const char* enterpriseVersion,
                                                                  const char* departmentVersion,
                                                                  const char* contactVersion) {
  Json::Value body(Json::objectValue);
  AddInterflowCommonMembers(body);
  body["enterpriseId"] = Text(enterpriseId);
  body["departmentId"] = Text(departmentId);
  body["depth"] = Text(depth);
  body["eVersion"] = Text(enterpriseVersion);
  body["dVersion"] = Text(departmentVersion);
  body["cVersion"] = Text(contactVersion);
  SendRequest(GetInterflowBaseUrl(), kInterflowService, "EnterpriseCheck", &body, nullptr,
              &COrgrosterBiz::resp_orgaddr_interflow_enterprise_update_check);
}

// ---- The enterprise list --------------------------------------------------------

int COrgrosterBiz::resp_orgaddr_interflow_enterprise_list(KelHttpResult* result) {
  TakeContext(result);  // the list request carries none
  INTERFLOW_LOG() << L"【企业通讯录】请求企业列表返回";
  JsonObject root;
  // An answer that is not accepted and one that cannot be used both give 1, so both lead to the
  // repeat below.
  const int parsed = AcceptAnswer(result, root) ? ParseInterflowEnterpriseList(root) : 1;
  if (parsed == 0)
    return 0;
  // The count is tested before it is raised. Starting from 0, the failures seen at counts 0, 1, 2
  // and 3 each send the request again, and the fifth failure tells the view that there are no
  // enterprises.
  if (ListRetryCount() > 3) {
    INTERFLOW_LOG() << L"【企业通讯录】请求企业列表失败!\r\n";
    PostUiMessage(kOrgContactViewType, kOrgMsgNoEnterprises, kOrgContactViewType, nullptr, 0);
  } else {
    // The budget is counted before the repeat leaves, so an answer to it sees the count.
    AddListRetry();
    req_orgaddr_interflow_enterprise_list();
  }
  return parsed;
}

// Brings the tree's enterprises in line with the answer: named ones are updated or made, the
// others are removed. It returns 1 only before the first change, so a failed answer leaves the
// tree as it was and the caller may simply ask again.
int COrgrosterBiz::ParseInterflowEnterpriseList(const JsonObject& root) {
  IKelOwnerInfoFriendListData* data = FriendData();
  IKelOrgTree* tree = data ? data->GetOrgTree() : nullptr;
  IKelOrgChangeNotifier* notifier = data ? data->GetOrgRoot() : nullptr;
  if (!tree || !notifier)
    return 1;
  {
    KelOrgTreeLock lock(tree);
    // Starts with the enterprises now in the tree, by id. Each one the answer names is struck out,
    // and what is left at the end is removed. With A and B in the tree and B and C in the answer,
    // A remains here.
    std::map<std::string, IKelTreeDataInfo*> stale;
    for (int i = 0; i < tree->GetChildCount(); ++i) {
      IKelTreeDataInfo* child = tree->GetChildAt(i);
      if (dynamic_cast<IKelEnterpriseStructureInfo*>(child))
        stale.emplace(child->GetId(), child);
    }
    // A list that is absent or empty counts as a failure even when the response code is fine.
    // Going on with it would leave every enterprise in the stale map and clear them all from the
    // tree.
    Json::Value enterprises;
    if (!IsRespCodeOk(root) || !root.GetArray("enterprises", enterprises) || enterprises.empty())
      return 1;

    // An answer none of whose elements names an enterprise is taken for an empty one: it
    // must not empty the tree.
    bool named = false;
    for (const Json::Value& element : enterprises) {
      std::string id;
      named = named || (element.isObject() && JsonObject(element).GetString("enterpriseId", id) &&
                        !id.empty());
    }
    if (!named) {
      INTERFLOW_LOG() << L"【企业通讯录】企业列表中没有可用的企业";
      return 1;
    }

    for (Json::ArrayIndex i = 0; i < enterprises.size(); ++i) {
      if (!enterprises[i].isObject())
        continue;
      const JsonObject element(enterprises[i]);
      const std::string id = ReadText(element, "enterpriseId");
      if (id.empty()) {
        INTERFLOW_LOG() << L"【企业通讯录】企业列表中的企业没有enterpriseId，跳过";
        continue;
      }
      // Struck out before the node is looked up or made, so trouble with this element cannot lead
      // to the removal of an enterprise the answer named.
      stale.erase(id);
      auto* enterprise =
          dynamic_cast<IKelEnterpriseStructureInfo*>(data->FindEnterprise(id.c_str()));
      if (!enterprise) {
        IKelTreeDataInfo* made = nullptr;
        if (!data->CreateItem(kKelOrgEnterprise, &made) || !made)
          continue;
        enterprise = dynamic_cast<IKelEnterpriseStructureInfo*>(made);
        // Until AddChild succeeds the new node belongs to this code, which must delete it on a
        // failed cast or a refused add. After that it is the tree's and must not be deleted here.
        if (!enterprise || !tree->AddChild(made)) {
          delete made;
          continue;
        }
      }
      enterprise->SetTypeName(kEnterpriseTypeName);
      enterprise->SetId(id.c_str());
      // On an enterprise the key holds the version from the answer; on a member the key holds the
      // contact id.
      enterprise->SetKey(ReadText(element, "eversion").c_str());
      enterprise->SetName(ReadText(element, "name").c_str());
      enterprise->SetAdminUserId(ReadText(element, "adminUserId").c_str());
      enterprise->SetAdminCount(ReadText(element, "adminCount").c_str());
      enterprise->SetUserCount(ReadText(element, "userCount").c_str());
      enterprise->SetMemberCount(ReadText(element, "contactCount").c_str());
      enterprise->SetDepartmentDepth(ReadText(element, "departmentDepth").c_str());
      // The place in the answer, counted with the skipped elements. For A, an element without an
      // id, and B, A gets "0" and B gets "2": the order is kept but the numbers may have gaps.
      enterprise->SetListOrder(std::to_string(i).c_str());
      Json::Value ofUser;
      // Without this object an enterprise already in the tree keeps the user's department ids and
      // name it had before.
      if (element.GetObject("departmentOfUser", ofUser)) {
        const JsonObject department(ofUser);
        enterprise->SetUserDepartmentIds(ReadText(department, "departmentId").c_str());
        enterprise->SetUserDepartmentName(ReadText(department, "name").c_str());
      }
      notifier->EnterpriseChanged(0, enterprise);
    }

    // Enterprises the answer did not name leave the tree, the user's own organisations too.
    for (auto& [id, enterprise] : stale) {
      // The notifier is told while the node is still in the tree; after RemoveChild the pointer
      // must not be relied on.
      notifier->EnterpriseChanged(2, enterprise);
      tree->RemoveChild(enterprise);
    }
  }
  PostUiMessage(kOrgContactViewType, kOrgMsgEnterprisesRefreshed, kOrgContactViewType, nullptr, 0);
  return 0;
}

// ---- One department's sub-departments and members -------------------------------

int COrgrosterBiz::resp_orgaddr_interflow_enterprise_detail(KelHttpResult* result) {
  const std::unique_ptr<std::string> context = TakeContext(result);
  INTERFLOW_LOG() << L"【企业通讯录】请求企业部门下子部门和人员返回";
  JsonObject root;
  const int parsed = AcceptAnswer(result, root) ? ParseInterflowEnterpriseDetail(root) : 1;
  if (parsed != 0) {
    INTERFLOW_LOG() << L"【企业通讯录】请求企业部门下子部门和人员失败！";
    // The id comes from the request's context because the answer may have had no readable
    // department id. The notice tells the view that the request for this department is over.
    PostDeptNotice(kOrgContactViewType, nullptr, kOrgMsgDeptRequestEnded, std::string(),
                   context ? *context : std::string(), 0);
  }
  return parsed;
}

// Writes the answer in two independent halves, members first and sub-departments second, and posts
// messages for the halves that were written. An answer with neither changes nothing and still
// returns 0.
int COrgrosterBiz::ParseInterflowEnterpriseDetail(const JsonObject& root) {
  IKelOwnerInfoFriendListData* data = FriendData();
  IKelOrgTree* tree = data ? data->GetOrgTree() : nullptr;
  IKelOrgChangeNotifier* notifier = data ? data->GetOrgRoot() : nullptr;
  if (!tree || !notifier || !IsRespCodeOk(root))
    return 1;
  const std::string enterpriseId = ReadText(root, "enterpriseId");
  std::string departmentId = ReadText(root, "departmentId");
  KelComponentKey viewKey;
  const bool hasView = ViewKey(&viewKey);

  // UI messages wait until the tree's lock is let go.
  bool departmentsAdded = false;  // the unassigned department was made
  bool membersLoaded = false;
  bool subDepartmentsLoaded = false;
  // A copy of the department for the view, which can then read it without the tree's lock. The
  // unique_ptr frees it if it is never sent.
  std::unique_ptr<IKelTreeDataInfo> departmentCopy;
  std::string loadedDepartmentId;
  std::vector<std::string> subDepartmentIds;
  int answer = 0;
  {
    KelOrgTreeLock lock(tree);
    auto* enterprise = enterpriseId.empty() ? nullptr
                                            : dynamic_cast<IKelEnterpriseStructureInfo*>(
                                                  data->FindEnterprise(enterpriseId.c_str()));
    // An empty enterprise id, or one not in the tree, ends here before anything is written.
    if (!enterprise)
      return 1;
    // Must be settled now: departmentId may be rewritten below from "0" to the id of the made
    // department, and the sub-department half still has to know that the top level was asked for.
    const bool topLevel = departmentId == kTopLevel;

    // Members.
    // Contact id -> (item, its place in "items"). Items without a contact id are
    // skipped; when none is left the answer holds no members (and removes none).
    std::map<std::string, std::pair<JsonObject, Json::ArrayIndex>> byContact;
    Json::Value items;
    if (root.GetArray("items", items)) {
      for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
        if (!items[i].isObject())
          continue;
        JsonObject item(items[i]);
        const std::string contactId = ReadText(item, "contactId");
        if (!contactId.empty())
          byContact[contactId] = {std::move(item), i};
      }
      if (byContact.empty() && !items.empty())
        INTERFLOW_LOG() << L"【企业通讯录】部门人员中没有可用的contactId，跳过";
    }
    if (!byContact.empty()) {
      if (topLevel) {
        // From here on the members of enterprise "88" belong to department "088", the id that
        // ExpandInterflowNode recognises as already loaded.
        departmentId = kTopLevel + enterpriseId;
        if (!data->FindDepartment(departmentId.c_str())) {
          IKelTreeDataInfo* made = nullptr;
          auto* unassigned = data->CreateItem(kKelOrgDepartment, &made)
                                 ? dynamic_cast<IKelEnterpriseGroupInfo*>(made)
                                 : nullptr;
          // The fields are filled in before the node joins the enterprise, so the tree and the
          // notifier meet it with its id and name in place.
          if (unassigned) {
            unassigned->SetTypeName(kDepartmentTypeName);
            unassigned->SetId(departmentId.c_str());
            unassigned->SetName(kUnassignedDepartmentName);
            unassigned->SetParentId(kTopLevel);
            unassigned->SetDepth("1");
            unassigned->SetEnterpriseId(enterpriseId.c_str());
          }
          if (unassigned && enterprise->AddChild(made)) {
            notifier->DepartmentChanged(0, unassigned);
            departmentsAdded = true;
          } else {
            // Covers a failed creation, a node of another type and a refused add. In the first
            // case the pointer may still be null, which delete accepts.
            delete made;
          }
        }
      }
      // Looked up afresh so that one path serves an ordinary department, an existing unassigned
      // one and one made just above. When none is found the members are passed over.
      auto* department =
          dynamic_cast<IKelEnterpriseGroupInfo*>(data->FindDepartment(departmentId.c_str()));
      if (department) {
        // Matches the department's members with the answer. With a and b in the tree and b and c
        // in the answer, a is removed, b is updated and struck from the map, and c is left for the
        // loop that follows. The index moves on only when the child stays.
        for (int i = 0; i < department->GetChildCount();) {
          auto* member = dynamic_cast<IKelEnterpriseMemberInfo*>(department->GetChildAt(i));
          if (!member) {
            ++i;
            continue;
          }
          auto found = byContact.find(member->GetKey());
          if (found == byContact.end()) {
            // The notifier gets the member before it is removed, while the pointer can still be
            // read.
            notifier->MemberChanged(2, member);
            department->RemoveChild(member);  // the next child moves up to i
            continue;
          }
          const JsonObject& item = found->second.first;
          member->SetKey(found->first.c_str());
          member->SetId(ReadText(item, "contactUserId").c_str());
          member->SetName(ReadText(item, "name").c_str());
          member->SetMobile(ReadText(item, "regMobile").c_str());
          member->SetPosition(FirstText(item, "position").c_str());
          member->SetEnterpriseId(enterpriseId.c_str());
          member->SetDepartmentId(departmentId.c_str());
          notifier->MemberChanged(1, member);
          byContact.erase(found);
          ++i;
        }
        // Only contacts without a member in this department are left in the map, so each entry
        // here needs a new node.
        for (const auto& [contactId, entry] : byContact) {
          const JsonObject& item = entry.first;
          IKelTreeDataInfo* made = nullptr;
          auto* member = data->CreateItem(kKelOrgMember, &made)
                             ? dynamic_cast<IKelEnterpriseMemberInfo*>(made)
                             : nullptr;
          if (!member) {
            delete made;
            continue;
          }
          member->SetTypeName(kMemberTypeName);
          member->SetKey(contactId.c_str());
          member->SetId(ReadText(item, "userID").c_str());
          member->SetName(ReadText(item, "name").c_str());
          member->SetMobile(ReadText(item, "regMobile").c_str());
          member->SetPosition(JoinTexts(item, "position").c_str());
          member->SetEnterpriseId(enterpriseId.c_str());
          member->SetDepartmentId(departmentId.c_str());
          // Keeps the item's place in the answer, since the nodes are added in contact id order.
          // The item at index 2 gets "2" wherever its contact id sorts.
          member->SetIdentify(std::to_string(entry.second).c_str());
          if (!department->AddChild(made)) {
            delete made;
            continue;
          }
          notifier->MemberChanged(0, member);
        }
        membersLoaded = true;
        loadedDepartmentId = department->GetId();
        // Only a department the view opened by its own id is copied. For the top level the members
        // sit in the made department, and no member notice goes to the node's view.
        if (hasView && !topLevel) {
          IKelTreeDataInfo* copy = nullptr;
          // Cloned under the lock and after the last member was added, so the copy matches the
          // tree at one moment.
          if (department->Clone(&copy))
            departmentCopy.reset(copy);
        }
      }
    }

    // Sub-departments.
    Json::Value departments;
    if (root.GetArray("departments", departments) && !departments.empty()) {
      IKelEnterpriseGroupInfo* parent = nullptr;
      int orderBase = 0;
      // New sub-departments are ordered by the parent's leading number plus their place. Under
      // department "120" the first three get 120, 121 and 122; at the top level they get 0, 1 and
      // 2.
      if (!topLevel) {
        parent = dynamic_cast<IKelEnterpriseGroupInfo*>(data->FindDepartment(departmentId.c_str()));
        orderBase = LeadingNumber(departmentId);
      }
      // Below the top level the parent must already be in the tree. Otherwise the sub-departments
      // are not written, and the 1 makes the caller report the request as ended.
      if (!topLevel && !parent) {
        answer = 1;
      } else {
        // Department id -> (element, its order).
        std::map<std::string, std::pair<JsonObject, int>> byId;
        for (Json::ArrayIndex i = 0; i < departments.size(); ++i) {
          if (!departments[i].isObject())
            continue;
          JsonObject element(departments[i]);
          const std::string id = ReadText(element, "departmentId");
          if (id.empty()) {
            INTERFLOW_LOG() << L"【企业通讯录】子部门没有departmentId，跳过";
            continue;
          }
          // This list keeps the answer's order for the view, while the map below is sorted by id
          // and keeps only the last element of a repeated id.
          subDepartmentIds.push_back(id);
          if (parent)
            parent->AddSubDepartmentId(id.c_str());
          byId[id] = {std::move(element), orderBase + static_cast<int>(i)};
        }
        // The fields shared by updated and new departments. Id, type name and order are left out
        // and are set only when a node is made.
        const auto setFields = [](IKelEnterpriseGroupInfo* department, const JsonObject& element) {
          department->SetName(ReadText(element, "name").c_str());
          department->SetParentId(ReadText(element, "parentId").c_str());
          department->SetEnterpriseId(ReadText(element, "enterpriseId").c_str());
          department->SetDepth(ReadText(element, "depth").c_str());
          department->SetDVersion(ReadText(element, "dVersion").c_str());
          department->SetCVersion(ReadText(element, "cVersion").c_str());
        };
        // Departments of every level hang directly under the enterprise; their nesting is held in
        // the parent ids and sub-department ids. Children missing from this answer may therefore
        // belong to other departments, and they are left alone instead of being removed.
        for (int i = 0; i < enterprise->GetChildCount(); ++i) {
          auto* department = dynamic_cast<IKelEnterpriseGroupInfo*>(enterprise->GetChildAt(i));
          if (!department)
            continue;
          auto found = byId.find(department->GetId());
          if (found == byId.end())
            continue;
          setFields(department, found->second.first);
          notifier->DepartmentChanged(1, department);
          byId.erase(found);
        }
        // What is left in the map was not found under the enterprise and is made now.
        for (const auto& [id, entry] : byId) {
          IKelTreeDataInfo* made = nullptr;
          auto* department = data->CreateItem(kKelOrgDepartment, &made)
                                 ? dynamic_cast<IKelEnterpriseGroupInfo*>(made)
                                 : nullptr;
          if (!department) {
            delete made;
            continue;
          }
          department->SetTypeName(kDepartmentTypeName);
          department->SetId(id.c_str());
          setFields(department, entry.first);
          department->SetOrder(std::to_string(entry.second).c_str());
          if (!enterprise->AddChild(made)) {
            delete made;
            continue;
          }
          notifier->DepartmentChanged(0, department);
        }
        subDepartmentsLoaded = true;
      }
    }
  }

  if (departmentsAdded)
    PostUiMessage(kOrgContactViewType, kOrgMsgDepartmentsChanged, kOrgContactViewType, nullptr, 0);
  if (membersLoaded) {
    PostUiMessage(kOrgContactViewType, kOrgMsgMembersChanged, kOrgContactViewType, nullptr, 0);
    if (departmentCopy) {
      // The copy travels as a pointer inside an integer. release() ends its ownership here, so
      // nothing in this method frees it afterwards.
      PostDeptNotice(kOrgNodeViewType, &viewKey, kOrgMsgDeptMembersLoaded, std::string(),
                     loadedDepartmentId, reinterpret_cast<uintptr_t>(departmentCopy.release()));
    }
  }
  if (subDepartmentsLoaded) {
    PostUiMessage(kOrgContactViewType, kOrgMsgDepartmentsChanged, kOrgContactViewType, nullptr, 0);
    if (hasView) {
      // Allocated on the heap because the notice carries only the pointer and the list must
      // outlive this call. It is not deleted here once posted.
      auto* ids = new std::vector<std::string>(std::move(subDepartmentIds));
      PostDeptNotice(kOrgNodeViewType, &viewKey, kOrgMsgSubDepartmentsLoaded, enterpriseId,
                     departmentId, reinterpret_cast<uintptr_t>(ids));
    }
  }
  return answer;
}

// ---- Member search --------------------------------------------------------------

int COrgrosterBiz::resp_orgaddr_interflow_enterprise_search(KelHttpResult* result) {
  const std::unique_ptr<std::string> context = TakeContext(result);
  const std::string matchHint = context ? *context : std::string();
  JsonObject root;
  int parsed = 1;
  // A result of 1 has to mean that nothing was sent to the view yet, because the empty result
  // below is sent for it. ParseInterflowSearchResult returns 1 only before it sends its payload.
  if (AcceptAnswer(result, root)) {
    parsed = ParseInterflowSearchResult(root, matchHint);
  }
  INTERFLOW_LOG() << L"【企业通讯录】搜索企业人员返回";
  if (parsed != 0) {
    INTERFLOW_LOG() << L"【企业通讯录】搜索企业人员失败";
    // The view waits for an answer: a failed search ends with no records.
    SendSearchResult(matchHint, {}, nullptr);
  }
  // A failed search has already been answered with an empty result, so the caller gets 0 in either
  // case.
  return 0;
}

int COrgrosterBiz::ParseInterflowSearchResult(const JsonObject& root,
                                              const std::string& matchHint) {
  if (!IsRespCodeOk(root)) {
    // The code is counted as a number. If it cannot be read the text stays empty and 0 is counted.
    std::string code;
    root.GetString("respCode", code);
    SendUsageCount(kFailedSearchUsage, LeadingNumber(code));
    return 1;
  }
  Json::Value items;
  if (!root.GetArray("items", items) || items.empty())
    return 1;
  IKelOrgTree* tree = OrgTree();
  if (!tree)
    return 1;
  // The answer is written under the tree's lock and what the ranking and the records
  // read is copied there; the ranking runs without the lock.
  std::vector<MemberTexts> texts;
  // Runs parallel to the texts: entry i of both describes the same member. The ranking returns
  // indexes into the texts, and these are used to pick the records.
  std::vector<OrgSearchRecordFields> records;
  {
    KelOrgTreeLock lock(tree);
    // Owns the members made only for this search. It is declared after the lock, so they are
    // destroyed before the lock is let go. The candidate pointers end with this block, which is
    // why everything needed later is copied out.
    std::vector<std::unique_ptr<IKelTreeDataInfo>> made;
    const std::vector<IKelEnterpriseMemberInfo*> candidates =
        BuildInterflowSearchMembers(items, made);
    texts.reserve(candidates.size());
    records.reserve(candidates.size());
    for (IKelEnterpriseMemberInfo* member : candidates) {
      texts.push_back({member->GetName(), member->GetMobile(), member->GetKey()});
      OrgSearchRecordFields fields;
      // Both the id and the key of a record carry the contact id, which is what the member's key
      // holds.
      fields.id = texts.back().key;
      fields.key = fields.id;
      fields.name = texts.back().name;
      fields.enterpriseName = member->GetEnterpriseName();
      fields.departmentNames = member->GetDepartmentNames();
      fields.position = member->GetPosition();
      fields.mobile = texts.back().mobile;
      records.push_back(std::move(fields));
    }
  }
  // Filter 0 lets every kind of match through. The result comes best match first, one entry per
  // member key, each with its index into the texts.
  const auto ranked = RankMemberTexts(matchHint, texts, 0);
  std::vector<MemberMatch> matches;
  // Links each kept match to its record: if the best match is candidate 4, places[0] is 4 and the
  // first record sent is records[4].
  std::vector<size_t> places;
  for (size_t i = 0; i < ranked.size() && i < kSearchResultMaxRecords; ++i) {
    matches.push_back(ranked[i].second);
    places.push_back(ranked[i].first);
  }
  const std::vector<char> payload = BuildSearchResultPayload(
      matchHint, matches, [&](const MemberMatch& match, OrgSearchRecordFields& fields) {
        // The match's position is worked out from its address. This holds only because
        // BuildSearchResultPayload passes references to the elements of this same vector; a copied
        // match would give a meaningless index.
        fields = records[places[static_cast<size_t>(&match - matches.data())]];
      });
  SendSearchPayload(payload);
  return 0;
}

// Turns the items of a search answer into members, in the answer's order. The caller must hold the
// tree's lock. The returned pointers lead either into the tree or to nodes owned by "made", so
// they are usable only while the lock is held and "made" is alive.
std::vector<IKelEnterpriseMemberInfo*> COrgrosterBiz::BuildInterflowSearchMembers(
    const Json::Value& items,
    std::vector<std::unique_ptr<IKelTreeDataInfo>>& made) {
  std::vector<IKelEnterpriseMemberInfo*> members;
  IKelOwnerInfoFriendListData* data = FriendData();
  if (!data || !items.isArray())
    return members;
  for (const Json::Value& value : items) {
    if (!value.isObject())
      continue;
    const JsonObject item(value);
    const std::string enterpriseId = ReadText(item, "enterpriseId");
    const std::string contactId = ReadText(item, "contactId");
    // Items without a contact id or an enterprise id, and those of an enterprise not in the tree,
    // are not shown as results.
    if (contactId.empty() || enterpriseId.empty() ||
        !dynamic_cast<IKelEnterpriseStructureInfo*>(data->FindEnterprise(enterpriseId.c_str())))
      continue;
    // A contact already known is reused, and the fields set below then overwrite those of the
    // shared member. Only unknown contacts get a temporary node, which is never added to the tree.
    auto* member = dynamic_cast<IKelEnterpriseMemberInfo*>(data->FindMember(contactId.c_str()));
    if (!member) {
      IKelTreeDataInfo* node = nullptr;
      if (!data->CreateItem(kKelOrgMember, &node) || !node)
        continue;
      // Handed over before the cast is checked, so a node of another type is freed as well.
      made.emplace_back(node);
      member = dynamic_cast<IKelEnterpriseMemberInfo*>(node);
      if (!member)
        continue;
    }
    // The names of the contact's departments joined with ",", such as "Sales,Support". Elements
    // without a readable name are left out.
    std::string departmentNames;
    Json::Value departments;
    if (item.GetArray("department", departments)) {
      for (const Json::Value& department : departments) {
        std::string name;
        if (!department.isObject() || !JsonObject(department).GetString("name", name))
          continue;
        if (!departmentNames.empty())
          departmentNames += ",";
        departmentNames += name;
      }
    }
    member->SetTypeName(kMemberTypeName);
    member->SetKey(contactId.c_str());
    member->SetName(ReadText(item, "name").c_str());
    member->SetMobile(ReadText(item, "regMobile").c_str());
    member->SetEnterpriseName(ReadText(item, "enterpriseName").c_str());
    member->SetPosition(JoinTexts(item, "position").c_str());
    member->SetDepartmentNames(departmentNames.c_str());
    member->SetEnterpriseId(enterpriseId.c_str());
    members.push_back(member);
  }
  return members;
}

// ---- Update check ---------------------------------------------------------------

int COrgrosterBiz::resp_orgaddr_interflow_enterprise_update_check(KelHttpResult* result) {
  TakeContext(result);
  JsonObject root;
  const int parsed = AcceptAnswer(result, root) ? ParseInterflowUpdateCheck(root) : 1;
  if (parsed != 0)
    INTERFLOW_LOG() << L"request orgaddr interflow enterprise update check failed!\r\n";
  return parsed;
}

// Reads only the response code; whatever else the answer holds is not looked at.
int COrgrosterBiz::ParseInterflowUpdateCheck(const JsonObject& root) {
  return IsRespCodeOk(root) ? 0 : 1;
}
