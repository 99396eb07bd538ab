// The server's sockets and threads: Boost.Beast over one io_context run by a small pool of
// threads. Each connection lives on a strand of its own, so its reads, its timer and its
// writes never run at once; the handler runs on the strand's thread between the read of a
// request and the write of its answer.
#include "webwell/HttpServer.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/webwell/RequestCycle.h"

namespace webwell {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

class Session;

// Where a connection stands, for the choice of the one to close when the server is full.
enum class Phase {
  kFirstRequest,  // waiting for its first request, or reading it
  kIdle,          // kept alive after an answer, waiting for the next request
  kHandling,      // a request is inside the handler
  kWriting,       // its answer is going out
};

struct Connection {
  std::weak_ptr<Session> session;
  Phase phase = Phase::kFirstRequest;
  uint64_t since = 0;    // the server's count of phase changes when this phase began
  bool evicted = false;  // closing to make room; counts no more
};

// What the connections share with the server; held by every connection, so it outlives
// whichever of them goes last.
struct Shared {
  HttpServer* server = nullptr;  // its handler operations are called; valid until Stop returns
  HttpServer::Limits limits;     // fixed once serving
  std::mutex mutex;
  std::unordered_map<Session*, Connection> sessions;  // guarded by mutex
  uint64_t changes = 0;                               // guarded by mutex

  // Whether a new connection fits: true when there is room, or when one open connection
  // was marked evicted to make room (*evicted: it, to close; null when it is going
  // already); false when every open connection has a request in the handler. Called
  // with mutex held.
  //
  // A connection that waits on its peer is the one to go: first the one idle the
  // longest between requests, else the one that has waited the longest for its peer
  // to send a whole request or take its answer. So whoever opens connections and keeps
  // them waiting (sending nothing, sending slowly, or sending one request and no more)
  // only ever pushes out their own oldest, and a page's new connection is served.
  bool MakeRoomLocked(std::shared_ptr<Session>* evicted) {
    size_t open = 0;
    Connection* idle = nullptr;
    Connection* waiting = nullptr;
    for (auto& entry : sessions) {
      Connection& c = entry.second;
      if (c.evicted)
        continue;
      ++open;
      if (c.phase == Phase::kIdle) {
        if (!idle || c.since < idle->since)
          idle = &c;
      } else if (c.phase != Phase::kHandling) {
        if (!waiting || c.since < waiting->since)
          waiting = &c;
      }
    }
    if (open < limits.maxConnections)
      return true;
    Connection* victim = idle ? idle : waiting;
    if (!victim)
      return false;
    victim->evicted = true;
    *evicted = victim->session.lock();
    return true;
  }
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, std::shared_ptr<Shared> shared)
      : stream_(std::move(socket)),
        shared_(std::move(shared)),
        buffer_(shared_->limits.maxHeader + shared_->limits.maxBody + 4096) {}
  ~Session() {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    shared_->sessions.erase(this);
  }

  // Starts reading; the server has entered the connection in Shared::sessions.
  void Begin() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
  }

  // Closes the connection on its strand (any thread): it was evicted to make room.
  void Evict() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->Close(); });
  }

  // Only once no serving thread runs.
  void CloseNow() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

 private:
  void Read() {
    const HttpServer::Limits& limits = shared_->limits;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits.maxHeader));
    parser_->body_limit(limits.maxBody);
    stream_.expires_after(
        std::chrono::milliseconds(first_ ? limits.readTimeoutMs : limits.idleTimeoutMs));
    first_ = false;
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
  }

  // Notes the connection's new phase; false when it was evicted (it closes then).
  bool Enter(Phase phase) {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    auto it = shared_->sessions.find(this);
    if (it == shared_->sessions.end() || it->second.evicted)
      return false;
    it->second.phase = phase;
    it->second.since = ++shared_->changes;
    return true;
  }

  void OnRead(beast::error_code error) {
    if (!Enter(Phase::kHandling))
      return Close();
    if (error) {
      const int status = detail::StatusOfReadError(error);
      if (status == 0)
        return Close();
      Tell(status);
      return Write(detail::ServerAnswer(status, 11));
    }
    const detail::Request request = parser_->release();
    detail::Response response;
    const int refused =
        detail::AnswerRequest(request, *shared_->server, shared_->limits, &response);
    if (refused != 0)
      Tell(refused);
    Write(std::move(response));
  }

  void Tell(int status) {
    try {
      shared_->server->HandleBadRequest(status);
    } catch (...) {
    }
  }

  void Write(detail::Response response) {
    response_ = std::move(response);
    if (!Enter(Phase::kWriting))
      return Close();
    stream_.expires_after(std::chrono::milliseconds(shared_->limits.readTimeoutMs));
    http::async_write(stream_, response_,
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                        if (error || !self->response_.keep_alive() || !self->Enter(Phase::kIdle))
                          return self->Close();
                        self->Read();
                      });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  std::shared_ptr<Shared> shared_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  detail::Response response_;
  bool first_ = true;
};

}  // namespace

