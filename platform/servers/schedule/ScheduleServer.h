// kelstub::ScheduleServer: the schedule server of scheduled mass messages on loopback,
// for tests and the host program. It keeps the schedules it accepted, with their ids,
// their send states and the status of each receiver, across requests.
//
// The API (POST, XML bodies, answers "text/xml"):
//  - "/schedulemsg/AddScheduleMessage": the body
//      <args><schedule-message send-time=".." content-type=".." message-type="..">
//        <message>Base64</message><receivers><receiver uri=".."/>...</receivers>
//        <extargs><uuid/><fromEpid/><peerUri/></extargs></schedule-message></args>
//    stores a new schedule (ids count up from 1001) that is not sent yet, and answers
//      <results resultcode="200"><schedule-message-list version="1">
//        <schedule-message id=".." createTime=".."/></schedule-message-list></results>
//    A body that is no such document, or one without a send time or a receiver,
//    answers resultcode "400" and stores nothing.
//  - "/schedulemsg/DelScheduleMessage": the body
//      <args><schedule-message-list><schedule-message id=".."/>...</schedule-message-list></args>
//    deletes the named schedules it holds (except those marked to survive, see
//    KeepOnDelete) and lists the deleted ids in the answer's "schedule-message-list".
//  - "/schedulemsg/GetScheduleMessageInfo": the same body form; the answer lists every
//    named schedule it holds with "id", "send-time", "send-status" ("0" until sent, "1"
//    after), "content-type", "message-type", "createTime", its "message", its
//    "receivers" (one "receiver" with "uri" and "status" each) and its "extargs".
//  A body that is no XML answers resultcode "400".
//
// Faults for tests, taken one per request in the order they were scripted:
//  - kServerError: HTTP 500 with an empty body;
//  - kNotXml: 200 with a body that is not XML;
//  - kNoResults: 200 with an XML document without "results";
//  - kRefused: 200 with resultcode "486";
//  - kCutShort: the answer's connection closes after half of its body.
// Nothing is applied for a request that gets a fault. A path can also be given one
// scripted answer (ScriptAnswer) in place of the kept schedules.
//
// The header is free of the HTTP library (whose OpenSSL names clash with the UI
// kernel's namespace UI), so UI tests include it directly.
//
// All members are safe from any thread; the server serves on its own threads from
// construction until destruction.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kelstub {

class LoopbackHttpServer;
struct HttpRecordedRequest;
struct HttpScriptedAnswer;

// One request as the server received it.
struct ScheduleRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first value of a header (name in any case); empty when absent.
  std::string Header(const std::string& name) const;
};

class ScheduleServer {
 public:
  enum Fault { kServerError, kNotXml, kNoResults, kRefused, kCutShort };

  struct Receiver {
    std::string uri;
    int status = 0;
  };
  struct Schedule {
    std::string id;
    std::string sendTime;  // as the add request gave it
    std::string contentType;
    std::string messageType;
    std::string message;  // the Base64 text
    std::string uuid;
    std::string epid;
    std::string peer;
    int64_t createTime = 0;
    bool sent = false;
    std::vector<Receiver> receivers;
  };

  ScheduleServer();
  ~ScheduleServer();
  ScheduleServer(const ScheduleServer&) = delete;
  ScheduleServer& operator=(const ScheduleServer&) = delete;

  bool IsListening() const;
  // "http://127.0.0.1:<port>": what the schedule server setting names.
  std::string BaseUrl() const;
  // Every request received, in order.
  std::vector<ScheduleRequest> Requests() const;

  // The schedules held, by id.
  std::map<std::string, Schedule> Schedules() const;
  // The server sent the schedule: its receivers get the statuses in order (receivers
  // beyond them keep theirs). False when the id is unknown.
  bool MarkSent(const std::string& id, const std::vector<int>& statuses);
  // The creation time the next accepted schedules get (milliseconds; 1 by default).
  void SetCreateTime(int64_t createTime);
  // Whether query answers write their send times with " GMT" after them.
  void SetGmtSuffix(bool gmt);
  // A delete passes over this id: it stays held and is not listed as deleted.
  void KeepOnDelete(const std::string& id);
  // Scripts a fault for the next `count` requests (after those scripted before).
  void InjectFault(Fault fault, int count = 1);
  // Every later request on the path ("/schedulemsg/...") gets this answer, whatever the
  // schedules; nothing is applied.
  void ScriptAnswer(const std::string& path, int status, const std::string& body);

 private:
  HttpScriptedAnswer Serve(const std::string& path, const HttpRecordedRequest& request);
  std::string Add(const std::string& body);
  std::string Delete(const std::string& body);
  std::string Query(const std::string& body);

  mutable std::mutex lock_;  // guards what follows
  std::map<std::string, Schedule> schedules_;
  int64_t nextId_ = 1001;
  int64_t createTime_ = 1;
  bool gmt_ = false;
  std::vector<std::string> kept_;
  std::deque<Fault> faults_;
  std::map<std::string, std::pair<int, std::string>> scripted_;
  // Serves on its own threads; the destructor stops it before the state above goes.
  std::unique_ptr<LoopbackHttpServer> http_;
};

}  // namespace kelstub
