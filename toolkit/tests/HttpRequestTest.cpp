// The request wrapper and the callback templates, with the host runtime and a
// loopback server: logon header, callback flags, release rules, send answers.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "basekit/Logger.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/http/HttpService.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "publishers/IKelLogonBiz.h"
#include "toolkit/HttpRequest.h"
#include "toolkit/MqttCallback.h"

namespace {

using kelstub::HttpScriptedAnswer;
using kelstub::LoopbackHttpServer;

constexpr char kToken[] = "tok-51d2a9e07c";
const std::string kLogonLine = std::string("X-Kel-Logon: ") + kToken;

// A biz object as the plug-ins have: member functions receive the results.
class FakeBiz {
 public:
  struct Seen {
    bool nullResult = false;
    int error = -1;
    int state = -1;
    bool hadResponse = false;
    int status = 0;
    std::string body;
    void* context = nullptr;
    size_t liveRequests = 0;  // requests of the service alive when the handler ran
  };

  int OnAnswer(KelHttpResult* result) {
    std::lock_guard<std::mutex> lock(mutex_);
    Seen s;
    s.nullResult = result == nullptr;
    if (result) {
      s.error = result->error;
      s.state = result->state;
      s.context = result->context;
      s.hadResponse = result->response != nullptr;
      if (result->response) {
        s.status = result->response->GetStatusCode();
        s.body.assign(result->body, static_cast<size_t>(result->response->GetContentLength()));
      }
    }
    if (service)
      s.liveRequests = service->LiveRequestCount();
    seen_.push_back(s);
    return 1;
  }
  std::string OnAnswerOtherResult(KelHttpResult* result) {
    OnAnswer(result);
    return "ignored";
  }
  int OnAck(rcs::msg::SendMessageAck* ack) {
    acks.push_back(ack);
    return 0;
  }
  void OnAckVoid(rcs::msg::SendMessageAck* ack) { acks.push_back(ack); }

  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

  kelhost::HttpService* service = nullptr;
  std::vector<rcs::msg::SendMessageAck*> acks;

 private:
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

class HttpRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.IsListening());
    kelhost::HostOptions options;
    dataRoot_ = ::testing::TempDir() + "toolkit_http_request_" + std::to_string(getpid());
    options.dataRoot = dataRoot_;
    options.settingsJson = Settings();
    std::string error;
    ASSERT_TRUE(kelhost::StartHost(options, &error)) << error;
    service_ = dynamic_cast<kelhost::HttpService*>(GetKelHttpService());
    ASSERT_NE(service_, nullptr);
    biz_.service = service_;
    kelhost::SetLogonHeader(kLogonLine);
  }
  void TearDown() override {
    kelhost::StopHost();
    std::error_code ignored;
    std::filesystem::remove_all(dataRoot_, ignored);
  }
  // Host settings (JSON text); empty: the embedded ones.
  virtual std::string Settings() { return std::string(); }

  LoopbackHttpServer server_;
  std::string dataRoot_;
  kelhost::HttpService* service_ = nullptr;
  FakeBiz biz_;
};

TEST_F(HttpRequestTest, LogonHeaderReachesTheServerAndNeverALogLine) {
  HttpScriptedAnswer answer;
  answer.status = 200;
  answer.body = "{\"ok\":true}";
  server_.Answer("POST", "/api/send", answer);
  kelhost::TakeLogLines();
  size_t before = service_->LiveRequestCount();
  int context = 0;
  {
    CHttpRequest http;
    ASSERT_NE(http.request, nullptr);
    EXPECT_TRUE(AddLogonHeader(http));
    http.request->SetContentType("text/json");
    http.request->AddHeader("X-Other: 1", kHttpHeaderFlag);
    std::string body = "{\"to\":\"x\"}";
    http.request->SetBody(body.data(), body.size());
    http.SetCallback(&biz_, &FakeBiz::OnAnswer, true, false);
    http.context = &context;
    EXPECT_TRUE(http.Send(server_.Url("/api/send").c_str(), kHttpPost));
    EXPECT_TRUE(http.detached);
  }
  kelhost::WaitIdle();

  ASSERT_EQ(server_.RequestCount(), 1u);
  auto seenByServer = server_.Requests()[0];
  EXPECT_EQ(seenByServer.Header("X-Kel-Logon"), kToken);
  EXPECT_EQ(seenByServer.Header("X-Other"), "1");
  EXPECT_EQ(seenByServer.body, "{\"to\":\"x\"}");

  auto seen = biz_.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].error, 0);
  EXPECT_EQ(seen[0].status, 200);
  EXPECT_EQ(seen[0].body, "{\"ok\":true}");
  EXPECT_EQ(seen[0].context, &context);
  EXPECT_EQ(service_->LiveRequestCount(), before);  // freeResponse released it

  for (const auto& line : kelhost::TakeLogLines())
    EXPECT_EQ(line.text.find(kToken), std::string::npos) << line.text;
  for (const auto& entry : service_->RequestLog()) {
    for (const auto& header : entry.headers)
      EXPECT_EQ(header.line.find(kToken), std::string::npos) << header.line;
  }
}

