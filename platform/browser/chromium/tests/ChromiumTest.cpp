// The Chromium engine against Debian's real headless Chromium, with pages served by the
// loopback server. Waits are bounded on the real clock: the browser is a real process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/browser/chromium/ChromiumPage.h"
#include "platform/browser/chromium/ChromiumProcess.h"
#include "platform/loopback/LoopbackHttpServer.h"

namespace kelchromium {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

const milliseconds kWait{15000};

// Collects a page's events (called on the reader thread) for the test thread.
class EventLog {
 public:
  ChromiumPage::EventHandler Handler() {
    return [this](const PageEvent& e) {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(e);
      changed_.notify_all();
    };
  }
  // The first event that `match` accepts, waiting for it; false on time-out.
  bool WaitFor(const std::function<bool(const PageEvent&)>& match, PageEvent* found = nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] {
      for (const auto& e : events_) {
        if (match(e)) {
          if (found)
            *found = e;
          return true;
        }
      }
      return false;
    });
  }
  bool WaitFor(PageEvent::Kind kind, PageEvent* found = nullptr) {
    return WaitFor([kind](const PageEvent& e) { return e.kind == kind; }, found);
  }
  // Waits until `count` events of `kind` arrived.
  bool WaitForCount(PageEvent::Kind kind, int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] {
      int n = 0;
      for (const auto& e : events_)
        n += e.kind == kind;
      return n >= count;
    });
  }
  std::vector<PageEvent> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PageEvent> events_;
};

kelstub::HttpScriptedAnswer Html(const std::string& body) {
  kelstub::HttpScriptedAnswer answer;
  answer.body = body;
  answer.contentType = "text/html; charset=utf-8";
  return answer;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// One browser for the cases of the suite; each case opens its own tab.
class ChromiumPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    browser_ = new ChromiumProcess();
    std::string error;
    if (!browser_->Start(ChromiumOptions(), &error))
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
    ASSERT_TRUE(server_.IsListening());
  }
  void OpenPage(ChromiumPage::HeaderHook hook = ChromiumPage::HeaderHook()) {
    page_ = std::make_unique<ChromiumPage>(*browser_);
    std::string error;
    ASSERT_TRUE(page_->Open(ChromiumPage::Options(), log_.Handler(), std::move(hook), &error))
        << error;
  }
  void TearDown() override { page_.reset(); }

  static ChromiumProcess* browser_;
  static std::string* startError_;
  kelstub::LoopbackHttpServer server_;
  EventLog log_;
  std::unique_ptr<ChromiumPage> page_;
};

ChromiumProcess* ChromiumPageTest::browser_ = nullptr;
std::string* ChromiumPageTest::startError_ = nullptr;

TEST_F(ChromiumPageTest, NavigationReportsUrlTitleAndLoadEnd) {
  server_.Answer("/page", Html("<html><head><title>Kel page</title></head><body>x</body></html>"));
  OpenPage();
  const std::string url = server_.Url("/page");
  ASSERT_TRUE(page_->Navigate(url));
  PageEvent end;
  ASSERT_TRUE(log_.WaitFor(PageEvent::kLoadEnd, &end));
  EXPECT_EQ(end.url, url);
  EXPECT_EQ(end.code, 200);
  EXPECT_TRUE(log_.WaitFor([](const PageEvent& e) {
    return e.kind == PageEvent::kTitleChanged && e.text == "Kel page";
  }));
  EXPECT_TRUE(log_.WaitFor(
      [&](const PageEvent& e) { return e.kind == PageEvent::kUrlChanged && e.url == url; }));
  // A same-document change of the address is a URL change too.
  ASSERT_TRUE(page_->RunScript("history.pushState({}, '', '/moved'); 1").ok);
  EXPECT_TRUE(log_.WaitFor([&](const PageEvent& e) {
    return e.kind == PageEvent::kUrlChanged && e.url == server_.Url("/moved");
  }));
  for (const auto& e : log_.Events())
    EXPECT_NE(e.kind, PageEvent::kLoadFailed) << e.url << " " << e.text;
}

