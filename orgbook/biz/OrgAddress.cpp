// COrgrosterBiz: the organisation address book ("orgaddr"): the organisation list, the
// user's own departments, the department structure, department change lists and the
// server-side member search, written into the host's organisation tree.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "mainwindow/json/JsonObject.h"
#include "orgbook/biz/OrgMemberSearch.h"
#include "orgbook/biz/OrgrosterBiz.h"
#include "toolkit/TextConv.h"

namespace {

// The object elements of an array, in order (references into it; nothing is copied).
std::vector<std::reference_wrapper<const Json::Value>> ObjectElements(const Json::Value& array) {
  std::vector<std::reference_wrapper<const Json::Value>> out;
  // Anything that is not an array, null included, gives an empty list, so a caller's range loop
  // simply does nothing. The references stay valid only while the parsed document lives and is not
  // changed.
  if (!array.isArray())
    return out;
  for (const Json::Value& element : array) {
    if (element.isObject())
      out.emplace_back(element);
  }
  return out;
}

// The member `name` of `object` when it is an array; null otherwise.
const Json::Value* ArrayMember(const Json::Value& object, const char* name) {
  // Json::Value::find may be called on an object or null value only, so other kinds are turned
  // away first. The lookup by key range adds no member to the object when the name is absent.
  if (!object.isObject())
    return nullptr;
  const Json::Value* member = object.find(name, name + std::strlen(name));
  return member && member->isArray() ? member : nullptr;
}

// A null node and a node of another kind both come out as null, so one test after the call covers
// a failed lookup and a wrong type.
template <class Kind>
Kind* As(IKelTreeDataInfo* node) {
  return node ? dynamic_cast<Kind*>(node) : nullptr;
}

// In this file op 2 announces a removal and is sent while the node still exists. Departments use 0
// for a new node and 1 for an updated one; enterprises and members use 0 for both. Without a
// notifier the tree changes go on unannounced.
void Notify(IKelOrgChangeNotifier* notifier,
            void (IKelOrgChangeNotifier::*what)(int, IKelTreeDataInfo*),
            int op,
            IKelTreeDataInfo* node) {
  if (notifier)
    (notifier->*what)(op, node);
}

// A mobile number as a log line may show it: the four characters from (length - 4) / 2
// on become "****" (a number of 11 digits keeps its first 3 and last 4); a shorter
// text than 9 characters shows none of its characters.
std::string MaskedNumberForLog(const std::string& number) {
  // The bound also keeps the unsigned subtraction below from wrapping. At the smallest masked
  // length, 9, the stars start at (9 - 4) / 2 = 2, which leaves the first 2 and the last 3
  // characters readable.
  if (number.size() < 9)
    return std::string(number.size(), '*');
  std::string masked = number;
  masked.replace((masked.size() - 4) / 2, 4, "****");
  return masked;
}

// Takes a node out of its parent and destroys it, or deletes it when it has none.
void DropNode(IKelTreeDataInfo* node) {
  if (!node)
    return;
  // The pointer is dead after this call on both branches, so a caller that keeps node pointers in
  // a list or an index must replace or discard them.
  if (IKelTreeDataInfo* parent = node->GetParent())
    parent->RemoveChild(node);
  else
    delete node;
}

}  // namespace

// ---- Requests -----------------------------------------------------------------------

void COrgrosterBiz::req_orgaddr_org_info_list() {
  Json::Value body(Json::objectValue);
  body["type"] = "1";
  SendRequest(GetOrgAddrBaseUrl(), kOrgAddrService, "OrgInfoList", &body, nullptr,
              &COrgrosterBiz::resp_orgaddr_org_info_list);
}

void COrgrosterBiz::req_orgaddr_personal_org_addr() {
  SendRequest(GetOrgAddrBaseUrl(), kOrgAddrService, "PersonalOrgAddr", nullptr, nullptr,
              &COrgrosterBiz::resp_orgaddr_personal_org_addr);
}

void COrgrosterBiz::req_orgaddr_org_structure(const std::vector<std::string>& orgIds) {
  // No request goes out for an empty list, and so no answer or message follows. Otherwise all ids
  // travel in one request, one args entry for each, with "0" as the structure version.
  if (orgIds.empty())
    return;
  Json::Value body(Json::objectValue);
  Json::Value& args = body["args"] = Json::Value(Json::arrayValue);
  for (const std::string& id : orgIds) {
    Json::Value arg(Json::objectValue);
    arg["orgId"] = id;
    arg["orgStructureVersion"] = "0";
    args.append(arg);
  }
  SendRequest(GetOrgAddrBaseUrl(), kOrgAddrService, "OrgStructure", &body, nullptr,
              &COrgrosterBiz::resp_orgaddr_org_structure);
}

