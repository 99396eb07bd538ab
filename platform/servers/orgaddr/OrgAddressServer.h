// kelstub::OrgAddressServer: the organisation address-book service ("orgaddr" v1) on
// loopback, for tests and the host program. It keeps one user's organisations, their
// departments and members, and a change list per department.
//
// Every request is a POST to "/orgaddr/v1/tel:+86<mobile>/<operation>" with a JSON body
// (the user's mobile number is this server's; another one answers 404). Answers are JSON
// objects with "respCode" "200":
//  - "OrgInfoList": "data" = the organisations (orgId, orgName, ... as set);
//  - "PersonalOrgAddr": "data" = the user's places {orgId, deptId, authType, smsAbility};
//  - "OrgStructure" (body "args" [{orgId, orgStructureVersion}]): "results" = one per
//    asked organisation: {respCode, orgId, orgStructureVersion, data: departments}
//    ("404" and no data for an unknown one);
//  - "DeptAddressList" (body deptId, orgAddressVersion, count): "deptId" and "data" = the
//    department's change records after that version (all for "0"), and
//    "orgAddressVersion" = the department's version (its number of change records);
//  - "SearchAddressList" (body name, mobileno, orgId, ...): "data" = the members whose
//    name contains "name", whose mobile number contains "mobileno", or whose "xmpinyin"
//    or "xmpy" field contains the body's member of that name (each a non-empty one),
//    each with orgId and deptId; organisation "0" means any.
// A body that is not a JSON object answers respCode "400". Faults for tests are taken one
// per request in the order scripted.
//
// All members are safe from any thread; the server serves on its own threads.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kelstub {

class LoopbackHttpServer;
struct HttpRecordedRequest;
struct HttpScriptedAnswer;

// A request the server received (its path and body). The HTTP library stays out of this
// header, so that users of UI headers may include it.
struct OrgRecordedRequest {
  std::string path;
  std::string body;
};

class OrgAddressServer {
 public:
  // A record: member name -> text (all values are sent as JSON strings).
  using Fields = std::map<std::string, std::string>;
  enum Fault { kServerError, kNotJson, kRespCode500, kEmptyData };

  explicit OrgAddressServer(const std::string& mobile);
  ~OrgAddressServer();

  bool IsListening() const;
  // "http://127.0.0.1:<port>": what the "orgAddressServer" setting names.
  std::string BaseUrl() const;
  std::vector<OrgRecordedRequest> Requests() const;
  size_t RequestCount() const;

  // The data. Organisations keep the order they were set in; departments and members are
  // listed by organisation id.
  void SetOrganisation(const Fields& organisation);  // by "orgId"; replaces one
  void RemoveOrganisation(const std::string& orgId);
  void SetStructureVersion(const std::string& orgId, const std::string& version);
  void SetDepartments(const std::string& orgId, const std::vector<Fields>& departments);
  void SetPlaces(const std::vector<Fields>& places);
  // Appends change records to a department's list (each: addressId, mobileno, option,
  // name, userid, ...).
  void AddChanges(const std::string& deptId, const std::vector<Fields>& records);
  // The members SearchAddressList looks through (each with orgId and deptId).
  void SetSearchMembers(const std::vector<Fields>& members);
  void AddFault(Fault fault);

 private:
  HttpScriptedAnswer Serve(const HttpRecordedRequest& request);

  mutable std::mutex mutex_;
  std::string mobile_;
  std::vector<Fields> organisations_;                       // guarded by mutex_
  std::map<std::string, std::string> structureVersions_;    // guarded by mutex_
  std::map<std::string, std::vector<Fields>> departments_;  // guarded by mutex_
  std::vector<Fields> places_;                              // guarded by mutex_
  std::map<std::string, std::vector<Fields>> changes_;      // guarded by mutex_
  std::vector<Fields> searchMembers_;                       // guarded by mutex_
  std::deque<Fault> faults_;                                // guarded by mutex_
  std::unique_ptr<LoopbackHttpServer> http_;
};

}  // namespace kelstub
