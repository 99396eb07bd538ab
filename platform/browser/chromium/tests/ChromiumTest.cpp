// The Chromium engine against Debian's real headless Chromium, with pages served by the
// loopback server. Waits are bounded on the real clock: the browser is a real process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/browser/chromium/ChromiumPage.h"
#include "platform/browser/chromium/ChromiumProcess.h"
#include "platform/loopback/LoopbackHttpServer.h"

namespace kelchromium {
namespace {

using std::chrono::milliseconds;

// Generous: with other work on the machine a browser takes long to start and to load a
// page; each wait ends as soon as what it waits for comes.
const milliseconds kWait{90000};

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

// The processes below `root` (children, their children ...), from /proc.
std::vector<pid_t> Descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    children.emplace(parent, static_cast<pid_t>(std::stol(name)));
  }
  std::vector<pid_t> found;
  std::vector<pid_t> todo = {root};
  while (!todo.empty()) {
    const pid_t at = todo.back();
    todo.pop_back();
    auto range = children.equal_range(at);
    for (auto it = range.first; it != range.second; ++it) {
      found.push_back(it->second);
      todo.push_back(it->second);
    }
  }
  return found;
}

// Gone, or a zombie that only waits for its reaper.
bool Ended(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH)
    return true;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

// A stand-in for the browser binary: a shell script `body` in a folder of its own,
// removed with the object. The script may leave files beside itself ("$0.pid").
class StandIn {
 public:
  explicit StandIn(const std::string& body) {
    std::string tmp = (std::filesystem::temp_directory_path() / "kelstandin.XXXXXX").string();
    if (!mkdtemp(tmp.data()))
      return;
    dir_ = tmp;
    path_ = dir_ + "/chromium";
    std::ofstream(path_) << "#!/bin/sh\n" << body;
    chmod(path_.c_str(), 0700);
  }
  ~StandIn() {
    std::error_code ec;
    if (!dir_.empty())
      std::filesystem::remove_all(dir_, ec);
  }
  const std::string& Path() const { return path_; }
  // The text of the file "<script>.<suffix>" the script wrote.
  std::string Written(const std::string& suffix) const {
    std::ifstream in(path_ + "." + suffix);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string dir_;
  std::string path_;
};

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
  // A port bound but not listening refuses connections, and no other server of the
  // machine (tests run side by side) can take it meanwhile.
  const int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(bound, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::unique_ptr<int, void (*)(int*)> keep(new int(bound), [](int* fd) {
    close(*fd);
    delete fd;
  });
  const std::string closedPort =
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/gone";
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
  ASSERT_TRUE(server_.WaitForRequests(1, kWait));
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
  // Calls that waited for a browser that is gone would wait past the test's own time-out.
  ChromiumOptions options;
  options.answerLimit = std::chrono::minutes(10);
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
  ASSERT_TRUE(browser.Start(options, &error)) << error;
  ChromiumPage page(browser);
  ASSERT_TRUE(page.Open(ChromiumPage::Options(), nullptr, nullptr, &error)) << error;

  ASSERT_EQ(kill(browser.Pid(), SIGKILL), 0);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kWait, [&] { return !why.empty(); }));
  }
  EXPECT_FALSE(browser.IsRunning());
  ScriptResult r = page.RunScript("1");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(page.Navigate("about:blank"));
  EXPECT_FALSE(browser.Call("Browser.getVersion").ok);
}

// Chromium started with a dozen others on a busy machine takes up to half a minute to
// answer its first command; this one takes longer than the ten seconds a fixed start
// deadline gave it, and then answers a script that settles only after as long again.
TEST(ChromiumProcessTest, ASlowBrowserIsWaitedForToStartAndToAnswer) {
  StandIn slow("sleep 12\nexec " + ChromiumOptions().binary + " \"$@\"\n");
  ChromiumOptions options;
  options.binary = slow.Path();
  ChromiumProcess browser;
  std::string error;
  ASSERT_TRUE(browser.Start(options, &error)) << error;

  kelstub::LoopbackHttpServer server;
  server.Answer("/page", Html("<html><head><title>served</title></head></html>"));
  EventLog log;
  ChromiumPage page(browser);
  ASSERT_TRUE(page.Open(ChromiumPage::Options(), log.Handler(), nullptr, &error)) << error;
  ASSERT_TRUE(page.Navigate(server.Url("/page")));
  PageEvent end;
  ASSERT_TRUE(log.WaitFor(PageEvent::kLoadEnd, &end));
  EXPECT_EQ(end.code, 200);
  ScriptResult late =
      page.RunScript("new Promise(function (done) { setTimeout(done, 12000, 'late'); })");
  EXPECT_TRUE(late.ok) << late.error;
  EXPECT_EQ(late.text, "late");
}