bool COrgrosterBiz::req_orgaddr_dept_address_list(const char* departmentId, const char* version) {
  if (!departmentId)
    return false;
  Json::Value body(Json::objectValue);
  body["deptId"] = departmentId;
  body["orgAddressVersion"] = version && *version ? version : "0";
  body["count"] = "100";
  // The department id goes along as the request's context, because the handler has to name the
  // department in its notice even when the answer is unusable and carries no id.
  const std::string context(departmentId);
  SendRequest(GetOrgAddrBaseUrl(), kOrgAddrService, "DeptAddressList", &body, &context,
              &COrgrosterBiz::resp_orgaddr_dept_address_list);
  return true;
}

void COrgrosterBiz::req_orgaddr_search_address_list(const OrgSearchArgs* args) {
  if (!args)
    return;
  Json::Value body(Json::objectValue);
  body["ownerMobileno"] = args->ownerMobileno;
  body["name"] = args->name;
  body["xmpinyin"] = args->xmpinyin;
  body["xmpy"] = args->xmpy;
  body["mobileno"] = args->mobileno;
  body["count"] = "20";
  body["isMobileno"] = args->isMobileno;
  // An empty organisation id is sent as "0". The keyword is not part of the body: it travels as
  // the context and comes back to the handler, which ranks the members found against it.
  body["orgId"] = args->orgId.empty() ? std::string("0") : args->orgId;
  SendRequest(GetOrgAddrBaseUrl(), kOrgAddrService, "SearchAddressList", &body, &args->keyword,
              &COrgrosterBiz::resp_orgaddr_search_address_list);
}

// ---- Answer handlers ------------------------------------------------------------------

int COrgrosterBiz::resp_orgaddr_org_info_list(KelHttpResult* result) {
  // The context must be taken off the result even though this handler has no use for it; the
  // owning pointer returned is dropped at once.
  TakeContext(result);
  JsonObject root;
  // The value starts as failure, so a refused answer, a bad code and a list that could not be
  // applied all end in the "no enterprises" message. On success the parser has already posted the
  // "refreshed" message, so the view gets one of the two.
  int applied = 1;
  if (AcceptAnswer(result, root) && IsRespCodeOk(root))
    applied = ParseOrgInfoList(root);
  if (applied != 0)
    PostUiMessage(kOrgContactViewType, kOrgMsgNoEnterprises, kOrgContactViewType, nullptr, 0);
  return applied;
}

int COrgrosterBiz::resp_orgaddr_personal_org_addr(KelHttpResult* result) {
  TakeContext(result);
  JsonObject root;
  if (!AcceptAnswer(result, root) || !IsRespCodeOk(root))
    return 1;
  return ParsePersonalOrgAddr(root);
}

int COrgrosterBiz::resp_orgaddr_org_structure(KelHttpResult* result) {
  TakeContext(result);
  JsonObject root;
  if (!AcceptAnswer(result, root))
    return 1;
  // The structure answer carries its codes per result; a code at the top must be "200".
  std::string code;
  if (root.GetString("respCode", code) && code != "200")
    return 1;
  return ParseOrgStructure(root);
}

int COrgrosterBiz::resp_orgaddr_dept_address_list(KelHttpResult* result) {
  std::unique_ptr<std::string> departmentId = TakeContext(result);
  // Without the context there is no department to name, so this path ends without a notice. On the
  // later paths kOrgMsgDeptRequestEnded is posted once: here when nothing was applied, by
  // ParseDeptAddressList when it returned 0.
  if (!departmentId)
    return 1;
  JsonObject root;
  int applied = 1;
  if (AcceptAnswer(result, root) && IsRespCodeOk(root))
    applied = ParseDeptAddressList(root);
  if (applied != 0)
    PostDeptNotice(kOrgContactViewType, nullptr, kOrgMsgDeptRequestEnded, std::string(),
                   *departmentId, 0);
  return applied;
}

