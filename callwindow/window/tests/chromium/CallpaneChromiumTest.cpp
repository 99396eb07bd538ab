// The window program Callpane in headless Chromium, started through the control library
// as the host starts it: a frame of the page's origin gets the bridge and its own start-up
// values exchange, a frame of another origin gets neither, ajax calls are numbered per
// frame; the host's ResAjax answer reaches the page, and the exit box ends the window.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "callwindow/control/Paneport.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "toolkit/TextConv.h"

namespace {

constexpr auto kPatience = std::chrono::seconds(60);

struct PageCall {
  std::wstring module, command, txt, json;
  int id = -1;  // ajax only
};

class Host : public kel::child_ctrl::CPaneport {
 public:
  ~Host() override {
    UnregisterInstance();
    WaitForMessageBoxes();
  }
  void OnCefWndReady() override {
    std::wstring script;
    Note([&] {
      if (++ready == 1)
        script = onFirstReady;
    });
    if (!script.empty())
      ExecuteJS(script);
  }
  void OnCefExec(std::wstring module,
                 std::wstring command,
                 std::wstring txt,
                 std::wstring json) override {
    Note([&] { calls.push_back({module, command, txt, json, -1}); });
  }
  void OnCefAjax(int id,
                 std::wstring module,
                 std::wstring command,
                 std::wstring txt,
                 std::wstring json) override {
    Note([&] { calls.push_back({module, command, txt, json, id}); });
  }
  void OnCefProcessExit() override {
    Note([&] { ++exits; });
  }
  int ShowMessageBox(std::wstring&, std::wstring&, int& cb_id) override {
    Note([&] { boxes.push_back(cb_id); });
    return 1;
  }

  bool WaitUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, kPatience, done);
  }
  std::vector<PageCall> Calls(const std::wstring& command) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<PageCall> out;
    for (const PageCall& call : calls)
      if (call.command == command)
        out.push_back(call);
    return out;
  }
  size_t Count(const std::wstring& command) { return Calls(command).size(); }
  // For WaitUntil's condition, which runs under the lock.
  size_t CountHeld(const std::wstring& command) const {
    size_t n = 0;
    for (const PageCall& call : calls)
      n += call.command == command;
    return n;
  }

  std::mutex lock;
  std::condition_variable changed;
  std::wstring onFirstReady;  // sent to the page when it is first ready (set before InitIPC)
  int ready = 0;
  int exits = 0;
  std::vector<PageCall> calls;
  std::vector<int> boxes;

 private:
  void Note(const std::function<void()>& change) {
    std::lock_guard<std::mutex> guard(lock);
    change();
    changed.notify_all();
  }
};

kelstub::HttpScriptedAnswer Html(const std::string& body) {
  kelstub::HttpScriptedAnswer answer;
  answer.body =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>";
  answer.contentType = "text/html; charset=utf-8";
  return answer;
}

TEST(CallpaneInChromium, ThePageGetsTheBridgeAndItsValuesAndAFrameOfAnotherOriginNothing) {
  kelstub::LoopbackHttpServer page;
  kelstub::LoopbackHttpServer foreign;  // another port: another origin
  page.Answer("/main",
              Html("<script>"
                   "TM.exec('Paneport', 'values', JSON.stringify(JS_GlobalVal), undefined);"
                   "TM.ajax('Paneport', 'first', '', undefined, function () {});"
                   "TM.ajax('Paneport', 'second', '', {}, function () {});"
                   "var r = TM.exec('Paneport', 'result', '', {});"
                   "TM.exec('Paneport', 'exec_result', r.status + '|' + r.txt + '|' + "
                   "  typeof r.json + '|' + typeof TM.test());"
                   "</script>"
                   "<iframe src=\"" +
                   foreign.Url("/foreign") + "\"></iframe>"));
  foreign.Answer("/foreign",
                 Html("<script>"
                      "if (window._TidemoorApi_) _TidemoorApi_.exec('Paneport', 'foreign', "
                      "  typeof window.JS_GlobalVal, '{}');"
                      "if (window.TM) TM.exec('Paneport', 'foreign', 'TM', {});"
                      "</script>"));

  Host host;
  kel::child_ctrl::CefWnd_Info info;
  info.exe = L"" KEL_CALLPANE_PROGRAM;
  info.wnd.url = Utf8ToWide(page.Url("/main").c_str());
  info.wnd.js_global_val = {{L"user", L"a"}, {L"room", L"7"}, {L"名字", L"视频 é"}};
  ASSERT_TRUE(host.InitIPC(info));
  ASSERT_TRUE(host.WaitUntil([&] {
    return host.ready >= 2 && host.CountHeld(L"second") == 1 && host.CountHeld(L"exec_result") == 1;
  }));

  // Each frame of the page's origin had its own exchange; values arrive as strings, in
  // ascending key order, non-ASCII intact.
  const std::wstring values = L"{\"room\":\"7\",\"user\":\"a\",\"名字\":\"视频 é\"}";
  std::vector<PageCall> main = host.Calls(L"values");
  ASSERT_EQ(main.size(), 1u);
  EXPECT_EQ(main[0].txt, values);
  EXPECT_EQ(main[0].json, L"{}");  // json undefined goes as "{}"
  // Ajax ids run per frame; exec is one-way; TM.test answers undefined.
  EXPECT_EQ(host.Calls(L"first")[0].id, 1);
  EXPECT_EQ(host.Calls(L"first")[0].json, L"{}");
  EXPECT_EQ(host.Calls(L"second")[0].id, 2);
  EXPECT_EQ(host.Calls(L"exec_result")[0].txt, L"0||undefined|undefined");

  // The frame of another origin got no bridge, no TM and no values.
  EXPECT_EQ(host.Count(L"foreign"), 0u);
}

