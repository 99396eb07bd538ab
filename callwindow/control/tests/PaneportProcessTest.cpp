// The control library and the window program Callpane as two real processes: the start, the
// window arguments, the page's ajax call and its answer, the page's message box, payloads
// around the 4 MiB boundary both ways, the exit box, and the end of the window (closed by the
// page, or killed).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "callwindow/control/Paneport.h"

namespace {

using kel::child_ctrl::CefWnd_Info;
using kel::child_ctrl::CPaneport;

constexpr auto kPatience = std::chrono::seconds(60);

struct PageCall {
  std::wstring kind;  // "exec" or "ajax"
  int id = 0;
  std::wstring module, command, txt, json;
};

struct BoxShown {
  std::wstring title, context;
  int cb_id = 0;
};

// The host's side: records what the window program sends; boxes answer from a list.
class HostPort : public CPaneport {
 public:
  ~HostPort() override {
    UnregisterInstance();
    WaitForMessageBoxes();
  }

  void OnCefWndReady() override {
    Note([&] { ++ready; });
  }
  void OnCefExec(std::wstring module,
                 std::wstring command,
                 std::wstring txt,
                 std::wstring json) override {
    Note([&] { calls.push_back({L"exec", 0, module, command, std::move(txt), json}); });
  }
  void OnCefAjax(int id,
                 std::wstring module,
                 std::wstring command,
                 std::wstring txt,
                 std::wstring json) override {
    Note([&] { calls.push_back({L"ajax", id, module, command, txt, json}); });
  }
  void OnCefProcessExit() override {
    Note([&] { ++exits; });
  }
  int ShowMessageBox(std::wstring& title, std::wstring& context, int& cb_id) override {
    int answer = 1;
    Note([&] {
      boxes.push_back({title, context, cb_id});
      if (!boxAnswers.empty()) {
        answer = boxAnswers.front();
        boxAnswers.erase(boxAnswers.begin());
      }
    });
    return answer;
  }

  // Waits until `done` holds (asked under the lock); false after the patience ran out.
  bool WaitUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, kPatience, done);
  }
  // The first page call of that kind and command, waited for.
  bool WaitForCall(const std::wstring& kind, const std::wstring& command, PageCall* out) {
    return WaitUntil([&] {
      for (const PageCall& call : calls)
        if (call.kind == kind && call.command == command) {
          *out = call;
          return true;
        }
      return false;
    });
  }
  size_t CallCount(const std::wstring& command) {
    std::lock_guard<std::mutex> guard(lock);
    size_t n = 0;
    for (const PageCall& call : calls)
      n += call.command == command;
    return n;
  }

  std::mutex lock;
  std::condition_variable changed;
  int ready = 0;
  int exits = 0;
  std::vector<PageCall> calls;
  std::vector<BoxShown> boxes;
  std::vector<int> boxAnswers;

 private:
  void Note(const std::function<void()>& change) {
    std::lock_guard<std::mutex> guard(lock);
    change();
    changed.notify_all();
  }
};

// TM.exec('Paneport', '<command>', '<fill x>'); whose payload (with the NUL ExecuteJS adds)
// is `payloadBytes` long.
std::wstring PageExecScript(const std::wstring& command, size_t payloadBytes, size_t* fill) {
  std::wstring head = L"TM.exec('Paneport', '" + command + L"', '";
  std::wstring tail = L"');";
  *fill = payloadBytes - 1 - head.size() - tail.size();
  return head + std::wstring(*fill, L'x') + tail;
}

CefWnd_Info CallpaneInfo() {
  CefWnd_Info info;
  info.exe = L"" KEL_CALLPANE_FILE;
  info.wnd.url = L"http://127.0.0.1/call";
  info.wnd.def_title = L"视频通话";
  info.wnd.exit_showmsgbox = kel::child_ctrl::CefWnd_MsgBox{L"离开", L"结束通话？"};
  info.wnd.js_global_val = {{L"uid", L"42"}};
  return info;
}

