// kelstub::InterflowServer: the cross-enterprise address-book service
// ("orgaddrinterflow" v1) on loopback, for tests and the host program. It keeps the
// enterprises one user may browse, their departments and members.
//
// Every request is a POST to "/orgaddrinterflow/v1/tel:+86<mobile>/<operation>" with a
// JSON body (the user's mobile number is this server's; another one answers 404).
// Answers are JSON objects with "respCode" "200":
//  - "EnterpriseList": "enterprises" = the enterprises in the order they were set
//    (enterpriseId, eversion, name, ... as set; "userDepartmentId" and
//    "userDepartmentName" go into "departmentOfUser");
//  - "EnterpriseDetail" (body enterpriseId, departmentId): "enterpriseId",
//    "departmentId", "items" = the department's members, "departments" = its
//    sub-departments (department "0" is the top level); an unknown enterprise answers
//    respCode "404";
//  - "EnterpriseQuery" (body enterpriseId = ids joined with ";", matchHint): "items" =
//    the members of those enterprises whose name, mobile number ("regMobile") or
//    "pinyin" field contains the hint, each with enterpriseId, enterpriseName and
//    "department" [{name}];
//  - "EnterpriseCheck": respCode only.
// A member's "position" is sent as an array of the texts of its field split at ",".
// A body that is not a JSON object answers respCode "400". Faults for tests are taken one
// per request in the order scripted.
//
// All members are safe from any thread; the server serves on its own threads.
#pragma once

#include <cstddef>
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

struct InterflowRecordedRequest {
  std::string path;
  std::string body;
};

class InterflowServer {
 public:
  // A record: member name -> text.
  using Fields = std::map<std::string, std::string>;
  enum Fault { kServerError, kNotJson, kRespCode500 };

  explicit InterflowServer(const std::string& mobile);
  ~InterflowServer();
  InterflowServer(const InterflowServer&) = delete;
  InterflowServer& operator=(const InterflowServer&) = delete;

  bool IsListening() const;
  // "http://127.0.0.1:<port>": what the "interflowServer" setting names.
  std::string BaseUrl() const;
  std::vector<InterflowRecordedRequest> Requests() const;
  size_t RequestCount() const;

  // By "enterpriseId"; replaces one with that id, else appended.
  void SetEnterprise(const Fields& enterprise);
  // The sub-departments of a department of an enterprise ("0": its top level).
  void SetDepartments(const std::string& enterpriseId,
                      const std::string& departmentId,
                      const std::vector<Fields>& departments);
  // The members of a department of an enterprise ("0": the top level's).
  void SetMembers(const std::string& enterpriseId,
                  const std::string& departmentId,
                  const std::vector<Fields>& members);
  void AddFault(Fault fault);

 private:
  HttpScriptedAnswer Serve(const HttpRecordedRequest& request);

  mutable std::mutex mutex_;
  std::string mobile_;
  std::vector<Fields> enterprises_;  // guarded by mutex_
  // (enterprise, department) -> sub-departments / members; guarded by mutex_
  std::map<std::pair<std::string, std::string>, std::vector<Fields>> departments_;
  std::map<std::pair<std::string, std::string>, std::vector<Fields>> members_;
  std::deque<Fault> faults_;  // guarded by mutex_
  std::unique_ptr<LoopbackHttpServer> http_;
};

}  // namespace kelstub
