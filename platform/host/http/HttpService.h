// kelhost::HttpService: the host's HTTP service (service 2) over libcurl.
//
// Guarantees (see hostapi/http/IKelHttpService.h for the interface contract):
//  - one completion thread, started by Start(), runs every transfer (a curl
//    multi handle, so slow requests do not hold up others) and calls every
//    callback; it is neither queue 1 nor queue 2;
//  - every accepted Send gets exactly one OnResponse with state 4; a transport
//    error gives error = the CURLcode, a null response and an empty body;
//  - Send copies the URL, headers and body, so the caller may Reset or change
//    the request while it is on its way; a Send made inside OnResponse is
//    queued and runs after the callback returned;
//  - the service deletes each callback after its OnResponse returned (or at
//    once when Send refuses it); a request released inside OnResponse is freed
//    before its callback is deleted;
//  - Send refuses (answers false) a null or empty URL, an unknown method, a
//    request that is already on its way or was released, and any send once
//    Stop() began; the request then stays the caller's, unchanged;
//  - the time-out runs on the host clock (GetTickCount), from the Send on: with
//    the manual clock a request times out once the clock passed it, with error
//    CURLE_OPERATION_TIMEDOUT (28), however long it took in real time;
//  - Stop() completes every pending request once with error
//    CURLE_ABORTED_BY_CALLBACK (42), refuses later sends, and ends the thread;
//  - a request released while pending is freed after its completion; requests
//    never released are freed when the service is destroyed;
//  - header values never reach a log line or standard output; the request log
//    kept for tests masks the values of credential headers (the "logonV2"
//    header, Authorization, Proxy-Authorization, Cookie, and names added with
//    AddSecretHeaderName) as "***", and so the password of a URL
//    ("http://user:***@host/");
//  - transfers speak http and https only, use no proxy and follow no redirect.
//
// Every public member is safe to call from any thread, except Stop() and the
// destructor, which must not run on the completion thread.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/IKelHttpService.h"
#include "kel_export.h"

namespace kelhost {

// One header line as the request log keeps it.
struct HttpLoggedHeader {
  std::string line;  // "Name: value", or "Name: ***" for a credential header
  unsigned flags = 0;
};

// One accepted Send, as the request log keeps it.
struct HttpLogEntry {
  int method = 0;
  std::string url;  // as sent, with the password of its user information masked
  std::vector<HttpLoggedHeader> headers;  // AddHeader lines, then the content type
  size_t bodySize = 0;
  // Filled in by the completion: OnResponse calls made for this send (must end at 1),
  // the transport error and the HTTP status (0 without a response).
  int completions = 0;
  int error = 0;
  int status = 0;
};

class HttpRequestImpl;
struct HttpTransfer;

class KEL_HOST_API HttpService : public IKelHttpService {
 public:
  HttpService();
  ~HttpService() override;
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // Starts the completion thread; a second call does nothing.
  void Start();
  // Completes pending requests with an error, ends the thread. Safe to call twice.
  void Stop();
  // Time-out, in milliseconds of the host clock, of each request sent from now on
  // (connection included); default 30000.
  void SetTimeoutMs(long ms);
  // Header names (any case) whose values the request log masks, beyond the built-in ones.
  void AddSecretHeaderName(const std::string& name);

  // IKelHttpService
  IKelHttpRequest* CreateRequest() override;
  // Unknown or already released requests are ignored.
  void ReleaseRequest(IKelHttpRequest* request) override;

  // For tests.
  std::vector<HttpLogEntry> RequestLog() const;
  void ClearRequestLog();
  // Requests created and not yet freed.
  size_t LiveRequestCount() const;
  bool IsRunning() const;
  std::thread::id CompletionThreadId() const;

 private:
  friend class HttpRequestImpl;

  enum class Phase { kIdle, kPending, kInCallback };
  struct RequestSlot {
    std::unique_ptr<HttpRequestImpl> request;
    Phase phase = Phase::kIdle;
    bool releaseWanted = false;
  };

  bool Send(HttpRequestImpl* request,
            const char* url,
            int method,
            IKelHttpCallback* callback,
            void* context);
  bool IsSecretHeader(const std::string& name) const;
  void Run();
  void Complete(std::unique_ptr<HttpTransfer> transfer, int error);

  mutable std::mutex mutex_;
  std::unordered_map<const IKelHttpRequest*, RequestSlot> requests_;
  std::vector<std::unique_ptr<HttpTransfer>> queue_;  // accepted, not yet given to curl
  std::vector<HttpLogEntry> log_;
  size_t logBase_ = 0;                 // entries dropped by ClearRequestLog
  std::set<std::string> secretNames_;  // lower case
  long timeoutMs_ = 30000;
  bool running_ = false;
  bool stopping_ = false;
  void* multi_ = nullptr;  // CURLM*, lives while the thread runs
  std::thread thread_;
  std::thread::id threadId_;
  // The callback whose OnResponse runs now, and whether it was sent again from inside it
  // (it then belongs to the new send and is not deleted on return).
  IKelHttpCallback* runningCallback_ = nullptr;
  bool runningCallbackResent_ = false;
};

}  // namespace kelhost