// What ends a wait for the browser: its death at once, and a live browser that never
// answers at the answer limit; either way Start fails and leaves nothing behind.
TEST(ChromiumProcessTest, ABrowserThatDiesOrNeverAnswersFailsStartWithoutLeftovers) {
  struct Case {
    const char* name;
    std::string body;
    // Past the test's own time-out where only the browser's death may end the wait.
    std::chrono::milliseconds answerLimit;
  };
  const std::string record = "echo $$ > \"$0.pid\"\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";
  const std::vector<Case> cases = {
      {"ends before answering", record + "exit 3\n", std::chrono::minutes(10)},
      {"lives and never answers", record + "exec sleep 600\n", milliseconds(1500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn standIn(c.body);
    ChromiumOptions options;
    options.binary = standIn.Path();
    options.answerLimit = c.answerLimit;
    ChromiumProcess browser;
    std::string error;
    EXPECT_FALSE(browser.Start(options, &error));
    EXPECT_NE(error.find("does not answer"), std::string::npos) << error;
    EXPECT_FALSE(browser.IsRunning());
    EXPECT_EQ(browser.Pid(), -1);
    // The stand-in is reaped and its profile folder gone.
    const pid_t pid = static_cast<pid_t>(std::atoi(standIn.Written("pid").c_str()));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    const std::string args = standIn.Written("args");
    const std::string flag = "--user-data-dir=";
    const size_t at = args.find(flag);
    ASSERT_NE(at, std::string::npos) << args;
    const std::string profile =
        args.substr(at + flag.size(), args.find('\n', at) - at - flag.size());
    EXPECT_FALSE(profile.empty());
    EXPECT_FALSE(Exists(profile)) << profile;
  }
}

TEST(ChromiumProcessTest, DestroyingTheOwnerEndsTheBrowserAndRemovesItsProfile) {
  struct Case {
    const char* name;
    std::chrono::milliseconds stopGrace;
  };
  // On a busy machine the browser's own close overruns its grace and it is killed: its
  // helpers (zygote, renderer, network service) then outlive it for a while, still
  // writing into the profile. Either way they end with it, before the folder goes.
  const std::vector<Case> cases = {
      {"closes in its own time", ChromiumOptions().stopGrace},
      {"killed as its close overruns the grace", milliseconds(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChromiumOptions options;
    options.stopGrace = c.stopGrace;
    auto browser = std::make_unique<ChromiumProcess>();
    std::string error;
    ASSERT_TRUE(browser->Start(options, &error)) << error;
    pid_t pid = browser->Pid();
    std::string profile = browser->ProfileDir();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Exists(profile));
    {
      ChromiumPage page(*browser);
      ASSERT_TRUE(page.Open(ChromiumPage::Options(), nullptr, nullptr, &error)) << error;
    }
    const std::vector<pid_t> helpers = Descendants(pid);
    EXPECT_FALSE(helpers.empty());
    browser.reset();
    // Reaped: the pid names no process (not even a zombie) any more.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    for (pid_t helper : helpers)
      EXPECT_TRUE(Ended(helper)) << helper;
    EXPECT_FALSE(Exists(profile));
  }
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

// The pages of these tests come from the loopback server. A browser on a busy machine
// may connect a second or more before it writes its request; the server answers it
// rather than closing the connection (the browser saw an empty answer, ERR_EMPTY_RESPONSE).
TEST(LoopbackPageServerTest, ARequestWrittenLateOnItsConnectionIsAnswered) {
  kelstub::LoopbackHttpServer server;
  server.Answer("/page", Html("late but served"));
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(s, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server.Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::this_thread::sleep_for(milliseconds(2500));
  const std::string request = "GET /page HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(send(s, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  std::string answer;
  char chunk[4096];
  for (ssize_t n; (n = recv(s, chunk, sizeof chunk, 0)) > 0;)
    answer.append(chunk, static_cast<size_t>(n));
  close(s);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("late but served"), std::string::npos) << answer;
}

}  // namespace
}  // namespace kelchromium
