// The host's HTTP service against loopback servers: requests and answers, transport
// errors, the callback's ownership rules (release or resend from inside), stop.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/http/HttpService.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "platform/testkit/HostFixture.h"
#include "platform/win32/control/Win32Control.h"

namespace {

using namespace std::chrono_literals;
using kelhost::HttpService;
using kelstub::HttpScriptedAnswer;
using kelstub::LoopbackHttpServer;

// What one callback object saw, kept beyond the callback's life.
struct Outcome {
  // Guards the fields below, which the service's thread writes while the test thread waits. After
  // WaitDeleted succeeds a test may read them without the lock if the callback is gone for good.
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  int deletions = 0;
  // The -1 here, like that of state and contentLength, means nothing was reported yet; 0 would
  // look like a success.
  int error = -1;
  int state = -1;
  bool hadResponse = false;
  int status = 0;
  int64_t contentLength = -1;
  std::string headers;
  std::string body;
  bool bodyTerminated = false;
  void* context = nullptr;
  IKelHttpRequest* request = nullptr;
  std::thread::id thread;

  // Waits for the deletion and not for the call, because a callback may be called several times
  // but is deleted once, after its last call. The predicate is tested before sleeping, so a
  // deletion that already happened returns at once. Gives false when the time runs out.
  bool WaitDeleted(std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return deletions > 0; });
  }
};

// Copies what the service reports into a shared Outcome, since the callback is deleted by the
// service and a test can't look at it afterwards. Tests create it with new, hand it to Send and
// leave the deletion to the service, even when Send refuses.
class TestCallback : public IKelHttpCallback {
 public:
  using Hook = std::function<void(TestCallback* self, KelHttpResult* result)>;
  // The hook is optional; it runs inside OnResponse and gets the callback itself, so that a test
  // can send the same object again.
  explicit TestCallback(std::shared_ptr<Outcome> outcome, Hook hook = nullptr)
      : outcome_(std::move(outcome)), hook_(std::move(hook)) {}

  // Records the result first, then runs the hook, then counts the call. The count therefore covers
  // only calls whose hook has returned.
  bool OnResponse(KelHttpResult* r) override {
    {
      std::lock_guard<std::mutex> lock(outcome_->mutex);
      Outcome& o = *outcome_;
      o.error = r->error;
      o.state = r->state;
      o.context = r->context;
      o.request = r->request;
      o.thread = std::this_thread::get_id();
      o.hadResponse = r->response != nullptr;
      if (r->response) {
        o.status = r->response->GetStatusCode();
        o.contentLength = r->response->GetContentLength();
        char buffer[4096] = {};
        size_t n = r->response->GetHeaders(buffer, sizeof buffer);
        o.headers.assign(buffer, n);
        // Copied by length, not up to the first zero, so that bodies with zero bytes inside arrive
        // whole.
        o.body.assign(r->body, static_cast<size_t>(o.contentLength));
        // Reads one byte past the content: the service has to keep a terminating zero there that
        // contentLength does not count. For a body of 8 bytes this is index 8.
        o.bodyTerminated = r->body[o.contentLength] == '\0';
      }
    }
    // Runs with the mutex free. It is not recursive, so a hook that led back to this Outcome on
    // the same thread, for example through the destructor, would otherwise deadlock.
    if (hook_)
      hook_(this, r);
    std::lock_guard<std::mutex> lock(outcome_->mutex);
    outcome_->calls++;
    outcome_->changed.notify_all();
    return true;
  }

  // The lock is given back at the end of this body, before the outcome_ member goes away, so the
  // mutex is still alive even if this is the last reference to the Outcome.
  ~TestCallback() override {
    std::lock_guard<std::mutex> lock(outcome_->mutex);
    outcome_->deletions++;
    outcome_->changed.notify_all();
  }

 private:
  std::shared_ptr<Outcome> outcome_;
  Hook hook_;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening.
class RefusingPort {
 public:
  // Lets the system choose a free port by binding to port 0. Keeping the socket open without
  // listen holds the number, so no other server can take it and accept the connection after all.
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    // Only getsockname tells which port the system chose. If either call fails port_ stays 0,
    // which the test checks before using it.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { close(fd_); }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Accepts one connection on 127.0.0.1, keeps the raw request head (the loopback
// server's parser drops header lines without a value) and answers 200 without a body.
class RawHeadListener {
 public:
  // Binds and listens before the thread starts, so a client may connect as soon as the constructor
  // returns; the connection waits in the backlog until accept takes it. If the setup fails, port_
  // stays 0 and no thread exists.
  RawHeadListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0 || listen(fd_, 1) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      // Blocks until a client connects or the destructor shuts the socket down, in which case the
      // negative result ends the thread.
      const int peer = accept(fd_, nullptr, nullptr);
      if (peer < 0)
        return;
      std::string head;
      char buffer[1024];
      // One recv may bring only part of the head, and the blank line may be split between two of
      // them. Searching the whole text collected so far finds it anyway. A closed connection or an
      // error ends the loop with what there is.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0)
          break;
        head.append(buffer, static_cast<size_t>(n));
      }
      {
        // Kept before the answer goes out: the client reads it as soon as it has one.
        std::lock_guard<std::mutex> lock(mutex_);
        head_ = head;
      }
      const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      // The minus 1 leaves out the literal's terminating zero. MSG_NOSIGNAL turns a connection the
      // client already closed into a plain error; without it SIGPIPE could end the test process.
      send(peer, answer, sizeof answer - 1, MSG_NOSIGNAL);
      close(peer);
    });
  }
  ~RawHeadListener() {
    // On Linux this wakes an accept that is still waiting, so the join can't hang when no client
    // ever came. The descriptor is closed only after the join, because until then the thread may
    // still use it.
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable())
      thread_.join();
    close(fd_);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The request head, once the answer went out.
  std::string Head() {
    std::lock_guard<std::mutex> lock(mutex_);
    return head_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string head_;
};

