// The step in which the host starts the call window's program Callpane through the control
// library Paneport on a loopback page in headless Chromium: the page reads its start-up
// values, resizes its window with a window command, asks the host with TM.ajax and reports
// the host's ResAjax answer with TM.exec; a script of 4 MiB + 1 byte goes to the page, which
// sends its text back; the window then closes through its exit box.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Session.h"
#include "callwindow/control/Paneport.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "toolkit/TextConv.h"
#include "utility/keldirs/Keldirs.h"

namespace hostmain {
namespace {

// How long each answer of the window program is waited for. A busy machine slows the browser
// a great deal (a 4 MiB script goes to the page and back under the sanitizers), and the
// program ending is seen at once, so this only bounds a window that lives but hangs.
constexpr auto kPatience = std::chrono::seconds(120);
// One byte more than the channel's extended section: the script goes in a section of its own.
constexpr size_t kBigPayload = 4194305;

std::string Utf8(const std::wstring& text) {
  return WideToUtf8(text.c_str());
}

// The host's call window. Its operations run on the channel's threads: they print and note
// what came, under the lock; the step waits on the main thread.
class HostCallWindow : public kel::child_ctrl::CPaneport {
 public:
  struct Call {
    std::wstring command;
    int id;
    std::wstring txt;
  };

  ~HostCallWindow() override {
    UnregisterInstance();
    WaitForMessageBoxes();
  }

  void OnCefWndReady() override {
    printf("  OnCefWndReady\n");
    Note([&] { ++ready_; });
  }
  void OnCefExec(std::wstring module,
                 std::wstring command,
                 std::wstring txt,
                 std::wstring /*json*/) override {
    printf("  OnCefExec %s %s (%zu characters)\n", Utf8(module).c_str(), Utf8(command).c_str(),
           txt.size());
    Note([&] { calls_.push_back({command, 0, std::move(txt)}); });
  }
  void OnCefAjax(int id,
                 std::wstring module,
                 std::wstring command,
                 std::wstring txt,
                 std::wstring json) override {
    printf("  OnCefAjax %d %s %s: %s %s\n", id, Utf8(module).c_str(), Utf8(command).c_str(),
           Utf8(txt).c_str(), Utf8(json).c_str());
    Note([&] { calls_.push_back({command, id, txt}); });
  }
  void OnCefProcessExit() override {
    printf("  OnCefProcessExit\n");
    Note([&] { ++exits_; });
  }
  int ShowMessageBox(std::wstring& title, std::wstring& context, int& cb_id) override {
    printf("  ShowMessageBox %d \"%s\" \"%s\": answered 1\n", cb_id, Utf8(title).c_str(),
           Utf8(context).c_str());
    return 1;
  }

  bool WaitReady() {
    return Wait([&] { return ready_ >= 1; });
  }
  bool WaitExit() {
    return Wait([&] { return exits_ >= 1; });
  }
  // The first page call with `command`, waited for; false at once once the program ended.
  bool WaitCall(const std::wstring& command, Call* out) {
    bool found = false;
    Wait([&] {
      for (const Call& call : calls_)
        if (call.command == command) {
          *out = call;
          found = true;
          break;
        }
      return found || exits_ >= 1;
    });
    return found;
  }

 private:
  void Note(const std::function<void()>& change) {
    std::lock_guard<std::mutex> guard(lock_);
    change();
    changed_.notify_all();
  }
  bool Wait(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kPatience, done);
  }

  std::mutex lock_;
  std::condition_variable changed_;
  int ready_ = 0;
  int exits_ = 0;
  std::vector<Call> calls_;
};

bool Fail(const char* what) {
  printf("  failed: %s\n", what);
  return false;
}

// The call page: reads its start-up values, resizes its window through the window program,
// asks the host with TM.ajax and reports the host's answer with TM.exec, then asks to close.
const char kCallPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>视频通话页</title></head><body>
<script>
  var values = window.JS_GlobalVal || {};
  TM.exec('Paneport', 'values', JSON.stringify({uid: values.uid, name: values.name}));
  TM.exec('Callpane', 'change_wnd_size', '', {w: '640', h: '480'});
  TM.exec('Paneport', 'resized', '640x480');
  TM.ajax('Paneport', 'page_ajax', 'hello from the page', {page: 'Callpane'},
          function (status, txt, json) {
            TM.exec('Paneport', 'ajax_answered', txt, json);
          });
</script></body></html>)";

}  // namespace