TEST_F(HttpRequestTest, HandlerSeesErrorStatusAndTransportErrors) {
  HttpScriptedAnswer answer;
  answer.status = 403;
  answer.body = "denied";
  server_.Answer("/denied", answer);
  // Bound and never listening: connections are refused.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

  for (const std::string& url : {server_.Url("/denied"), refused}) {
    CHttpRequest http;
    AddLogonHeader(http);
    http.SetCallback(&biz_, &FakeBiz::OnAnswerOtherResult, true, false);
    http.Send(url.c_str(), kHttpGet);
  }
  kelhost::WaitIdle();
  close(fd);

  auto seen = biz_.seen();
  ASSERT_EQ(seen.size(), 2u);
  // Completion order is not fixed: tell them apart by the answer.
  const FakeBiz::Seen& answered = seen[0].hadResponse ? seen[0] : seen[1];
  const FakeBiz::Seen& failed = seen[0].hadResponse ? seen[1] : seen[0];
  EXPECT_EQ(answered.error, 0);
  EXPECT_EQ(answered.status, 403);
  EXPECT_EQ(answered.body, "denied");
  EXPECT_NE(failed.error, 0);
  EXPECT_FALSE(failed.hadResponse);
  EXPECT_EQ(failed.state, kHttpStateCompleted);
}

TEST_F(HttpRequestTest, AddLogonHeaderAnswersFalseAndAddsNothingWithoutAHeader) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"nobody logged on", [] { kelhost::SetLogonHeader(""); }},
      {"no logonV2 publisher", [] { kelhost::UnregisterPublisher("logonV2"); }},
  };
  server_.Answer("/plain", HttpScriptedAnswer{});
  for (size_t i = 0; i < cases.size(); ++i) {
    cases[i].arrange();
    CHttpRequest http;
    EXPECT_FALSE(AddLogonHeader(http)) << cases[i].what;
    http.SetCallback(&biz_, &FakeBiz::OnAnswer, true, false);
    http.Send(server_.Url("/plain").c_str(), kHttpGet);  // sent all the same
    kelhost::WaitIdle();
    ASSERT_EQ(server_.RequestCount(), i + 1) << cases[i].what;
    EXPECT_FALSE(server_.Requests()[i].HasHeader("X-Kel-Logon")) << cases[i].what;
  }
  EXPECT_EQ(biz_.seen().size(), cases.size());
}

TEST_F(HttpRequestTest, WithoutTheServiceNothingIsSentAndNoHandlerRuns) {
  struct Case {
    const char* what;
    std::function<void(bool)> absent;
  };
  const std::vector<Case> cases = {
      {"no HTTP service", [](bool on) { kelhost::SetServiceAbsent(2, on); }},
      {"no first-generation framework", [](bool on) { kelhost::SetFrameworkV1Absent(on); }},
  };
  server_.Answer("/never", HttpScriptedAnswer{});
  for (const auto& c : cases) {
    c.absent(true);
    {
      CHttpRequest http;
      EXPECT_EQ(http.request, nullptr) << c.what;
      EXPECT_FALSE(AddLogonHeader(http)) << c.what;
      // The callback never leaves the wrapper: it deletes it (LeakSanitizer watches).
      http.SetCallback(&biz_, &FakeBiz::OnAnswer, true, false);
      EXPECT_FALSE(http.Send(server_.Url("/never").c_str(), kHttpGet)) << c.what;
      EXPECT_FALSE(http.detached) << c.what;
    }
    c.absent(false);
  }
  kelhost::WaitIdle();
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_TRUE(biz_.seen().empty());
}

