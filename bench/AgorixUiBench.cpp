// Account messages from the worker queue into the public-account UI: 1 000 messages of
// ten subscription accounts, each posted from queue 2 to queue 1 as the biz posts it,
// where the UI publisher updates the account's row of the subscription list and sends
// the chat view command 216 with its record ("AgorixUi/project"). The baseline posts two
// bare runnables from queue 2 to queue 1 for each message ("AgorixUi/baseline"), so the
// ratio is what the UI's work costs beside the hand-over itself.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "framework/KelFrameworkV2.h"
#include "mainwindow/public/ContentPluginManager.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/hostui/control/PubChatViewControl.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "pubaccount/ui/AgorixUI.h"
#include "pubaccount/ui/CSubscribeListPanel.h"
#include "pubaccount/ui/tests/AgorixTestPlatform.h"
#include "toolkit/KelFunctionalRunnable.h"

namespace {

constexpr int kMessages = 1000;
constexpr int kAccounts = 10;

std::string AccountId(int i) {
  return "1259010" + std::to_string(100 + i % kAccounts);
}

class UiHost {
 public:
  bool Start() {
    char pattern[] = "/tmp/kelbench-XXXXXX";
    if (!mkdtemp(pattern))
      return false;
    dataRoot_ = pattern;
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = dataRoot_;
    std::string error;
    if (!kelhost::StartHost(options, &error) || !kelhost::StartHostUi(&error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    kelhost::SetServerSetting("platformNumber", "12590");
    platform_.Attach(AgorixBiz::Instance());
    kelhost::RunOnQueue(1, [&] {
      IKelUIComponentManager* views =
          kel::globalFrameworkV2()->GetFrameworkV1()->GetUIComponentManager();
      for (int i = 0; i < kAccounts; ++i) {
        KelComponentKey key;
        snprintf(key.name, sizeof(key.name), "%s", AccountId(i).substr(5).c_str());
        IBizUiRouter* view = nullptr;
        views->CreateComponent(kPubChatViewType, &key, &view);
      }
    });
    kelhost::WaitIdle();
    started_ = true;
    return true;
  }
  ~UiHost() {
    if (started_) {
      platform_.Detach();
      kelhost::StopHostUi();
      kelhost::StopHost();
    }
    std::error_code ec;
    if (!dataRoot_.empty())
      std::filesystem::remove_all(dataRoot_, ec);
  }

 private:
  agorix_test::AgorixTestPlatform platform_;
  std::string dataRoot_;
  bool started_ = false;
};

void Run(benchmark::State& state, bool project) {
  UiHost host;
  if (!host.Start()) {
    state.SkipWithError("the host does not start");
    return;
  }
  std::vector<agorix::KelPublicMsgStruct> messages(kMessages);
  for (int i = 0; i < kMessages; ++i) {
    agorix::KelPublicMsgStruct& m = messages[i];
    m.accountId = kel::KelString::FromUTF8(("sip:" + AccountId(i) + "@pa.example").c_str());
    m.accountKind = L"6";
    m.displayName = kel::KelString::FromUTF8(("订阅号 " + std::to_string(i % kAccounts)).c_str());
    m.body = kel::KelString::FromUTF8(("第 " + std::to_string(i) + " 条消息").c_str());
    m.mediaType = L"text/plain";
    m.timeText = L"2026-12-17 08:00";
    m.msgUuid = kel::KelString::FromUTF8(("m-" + std::to_string(i)).c_str());
  }
  std::atomic<int> bare{0};
  for (auto _ : state) {
    kelhost::RunOnQueue(2, [&] {
      for (const agorix::KelPublicMsgStruct& message : messages) {
        if (project) {
          kel::PostMemberCall(1, &AgorixUI::Instance(), &AgorixUI::RecvNewPubMsg, message);
        } else {
          for (int k = 0; k < 2; ++k) {
            kel::queueNonWorkflowRunnable(
                1, new kel::KelFunctionalRunnable__([&bare] { bare.fetch_add(1); }), false);
          }
        }
      }
    });
    kelhost::WaitIdle();
    // The stand-ins' records (the chat views' commands, the usage counts queue 2 keeps)
    // are not what is measured.
    state.PauseTiming();
    kelhost::TakePubChatViewCommands();
    kelhost::HostQueueLoop(2)->TakeRecordedMessages();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_AgorixUiProject(benchmark::State& state) {
  Run(state, true);
}
void BM_AgorixUiBaseline(benchmark::State& state) {
  Run(state, false);
}

BENCHMARK(BM_AgorixUiProject)
    ->Name("AgorixUi/project")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_AgorixUiBaseline)
    ->Name("AgorixUi/baseline")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
