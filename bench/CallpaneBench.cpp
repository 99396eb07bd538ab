// The window program's start-up values exchange, one per page frame: the render side's
// request (two named events made, the message handed over, the wait, both sections read)
// answered by a browser-side thread (the answer text built from the values, both sections
// written, the wait for the render side), beside a bare round trip of two named events
// between the same two threads (one set and wait each way).
//
// And the window program's start, from the host's InitIPC until OnCefWndReady, with the
// real browser (headless Chromium) on a loopback page; no baseline, its time is reported.
//
// And the page's TM.ajax round trip in a running window: the page calls TM.ajax, the window
// program hands the call over the channel to the host (OnCefAjax), the host answers with
// ResAjax, the window program runs the answer in the page and the page's callback calls
// TM.ajax again; one iteration is one answer to the next call's arrival at the host. Beside
// a bare DevTools Runtime.evaluate of a trivial expression, answered, in the same page (the
// same loopback page, loaded by the browser stand-in's engine, the same Chromium binary, in
// the bench's process).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "callwindow/control/Paneport.h"
#include "callwindow/window/bridge/StartupValues.h"
#include "platform/browser/chromium/ChromiumPage.h"
#include "platform/browser/chromium/ChromiumProcess.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "toolkit/GuidText.h"
#include "toolkit/TextConv.h"
// The HTTP library's headers name an HTTP method DELETE; the access right takes the name.
#undef DELETE
#include "win32/WinSync.h"

namespace {

// A thread that stands for CEF's UI thread in the browser process: it answers each GUID
// handed to it.
class BrowserSide {
 public:
  BrowserSide() : thread_([this] { Run(); }) {}
  ~BrowserSide() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void Hand(const std::wstring& guid) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      queue_.push_back(guid);
    }
    changed_.notify_all();
  }

 private:
  void Run() {
    const std::map<std::wstring, std::wstring> values = {{L"user", L"a"}, {L"room", L"7"}};
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      changed_.wait(guard, [this] { return stop_ || !queue_.empty(); });
      if (stop_)
        return;
      std::wstring guid = queue_.front();
      queue_.pop_front();
      guard.unlock();
      std::wstring text;
      callwindow::BuildStartupValuesText(values, &text);
      callwindow::AnswerStartupValues(guid, text);
      guard.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::wstring> queue_;
  bool stop_ = false;
  std::thread thread_;
};

std::wstring NewGuid() {
  std::string guid;
  NewGuidString(guid);
  return std::wstring(guid.begin(), guid.end());
}

void ExchangeProject(benchmark::State& state) {
  BrowserSide browser;
  for (auto _ : state) {
    std::wstring guid = NewGuid();
    std::wstring text = callwindow::RequestStartupValues(guid, [&] {
      browser.Hand(guid);
      return true;
    });
    if (text.empty()) {
      state.SkipWithError("no values came");
      break;
    }
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}

void ExchangeBaseline(benchmark::State& state) {
  std::wstring guid = NewGuid();
  HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, (guid + L"_Ping").c_str());
  HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, (guid + L"_Pong").c_str());
  bool stop = false;
  std::thread other([&] {
    for (;;) {
      WaitForSingleObject(ping, INFINITE);
      if (stop)
        return;
      SetEvent(pong);
    }
  });
  for (auto _ : state) {
    SetEvent(ping);
    WaitForSingleObject(pong, INFINITE);
  }
  stop = true;
  SetEvent(ping);
  other.join();
  CloseHandle(ping);
  CloseHandle(pong);
  state.SetItemsProcessed(state.iterations());
}

class ReadyHost : public kel::child_ctrl::CPaneport {
 public:
  ~ReadyHost() override { UnregisterInstance(); }
  void OnCefWndReady() override { Note(ready_); }
  void OnCefExec(std::wstring, std::wstring, std::wstring, std::wstring) override {}
  void OnCefAjax(int, std::wstring, std::wstring, std::wstring, std::wstring) override {}
  void OnCefProcessExit() override { Note(exits_); }
  int ShowMessageBox(std::wstring&, std::wstring&, int&) override { return 1; }
  bool Wait(bool exits) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(60),
                             [&] { return (exits ? exits_ : ready_) > 0; });
  }

 private:
  void Note(int& counter) {
    std::lock_guard<std::mutex> guard(lock_);
    ++counter;
    changed_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable changed_;
  int ready_ = 0;
  int exits_ = 0;
};

void StartToReady(benchmark::State& state) {
  kelstub::LoopbackHttpServer server;
  kelstub::HttpScriptedAnswer page;
  page.body = "<!DOCTYPE html><html><body>call</body></html>";
  page.contentType = "text/html";
  server.Answer("/call", page);
  for (auto _ : state) {
    ReadyHost host;
    kel::child_ctrl::CefWnd_Info info;
    info.exe = L"" KEL_CALLPANE_PROGRAM;
    info.wnd.url = Utf8ToWide(server.Url("/call").c_str());
    if (!host.InitIPC(info) || !host.Wait(false)) {
      state.SkipWithError("the window did not become ready");
      break;
    }
    state.PauseTiming();
    host.ExecuteJS(L"TM.exec('Callpane', 'close_wnd');");
    host.Wait(true);
    state.ResumeTiming();
  }
}

