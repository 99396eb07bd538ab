/*
 * Tests the server from outside, over real loopback sockets and with raw request bytes, so
 * malformed input can be sent as easily as good input. Client is the peer; small handlers echo,
 * hold, gather or misuse the response, and keep counts or results that the tests compare with what
 * arrived. WebwellTest bundles an EchoHandler with a server on a port the system picks, while the
 * WebwellServerTest cases build their own. Handlers run on server threads, so what they record is
 * atomic, locked, or read only after Stop has joined those threads.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "webwell/HttpServer.h"

namespace {

using webwell::HttpRequest;
using webwell::HttpResponse;
using webwell::HttpServer;
using webwell::IHttpHander;

// A blocking loopback client speaking raw bytes; reads give up after five seconds.
class Client {
 public:
  explicit Client(unsigned short port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Bounds each recv, so a server that neither answers nor closes fails a test instead of
    // hanging it.
    timeval timeout{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect is only noted; Send and the reads then return at once on the unconnected
    // socket.
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { close(fd_); }
  bool connected() const { return connected_; }

  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
      // closed connection into an error; otherwise SIGPIPE would end the test process.
      const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0)
        return;  // the server may close early on refused input
      done += static_cast<size_t>(n);
    }
  }
  // Everything until the server closes ("" when it closed without a byte).
  std::string ReadToClose() {
    std::string out;
    char chunk[4096];
    for (;;) {
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      // Zero is the server's close and a negative result an error or the time-out; each ends the
      // reading and returns what has come so far.
      if (n <= 0)
        return out;
      out.append(chunk, static_cast<size_t>(n));
    }
  }
  // True when the server has closed the connection (the next read finds its end), false
  // when the connection stays open (the read gives up after five seconds).
  bool ClosedByServer() {
    char c;
    // Only an orderly end gives 0; a time-out or reset gives -1 and a stray byte gives 1, both of
    // which count as not closed.
    return recv(fd_, &c, 1, 0) == 0;
  }
  // One answer on a kept-alive connection: its head and Content-Length bytes of body.
  std::string ReadOne() {
    // Reads a byte at a time so as not to swallow the start of a later answer on the same
    // connection.
    std::string out;
    char c;
    while (out.find("\r\n\r\n") == std::string::npos) {
      if (recv(fd_, &c, 1, 0) != 1)
        return out;
      out.push_back(c);
    }
    // Stays 0 when the head has no Content-Length, as with a 204, so no body is waited for.
    size_t length = 0;
    const size_t at = out.find("Content-Length: ");
    if (at != std::string::npos)
      length = std::stoul(out.substr(at + 16));
    while (length > 0 && recv(fd_, &c, 1, 0) == 1) {
      out.push_back(c);
      --length;
    }
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Without a line break the whole text comes back, so an empty answer gives an empty status line.
std::string StatusLine(const std::string& answer) {
  return answer.substr(0, answer.find("\r\n"));
}

std::string BodyOf(const std::string& answer) {
  const size_t at = answer.find("\r\n\r\n");
  // The 4 skips the blank line's "\r\n\r\n" itself.
  return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// Answers "200 ok" with the body "<path>|<param p or ->|<header X-Probe or ->" and
// counts what it was given; a path "/silent" sends nothing, "/throw" throws, and
// "/status/<code>" answers that code without a body.
class EchoHandler : public IHttpHander {
 public:
  void HandleRequest(HttpRequest& request, HttpResponse& response) override {
    // Counted before any branch, so silent and throwing requests are included.
    ++requests;
    const std::string path = request.GetPath();
    if (path == "/silent")
      return;
    if (path == "/throw")
      throw std::runtime_error("handler failed");
    if (path.compare(0, 8, "/status/") == 0) {
      // The prefix "/status/" is 8 characters long, so "/status/403" leaves "403".
      response.SendStatus(std::stoi(path.substr(8)), "Given");
      return;
    }
    const auto param = request.GetQueryParam("p");
    const auto probe = request.GetHeader("x-probe");
    response.SetHeader("Content-Type", "text/json; charset=UTF-8");
    // An absent value shows as "-" and an empty one as nothing, so "/|-|-" and "/||-" tell the two
    // apart.
    response.SetBody(path + "|" + (param ? *param : "-") + "|" + (probe ? *probe : "-"));
    response.SendStatus(200, "ok");
  }
  void HandleBadRequest(int status) override {
    // Refusals on different connections can be reported by several server threads at once.
    std::lock_guard<std::mutex> guard(mutex);
    badStatuses.push_back(status);
  }

  std::atomic<int> requests{0};
  std::mutex mutex;
  std::vector<int> badStatuses;  // guarded by mutex
};

class WebwellTest : public ::testing::Test {
 protected:
  void StartServer(const HttpServer::Limits& limits = HttpServer::Limits()) {
    // Limits go in before Start, because SetLimits ignores calls once the server has started.
    server_.SetLimits(limits);
    server_.SetRequestHander(&handler_);
    // Port 0 lets the system choose a free port, so parallel runs do not collide; GetPort then
    // tells which one.
    ASSERT_TRUE(server_.Listen("127.0.0.1", 0));
    ASSERT_NE(server_.GetPort(), 0);
    ASSERT_TRUE(server_.Start());
  }
  // Meant for bytes after which the server closes; on a connection kept alive ReadToClose would
  // sit out its five seconds.
  std::string Exchange(const std::string& bytes) {
    Client client(server_.GetPort());
    EXPECT_TRUE(client.connected());
    client.Send(bytes);
    return client.ReadToClose();
  }
  // Each entry in `headers` must bring its own "\r\n", as the text is spliced in ahead of the
  // Connection line.
  std::string Get(const std::string& target, const std::string& headers = std::string()) {
    return Exchange("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                    "Connection: close\r\n\r\n");
  }

  // Declared before the server so that it is destroyed after it: the server's destructor joins its
  // threads while the handler they call still exists.
  EchoHandler handler_;
  HttpServer server_;
};

TEST_F(WebwellTest, AnswerCarriesTheReasonHeadersAndBodyAsSent) {
  StartServer();
  const std::string answer = Get("/getUinList?p=cb", "X-Probe: seen\r\n");
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 ok");
  EXPECT_NE(answer.find("\r\nContent-Type: text/json; charset=UTF-8\r\n"), std::string::npos);
  // "/getUinList|cb|seen" is 11 + 1 + 2 + 1 + 4 = 19 bytes.
  EXPECT_NE(answer.find("\r\nContent-Length: 19\r\n"), std::string::npos) << answer;
  EXPECT_EQ(BodyOf(answer), "/getUinList|cb|seen");
}

TEST_F(WebwellTest, PathAndParametersArePercentDecodedByName) {
  StartServer();
  struct Case {
    const char* target;
    const char* body;
  };
  // Each row pairs a target with the echoed "path|p|X-Probe"; X-Probe is never sent here, so every
  // body ends in "-".
  const std::vector<Case> cases = {
      {"/a%20b?p=1", "/a b|1|-"},
      {"/plus+stays?p=a+b", "/plus+stays|a b|-"},
      {"/?p=%E4%BD%A0%2b%26", "/|\xE4\xBD\xA0+&|-"},
      {"/?P=upper", "/|-|-"},                      // names are compared exactly
      {"/?q=1&p=&r=2", "/||-"},                    // present and empty
      {"/?p", "/||-"},                             // bare name
      {"/?p=1&p=2", "/|-|-"},                      // repeated: absent
      {"/?p%3d=x", "/|-|-"},                       // an encoded "=" belongs to the name
      {"/?&&p=ok&&", "/|ok|-"},                    // empty parts skipped
      {"http://127.0.0.1:9/abs?p=v", "/abs|v|-"},  // absolute form
  };
  for (const Case& c : cases) {
    const std::string answer = Get(c.target);
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 ok") << c.target;
    EXPECT_EQ(BodyOf(answer), c.body) << c.target;
  }
}

// The handler asks for "x-probe" while the requests spell it otherwise, so this also covers
// matching names without regard to case and the removal of padding around the value.
TEST_F(WebwellTest, RepeatedHeaderCountsAsAbsent) {
  StartServer();
  EXPECT_EQ(BodyOf(Get("/", "X-Probe: one\r\nX-Probe: two\r\n")), "/|-|-");
  EXPECT_EQ(BodyOf(Get("/", "x-PROBE:   padded  \r\n")), "/|-|padded");
}

TEST_F(WebwellTest, MalformedRequestsAreAnsweredByTheServerAndItKeepsServing) {
  HttpServer::Limits limits;
  // The limits are staggered so that each oversized row trips its own check: a target of 2004
  // characters passes 1024 but stays under the header limit of 4096, which gives 414 and not 431.
  limits.maxTarget = 1024;
  limits.maxHeader = 4096;
  limits.maxBody = 1000;
  StartServer(limits);
  struct Case {
    const char* name;
    std::string bytes;
    const char* statusLine;
  };
  // The oversized body is only announced: Content-Length 5000 is over the limit of 1000, so the
  // 413 comes without one body byte being sent.
  const std::vector<Case> cases = {
      {"garbage request line", "GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"bad version", "GET / HTTP/9\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"broken escape in path", "GET /a%zz HTTP/1.1\r\nHost: h\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"escape cut short in query", "GET /?p=%4 HTTP/1.1\r\nHost: h\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"encoded NUL", "GET /?p=a%00b HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"target too long", "GET /?p=" + std::string(2000, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n",
       "HTTP/1.1 414 URI Too Long"},
      {"headers too large",
       "GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(8000, 'b') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"body too large", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5000\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large"},
      {"broken chunk",
       "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"bad header line", "GET / HTTP/1.1\r\nHost h\r\n\r\n", "HTTP/1.1 400 Bad Request"},
  };
  for (const Case& c : cases) {
    const std::string answer = Exchange(c.bytes);
    EXPECT_EQ(StatusLine(answer), c.statusLine) << c.name;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.name;
    EXPECT_EQ(BodyOf(answer), "") << c.name;
  }
  EXPECT_EQ(handler_.requests.load(), 0);
  {
    std::lock_guard<std::mutex> guard(handler_.mutex);
    // One entry for each row, in table order. The server reports a refusal before it writes the
    // answer, so each entry is in place by the time Exchange returns.
    EXPECT_EQ(handler_.badStatuses,
              (std::vector<int>{400, 400, 400, 400, 400, 414, 431, 413, 400, 400}));
  }
  // An ordinary request after all the refusals shows that the server still serves.
  EXPECT_EQ(BodyOf(Get("/still?p=up")), "/still|up|-");
}

// The two failures take different ways to the same 500: "/silent" leaves the builder unsent, and
// "/throw" has it replaced by an empty one.
TEST_F(WebwellTest, HandlerThatSendsNothingOrThrowsGives500AndServingGoesOn) {
  StartServer();
  EXPECT_EQ(StatusLine(Get("/silent")), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(StatusLine(Get("/throw")), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(StatusLine(Get("/fine")), "HTTP/1.1 200 ok");
}

TEST_F(WebwellTest, KeptAliveConnectionServesOneRequestAfterAnother) {
  StartServer();
  Client client(server_.GetPort());
  for (const char* p : {"1", "2", "3"}) {
    client.Send(std::string("GET /k?p=") + p + " HTTP/1.1\r\nHost: h\r\n\r\n");
    // Needs ReadOne: the connection stays open between the requests, so reading to the close would
    // wait for the time-out.
    EXPECT_EQ(BodyOf(client.ReadOne()), std::string("/k|") + p + "|-");
  }
  // HTTP/1.0 without keep-alive closes after its answer.
  EXPECT_EQ(BodyOf(Exchange("GET /old HTTP/1.0\r\n\r\n")), "/old|-|-");
}

TEST_F(WebwellTest, RequestThatNeverEndsIsClosedAfterTheReadTimeOut) {
  HttpServer::Limits limits;
  // The deadline is set once when the read begins, so it covers the whole request and is not
  // renewed by bytes that trickle in.
  limits.readTimeoutMs = 150;
  StartServer(limits);
  Client client(server_.GetPort());
  // The header line is never finished, so the parser has no request to hand over. A time-out maps
  // to status 0, which means closing without an answer.
  client.Send("GET / HTTP/1.1\r\nHost: h\r\nX-Slow: ");
  EXPECT_EQ(client.ReadToClose(), "");  // closed, not answered
  EXPECT_EQ(handler_.requests.load(), 0);
  EXPECT_EQ(StatusLine(Get("/")), "HTTP/1.1 200 ok");
}

// A request the handler refuses, or fails, ends its connection after the answer: whoever
// is refused keeps nothing open on the server. Answers below 400 keep it alive.
TEST_F(WebwellTest, RefusedOrFailedRequestEndsItsConnection) {
  StartServer();
  struct Case {
    const char* target;
    const char* statusLine;
    bool closes;
  };
  // The rows stand on both sides of the boundary at 400; "/silent" covers the 500 the server
  // writes in the handler's place.
  const std::vector<Case> cases = {
      {"/status/403", "HTTP/1.1 403 Given", true},
      {"/status/404", "HTTP/1.1 404 Given", true},
      {"/status/400", "HTTP/1.1 400 Given", true},
      {"/silent", "HTTP/1.1 500 Internal Server Error", true},
      {"/status/503", "HTTP/1.1 503 Given", true},
      {"/status/204", "HTTP/1.1 204 Given", false},
      {"/status/302", "HTTP/1.1 302 Given", false},
  };
  for (const Case& c : cases) {
    Client client(server_.GetPort());
    client.Send(std::string("GET ") + c.target + " HTTP/1.1\r\nHost: h\r\n\r\n");
    const std::string answer = client.ReadOne();
    EXPECT_EQ(StatusLine(answer), c.statusLine) << c.target;
    // The announcement must match the behaviour: the header is checked here, and below the
    // connection itself, by its end or by a second request on it.
    EXPECT_EQ(answer.find("Connection: close") != std::string::npos, c.closes) << c.target;
    if (c.closes) {
      EXPECT_TRUE(client.ClosedByServer()) << c.target;
    } else {
      client.Send("GET /next HTTP/1.1\r\nHost: h\r\n\r\n");
      EXPECT_EQ(BodyOf(client.ReadOne()), "/next|-|-") << c.target;
    }
  }
}

// A full server makes room for a new connection by closing the one idle the longest.
TEST_F(WebwellTest, FullServerClosesTheLongestIdleConnectionForANewOne) {
  HttpServer::Limits limits;
  // Two kept-alive connections fill the server, so a third can enter only if one of them goes.
  limits.maxConnections = 2;
  StartServer(limits);
  Client first(server_.GetPort());
  Client second(server_.GetPort());
  for (Client* c : {&first, &second}) {
    c->Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(StatusLine(c->ReadOne()), "HTTP/1.1 200 ok");
  }
  // The first one is the newer idle one now.
  first.Send("GET /again HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(BodyOf(first.ReadOne()), "/again|-|-");
  // The extra request gave `first` a later phase change than `second`, so `second` has the
  // smallest `since` among the idle ones and is the one evicted.
  EXPECT_EQ(BodyOf(Get("/third")), "/third|-|-");
  EXPECT_TRUE(second.ClosedByServer());
  // The connection that was not chosen must still work after the eviction.
  first.Send("GET /kept HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(BodyOf(first.ReadOne()), "/kept|-|-");
}

// Holds every request in the handler until released; tells when `count` are inside.
class HoldingHandler : public IHttpHander {
 public:
  void HandleRequest(HttpRequest& request, HttpResponse& response) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++inside_;
      changed_.notify_all();
      // Waiting gives up the mutex, so other requests can enter and be counted. Each held request
      // still blocks one server thread.
      changed_.wait(lock, [this] { return released_; });
    }
    response.SetBody(request.GetPath());
    response.SendStatus(200, "ok");
  }
  void HandleBadRequest(int) override {}
  // False when fewer than `count` requests have come in within ten seconds, so a stuck server
  // fails the test.
  bool WaitInside(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return inside_ >= count; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stays set, so requests that arrive after the release pass straight through.
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int inside_ = 0;         // guarded by mutex_
  bool released_ = false;  // guarded by mutex_
};

// Connections whose requests are inside the handler are never closed to make room: with
// all of them there, a new connection is closed at accept, so the limit holds.
TEST(WebwellServerTest, FullServerWithEveryRequestInTheHandlerClosesTheNewConnection) {
  HoldingHandler handler;
  HttpServer server;
  HttpServer::Limits limits;
  limits.maxConnections = 2;
  server.SetLimits(limits);
  // Two threads get stuck in the handler; the third is needed to accept the new connection and
  // turn it away.
  server.SetThreads(3);
  server.SetRequestHander(&handler);
  ASSERT_TRUE(server.Listen("127.0.0.1", 0));
  ASSERT_TRUE(server.Start());
  Client first(server.GetPort());
  Client second(server.GetPort());
  first.Send("GET /first HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  second.Send("GET /second HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  // Until both requests are inside, their connections still count as waiting on their peer, and
  // one could be evicted in favour of the third.
  ASSERT_TRUE(handler.WaitInside(2));
  Client third(server.GetPort());
  third.Send("GET /third HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  // Closed without a byte: the server drops a connection it cannot admit before it reads from it.
  EXPECT_EQ(third.ReadToClose(), "");
  handler.Release();
  // The held requests are answered in full, so the refusal of the third did not disturb them.
  EXPECT_EQ(BodyOf(first.ReadToClose()), "/first");
  EXPECT_EQ(BodyOf(second.ReadToClose()), "/second");
  server.Stop();
}

// Whoever opens as many connections as the server takes, and more, and keeps them
// waiting, keeps no page out: each flood below is followed by a page's request, which is
// served.
TEST_F(WebwellTest, APageIsServedWhileTheServerIsFloodedWithConnections) {
  StartServer();
  // 44 connections beyond the default limit, so the server has to make room within the flood and
  // not just for the page.
  const size_t flood = HttpServer::Limits().maxConnections + 44;
  struct Case {
    const char* name;
    std::string bytes;  // what each flooding connection sends
    bool readsAnswer;   // and whether it reads its answer
  };
  // The rows leave connections in different states: closed after a 403, idle after an answer,
  // stuck in an unfinished first request, and silent from the start. Room comes from the longest
  // idle in the second row and from the longest waiting in the last two.
  const std::vector<Case> cases = {
      {"refused requests", "GET /status/403 HTTP/1.1\r\nHost: h\r\n\r\n", true},
      {"answered requests kept alive", "GET /flood HTTP/1.1\r\nHost: h\r\n\r\n", true},
      {"requests that never end", "GET /slow HTTP/1.1\r\nHost: h\r\nX-Slow: ", false},
      {"nothing sent", "", false},
  };
  for (const Case& c : cases) {
    // Keeps the flooding sockets open until the page has been served. The clients sit behind
    // pointers because a copied Client would close the same descriptor twice.
    std::vector<std::unique_ptr<Client>> flooding;
    for (size_t i = 0; i < flood; ++i) {
      flooding.push_back(std::make_unique<Client>(server_.GetPort()));
      ASSERT_TRUE(flooding.back()->connected()) << c.name;
      flooding.back()->Send(c.bytes);
      if (c.readsAnswer)
        flooding.back()->ReadOne();
    }
    const std::string answer = Get("/page?p=served");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 ok") << c.name;
    EXPECT_EQ(BodyOf(answer), "/page|served|-") << c.name;
  }
}

// With no handler set, the server's own HandleRequest answers, and it sends a 404 without a body.
TEST(WebwellServerTest, WithoutAHandlerEveryPathIsNotFound) {
  HttpServer server;
  ASSERT_TRUE(server.Listen("127.0.0.1", 0));
  ASSERT_TRUE(server.Start());
  Client client(server.GetPort());
  client.Send("GET /anything HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  const std::string answer = client.ReadToClose();
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(BodyOf(answer), "");
}

TEST(WebwellServerTest, ListenAndStartRefuseWhatTheyCannotDo) {
  HttpServer server;
  EXPECT_FALSE(server.Start());  // before Listen
  EXPECT_FALSE(server.Listen("not-an-address", 0));
  // Only a bare address is accepted; the port has its own argument.
  EXPECT_FALSE(server.Listen("127.0.0.1:80", 0));
  ASSERT_TRUE(server.Listen("127.0.0.1", 0));
  EXPECT_FALSE(server.Listen("127.0.0.1", 0));  // already listening

  HttpServer other;
  // The first server is still listening on that port, so the bind fails. The failed acceptor is
  // not kept, which is why GetPort stays 0.
  EXPECT_FALSE(other.Listen("127.0.0.1", server.GetPort()));  // port taken
  EXPECT_EQ(other.GetPort(), 0);

  ASSERT_TRUE(server.Start());
  EXPECT_FALSE(server.Start());
}

// The response's own checks, seen from the handler.
class RefusalHandler : public IHttpHander {
 public:
  void HandleRequest(HttpRequest&, HttpResponse& response) override {
    // Each row breaks one rule: a blank in the name, an empty name, line breaks in the value, and
    // the three fields the server writes itself, one of them in lower case.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"Bad Name", "v"},           {"", "v"},
        {"X-A", "a\r\nInjected: 1"}, {"X-A", "a\nb"},
        {"Content-Length", "3"},     {"transfer-encoding", "chunked"},
        {"Connection", "close"}};
    for (const auto& header : refused)
      results.push_back(response.SetHeader(header.first, header.second));
    // 99 is just below the accepted range of 100 to 999. Neither refused call seals the response,
    // so the headers after them are still taken.
    results.push_back(response.SendStatus(99, "low"));
    results.push_back(response.SendStatus(200, "ok\r\nX: 1"));
    results.push_back(response.SetHeader("X-Kept", "first"));
    results.push_back(response.SetHeader("x-kept", "second"));  // replaces
    // The first status accepted seals the response; the three calls after it must all fail.
    results.push_back(response.SendStatus(201, "made"));
    results.push_back(response.SendStatus(200, "again"));
    results.push_back(response.SetBody("late"));
    results.push_back(response.SetHeader("X-Late", "1"));
  }
  void HandleBadRequest(int) override {}
  // Has no lock: the handler's thread fills it, and the test reads it only after Stop.
  std::vector<bool> results;
};

TEST(WebwellServerTest, ResponseRefusesUnsafeHeadersAndChangesAfterSending) {
  RefusalHandler handler;
  HttpServer server;
  server.SetRequestHander(&handler);
  ASSERT_TRUE(server.Listen("127.0.0.1", 0));
  ASSERT_TRUE(server.Start());
  Client client(server.GetPort());
  client.Send("GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  const std::string answer = client.ReadToClose();
  // Joins the server threads, so the results can be read below without a race.
  server.Stop();
  // Fifteen results in call order: seven headers and two statuses refused, two headers and the 201
  // accepted, then three late calls refused.
  EXPECT_EQ(handler.results,
            (std::vector<bool>{false, false, false, false, false, false, false, false, false, true,
                               true, true, false, false, false}));
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 201 made");
  EXPECT_NE(answer.find("X-Kept: second\r\n"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("Injected"), std::string::npos);
  EXPECT_EQ(answer.find("X-Late"), std::string::npos);
  EXPECT_EQ(BodyOf(answer), "");
}

// Holds each request until `expected` requests are inside the handler at once.
class GatheringHandler : public IHttpHander {
 public:
  explicit GatheringHandler(int expected) : expected_(expected) {}
  void HandleRequest(HttpRequest& request, HttpResponse& response) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++inside_;
      served_.push_back(request.GetPath());
      cv_.notify_all();
      // Waits up to five seconds with the mutex given up, so others can arrive. Once gathered_ is
      // true, later requests skip the wait through the short circuit and cannot set it back to
      // false.
      gathered_ = gathered_ || cv_.wait_for(lock, std::chrono::seconds(5),
                                            [this] { return inside_ >= expected_; });
    }
    response.SetBody(request.GetPath());
    response.SendStatus(200, "ok");
  }
  void HandleBadRequest(int) override {}
  bool gathered() {
    std::lock_guard<std::mutex> guard(mutex_);
    return gathered_;
  }
  size_t served() {
    std::lock_guard<std::mutex> guard(mutex_);
    return served_.size();
  }

 private:
  const int expected_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int inside_ = 0;                   // guarded by mutex_
  bool gathered_ = false;            // guarded by mutex_
  std::vector<std::string> served_;  // guarded by mutex_
};

TEST(WebwellServerTest, RequestsRunOnServerThreadsAtTheSameTime) {
  // The number to gather equals the number of server threads set below; a larger one could not be
  // inside at the same time, since a waiting request occupies its thread.
  GatheringHandler handler(3);
  HttpServer server;
  server.SetThreads(3);
  server.SetRequestHander(&handler);
  ASSERT_TRUE(server.Listen("127.0.0.1", 0));
  ASSERT_TRUE(server.Start());
  std::vector<std::thread> clients;
  std::vector<std::string> bodies(6);
  for (size_t i = 0; i < bodies.size(); ++i) {
    // `i` is captured by value because the loop moves on while the thread runs. Each thread writes
    // only its own element of `bodies`, so no lock is needed.
    clients.emplace_back([&, i] {
      Client client(server.GetPort());
      client.Send("GET /r" + std::to_string(i) +
                  " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
      bodies[i] = BodyOf(client.ReadToClose());
    });
  }
  for (auto& t : clients)
    t.join();
  server.Stop();
  EXPECT_TRUE(handler.gathered());
  EXPECT_EQ(handler.served(), bodies.size());
  // Each client must get the answer to its own path, so answers were not mixed up between
  // connections.
  for (size_t i = 0; i < bodies.size(); ++i)
    EXPECT_EQ(bodies[i], "/r" + std::to_string(i));
}

TEST(WebwellServerTest, StopClosesOpenConnectionsAndNoHandlerRunsAfterIt) {
  EchoHandler handler;
  // Held by pointer so that the test can destroy the server while the handler and the client are
  // still there.
  auto server = std::make_unique<HttpServer>();
  server->SetRequestHander(&handler);
  ASSERT_TRUE(server->Listen("127.0.0.1", 0));
  // Copied out because the hammer thread must not touch the server object while it is being
  // stopped.
  const unsigned short port = server->GetPort();
  ASSERT_TRUE(server->Start());
  Client idle(port);
  idle.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(StatusLine(idle.ReadOne()), "HTTP/1.1 200 ok");
  // Requests in flight while the server stops.
  std::atomic<bool> go{true};
  std::thread hammer([&] {
    // Goes on through and after the stop: connecting then fails, Send and ReadToClose return at
    // once, and the loop runs until `go` is cleared.
    while (go.load()) {
      Client c(port);
      c.Send("GET /h HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
      c.ReadToClose();
    }
  });
  // The idle client's request is one of the five, so at least four from the hammer have reached
  // the handler before the stop.
  while (handler.requests.load() < 5)
    std::this_thread::yield();
  server->Stop();
  // Taken once Stop has joined the threads, so a later change could only come from a handler run
  // after the stop.
  const int after = handler.requests.load();
  // The idle connection has no answer outstanding, so it yields nothing but its end.
  EXPECT_EQ(idle.ReadToClose(), "");
  go = false;
  hammer.join();
  // The destructor calls Stop a second time, which returns at once because the server is already
  // stopped.
  server.reset();
  EXPECT_EQ(handler.requests.load(), after);
}

}  // namespace
