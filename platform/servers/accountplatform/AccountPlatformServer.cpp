/*
 * Stands in for an XML-over-HTTP account service on a loopback server, so that a caller can script
 * replies and inspect what was sent. The constructor routes POSTs on one path to Serve, which
 * parses the body, records the request and picks a reply by msgname. The setters fill the maps
 * Serve reads, and Requests and OnlineState read back what it stored. All that state is shared
 * under one mutex, so replies can be changed between requests while the server is running.
 */
#include "platform/servers/accountplatform/AccountPlatformServer.h"

#include <pugixml.hpp>

#include "platform/loopback/LoopbackHttpServer.h"

namespace kelstub {

namespace {

constexpr const char* kApiPath = "/interface/index.php";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Works in a single pass over the input, so the ampersands it adds are never escaped again: a&b
// gains one entity, not a nested one. Apostrophes pass through unchanged, which is fine for
// element text, the only place the results are put.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The inner text is inserted as is, so callers must escape any value taken from a request first.
std::string Body(const std::string& inner) {
  return std::string(kDeclaration) + "<body>" + inner + "</body>";
}

HttpScriptedAnswer Xml(int status, const std::string& text) {
  HttpScriptedAnswer answer;
  answer.status = status;
  answer.body = text;
  answer.contentType = "text/xml";
  return answer;
}

}  // namespace

// With duplicate names the first one wins. An absent field and an empty one both give an empty
// string; FieldNames tells them apart.
std::string PlatformRecordedRequest::Field(const std::string& name) const {
  for (const auto& field : fields) {
    if (field.first == name)
      return field.second;
  }
  return std::string();
}

std::vector<std::string> PlatformRecordedRequest::FieldNames() const {
  std::vector<std::string> names;
  for (const auto& field : fields)
    names.push_back(field.first);
  return names;
}

AccountPlatformServer::AccountPlatformServer() : server_(std::make_unique<LoopbackHttpServer>()) {
  // The handler captures this, so the object must stay at the same address for as long as the
  // server can call it.
  server_->Handle("POST", kApiPath,
                  [this](const HttpRecordedRequest& request) { return Serve(request); });
}

AccountPlatformServer::~AccountPlatformServer() {
  // Drops the server explicitly while the mutex and maps its handler reaches through this still
  // exist, whatever order the members are declared in.
  server_.reset();
}

bool AccountPlatformServer::IsListening() const {
  return server_->IsListening();
}

std::string AccountPlatformServer::BaseUrl() const {
  return server_->BaseUrl();
}

// Returns a copy, so the caller can walk it without the lock while Serve goes on appending.
std::vector<PlatformRecordedRequest> AccountPlatformServer::Requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

std::vector<PlatformRecordedRequest> AccountPlatformServer::Requests(
    const std::string& msgname) const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<PlatformRecordedRequest> out;
  for (const auto& request : requests_) {
    if (request.msgname == msgname)
      out.push_back(request);
  }
  return out;
}

// Sent verbatim, so it has to be a whole document. Empty text brings back the default empty body,
// unlike the per-id setters, where stored empty text is sent as an empty reply.
void AccountPlatformServer::SetListReply(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  listReply_ = text;
}

void AccountPlatformServer::SetDetail(const std::string& paUuid, const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  details_[paUuid] = text;
}

void AccountPlatformServer::SetMenu(const std::string& paUuid, const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  menus_[paUuid] = text;
}

void AccountPlatformServer::SetPreMessages(const std::string& paUuid, const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  preMessages_[paUuid] = text;
}

void AccountPlatformServer::SetStatus(const std::string& msgname, int status) {
  std::lock_guard<std::mutex> hold(lock_);
  // 200 removes the override rather than storing it, because Serve answers any stored status with
  // an empty body and would never reach the normal reply.
  if (status == 200)
    statuses_.erase(msgname);
  else
    statuses_[msgname] = status;
}