TEST_F(ChromiumPageTest, FailedLoadsReportTheirNetError) {
  std::string closedPort;
  {
    kelstub::LoopbackHttpServer closed;
    closedPort = closed.Url("/gone");
  }
  struct Case {
    const char* name;
    std::string url;
    std::string text;
    int code;
  };
  const std::vector<Case> cases = {
      {"closed port", closedPort, "net::ERR_CONNECTION_REFUSED", -102},
      {"invalid address", "http://[bad", "net::ERR_INVALID_URL", -300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog log;
    ChromiumPage page(*browser_);
    std::string error;
    ASSERT_TRUE(page.Open(ChromiumPage::Options(), log.Handler(), nullptr, &error)) << error;
    ASSERT_TRUE(page.Navigate(c.url));
    PageEvent failed;
    ASSERT_TRUE(log.WaitFor(PageEvent::kLoadFailed, &failed));
    EXPECT_EQ(failed.url, c.url);
    EXPECT_EQ(failed.text, c.text);
    EXPECT_EQ(failed.code, c.code);
  }
}

TEST_F(ChromiumPageTest, ClosingWithALoadUnderwayCallsNothingMore) {
  kelstub::HttpScriptedAnswer held = Html("<html><title>late</title></html>");
  held.hold = true;
  server_.Answer("/slow", held);
  OpenPage();
  ASSERT_TRUE(page_->Navigate(server_.Url("/slow")));
  ASSERT_TRUE(server_.WaitForRequests(1));
  page_.reset();  // the log would fail the test from here on; ASan sees a late call
  server_.ReleaseHeld();
  ChromiumPage next(*browser_);
  std::string error;
  ASSERT_TRUE(next.Open(ChromiumPage::Options(), nullptr, nullptr, &error)) << error;
  EXPECT_EQ(next.RunScript("'still here'").text, "still here");
}

TEST_F(ChromiumPageTest, ScriptTextRoundTripsIntactBothWays) {
  server_.Answer("/page", Html("<html><body>round trip</body></html>"));
  OpenPage();
  ASSERT_TRUE(page_->Navigate(server_.Url("/page")));
  ASSERT_TRUE(log_.WaitFor(PageEvent::kLoadEnd));
  struct Case {
    const char* name;
    std::string text;
    int utf16Length;
    std::string back = std::string();  // what comes back when not `text` itself
  };
  const std::vector<Case> cases = {
      {"quotes", "say \"hi\" and 'bye' `tick`", 25},
      {"backslashes", "C:\\dir\\n\\\\x\\u0041", 17},
      {"line breaks", "a\nb\r\nc\td", 8},
      {"line and paragraph separators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       5},
      {"surrogate pair and CJK", "\xF0\x9F\x98\x80 \xE4\xB8\xAD\xE6\x96\x87", 5},
      {"script end tag", "</script><script>alert(1)</script>", 34},
      {"control characters", std::string("nul\0end\x01\x1f", 9), 9},
      {"empty", "", 0},
      {"not UTF-8",
       "a\xff"
       "b",
       3,
       "a\xEF\xBF\xBD"
       "b"},
  };
  int calls = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptResult stored = page_->RunScript(
        "window.kelText = " + ChromiumPage::ScriptString(c.text) + "; window.kelText");
    ASSERT_TRUE(stored.ok) << stored.error;
    const std::string& back = c.back.empty() ? c.text : c.back;
    EXPECT_EQ(stored.text, back);
    // The page holds the very characters (UTF-16 units), not an escaped form.
    EXPECT_EQ(page_->RunScript("String(window.kelText.length)").text,
              std::to_string(c.utf16Length));
    // Page to native: the same text through the page's call.
    ASSERT_TRUE(page_->RunScript("kelNativeCall(window.kelText); 1").ok);
    ++calls;
    ASSERT_TRUE(log_.WaitForCount(PageEvent::kNativeCall, calls));
    auto events = log_.Events();
    std::vector<PageEvent> native;
    for (const auto& e : events) {
      if (e.kind == PageEvent::kNativeCall)
        native.push_back(e);
    }
    ASSERT_EQ(native.size(), static_cast<size_t>(calls));
    EXPECT_EQ(native.back().text, back);
    EXPECT_EQ(native.back().url, server_.Url("/page"));
  }
  // Other values come back as JSON; a thrown error is a failure with its text.
  EXPECT_EQ(page_->RunScript("({a: [1, 'x'], b: null})").text, "{\"a\":[1,\"x\"],\"b\":null}");
  EXPECT_EQ(page_->RunScript("41 + 1").text, "42");
  EXPECT_EQ(page_->RunScript("Promise.resolve('later')").text, "later");
  ScriptResult thrown = page_->RunScript("throw new Error('bad thing')");
  EXPECT_FALSE(thrown.ok);
  EXPECT_NE(thrown.error.find("bad thing"), std::string::npos) << thrown.error;
}

TEST_F(ChromiumPageTest, NativeCallArrivesFromMainFrameOnly) {
  // The frame tries the page's call and the raw binding under it; then the main frame
  // calls once the frame has loaded, telling what the frame saw.
  server_.Answer("/frame", Html("<html><body><script>"
                                "window.frameSaw = typeof window.kelNativeCall;"
                                "try { window.kelNativeCall('{\"from\":\"frame\"}'); } catch (e) {}"
                                "try { window.__kelChromiumCall('{\"from\":\"frame-raw\"}'); }"
                                " catch (e) {}"
                                "</script></body></html>"));
  server_.Answer("/main", Html("<html><body><iframe id=f src=\"/frame\"></iframe><script>"
                               "document.getElementById('f').onload = function () {"
                               "  var saw = document.getElementById('f').contentWindow.frameSaw;"
                               "  kelNativeCall(JSON.stringify({from: 'main', frameSaw: saw}));"
                               "};</script></body></html>"));
  OpenPage();
  ASSERT_TRUE(page_->Navigate(server_.Url("/main")));
  PageEvent call;
  ASSERT_TRUE(log_.WaitFor(PageEvent::kNativeCall, &call));
  EXPECT_EQ(call.text, "{\"from\":\"main\",\"frameSaw\":\"undefined\"}");
  EXPECT_EQ(call.url, server_.Url("/main"));
  // The frame's calls ran before the main frame's: none of them arrived.
  ASSERT_TRUE(log_.WaitFor(PageEvent::kLoadEnd));
  ASSERT_TRUE(page_->RunScript("1").ok);
  int native = 0;
  for (const auto& e : log_.Events())
    native += e.kind == PageEvent::kNativeCall;
  EXPECT_EQ(native, 1);
}

TEST_F(ChromiumPageTest, HeaderHookAddsHeadersToPageAndFetch) {
  server_.Answer("/api", Html("ok"));
  server_.Answer("/page", Html("<html><body><script>"
                               "fetch('/api', {method: 'POST', body: 'x'})"
                               ".then(function (r) { return r.text(); })"
                               ".then(function (t) { document.title = 'fetched ' + t; });"
                               "</script></body></html>"));
  std::mutex mutex;
  std::vector<PageRequest> seen;
  OpenPage([&](const PageRequest& request, std::map<std::string, std::string>* add) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back(request);
    }
    (*add)["X-Kel-Token"] = "t0k\"en";
  });
  ASSERT_TRUE(page_->Navigate(server_.Url("/page")));
  ASSERT_TRUE(log_.WaitFor([](const PageEvent& e) {
    return e.kind == PageEvent::kTitleChanged && e.text == "fetched ok";
  }));
  std::map<std::string, kelstub::HttpRecordedRequest> byPath;
  for (const auto& r : server_.Requests())
    byPath[r.path] = r;
  ASSERT_EQ(byPath.count("/page"), 1u);
  ASSERT_EQ(byPath.count("/api"), 1u);
  EXPECT_EQ(byPath["/page"].Header("X-Kel-Token"), "t0k\"en");
  EXPECT_EQ(byPath["/api"].Header("X-Kel-Token"), "t0k\"en");
  EXPECT_EQ(byPath["/api"].method, "POST");
  EXPECT_EQ(byPath["/api"].body, "x");
  // The page's own headers stay.
  EXPECT_FALSE(byPath["/page"].Header("User-Agent").empty());

  std::lock_guard<std::mutex> lock(mutex);
  bool document = false, fetch = false;
  for (const auto& r : seen) {
    if (r.url == server_.Url("/page") && r.method == "GET" && r.resourceType == "Document")
      document = true;
    if (r.url == server_.Url("/api") && r.method == "POST" && r.resourceType == "XHR")
      fetch = true;
  }
  EXPECT_TRUE(document);
  EXPECT_TRUE(fetch);
}

