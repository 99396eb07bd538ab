/*
 * Forwards each call to a loopback HTTP server that it owns from construction to destruction,
 * translating between that server's types and plain strings. A test scripts answers, points its
 * client at the base URL, then waits for the recorded requests and reads them back.
 */
#include "ScriptedService.h"

#include "platform/loopback/LoopbackHttpServer.h"

namespace orgtest {

ScriptedService::ScriptedService() : server_(std::make_unique<kelstub::LoopbackHttpServer>()) {}

// Defined here, where LoopbackHttpServer is a complete type: the header only declares it, and
// unique_ptr cannot delete an incomplete type.
ScriptedService::~ScriptedService() = default;

bool ScriptedService::IsListening() const {
  return server_->IsListening();
}

std::string ScriptedService::BaseUrl() const {
  return server_->BaseUrl();
}

void ScriptedService::Answer(const std::string& method,
                             const std::string& path,
                             int status,
                             const std::string& body) {
  kelstub::HttpScriptedAnswer answer;
  answer.status = status;
  answer.body = body;
  answer.contentType = "application/json";
  server_->Answer(method, path, answer);
}

std::vector<ServiceRequest> ScriptedService::Requests() const {
  std::vector<ServiceRequest> out;
  for (const auto& request : server_->Requests())
    out.push_back({request.method, request.path, request.body});
  return out;
}

size_t ScriptedService::RequestCount() const {
  return server_->RequestCount();
}

bool ScriptedService::WaitForRequests(size_t count) {
  return server_->WaitForRequests(count);
}

}  // namespace orgtest
