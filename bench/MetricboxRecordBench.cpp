// The statistics publishers' cost to their callers: 400 000 events recorded from four
// threads at once (100 000 each), each formatted on the caller's thread and posted to the
// statistics worker, beside formatting the same record alone on the same threads. The
// worker appends what it receives to its cache file meanwhile; the time is the callers' CPU time.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/host/control/HostControl.h"
#include "platform/servers/analytics/AnalyticsServer.h"
#include "stats/MetricboxPosting.h"
#include "stats/StatsThread.h"

namespace {

constexpr int kThreads = 4;
constexpr int kEventsPerThread = 100000;
constexpr int kCode = 0x0E02000F;
const wchar_t kParams[] = L"\"发送状态\":1,\"选择人数\":200";

// The host, the analytics service and the worker of one run; made before the run's
// threads start and ended after they all returned.
struct World {
  std::string dataRoot;
  std::unique_ptr<kelstub::AnalyticsServer> analytics;
  std::unique_ptr<StatsThread> worker;
};
World* g_world = nullptr;

void StartWorld(const benchmark::State&) {
  g_world = new World;
  char pattern[] = "/tmp/kelbench-XXXXXX";
  if (!mkdtemp(pattern))
    return;
  g_world->dataRoot = pattern;
  kelhost::HostOptions options;
  options.manualClock = true;
  options.dataRoot = g_world->dataRoot;
  if (!kelhost::StartHost(options))
    return;
  // Nothing leaves the machine: every request would go to loopback (none is made here).
  g_world->analytics = std::make_unique<kelstub::AnalyticsServer>();
  kelhost::SetServerSetting("statisticsUploadUrl", g_world->analytics->UploadUrl());
  g_world->worker = std::make_unique<StatsThread>();
}

void EndWorld(const benchmark::State&) {
  if (g_world->worker) {
    kelhost::WaitIdle();  // the worker writes what it was given
    g_world->worker.reset();
  }
  kelhost::StopHost();
  g_world->analytics.reset();
  std::error_code ec;
  if (!g_world->dataRoot.empty())
    std::filesystem::remove_all(g_world->dataRoot, ec);
  delete g_world;
  g_world = nullptr;
}

bool Ready(benchmark::State& state) {
  if (g_world && g_world->worker && g_world->worker->GetThreadId() != 0)
    return true;
  state.SkipWithError("the statistics worker does not run");
  return false;
}

void RecordEvent_project(benchmark::State& state) {
  if (!Ready(state))
    return;
  StatsThread& worker = *g_world->worker;
  const metricbox::EventCode code = metricbox::SplitEventCode(kCode);
  for (auto _ : state)
    metricbox::PostEvent(worker, kStatsAppendRecord, code, kParams);
  state.SetItemsProcessed(state.iterations());
}

void RecordEvent_baseline(benchmark::State& state) {
  if (!Ready(state))
    return;
  StatsThread& worker = *g_world->worker;
  const metricbox::EventCode code = metricbox::SplitEventCode(kCode);
  for (auto _ : state) {
    std::wstring record = worker.format_user_action(code.module, code.page, code.action, kParams);
    benchmark::DoNotOptimize(record);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(RecordEvent_baseline)
    ->Name("RecordEvent/baseline")
    ->Setup(StartWorld)
    ->Teardown(EndWorld)
    ->Threads(kThreads)
    ->Iterations(kEventsPerThread);
BENCHMARK(RecordEvent_project)
    ->Name("RecordEvent/project")
    ->Setup(StartWorld)
    ->Teardown(EndWorld)
    ->Threads(kThreads)
    ->Iterations(kEventsPerThread);
