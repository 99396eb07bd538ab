// The browser control over a real headless Chromium with the page bridge: this program is
// also its own render process (as the window program is), which installs _TidemoorApi_, TM
// and JS_GlobalVal in every allowed frame before the frame's scripts. The call window's
// side is a recording owner window: it sees the control's relayed messages with their
// records, and the control's scripts reach the frame that finished loading last.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "callwindow/window/CallWindowMessages.h"
#include "callwindow/window/bridge/FunRouting.h"
#include "callwindow/window/browser/BrowserApp.h"
#include "callwindow/window/browser/CefCtrl.h"
#include "platform/browser/cef/CefTesting.h"
#include "platform/browser/cef/tests/PageServer.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/winuser/control/WinUserControl.h"

namespace {

constexpr auto kWait = std::chrono::seconds(90);  // generous: a busy machine makes the browser slow

struct Seen {
  UINT message = 0;
  std::wstring title;
  CefExec_Args exec;
  CefAjax_Args ajax;
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<Seen>* g_seen = nullptr;

LRESULT Owner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message < WM_CEF_CREATED || message > WM_CEF_LOADEND)
    return DefWindowProcW(window, message, wParam, lParam);
  Seen s;
  s.message = message;
  if (message == WM_CEF_TITLE) {
    s.title = callwindow::TakeTitle(wParam, lParam);
  } else if (message == WM_CEF_EXEC) {
    if (auto r = callwindow::TakeRecord<CefExec_Args>(wParam))
      s.exec = *r;
  } else if (message == WM_CEF_AJAX) {
    if (auto r = callwindow::TakeRecord<CefAjax_Args>(wParam))
      s.ajax = *r;
  }
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_seen)
    g_seen->push_back(std::move(s));
  g_changed.notify_all();
  return 0;
}

class BrowserControlTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    {
      std::lock_guard<std::mutex> guard(g_mutex);
      g_seen = &seen_;
    }
    ASSERT_TRUE(InitCef(nullptr, callwindow::OnBridgeContextCreated));
    kelhost::RunOnQueue(1, [this] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = Owner;
      wc.lpszClassName = L"BrowserControlTestOwner";
      RegisterClassExW(&wc);
      owner_ = CreateWindowExW(0, L"BrowserControlTestOwner", L"", 0, 0, 0, 800, 600, nullptr,
                               nullptr, nullptr, nullptr);
      manager_.reset(new DuiLib::CPaintManagerUI());
      manager_->Init(owner_);
      control_ = new DuiLib::CCefCtrlUI();
      manager_->AttachDialog(control_);
    });
    ASSERT_NE(nullptr, owner_);
  }
  void TearDown() override {
    // The control's destructor closes the browser and ends CEF.
    kelhost::RunOnQueue(1, [this] {
      manager_.reset();
      if (owner_)
        DestroyWindow(owner_);
    });
    {
      std::lock_guard<std::mutex> guard(g_mutex);
      g_seen = nullptr;
    }
    HostFixture::TearDown();
  }
  void Create(const std::string& path, const std::map<std::wstring, std::wstring>& values) {
    const std::string address = server_.Url(path);
    std::wstring url(address.begin(), address.end());
    kelhost::RunOnQueue(1, [&] {
      control_->CreateBrowser(url, values);
      RECT pos{10, 20, 410, 320};
      control_->SetPos(pos);
    });
  }
  // Waits for a message that `match` accepts.
  bool WaitFor(const std::function<bool(const Seen&)>& match, Seen* found = nullptr) {
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, kWait, [&] {
      for (const auto& s : seen_) {
        if (match(s)) {
          if (found)
            *found = s;
          return true;
        }
      }
      return false;
    });
  }
  int LoadEnds() {
    std::lock_guard<std::mutex> guard(g_mutex);
    int n = 0;
    for (const auto& x : seen_)
      n += x.message == WM_CEF_LOADEND ? 1 : 0;
    return n;
  }
  bool Exec(const std::wstring& command, Seen* found) {
    return WaitFor(
        [&](const Seen& s) { return s.message == WM_CEF_EXEC && s.exec.command == command; },
        found);
  }

  cef_test::PageServer server_;
  HWND owner_ = nullptr;
  std::unique_ptr<DuiLib::CPaintManagerUI> manager_;
  DuiLib::CCefCtrlUI* control_ = nullptr;
  std::vector<Seen> seen_;
};