// Replaces the normal reply for this msgname with status 200, but a status set through SetStatus
// still takes precedence.
void AccountPlatformServer::SetRawReply(const std::string& msgname, const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  rawReplies_[msgname] = text;
}

// Looks up by the pa_uuid value that customersetonline stored. An id never set gives an empty
// string here, whereas customerisonline reports it as "0".
std::string AccountPlatformServer::OnlineState(const std::string& address) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = online_.find(address);
  return found == online_.end() ? std::string() : found->second;
}

HttpScriptedAnswer AccountPlatformServer::Serve(const HttpRecordedRequest& request) {
  PlatformRecordedRequest read;
  read.body = request.body;
  read.logonHeader = request.Header("X-Kel-Logon");
  read.identity = request.Header("X-3GPP-Intended-Identity");
  pugi::xml_document document;
  const bool parsed = document.load_buffer(request.body.data(), request.body.size());
  // A failed parse can leave a partial tree, so both the parse result and this node are checked
  // before anything is read.
  pugi::xml_node body = document.child("body");
  if (parsed && body) {
    read.msgname = body.child("generalinfo").child_value("msgname");
    for (pugi::xml_node field : body.children()) {
      // Only direct element children are kept, in document order with duplicates. child_value
      // takes an element's own text, so one holding just nested elements is recorded with an empty
      // value.
      if (field.type() == pugi::node_element && std::string(field.name()) != "generalinfo")
        read.fields.emplace_back(field.name(), field.child_value());
    }
  }
  // Taken after parsing, which touches only locals, and held until the reply is built. The mutex
  // is not recursive, so nothing below may call the public methods that lock it.
  std::lock_guard<std::mutex> hold(lock_);
  // Recorded before any rejection, so malformed and unknown requests show up in Requests too; a
  // malformed one has its raw body but an empty msgname.
  requests_.push_back(read);
  if (!parsed || !body)
    return Xml(400, std::string());
  const std::string& name = read.msgname;
  // Overrides come before the normal handling, status first and then raw reply. An overridden
  // customersetonline therefore leaves online_ unchanged.
  auto status = statuses_.find(name);
  if (status != statuses_.end())
    return Xml(status->second, std::string());
  auto raw = rawReplies_.find(name);
  if (raw != rawReplies_.end())
    return Xml(200, raw->second);
  const std::string id = read.Field("pa_uuid");
  if (name == "queryusersub")
    return Xml(200, listReply_.empty() ? Body(std::string()) : listReply_);
  if (name == "getpublicdetail") {
    auto found = details_.find(id);
    return Xml(200, found != details_.end() ? found->second : Body(std::string()));
  }
  if (name == "getpublicmenu") {
    auto found = menus_.find(id);
    return Xml(200, found != menus_.end() ? found->second : Body("<menulist></menulist>"));
  }
  if (name == "getpremessage") {
    auto found = preMessages_.find(id);
    return Xml(200, found != preMessages_.end() ? found->second : Body("<msglist></msglist>"));
  }
  if (name == "addsubscribe")
    return Xml(200, Body("<pa_uuid>" + Escape(id) + "</pa_uuid>"));
  if (name == "complainpublic" || name == "setacceptstatus")
    return Xml(200, Body(std::string()));
  if (name == "customersetonline") {
    // Stores whatever text was sent, without checking it; a missing field is stored as empty, and
    // customerisonline then returns empty rather than "0".
    online_[id] = read.Field("olinestate");
    return Xml(200, Body("<olinestate>" + Escape(online_[id]) + "</olinestate>"));
  }
  if (name == "customerisonline") {
    auto found = online_.find(id);
    const std::string state = found == online_.end() ? "0" : found->second;
    return Xml(200, Body("<olinestate>" + Escape(state) + "</olinestate><pa_uuid>" + Escape(id) +
                         "</pa_uuid>"));
  }
  return Xml(400, std::string());
}

}  // namespace kelstub