// Runs a service of its own, without the host. Members are destroyed in reverse order, so the
// service goes away before the server its requests talk to.
class HttpServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.IsListening());
    // Set before Start, so that the service's thread begins with this value; some tests change it
    // later for the requests they send.
    service_.SetTimeoutMs(10000);
    service_.Start();
  }

  // Sends a fresh request and answers its outcome (the callback deleted by then).
  std::shared_ptr<Outcome> SendAndWait(IKelHttpRequest* request,
                                       const std::string& url,
                                       int method,
                                       void* context = nullptr) {
    // The request stays with the caller, who may send it again or has to release it. A refused
    // Send deletes the callback too, so the wait then ends at once instead of using up its ten
    // seconds.
    auto outcome = std::make_shared<Outcome>();
    EXPECT_TRUE(request->Send(url.c_str(), method, new TestCallback(outcome), context));
    EXPECT_TRUE(outcome->WaitDeleted());
    return outcome;
  }

  LoopbackHttpServer server_;
  HttpService service_;
};

// One row of the method test. The body set on the request and the body the server should see are
// separate fields, so a row can state a method that does not pass its body on; in the present rows
// they are equal.
struct MethodCase {
  int method;
  const char* wire;
  std::string requestBody;  // set on the request
  std::string sentBody;     // what the server must receive
  std::string answerBody;   // may hold zero bytes
};

// GoogleTest finds this overload by argument lookup and uses it to show a failing parameter by its
// method name instead of dumping the struct's bytes.
void PrintTo(const MethodCase& c, std::ostream* os) {
  *os << c.wire;
}

class HttpServiceMethodTest : public HttpServiceTest,
                              public ::testing::WithParamInterface<MethodCase> {};

TEST_P(HttpServiceMethodTest, RequestReachesServerAndAnswerComesBackOnce) {
  const MethodCase& c = GetParam();
  HttpScriptedAnswer answer;
  answer.status = 201;
  answer.body = c.answerBody;
  answer.contentType = "application/octet-stream";
  answer.headers = {{"X-Answer", "42"}};
  // The answer is registered under the path alone; the query string sent below does not take part
  // in the match.
  server_.Answer(c.wire, "/items", answer);

  IKelHttpRequest* request = service_.CreateRequest();
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(request->AddHeader("X-Test: yes", kHttpHeaderFlag));
  EXPECT_TRUE(request->SetContentType("text/json"));
  EXPECT_TRUE(request->SetBody(c.requestBody.data(), c.requestBody.size()));
  // Only its address matters: the service must hand the same pointer back without touching what it
  // points to.
  int context = 0;
  auto outcome = SendAndWait(request, server_.Url("/items?id=7"), c.method, &context);

  ASSERT_EQ(server_.RequestCount(), 1u);
  kelstub::HttpRecordedRequest seen = server_.Requests()[0];
  EXPECT_EQ(seen.method, c.wire);
  EXPECT_EQ(seen.path, "/items");
  EXPECT_EQ(seen.query, "id=7");
  EXPECT_EQ(seen.Header("X-Test"), "yes");
  EXPECT_EQ(seen.body, c.sentBody);
  // libcurl adds "Expect: 100-continue" to some uploads by itself and then waits for the server's
  // go-ahead, so its absence has to be checked.
  EXPECT_FALSE(seen.HasHeader("Expect"));

  EXPECT_EQ(outcome->calls, 1);
  EXPECT_EQ(outcome->deletions, 1);
  EXPECT_EQ(outcome->error, 0);
  EXPECT_EQ(outcome->state, kHttpStateCompleted);
  EXPECT_EQ(outcome->context, &context);
  EXPECT_EQ(outcome->request, request);
  ASSERT_TRUE(outcome->hadResponse);
  EXPECT_EQ(outcome->status, 201);
  EXPECT_EQ(outcome->contentLength, static_cast<int64_t>(c.answerBody.size()));
  EXPECT_EQ(outcome->body, c.answerBody);
  EXPECT_TRUE(outcome->bodyTerminated);
  // The header text consists of lines that each end in CRLF and starts after the status line, so
  // the second check finds no "HTTP/" in it.
  EXPECT_NE(outcome->headers.find("X-Answer: 42\r\n"), std::string::npos);
  EXPECT_EQ(outcome->headers.find("HTTP/"), std::string::npos);
  // The callback runs on the service's completion thread and not on the thread that called Send,
  // so callbacks have to lock whatever they share with the sender.
  EXPECT_EQ(outcome->thread, service_.CompletionThreadId());
  EXPECT_NE(outcome->thread, std::this_thread::get_id());

  std::vector<kelhost::HttpLogEntry> log = service_.RequestLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, c.method);
  EXPECT_EQ(log[0].completions, 1);
  EXPECT_EQ(log[0].status, 201);
  // This is the size of the request's body, not of the answer's.
  EXPECT_EQ(log[0].bodySize, c.requestBody.size());
  service_.ReleaseRequest(request);
}

// The POST answer is built with an explicit length of 8, three letters, a zero, three letters, a
// zero; made from the bare literal it would end after "bin". The PUT row covers an empty answer,
// whose length must be 0 and whose body must still be terminated.
INSTANTIATE_TEST_SUITE_P(Methods,
                         HttpServiceMethodTest,
                         ::testing::Values(MethodCase{kHttpGet, "GET", "", "", "plain answer"},
                                           MethodCase{kHttpPost, "POST", "{\"a\":1}", "{\"a\":1}",
                                                      std::string("bin\0ary\0", 8)},
                                           MethodCase{kHttpPut, "PUT", "<x/>", "<x/>", ""},
                                           MethodCase{kHttpDelete, "DELETE", "", "", "gone"}),
                         [](const ::testing::TestParamInfo<MethodCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and needs them to differ, which the method names satisfy.
                           return info.param.wire;
                         });

