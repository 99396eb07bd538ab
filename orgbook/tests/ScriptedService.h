// A scripted HTTP service on loopback for the address book's tests, kept apart from the
// tests' own includes (the HTTP library's headers clash with the UI headers).
//
// All members are safe from any thread; the service answers on its own threads.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kelstub {
class LoopbackHttpServer;
}

namespace orgtest {

struct ServiceRequest {
  std::string method;
  std::string path;
  std::string body;
};

class ScriptedService {
 public:
  ScriptedService();
  ~ScriptedService();

  bool IsListening() const;
  std::string BaseUrl() const;
  // The answer to every later request of `method` to `path`.
  void Answer(const std::string& method,
              const std::string& path,
              int status,
              const std::string& body);
  std::vector<ServiceRequest> Requests() const;
  size_t RequestCount() const;
  // Waits (a bounded time) until at least `count` requests arrived.
  bool WaitForRequests(size_t count);

 private:
  std::unique_ptr<kelstub::LoopbackHttpServer> server_;
};

}  // namespace orgtest