TEST_F(HttpRequestTest, WrapperReleasesOnlyARequestItNeverSent) {
  server_.Answer("/kept", HttpScriptedAnswer{});
  size_t before = service_->LiveRequestCount();
  {
    CHttpRequest unsent;
    ASSERT_NE(unsent.request, nullptr);
    EXPECT_EQ(service_->LiveRequestCount(), before + 1);
    unsent.SetCallback(&biz_, &FakeBiz::OnAnswer, false, false);
  }
  EXPECT_EQ(service_->LiveRequestCount(), before);

  IKelHttpRequest* sentRequest = nullptr;
  {
    CHttpRequest sent;
    sentRequest = sent.request;
    sent.SetCallback(&biz_, &FakeBiz::OnAnswer, false, false);  // the handler keeps it
    ASSERT_TRUE(sent.Send(server_.Url("/kept").c_str(), kHttpGet));
  }
  kelhost::WaitIdle();
  ASSERT_EQ(biz_.seen().size(), 1u);
  EXPECT_EQ(service_->LiveRequestCount(), before + 1);  // still the service's
  service_->ReleaseRequest(sentRequest);
  EXPECT_EQ(service_->LiveRequestCount(), before);
}

TEST_F(HttpRequestTest, CallerMayMarkDetachedAndSendThroughTheRequest) {
  server_.Answer("/direct", HttpScriptedAnswer{});
  size_t before = service_->LiveRequestCount();
  {
    CHttpRequest http;
    AddLogonHeader(http);
    http.SetCallback(&biz_, &FakeBiz::OnAnswer, true, false);
    http.detached = true;
    ASSERT_TRUE(
        http.request->Send(server_.Url("/direct").c_str(), kHttpGet, http.callback, http.context));
  }
  kelhost::WaitIdle();
  EXPECT_EQ(biz_.seen().size(), 1u);
  EXPECT_EQ(service_->LiveRequestCount(), before);
  // The held logon header goes on the request only through the wrapper's Send,
  // which checks the URL; sent around it, the request goes without.
  EXPECT_FALSE(server_.Requests()[0].HasHeader("X-Kel-Logon"));
}

TEST_F(HttpRequestTest, SetCallbackTwiceKeepsOnlyTheSecond) {
  FakeBiz other;
  server_.Answer("/twice", HttpScriptedAnswer{});
  CHttpRequest http;
  http.SetCallback(&other, &FakeBiz::OnAnswer, false, true);
  // The first callback is deleted here; a kept one would show as a leak.
  http.SetCallback(&biz_, &FakeBiz::OnAnswer, true, false);
  using Callback = CHttpCallback<FakeBiz, decltype(&FakeBiz::OnAnswer)>;
  auto* stored = dynamic_cast<Callback*>(http.callback);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->owner, &biz_);
  EXPECT_TRUE(stored->freeResponse);
  EXPECT_FALSE(stored->onlyWhenDone);
  http.Send(server_.Url("/twice").c_str(), kHttpGet);
  kelhost::WaitIdle();
  EXPECT_EQ(biz_.seen().size(), 1u);
  EXPECT_TRUE(other.seen().empty());
}

