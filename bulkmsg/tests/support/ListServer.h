// The configuration server's mass-list stand-in behind a header free of the HTTP
// library (whose OpenSSL names clash with the UI kernel's namespace UI). Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelstub {
class MassListServer;
}

namespace bulktest {

struct ListRequest {
  std::string method;
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first value of a header (any case); empty when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

enum class ListFault { kServerError, kCloseMidAnswer, kNotJson };

class ListServer {
 public:
  explicit ListServer(const std::string& userId);
  ~ListServer();
  bool IsListening() const;
  std::string BaseUrl() const;
  std::vector<ListRequest> Requests() const;
  int64_t Version() const;
  void SetVersion(int64_t version);
  void PutList(const std::string& id, const std::string& value);
  void InjectFault(ListFault fault);

 private:
  std::unique_ptr<kelstub::MassListServer> server_;
};

// A server that answers every request on the lists' path with one scripted answer.
class ScriptedListServer {
 public:
  explicit ScriptedListServer(const std::string& userId);
  ~ScriptedListServer();
  std::string BaseUrl() const;
  void Answer(int status,
              const std::string& body,
              const std::vector<std::pair<std::string, std::string>>& headers);
  size_t RequestCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bulktest
