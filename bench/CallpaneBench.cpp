// The window program's start-up values exchange, one per page frame: the render side's
// request (two named events made, the message handed over, the wait, both sections read)
// answered by a browser-side thread (the answer text built from the values, both sections
// written, the wait for the render side), beside a bare round trip of two named events
// between the same two threads (one set and wait each way).
//
// And the window program's start, from the host's InitIPC until OnCefWndReady, with the
// real browser (headless Chromium) on a loopback page; no baseline, its time is reported.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "callwindow/control/Paneport.h"
#include "callwindow/window/bridge/StartupValues.h"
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

}  // namespace

BENCHMARK(ExchangeProject)
    ->Name("StartupValuesExchange/project")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(ExchangeBaseline)
    ->Name("StartupValuesExchange/baseline")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(StartToReady)
    ->Name("CallpaneStartToReady")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
