// The address-book panel filling its list with 5 000 contacts (each listed under the
// first letter of its name, the groups made as they appear, then the list sorted)
// beside a plain std::sort of the same keys: the display name and group letter worked
// out the same way for each contact, then (group, name, id) records sorted.
//
// The panel lives on the host's UI thread; each iteration runs there through
// kelhost::RunOnQueue, whose hand-over the baseline pays too.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "cloudbook/NimbraPinyin.h"
#include "cloudbook/NimbracardsPanel.h"
#include "cloudbook/NimbracardsUI.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "toolkit/TextConv.h"

namespace {

constexpr int kContacts = 5000;

std::vector<NimbraAddrbookInfo> MakeContacts() {
  const char* const surnames[] = {"张", "李", "王",   "刘",    "陈",    "杨",    "赵",   "黄",
                                  "周", "吴", "Anna", "Brian", "Chloe", "David", "Emma", "Frank"};
  const char* const given[] = {"小", "明", "华", "伟", "芳", "娜", "敏", "静", "丽", "强",
                               "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "超", "霞"};
  std::vector<NimbraAddrbookInfo> contacts;
  for (int i = 0; i < kContacts; ++i) {
    NimbraAddrbookInfo contact;
    contact.contactId = std::to_string(100000 + i);
    // Every 50th contact has no name and is listed under its number.
    if (i % 50 != 0)
      contact.name = std::string(surnames[i % 16]) + given[(i / 16) % 20] + given[(i / 320) % 20];
    char mobile[16];
    std::snprintf(mobile, sizeof(mobile), "138%08d", (i * 7919) % 100000000);
    contact.mobile = mobile;
    contact.tels.emplace_back("mobile", contact.mobile);
    contacts.push_back(std::move(contact));
  }
  return contacts;
}

const std::vector<NimbraAddrbookInfo>& Contacts() {
  static const std::vector<NimbraAddrbookInfo> contacts = MakeContacts();
  return contacts;
}

// The host with its UI side and the panel on the main window, for the whole program.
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
    kelhost::RunOnQueue(1, [] {
      CNimbracardsUI::Instance()->CreatePanel(kelui::WindowRoot(kelhost::HostMainWindow()));
    });
  }
  ~PanelHost() {
    kelhost::RunOnQueue(1, [] { CNimbracardsUI::Instance()->DestroyPanel(); });
    kelhost::StopHostUi();
    kelhost::StopHost();
    std::error_code ec;
    std::filesystem::remove_all(dataRoot_, ec);
  }

 private:
  std::string dataRoot_;
};

CNimbracardsPanel* Panel() {
  static PanelHost host;
  return CNimbracardsUI::Instance()->Panel();
}

void FillProject(benchmark::State& state) {
  CNimbracardsPanel* panel = Panel();
  if (!panel) {
    state.SkipWithError("no panel");
    return;
  }
  const std::vector<NimbraAddrbookInfo>& contacts = Contacts();
  for (auto _ : state) {
    kelhost::RunOnQueue(1, [&] {
      panel->ClearList();
      panel->AddContacts(contacts, kNimbraEditNone);
    });
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}

struct PlainKey {
  wchar_t group;
  std::wstring name;
  int64_t id;
  std::wstring groupText;
  std::wstring mobile;
};

void FillBaseline(benchmark::State& state) {
  Panel();
  const std::vector<NimbraAddrbookInfo>& contacts = Contacts();
  for (auto _ : state) {
    std::vector<PlainKey> keys;
    kelhost::RunOnQueue(1, [&] {
      keys.reserve(contacts.size());
      for (const NimbraAddrbookInfo& contact : contacts) {
        PlainKey key;
        key.mobile = Utf8ToWide(contact.mobile.c_str());
        key.name = contact.name.empty() ? key.mobile : Utf8ToWide(contact.name.c_str());
        key.groupText = GetFirstLetter(CStringW(key.name.c_str())).GetString();
        key.group = key.groupText.empty() ? 0 : key.groupText[0];
        key.id = std::strtoll(contact.contactId.c_str(), nullptr, 10);
        keys.push_back(std::move(key));
      }
      std::sort(keys.begin(), keys.end(), [](const PlainKey& a, const PlainKey& b) {
        const unsigned ga = a.group == L'#' ? 0x110000u : static_cast<unsigned>(a.group);
        const unsigned gb = b.group == L'#' ? 0x110000u : static_cast<unsigned>(b.group);
        return std::tie(ga, a.name, a.id) < std::tie(gb, b.name, b.id);
      });
    });
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}

}  // namespace

BENCHMARK(FillProject)
    ->Name("NimbraPanelFill/project")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(FillBaseline)
    ->Name("NimbraPanelFill/baseline")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