TEST_F(BrowserControlTest, FramesGetTheBridgeAndValuesAndTheirCallsReachTheWindow) {
  server_.Page("/call",
               "<html><head><title>\xe9\x80\x9a\xe8\xaf\x9d</title><script>\n"
               "var g = window.JS_GlobalVal || {};\n"
               "TM.exec('Callpane', 'values', g.user + '|' + g.room + '|' + typeof g.room + '|' +\n"
               "    g.name, undefined);\n"
               "var r = TM.exec('Callpane', 'shape', '', {k: 1});\n"
               "TM.exec('Callpane', 'result', r.status + '|' + r.txt + '|' + r.json, null);\n"
               "window.answer = '';\n"
               "TM.ajax('Paneport', 'first', 't', undefined, function () {});\n"
               "TM.ajax('Paneport', 'second', 't', {a: [1, 2]}, function (s, t, j) {\n"
               "  TM.exec('Callpane', 'answered', s + '|' + t + '|' + JSON.stringify(j));\n"
               "});\n"
               "</script></head><body><iframe src='/inner'></iframe></body></html>");
  server_.Page("/inner",
               "<script>TM.exec('Callpane', 'inner', JS_GlobalVal.user + '|' +\n"
               "    typeof _TidemoorApi_);</script>");
  Create("/call", {{L"user", L"a"}, {L"room", L"7"}, {L"name", L"\u4e2d\u6587"}});

  Seen s;
  ASSERT_TRUE(Exec(L"values", &s));
  EXPECT_EQ(L"a|7|string|\u4e2d\u6587", s.exec.txt);
  EXPECT_EQ(L"Callpane", s.exec.module);
  EXPECT_EQ(L"{}", s.exec.json);  // json undefined goes as an empty object
  ASSERT_TRUE(Exec(L"result", &s));
  EXPECT_EQ(L"0||undefined", s.exec.txt);
  ASSERT_TRUE(Exec(L"shape", &s));
  EXPECT_EQ(L"{\"k\":1}", s.exec.json);
  ASSERT_TRUE(Exec(L"inner", &s));
  EXPECT_EQ(L"a|object", s.exec.txt);
  ASSERT_TRUE(
      WaitFor([](const Seen& x) { return x.message == WM_CEF_AJAX && x.ajax.id == 2; }, &s));
  EXPECT_EQ(L"second", s.ajax.command);
  EXPECT_EQ(L"{\"a\":[1,2]}", s.ajax.json);
  ASSERT_TRUE(
      WaitFor([](const Seen& x) { return x.message == WM_CEF_AJAX && x.ajax.id == 1; }, &s));
  EXPECT_EQ(L"{}", s.ajax.json);
  ASSERT_TRUE(WaitFor([](const Seen& x) { return x.message == WM_CEF_CREATED; }));
  // Once it exists, the browser's window fills the control (at 0,0 in its child window).
  kelhost::WaitIdle();
  HWND browserWindow = control_->Handler()->BrowserWindow();
  ASSERT_NE(nullptr, browserWindow);
  kelhost::WindowInfo info;
  ASSERT_TRUE(kelhost::ReadWindow(browserWindow, &info));
  EXPECT_EQ(400, info.rect.right - info.rect.left);
  EXPECT_EQ(300, info.rect.bottom - info.rect.top);
  ASSERT_TRUE(WaitFor(
      [](const Seen& x) { return x.message == WM_CEF_TITLE && x.title == L"\u901a\u8bdd"; }));

  // Both frames' load ends come; the main frame's comes last and takes the scripts.
  auto loadEnds = [this] {
    std::lock_guard<std::mutex> guard(g_mutex);
    int n = 0;
    for (const auto& x : seen_)
      n += x.message == WM_CEF_LOADEND ? 1 : 0;
    return n;
  };
  for (int i = 0; i < 100 && loadEnds() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GE(loadEnds(), 2);
  kelhost::RunOnQueue(1, [this] {
    control_->ExecuteJavaScript(L"TM._api_._run_callback_('2', 100, 'wait', {});");
    control_->ExecuteJavaScript(L"TM._api_._run_callback_('2', 200, 'ok', {\"b\": 1});");
    control_->ExecuteJavaScript(L"TM._api_._run_callback_('2', 200, 'late', {});");
  });
  bool answeredOk = WaitFor([](const Seen& x) {
    return x.message == WM_CEF_EXEC && x.exec.command == L"answered" &&
           x.exec.txt == L"200|ok|{\"b\":1}";
  });
  if (!answeredOk) {
    std::lock_guard<std::mutex> guard(g_mutex);
    for (const auto& x : seen_)
      ADD_FAILURE() << x.message << " " << std::string(x.exec.command.begin(), x.exec.command.end())
                    << " " << std::string(x.exec.txt.begin(), x.exec.txt.end());
  }
  ASSERT_TRUE(answeredOk);
  int answered = 0;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    for (const auto& x : seen_)
      answered += x.message == WM_CEF_EXEC && x.exec.command == L"answered" ? 1 : 0;
  }
  EXPECT_EQ(2, answered);  // status 100 kept the call, 200 ended it, the late one is ignored
}