TEST_F(HttpServiceTest, ContentTypeAndHeaderLinesAreSentAsGiven) {
  server_.Answer("/h", HttpScriptedAnswer{});
  IKelHttpRequest* request = service_.CreateRequest();
  // One call may carry several header lines separated by CRLF; each has to reach the server as a
  // header of its own.
  EXPECT_TRUE(request->AddHeader("X-One: 1\r\nX-Two: two words", kHttpHeaderFlag));
  EXPECT_TRUE(request->SetContentType("text/xml;charset=utf-8"));
  std::string body = "<a/>";
  request->SetBody(body.data(), body.size());
  SendAndWait(request, server_.Url("/h"), kHttpPost);
  ASSERT_EQ(server_.RequestCount(), 1u);
  auto seen = server_.Requests()[0];
  EXPECT_EQ(seen.Header("X-One"), "1");
  EXPECT_EQ(seen.Header("X-Two"), "two words");
  EXPECT_EQ(seen.Header("Content-Type"), "text/xml;charset=utf-8");
  service_.ReleaseRequest(request);
}

TEST_F(HttpServiceTest, HeaderLineWithoutValueGoesOutEmpty) {
  RawHeadListener listener;
  IKelHttpRequest* request = service_.CreateRequest();
  // libcurl reads a line that ends at the colon as an order to leave that header out, so the
  // service can't just pass such a line on. The blank value is treated like the empty one, and the
  // tight line must not gain a space.
  EXPECT_TRUE(request->AddHeader("X-Empty:", kHttpHeaderFlag));
  EXPECT_TRUE(request->AddHeader("X-Blank: ", kHttpHeaderFlag));
  EXPECT_TRUE(request->AddHeader("X-Tight:v", kHttpHeaderFlag));
  auto outcome = SendAndWait(request, listener.Url("/e"), kHttpGet);
  EXPECT_EQ(outcome->status, 200);
  const std::string head = listener.Head();
  // Searching with the CRLF on both sides proves that nothing follows the colon, not even a space.
  EXPECT_NE(head.find("\r\nX-Empty:\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Blank:\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Tight:v\r\n"), std::string::npos) << head;
  service_.ReleaseRequest(request);
}

TEST_F(HttpServiceTest, PostWithoutContentTypeSendsNoneOfItsOwn) {
  server_.Answer("/p", HttpScriptedAnswer{});
  IKelHttpRequest* request = service_.CreateRequest();
  // Given a POST body and no type, libcurl would add the form type
  // "application/x-www-form-urlencoded" itself; the service has to suppress that.
  request->SetBody("x=1", 3);
  SendAndWait(request, server_.Url("/p"), kHttpPost);
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_FALSE(server_.Requests()[0].HasHeader("Content-Type"));
  service_.ReleaseRequest(request);
}

TEST_F(HttpServiceTest, MalformedHeaderLinesAreRefusedAndNeverSent) {
  // Each entry breaks one rule: no colon, an empty name, a bare carriage return in the value, a
  // space in the name, a control character in the value.
  const std::vector<const char*> bad = {"NoColonHere", ": no name", "X-Split: a\rInjected: b",
                                        "Bad Name: x", "X-Nul: a\x01"};
  server_.Answer("/h", HttpScriptedAnswer{});
  IKelHttpRequest* request = service_.CreateRequest();
  for (const char* line : bad)
    EXPECT_FALSE(request->AddHeader(line, kHttpHeaderFlag)) << line;
  EXPECT_FALSE(request->AddHeader(nullptr, kHttpHeaderFlag));
  // A block of lines is taken whole or not at all: the first line is valid but goes down with the
  // second, as the check for X-Good confirms.
  EXPECT_FALSE(request->AddHeader("X-Good: 1\r\nbroken", kHttpHeaderFlag));
  EXPECT_FALSE(request->SetContentType("text/plain\r\nInjected: yes"));
  // The request stays usable after the refusals and is sent without the refused lines.
  SendAndWait(request, server_.Url("/h"), kHttpGet);
  ASSERT_EQ(server_.RequestCount(), 1u);
  auto seen = server_.Requests()[0];
  EXPECT_FALSE(seen.HasHeader("Injected"));
  EXPECT_FALSE(seen.HasHeader("X-Good"));
  // The log also has no header at all, so the refused content type left nothing behind either.
  EXPECT_TRUE(service_.RequestLog()[0].headers.empty());
  service_.ReleaseRequest(request);
}

TEST_F(HttpServiceTest, GetHeadersCutsToTheBufferAndTerminates) {
  HttpScriptedAnswer answer;
  answer.headers = {{"X-Long", std::string(100, 'v')}};
  server_.Answer("/cut", answer);
  IKelHttpRequest* request = service_.CreateRequest();
  // The sizes start at 99, a value neither GetHeaders call can give here, so a hook that did not
  // run would show.
  struct Cut {
    size_t copied = 99;
    char buffer[8];
    size_t zeroSize = 99;
  };
  // Shared with the hook, so the buffer lives as long as either side needs it.
  auto cut = std::make_shared<Cut>();
  auto outcome = std::make_shared<Outcome>();
  request->Send(server_.Url("/cut").c_str(), kHttpGet,
                new TestCallback(outcome,
                                 [cut](TestCallback*, KelHttpResult* r) {
                                   // Filled with letters first, so the zero found at index 7 must
                                   // have been written by GetHeaders.
                                   std::memset(cut->buffer, 'z', sizeof cut->buffer);
                                   cut->copied = r->response->GetHeaders(cut->buffer, 8);
                                   // With size 0 there is no room even for a terminator. Had this
                                   // call written one at index 0, the strlen check below would
                                   // give 0 instead of 7.
                                   cut->zeroSize = r->response->GetHeaders(cut->buffer, 0);
                                 }),
                nullptr);
  ASSERT_TRUE(outcome->WaitDeleted());
  EXPECT_EQ(cut->copied, 7u);
  EXPECT_EQ(cut->buffer[7], '\0');
  EXPECT_EQ(std::strlen(cut->buffer), 7u);
  EXPECT_EQ(cut->zeroSize, 0u);
  service_.ReleaseRequest(request);
}