int COrgrosterBiz::resp_orgaddr_search_address_list(KelHttpResult* result) {
  std::unique_ptr<std::string> keyword = TakeContext(result);
  if (!keyword)
    return 1;
  // A search that failed on the way still ends in a message, with no records, so the
  // view never waits for one that does not come.
  const bool transported = AcceptTransport(result);
  JsonObject root;
  // The tests run left to right and stop at the first failure: root is filled by AcceptAnswer
  // before it is read, and the array is known to exist before empty() is called on it. An unusable
  // answer does not return here but goes on with empty lists.
  const bool usable = transported && AcceptAnswer(result, root) && IsRespCodeOk(root) &&
                      ArrayMember(root, "data") && !ArrayMember(root, "data")->empty();
  IKelOrgTree* tree = OrgTree();
  // The answer is written into the tree under its lock, and what the ranking reads is
  // copied there; the ranking runs without the lock, so the tree stays free for the UI
  // thread and other answers however many members came back.
  std::vector<MemberTexts> texts;
  std::vector<std::pair<std::string, std::string>> idAndDepartment;
  if (usable && tree) {
    // ParseSearchAddressList takes the same lock again, so this relies on a lock that one thread
    // may nest. The member pointers it returns are used inside this block only, since another
    // answer may destroy those nodes once the lock is released.
    KelOrgTreeLock lock(tree);
    const std::vector<IKelEnterpriseMemberInfo*> found =
        ParseSearchAddressList(*ArrayMember(root, "data"));
    texts.reserve(found.size());
    idAndDepartment.reserve(found.size());
    for (IKelEnterpriseMemberInfo* member : found) {
      // Both vectors grow together, so one index means the same member in each. The ranking reads
      // the texts alone, while the id and department id wait for the records that are really sent.
      texts.push_back({member->GetName(), member->GetMobile(), member->GetKey()});
      idAndDepartment.emplace_back(member->GetId(), member->GetDepartmentId());
    }
  }
  const auto ranked = RankMemberTexts(*keyword, texts, 0);
  const size_t sent = std::min(ranked.size(), kSearchResultMaxRecords);
  std::vector<MemberMatch> matches;
  std::vector<OrgSearchRecordFields> records(sent);
  for (size_t i = 0; i < sent; ++i) {
    // The first part of a ranked pair is the member's index in texts and idAndDepartment, the
    // second its match. If ranked[0].first is 3, record 0 is filled from entry 3 of both vectors.
    const size_t at = ranked[i].first;
    matches.push_back(ranked[i].second);
    records[i].id = idAndDepartment[at].first;
    records[i].name = texts[at].name;
    records[i].mobile = texts[at].mobile;
    records[i].key = texts[at].key;
  }
  // The department and enterprise names of the records sent, as the tree has them now.
  IKelOwnerInfoFriendListData* friends = FriendData();
  // Records exist only when the tree was there above, so the lock below never gets a null tree.
  // The lock was released during ranking, so departments are looked up again by id; one that has
  // gone since leaves the record's position and enterprise name empty.
  if (sent > 0 && friends) {
    KelOrgTreeLock lock(tree);
    for (size_t i = 0; i < sent; ++i) {
      const std::string& departmentId = idAndDepartment[ranked[i].first].second;
      auto* department = As<IKelEnterpriseGroupInfo>(friends->FindDepartment(departmentId.c_str()));
      if (!department)
        continue;
      records[i].position = department->GetName();
      const std::string enterpriseId = department->GetEnterpriseId();
      if (IKelTreeDataInfo* enterprise = friends->FindEnterprise(enterpriseId.c_str()))
        records[i].enterpriseName = enterprise->GetName();
    }
  }
  SendSearchResult(*keyword, matches,
                   [&matches, &records](const MemberMatch& match, OrgSearchRecordFields& fields) {
                     // The record is found by the match's position in the vector, so the callback
                     // must be given a reference to an element of matches, not to a copy. matches
                     // must also stay unchanged while the call runs.
                     fields = records[static_cast<size_t>(&match - matches.data())];
                   });
  // The return value speaks of the transport alone: an answer that arrived but was refused or held
  // no records still returns 0, after an empty result was sent.
  return transported ? 0 : 1;
}

// ---- Parsers ----------------------------------------------------------------------------