// The page of the ajax round trip: each answer's callback asks again. Without the bridge
// (the baseline's page) the script does nothing.
kelstub::HttpScriptedAnswer AjaxPage() {
  kelstub::HttpScriptedAnswer page;
  page.body =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>call<script>"
      "function ask() { if (window.TM) TM.ajax('Paneport', 'ping', '', {}, ask); }"
      "ask();"
      "</script></body></html>";
  page.contentType = "text/html; charset=utf-8";
  return page;
}

// The host of the ajax round trip: hands each ajax id from the channel's listener thread to
// the bench thread. The page's first call comes while the page still loads, and the host's
// answers (scripts in the page) go only once the page has loaded: the first id is taken once
// the window is ready.
class AjaxHost : public kel::child_ctrl::CPaneport {
 public:
  ~AjaxHost() override { UnregisterInstance(); }
  void OnCefWndReady() override {
    std::lock_guard<std::mutex> guard(lock_);
    ready_ = true;
    changed_.notify_all();
  }
  void OnCefExec(std::wstring, std::wstring, std::wstring, std::wstring) override {}
  void OnCefAjax(int id, std::wstring, std::wstring, std::wstring, std::wstring) override {
    std::lock_guard<std::mutex> guard(lock_);
    ids_.push_back(id);
    changed_.notify_all();
  }
  void OnCefProcessExit() override {
    std::lock_guard<std::mutex> guard(lock_);
    exited_ = true;
    changed_.notify_all();
  }
  int ShowMessageBox(std::wstring&, std::wstring&, int&) override { return 1; }
  // The next ajax id, once the window is ready; -1 when none came in time or the window
  // ended.
  int NextAjax() {
    std::unique_lock<std::mutex> guard(lock_);
    if (!changed_.wait_for(guard, std::chrono::seconds(30),
                           [&] { return exited_ || (ready_ && !ids_.empty()); }) ||
        ids_.empty())
      return -1;
    int id = ids_.front();
    ids_.pop_front();
    return id;
  }
  bool WaitExit() {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return exited_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<int> ids_;
  bool ready_ = false;
  bool exited_ = false;
};

void AjaxProject(benchmark::State& state) {
  kelstub::LoopbackHttpServer server;
  server.Answer("/call", AjaxPage());
  AjaxHost host;
  kel::child_ctrl::CefWnd_Info info;
  info.exe = L"" KEL_CALLPANE_PROGRAM;
  info.wnd.url = Utf8ToWide(server.Url("/call").c_str());
  int id = -1;
  if (!host.InitIPC(info) || (id = host.NextAjax()) < 0) {
    state.SkipWithError("the page's first ajax call did not come");
    return;
  }
  for (auto _ : state) {
    if (!host.ResAjax(id, L"pong", L"{}") || (id = host.NextAjax()) < 0) {
      state.SkipWithError("the next ajax call did not come");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  host.ExecuteJS(L"TM.exec('Callpane', 'close_wnd');");
  host.WaitExit();
}

void AjaxBaseline(benchmark::State& state) {
  kelstub::LoopbackHttpServer server;
  server.Answer("/call", AjaxPage());
  kelchromium::ChromiumProcess browser;
  kelchromium::ChromiumPage page(browser);
  std::mutex lock;
  std::condition_variable changed;
  bool loaded = false;
  std::string error;
  auto events = [&](kelchromium::PageEvent event) {
    if (event.kind != kelchromium::PageEvent::kLoadEnd)
      return;
    std::lock_guard<std::mutex> guard(lock);
    loaded = true;
    changed.notify_all();
  };
  if (!browser.Start(kelchromium::ChromiumOptions(), &error) ||
      !page.Open(kelchromium::ChromiumPage::Options(), events, nullptr, &error) ||
      !page.Navigate(server.Url("/call"))) {
    state.SkipWithError(("the browser did not start: " + error).c_str());
    return;
  }
  {
    std::unique_lock<std::mutex> guard(lock);
    if (!changed.wait_for(guard, std::chrono::seconds(30), [&] { return loaded; })) {
      state.SkipWithError("the page did not load");
      return;
    }
  }
  for (auto _ : state) {
    kelchromium::ScriptResult result = page.RunScript("1");
    if (!result.ok || result.text != "1") {
      state.SkipWithError(("the evaluation failed: " + result.error).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  page.Close();
  browser.Stop();
}

}  // namespace

BENCHMARK(ExchangeProject)
    ->Name("StartupValuesExchange/project")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(ExchangeBaseline)
    ->Name("StartupValuesExchange/baseline")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(StartToReady)
    ->Name("CallpaneStartToReady")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(AjaxProject)
    ->Name("TmAjaxRoundTrip/project")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(500);
BENCHMARK(AjaxBaseline)
    ->Name("TmAjaxRoundTrip/baseline")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(500);