class HttpServer::Impl {
 public:
  explicit Impl(HttpServer* server) : shared(std::make_shared<Shared>()) {
    shared->server = server;
  }

  void Accept() {
    acceptor->async_accept(net::make_strand(context),
                           [this](beast::error_code error, tcp::socket socket) {
                             if (error == net::error::operation_aborted || !acceptor->is_open())
                               return;
                             if (!error)
                               Admit(std::move(socket));
                             Accept();
                           });
  }

  // A new connection: served, after closing one that waits on its peer when the server
  // is full; closed at once when every open connection is inside the handler.
  void Admit(tcp::socket socket) {
    auto session = std::make_shared<Session>(std::move(socket), shared);
    std::shared_ptr<Session> evicted;
    {
      std::lock_guard<std::mutex> guard(shared->mutex);
      if (!shared->MakeRoomLocked(&evicted))
        return;  // the new connection closes as `session` goes
      Connection entry;
      entry.session = session;
      entry.since = ++shared->changes;
      shared->sessions.emplace(session.get(), std::move(entry));
    }
    if (evicted)
      evicted->Evict();
    session->Begin();
  }

  net::io_context context;
  std::optional<tcp::acceptor> acceptor;
  std::shared_ptr<Shared> shared;
  std::vector<std::thread> threads;
  std::atomic<IHttpHander*> handler{nullptr};
  unsigned threadCount = 4;
  unsigned short port = 0;
  bool started = false;
  bool stopped = false;
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>(this)) {}

HttpServer::~HttpServer() {
  Stop();
}

void HttpServer::HandleRequest(HttpRequest& request, HttpResponse& response) {
  IHttpHander* handler = impl_->handler.load();
  if (handler && handler != this) {
    handler->HandleRequest(request, response);
    return;
  }
  response.SendStatus(404, "Not Found");
}

void HttpServer::HandleBadRequest(int status) {
  IHttpHander* handler = impl_->handler.load();
  if (handler && handler != this)
    handler->HandleBadRequest(status);
}

bool HttpServer::Listen(const std::string& address, unsigned short port) {
  if (impl_->acceptor || impl_->stopped)
    return false;
  beast::error_code error;
  const net::ip::address ip = net::ip::make_address(address, error);
  if (error)
    return false;
  const tcp::endpoint endpoint(ip, port);
  tcp::acceptor acceptor(impl_->context);
  acceptor.open(endpoint.protocol(), error);
  if (!error)
    acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error)
    acceptor.bind(endpoint, error);
  if (!error)
    acceptor.listen(net::socket_base::max_listen_connections, error);
  if (error)
    return false;
  impl_->port = acceptor.local_endpoint(error).port();
  impl_->acceptor.emplace(std::move(acceptor));
  return true;
}

bool HttpServer::Start() {
  if (!impl_->acceptor || impl_->started || impl_->stopped)
    return false;
  impl_->started = true;
  impl_->Accept();
  for (unsigned i = 0; i < impl_->threadCount; ++i) {
    impl_->threads.emplace_back([this] {
      for (;;) {
        try {
          impl_->context.run();
          return;
        } catch (...) {
          // A handler's failure ends neither the thread nor the server.
        }
      }
    });
  }
  return true;
}

void HttpServer::SetRequestHander(IHttpHander* handler) {
  impl_->handler.store(handler);
}

void HttpServer::SetLimits(const Limits& limits) {
  if (!impl_->started)
    impl_->shared->limits = limits;
}

void HttpServer::SetThreads(unsigned count) {
  if (!impl_->started && count >= 1 && count <= 64)
    impl_->threadCount = count;
}

unsigned short HttpServer::GetPort() const {
  return impl_->acceptor ? impl_->port : 0;
}

void HttpServer::Stop() {
  if (!impl_->started || impl_->stopped)
    return;
  impl_->stopped = true;
  impl_->context.stop();
  for (std::thread& thread : impl_->threads)
    thread.join();
  impl_->threads.clear();
  // No serving thread runs now: close the listener and every connection.
  beast::error_code ignored;
  impl_->acceptor->close(ignored);
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard<std::mutex> guard(impl_->shared->mutex);
    for (auto& entry : impl_->shared->sessions) {
      if (auto session = entry.second.session.lock())
        open.push_back(std::move(session));
    }
  }
  for (auto& session : open)
    session->CloseNow();
}

}  // namespace webwell