int COrgrosterBiz::ParseOrgInfoList(const JsonObject& root) {
  IKelOwnerInfoFriendListData* friends = FriendData();
  IKelOrgTree* tree = OrgTree();
  IKelOrgChangeNotifier* notifier = Notifier();
  if (!friends || !tree)
    return 1;
  const Json::Value* data = ArrayMember(root, "data");
  // An empty list counts as a failure and leaves the tree alone; otherwise the clean-up below
  // would remove each enterprise in the tree.
  if (!data || data->empty())
    return 1;
  std::vector<std::string> orgIds;
  {
    KelOrgTreeLock lock(tree);
    // Starts with the enterprises now in the tree; each id in the answer is struck out, and what
    // remains is removed at the end. With 10 and 20 in the tree and 20 and 30 in the answer, 20 is
    // updated, 30 is created and 10 is removed.
    std::map<std::string, IKelTreeDataInfo*> stale;
    for (int i = 0; i < tree->GetChildCount(); ++i) {
      IKelTreeDataInfo* child = tree->GetChildAt(i);
      if (As<IKelEnterpriseStructureInfo>(child))
        stale.emplace(child->GetId(), child);
    }
    for (const Json::Value& element : ObjectElements(*data)) {
      const std::string orgId = ReadText(element, "orgId");
      if (orgId.empty()) {
        KEL_LOG(kel::kLogWarning).Format(L"%sOrgInfoList 缺少 orgId，跳过", kOrgLogTag);
        continue;
      }
      stale.erase(orgId);
      auto* enterprise = As<IKelEnterpriseStructureInfo>(friends->FindEnterprise(orgId.c_str()));
      if (!enterprise) {
        IKelTreeDataInfo* made = nullptr;
        if (!friends->CreateItem(kKelOrgEnterprise, &made))
          continue;
        enterprise = As<IKelEnterpriseStructureInfo>(made);
        // A node belongs to this function until AddChild accepts it, so a wrong kind or a refusal
        // means deleting it here. The fields are filled after it joins the tree, which is fine
        // because the lock is held throughout.
        if (!enterprise || !tree->AddChild(made)) {
          delete made;
          continue;
        }
      }
      enterprise->SetTypeName("Enterprise");
      enterprise->SetId(orgId.c_str());
      orgIds.push_back(orgId);
      enterprise->SetName(ReadText(element, "orgName").c_str());
      enterprise->SetNotice(ReadText(element, "orgNotice").c_str());
      enterprise->SetAbstract(ReadText(element, "orgAbstract").c_str());
      enterprise->SetAddress(ReadText(element, "orgAddress").c_str());
      enterprise->SetTel(ReadText(element, "orgTel").c_str());
      enterprise->SetObjectId(ReadText(element, "objectId").c_str());
      enterprise->SetEnabled(ReadText(element, "enabled").c_str());
      enterprise->SetMemberCount(ReadText(element, "maxOrgMemberCount").c_str());
      enterprise->SetMaxDeptMemberCount(ReadText(element, "maxDeptMemberCount").c_str());
      enterprise->SetDaySmsQuota(ReadText(element, "daySmsQuota").c_str());
      enterprise->SetMonthSmsQuota(ReadText(element, "monthSmsQuota").c_str());
      enterprise->SetSingleSmsQuota(ReadText(element, "singleSmsQuota").c_str());
      enterprise->SetDeptOrder(ReadText(element, "deptOrder").c_str());
      Notify(notifier, &IKelOrgChangeNotifier::EnterpriseChanged, 0, enterprise);
    }
    for (auto& entry : stale) {
      // The notice has to come first, because RemoveChild ends the node's life and the notifier is
      // handed the node itself.
      Notify(notifier, &IKelOrgChangeNotifier::EnterpriseChanged, 2, entry.second);
      tree->RemoveChild(entry.second);
    }
  }
  // The follow-up requests and the message wait until the lock is released and the enterprises are
  // in place, since both answers look their enterprises up in the tree by id.
  req_orgaddr_personal_org_addr();
  if (!orgIds.empty())
    req_orgaddr_org_structure(orgIds);
  PostUiMessage(kOrgContactViewType, kOrgMsgEnterprisesRefreshed, kOrgContactViewType, nullptr, 0);
  return 0;
}

