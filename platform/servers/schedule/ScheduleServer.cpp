// The schedule server of scheduled mass messages (ScheduleServer.h).
#include "platform/servers/schedule/ScheduleServer.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include <pugixml.hpp>

#include "platform/loopback/LoopbackHttpServer.h"
#include "toolkit/AsciiCase.h"

namespace kelstub {
namespace {

// Answers add, delete and query requests for scheduled messages over HTTP and holds the schedules
// in memory between requests. The constructor routes the three paths to Serve, which looks first
// for a scripted answer, then for a waiting fault, and only then passes the body to Add, Delete or
// Query. Those three parse the XML, work on the shared schedules_ map under lock_ and write the
// answer document as text. The setters for tests change state under the same lock.
constexpr char kAddPath[] = "/schedulemsg/AddScheduleMessage";
constexpr char kDeletePath[] = "/schedulemsg/DelScheduleMessage";
constexpr char kQueryPath[] = "/schedulemsg/GetScheduleMessageInfo";

// Raw format adds no indentation or line breaks and the XML declaration is left out, so an answer
// is one string that can be compared whole.
std::string Write(const pugi::xml_document& document) {
  std::ostringstream out;
  document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

// An answer document with its "results" element and the result code.
pugi::xml_node Results(pugi::xml_document& document, const char* code) {
  pugi::xml_node results = document.append_child("results");
  results.append_attribute("resultcode") = code;
  return results;
}

std::string CodeOnly(const char* code) {
  pugi::xml_document document;
  Results(document, code);
  return Write(document);
}

// Well-formed XML is not enough: without a top-level "args" element the document is refused like a
// broken one.
bool Parse(const std::string& body, pugi::xml_document& document) {
  return document.load_buffer(body.data(), body.size()) && document.child("args");
}

// The ids of a delete or query body, in order.
std::vector<std::string> RequestedIds(const pugi::xml_document& document) {
  std::vector<std::string> ids;
  // Looking up a child of a missing pugixml node gives an empty node, so a body without the list
  // yields no ids instead of failing.
  for (pugi::xml_node node :
       document.child("args").child("schedule-message-list").children("schedule-message")) {
    if (pugi::xml_attribute id = node.attribute("id"))
      ids.push_back(id.value());
  }
  return ids;
}

}  // namespace

std::string ScheduleRequest::Header(const std::string& name) const {
  for (const auto& header : headers) {
    if (AsciiEqualsIgnoreCase(header.first, name))
      return header.second;
  }
  return std::string();
}

ScheduleServer::ScheduleServer() : http_(std::make_unique<LoopbackHttpServer>()) {
  for (const char* path : {kAddPath, kDeletePath, kQueryPath}) {
    // The handler keeps its own string, so Serve compares and looks up paths by content, not by
    // the address of a literal.
    const std::string kind = path;
    http_->Handle("POST", path, [this, kind](const HttpRecordedRequest& request) {
      return Serve(kind, request);
    });
  }
}

ScheduleServer::~ScheduleServer() {
  http_.reset();  // no request is served once the state below goes
}

bool ScheduleServer::IsListening() const {
  return http_->IsListening();
}

std::string ScheduleServer::BaseUrl() const {
  return http_->BaseUrl();
}

std::vector<ScheduleRequest> ScheduleServer::Requests() const {
  std::vector<ScheduleRequest> out;
  for (const HttpRecordedRequest& r : http_->Requests())
    out.push_back({r.method, r.path, r.headers, r.body});
  return out;
}

void ScheduleServer::ScriptAnswer(const std::string& path, int status, const std::string& body) {
  std::lock_guard<std::mutex> guard(lock_);
  scripted_[path] = {status, body};
}

std::map<std::string, ScheduleServer::Schedule> ScheduleServer::Schedules() const {
  std::lock_guard<std::mutex> guard(lock_);
  return schedules_;
}

bool ScheduleServer::MarkSent(const std::string& id, const std::vector<int>& statuses) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = schedules_.find(id);
  if (found == schedules_.end())
    return false;
  found->second.sent = true;
  // Pairs statuses with receivers by position and stops at the shorter list: {200} for two
  // receivers sets the first and leaves the second as it was.
  for (size_t i = 0; i < statuses.size() && i < found->second.receivers.size(); ++i)
    found->second.receivers[i].status = statuses[i];
  return true;
}

void ScheduleServer::SetCreateTime(int64_t createTime) {
  std::lock_guard<std::mutex> guard(lock_);
  createTime_ = createTime;
}

void ScheduleServer::SetGmtSuffix(bool gmt) {
  std::lock_guard<std::mutex> guard(lock_);
  gmt_ = gmt;
}

void ScheduleServer::KeepOnDelete(const std::string& id) {
  std::lock_guard<std::mutex> guard(lock_);
  kept_.push_back(id);
}

void ScheduleServer::InjectFault(Fault fault, int count) {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < count; ++i)
    faults_.push_back(fault);
}