TEST_F(HttpServiceTest, ErrorStatusIsAnAnswerNotATransportError) {
  HttpScriptedAnswer answer;
  answer.status = 404;
  answer.body = "missing";
  server_.Answer("/gone", answer);
  IKelHttpRequest* request = service_.CreateRequest();
  auto outcome = SendAndWait(request, server_.Url("/gone"), kHttpGet);
  // The error field speaks only of the transport; a complete HTTP answer leaves it 0 whatever its
  // status, so callers have to look at both.
  EXPECT_EQ(outcome->error, 0);
  EXPECT_TRUE(outcome->hadResponse);
  EXPECT_EQ(outcome->status, 404);
  EXPECT_EQ(outcome->body, "missing");
  service_.ReleaseRequest(request);
}

TEST_F(HttpServiceTest, BodyCompressedForARequestThatAcceptsGzipArrivesDecoded) {
  // The stand-in server compresses whenever the request accepts gzip.
  HttpScriptedAnswer answer;
  answer.body = "<body>" + std::string(4000, 'z') + "</body>";
  answer.contentType = "text/xml";
  server_.Answer("/z", answer);
  struct Case {
    const char* header;  // null: none
    std::string expected;
  };
  // Both rows expect the same plain text, so a callback can't tell from the body whether the
  // answer was compressed on the way.
  const std::vector<Case> cases = {
      {"Accept-Encoding: gzip", answer.body},
      {nullptr, answer.body},
  };
  for (const Case& c : cases) {
    IKelHttpRequest* request = service_.CreateRequest();
    if (c.header)
      request->AddHeader(c.header, kHttpHeaderFlag);
    auto outcome = SendAndWait(request, server_.Url("/z"), kHttpGet);
    EXPECT_EQ(outcome->error, 0);
    EXPECT_EQ(outcome->body, c.expected) << (c.header ? c.header : "none");
    service_.ReleaseRequest(request);
  }
  // The first request did ask for gzip on the wire; without this check a service that dropped the
  // header would pass as well.
  EXPECT_EQ(server_.Requests()[0].Header("Accept-Encoding"), "gzip");
}

TEST_F(HttpServiceTest, RefusedConnectionGivesTransportErrorAndNoResponse) {
  RefusingPort refusing;
  // Port 0 would mean that the helper failed to bind, and the refusal would then prove nothing.
  ASSERT_NE(refusing.port(), 0);
  IKelHttpRequest* request = service_.CreateRequest();
  auto outcome = SendAndWait(request, refusing.Url("/x"), kHttpGet);
  EXPECT_EQ(outcome->calls, 1);
  // Transport errors are reported as libcurl's own result codes.
  EXPECT_EQ(outcome->error, CURLE_COULDNT_CONNECT);
  EXPECT_FALSE(outcome->hadResponse);
  // The state says that the request is over, not that it succeeded; it is the same as after a good
  // answer.
  EXPECT_EQ(outcome->state, kHttpStateCompleted);
  EXPECT_EQ(service_.RequestLog()[0].completions, 1);
  service_.ReleaseRequest(request);
}

TEST_F(HttpServiceTest, SlowAnswerPastTheTimeOutGivesTransportError) {
  HttpScriptedAnswer answer;
  // A held answer is kept back by the server until ReleaseHeld, so only the time-out can end this
  // request.
  answer.hold = true;
  server_.Answer("/slow", answer);
  // The service is already running, so a new limit has to take effect for requests sent after it.
  service_.SetTimeoutMs(200);
  IKelHttpRequest* request = service_.CreateRequest();
  auto outcome = SendAndWait(request, server_.Url("/slow"), kHttpGet);
  EXPECT_EQ(outcome->calls, 1);
  EXPECT_EQ(outcome->error, CURLE_OPERATION_TIMEDOUT);
  EXPECT_FALSE(outcome->hadResponse);
  server_.ReleaseHeld();
  service_.ReleaseRequest(request);
}