int COrgrosterBiz::ParsePersonalOrgAddr(const JsonObject& root) {
  IKelOwnerInfoFriendListData* friends = FriendData();
  IKelOrgTree* tree = OrgTree();
  const Json::Value* data = ArrayMember(root, "data");
  if (!friends || !tree || !data || data->empty())
    return 1;
  KelOrgTreeLock lock(tree);
  // Collects the user's departments for each organisation, joined by hyphens in answer order:
  // departments 12 and 15 of organisation 7 become "12-15". They are written in a second pass,
  // because a text is complete only after the last element has been read.
  std::map<std::string, std::string> userDepartments;
  for (const Json::Value& element : ObjectElements(*data)) {
    const std::string orgId = ReadText(element, "orgId");
    const std::string deptId = ReadText(element, "deptId");
    auto found = userDepartments.find(orgId);
    if (found == userDepartments.end())
      userDepartments.emplace(orgId, deptId);
    else
      found->second += "-" + deptId;
    const std::string authType = ReadText(element, "authType");
    const std::string smsAbility = ReadText(element, "smsAbility");
    auto* enterprise = As<IKelEnterpriseStructureInfo>(friends->FindEnterprise(orgId.c_str()));
    if (!enterprise || enterprise->GetId() != orgId)
      continue;
    if (enterprise->GetAuthType() != authType || enterprise->GetSmsAbility() != smsAbility) {
      enterprise->SetAuthType(authType.c_str());
      enterprise->SetSmsAbility(smsAbility.c_str());
    }
  }
  for (const auto& entry : userDepartments) {
    auto* enterprise =
        As<IKelEnterpriseStructureInfo>(friends->FindEnterprise(entry.first.c_str()));
    if (enterprise)
      enterprise->SetUserDepartmentIds(entry.second.c_str());
  }
  return 0;
}

int COrgrosterBiz::ParseOrgStructure(const JsonObject& root) {
  IKelOwnerInfoFriendListData* friends = FriendData();
  IKelOrgTree* tree = OrgTree();
  IKelOrgChangeNotifier* notifier = Notifier();
  const Json::Value* results = ArrayMember(root, "results");
  if (!friends || !tree || !results || results->empty())
    return 1;
  {
    KelOrgTreeLock lock(tree);
    for (const Json::Value& result : ObjectElements(*results)) {
      // Each result carries its own code, so one failed organisation is passed over and the others
      // still apply.
      if (!IsRespCodeOk(result))
        continue;
      const std::string orgId = ReadText(result, "orgId");
      auto* enterprise = As<IKelEnterpriseStructureInfo>(friends->FindEnterprise(orgId.c_str()));
      if (enterprise)
        enterprise->SetKey(ReadText(result, "orgStructureVersion").c_str());
      const Json::Value* data = ArrayMember(result, "data");
      if (!data)
        continue;
      // An empty list leaves this organisation as it is; the later results still apply.
      if (data->empty())
        continue;
      // The values point into the parsed answer, so root must outlive the map. When a department
      // id comes twice, emplace keeps the first element and ignores the later one.
      std::map<std::string, const Json::Value*> listed;
      for (const Json::Value& element : ObjectElements(*data)) {
        const std::string deptId = ReadText(element, "deptId");
        if (!deptId.empty())
          listed.emplace(deptId, &element);
      }
      if (!enterprise)
        continue;
      auto apply = [&orgId](IKelEnterpriseGroupInfo* department, const Json::Value& element) {
        department->SetName(ReadText(element, "deptName").c_str());
        department->SetParentId(ReadText(element, "parentdeptId").c_str());
        department->SetEnterpriseId(orgId.c_str());
        department->SetObjectId(ReadText(element, "objectId").c_str());
        department->SetVisible(ReadText(element, "visible").c_str());
      };
      for (int i = 0; i < enterprise->GetChildCount();) {
        auto* department = As<IKelEnterpriseGroupInfo>(enterprise->GetChildAt(i));
        if (!department) {
          ++i;
          continue;
        }
        auto entry = listed.find(department->GetId());
        if (entry == listed.end()) {
          Notify(notifier, &IKelOrgChangeNotifier::DepartmentChanged, 2, department);
          enterprise->RemoveChild(department);  // the next child moves up to index i
          continue;
        }
        apply(department, *entry->second);
        Notify(notifier, &IKelOrgChangeNotifier::DepartmentChanged, 1, department);
        // Striking out a matched entry leaves only new departments for the loop below. It also
        // means that a second child with the same id finds no entry and is removed as unlisted.
        listed.erase(entry);
        ++i;
      }
      // The map is ordered by id as text, so new departments are appended in that order, "10"
      // before "9", and not in the order of the answer. Each one is filled before AddChild and
      // announced only after it was accepted.
      for (const auto& entry : listed) {
        IKelTreeDataInfo* made = nullptr;
        if (!friends->CreateItem(kKelOrgDepartment, &made))
          continue;
        auto* department = As<IKelEnterpriseGroupInfo>(made);
        if (!department) {
          delete made;
          continue;
        }
        department->SetTypeName("EnterpriseList");
        department->SetId(entry.first.c_str());
        apply(department, *entry.second);
        if (!enterprise->AddChild(made)) {
          delete made;
          continue;
        }
        Notify(notifier, &IKelOrgChangeNotifier::DepartmentChanged, 0, department);
      }
    }
  }
  PostUiMessage(kOrgContactViewType, kOrgMsgDepartmentsChanged, kOrgContactViewType, nullptr, 0);
  return 0;
}