TEST_F(HttpRequestTest, RefusedSendLeavesNothingAllocatedAndNoHandlerRuns) {
  struct Case {
    const char* what;
    const char* url;
    int method;
    std::function<void(kelhost::HttpService*)> arrange;
  };
  server_.Answer("/refused", HttpScriptedAnswer{});
  const std::string url = server_.Url("/refused");
  // The stopped service stays stopped: that case comes last.
  const std::vector<Case> cases = {
      {"empty url", "", kHttpGet, nullptr},
      {"no url", nullptr, kHttpGet, nullptr},
      {"unknown method", url.c_str(), 3, nullptr},
      {"stopped service", url.c_str(), kHttpGet, [](kelhost::HttpService* s) { s->Stop(); }},
  };
  const size_t before = service_->LiveRequestCount();
  for (const auto& c : cases) {
    if (c.arrange)
      c.arrange(service_);
    {
      CHttpRequest http;
      ASSERT_NE(http.request, nullptr) << c.what;
      AddLogonHeader(http);
      // Sent to the service and deleted there (LeakSanitizer watches).
      http.SetCallback(&biz_, &FakeBiz::OnAnswer, true, false);
      EXPECT_FALSE(http.Send(c.url, c.method)) << c.what;
      EXPECT_EQ(http.request, nullptr) << c.what;
      EXPECT_EQ(http.callback, nullptr) << c.what;
      EXPECT_FALSE(http.detached) << c.what;
      EXPECT_EQ(service_->LiveRequestCount(), before) << c.what;
    }
    EXPECT_EQ(service_->LiveRequestCount(), before) << c.what;
  }
  kelhost::WaitIdle();
  EXPECT_TRUE(biz_.seen().empty());
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(HttpRequestTest, RefusedSendOfAPendingRequestFreesItAfterItsOwnAnswer) {
  HttpScriptedAnswer held;
  held.hold = true;
  server_.Answer("/held", held);
  const size_t before = service_->LiveRequestCount();
  FakeBiz first;
  {
    CHttpRequest http;
    // Sent around the wrapper first, so the wrapper's own Send finds it on its way.
    CHttpCallback<FakeBiz, decltype(&FakeBiz::OnAnswer)>* direct =
        new CHttpCallback<FakeBiz, decltype(&FakeBiz::OnAnswer)>(&first, &FakeBiz::OnAnswer, false,
                                                                 false);
    ASSERT_TRUE(http.request->Send(server_.Url("/held").c_str(), kHttpGet, direct, nullptr));
    ASSERT_TRUE(server_.WaitForRequests(1));
    http.SetCallback(&biz_, &FakeBiz::OnAnswer, true, false);
    EXPECT_FALSE(http.Send(server_.Url("/held").c_str(), kHttpGet));
    EXPECT_EQ(http.request, nullptr);
  }
  server_.ReleaseHeld();
  kelhost::WaitIdle();
  EXPECT_EQ(first.seen().size(), 1u);  // the earlier send still answers, once
  EXPECT_TRUE(biz_.seen().empty());
  EXPECT_EQ(service_->LiveRequestCount(), before);
}

// A "logonV2" publisher that hands out whatever line it is given, as a faulty host
// might (the host's own publisher refuses such lines where they enter).
class RawLogonPublisher : public IKelLogonBiz {
 public:
  bool GetLogonHeader(char* buffer) override {
    snprintf(buffer, 512, "%s", line.c_str());
    return !line.empty();
  }
  bool GetToken(int, char*) override { return false; }
  std::string line;
};

TEST_F(HttpRequestTest, LogonHeaderThatIsNotOneCleanLineIsRefusedAndNeverLogged) {
  const std::vector<std::string> bad = {
      std::string("X-Kel-Logon: ") + kToken + "\r\nX-Injected: yes",
      std::string("X-Kel-Logon: ") + kToken + "\nX-Injected: yes",
      std::string("X-Kel-Logon: ") + kToken + "\rX-Injected: yes",
      std::string("X-Kel-Logon: ") + kToken + "\tmore",
      std::string("X-Kel-Logon: ") + kToken + "\x01",
      std::string("X-Kel-Logon: ") + kToken + "\x7f",
      std::string("X-Kel-Logon ") + kToken,
      std::string(": ") + kToken,
      std::string("X Kel: ") + kToken,
  };
  server_.Answer("/clean", HttpScriptedAnswer{});
  RawLogonPublisher publisher;
  kelhost::RegisterPublisher("logonV2", &publisher, nullptr);
  kelhost::TakeLogLines();
  for (size_t i = 0; i < bad.size(); ++i) {
    publisher.line = bad[i];
    CHttpRequest http;
    EXPECT_FALSE(AddLogonHeader(http)) << i;
    http.SetCallback(&biz_, &FakeBiz::OnAnswer, true, false);
    ASSERT_TRUE(http.Send(server_.Url("/clean").c_str(), kHttpGet)) << i;
    kelhost::WaitIdle();
    ASSERT_EQ(server_.RequestCount(), i + 1);
    const auto seen = server_.Requests()[i];
    EXPECT_FALSE(seen.HasHeader("X-Kel-Logon")) << i;
    EXPECT_FALSE(seen.HasHeader("X-Injected")) << i;
    for (const auto& header : seen.headers)
      EXPECT_EQ(header.second.find(kToken), std::string::npos) << i;
  }
  kelhost::UnregisterPublisher("logonV2");
  bool warned = false;
  for (const auto& line : kelhost::TakeLogLines()) {
    EXPECT_EQ(line.text.find(kToken), std::string::npos) << line.text;
    warned |= line.level == kel::kLogWarning;
  }
  EXPECT_TRUE(warned);
}

// The server settings name three HTTP servers; requests that cannot reach the
// network (a port curl refuses) show in the service's request log whether the
// wrapper put the logon header on them.
class HttpRequestLogonRuleTest : public HttpRequestTest {
 protected:
  std::string Settings() override {
    return R"({ "config": { "server": {
      "fileServer": "https://files.example.com/upload",
      "configServer": "http://config.example.com:8080",
      "workbenchUrl": "work.example.com:8443"
    } } })";
  }
};

