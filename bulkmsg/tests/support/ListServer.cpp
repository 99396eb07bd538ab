/*
 * Gives tests two list servers without exposing the stub types they are built on. One forwards to
 * a stub that keeps lists and a version and can be told to fail; the other answers a single user's
 * list path with whatever the test has set. Requests and faults are translated here between the
 * test's own types and the stub's.
 */
#include "support/ListServer.h"

#include <strings.h>

#include "platform/servers/masslist/MassListServer.h"

namespace bulktest {

// Header names are compared without regard to case, and the first match wins. An absent header and
// one with an empty value both give an empty string; HasHeader tells them apart.
std::string ListRequest::Header(const std::string& name) const {
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0)
      return h.second;
  }
  return std::string();
}

bool ListRequest::HasHeader(const std::string& name) const {
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0)
      return true;
  }
  return false;
}

ListServer::ListServer(const std::string& userId)
    : server_(std::make_unique<kelstub::MassListServer>(userId)) {}
// Defined here, where the stub's type is complete, as deleting it through unique_ptr requires.
ListServer::~ListServer() = default;

bool ListServer::IsListening() const {
  return server_->IsListening();
}
std::string ListServer::BaseUrl() const {
  return server_->BaseUrl();
}
// Returns copies, so later requests do not change a result already taken. The fields are filled by
// position and must follow the order in which ListRequest declares them.
std::vector<ListRequest> ListServer::Requests() const {
  std::vector<ListRequest> out;
  for (const auto& r : server_->Requests())
    out.push_back({r.method, r.path, r.query, r.headers, r.body});
  return out;
}
int64_t ListServer::Version() const {
  return server_->Version();
}
void ListServer::SetVersion(int64_t version) {
  server_->SetVersion(version);
}
void ListServer::PutList(const std::string& id, const std::string& value) {
  server_->PutList(id, value);
}
void ListServer::InjectFault(ListFault fault) {
  // Any fault other than the first two becomes kNotJson, so a new ListFault value needs its own
  // branch here.
  server_->InjectFault(fault == ListFault::kServerError ? kelstub::MassListServer::kServerError
                       : fault == ListFault::kCloseMidAnswer
                           ? kelstub::MassListServer::kCloseMidAnswer
                           : kelstub::MassListServer::kNotJson);
}

struct ScriptedListServer::Impl {
  kelstub::LoopbackHttpServer http;
  std::string path;
};

ScriptedListServer::ScriptedListServer(const std::string& userId)
    : impl_(std::make_unique<Impl>()) {
  // The user id becomes part of the path, so only requests for that user's list match the answer
  // set below.
  impl_->path = "/config/v6/" + userId + "/MassMessageList";
}
ScriptedListServer::~ScriptedListServer() = default;

std::string ScriptedListServer::BaseUrl() const {
  return impl_->http.BaseUrl();
}

void ScriptedListServer::Answer(int status,
                                const std::string& body,
                                const std::vector<std::pair<std::string, std::string>>& headers) {
  kelstub::HttpScriptedAnswer answer;
  answer.status = status;
  answer.body = body;
  answer.contentType = "text/json";
  answer.headers = headers;
  impl_->http.Answer(impl_->path, answer);
}

size_t ScriptedListServer::RequestCount() const {
  return impl_->http.RequestCount();
}

}  // namespace bulktest