int COrgrosterBiz::ParseDeptAddressList(const JsonObject& root) {
  IKelOwnerInfoFriendListData* friends = FriendData();
  IKelOrgTree* tree = OrgTree();
  if (!friends || !tree)
    return 1;
  const std::string deptId = ReadText(root, "deptId");
  IKelTreeDataInfo* copy = nullptr;
  {
    KelOrgTreeLock lock(tree);
    auto* department = As<IKelEnterpriseGroupInfo>(friends->FindDepartment(deptId.c_str()));
    if (!department)
      return 1;
    const std::string enterpriseId = department->GetEnterpriseId();
    const Json::Value* data = ArrayMember(root, "data");
    if (!data || data->empty())
      return 1;
    // The members by mobile number as FindMemberInTree finds them (the first of the
    // department in tree order), kept up to date while the list applies, so that a long
    // list is not one walk of the department per record.
    std::unordered_map<std::string, IKelEnterpriseMemberInfo*> byMobile;
    // The index is built at the first lookup and again only after a node was destroyed. Erasing
    // the one entry would not do, because another member with the same number may now be the first
    // in tree order.
    bool indexStale = true;
    auto lookUp = [&](const std::string& mobile) -> IKelEnterpriseMemberInfo* {
      if (indexStale) {
        byMobile = MembersByMobile(enterpriseId, deptId);
        indexStale = false;
      }
      auto found = byMobile.find(mobile);
      return found == byMobile.end() ? nullptr : found->second;
    };
    for (const Json::Value& element : ObjectElements(*data)) {
      const std::string addressId = ReadText(element, "addressId");
      const std::string mobile = ReadText(element, "mobileno");
      if (addressId.empty() && mobile.empty())
        continue;
      const std::string option = ReadText(element, "option");
      IKelEnterpriseMemberInfo* member = lookUp(mobile);
      if (option == "remove") {
        if (member) {
          DropNode(member);
          indexStale = true;
        }
        continue;
      }
      IKelEnterpriseMemberInfo* placed = ApplyMemberRecord(element, deptId, enterpriseId, member);
      // The second test matters when both are null: nothing existed and nothing was placed, which
      // must not count as changed in place.
      if (placed == member && member)
        continue;  // changed in place, same mobile number
      if (member) {
        indexStale = true;  // the old node is gone
      } else if (placed && !byMobile.count(mobile)) {
        // A new member at the end of its department: the first of its number when the
        // department is this answer's.
        IKelTreeDataInfo* parent = placed->GetParent();
        // The new node enters the index only if it sits where MembersByMobile was asked to look:
        // under this department, and under this enterprise when its id is known. A number already
        // indexed keeps its earlier member.
        IKelTreeDataInfo* enterprise = parent ? parent->GetParent() : nullptr;
        if (parent && parent->GetId() == deptId && enterprise &&
            (enterpriseId.empty() || enterprise->GetId() == enterpriseId))
          byMobile.emplace(mobile, placed);
      }
    }
    KelComponentKey key;
    // The clone is made under the lock, so the view gets a consistent snapshot of the department
    // and its members. It is skipped when no view key is available, as nobody would receive it.
    if (ViewKey(&key) && !department->Clone(&copy))
      copy = nullptr;
  }
  PostUiMessage(kOrgContactViewType, kOrgMsgMembersChanged, kOrgContactViewType, nullptr, 0);
  PostDeptNotice(kOrgContactViewType, nullptr, kOrgMsgDeptRequestEnded, std::string(), deptId, 0);
  KelComponentKey key;
  // The key is asked for again because the view may have gone since the copy was made. Once
  // posted, the copy is no longer deleted here and belongs to the receiving side; without a key it
  // is deleted.
  if (copy && ViewKey(&key)) {
    PostDeptNotice(kOrgNodeViewType, &key, kOrgMsgDeptMembersLoaded, std::string(), deptId,
                   reinterpret_cast<uintptr_t>(copy));
  } else {
    delete copy;
  }
  return 0;
}

