// kelstub::AddressBookServer: the cloud address-book API on loopback, for tests and
// the host program. It keeps one user's contacts and the version of the whole book
// across requests.
//
// The API lives under "/addressbook/v6/<user id>/" (requests for another user id
// answer 404); the query is not read. Bodies are XML without declaration; answers
// have the content type "text/xml" and carry the current version in the header
// "AddressBookVersion".
//  - "List", GET: the whole book as
//      <AddressBookLists><statusCode>200</statusCode><version>V</version>
//      <list><nb_ContactId>ID</nb_ContactId>...fields...</list>...</AddressBookLists>
//    in contact id order (the request's "AddressBookVersion" header is recorded, not
//    used to cut the list).
//  - "add", POST, body <AddressBookListsArgs><userId/><list>fields</list>...: each
//    "list" becomes a new contact with a fresh id (the id prefix, by default "nb",
//    followed by a decimal number); one new version; the answer is
//      <UpdateAddressBookListArgs><statusCode>200</statusCode><version>V</version>
//      <list><nb_ContactId>ID</nb_ContactId></list>...</UpdateAddressBookListArgs>
//    A body without the root, with a "userId" other than this server's user, or
//    without any "list" is refused with 400 and nothing changes.
//  - "update", POST, body <AddressbookResponse>fields<nb_ContactId>N</nb_ContactId>
//    </AddressbookResponse>: the contact whose id ends in the digits N (prefix and
//    digits, or the digits alone) gets the fields of the body in place of its own; one
//    new version; empty 200 answer. An unknown id or a body without "nb_ContactId": 400.
//  - "delete", POST, body <DelAddressBookArgs><list>ID</list>...: the contacts with
//    those full ids are removed (unknown ids are passed over); one new version when
//    any was removed; empty 200 answer. A body without the root: 400.
//  - "DownloadFromCloud" (GET), "override" and "merge" (POST): recorded and answered
//    with an empty 200 (the service does that work on its side).
//    Once such a job was taken (answered 200) the service reports its result with a
//    finish notice: FinishNoticeSink gets it (see SetFinishNoticeSink).
//  - Another method on a known path: 405.
// "Fields" are the children of a contact element as the client writes them; the
// server keeps them as they came (each child's XML, in order) and answers them back.
// Versions are decimal numbers counting up from the start version (1 by default).
//
// Faults for tests, taken one per request in the order they were scripted:
//  - kServerError: 500, nothing applied;
//  - kCloseMidAnswer: the request is applied, then the connection closes after half of
//    the answer's body (at least one byte short);
//  - kNotXml: 200 with the version header and a body that is not XML, nothing applied;
//  - kNoStatus: the request is applied and answered without the "statusCode" element;
//  - kNoVersion: the request is applied and answered without the "version" element and
//    without the version header.
//
// All members are safe from any thread; the server serves on its own threads from
// construction until destruction.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/loopback/LoopbackHttpServer.h"

namespace kelstub {

class AddressBookServer {
 public:
  enum Fault { kServerError, kCloseMidAnswer, kNotXml, kNoStatus, kNoVersion };

  explicit AddressBookServer(const std::string& userId);

  bool IsListening() const { return http_.IsListening(); }
  // "http://127.0.0.1:<port>": what the address-book server setting names.
  std::string BaseUrl() const { return http_.BaseUrl(); }
  // "/addressbook/v6/<user id>": the prefix of every path.
  const std::string& Prefix() const { return prefix_; }
  // Every request received, in order.
  std::vector<HttpRecordedRequest> Requests() const { return http_.Requests(); }
  bool WaitForRequests(size_t count) { return http_.WaitForRequests(count); }

  // The contacts: full id -> the concatenated XML of their fields (without the id).
  std::map<std::string, std::string> Contacts() const;
  std::string Version() const;
  // Sets the version that the next change counts up from (and answers now).
  void SetVersion(int64_t version);
  // The prefix of the ids given to added contacts ("nb" by default; may be empty).
  void SetIdPrefix(const std::string& prefix);
  // A change made on the server's side (by another device): stores `fieldsXml` (the
  // children of a contact element, for example "<name>A</name>") under the full id,
  // replacing a contact with that id; one new version. False, with nothing changed,
  // when the fields are not well-formed XML.
  bool PutContact(const std::string& id, const std::string& fieldsXml);
  void RemoveContact(const std::string& id);
  // Scripts a fault for the next `count` requests (after those scripted before).
  void InjectFault(Fault fault, int count = 1);
  // Answers the next `count` requests with `status` and an empty body, applying
  // nothing (before any scripted fault).
  void InjectStatus(int status, int count = 1);

  // Where the finish notices of taken jobs go: the content type
  // ("notify/toCloudFinishNotify", "notify/MergeFinishedNotify",
  // "notify/OverrideFinishedNotify") and the notice's wire bytes (protobuf fields:
  // statusCode 1, then downloadCount 2; addedCount 2, mergedCount 3; failCount 2,
  // successCount 3). Called on a server thread, without the server's lock, before the
  // job's answer is sent; both texts are the callee's copies. An empty sink (the
  // default) sends none.
  using FinishNoticeSink = std::function<void(const std::string&, const std::string&)>;
  void SetFinishNoticeSink(FinishNoticeSink sink);
  // What the next notices report: the status code and the two counts (download: the
  // first is the count; merge: added, merged; override: failed, succeeded). By default
  // 200 and, for every kind, the number of contacts then 0 (a download: the number).
  void SetFinishResult(int status, int64_t first, int64_t second);
  // The notice the service sends for an operation ("DownloadFromCloud", "merge",
  // "override") with the result set; empty for another operation.
  std::pair<std::string, std::string> FinishNotice(const std::string& operation) const;

 private:
  struct Reply {
    int status = 200;
    std::string body;
  };

  HttpScriptedAnswer Serve(const std::string& operation, const HttpRecordedRequest& request);
  Reply List(bool withStatus, bool withVersion) const;
  Reply Add(const HttpRecordedRequest& request, bool withStatus, bool withVersion);
  Reply Update(const HttpRecordedRequest& request);
  Reply Delete(const HttpRecordedRequest& request);

  const std::string userId_;
  const std::string prefix_;
  mutable std::mutex lock_;  // guards what follows
  std::map<std::string, std::string> contacts_;
  int64_t version_ = 1;
  int64_t nextId_ = 1001;
  std::string idPrefix_ = "nb";
  std::deque<Fault> faults_;
  std::deque<int> statuses_;
  FinishNoticeSink finishSink_;
  bool finishScripted_ = false;
  int finishStatus_ = 200;
  int64_t finishFirst_ = 0;
  int64_t finishSecond_ = 0;
  // Last: it serves on its own threads until it is destroyed, before the state above.
  LoopbackHttpServer http_;
};

}  // namespace kelstub