// An iframe of the page's origin repeats the exchange and numbers its own ajax calls.
TEST(CallpaneInChromium, AnIframeOfThePageOriginGetsItsOwnBridgeAndValues) {
  kelstub::LoopbackHttpServer page;
  page.Answer("/main", Html("<iframe src=\"/frame\"></iframe>"));
  page.Answer("/frame", Html("<script>"
                             "TM.exec('Paneport', 'frame_values', JSON.stringify(JS_GlobalVal));"
                             "TM.ajax('Paneport', 'frame_ajax', '', {}, function () {});"
                             "</script>"));
  Host host;
  kel::child_ctrl::CefWnd_Info info;
  info.exe = L"" KEL_CALLPANE_PROGRAM;
  info.wnd.url = Utf8ToWide(page.Url("/main").c_str());
  info.wnd.js_global_val = {{L"room", L"7"}};
  ASSERT_TRUE(host.InitIPC(info));
  ASSERT_TRUE(host.WaitUntil(
      [&] { return host.CountHeld(L"frame_values") == 1 && host.CountHeld(L"frame_ajax") == 1; }));
  EXPECT_EQ(host.Calls(L"frame_values")[0].txt, L"{\"room\":\"7\"}");
  EXPECT_EQ(host.Calls(L"frame_ajax")[0].id, 1);
}

// One frame: the host's answer reaches the page's callback, and the page's close request
// asks the exit box, whose answer 1 ends the window.
TEST(CallpaneInChromium, TheHostAnswersThePageAndTheExitBoxEndsTheWindow) {
  kelstub::LoopbackHttpServer page;
  page.Answer("/main", Html("<script>"
                            "TM.ajax('Paneport', 'ask', '', {}, function (s, t, j) {"
                            "  TM.exec('Paneport', 'answered', s + ' ' + t, j); });"
                            "</script>"));
  Host host;
  kel::child_ctrl::CefWnd_Info info;
  info.exe = L"" KEL_CALLPANE_PROGRAM;
  info.wnd.url = Utf8ToWide(page.Url("/main").c_str());
  info.wnd.exit_showmsgbox = kel::child_ctrl::CefWnd_MsgBox{L"离开", L"结束通话？"};
  ASSERT_TRUE(host.InitIPC(info));
  ASSERT_TRUE(host.WaitUntil([&] { return host.ready >= 1 && host.CountHeld(L"ask") == 1; }));
  ASSERT_TRUE(host.ResAjax(host.Calls(L"ask")[0].id, L"ok 'quoted'", L"{\"n\":1}"));
  ASSERT_TRUE(host.WaitUntil([&] { return host.CountHeld(L"answered") == 1; }));
  EXPECT_EQ(host.Calls(L"answered")[0].txt, L"200 ok 'quoted'");
  EXPECT_EQ(host.Calls(L"answered")[0].json, L"{\"n\":1}");

  ASSERT_TRUE(host.ExecuteJS(L"TM.exec('Callpane', 'close_wnd');"));
  ASSERT_TRUE(host.WaitUntil([&] { return host.exits >= 1; }));
  std::lock_guard<std::mutex> guard(host.lock);
  EXPECT_EQ(host.boxes, std::vector<int>{-1});
}

// A one-frame page loaded once is ready once, and the script the host sends then runs in it.
TEST(CallpaneInChromium, AOneFramePageIsReadyOnceAndTheHostsFirstScriptRuns) {
  kelstub::LoopbackHttpServer page;
  page.Answer("/main", Html("<p>call</p>"));
  Host host;
  host.onFirstReady = L"TM.exec('Paneport', 'ran', location.pathname);";
  kel::child_ctrl::CefWnd_Info info;
  info.exe = L"" KEL_CALLPANE_PROGRAM;
  info.wnd.url = Utf8ToWide(page.Url("/main").c_str());
  ASSERT_TRUE(host.InitIPC(info));
  ASSERT_TRUE(host.WaitUntil([&] { return host.CountHeld(L"ran") == 1; }));
  EXPECT_EQ(host.Calls(L"ran")[0].txt, L"/main");
  // One more round trip: a later load end of the page would have come before its answer.
  ASSERT_TRUE(host.ExecuteJS(L"TM.exec('Paneport', 'later', '');"));
  ASSERT_TRUE(host.WaitUntil([&] { return host.CountHeld(L"later") == 1; }));
  std::lock_guard<std::mutex> guard(host.lock);
  EXPECT_EQ(host.ready, 1);
}

// The browser starts its render processes from the program itself ("--type=renderer"):
// such a process has no window and leaves the window's channel alone, saying nothing of it.
TEST(CallpaneProgram, ARenderProcessDoesNotTryTheChannel) {
  std::string command = std::string("'") + KEL_CALLPANE_PROGRAM + "' --type=renderer 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, out)) > 0)
    text.append(buffer, n);
  int status = pclose(out);
  EXPECT_EQ(0, status);
  EXPECT_EQ(std::string::npos, text.find("channel")) << text;
}

}  // namespace