TEST_F(HttpRequestLogonRuleTest, HeaderGoesOnlyWhereTheSettingsAllowAndIsNeverKept) {
  struct Case {
    std::string url;
    bool carries;
  };
  const std::vector<Case> cases = {
      {"https://files.example.com:99999/a", true},
      {"http://files.example.com:99999/a", false},  // named for https only
      {"http://config.example.com:99999/a", true},  // named with its http scheme
      {"https://WORK.example.com:99999/a", true},
      {"http://work.example.com:99999/a", false},
      {"https://files.example.com.evil.test:99999/a", false},
      {"https://files.example.com@evil.test:99999/a", false},
      {"https://evil.test:99999/files.example.com", false},
      {server_.Url("/loop"), true},  // last: the only one that goes out
  };
  server_.Answer("/loop", HttpScriptedAnswer{});
  kelhost::TakeLogLines();
  for (size_t i = 0; i < cases.size(); ++i) {
    service_->ClearRequestLog();
    CHttpRequest http;
    EXPECT_TRUE(AddLogonHeader(http)) << cases[i].url;
    http.SetCallback(&biz_, &FakeBiz::OnAnswer, true, false);
    EXPECT_TRUE(http.Send(cases[i].url.c_str(), kHttpGet)) << cases[i].url;
    kelhost::WaitIdle();
    auto log = service_->RequestLog();
    ASSERT_EQ(log.size(), 1u) << cases[i].url;
    bool carried = false;
    for (const auto& header : log[0].headers)
      carried |= header.line == "X-Kel-Logon: ***";
    EXPECT_EQ(carried, cases[i].carries) << cases[i].url;
    if (i + 1 < cases.size()) {
      EXPECT_EQ(log[0].error, CURLE_URL_MALFORMAT) << cases[i].url << ": no name lookup";
    }
  }
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.Requests()[0].Header("X-Kel-Logon"), kToken);
  size_t warnings = 0;
  for (const auto& line : kelhost::TakeLogLines()) {
    EXPECT_EQ(line.text.find(kToken), std::string::npos) << line.text;
    if (line.level == kel::kLogWarning)
      ++warnings;
  }
  EXPECT_EQ(warnings, 5u);
}

// The callback driven directly, as the service never reports states other than 4.
struct FlagCase {
  const char* name;
  bool freeResponse;
  bool onlyWhenDone;
  bool nullResult;
  int state;
  bool handlerRuns;
  bool released;
};

void PrintTo(const FlagCase& c, std::ostream* os) {
  *os << c.name;
}

class HttpCallbackFlagTest : public HttpRequestTest,
                             public ::testing::WithParamInterface<FlagCase> {};