void COrgrosterBiz::ParseAddOrUpdateEnterpriseMember(const Json::Value& element,
                                                     const std::string& departmentId,
                                                     const std::string& orgId,
                                                     IKelEnterpriseMemberInfo* member) {
  // The returned node is dropped, so a caller cannot tell where the member ended up. The member
  // passed in may be destroyed by the call and must not be used afterwards.
  ApplyMemberRecord(element, departmentId, orgId, member);
}

// Returns the node that stands for the record in the tree: the given member when its department
// stays, the copy when it was new or moved, and null when nothing could be placed. In the last two
// cases a member passed in has been destroyed.
IKelEnterpriseMemberInfo* COrgrosterBiz::ApplyMemberRecord(const Json::Value& element,
                                                           const std::string& departmentId,
                                                           const std::string& orgId,
                                                           IKelEnterpriseMemberInfo* member) {
  IKelOwnerInfoFriendListData* friends = FriendData();
  IKelOrgTree* tree = OrgTree();
  IKelOrgChangeNotifier* notifier = Notifier();
  if (!friends || !tree)
    return nullptr;
  KelOrgTreeLock lock(tree);
  bool created = false;
  if (!member) {
    IKelTreeDataInfo* made = nullptr;
    if (!friends->CreateItem(kKelOrgMember, &made))
      return nullptr;
    member = As<IKelEnterpriseMemberInfo>(made);
    if (!member) {
      delete made;
      return nullptr;
    }
    created = true;
  }
  // Must be read before SetDepartmentId below overwrites it; otherwise a move could not be told
  // from a change in place.
  const std::string oldDepartment = member->GetDepartmentId();
  const std::string mobile = ReadText(element, "mobileno");
  member->SetTypeName("EnterpriseMember");
  member->SetKey(ReadText(element, "addressId").c_str());
  member->SetName(ReadText(element, "name").c_str());
  member->SetId(ReadText(element, "userid").c_str());
  member->SetMobile(mobile.c_str());
  member->SetEnterpriseId(orgId.c_str());
  member->SetDepartmentId(departmentId.c_str());
  member->SetPosition(ReadText(element, "occupation").c_str());
  member->SetEmail(ReadText(element, "email").c_str());
  member->SetIdentify(ReadText(element, "identify").c_str());
  member->SetAuthType(ReadText(element, "authType").c_str());
  const std::string ownMobile = OwnerMobile();
  for (int i = 0; i < tree->GetChildCount(); ++i) {
    auto* enterprise = As<IKelEnterpriseStructureInfo>(tree->GetChildAt(i));
    if (!enterprise || enterprise->GetId() != orgId)
      continue;
    const std::string authType = enterprise->GetAuthType();
    // For the user's own number, the organisation's authType, set from the personal department
    // answer, wins over the one in the record unless it is empty.
    if (ownMobile == mobile && !authType.empty())
      member->SetAuthType(authType.c_str());
  }
  // A member of the tree whose department stays is changed in place. (A member made here
  // is never in the tree, so it always takes the copying road below.)
  if (!created && oldDepartment == departmentId) {
    Notify(notifier, &IKelOrgChangeNotifier::MemberChanged, 0, member);
    return member;
  }
  IKelTreeDataInfo* copy = nullptr;
  IKelEnterpriseMemberInfo* placed = nullptr;
  // A record for department 8 on a member of department 5 clones the already updated node, adds
  // the clone under 8 and then removes the original from 5.
  if (member->Clone(&copy)) {
    IKelTreeDataInfo* target = friends->FindDepartment(departmentId.c_str());
    if (target && As<IKelEnterpriseGroupInfo>(target)) {
      Notify(notifier, &IKelOrgChangeNotifier::MemberChanged, 0, copy);
      if (target->AddChild(copy))
        placed = As<IKelEnterpriseMemberInfo>(copy);
      else
        delete copy;
    } else {
      KEL_LOG(kel::kLogTrace)
          .Format(
              L"[企业通讯录]ParseAddOrUpdateEnterpriseMember更换了部门，新部门找不到，电话号码："
              L"%s, 新部门:%s",
              Utf8ToWide(MaskedNumberForLog(mobile).c_str()).c_str(),
              Utf8ToWide(departmentId.c_str()).c_str());
      delete copy;
    }
  }
  // The original goes whether or not a copy was placed, so a member moved to a department the tree
  // does not have disappears from the tree. A node made above has no parent yet and is simply
  // deleted, without a notice.
  if (member->GetParent()) {
    Notify(notifier, &IKelOrgChangeNotifier::MemberChanged, 2, member);
    member->GetParent()->RemoveChild(member);
  } else {
    delete member;
  }
  return placed;
}

