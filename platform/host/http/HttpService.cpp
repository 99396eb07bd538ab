#include "platform/host/http/HttpService.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "basekit/Logger.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/runtime/MessageLoop.h"
#include "publishers/IKelLogonBiz.h"
#include "toolkit/AsciiCase.h"
#include "win32/WinTime.h"

namespace kelhost {

namespace {

constexpr char kMasked[] = "***";

// The name of a header line ("Name: value" -> "Name"), trimmed.
std::string HeaderName(const std::string& line) {
  size_t colon = line.find(':');
  std::string name = line.substr(0, colon == std::string::npos ? line.size() : colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
    name.pop_back();
  return name;
}

// A header name is a token: visible ASCII without separators.
bool IsValidHeaderName(const std::string& name) {
  if (name.empty())
    return false;
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7f || std::strchr("()<>@,;:\\\"/[]?={}", c))
      return false;
  }
  return true;
}

// A header value may hold tabs but no other control characters (no line breaks).
bool IsValidHeaderValue(const std::string& value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f)
      return false;
  }
  return true;
}

const char* MethodName(int method) {
  switch (method) {
    case kHttpGet:
      return "GET";
    case kHttpPost:
      return "POST";
    case kHttpDelete:
      return "DELETE";
    case kHttpPut:
      return "PUT";
    default:
      return nullptr;
  }
}

// The URL without user information, query and fragment: what may appear in a log line.
std::string UrlForLog(const std::string& url) {
  std::string shown = url.substr(0, url.find_first_of("?#"));
  size_t scheme = shown.find("://");
  size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  size_t pathStart = shown.find('/', hostStart);
  size_t at = shown.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
  if (at != std::string::npos && at >= hostStart)
    shown.erase(hostStart, at + 1 - hostStart);
  return shown;
}

// Where the authority of a URL starts and ends ("scheme://authority/path"):
// [*start, *end). Without "://" the URL is taken as starting with its authority.
void AuthorityBounds(const std::string& url, size_t* start, size_t* end) {
  size_t scheme = url.find("://");
  *start = scheme == std::string::npos ? 0 : scheme + 3;
  *end = url.find_first_of("/?#", *start);
  if (*end == std::string::npos)
    *end = url.size();
}

// The URL as the request log keeps it: a password in the user information
// ("user:secret@host") is replaced by "***"; everything else stays.
std::string UrlWithPasswordMasked(const std::string& url) {
  size_t start = 0;
  size_t end = 0;
  AuthorityBounds(url, &start, &end);
  size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start)
    return url;
  size_t colon = url.find(':', start);
  if (colon == std::string::npos || colon > at)
    return url;
  return url.substr(0, colon + 1) + kMasked + url.substr(at);
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// What the completion thread needs for one send: copies of everything, so the
// request object may change (or be reset) while the transfer runs.
struct HttpTransfer {
  HttpRequestImpl* request = nullptr;
  std::string url;
  int method = 0;
  std::vector<std::string> headerLines;
  std::string body;
  IKelHttpCallback* callback = nullptr;
  void* context = nullptr;
  size_t logSeq = 0;  // position of its entry counted over the service's life
  // The time-out runs on the host clock from the Send on.
  uint32_t startTick = 0;
  uint32_t timeoutMs = 0;

  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string responseHeaders;
  std::string responseBody;

  ~HttpTransfer() {
    if (easy)
      curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
};

namespace {

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  static_cast<HttpTransfer*>(user)->responseBody.append(data, size * count);
  return size * count;
}

// Keeps the header lines of the last response block ("Name: value\r\n" each);
// a new status line (after "100 Continue") starts the block again.
size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<HttpTransfer*>(user);
  std::string line(data, size * count);
  if (line.compare(0, 5, "HTTP/") == 0) {
    transfer->responseHeaders.clear();
  } else if (line != "\r\n" && line != "\n") {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
      line.pop_back();
    transfer->responseHeaders += line;
    transfer->responseHeaders += "\r\n";
  }
  return size * count;
}

class HttpResponseImpl : public IKelHttpResponse {
 public:
  int GetStatusCode() override { return status; }
  int64_t GetContentLength() override { return static_cast<int64_t>(body.size()); }
  size_t GetHeaders(char* buffer, size_t size) override {
    if (!buffer || size == 0)
      return 0;
    size_t n = std::min(headers.size(), size - 1);
    std::memcpy(buffer, headers.data(), n);
    buffer[n] = '\0';
    return n;
  }

  int status = 0;
  std::string headers;
  std::string body;
};

}  // namespace

// A request object handed out by CreateRequest. Its setters run on the caller's
// thread; the service reads it only inside Send, on that same thread.
class HttpRequestImpl : public IKelHttpRequest {
 public:
  explicit HttpRequestImpl(HttpService* service) : service_(service) {}