TEST_P(HttpCallbackFlagTest, HandlerAndReleaseFollowTheFlags) {
  const FlagCase& c = GetParam();
  size_t before = service_->LiveRequestCount();
  IKelHttpRequest* request = service_->CreateRequest();
  KelHttpResult result;
  result.request = request;
  result.state = c.state;
  result.error = 0;

  CHttpCallback<FakeBiz, decltype(&FakeBiz::OnAnswer)> callback(&biz_, &FakeBiz::OnAnswer,
                                                                c.freeResponse, c.onlyWhenDone);
  EXPECT_TRUE(callback.OnResponse(c.nullResult ? nullptr : &result));

  auto seen = biz_.seen();
  ASSERT_EQ(seen.size(), c.handlerRuns ? 1u : 0u);
  if (c.handlerRuns) {
    EXPECT_EQ(seen[0].nullResult, c.nullResult);
    EXPECT_EQ(seen[0].liveRequests, before + 1);  // the handler ran before any release
  }
  EXPECT_EQ(service_->LiveRequestCount(), c.released ? before : before + 1);
  if (!c.released)
    service_->ReleaseRequest(request);
}

INSTANTIATE_TEST_SUITE_P(
    Flags,
    HttpCallbackFlagTest,
    ::testing::Values(FlagCase{"DoneBothClear", false, false, false, 4, true, false},
                      FlagCase{"NotDoneBothClear", false, false, false, 2, true, false},
                      FlagCase{"DoneFreeOnly", true, false, false, 4, true, true},
                      FlagCase{"DoneBothSet", true, true, false, 4, true, true},
                      FlagCase{"NotDoneBothSet", true, true, false, 3, false, true},
                      FlagCase{"NotDoneOnlyWhenDone", false, true, false, 1, false, false},
                      FlagCase{"NullResultReachesHandler", true, true, true, 0, true, false}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return info.param.name; });

TEST_F(HttpRequestTest, CallbackWithoutOwnerStillReleases) {
  size_t before = service_->LiveRequestCount();
  IKelHttpRequest* request = service_->CreateRequest();
  KelHttpResult result;
  result.request = request;
  result.state = kHttpStateCompleted;
  CHttpCallback<FakeBiz, decltype(&FakeBiz::OnAnswer)> callback(nullptr, &FakeBiz::OnAnswer, true,
                                                                false);
  EXPECT_TRUE(callback.OnResponse(&result));
  EXPECT_EQ(service_->LiveRequestCount(), before);

  // Without a reachable service the release step ends quietly.
  request = service_->CreateRequest();
  result.request = request;
  kelhost::SetServiceAbsent(2, true);
  CHttpCallback<FakeBiz, decltype(&FakeBiz::OnAnswer)> quiet(&biz_, &FakeBiz::OnAnswer, true,
                                                             false);
  EXPECT_TRUE(quiet.OnResponse(&result));
  kelhost::SetServiceAbsent(2, false);
  EXPECT_EQ(biz_.seen().size(), 1u);
  EXPECT_EQ(service_->LiveRequestCount(), before + 1);
  service_->ReleaseRequest(request);
}

TEST(MqttCallbackTest, CallsTheHandlerOnlyWithOwnerAndHandler) {
  FakeBiz biz;
  // The record belongs to the messaging transport; the callback only passes the pointer on.
  alignas(8) char storage[8] = {};
  rcs::msg::SendMessageAck* ack = reinterpret_cast<rcs::msg::SendMessageAck*>(storage);

  CMqttCallback<FakeBiz> full(&biz, &FakeBiz::OnAck);
  EXPECT_TRUE(full.OnResult(ack));
  ASSERT_EQ(biz.acks.size(), 1u);
  EXPECT_EQ(biz.acks[0], ack);

  CMqttCallback<FakeBiz, decltype(&FakeBiz::OnAckVoid)> anyResult(&biz, &FakeBiz::OnAckVoid);
  EXPECT_TRUE(anyResult.OnResult(nullptr));
  EXPECT_EQ(biz.acks.size(), 2u);

  CMqttCallback<FakeBiz> noHandler(&biz, nullptr);
  CMqttCallback<FakeBiz> noOwner(nullptr, &FakeBiz::OnAck);
  EXPECT_TRUE(noHandler.OnResult(ack));
  EXPECT_TRUE(noOwner.OnResult(ack));
  EXPECT_EQ(biz.acks.size(), 2u);

  // Deleted through the interface, as the messaging client does.
  IKelMqttCallback* owned = new CMqttCallback<FakeBiz>(&biz, &FakeBiz::OnAck);
  EXPECT_TRUE(owned->OnResult(ack));
  delete owned;
  EXPECT_EQ(biz.acks.size(), 3u);
}

}  // namespace
