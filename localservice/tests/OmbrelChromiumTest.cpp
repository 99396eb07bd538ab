// Pages in Debian's real headless Chromium using the local service as deployed pages do:
// a page of an allowed origin (a host name the browser maps to 127.0.0.1) loads the
// service's JSONP answers with <script> elements. The service runs in this process, the
// desktop client is a real process of the test client under the client's name. Waits are
// bounded on the real clock: the browser is a real process.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "TestClients.h"
#include "localservice/OmbrelAnswers.h"
#include "localservice/OmbrelHttpServer.h"
#include "platform/browser/chromium/ChromiumProcess.h"
#include "platform/host/program/ServicePage.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/win32/testing/TempFolder.h"

namespace ombrel {
namespace {

using hostmain::ServicePage;

constexpr char kConstant[] = "Chr0me-Ch3ck-16c";
constexpr char kPortal[] = "portal.ombrel.example";
constexpr char kElsewhere[] = "elsewhere.example";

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
    options.extraArgs.push_back(ServicePage::ResolverSwitch({kPortal, kElsewhere}));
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
    page.body = ServicePage::Html();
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
    page_ = std::make_unique<ServicePage>(*browser_);
    std::string error;
    ASSERT_TRUE(page_->Open(PageOrigin(host) + "/portal.html", &error)) << error;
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
  std::unique_ptr<ServicePage> page_;
};

kelchromium::ChromiumProcess* OmbrelChromiumTest::browser_ = nullptr;
std::string* OmbrelChromiumTest::startError_ = nullptr;

// The answers' own callbacks run in the page: it lists the users and fetches the token.
TEST_F(OmbrelChromiumTest, APageOfAnAllowedOriginRunsTheAnswersOfItsScripts) {
  OpenPage(kPortal);
  const Json::Value users =
      JsonAfter(page_->LoadScript(Service() + ListQuery("4711"), "showUsers"), "showUsers ");
  ASSERT_EQ(users["statusCode"].asString(), "200") << users.toStyledString();
  ASSERT_TRUE(users["uinList"].isArray() && users["uinList"].size() == 1u);
  EXPECT_EQ(users["uinList"][0]["uin"].asString(), "10001");
  EXPECT_EQ(users["uinList"][0]["mobile"].asString(), "13800000001");

  const std::string pkv = users["pkv"].asString();
  const std::string tokenQuery = "/getAccessToken?v=5&uin=10001&check=" +
                                 Md5Hex(AccessTokenCheckText("5", pkv, kConstant, "10001")) +
                                 "&callback=useToken";
  const Json::Value token =
      JsonAfter(page_->LoadScript(Service() + tokenQuery, "useToken"), "useToken ");
  EXPECT_EQ(token["statusCode"].asString(), "200") << token.toStyledString();
  EXPECT_EQ(token["token"].asString(), "token-a");
  // A check the page used once fails when it is used again; the page still runs the answer.
  const Json::Value again =
      JsonAfter(page_->LoadScript(Service() + tokenQuery, "useToken"), "useToken ");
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
    EXPECT_EQ(
        page_->LoadScript(Service(c.serviceHost) + ListQuery(std::to_string(++v)), "showUsers"),
        "error /getUinList");
    page_.reset();
  }
}

}  // namespace
}  // namespace ombrel
