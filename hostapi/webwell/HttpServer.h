// Webwell: a small HTTP/1.1 server for loopback services (libkelwebwell.so).
//
// Use. Construct an HttpServer, attach a handler (override HandleRequest in a derived
// class, or pass an IHttpHander to SetRequestHander), Listen on an address and port, then
// Start. Start returns at once: requests are read, handled and answered on the server's own
// threads (a small pool, Threads below), several at the same time, until Stop or the
// destructor. A derived class that overrides the handler operations must call Stop in its
// own destructor, so that no request thread is inside them while the derived part goes.
//
// Requests. HTTP/1.0 and 1.1, keep-alive included; any method. Each request reaches the
// handler once, with an HttpRequest and an HttpResponse that live for that call only and
// belong to the server: the handler reads the one and fills the other before it returns
// (copy anything it wants to keep). What the server answers itself, without the handler
// (HandleBadRequest is told, then the connection closes):
//  - a request that does not parse (request line, header, chunk framing): 400 "Bad Request";
//  - a request target (path and query) longer than Limits::maxTarget: 414 "URI Too Long";
//  - a header block longer than Limits::maxHeader: 431 "Request Header Fields Too Large";
//  - a body longer than Limits::maxBody: 413 "Payload Too Large";
//  - a path or query with broken percent-encoding ("%" not followed by two hexadecimal
//    digits), or one that decodes to a NUL: 400 "Bad Request";
//  - a first request that does not arrive whole within Limits::readTimeoutMs of the
//    connection's start, or a later one within Limits::idleTimeoutMs of the previous answer,
//    and an answer the peer does not take within Limits::readTimeoutMs: the connection
//    closes without an answer.
// An answer with a status of 400 or more (the handler's or the server's own) closes its
// connection ("Connection: close"), so a refused peer keeps nothing open.
// At most Limits::maxConnections connections are open at once. When a new one comes to a
// full server, the server closes, to make room, the connection that has waited the
// longest on its peer: the one idle the longest between requests, else the one waiting
// the longest for a whole request or for its answer to be taken. A connection whose
// request is in the handler is never closed for that; when every one is, the new
// connection is closed at accept. Memory per connection is bounded by the limits, so it
// does not grow with traffic.
//
// Threads. Listen, Start, Stop, SetRequestHander and the destructor are called by the owner
// (one thread at a time, never from a handler). HandleRequest and HandleBadRequest run on the
// server's threads, possibly on several at once: what they share needs a lock.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "kel_export.h"

namespace webwell {

// One request as the server parsed it. Borrowed by the handler for the call.
class KEL_IFACE HttpRequest {
 public:
  virtual ~HttpRequest();
  // The method as sent ("GET", ...).
  virtual std::string GetMethod() const = 0;
  // The path of the target, percent-decoded, without the query ("/getUinList"); a "+"
  // stays a "+". An absolute-form target ("http://host/path?q") gives its path.
  virtual std::string GetPath() const = 0;
  // The value of the query parameter `name` (compared exactly, after decoding),
  // percent-decoded with "+" read as a blank; "" for "name=" and for a bare "name".
  // None when the query has no such parameter, and none when it has it more than once
  // (a repeated parameter counts as absent, so no two readers can take different ones).
  virtual std::optional<std::string> GetQueryParam(const std::string& name) const = 0;
  // The value of the header `name` (compared without case), blanks around it removed.
  // None when absent, and none when the header is given more than once.
  virtual std::optional<std::string> GetHeader(const std::string& name) const = 0;
  // The body as received (empty for none).
  virtual const std::string& GetBody() const = 0;
};

// The answer being built for one request. Borrowed by the handler for the call.
//
// The handler sets headers and a body, then sends the status; what it sets after sending
// is ignored. A handler that returns without sending answers 500 "Internal Server Error"
// without a body. The server writes "Content-Length" itself (and "Connection: close" when
// it closes); the handler's own "Content-Length", "Transfer-Encoding" and "Connection" are
// refused.
class KEL_IFACE HttpResponse {
 public:
  virtual ~HttpResponse();
  // Adds the header (a second call with the same name replaces the value). False, and
  // nothing set, for a name that is not an HTTP token, a value holding CR, LF or NUL, a
  // header the server writes itself, or after the status was sent.
  virtual bool SetHeader(const std::string& name, const std::string& value) = 0;
  // Sets the body (bytes as given). False after the status was sent.
  virtual bool SetBody(const std::string& body) = 0;
  // Sends the answer with the status code (100 to 999) and the reason text exactly as
  // given ("ok" goes out as "ok"). False, and nothing sent, for a code out of range, a
  // reason holding CR, LF or NUL, or a second call.
  virtual bool SendStatus(int code, const std::string& reason) = 0;
};

// Handler operations, in slot order.
class KEL_IFACE IHttpHander {
 public:
  // One request (server thread). The request and response are borrowed for the call.
  virtual void HandleRequest(HttpRequest& request, HttpResponse& response) = 0;
  // The server answered a malformed request itself with `status` (400, 413, 414 or 431)
  // and closes its connection (server thread). Telling only; may be left empty.
  virtual void HandleBadRequest(int status) = 0;
  virtual ~IHttpHander();
};

// Server operations, in slot order.
class KEL_IFACE IHttpServer {
 public:
  virtual ~IHttpServer();
  // Binds and listens on the numeric IPv4 or IPv6 address at `port` (0: a free port the
  // system chooses; GetPort tells which). False when the address does not parse, the port
  // cannot be bound, or the server already listens.
  virtual bool Listen(const std::string& address, unsigned short port) = 0;
  // Starts serving on the server's own threads and returns at once. False before Listen
  // and when already started.
  virtual bool Start() = 0;
  // The handler the server's own HandleRequest and HandleBadRequest pass requests to
  // (borrowed: it must outlive the server's serving; null: none). Call before Start.
  virtual void SetRequestHander(IHttpHander* handler) = 0;
};

class KEL_IFACE HttpServer : public IHttpHander, public IHttpServer {
 public:
  struct Limits {
    size_t maxTarget = 4096;         // request line's target, bytes
    size_t maxHeader = 16384;        // request line and headers, bytes
    size_t maxBody = 65536;          // body, bytes
    unsigned readTimeoutMs = 10000;  // for a whole request, from its first byte
    unsigned idleTimeoutMs = 30000;  // between requests on a kept-alive connection
    unsigned maxConnections = 256;
  };

  HttpServer();
  // Stops serving (as Stop) and releases the socket.
  ~HttpServer() override;

  // Passes the request to the handler SetRequestHander gave, or answers 404 "Not Found"
  // without a body when there is none. Override to handle requests in a derived class.
  void HandleRequest(HttpRequest& request, HttpResponse& response) override;
  // Passes the notice to the handler SetRequestHander gave.
  void HandleBadRequest(int status) override;

  bool Listen(const std::string& address, unsigned short port) override;
  bool Start() override;
  void SetRequestHander(IHttpHander* handler) override;

  // --- Beyond the library's own calls (the owner's thread, before Start) ---------------
  // Replaces the limits above.
  void SetLimits(const Limits& limits);
  // Number of serving threads (1 to 64; default 4). A handler that blocks holds one.
  void SetThreads(unsigned count);
  // The bound port after a successful Listen, else 0.
  unsigned short GetPort() const;
  // Stops accepting, closes every connection (a request being handled gets its answer
  // dropped) and waits for the serving threads to end. No handler runs once it returns.
  // Calling it again, or before Start, does nothing.
  void Stop();

  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace webwell