HttpScriptedAnswer ScheduleServer::Serve(const std::string& kind,
                                         const HttpRecordedRequest& request) {
  HttpScriptedAnswer answer;
  answer.contentType = "text/xml";
  bool faulted = false;
  Fault fault = kServerError;
  {
    // The lock ends with this block: Add, Delete and Query take the same non-recursive mutex, so
    // still holding it when they are called would deadlock.
    std::lock_guard<std::mutex> guard(lock_);
    const auto scripted = scripted_.find(kind);
    // Checked before the faults, so a request on a scripted path leaves the fault queue as it was.
    if (scripted != scripted_.end()) {
      answer.status = scripted->second.first;
      answer.body = scripted->second.second;
      return answer;
    }
    if (!faults_.empty()) {
      faulted = true;
      fault = faults_.front();
      faults_.pop_front();
    }
  }
  if (faulted && fault != kCutShort) {
    switch (fault) {
      case kServerError:
        answer.status = 500;
        break;
      case kNotXml:
        answer.body = "resultcode=200";
        break;
      case kNoResults:
        answer.body = "<answer resultcode=\"200\"/>";
        break;
      case kRefused:
        answer.body = CodeOnly("486");
        break;
      case kCutShort:
        break;
    }
    return answer;
  }
  if (faulted) {
    // The answer of a request that is not applied, cut in the middle.
    answer.body = CodeOnly("200");
    // CodeOnly("200") is 27 characters long, so the cut comes after 13, inside the attribute name.
    answer.cutAfter = static_cast<long>(answer.body.size() / 2);
    return answer;
  }
  if (kind == kAddPath)
    answer.body = Add(request.body);
  else if (kind == kDeletePath)
    answer.body = Delete(request.body);
  else
    answer.body = Query(request.body);
  return answer;
}

std::string ScheduleServer::Add(const std::string& body) {
  pugi::xml_document request;
  if (!Parse(body, request))
    return CodeOnly("400");
  pugi::xml_node message = request.child("args").child("schedule-message");
  // pugixml gives empty text for missing elements and attributes, so all fields can be read before
  // the check below decides whether the body is usable.
  Schedule schedule;
  schedule.sendTime = message.attribute("send-time").value();
  schedule.contentType = message.attribute("content-type").value();
  schedule.messageType = message.attribute("message-type").value();
  schedule.message = message.child("message").text().get();
  for (pugi::xml_node receiver : message.child("receivers").children("receiver"))
    schedule.receivers.push_back({receiver.attribute("uri").value(), 0});
  pugi::xml_node extra = message.child("extargs");
  schedule.uuid = extra.child("uuid").text().get();
  schedule.epid = extra.child("fromEpid").text().get();
  schedule.peer = extra.child("peerUri").text().get();
  // The send time only has to be present; it is not checked as a date. The message text and the
  // "extargs" values may be empty.
  if (!message || schedule.sendTime.empty() || schedule.receivers.empty())
    return CodeOnly("400");

  std::lock_guard<std::mutex> guard(lock_);
  // The number is taken only after the checks, so refused bodies leave no gap: the first accepted
  // add gets 1001, the next 1002.
  schedule.id = std::to_string(nextId_++);
  schedule.createTime = createTime_;
  schedules_[schedule.id] = schedule;

  pugi::xml_document answer;
  pugi::xml_node list = Results(answer, "200").append_child("schedule-message-list");
  list.append_attribute("version") = "1";
  pugi::xml_node added = list.append_child("schedule-message");
  added.append_attribute("id") = schedule.id.c_str();
  // pugixml copies the text it is given, so the temporary string may end with the statement.
  added.append_attribute("createTime") = std::to_string(schedule.createTime).c_str();
  return Write(answer);
}

std::string ScheduleServer::Delete(const std::string& body) {
  pugi::xml_document request;
  if (!Parse(body, request))
    return CodeOnly("400");
  pugi::xml_document answer;
  // The result code is set before any id is looked at, so a delete that removes nothing still
  // answers "200" with an empty list.
  pugi::xml_node list = Results(answer, "200").append_child("schedule-message-list");
  list.append_attribute("version") = "1";
  std::lock_guard<std::mutex> guard(lock_);
  for (const std::string& id : RequestedIds(request)) {
    // The kept test must come first, because evaluating erase already removes the schedule. erase
    // returns 0 for an unknown id, and also for the second mention of an id in one body, which is
    // therefore listed once.
    if (std::find(kept_.begin(), kept_.end(), id) != kept_.end() || !schedules_.erase(id))
      continue;
    list.append_child("schedule-message").append_attribute("id") = id.c_str();
  }
  return Write(answer);
}

std::string ScheduleServer::Query(const std::string& body) {
  pugi::xml_document request;
  if (!Parse(body, request))
    return CodeOnly("400");
  pugi::xml_document answer;
  pugi::xml_node list = Results(answer, "200").append_child("schedule-message-list");
  list.append_attribute("version") = "1";
  // Held for the whole loop, since the loop refers to entries inside the map and a delete on
  // another thread could end them.
  std::lock_guard<std::mutex> guard(lock_);
  for (const std::string& id : RequestedIds(request)) {
    const auto found = schedules_.find(id);
    if (found == schedules_.end())
      continue;
    const Schedule& schedule = found->second;
    pugi::xml_node node = list.append_child("schedule-message");
    node.append_attribute("id") = schedule.id.c_str();
    // The suffix is added to the answer only; the stored send time stays as the add request gave
    // it.
    node.append_attribute("send-time") = (schedule.sendTime + (gmt_ ? " GMT" : "")).c_str();
    node.append_attribute("send-status") = schedule.sent ? "1" : "0";
    node.append_attribute("content-type") = schedule.contentType.c_str();
    node.append_attribute("message-type") = schedule.messageType.c_str();
    node.append_attribute("createTime") = std::to_string(schedule.createTime).c_str();
    node.append_child("message").text() = schedule.message.c_str();
    pugi::xml_node receivers = node.append_child("receivers");
    for (const Receiver& receiver : schedule.receivers) {
      pugi::xml_node entry = receivers.append_child("receiver");
      entry.append_attribute("uri") = receiver.uri.c_str();
      entry.append_attribute("status") = std::to_string(receiver.status).c_str();
    }
    pugi::xml_node extra = node.append_child("extargs");
    extra.append_child("uuid").text() = schedule.uuid.c_str();
    extra.append_child("fromEpid").text() = schedule.epid.c_str();
    extra.append_child("peerUri").text() = schedule.peer.c_str();
  }
  return Write(answer);
}

}  // namespace kelstub