  bool AddHeader(const char* line, unsigned flags) override {
    if (!line)
      return false;
    // One call may carry several lines separated by line breaks; each must be a
    // well-formed header line, or nothing is added.
    std::vector<Header> added;
    std::string text(line);
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      std::string one =
          text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!one.empty() && one.back() == '\r')
        one.pop_back();
      if (!one.empty()) {
        size_t colon = one.find(':');
        if (colon == std::string::npos)
          return false;
        std::string name = HeaderName(one);
        if (!IsValidHeaderName(name) || !IsValidHeaderValue(one.substr(colon + 1)))
          return false;
        added.push_back({one, flags, service_->IsSecretHeader(name)});
      }
      if (end == std::string::npos)
        break;
      start = end + 1;
    }
    if (added.empty())
      return false;
    headers_.insert(headers_.end(), added.begin(), added.end());
    return true;
  }

  bool SetContentType(const char* contentType) override {
    std::string type = contentType ? contentType : "";
    if (!IsValidHeaderValue(type))
      return false;
    contentType_ = type;
    return true;
  }

  bool SetBody(const void* data, size_t size) override {
    if (!data && size > 0)
      return false;
    body_.assign(static_cast<const char*>(data), size);
    return true;
  }

  void Reset() override {
    headers_.clear();
    contentType_.clear();
    body_.clear();
  }

  bool Send(const char* url, int method, IKelHttpCallback* callback, void* context) override {
    return service_->Send(this, url, method, callback, context);
  }

 private:
  friend class HttpService;
  struct Header {
    std::string line;
    unsigned flags;
    bool secret;
  };

  HttpService* service_;
  std::vector<Header> headers_;
  std::string contentType_;
  std::string body_;
};

HttpService::HttpService() {
  InitCurlOnce();
  for (const char* name : {"authorization", "proxy-authorization", "cookie"})
    secretNames_.insert(name);
}

HttpService::~HttpService() {
  Stop();
}

void HttpService::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_ || thread_.joinable())
    return;
  multi_ = curl_multi_init();
  if (!multi_)
    return;
  running_ = true;
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
  threadId_ = thread_.get_id();
}

void HttpService::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_)
      return;
    stopping_ = true;
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
  }
  if (std::this_thread::get_id() == threadId_)
    return;  // called from a callback: the thread ends after it; joined later
  if (thread_.joinable())
    thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
  multi_ = nullptr;
  running_ = false;
  threadId_ = std::thread::id();
}

void HttpService::SetTimeoutMs(long ms) {
  if (ms <= 0)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  timeoutMs_ = std::min(ms, 0x7fffffffL);
}

void HttpService::AddSecretHeaderName(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  secretNames_.insert(AsciiLowerCopy(name));
}

IKelHttpRequest* HttpService::CreateRequest() {
  auto request = std::make_unique<HttpRequestImpl>(this);
  HttpRequestImpl* raw = request.get();
  std::lock_guard<std::mutex> lock(mutex_);
  requests_[raw].request = std::move(request);
  return raw;
}

void HttpService::ReleaseRequest(IKelHttpRequest* request) {
  std::unique_ptr<HttpRequestImpl> freed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = requests_.find(request);
    if (it == requests_.end())
      return;
    if (it->second.phase != Phase::kIdle) {
      it->second.releaseWanted = true;  // freed once its completion has run
      return;
    }
    freed = std::move(it->second.request);
    requests_.erase(it);
  }
}

std::vector<HttpLogEntry> HttpService::RequestLog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void HttpService::ClearRequestLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  logBase_ += log_.size();
  log_.clear();
}

size_t HttpService::LiveRequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

bool HttpService::IsRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ && !stopping_;
}

std::thread::id HttpService::CompletionThreadId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threadId_;
}

bool HttpService::IsSecretHeader(const std::string& name) const {
  std::string lower = AsciiLowerCopy(name);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (secretNames_.count(lower))
      return true;
  }
  // The logon header: whatever name the "logonV2" publisher uses now.
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  auto* logon =
      framework ? dynamic_cast<IKelLogonBiz*>(framework->GetBizPublisher("logonV2")) : nullptr;
  if (!logon)
    return false;
  char buffer[512] = {};
  bool secret =
      logon->GetLogonHeader(buffer) &&
      AsciiLowerCopy(HeaderName(std::string(buffer, strnlen(buffer, sizeof buffer)))) == lower;
  volatile char* wipe = buffer;
  for (size_t i = 0; i < sizeof buffer; ++i)
    wipe[i] = 0;
  return secret;
}

