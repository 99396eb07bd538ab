// A page request's road through both host queues: JsReq on queue 1 (where the control's
// notification hands it over), the business operation ("win_getEPId") on queue 2, the
// answer back on queue 1 run into the page by the browser host's recording engine. Each
// round hands N requests over in one go on queue 1 and waits until the host is idle: one
// (a page waiting for its answer) and 100 (a burst). The baseline does the same road with
// bare runnables: on queue 1, for each request, one posted to queue 2 that posts one to
// queue 1.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/browser/webhost/control/WebhostControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "uikernel/UIApplication.h"
#include "webpage/browserctl/CefCtrl.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "webpage/jsbridge/public/Pagebridge.h"
#include "win32/WinUser.h"

namespace {

constexpr const wchar_t* kRequest = L"{\"action\":\"win_getEPId\",\"script\":\"cb\",\"data\":{}}";

// The host with one browser control showing an allowed page, and its bridge.
class BridgeHost {
 public:
  bool Start(std::string* error) {
    char pattern[] = "/tmp/kelbench-XXXXXX";
    if (!mkdtemp(pattern)) {
      *error = "no data folder";
      return false;
    }
    dataRoot_ = pattern;
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = dataRoot_;
    options.settingsJson = R"({"config": {"client": {"epid": "PC-bench"}}})";
    if (!kelhost::StartHost(options, error))
      return false;
    kelui::SetLayoutText(L"PageRequestBench",
                         "<layout><Window id='root' rect='0,0,640,480'>"
                         "<CefCtrl id='page' rect='0,0,640,480'/></Window></layout>");
    bool ok = false;
    kelhost::RunOnQueue(1, [this, &ok] {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof(windowClass);
      windowClass.lpfnWndProc = DefWindowProcW;
      windowClass.lpszClassName = L"PageRequestBench";
      RegisterClassExW(&windowClass);
      window_ = CreateWindowExW(0, L"PageRequestBench", L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 640,
                                480, nullptr, nullptr, nullptr, nullptr);
      UI::IObject* root = nullptr;
      if (!RegisterUIObject(GetUIApplication()) || !window_ ||
          !GetUIApplication()->GetDUIRes()->LoadWindowLayout(L"PageRequestBench", window_, &root))
        return;
      page_ = dynamic_cast<UI::ICefCtrl*>(root->FindDecendantUIObject(L"page"));
      if (!page_ || !page_->LoadUrl(L"https://pages.example/app"))
        return;
      bridge_.SetCefCtrl(page_, nullptr);
      ok = bridge_.AllowOrigin(L"https://pages.example/");
    });
    kelhost::WaitIdle();
    if (!ok)
      *error = "no page";
    return ok;
  }

  ~BridgeHost() {
    if (kelhost::IsHostRunning()) {
      kelhost::RunOnQueue(1, [this] {
        if (window_)
          DestroyWindow(window_);
      });
      kelhost::StopHost();
    }
    std::error_code ec;
    if (!dataRoot_.empty())
      std::filesystem::remove_all(dataRoot_, ec);
  }

  // Hands `count` requests to the bridge on queue 1, as the control's notifications do.
  void Requests(int count) {
    kelhost::RunOnQueue(1, [this, count] {
      for (int i = 0; i < count; ++i)
        bridge_.JsReq(kRequest, L"https://pages.example/app");
    });
  }

  // The number of scripts run in the page.
  size_t Scripts() {
    int browser = 0;
    kelhost::RunOnQueue(1, [&] { browser = kelweb::BrowserOf(page_->GetImpl()); });
    kelweb::BrowserRecord record;
    kelweb::ReadBrowser(browser, &record);
    return record.scripts.size();
  }

 private:
  std::string dataRoot_;
  HWND window_ = nullptr;
  UI::ICefCtrl* page_ = nullptr;
  CPagebridge bridge_;
};

void RequestProject(benchmark::State& state) {
  BridgeHost host;
  std::string error;
  if (!host.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const size_t before = host.Scripts();
  host.Requests(1);
  kelhost::WaitIdle();
  if (host.Scripts() != before + 1) {
    state.SkipWithError("the request was not answered");
    return;
  }
  const int requests = static_cast<int>(state.range(0));
  for (auto _ : state) {
    host.Requests(requests);
    kelhost::WaitIdle();
  }
  state.SetItemsProcessed(state.iterations() * requests);
}

void RequestBaseline(benchmark::State& state) {
  BridgeHost host;
  std::string error;
  if (!host.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int requests = static_cast<int>(state.range(0));
  for (auto _ : state) {
    kelhost::RunOnQueue(1, [requests] {
      for (int i = 0; i < requests; ++i) {
        kel::queueNonWorkflowRunnable(2, new kel::KelFunctionalRunnable__([] {
                                        kel::queueNonWorkflowRunnable(
                                            1, new kel::KelFunctionalRunnable__([] {}), false);
                                      }),
                                      false);
      }
    });
    kelhost::WaitIdle();
  }
  state.SetItemsProcessed(state.iterations() * requests);
}

void Rounds(benchmark::internal::Benchmark* b) {
  b->ArgName("requests")
      ->Arg(1)
      ->Arg(100)
      ->Unit(benchmark::kMicrosecond)
      ->MeasureProcessCPUTime()
      ->UseRealTime();
}

}  // namespace

BENCHMARK(RequestProject)->Name("PageRequest/project")->Apply(Rounds);
BENCHMARK(RequestBaseline)->Name("PageRequest/baseline")->Apply(Rounds);