TEST_F(HttpServiceTest, OtherSchemesAndRedirectsAreNotFollowed) {
  HttpScriptedAnswer redirect;
  redirect.status = 302;
  redirect.headers = {{"Location", "/target"}};
  server_.Answer("/from", redirect);
  server_.Answer("/target", HttpScriptedAnswer{});
  IKelHttpRequest* request = service_.CreateRequest();
  auto outcome = SendAndWait(request, server_.Url("/from"), kHttpGet);
  EXPECT_EQ(outcome->status, 302);
  // A count of 1 shows that the target was not fetched; the caller gets the 302 itself and has to
  // decide what to do.
  EXPECT_EQ(server_.RequestCount(), 1u);

  // libcurl could be able to read local files, so the service has to limit the schemes. Send
  // accepts the URL, and the refusal comes through the callback as a transport error. The same
  // request object is used again without a Reset.
  outcome = SendAndWait(request, "file:///etc/hostname", kHttpGet);
  EXPECT_EQ(outcome->error, CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_FALSE(outcome->hadResponse);
  service_.ReleaseRequest(request);
}

TEST_F(HttpServiceTest, ReleaseInsideTheCallbackFreesTheRequestAfterwards) {
  server_.Answer("/r", HttpScriptedAnswer{});
  IKelHttpRequest* request = service_.CreateRequest();
  ASSERT_EQ(service_.LiveRequestCount(), 1u);
  auto outcome = std::make_shared<Outcome>();
  // Captured by reference and written on the service's thread; this works because the test waits
  // for the deletion before it reads the value or leaves the scope.
  size_t liveDuringCallback = 0;
  ASSERT_TRUE(request->Send(server_.Url("/r").c_str(), kHttpGet,
                            new TestCallback(outcome,
                                             [&](TestCallback*, KelHttpResult* r) {
                                               // Called while the service is still working on this
                                               // request, so it may only note the release; freeing
                                               // it here would pull the request away under the
                                               // running completion.
                                               service_.ReleaseRequest(r->request);
                                               liveDuringCallback = service_.LiveRequestCount();
                                             }),
                            nullptr));
  ASSERT_TRUE(outcome->WaitDeleted());
  EXPECT_EQ(liveDuringCallback, 1u);           // still there while the callback runs
  EXPECT_EQ(service_.LiveRequestCount(), 0u);  // freed before the callback is deleted
  EXPECT_EQ(outcome->calls, 1);
}

TEST_F(HttpServiceTest, ResetAndResendInsideTheCallbackRunsAfterItReturns) {
  server_.Answer("/first", HttpScriptedAnswer{});
  HttpScriptedAnswer second;
  second.body = "second";
  server_.Answer("/second", second);

  std::mutex orderMutex;
  std::vector<std::string> order;
  // Called from the completion thread, while the vector belongs to the test's thread; hence the
  // lock.
  auto note = [&](const std::string& what) {
    std::lock_guard<std::mutex> lock(orderMutex);
    order.push_back(what);
  };
  auto secondOutcome = std::make_shared<Outcome>();
  auto firstOutcome = std::make_shared<Outcome>();
  std::string url2 = server_.Url("/second");
  bool resent = false;

  IKelHttpRequest* request = service_.CreateRequest();
  request->AddHeader("X-Round: 1", kHttpHeaderFlag);
  std::string body = "one";
  request->SetBody(body.data(), body.size());
  ASSERT_TRUE(request->Send(
      server_.Url("/first").c_str(), kHttpPost,
      new TestCallback(firstOutcome,
                       [&](TestCallback*, KelHttpResult* r) {
                         note("first in");
                         // Drops the header and the body of the first round. Without it "X-Round:
                         // 1" and the body "one" would still be attached to the second request.
                         r->request->Reset();
                         r->request->AddHeader("X-Round: 2", kHttpHeaderFlag);
                         // A request counts as free again once its callback runs, so this Send is
                         // accepted, whereas one made while the answer is still pending is
                         // refused.
                         resent = r->request->Send(
                             url2.c_str(), kHttpGet,
                             new TestCallback(
                                 secondOutcome,
                                 [&](TestCallback*, KelHttpResult*) { note("second in"); }),
                             nullptr);
                         note("first out");
                       }),
      nullptr));
  // Waiting for the second callback is enough: the first one must have been deleted by then, as
  // checked below.
  ASSERT_TRUE(secondOutcome->WaitDeleted());
  EXPECT_TRUE(resent);
  // One completion thread: the second callback could only come first by being
  // called from inside the Send.
  EXPECT_EQ(order, (std::vector<std::string>{"first in", "first out", "second in"}));
  EXPECT_EQ(firstOutcome->deletions, 1);
  EXPECT_EQ(secondOutcome->calls, 1);
  EXPECT_EQ(secondOutcome->body, "second");

  ASSERT_EQ(server_.RequestCount(), 2u);
  // GET, the new header value and an empty body together show that nothing of the first round was
  // carried over.
  auto again = server_.Requests()[1];
  EXPECT_EQ(again.method, "GET");
  EXPECT_EQ(again.Header("X-Round"), "2");
  EXPECT_TRUE(again.body.empty());
  // The log has an entry for each Send, not for each request object, so each of the two entries
  // counts one completion.
  for (const auto& entry : service_.RequestLog())
    EXPECT_EQ(entry.completions, 1);
  service_.ReleaseRequest(request);
}

TEST_F(HttpServiceTest, CallbackSentAgainFromItsOwnResponseIsDeletedOnce) {
  server_.Answer("/again", HttpScriptedAnswer{});
  std::string url = server_.Url("/again");
  auto outcome = std::make_shared<Outcome>();
  IKelHttpRequest* request = service_.CreateRequest();
  int rounds = 0;
  ASSERT_TRUE(request->Send(url.c_str(), kHttpGet,
                            new TestCallback(outcome,
                                             [&](TestCallback* self, KelHttpResult* r) {
                                               // The counter reaches 1, 2 and 3 in the three calls,
                                               // and the first two send the callback again. The
                                               // service must notice that the object is in use once
                                               // more and delete it only after the third call, when
                                               // it was not sent again.
                                               if (++rounds < 3)
                                                 r->request->Send(url.c_str(), kHttpGet, self,
                                                                  nullptr);
                                             }),
                            nullptr));
  ASSERT_TRUE(outcome->WaitDeleted());
  EXPECT_EQ(outcome->calls, 3);
  EXPECT_EQ(outcome->deletions, 1);
  EXPECT_EQ(server_.RequestCount(), 3u);
  service_.ReleaseRequest(request);
}

TEST_F(HttpServiceTest, RefusedSendDeletesTheCallbackWithoutCallingIt) {
  HttpScriptedAnswer held;
  held.hold = true;
  server_.Answer("/held", held);
  IKelHttpRequest* request = service_.CreateRequest();
  // Kept on its way by the held answer, so that a second Send on the same object can be refused.
  IKelHttpRequest* pending = service_.CreateRequest();
  auto first = std::make_shared<Outcome>();
  ASSERT_TRUE(
      pending->Send(server_.Url("/held").c_str(), kHttpGet, new TestCallback(first), nullptr));

  struct RefusedCase {
    const char* what;
    IKelHttpRequest* request;
    const char* url;
    int method;
  };
  std::string url = server_.Url("/x");
  const std::vector<RefusedCase> cases = {
      {"unknown method", request, url.c_str(), 3},
      {"no url", request, nullptr, kHttpGet},
      {"empty url", request, "", kHttpGet},
      {"already on its way", pending, url.c_str(), kHttpGet},
  };
  for (const auto& c : cases) {
    auto outcome = std::make_shared<Outcome>();
    EXPECT_FALSE(c.request->Send(c.url, c.method, new TestCallback(outcome), nullptr)) << c.what;
    // Read right after Send without waiting: a refusal deletes the callback before Send returns.
    EXPECT_EQ(outcome->deletions, 1) << c.what;
    EXPECT_EQ(outcome->calls, 0) << c.what;
  }
  server_.ReleaseHeld();
  ASSERT_TRUE(first->WaitDeleted());
  // The refused Send on the pending request did not disturb the one already running, which
  // completes once as usual.
  EXPECT_EQ(first->calls, 1);
  // Refusals leave the requests to the caller, as they were: both still live and
  // sendable.
  EXPECT_EQ(service_.LiveRequestCount(), 2u);
  server_.Answer("/x", HttpScriptedAnswer{});
  // Uses the request that was refused three times, to show that it still works.
  EXPECT_EQ(SendAndWait(request, url, kHttpGet)->status, 200);
  service_.ReleaseRequest(request);
  service_.ReleaseRequest(pending);
  EXPECT_EQ(service_.LiveRequestCount(), 0u);
}

TEST_F(HttpServiceTest, RequestLogMasksThePasswordOfAUrl) {
  server_.Answer("/who", HttpScriptedAnswer{});
  const std::string hostPort = "127.0.0.1:" + std::to_string(server_.Port());
  struct Case {
    std::string sent;
    std::string logged;
  };
  // The mask runs from the first colon of the user part to the last @ before the path: in
  // "user:p@ss:w@" it replaces "p@ss:w". An empty user name keeps its colon, and a user without a
  // password stays as it is. A colon and an @ in the query or the path are no credentials and
  // remain.
  const std::vector<Case> cases = {
      {"http://user:s3cret@" + hostPort + "/who", "http://user:***@" + hostPort + "/who"},
      {"http://user:p@ss:w@" + hostPort + "/who?q=1", "http://user:***@" + hostPort + "/who?q=1"},
      {"http://:s3cret@" + hostPort + "/who", "http://:***@" + hostPort + "/who"},
      {"http://user@" + hostPort + "/who", "http://user@" + hostPort + "/who"},
      {"http://" + hostPort + "/who?mail=a:b@c", "http://" + hostPort + "/who?mail=a:b@c"},
      {"http://" + hostPort + "/a:b@c/who", "http://" + hostPort + "/a:b@c/who"},
  };
  IKelHttpRequest* request = service_.CreateRequest();
  for (const auto& c : cases) {
    // Leaves exactly one entry per round, so that index 0 is the URL just sent.
    service_.ClearRequestLog();
    SendAndWait(request, c.sent, kHttpGet);
    auto log = service_.RequestLog();
    ASSERT_EQ(log.size(), 1u) << c.sent;
    EXPECT_EQ(log[0].url, c.logged);
    EXPECT_EQ(log[0].url.find("s3cret"), std::string::npos);
  }
  service_.ReleaseRequest(request);
}

// A tick count the test moves by hand, in place of the host's clock.
std::atomic<uint32_t> g_testTick{0};
// The clock source is given as a bare function without any state of its own, so the tick has to be
// a global. It is atomic because the service's thread may read it while the test moves it.
uint32_t TestTick() {
  return g_testTick.load();
}

// Puts the test tick in place for its own lifetime. The start value is stored before the source is
// set, so the first reading already sees it, and the destructor takes the source away again, so
// later tests don't run on a standing clock.
class TestClock {
 public:
  explicit TestClock(uint32_t start) {
    g_testTick = start;
    kel::win32::SetClockSource(nullptr, &TestTick);
  }
  ~TestClock() { kel::win32::SetClockSource(nullptr, nullptr); }
  // The unsigned sum wraps at 2^32, as the real tick count does.
  void Advance(uint32_t ms) { g_testTick += ms; }
};

TEST_F(HttpServiceTest, TimeOutFollowsTheClockOfTheWindowsTimeCalls) {
  HttpScriptedAnswer held;
  held.hold = true;
  server_.Answer("/held", held);
  server_.Answer("/quick", HttpScriptedAnswer{});
  // Starts just short of the tick count's wrap, so the time-out spans it.
  TestClock clock(0xffffffffu - 1000);
  // The held request starts at tick 4294966295. After 29999 ms the count has wrapped to 28998, and
  // only an unsigned difference still gives 29999; comparing the plain tick values would go wrong
  // here.
  service_.SetTimeoutMs(30000);

  IKelHttpRequest* slow = service_.CreateRequest();
  auto slowOutcome = std::make_shared<Outcome>();
  ASSERT_TRUE(
      slow->Send(server_.Url("/held").c_str(), kHttpGet, new TestCallback(slowOutcome), nullptr));
  // The clock may move only once the request is under way. Moved earlier, the request could start
  // at the later tick and not be due when expected.
  ASSERT_TRUE(server_.WaitForRequests(1));

  // One millisecond short: a request sent now completes, the held one waits on.
  // (Time-outs are looked at before completions in each round of the service.)
  clock.Advance(29999);
  IKelHttpRequest* quick = service_.CreateRequest();
  auto quickOutcome = SendAndWait(quick, server_.Url("/quick"), kHttpGet);
  EXPECT_EQ(quickOutcome->status, 200);
  // The quick request's completion shows that the service has gone through a round since the clock
  // moved, so the zero here is no accident of timing.
  EXPECT_EQ(slowOutcome->calls, 0);

  // Brings the wait to exactly 30000 ms, so the limit itself already counts as timed out.
  clock.Advance(1);
  ASSERT_TRUE(slowOutcome->WaitDeleted());
  EXPECT_EQ(slowOutcome->calls, 1);
  EXPECT_EQ(slowOutcome->error, CURLE_OPERATION_TIMEDOUT);
  EXPECT_FALSE(slowOutcome->hadResponse);
  EXPECT_EQ(service_.RequestLog()[0].completions, 1);
  server_.ReleaseHeld();
  service_.ReleaseRequest(slow);
  service_.ReleaseRequest(quick);
}

TEST_F(HttpServiceTest, SlowRequestDoesNotHoldUpOthers) {
  HttpScriptedAnswer held;
  held.hold = true;
  server_.Answer("/held", held);
  server_.Answer("/quick", HttpScriptedAnswer{});
  IKelHttpRequest* slow = service_.CreateRequest();
  auto slowOutcome = std::make_shared<Outcome>();
  ASSERT_TRUE(
      slow->Send(server_.Url("/held").c_str(), kHttpGet, new TestCallback(slowOutcome), nullptr));
  // Makes sure the held request occupies the service before the quick ones are sent.
  ASSERT_TRUE(server_.WaitForRequests(1));

  std::vector<IKelHttpRequest*> quick;
  std::vector<std::shared_ptr<Outcome>> outcomes;
  for (int i = 0; i < 5; ++i) {
    quick.push_back(service_.CreateRequest());
    outcomes.push_back(std::make_shared<Outcome>());
    ASSERT_TRUE(quick.back()->Send(server_.Url("/quick").c_str(), kHttpGet,
                                   new TestCallback(outcomes.back()), nullptr));
  }
  for (auto& o : outcomes) {
    ASSERT_TRUE(o->WaitDeleted());
    EXPECT_EQ(o->status, 200);
  }
  // Still without a call while its answer is held, so the five others did not wait for it.
  EXPECT_EQ(slowOutcome->calls, 0);
  server_.ReleaseHeld();
  ASSERT_TRUE(slowOutcome->WaitDeleted());
  EXPECT_EQ(slowOutcome->calls, 1);
  for (auto* r : quick)
    service_.ReleaseRequest(r);
  service_.ReleaseRequest(slow);
}

TEST_F(HttpServiceTest, StopCompletesPendingRequestsOnceWithErrorAndRefusesLaterSends) {
  HttpScriptedAnswer held;
  held.hold = true;
  server_.Answer("/held", held);
  IKelHttpRequest* request = service_.CreateRequest();
  auto outcome = std::make_shared<Outcome>();
  ASSERT_TRUE(
      request->Send(server_.Url("/held").c_str(), kHttpGet, new TestCallback(outcome), nullptr));
  // Stop has to meet a request that is truly in flight, not one still waiting to be sent.
  ASSERT_TRUE(server_.WaitForRequests(1));

  service_.Stop();
  // Read without waiting: Stop returns only after the pending callbacks were called and deleted.
  EXPECT_EQ(outcome->calls, 1);
  EXPECT_EQ(outcome->deletions, 1);
  // Only a failure is required here; which code a stopped request gets is left open.
  EXPECT_NE(outcome->error, 0);
  EXPECT_FALSE(outcome->hadResponse);
  EXPECT_FALSE(service_.IsRunning());

  auto late = std::make_shared<Outcome>();
  // After Stop a Send follows the usual rule of refusal: it returns false, and the callback is
  // deleted without being called.
  EXPECT_FALSE(
      request->Send(server_.Url("/held").c_str(), kHttpGet, new TestCallback(late), nullptr));
  EXPECT_EQ(late->deletions, 1);
  EXPECT_EQ(late->calls, 0);
  server_.ReleaseHeld();
  // The request, never released, is freed with the service (LeakSanitizer watches).
  EXPECT_EQ(service_.LiveRequestCount(), 1u);
}

TEST_F(HttpServiceTest, RequestReleasedWhilePendingIsFreedAfterItsCompletion) {
  HttpScriptedAnswer held;
  held.hold = true;
  server_.Answer("/held", held);
  IKelHttpRequest* request = service_.CreateRequest();
  auto outcome = std::make_shared<Outcome>();
  ASSERT_TRUE(
      request->Send(server_.Url("/held").c_str(), kHttpGet, new TestCallback(outcome), nullptr));
  service_.ReleaseRequest(request);
  // The release is only noted while the request is on its way, so it still counts as live; the
  // service frees it once the answer has been delivered.
  EXPECT_EQ(service_.LiveRequestCount(), 1u);
  server_.ReleaseHeld();
  ASSERT_TRUE(outcome->WaitDeleted());
  EXPECT_EQ(outcome->calls, 1);
  // Compares the pointer values only; the object behind them is already freed.
  EXPECT_EQ(outcome->request, request);
  EXPECT_EQ(service_.LiveRequestCount(), 0u);
  service_.ReleaseRequest(request);  // unknown by now: ignored
}

TEST_F(HttpServiceTest, RequestLogMasksCredentialHeadersButSendsThem) {
  server_.Answer("/log", HttpScriptedAnswer{});
  // Registered with capitals while the header below is written in lower case, so names must be
  // compared without regard to case. Authorization is masked without being registered here.
  service_.AddSecretHeaderName("X-Session-Key");
  IKelHttpRequest* request = service_.CreateRequest();
  request->AddHeader("Authorization: Bearer s3cret-value", kHttpHeaderFlag);
  request->AddHeader("x-session-key: k3y-value", kHttpHeaderFlag);
  request->AddHeader("X-Plain: visible", kHttpHeaderFlag);
  SendAndWait(request, server_.Url("/log"), kHttpGet);

  auto seen = server_.Requests()[0];
  // The server receives the true values; the masking touches the log's copy alone.
  EXPECT_EQ(seen.Header("Authorization"), "Bearer s3cret-value");
  EXPECT_EQ(seen.Header("X-Session-Key"), "k3y-value");
  std::vector<kelhost::HttpLogEntry> log = service_.RequestLog();
  ASSERT_EQ(log.size(), 1u);
  ASSERT_EQ(log[0].headers.size(), 3u);
  // The entries keep the order in which the headers were added, and the name stays readable as it
  // was written.
  EXPECT_EQ(log[0].headers[0].line, "Authorization: ***");
  EXPECT_EQ(log[0].headers[1].line, "x-session-key: ***");
  EXPECT_EQ(log[0].headers[2].line, "X-Plain: visible");
  EXPECT_EQ(log[0].headers[2].flags, kHttpHeaderFlag);
  service_.ReleaseRequest(request);
}

// With the host runtime: the service is service 2, its thread reports to the idle
// tracker, and the "logonV2" header stays out of logs and the request log.
class HttpServiceInHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.IsListening());
    // The process id keeps test processes that run at the same time out of each other's folders.
    dataRoot_ = ::testing::TempDir() + "http_service_host_" + std::to_string(getpid());
    kelhost::HostOptions options;
    options.dataRoot = dataRoot_;
    std::string error;
    ASSERT_TRUE(kelhost::StartHost(options, &error)) << error;
    IKelFramework* v1 = kel::globalFrameworkV2()->GetFrameworkV1();
    ASSERT_NE(v1, nullptr);
    // Cast to the concrete class, because the tests need its request log. The object belongs to
    // the host, so no test deletes it.
    service_ = dynamic_cast<HttpService*>(v1->GetServiceRegistry()->GetService(2));
    ASSERT_NE(service_, nullptr);
  }
  void TearDown() override {
    // The host goes down first, so it is no longer using the folder when that is removed. With the
    // error code overload a failed removal does not throw.
    kelhost::StopHost();
    std::error_code ignored;
    std::filesystem::remove_all(dataRoot_, ignored);
  }

  LoopbackHttpServer server_;
  std::string dataRoot_;
  HttpService* service_ = nullptr;
};