bool CallWindowOfPaneport(Session& s) {
  std::wstring folder = kel::path::GetCurProcessnDirW();
  std::wstring library = folder + L"/libPaneport.so";
  std::vector<int> version;
  if (!kel::path::GetBinaryVersion(library, version) || version.size() != 4)
    return Fail("no product version in libPaneport.so");
  printf("  Paneport %d.%d.%d.%d beside the program in %s\n", version[0], version[1], version[2],
         version[3], Utf8(folder).c_str());

  kelstub::LoopbackHttpServer pages;
  kelstub::HttpScriptedAnswer page;
  page.body = kCallPage;
  page.contentType = "text/html; charset=utf-8";
  pages.Answer("/call", page);
  std::string url = pages.Url("/call");
  printf("  the call page is served at %s\n", url.c_str());

  HostCallWindow window;
  kel::child_ctrl::CefWnd_Info info;  // no program: "Callpane.exe" beside the program
  info.wnd.url = Utf8ToWide(url.c_str());
  info.wnd.def_title = L"视频通话";
  info.wnd.wnd_size = {800, 600};
  info.wnd.exit_showmsgbox = kel::child_ctrl::CefWnd_MsgBox{L"离开", L"结束通话？"};
  info.wnd.js_global_val = {{L"uid", L"42"}, {L"name", L"张三"}};
  if (!window.InitIPC(info))
    return Fail("the window program did not start");
  printf("  Callpane started\n");
  if (!window.WaitReady())
    return Fail("no OnCefWndReady");

  HostCallWindow::Call call;
  if (!window.WaitCall(L"values", &call) ||
      call.txt.find(L"\"uid\":\"42\"") == std::wstring::npos ||
      call.txt.find(L"张三") == std::wstring::npos)
    return Fail("the page did not read its start-up values");
  printf("  the page read JS_GlobalVal: %s\n", Utf8(call.txt).c_str());
  if (!window.WaitCall(L"resized", &call))
    return Fail("the page did not resize its window");
  printf("  the page resized its window through \"Callpane\" \"change_wnd_size\" to %s\n",
         Utf8(call.txt).c_str());

  if (!window.WaitCall(L"page_ajax", &call))
    return Fail("no ajax call from the page");
  const std::wstring answer = L"the host's answer: <ok> 'quoted'";
  if (!window.ResAjax(call.id, answer, L"{\"ok\":true}") ||
      !window.WaitCall(L"ajax_answered", &call) || call.txt != answer)
    return Fail("the page did not get the ajax answer");
  printf("  the page got the ajax answer \"%s\" and reported it\n", Utf8(call.txt).c_str());

  // The script goes out with the NUL the control library adds: 4 MiB + 1 byte in all.
  const std::wstring head = L"TM.exec('Paneport', 'echo', '";
  const std::wstring tail = L"');";
  const size_t fill = kBigPayload - 1 - head.size() - tail.size();
  if (!window.ExecuteJS(head + std::wstring(fill, L'x') + tail) ||
      !window.WaitCall(L"echo", &call) || call.txt != std::wstring(fill, L'x'))
    return Fail("the 4 MiB + 1 byte script did not come back whole");
  printf("  a script of %zu bytes reached the page, which sent back its %zu characters\n",
         kBigPayload, call.txt.size());

  if (!window.ExecuteJS(L"TM.exec('Callpane', 'close_wnd');") || !window.WaitExit())
    return Fail("the window did not close");
  printf("  the exit box was answered 1 and the window closed\n");
  return true;
}

}  // namespace hostmain