TEST(PaneportWithCallpane, APageSessionFromStartToTheWindowsEnd) {
  HostPort host;
  host.boxAnswers = {1, 0, 1};  // the page's box, then the exit box declined, then confirmed
  EXPECT_FALSE(host.ExecuteJS(L"early();"));
  CefWnd_Info info = CallpaneInfo();
  ASSERT_TRUE(host.InitIPC(info));
  ASSERT_TRUE(host.WaitUntil([&] { return host.ready >= 1; }));
  EXPECT_EQ(host.GetChildHWnd(), nullptr) << "the headless window shows no top-level window";
  EXPECT_TRUE(host.EnableWnd(true));

  // The page's ajax call, answered with a text that would end a plain literal.
  PageCall ajax;
  ASSERT_TRUE(host.WaitForCall(L"ajax", L"page_ajax", &ajax));
  EXPECT_EQ(ajax.id, 1);
  EXPECT_EQ(ajax.module, L"Paneport");
  EXPECT_EQ(ajax.txt, L"hello from the page");
  EXPECT_EQ(ajax.json, L"{\"page\":\"Callpane\"}");
  const std::wstring hostile = L"it's <b>\r\n\\ ')//";
  EXPECT_TRUE(host.ResAjax(ajax.id, hostile, L"{\"ok\":true}"));
  PageCall answered;
  ASSERT_TRUE(host.WaitForCall(L"exec", L"ajax_answered", &answered));
  EXPECT_EQ(answered.txt, hostile);

  // The page's message box: shown through the host, its answer reaches the page.
  PageCall boxAnswered;
  ASSERT_TRUE(host.WaitForCall(L"exec", L"box_answered", &boxAnswered));
  EXPECT_EQ(boxAnswered.txt, L"1");
  {
    std::lock_guard<std::mutex> guard(host.lock);
    ASSERT_GE(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].title, L"Callpane");
    EXPECT_EQ(host.boxes[0].cb_id, 2);
  }

  // Payloads of exactly 4 MiB and of 4 MiB + 1 byte, out as scripts and back as exec texts.
  for (size_t bytes : {size_t{4194304}, size_t{4194305}}) {
    std::wstring command = L"echo" + std::to_wstring(bytes);
    size_t fill = 0;
    std::wstring script = PageExecScript(command, bytes, &fill);
    ASSERT_TRUE(host.ExecuteJS(script));
    PageCall echo;
    ASSERT_TRUE(host.WaitForCall(L"exec", command, &echo));
    EXPECT_EQ(echo.txt, std::wstring(fill, L'x')) << bytes;
  }

  // The page asks to close: the exit box is asked, declined keeps the window, 1 closes it.
  ASSERT_TRUE(host.ExecuteJS(L"TM.exec('Callpane', 'close_wnd');"));
  ASSERT_TRUE(host.WaitUntil([&] { return host.boxes.size() >= 2; }));
  ASSERT_TRUE(host.ExecuteJS(L"TM.exec('Paneport', 'still_there');"));
  PageCall still;
  ASSERT_TRUE(host.WaitForCall(L"exec", L"still_there", &still));
  ASSERT_TRUE(host.ExecuteJS(L"TM.exec('Callpane', 'close_wnd');"));
  ASSERT_TRUE(host.WaitUntil([&] { return host.exits >= 1; }));
  {
    std::lock_guard<std::mutex> guard(host.lock);
    ASSERT_EQ(host.boxes.size(), 3u);
    EXPECT_EQ(host.boxes[1].cb_id, -1);
    EXPECT_EQ(host.boxes[1].title, L"离开");
    EXPECT_EQ(host.boxes[1].context, L"结束通话？");
    EXPECT_EQ(host.boxes[2].cb_id, -1);
  }
  // After the window's end a script is accepted and goes nowhere.
  EXPECT_TRUE(host.ExecuteJS(L"late();"));
}

TEST(PaneportWithCallpane, TheDefaultProgramBesideTheExecutableAndItsKilling) {
  HostPort host;
  CefWnd_Info info;  // no program: "Callpane.exe" beside this executable
  ASSERT_TRUE(host.InitIPC(info));
  ASSERT_TRUE(host.WaitUntil([&] { return host.ready >= 1; }));
  DWORD child = host.Channel()->ChildProcessId();
  ASSERT_NE(child, 0u);
  // A second start while the window runs is refused.
  std::wstring exe = L"" KEL_CALLPANE_FILE, args;
  EXPECT_FALSE(host.InitIPC(exe, args, info.wnd));

  ASSERT_EQ(kill(static_cast<pid_t>(child), SIGKILL), 0);
  ASSERT_TRUE(host.WaitUntil([&] { return host.exits >= 1; }));
  EXPECT_TRUE(host.ExecuteJS(L"TM.exec('Paneport', 'after');"));
  EXPECT_EQ(host.CallCount(L"after"), 0u);
}

TEST(PaneportWithCallpane, AProgramThatCannotStartFailsTheStart) {
  HostPort host;
  CefWnd_Info info;
  info.exe = L"/nonexistent/folder/Callpane.exe";
  EXPECT_FALSE(host.InitIPC(info));
  ASSERT_NE(host.Channel(), nullptr);
  EXPECT_EQ(host.Channel()->LastError(), 4);
  EXPECT_FALSE(host.ExecuteJS(L"a();"));
}

TEST(CallpaneAlone, WithoutAChannelNameTheWindowOpensWithDefaultsAndEnds) {
  struct Case {
    const char* args;
  } cases[] = {{""}, {" foo ----args="}, {" foo ----args= abc"}};
  for (const Case& c : cases) {
    std::string command = std::string("'") + KEL_CALLPANE_FILE + "'" + c.args;
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), out)) > 0)
      text.append(buffer, n);
    int status = pclose(out);
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.args;
    EXPECT_NE(text.find("no channel (error 5)"), std::string::npos) << text;
    EXPECT_NE(text.find("CNewWnd::OnCef_LoadEnd"), std::string::npos) << text;
    EXPECT_NE(text.find("window closed"), std::string::npos) << text;
  }
}

// Reads from `fd` into `text` until `done` holds (true) or the pipe ends (true when
// `untilEnd`); false when the patience ran out first.
bool ReadPipe(int fd, std::string* text, bool untilEnd, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (untilEnd || !done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
      continue;
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0)
      return untilEnd || done();
    text->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

TEST(CallpaneWithKilledHost, TheWindowClosesWithoutAskingItsExitBox) {
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const char* argv[] = {KEL_HOST_PEER_FILE, KEL_CALLPANE_FILE, nullptr};
  pid_t host = 0;
  ASSERT_EQ(posix_spawn(&host, KEL_HOST_PEER_FILE, &actions, nullptr,
                        const_cast<char* const*>(argv), environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);  // the host and its window hold the pipe's writing end now

  std::string text;
  ASSERT_TRUE(ReadPipe(out[0], &text, false, [&] {
    size_t at = text.find("window ");
    return at != std::string::npos && text.find('\n', at) != std::string::npos;
  })) << text;
  // The host dies with its window open; the window has an exit box, which nobody could answer.
  ASSERT_EQ(kill(host, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(host, &status, 0), host);
  // The window program ends by itself, without asking: its end closes the pipe.
  EXPECT_TRUE(ReadPipe(out[0], &text, true, [] { return true; })) << text;
  close(out[0]);
  EXPECT_NE(text.find("Callpane: window closed"), std::string::npos) << text;
}

}  // namespace
