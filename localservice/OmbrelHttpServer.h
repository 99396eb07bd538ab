// The local service's HTTP server: answers "/newinstance", "/getUinList" and
// "/getAccessToken" in JSONP form for pages of the allowed origins.
//
// Threads. The owner constructs it, calls Listen and Start, and destroys it (which stops
// serving first); requests are handled on the Webwell server's threads, several at once.
// The client list, the challenge (pkv) and the used checks are shared between requests
// under one lock; calls to clients and process starts run without it.
//
// Secrets. Neither the check constant nor a token is ever printed or logged.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "UsedChecks.h"
#include "webwell/HttpServer.h"

namespace ombrel {

struct OmbrelOptions {
  // The 16-character check constant shared with the clients and the pages.
  std::string checkConstant;
  // Origins of the pages that may use the service ("https://pages.example[:port]").
  std::vector<std::string> allowedOrigins;
  // Resolved path of the client executable whose processes count as clients (UTF-8).
  std::string clientPath;
  // The folder "/newinstance" starts "ombrel.exe" from; empty: this program's folder.
  std::string programFolder;
  // How long a call to a client may take.
  long clientTimeoutMs = 5000;
  // The bytes the used checks may take (see UsedChecks).
  size_t usedCheckBytes = UsedChecks::kBytes;
};

// A client as the last discovery found it.
struct ClientRecord {
  unsigned pid = 0;
  int port = 0;
  std::string uin;
  std::string mobile;
};

class OmbrelHttpServer : public webwell::HttpServer {
 public:
  // Initialises libcurl (printing "curl_global_init() Err" when it fails).
  explicit OmbrelHttpServer(OmbrelOptions options);

  // Server threads.
  void HandleRequest(webwell::HttpRequest& request, webwell::HttpResponse& response) override;
  void HandleBadRequest(int status) override;
  // Stops serving before the members go.
  ~OmbrelHttpServer() override;

  // Listens as the base does and keeps the bound port for the request gate.
  bool Listen(const std::string& address, unsigned short port) override;

 private:
  void NewInstance(const std::string& callback, webwell::HttpResponse& response);
  void UinList(const webwell::HttpRequest& request,
               const std::string& callback,
               webwell::HttpResponse& response);
  void AccessToken(const webwell::HttpRequest& request,
                   const std::string& callback,
                   webwell::HttpResponse& response);
  // The request check of "getUinList" or "getAccessToken" (uin for the latter).
  bool CheckRequest(const webwell::HttpRequest& request,
                    const char* action,
                    const std::string& uin);
  // Starts "ombrel.exe" beside this program; true when it started.
  bool StartClient();

  const OmbrelOptions options_;
  const bool curlReady_;
  int port_ = 0;  // written by Listen before Start, read by the server threads

  std::mutex lock_;  // guards what follows
  std::vector<ClientRecord> clients_;
  std::string pkv_;
  UsedChecks usedChecks_;
};

}  // namespace ombrel