// With the host's manual clock: a server that never answers times the request
// out once the host clock passed the default 30 s, whatever the real time.
class HttpServiceManualClockTest : public kelhost::HostFixture {};

TEST_F(HttpServiceManualClockTest, UnansweredRequestTimesOutWhenTheHostClockPassesThirtySeconds) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.IsListening());
  HttpScriptedAnswer held;
  held.hold = true;
  server.Answer("/never", held);
  auto* service = dynamic_cast<HttpService*>(
      kel::globalFrameworkV2()->GetFrameworkV1()->GetServiceRegistry()->GetService(2));
  ASSERT_NE(service, nullptr);

  IKelHttpRequest* request = service->CreateRequest();
  auto outcome = std::make_shared<Outcome>();
  ASSERT_TRUE(
      request->Send(server.Url("/never").c_str(), kHttpGet, new TestCallback(outcome), nullptr));
  // The request must have started before the clock jumps, or its time would count from the later
  // reading.
  ASSERT_TRUE(server.WaitForRequests(1));
  kelhost::AdvanceClock(30001);
  // This wait gives up after ten real seconds, well short of thirty, so a service that went by
  // real time would fail here.
  ASSERT_TRUE(outcome->WaitDeleted());
  EXPECT_EQ(outcome->calls, 1);
  EXPECT_EQ(outcome->error, CURLE_OPERATION_TIMEDOUT);
  EXPECT_FALSE(outcome->hadResponse);
  server.ReleaseHeld();
  service->ReleaseRequest(request);
}