// A browser of its own per case: these end it.
TEST(ChromiumProcessTest, BrowserKilledFromOutsideIsReportedAndCallsFailFast) {
  ChromiumProcess browser;
  std::mutex mutex;
  std::condition_variable changed;
  std::string why;
  browser.SetDeathHandler([&](const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    why = text;
    changed.notify_all();
  });
  std::string error;
  ASSERT_TRUE(browser.Start(ChromiumOptions(), &error)) << error;
  ChromiumPage page(browser);
  ASSERT_TRUE(page.Open(ChromiumPage::Options(), nullptr, nullptr, &error)) << error;

  ASSERT_EQ(kill(browser.Pid(), SIGKILL), 0);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kWait, [&] { return !why.empty(); }));
  }
  EXPECT_FALSE(browser.IsRunning());
  auto start = steady_clock::now();
  ScriptResult r = page.RunScript("1");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(page.Navigate("about:blank"));
  EXPECT_FALSE(browser.Call("Browser.getVersion").ok);
  EXPECT_LT(steady_clock::now() - start, milliseconds(1000));
}

TEST(ChromiumProcessTest, DestroyingTheOwnerEndsTheBrowserAndRemovesItsProfile) {
  auto browser = std::make_unique<ChromiumProcess>();
  std::string error;
  ASSERT_TRUE(browser->Start(ChromiumOptions(), &error)) << error;
  pid_t pid = browser->Pid();
  std::string profile = browser->ProfileDir();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Exists(profile));
  {
    ChromiumPage page(*browser);
    ASSERT_TRUE(page.Open(ChromiumPage::Options(), nullptr, nullptr, &error)) << error;
  }
  browser.reset();
  // Reaped: the pid names no process (not even a zombie) any more.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(Exists(profile));
}

TEST(ChromiumProcessTest, MissingBinaryFailsToStartWithoutLeftovers) {
  ChromiumProcess browser;
  ChromiumOptions options;
  options.binary = "/nonexistent/chromium";
  std::string error;
  EXPECT_FALSE(browser.Start(options, &error));
  EXPECT_NE(error.find("/nonexistent/chromium"), std::string::npos) << error;
  EXPECT_FALSE(browser.IsRunning());
  EXPECT_EQ(browser.Pid(), -1);
  EXPECT_FALSE(browser.Call("Browser.getVersion").ok);
}

}  // namespace
}  // namespace kelchromium
