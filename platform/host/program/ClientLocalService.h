// The desktop client's own local HTTP service, which the local service Ombrelhub calls:
// "/getUserInfo" answers the user's {"uin", "mobile"} as JSON and "/getUserToken" the
// access token as the whole body. A request is served only with one "Host" naming the
// service at its loopback address ("127.0.0.1:<port>" or "localhost:<port>", the local
// service's own gate) and with "v" and "check" = MD5(v + action + check constant + port)
// in hexadecimal (either case); otherwise 403 without a body. Other paths: 404.
//
// Serves on 127.0.0.1 at a port the system chooses, on cpp-httplib's threads, from
// Start until Stop or the destructor. `identity` is called on those threads, once per
// checked request, and must be safe there; what it answers is copied into the response.
// The token is never printed or logged.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace hostmain {

struct ClientIdentity {
  std::string uin;
  std::string mobile;
  std::string token;  // a secret
};

class ClientLocalService {
 public:
  ClientLocalService(std::string checkConstant, std::function<ClientIdentity()> identity);
  ~ClientLocalService();

  ClientLocalService(const ClientLocalService&) = delete;
  ClientLocalService& operator=(const ClientLocalService&) = delete;

  // Binds and starts serving; false when no port could be bound or it runs already.
  bool Start();
  // The bound port (0 before Start).
  int Port() const { return port_; }
  void Stop();

 private:
  void Serve(const httplib::Request& request, httplib::Response& response);

  const std::string checkConstant_;
  const std::function<ClientIdentity()> identity_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex lock_;
  std::condition_variable up_;
  bool loopUp_ = false;
};

}  // namespace hostmain
