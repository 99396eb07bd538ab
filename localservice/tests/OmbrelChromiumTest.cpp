// Pages in Debian's real headless Chromium using the local service as deployed pages do:
// a page of an allowed origin (a host name the browser maps to 127.0.0.1) loads the
// service's JSONP answers with <script> elements. The service runs in this process, the
// desktop client is a real process of the test client under the client's name. Waits are
// bounded on the real clock: the browser is a real process.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestClients.h"
#include "localservice/OmbrelAnswers.h"
#include "localservice/OmbrelHttpServer.h"
#include "platform/browser/chromium/ChromiumPage.h"
#include "platform/browser/chromium/ChromiumProcess.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/win32/testing/TempFolder.h"

namespace ombrel {
namespace {

using kelchromium::ChromiumPage;
using kelchromium::PageEvent;

constexpr char kConstant[] = "Chr0me-Ch3ck-16c";
constexpr char kPortal[] = "portal.ombrel.example";
constexpr char kElsewhere[] = "elsewhere.example";

// The page: what the service's answers call, and a loader that reports a script that
// did not run. Every outcome reaches the test through the page->native call.
constexpr char kPageHtml[] = R"(<!doctype html>
<html><head><title>portal</title></head><body><script>
function load(src) {
  var script = document.createElement('script');
  script.src = src;
  script.onerror = function () { kelNativeCall('error ' + new URL(src).pathname); };
  document.head.appendChild(script);
}
function showUsers(answer) { kelNativeCall('users ' + JSON.stringify(answer)); }
function useToken(answer) { kelNativeCall('token ' + JSON.stringify(answer)); }
</script></body></html>)";

// The page's calls and load ends (reader thread) for the test thread.
class PageCalls {
 public:
  ChromiumPage::EventHandler Handler() {
    return [this](PageEvent event) {
      std::lock_guard<std::mutex> hold(mutex_);
      events_.push_back(std::move(event));
      changed_.notify_all();
    };
  }
  // Forgets what came so far (a new page).
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    events_.clear();
    taken_ = 0;
  }
  // The next native call not taken yet; "" when none came in time.
  std::string NextCall() {
    std::unique_lock<std::mutex> hold(mutex_);
    std::string text;
    changed_.wait_for(hold, std::chrono::seconds(30), [&] {
      for (; taken_ < events_.size(); ++taken_) {
        if (events_[taken_].kind == PageEvent::kNativeCall) {
          text = events_[taken_++].text;
          return true;
        }
      }
      return false;
    });
    return text;
  }
  bool WaitLoadEnd() {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::seconds(30), [&] {
      for (const PageEvent& event : events_) {
        if (event.kind == PageEvent::kLoadEnd || event.kind == PageEvent::kLoadFailed)
          return event.kind == PageEvent::kLoadEnd;
      }
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PageEvent> events_;
  size_t taken_ = 0;
};

Json::Value JsonAfter(const std::string& call, const std::string& prefix) {
  Json::Value value;
  if (call.compare(0, prefix.size(), prefix) != 0 ||
      !Json::Reader().parse(call.substr(prefix.size()), value))
    return Json::Value();
  return value;
}

class OmbrelChromiumTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    browser_ = new kelchromium::ChromiumProcess();
    kelchromium::ChromiumOptions options;
    options.extraArgs.push_back(std::string("--host-resolver-rules=MAP ") + kPortal +
                                " 127.0.0.1, MAP " + kElsewhere + " 127.0.0.1");
    std::string error;
    if (!browser_->Start(options, &error))
      startError_ = new std::string(error);
  }
  static void TearDownTestSuite() {
    delete browser_;
    browser_ = nullptr;
    delete startError_;
    startError_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(startError_, nullptr) << *startError_;
    ASSERT_TRUE(pages_.IsListening());
    kelstub::HttpScriptedAnswer page;
    page.body = kPageHtml;
    page.contentType = "text/html; charset=utf-8";
    pages_.Answer("/portal.html", page);

    const std::string clientExe = ombreltest::Resolved(folder_.path()) + "/Ombrel.exe";
    ASSERT_TRUE(kelhost::CopyProgram(KEL_OMBREL_TEST_CLIENT, clientExe));
    ASSERT_GT(ombreltest::StartClient(client_, clientExe,
                                      {"ok", kConstant, "10001", "13800000001", "token-a"}),
              0);

    OmbrelOptions options;
    options.checkConstant = kConstant;
    options.allowedOrigins = {PageOrigin(kPortal)};
    options.clientPath = clientExe;
    options.programFolder = ombreltest::Resolved(folder_.path());
    server_ = std::make_unique<OmbrelHttpServer>(options);
    ASSERT_TRUE(server_->Listen("127.0.0.1", 0));
    ASSERT_TRUE(server_->Start());
  }
  void TearDown() override {
    page_.reset();
    server_.reset();
  }

