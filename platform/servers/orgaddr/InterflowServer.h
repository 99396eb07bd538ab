// kelstub::InterflowServer: the cross-enterprise address-book service ("orgaddrinterflow"
// v1) on loopback, for tests and the host program. It keeps the enterprises the user may
// browse, their departments and members.
//
// Every request is a POST to "/orgaddrinterflow/v1/tel:+86<mobile>/<operation>" with a
// JSON object body (another mobile number answers 404; a body that is no object answers
// respCode "400"). Answers are JSON objects with "respCode" "200":
//  - "EnterpriseList": "enterprises" = the enterprises, each with its fields; the fields
//    "departmentOfUser.departmentId" and "departmentOfUser.name" become the object
//    "departmentOfUser";
//  - "EnterpriseDetail" (enterpriseId, departmentId, depth): "enterpriseId",
//    "departmentId", "items" = the members of that department (the field "position" is
//    sent as a list of the texts between "|"), "departments" = its sub-departments
//    (those whose "parentId" is the department id);
//  - "EnterpriseQuery" (enterpriseId, matchHint, offset, rowCount): "items" = the members
//    of the named enterprises (ids joined by ";"; empty: all) whose name or "regMobile"
//    contains the hint, from offset, at most rowCount; "position" as above and
//    "department" = [{"name": the member's "department" field}];
//  - "EnterpriseCheck": respCode only.
// Faults for tests are taken one per request in the order scripted.
//
// All members are safe from any thread; the server serves on its own threads.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/servers/orgaddr/OrgAddressServer.h"

namespace kelstub {

class InterflowServer {
 public:
  using Fields = std::map<std::string, std::string>;
  enum Fault { kServerError, kNotJson, kRespCode500, kEmpty };

  explicit InterflowServer(const std::string& mobile);
  ~InterflowServer();

  // "http://127.0.0.1:<port>": what the "interflowServer" setting names.
  std::string BaseUrl() const;
  std::vector<OrgRecordedRequest> Requests() const;
  size_t RequestCount() const;

  void SetEnterprises(const std::vector<Fields>& enterprises);
  // The members of a department ("0": the enterprise's top level) of an enterprise.
  void SetMembers(const std::string& enterpriseId,
                  const std::string& departmentId,
                  const std::vector<Fields>& members);
  // The departments of an enterprise (each with departmentId, name, parentId, ...).
  void SetDepartments(const std::string& enterpriseId, const std::vector<Fields>& departments);
  void AddFault(Fault fault);

 private:
  HttpScriptedAnswer Serve(const HttpRecordedRequest& request);

  mutable std::mutex mutex_;
  std::string mobile_;
  std::vector<Fields> enterprises_;                                             // guarded
  std::map<std::pair<std::string, std::string>, std::vector<Fields>> members_;  // guarded
  std::map<std::string, std::vector<Fields>> departments_;                      // guarded
  std::deque<Fault> faults_;                                                    // guarded
  std::unique_ptr<LoopbackHttpServer> http_;
};

}  // namespace kelstub