std::vector<IKelEnterpriseMemberInfo*> COrgrosterBiz::ParseSearchAddressList(
    const Json::Value& data) {
  std::vector<IKelEnterpriseMemberInfo*> results;
  IKelOwnerInfoFriendListData* friends = FriendData();
  IKelOrgTree* tree = OrgTree();
  if (!friends || !tree)
    return results;
  KelOrgTreeLock lock(tree);
  for (const Json::Value& element : ObjectElements(data)) {
    const std::string orgId = ReadText(element, "orgId");
    const std::string deptId = ReadText(element, "deptId");
    const std::string addressId = ReadText(element, "addressId");
    if (orgId.empty() || deptId.empty() || addressId.empty())
      continue;
    // Organisation and department must both be in the tree already; a search creates members but
    // never the groups above them. Members are matched by addressId here, not by mobile number as
    // in the department list, and no change notices are sent.
    auto* department = As<IKelEnterpriseGroupInfo>(friends->FindDepartment(deptId.c_str()));
    if (!friends->FindEnterprise(orgId.c_str()) || !department)
      continue;
    bool created = false;
    auto* member = As<IKelEnterpriseMemberInfo>(friends->FindMember(addressId.c_str()));
    if (!member) {
      IKelTreeDataInfo* made = nullptr;
      if (!friends->CreateItem(kKelOrgMember, &made))
        continue;
      member = As<IKelEnterpriseMemberInfo>(made);
      if (!member) {
        delete made;
        continue;
      }
      created = true;
    }
    const std::string oldDepartment = member->GetDepartmentId();
    member->SetTypeName("EnterpriseMember");
    member->SetKey(addressId.c_str());
    member->SetName(ReadText(element, "name").c_str());
    member->SetId(ReadText(element, "userid").c_str());
    member->SetMobile(ReadText(element, "mobileno").c_str());
    member->SetEnterpriseId(orgId.c_str());
    member->SetDepartmentId(deptId.c_str());
    member->SetPosition(ReadText(element, "occupation").c_str());
    member->SetEmail(ReadText(element, "email").c_str());
    member->SetIdentify(ReadText(element, "identify").c_str());
    member->SetAuthType(ReadText(element, "authType").c_str());
    if (!created && oldDepartment == deptId) {
      results.push_back(member);
      continue;
    }
    IKelTreeDataInfo* copy = nullptr;
    IKelEnterpriseMemberInfo* moved = nullptr;
    if (member->Clone(&copy)) {
      if (department->AddChild(copy))
        moved = As<IKelEnterpriseMemberInfo>(copy);
      else
        delete copy;
    }
    // The old node goes; a result that was that node becomes its copy.
    const bool listed = std::find(results.begin(), results.end(), member) != results.end();
    // Replacing in place keeps the order of the answer: if A in [A, B] moves, the list becomes
    // [A', B]. If the copy failed, the slot turns null and is erased below. This has to happen
    // before the old node is destroyed, so that no dead pointer is returned.
    std::replace(results.begin(), results.end(), member, moved);
    DropNode(member);
    results.erase(std::remove(results.begin(), results.end(), nullptr), results.end());
    // The copy is appended only if the old node was not in the list, so a member named twice in
    // the answer appears once.
    if (moved && !listed)
      results.push_back(moved);
  }
  return results;
}
