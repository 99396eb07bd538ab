// The file transfer's progress path: 100 000 progress reports of one running transfer,
// each given to the adapter's library callback as the cloud-file library gives it (copied
// and queued to the host's worker queue 2, where the task takes it and the component posts
// event 2002 with a cloned argument to its subscriber), beside a plain post of the same
// records to queue 2. The time runs until the queues are idle again after the last one.
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "filetransfer/cloudfile/CSkyshelfManager.h"
#include "filetransfer/component/CKelDocferry.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/control/FileTransferControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/skyshelf/SkyshelfControl.h"
#include "toolkit/KelFunctionalRunnable.h"

namespace {

constexpr int kReports = 100000;
const wchar_t kTransferId[] = L"bench-transfer";

std::string* g_dataRoot = nullptr;

void StartWorld(const benchmark::State&) {
  char pattern[] = "/tmp/kelbench-XXXXXX";
  if (!mkdtemp(pattern))
    return;
  g_dataRoot = new std::string(pattern);
  kelhost::HostOptions options;
  options.manualClock = true;
  options.dataRoot = *g_dataRoot;
  options.settingsJson = R"({"config": {"server": {"fileServer": "https://f1.example",
      "fileServer2": "https://f2.example"}, "client": {"offlineCertificateKey": "cert"}},
      "owner": {"uri": "sip:1@bench", "userId": "u1"},
      "runtime": {"logonState": "4", "connectionType": "0", "sipcHandle": "1"}})";
  if (!kelhost::StartHost(options))
    return;
  kelhost::SetRuntimeLookupText("cert", "bench-certificate");
  IKelFramework* framework = kel::globalFrameworkV2()->GetFrameworkV1();
  SetDocferryFramework(framework);
  kelskyshelf::Reset();
  CKelDocferry::Instance().ResetForTest();
  KelEventListener listener{};
  listener.messageId = kDocferryProgress;
  listener.moduleId = 50;
  listener.registry = framework->GetLayerRegistry();
  CKelDocferry::Instance().SubscribeId(kDocferryProgress, &listener);
  CSkyshelfManager::GetInstance().OnLogonStateChanged(0, 4);
  KelOfflineFileUploadParam upload;
  upload.serviceType = 1;
  upload.target = L"tel:+8613800000002";
  upload.localPath = L"/bench/file.bin";
  upload.transferId = kTransferId;
  CSkyshelfManager::GetInstance().AsyncDoUploadFile(&upload);
}

void EndWorld(const benchmark::State&) {
  CSkyshelfManager::GetInstance().CancelAll();
  kelhost::WaitIdle();
  CKelDocferry::Instance().ResetForTest();
  SetDocferryFramework(nullptr);
  kelhost::StopHost();
  kelskyshelf::Reset();
  if (g_dataRoot) {
    std::error_code ec;
    std::filesystem::remove_all(*g_dataRoot, ec);
    delete g_dataRoot;
    g_dataRoot = nullptr;
  }
}

bool Ready(benchmark::State& state) {
  if (kelhost::IsHostRunning() && kelskyshelf::RegisteredCallbacks().progress &&
      CSkyshelfManager::GetInstance().TaskCount() == 1)
    return true;
  state.SkipWithError("no running transfer");
  return false;
}

// What the baseline's queue-2 work does with a record: keeps it in sight of the optimiser.
struct Sink {
  void Take(std::wstring id, shelfns::TTransferProgressChangedResult report) {
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(report);
  }
};
Sink g_sink;

void Progress_project(benchmark::State& state) {
  if (!Ready(state))
    return;
  const shelfns::PFN_TransferProgress callback = kelskyshelf::RegisteredCallbacks().progress;
  shelfns::TTransferProgressChangedResult report;
  report.state = 2;
  int64_t left = state.max_iterations;
  for (auto _ : state) {
    ++report.progress;
    callback(kTransferId, &report);
    if (--left == 0)
      kelhost::WaitIdle();  // the last report's event is posted: the time covers every hop
  }
  kelhost::TakePostedEvents();
  state.SetItemsProcessed(state.iterations());
}

void Progress_baseline(benchmark::State& state) {
  if (!Ready(state))
    return;
  shelfns::TTransferProgressChangedResult report;
  report.state = 2;
  int64_t left = state.max_iterations;
  for (auto _ : state) {
    ++report.progress;
    kel::PostMemberCall(2, &g_sink, &Sink::Take, kTransferId, report);
    if (--left == 0)
      kelhost::WaitIdle();
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(Progress_baseline)
    ->Name("Progress/baseline")
    ->Setup(StartWorld)
    ->Teardown(EndWorld)
    ->Iterations(kReports)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(Progress_project)
    ->Name("Progress/project")
    ->Setup(StartWorld)
    ->Teardown(EndWorld)
    ->Iterations(kReports)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