  std::string PageOrigin(const char* host) const {
    return std::string("http://") + host + ":" + std::to_string(pages_.Port());
  }
  std::string Service(const char* host = "127.0.0.1") const {
    return std::string("http://") + host + ":" + std::to_string(server_->GetPort());
  }

  // Opens the page of `host` in a new tab.
  void OpenPage(const char* host) {
    page_.reset();
    calls_.Clear();
    page_ = std::make_unique<ChromiumPage>(*browser_);
    std::string error;
    ASSERT_TRUE(page_->Open(ChromiumPage::Options(), calls_.Handler(), nullptr, &error)) << error;
    ASSERT_TRUE(page_->Navigate(PageOrigin(host) + "/portal.html"));
    ASSERT_TRUE(calls_.WaitLoadEnd());
  }
  // The page loads `url` with a <script> element; answers what the page reported.
  std::string Load(const std::string& url) {
    const kelchromium::ScriptResult started =
        page_->RunScript("load(" + ChromiumPage::ScriptString(url) + "); 1");
    if (!started.ok)
      return "script failed: " + started.error;
    return calls_.NextCall();
  }

  static std::string ListQuery(const std::string& v) {
    return "/getUinList?v=" + v + "&check=" + Md5Hex(UinListCheckText(v, kConstant)) +
           "&callback=showUsers";
  }

  static kelchromium::ChromiumProcess* browser_;
  static std::string* startError_;
  kel::win32::testing::TempFolder folder_;
  kelstub::LoopbackHttpServer pages_;
  kelhost::ChildProcess client_;
  std::unique_ptr<OmbrelHttpServer> server_;  // goes before the client
  PageCalls calls_;
  std::unique_ptr<ChromiumPage> page_;
};

kelchromium::ChromiumProcess* OmbrelChromiumTest::browser_ = nullptr;
std::string* OmbrelChromiumTest::startError_ = nullptr;

// The answers' own callbacks run in the page: it lists the users and fetches the token.
TEST_F(OmbrelChromiumTest, APageOfAnAllowedOriginRunsTheAnswersOfItsScripts) {
  OpenPage(kPortal);
  const Json::Value users = JsonAfter(Load(Service() + ListQuery("4711")), "users ");
  ASSERT_EQ(users["statusCode"].asString(), "200") << users.toStyledString();
  ASSERT_TRUE(users["uinList"].isArray() && users["uinList"].size() == 1u);
  EXPECT_EQ(users["uinList"][0]["uin"].asString(), "10001");
  EXPECT_EQ(users["uinList"][0]["mobile"].asString(), "13800000001");

  const std::string pkv = users["pkv"].asString();
  const std::string tokenQuery = "/getAccessToken?v=5&uin=10001&check=" +
                                 Md5Hex(AccessTokenCheckText("5", pkv, kConstant, "10001")) +
                                 "&callback=useToken";
  const Json::Value token = JsonAfter(Load(Service() + tokenQuery), "token ");
  EXPECT_EQ(token["statusCode"].asString(), "200") << token.toStyledString();
  EXPECT_EQ(token["token"].asString(), "token-a");
  // A check the page used once fails when it is used again; the page still runs the answer.
  const Json::Value again = JsonAfter(Load(Service() + tokenQuery), "token ");
  EXPECT_EQ(again["statusCode"].asString(), "401") << again.toStyledString();
}

// Pages of other origins, and a page's own name rebound to the loopback address, get no
// answer their script could run.
TEST_F(OmbrelChromiumTest, OtherPagesAndReboundNamesGetNoScript) {
  struct Case {
    const char* name;
    const char* pageHost;
    const char* serviceHost;
  };
  const std::vector<Case> cases = {
      {"page of another origin", kElsewhere, "127.0.0.1"},
      {"allowed page, service under the page's own name", kPortal, kPortal},
      {"other page, service under its own name", kElsewhere, kElsewhere},
  };
  int v = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenPage(c.pageHost);
    EXPECT_EQ(Load(Service(c.serviceHost) + ListQuery(std::to_string(++v))), "error /getUinList");
    page_.reset();
  }
}

}  // namespace
}  // namespace ombrel
