// The public accounts' page listing 500 accounts (each looked up in the list by its id,
// its portrait taken from the host's cache, its name and introduction converted, then
// the list sorted and the title counted) beside inserting the same items into the
// Widgetry list directly (the same texts converted, one Add each, then one sort).
//
// The panel lives on the host's UI thread; each iteration runs there through
// kelhost::RunOnQueue, whose hand-over the baseline pays too. Both start from an
// empty list.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "pubaccount/ui/CAgorixListPanel.h"
#include "toolkit/TextConv.h"
#include "uikernel/UIApplication.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "widgetry/RcsAgorixList.h"

namespace {

constexpr int kAccounts = 500;

// The host with its UI side, the panel loaded on the main window and the entries.
class PanelHost {
 public:
  PanelHost() {
    char pattern[] = "/tmp/kelhost-bench-XXXXXX";
    if (!mkdtemp(pattern))
      std::abort();
    dataRoot_ = pattern;
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = dataRoot_;
    std::string error;
    if (!kelhost::StartHost(options, &error) || !kelhost::StartHostUi(&error)) {
      std::fprintf(stderr, "bench host: %s\n", error.c_str());
      std::abort();
    }
    IKelFramework* framework = kel::globalFrameworkV2()->GetFrameworkV1();
    auto* data =
        dynamic_cast<IKelOwnerInfoFriendListData*>(framework->GetDataRegistry()->GetData(102));
    for (int i = 0; data && i < kAccounts; ++i) {
      IKelFriendInfo* entry = data->CreateItem(1);
      const std::string id = "account" + std::to_string(100000 + i);
      entry->SetUserId(id.c_str());
      entry->SetName(("公众号" + std::to_string(i)).c_str());
      entry->SetIntroduction(("每天推送第" + std::to_string(i) + "条新闻和服务通知").c_str());
      entries.push_back(entry);
    }
    kelhost::RunOnQueue(1, [this] {
      RegisterUIObject(GetUIApplication());
      panel = std::make_unique<CAgorixListPanel>();
      UI::IObject* root = panel->Load(kelui::WindowRoot(kelhost::HostMainWindow()));
      list = root ? UI::QueryUIInterface<UI::IRcsAgorixList>(
                        root->FindDecendantUIObject(L"RcsAgorixList"))
                  : nullptr;
    });
  }
  ~PanelHost() {
    kelhost::RunOnQueue(1, [this] {
      panel->UnloadWindow();
      panel.reset();
    });
    kelhost::StopHostUi();
    kelhost::StopHost();
    std::error_code ec;
    std::filesystem::remove_all(dataRoot_, ec);
  }

  std::vector<IKelFriendInfo*> entries;
  std::unique_ptr<CAgorixListPanel> panel;
  UI::IRcsAgorixList* list = nullptr;

 private:
  std::string dataRoot_;
};

PanelHost& Host() {
  static PanelHost host;
  return host;
}

void FillProject(benchmark::State& state) {
  PanelHost& host = Host();
  if (!host.list || host.entries.size() != kAccounts) {
    state.SkipWithError("no panel");
    return;
  }
  for (auto _ : state) {
    kelhost::RunOnQueue(1, [&] {
      host.list->RemoveAllItem();
      host.panel->OnSavePubListsByVector(host.entries);
    });
  }
  state.SetItemsProcessed(state.iterations() * kAccounts);
}

void FillBaseline(benchmark::State& state) {
  PanelHost& host = Host();
  if (!host.list) {
    state.SkipWithError("no panel");
    return;
  }
  for (auto _ : state) {
    kelhost::RunOnQueue(1, [&] {
      host.list->RemoveAllItem();
      for (IKelFriendInfo* entry : host.entries) {
        const std::wstring name = Utf8ToWide(entry->GetNickname());
        const std::wstring intro = Utf8ToWide(entry->GetImpresa());
        UI::RcsAgorixListItemInfo info;
        info.name = name.c_str();
        info.intro = intro.c_str();
        host.list->Add(entry->GetUserId(), &info);
      }
      host.list->Sort();
    });
  }
  state.SetItemsProcessed(state.iterations() * kAccounts);
}

}  // namespace

BENCHMARK(FillProject)
    ->Name("AgorixPanelFill/project")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(FillBaseline)
    ->Name("AgorixPanelFill/baseline")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
