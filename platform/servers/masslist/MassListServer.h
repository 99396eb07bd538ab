// kelstub::MassListServer: the configuration server's mass-list API on loopback, for
// tests and the host program. It keeps the user's mass lists and the version of the
// whole set across requests.
//
// The API, at "/config/v6/<user id>/MassMessageList" (without the user id when it is
// empty; the query, such as "epid=PC", is not read); answers carry the current version
// in the header "X-Config-Version" and have the content type "text/json":
//  - GET: the lists as a list document {"listItems": [{"id", "value"} or
//    {"id", "deleted": true}, ...]} in id order. A request whose "X-Config-Version" is
//    a version this server gave (1 up to the current one) gets the items changed after
//    it, deletions included; any other (none, "0", empty, not a number, a future one)
//    gets every live list.
//  - PUT: the body is a list document; each item with "deleted" true deletes its list,
//    each other item stores its "value" text under its "id". One new version for the
//    request. A body that is no list document, or an item without a non-empty string
//    "id" or (unless deleted) a string "value", is refused with 400 and nothing changes.
//  - DELETE: "X-Config-Ids" names the lists to delete, separated by ","; ids the server
//    does not hold are passed over; one new version when any list was deleted. Without
//    the header (or with no id in it): 400.
//  - Other methods: 405.
// Versions are decimal numbers counting up from the start version (1 by default).
//
// Faults for tests, taken one per request in the order they were scripted:
//  - kServerError: 500, nothing applied;
//  - kCloseMidAnswer: the request is applied, then the connection closes after half of
//    the answer's body (at least one byte short);
//  - kNotJson: 200 with the version header and a body that is not JSON, nothing applied.
//
// All members are safe from any thread; the server serves on its own threads from
// construction until destruction.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/loopback/LoopbackHttpServer.h"

namespace kelstub {

class MassListServer {
 public:
  enum Fault { kServerError, kCloseMidAnswer, kNotJson };

  explicit MassListServer(const std::string& userId);

  bool IsListening() const { return http_.IsListening(); }
  // "http://127.0.0.1:<port>": what the configuration server setting names.
  std::string BaseUrl() const { return http_.BaseUrl(); }
  // The API's path for the user.
  const std::string& Path() const { return path_; }
  // Every request received, in order.
  std::vector<HttpRecordedRequest> Requests() const { return http_.Requests(); }
  bool WaitForRequests(size_t count) { return http_.WaitForRequests(count); }

  // The live lists: id -> value text.
  std::map<std::string, std::string> Lists() const;
  int64_t Version() const;
  // Sets the version that the next change counts up from (and answers now).
  void SetVersion(int64_t version);
  // Changes made on the server's side (by another device): each makes a new version.
  void PutList(const std::string& id, const std::string& value);
  void DeleteList(const std::string& id);
  // Scripts a fault for the next `count` requests (after those scripted before).
  void InjectFault(Fault fault, int count = 1);

 private:
  struct Item {
    std::string value;
    bool deleted = false;
    int64_t changed = 0;  // the version that made this state
  };

  HttpScriptedAnswer Serve(const HttpRecordedRequest& request);
  HttpScriptedAnswer Fetch(const HttpRecordedRequest& request);
  HttpScriptedAnswer Write(const HttpRecordedRequest& request);
  HttpScriptedAnswer Delete(const HttpRecordedRequest& request);
  HttpScriptedAnswer Answer(int status, const std::string& body) const;

  const std::string path_;
  mutable std::mutex lock_;  // guards what follows
  std::map<std::string, Item> items_;
  int64_t version_ = 1;
  std::deque<Fault> faults_;
  // Last: it serves on its own threads until it is destroyed, before the state above.
  LoopbackHttpServer http_;
};

}  // namespace kelstub