TEST_F(HttpServiceInHostTest, WaitIdleCoversTheCompletionThreadAndLogonHeaderStaysSecret) {
  const std::string token = "tok-9f8e7d6c5b4a";
  // Takes the whole header line, name and value together.
  kelhost::SetLogonHeader("X-Kel-Logon: " + token);
  HttpScriptedAnswer answer;
  // Leaves the service something to wait for: if its thread did not report to the idle tracker,
  // WaitIdle could return before the answer is there.
  answer.delay = 50ms;
  server_.Answer("/in", answer);
  // Throws away the lines logged so far, so that the loop at the end looks only at those of this
  // request.
  kelhost::TakeLogLines();

  IKelHttpRequest* request = service_->CreateRequest();
  ASSERT_TRUE(request->AddHeader(("X-Kel-Logon: " + token).c_str(), kHttpHeaderFlag));
  auto outcome = std::make_shared<Outcome>();
  ASSERT_TRUE(
      request->Send(server_.Url("/in?x=1").c_str(), kHttpGet, new TestCallback(outcome), nullptr));
  kelhost::WaitIdle();
  // There is no WaitDeleted here on purpose of the check: idle has to mean that the callback was
  // both called and deleted.
  EXPECT_EQ(outcome->calls, 1);
  EXPECT_EQ(outcome->deletions, 1);
  EXPECT_EQ(server_.Requests()[0].Header("X-Kel-Logon"), token);

  auto log = service_->RequestLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].headers[0].line, "X-Kel-Logon: ***");
  for (const auto& line : kelhost::TakeLogLines()) {
    EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
    // The query string must stay out of the host's log lines too, not just the token.
    EXPECT_EQ(line.text.find("x=1"), std::string::npos) << line.text;
  }
  service_->ReleaseRequest(request);
}

}  // namespace
