// The workbench page in one headless Chromium: the plug-in's panel shows the workbench
// page of a loopback server in its browser control, and the page's exec calls reach the
// host only while they come from a document of the workbench's origin. A page of another
// origin that took the control's place (the workbench page went there, and the owner's
// next load of the workbench address brought no new document) calls the exec commands
// in vain.
//
// Waits are on the real clock (the browser is a real process), bounded.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/webhost/tests/PageTestUtil.h"
#include "webpage/workbench/tests/OrgdeskFixture.h"

namespace orgdesktest {
namespace {

using webhost_test::Html;

constexpr auto kWait = std::chrono::seconds(10);

std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

std::string TitledPage(const std::string& title) {
  return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

class OrgdeskChromiumTest : public OrgdeskFixture {
 protected:
  void SetUp() override {
    OrgdeskFixture::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(workbench_.IsListening());
    ASSERT_TRUE(other_.IsListening());
    ASSERT_TRUE(kelweb::UseChromiumEngine(true));
  }

  void TearDown() override {
    OnUi([] { Content()->UnInitialize(); });
    UI::ICefApplication::UnloadBrowser();
    OrgdeskFixture::TearDown();
    kelweb::UseChromiumEngine(false);
  }

  static UI::ICefCtrl* Control() {
    UI::ICefCtrl* control = nullptr;
    OnUi([&] { control = UI()->Panel() ? UI()->Panel()->CefCtrl() : nullptr; });
    return control;
  }

  // Runs `script` in the page the control shows.
  static void Run(const std::string& script) {
    const std::wstring wide = Wide(script);
    OnUi([&] { UI()->Panel()->CefCtrl()->ExecuteJavaScript(wide.c_str()); });
  }

  // Waits until `done` holds, asked on queue 1 (bounded).
  static bool WaitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    for (;;) {
      bool now = false;
      OnUi([&] { now = done(); });
      if (now)
        return true;
      if (std::chrono::steady_clock::now() > until)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Waits until the page the control shows has the title `title` (bounded).
  static bool WaitForTitle(const std::wstring& title) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    UI::ICefCtrl* control = Control();
    for (;;) {
      std::wstring now;
      if (control &&
          webhost_test::AskJsValue(
              L"document.title",
              [control](UI::CEF_GET_JS_ARGS* args) { control->GetJSValue(args); }, kWait, &now) &&
          now == title)
        return true;
      if (std::chrono::steady_clock::now() > until)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Waits until `server` was asked for `path` `count` times (bounded).
  static bool WaitForPath(kelstub::LoopbackHttpServer& server,
                          const std::string& path,
                          size_t count) {
    for (;;) {
      const std::vector<kelstub::HttpRecordedRequest> now = server.Requests();
      size_t seen = 0;
      for (const auto& request : now)
        seen += request.path == path ? 1 : 0;
      if (seen >= count)
        return true;
      if (!server.WaitForRequests(now.size() + 1))
        return false;
    }
  }

  std::vector<std::string> Opened() {
    std::vector<std::string> opened;
    OnUi([&] { opened = browser_.opened; });
    return opened;
  }

  kelstub::LoopbackHttpServer workbench_;
  kelstub::LoopbackHttpServer other_;  // another origin: same host, another port
};

TEST_F(OrgdeskChromiumTest, ExecCallsOfAPageOfAnotherOriginDoNothing) {
  workbench_.Answer("/wb", Html(TitledPage("workbench")));
  workbench_.Answer("/wb2", Html(TitledPage("workbench again")));
  other_.Answer("/evil", Html(TitledPage("evil")));
  Configure(workbench_.Url("/wb"));
  Initialize();
  Activate();
  ASSERT_TRUE(WaitForTitle(L"workbench"));
  TakeHostMessages();

  // The workbench page's own call opens its web app.
  Run("TM.exec('Orgdesk', 'OpenRCSBrowser', 'https://ok.example/a', '{}')");
  ASSERT_TRUE(WaitUntil([&] { return browser_.opened.size() == 1; }));

  // The page goes to another origin; the owner's next activation loads the workbench
  // address again, which now answers without content: the other page stays, while the
  // control names the workbench.
  Run("location.href = '" + other_.Url("/evil") + "'");
  ASSERT_TRUE(WaitForTitle(L"evil"));
  kelstub::HttpScriptedAnswer noContent;
  noContent.status = 204;
  workbench_.Answer("/wb", noContent);
  Activate();
  ASSERT_TRUE(WaitForPath(workbench_, "/wb", 2));
  UI::ICefCtrl* control = Control();
  ASSERT_NE(control, nullptr);
  OnUi([&] { EXPECT_EQ(control->GetUrl().rfind(Wide(workbench_.Url("/wb?token=")), 0), 0u); });
  ASSERT_TRUE(WaitForTitle(L"evil"));
  Run("TM.exec('Orgdesk', 'startMultiAV', '', '');"
      "TM.exec('Orgdesk', 'OpenRCSBrowser', 'https://elsewhere.example/x', '{}');"
      "TM.exec('Orgdesk', 'activeGroupList', '', '');");

  // Back on the workbench's origin, a call acts again; the calls before it were handled
  // first (the page's calls reach the panel in order).
  Run("location.href = '" + workbench_.Url("/wb2") + "'");
  ASSERT_TRUE(WaitForTitle(L"workbench again"));
  Run("TM.exec('Orgdesk', 'OpenRCSBrowser', 'https://ok.example/b', '{}')");
  ASSERT_TRUE(WaitUntil([&] { return browser_.opened.size() >= 2; }));

  EXPECT_EQ(Opened(), (std::vector<std::string>{"https://ok.example/a", "https://ok.example/b"}));
  EXPECT_TRUE(TakeHostMessages().empty()) << "the contact picker was asked for";
  int groupPages = -1;
  OnUi([&] { groupPages = rolodesk_.groupPages; });
  EXPECT_EQ(groupPages, 0);
}

}  // namespace
}  // namespace orgdesktest