// Caller's thread, or the completion thread inside a callback.
bool HttpService::Send(HttpRequestImpl* request,
                       const char* url,
                       int method,
                       IKelHttpCallback* callback,
                       void* context) {
  bool accepted = false;
  bool ownedElsewhere = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ownedElsewhere = callback && callback == runningCallback_;
    auto it = requests_.find(request);
    if (running_ && !stopping_ && url && *url && MethodName(method) && it != requests_.end() &&
        !it->second.releaseWanted && it->second.phase != Phase::kPending) {
      auto transfer = std::make_unique<HttpTransfer>();
      transfer->request = request;
      transfer->url = url;
      transfer->method = method;
      transfer->body = request->body_;
      transfer->callback = callback;
      transfer->context = context;
      transfer->startTick = GetTickCount();
      transfer->timeoutMs = static_cast<uint32_t>(timeoutMs_);

      HttpLogEntry entry;
      entry.method = method;
      entry.url = UrlWithPasswordMasked(url);
      entry.bodySize = request->body_.size();
      for (const auto& header : request->headers_) {
        transfer->headerLines.push_back(header.line);
        entry.headers.push_back(
            {header.secret ? HeaderName(header.line) + ": " + kMasked : header.line, header.flags});
      }
      if (!request->contentType_.empty()) {
        std::string line = "Content-Type: " + request->contentType_;
        transfer->headerLines.push_back(line);
        entry.headers.push_back({line, 0});
      }
      transfer->logSeq = logBase_ + log_.size();
      log_.push_back(std::move(entry));

      it->second.phase = Phase::kPending;
      if (ownedElsewhere)
        runningCallbackResent_ = true;
      queue_.push_back(std::move(transfer));
      WorkStarted();
      curl_multi_wakeup(static_cast<CURLM*>(multi_));
      accepted = true;
    }
  }
  // Refused: the callback was handed over all the same, and nobody will call it.
  // The request stays as it was, the caller's.
  if (!accepted && !ownedElsewhere)
    delete callback;
  return accepted;
}

namespace {

// How often the completion thread looks at the host clock while transfers run:
// a manual clock moves without waking it.
constexpr uint32_t kClockCheckMs = 20;

// Milliseconds left before the transfer's time-out on the host clock; 0 when due.
uint32_t RemainingMs(const HttpTransfer& t, uint32_t now) {
  uint32_t elapsed = now - t.startTick;  // the tick count wraps; the difference does not
  return elapsed >= t.timeoutMs ? 0 : t.timeoutMs - elapsed;
}

// Sets up the easy handle of a transfer; false when curl refuses. Time-outs are
// not curl's: they follow the host clock (see HttpService::Run).
bool PrepareEasy(HttpTransfer* t) {
  t->easy = curl_easy_init();
  if (!t->easy)
    return false;
  CURL* e = t->easy;
  for (const auto& line : t->headerLines) {
    // curl drops "Name:" without a value; "Name;" is its form for a header sent empty.
    const size_t colon = line.find(':');
    const bool empty = line.find_first_not_of(" \t", colon + 1) == std::string::npos;
    const std::string sent = empty ? line.substr(0, colon) + ";" : line;
    t->headers = curl_slist_append(t->headers, sent.c_str());
  }
  // No "Expect: 100-continue" round trip, and no content type of curl's own.
  t->headers = curl_slist_append(t->headers, "Expect:");
  bool hasContentType = std::any_of(
      t->headerLines.begin(), t->headerLines.end(),
      [](const std::string& l) { return AsciiLowerCopy(HeaderName(l)) == "content-type"; });
  if (!hasContentType)
    t->headers = curl_slist_append(t->headers, "Content-Type:");
  // A request that accepts a gzip or deflate body gets it decoded, as the host's own
  // service hands its callers the body text (the request's header line is the one sent).
  const bool decodes =
      std::any_of(t->headerLines.begin(), t->headerLines.end(), [](const std::string& l) {
        if (AsciiLowerCopy(HeaderName(l)) != "accept-encoding")
          return false;
        const std::string value = AsciiLowerCopy(l.substr(l.find(':') + 1));
        return value.find("gzip") != std::string::npos ||
               value.find("deflate") != std::string::npos;
      });

  bool ok = curl_easy_setopt(e, CURLOPT_URL, t->url.c_str()) == CURLE_OK;
  curl_easy_setopt(e, CURLOPT_PRIVATE, t);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  if (decodes)
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, WriteHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
  bool withBody = false;
  switch (t->method) {
    case kHttpGet:
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
      break;
    case kHttpPost:
      withBody = true;
      break;
    case kHttpPut:
      withBody = true;
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
      break;
    case kHttpDelete:
      withBody = !t->body.empty();
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
  }
  if (withBody) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
  }
  return ok;
}

}  // namespace