TEST_F(BrowserControlTest, AFrameOfAnotherOriginGetsNoBridgeAndCannotPost) {
  cef_test::PageServer other;
  std::string inner = other.Url("/inner");
  other.Page("/inner",
             "<script>var t = typeof TM + '|' + typeof _TidemoorApi_ + '|' +"
             " typeof JS_GlobalVal;\n"
             "document.title = t;</script>");
  server_.Page("/call",
               "<html><body><script>TM.exec('Callpane', 'main', 'ok');</script>"
               "<iframe src='" +
                   inner + "'></iframe></body></html>");
  Create("/call", {{L"user", L"a"}});
  Seen s;
  ASSERT_TRUE(Exec(L"main", &s));
  // The other page has its own origin (another port): it loads, but gets nothing.
  for (int i = 0; i < 40; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::lock_guard<std::mutex> guard(g_mutex);
  for (const auto& x : seen_)
    EXPECT_NE(L"inner", x.exec.command);
}

// Frames inside the call page that are not of its origin (an advert of another origin, a
// sandboxed widget at the page's own address) finish loading after the page, once more
// after a reload: the host's scripts and its answers to the page's calls still go to the
// page.
TEST_F(BrowserControlTest, TheHostsScriptsAndAnswersStayWithThePageWhenOtherFramesReload) {
  cef_test::PageServer ads;
  const char reloadOnce[] =
      "<script>window.onload = function () { setTimeout(function () {\n"
      "  if (location.search !== '?again') location.replace(location.pathname + '?again');\n"
      "}, 0); };</script>";
  ads.Page("/ad", reloadOnce);
  server_.Page("/widget", reloadOnce);
  server_.Page("/call",
               "<html><body><script>\n"
               "TM.ajax('Paneport', 'ask', '', {}, function (s, t) {\n"
               "  TM.exec('Callpane', 'answered', s + '|' + t + '|' + location.pathname);\n"
               "});\n"
               "</script><iframe src='" +
                   ads.Url("/ad") +
                   "'></iframe>"
                   "<iframe sandbox='allow-scripts' src='/widget'></iframe></body></html>");
  Create("/call", {{L"user", L"a"}});
  ASSERT_TRUE(
      WaitFor([](const Seen& x) { return x.message == WM_CEF_AJAX && x.ajax.command == L"ask"; }));
  // Both frames, the page, and both frames again.
  for (int i = 0; i < 400 && LoadEnds() < 5; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(5, LoadEnds());
  EXPECT_EQ(2u, ads.Requests("/ad"));
  EXPECT_EQ(2u, server_.Requests("/widget"));
  kelhost::RunOnQueue(1, [this] {
    control_->ExecuteJavaScript(L"TM.exec('Callpane', 'ran', location.pathname);");
    control_->ExecuteJavaScript(L"TM._api_._run_callback_('1', 200, 'ok', {});");
  });
  Seen s;
  ASSERT_TRUE(Exec(L"ran", &s));
  EXPECT_EQ(L"/call", s.exec.txt);
  ASSERT_TRUE(Exec(L"answered", &s));
  EXPECT_EQ(L"200|ok|/call", s.exec.txt);
}

// A sandboxed frame has an opaque origin though its address is the page's: it gets no
// bridge and no start-up values, and cannot call the host.
TEST_F(BrowserControlTest, ASandboxedFrameOfThePageAddressGetsNothing) {
  server_.Page("/frame",
               "<script>\n"
               "parent.postMessage(typeof TM + '|' + typeof _TidemoorApi_ + '|' +\n"
               "    typeof JS_GlobalVal, '*');\n"
               "if (window._TidemoorApi_) _TidemoorApi_.exec('Callpane', 'sandboxed', '', '{}');\n"
               "if (window.TM) TM.exec('Callpane', 'sandboxed', '');\n"
               "</script>");
  server_.Page("/call",
               "<html><body><script>\n"
               "window.addEventListener('message', function (e) {\n"
               "  TM.exec('Callpane', 'seen', String(e.data));\n"
               "});\n"
               "</script><iframe sandbox='allow-scripts' src='/frame'></iframe></body></html>");
  Create("/call", {{L"user", L"a"}});
  Seen s;
  ASSERT_TRUE(Exec(L"seen", &s));
  EXPECT_EQ(L"undefined|undefined|undefined", s.exec.txt);
  // The frame's own call, had it one, came before its message.
  std::lock_guard<std::mutex> guard(g_mutex);
  for (const auto& x : seen_)
    EXPECT_NE(L"sandboxed", x.exec.command);
}

// A popup opened without an address takes the page's rule with it: its opener cannot send it
// to another origin, only within the allowed ones.
TEST_F(BrowserControlTest, APopupCannotBeSentToAnotherOrigin) {
  cef_test::PageServer foreign;
  foreign.Page("/foreign", "<html><body>foreign</body></html>");
  server_.Page("/popup", "<html><body>ours</body></html>");
  server_.Page("/call",
               "<html><body><script>\n"
               "var f = window.open(''); f.location = '" +
                   foreign.Url("/foreign") +
                   "';\n"
                   "var o = window.open(''); o.location = '/popup';\n"
                   "</script></body></html>");
  const int before = kelcef::PageCount();  // the browser's own first tab
  Create("/call", {{L"user", L"a"}});
  for (int i = 0; i < 400 && server_.Requests("/popup") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(1u, server_.Requests("/popup"));
  // The refused popup closes: the call page and the allowed popup stay open.
  int pages = kelcef::PageCount();
  for (int i = 0; i < 400 && pages != before + 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    pages = kelcef::PageCount();
  }
  EXPECT_EQ(before + 2, pages);
  EXPECT_EQ(0u, foreign.Requests("/foreign"));
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--type=renderer") {
      // As the window program's entry: the toolkit first, then CEF, which serves the
      // render side here and answers false once the browser process has gone.
      DuiLib::CPaintManagerUI::SetInstance(nullptr);
      bool started = InitCef(nullptr, callwindow::OnBridgeContextCreated);
      kelhost::StopHost();
      return started ? 1 : 0;
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
