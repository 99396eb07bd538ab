// Queue 1 serving runnables and posted window messages in one FIFO, beside a plain
// loop (a thread, a mutex, a condition variable and a deque) doing the same job: the
// same interleaving of 100 000 items posted from the bench thread, each runnable run
// and deleted, each message handed to its window's procedure, the bench thread waiting
// for the last one.
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <benchmark/benchmark.h>

#include "basekit/KelRunnable.h"
#include "platform/host/control/HostControl.h"
#include "win32/WinUser.h"

namespace {

constexpr int kItems = 100000;

// What both sides count; the last item tells the bench thread.
struct Tally {
  std::mutex lock;
  std::condition_variable done;
  std::atomic<int> seen{0};
  void Count() {
    if (++seen == kItems) {
      std::lock_guard<std::mutex> guard(lock);
      done.notify_all();
    }
  }
  void WaitAll() {
    std::unique_lock<std::mutex> guard(lock);
    done.wait(guard, [this] { return seen == kItems; });
  }
};

Tally* g_tally = nullptr;

class CountRunnable : public kel::KelRunnable {
 public:
  void OnRunning() override { g_tally->Count(); }
};

LRESULT CountProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) {
    g_tally->Count();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void WindowQueueProject(benchmark::State& state) {
  char pattern[] = "/tmp/kelbench-XXXXXX";
  if (!mkdtemp(pattern)) {
    state.SkipWithError("no data folder");
    return;
  }
  kelhost::HostOptions options;
  options.manualClock = true;
  options.dataRoot = pattern;
  std::string error;
  if (!kelhost::StartHost(options, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  HWND window = nullptr;
  kelhost::RunOnQueue(1, [&] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &CountProc;
    wc.lpszClassName = L"BenchWindow";
    RegisterClassExW(&wc);
    window = CreateWindowExW(0, L"BenchWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
  });
  for (auto _ : state) {
    Tally tally;
    g_tally = &tally;
    for (int i = 0; i < kItems; ++i) {
      if (i % 2)
        kel::queueNonWorkflowRunnable(1, new CountRunnable, false);
      else
        PostMessageW(window, WM_USER, static_cast<WPARAM>(i), 0);
    }
    tally.WaitAll();
    kelhost::WaitIdle();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  kelhost::StopHost();
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
}

// The plain loop: one item kind for runnables, one for messages to a window looked up
// in a table of procedures.
struct PlainItem {
  kel::KelRunnable* runnable;
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class PlainLoop {
 public:
  PlainLoop() : thread_([this] { Run(); }) {}
  ~PlainLoop() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void Post(const PlainItem& item) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      items_.push_back(item);
    }
    wake_.notify_one();
  }
  std::unordered_map<HWND, WNDPROC> procedures;

 private:
  void Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      wake_.wait(guard, [this] { return stop_ || !items_.empty(); });
      if (items_.empty())
        return;
      PlainItem item = items_.front();
      items_.pop_front();
      guard.unlock();
      if (item.runnable) {
        item.runnable->OnRunning();
        delete item.runnable;
      } else {
        WNDPROC proc = nullptr;
        {
          std::lock_guard<std::mutex> table(tableLock_);
          auto at = procedures.find(item.window);
          if (at != procedures.end())
            proc = at->second;
        }
        if (proc)
          proc(item.window, item.message, item.wParam, item.lParam);
      }
      guard.lock();
    }
  }
  std::mutex lock_;
  std::mutex tableLock_;
  std::condition_variable wake_;
  std::deque<PlainItem> items_;
  bool stop_ = false;
  std::thread thread_;
};

void WindowQueueBaseline(benchmark::State& state) {
  PlainLoop loop;
  HWND window = reinterpret_cast<HWND>(uintptr_t{0x10010});
  loop.procedures[window] = &CountProc;
  for (auto _ : state) {
    Tally tally;
    g_tally = &tally;
    for (int i = 0; i < kItems; ++i) {
      if (i % 2)
        loop.Post(PlainItem{new CountRunnable, nullptr, 0, 0, 0});
      else
        loop.Post(PlainItem{nullptr, window, WM_USER, static_cast<WPARAM>(i), 0});
    }
    tally.WaitAll();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

}  // namespace

BENCHMARK(WindowQueueProject)
    ->Name("WindowQueue100000/project")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(WindowQueueBaseline)
    ->Name("WindowQueue100000/baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