// Completion thread.
void HttpService::Run() {
  CURLM* multi = static_cast<CURLM*>(multi_);
  std::vector<std::unique_ptr<HttpTransfer>> active;
  for (;;) {
    std::vector<std::unique_ptr<HttpTransfer>> fresh;
    bool stopping;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fresh.swap(queue_);
      stopping = stopping_;
    }
    if (stopping) {
      // Every pending request completes once with an error. Sends made from these
      // callbacks are refused, so the queue drains.
      for (auto& transfer : active)
        curl_multi_remove_handle(multi, transfer->easy);
      for (auto& transfer : active)
        Complete(std::move(transfer), CURLE_ABORTED_BY_CALLBACK);
      for (auto& transfer : fresh)
        Complete(std::move(transfer), CURLE_ABORTED_BY_CALLBACK);
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty())
        return;
      active.clear();
      continue;
    }
    for (auto& transfer : fresh) {
      if (!PrepareEasy(transfer.get())) {
        Complete(std::move(transfer), CURLE_URL_MALFORMAT);
      } else if (curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
        Complete(std::move(transfer), CURLE_FAILED_INIT);
      } else {
        active.push_back(std::move(transfer));
      }
    }

    // Time-outs first: a transfer that was due when this round began never
    // completes after one sent later.
    uint32_t now = GetTickCount();
    for (size_t i = 0; i < active.size();) {
      if (RemainingMs(*active[i], now) > 0) {
        ++i;
        continue;
      }
      std::unique_ptr<HttpTransfer> due = std::move(active[i]);
      active.erase(active.begin() + static_cast<ptrdiff_t>(i));
      curl_multi_remove_handle(multi, due->easy);
      Complete(std::move(due), CURLE_OPERATION_TIMEDOUT);
    }

    int stillRunning = 0;
    curl_multi_perform(multi, &stillRunning);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE)
        continue;
      CURL* easy = message->easy_handle;
      CURLcode code = message->data.result;
      curl_multi_remove_handle(multi, easy);
      auto it = std::find_if(active.begin(), active.end(),
                             [easy](const auto& t) { return t->easy == easy; });
      if (it == active.end())
        continue;
      std::unique_ptr<HttpTransfer> done = std::move(*it);
      active.erase(it);
      Complete(std::move(done), code);
    }
    uint32_t waitMs = 1000;
    if (!active.empty()) {
      now = GetTickCount();
      waitMs = kClockCheckMs;
      for (const auto& transfer : active)
        waitMs = std::min(waitMs, RemainingMs(*transfer, now));
    }
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
  }
}

// Completion thread: one OnResponse for the transfer, then the callback is deleted
// and the request freed when it was released meanwhile.
void HttpService::Complete(std::unique_ptr<HttpTransfer> transfer, int error) {
  HttpResponseImpl response;
  KelHttpResult result;
  result.error = error;
  result.context = transfer->context;
  result.request = transfer->request;
  result.state = kHttpStateCompleted;
  result.body = "";
  if (error == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    response.headers = std::move(transfer->responseHeaders);
    response.body = std::move(transfer->responseBody);
    result.response = &response;
    result.body = response.body.c_str();
  }
  if (transfer->easy) {
    curl_easy_cleanup(transfer->easy);
    transfer->easy = nullptr;
  }

  IKelHttpCallback* callback = transfer->callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (transfer->logSeq >= logBase_ && transfer->logSeq - logBase_ < log_.size()) {
      HttpLogEntry& entry = log_[transfer->logSeq - logBase_];
      entry.completions++;
      entry.error = error;
      entry.status = response.status;
    }
    auto it = requests_.find(transfer->request);
    if (it != requests_.end())
      it->second.phase = Phase::kInCallback;
    runningCallback_ = callback;
    runningCallbackResent_ = false;
  }
  KEL_LOG(kel::kLogTrace) << "HTTP " << MethodName(transfer->method) << " "
                          << UrlForLog(transfer->url) << " status " << response.status << " error "
                          << error;

  if (callback) {
    try {
      callback->OnResponse(&result);
    } catch (...) {
      KEL_LOG(kel::kLogError) << "HTTP callback threw an exception";
    }
  }
  RunWorkEndHook();

  bool resent;
  std::unique_ptr<HttpRequestImpl> freed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    resent = runningCallbackResent_;
    runningCallback_ = nullptr;
    runningCallbackResent_ = false;
    auto it = requests_.find(transfer->request);
    if (it != requests_.end() && it->second.phase == Phase::kInCallback) {
      it->second.phase = Phase::kIdle;
      if (it->second.releaseWanted) {
        freed = std::move(it->second.request);
        requests_.erase(it);
      }
    }
  }
  // A released request goes first, so whoever sees the callback deleted sees the
  // request freed too.
  freed.reset();
  if (!resent)
    delete callback;
  transfer.reset();
  WorkFinished();
}

}  // namespace kelhost
