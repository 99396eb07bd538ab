// kelstub::LoopbackHttpServer: a scripted HTTP server on 127.0.0.1, the stand-in
// for the servers the plug-ins talk to, used by the host program and by tests.
//
// - Listens on a port the system chose, serving on background threads from the
//   moment the constructor returns; the destructor stops it (held answers are
//   let go first, so it never hangs).
// - Answers per path (the path without the query), for any method or for one
//   method; a path without a script answers 404.
// - Records every request (method, path, query, headers, body) in arrival order.
// - Connections are not kept alive, so the server stops at once. A connection's one
//   request may come late (a browser on a busy machine connects well before it writes):
//   it is waited for up to half a minute, and stopping ends such silent connections.
// All members are safe to call from any thread.
#pragma once

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/AsciiCase.h"

namespace kelstub {

struct HttpRecordedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // after "?", raw; empty when none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first value of a header (name in any case); empty when absent.
  std::string Header(const std::string& name) const {
    for (const auto& h : headers) {
      if (SameName(h.first, name))
        return h.second;
    }
    return std::string();
  }
  bool HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return SameName(h.first, name); });
  }

 private:
  static bool SameName(const std::string& a, const std::string& b) {
    return AsciiEqualsIgnoreCase(a, b);
  }
};

struct HttpScriptedAnswer {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain";
  std::vector<std::pair<std::string, std::string>> headers;
  // Waits this long before answering (bounded by the server's life).
  std::chrono::milliseconds delay{0};
  // Waits until ReleaseHeld() or the server stops before answering.
  bool hold = false;
  // Closes the connection after this many bytes of the body, with the whole body's
  // length announced (a peer that ends mid-answer); -1 sends the body whole.
  long cutAfter = -1;
};

using HttpScriptedHandler = std::function<HttpScriptedAnswer(const HttpRecordedRequest&)>;

class LoopbackHttpServer {
 public:
  LoopbackHttpServer() {
    server_.set_keep_alive_max_count(1);
    server_.set_keep_alive_timeout(kRequestWaitSeconds);
    auto serve = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
    const std::string all = ".*";
    server_.Get(all, serve);
    server_.Post(all, serve);
    server_.Put(all, serve);
    server_.Delete(all, serve);
    server_.Patch(all, serve);
    server_.Options(all, serve);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
      return;
    // stop() is only effective once the accept loop runs. The loop marks itself
    // running before it asks for its worker pool, so the pool's creation tells
    // that the loop is up.
    server_.new_task_queue = [this] {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        acceptLoopUp_ = true;
      }
      changed_.notify_all();
      return new httplib::ThreadPool(CPPHTTPLIB_THREAD_POOL_COUNT);
    };
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      // Ends the constructor's wait also when the loop could not start.
      std::lock_guard<std::mutex> lock(mutex_);
      acceptLoopUp_ = true;
      changed_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return acceptLoopUp_; });
  }

  ~LoopbackHttpServer() { Stop(); }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool IsListening() const { return port_ > 0 && server_.is_running(); }
  int Port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // `pathAndQuery` starts with "/".
  std::string Url(const std::string& pathAndQuery) const { return BaseUrl() + pathAndQuery; }

  // Scripts the answer of a path for every method, or for one method ("GET", "POST" ...).
  void Answer(const std::string& path, HttpScriptedAnswer answer) {
    Handle(path, [answer](const HttpRecordedRequest&) { return answer; });
  }
  void Answer(const std::string& method, const std::string& path, HttpScriptedAnswer answer) {
    Handle(method, path, [answer](const HttpRecordedRequest&) { return answer; });
  }
  void Handle(const std::string& path, HttpScriptedHandler handler) {
    Handle(std::string(), path, std::move(handler));
  }
  void Handle(const std::string& method, const std::string& path, HttpScriptedHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[{method, path}] = std::move(handler);
  }

  std::vector<HttpRecordedRequest> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  size_t RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
  }
  // Waits until at least `count` requests arrived; false on time-out.
  bool WaitForRequests(size_t count,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
  }

  // Lets every held answer go (and answers later held ones at once).
  void ReleaseHeld() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  void Stop() {
    ReleaseHeld();
    if (thread_.joinable()) {
      server_.stop();
      EndSilentConnections();
      thread_.join();
    }
  }

 private:
  static constexpr time_t kRequestWaitSeconds = 30;

  // A connection that has not sent a byte keeps its worker waiting for its request up to
  // kRequestWaitSeconds: shuts down every such connection of the server (this process's
  // sockets on the server's port that have a peer and never received a byte) so that the
  // workers end now. Connections that sent their request are left to finish their answer.
  void EndSilentConnections() {
    // The kernel's record of a connection goes on past glibc's tcp_info with, among
    // others, the bytes received (fields only ever appended to it).
    struct TcpInfo {
      tcp_info base;
      uint64_t pacingRate;
      uint64_t maxPacingRate;
      uint64_t bytesAcked;
      uint64_t bytesReceived;
    };
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
      return;
    while (dirent* entry = readdir(dir)) {
      char* end = nullptr;
      const long number = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || number == dirfd(dir))
        continue;
      const int fd = static_cast<int>(number);
      sockaddr_in local{};
      socklen_t length = sizeof local;
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
          local.sin_family != AF_INET || ntohs(local.sin_port) != port_)
        continue;
      sockaddr_in peer{};
      length = sizeof peer;
      if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        continue;  // the listening socket
      TcpInfo info{};
      length = sizeof info;
      if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || length < sizeof info ||
          info.bytesReceived != 0)
        continue;
      shutdown(fd, SHUT_RDWR);
    }
    closedir(dir);
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    HttpRecordedRequest record;
    record.method = req.method;
    record.path = req.path;
    size_t q = req.target.find('?');
    if (q != std::string::npos)
      record.query = req.target.substr(q + 1);
    for (const auto& h : req.headers)
      record.headers.emplace_back(h.first, h.second);
    record.body = req.body;

    HttpScriptedHandler handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(record);
      auto it = handlers_.find({record.method, record.path});
      if (it == handlers_.end())
        it = handlers_.find({std::string(), record.path});
      if (it != handlers_.end())
        handler = it->second;
      changed_.notify_all();
    }
    if (!handler) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    HttpScriptedAnswer answer = handler(record);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (answer.delay.count() > 0)
        changed_.wait_for(lock, answer.delay, [&] { return released_; });
      if (answer.hold)
        changed_.wait(lock, [&] { return released_; });
    }
    res.status = answer.status;
    for (const auto& h : answer.headers)
      res.set_header(h.first.c_str(), h.second);
    if (answer.cutAfter >= 0 && static_cast<size_t>(answer.cutAfter) < answer.body.size()) {
      // Writes the bytes before the cut, then fails the write: the server closes the
      // connection with the rest of the announced length unsent.
      auto body = std::make_shared<std::string>(std::move(answer.body));
      const size_t cut = static_cast<size_t>(answer.cutAfter);
      res.set_content_provider(body->size(), answer.contentType,
                               [body, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (offset >= cut)
                                   return false;
                                 sink.write(body->data() + offset, std::min(length, cut - offset));
                                 return true;
                               });
      return;
    }
    res.set_content(answer.body, answer.contentType.c_str());
  }

  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::pair<std::string, std::string>, HttpScriptedHandler> handlers_;
  std::vector<HttpRecordedRequest> requests_;
  bool released_ = false;
  bool acceptLoopUp_ = false;
};

}  // namespace kelstub
