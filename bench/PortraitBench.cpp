// The page bridge's portrait data URLs: 500 people, each with a cached portrait file
// of 8 KiB, turned into "data:image/png;base64,..." texts the way a buddy answer does
// (owner record, portrait path, file test, read, Base64), beside a plain loop that
// reads the same 500 files with stdio and Base64-encodes them behind the same prefix.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/host/control/HostControl.h"
#include "toolkit/Base64.h"
#include "toolkit/TextConv.h"
#include "webpage/jsbridge/business/BridgeFiles.h"
#include "webpage/jsbridge/business/BusinessLayer.h"

namespace {

constexpr int kPeople = 500;
constexpr size_t kFileBytes = 8 * 1024;

// Prepares the data folder, the host and one portrait file per person. The constructor reports no
// failure to its caller: it returns early or skips a file, and ready() then answers false.
class PortraitHost {
 public:
  PortraitHost() {
    char pattern[] = "/tmp/kelbench-portrait-XXXXXX";
    if (!mkdtemp(pattern))
      return;
    dataRoot_ = pattern;
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = dataRoot_;
    // The userId has to be the one the portrait paths are built with below, as the bridge starts
    // from the owner record.
    options.settingsJson = R"({"owner": {"uri": "uid:10001;tel=+8613900000001",
        "userId": "10001", "mobile": "13900000001", "displayName": "Bench"}})";
    std::string error;
    if (!kelhost::StartHost(options, &error)) {
      fprintf(stderr, "host: %s\n", error.c_str());
      return;
    }
    // Set only after a successful start, so the destructor never stops a host that did not run.
    started_ = true;
    // A fixed seed gives the same file contents in every run.
    std::mt19937 random(11);
    for (int i = 0; i < kPeople; ++i) {
      // The numbers run from 13800000000 to 13800000499, beyond 32 bits, hence the LL.
      const std::string mobile = std::to_string(13800000000LL + i);
      const std::wstring path = GetPortraitFolder("10001", mobile.c_str(), 0).Std();
      std::string bytes(kFileBytes, '\0');
      for (char& b : bytes)
        b = static_cast<char>(random());
      const std::string narrow = WideToUtf8(path.c_str());
      FILE* file = fopen(narrow.c_str(), "wb");
      // A skipped file leaves fewer than 500 entries, which ready() turns into a failed benchmark.
      if (!file)
        continue;
      fwrite(bytes.data(), 1, bytes.size(), file);
      fclose(file);
      // Both lists grow together, so the project and the baseline cover the same files in the same
      // order.
      mobiles_.push_back(mobile);
      paths_.push_back(narrow);
    }
  }
  ~PortraitHost() {
    if (started_)
      kelhost::StopHost();
    // The host is stopped before its folder goes; the error code overload reports a failed removal
    // without throwing from the destructor.
    std::error_code ec;
    if (!dataRoot_.empty())
      std::filesystem::remove_all(dataRoot_, ec);
  }

  bool ready() const { return started_ && mobiles_.size() == kPeople; }
  const std::vector<std::string>& mobiles() const { return mobiles_; }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::string dataRoot_;
  bool started_ = false;
  std::vector<std::string> mobiles_;
  std::vector<std::string> paths_;
};

PortraitHost& Host() {
  // One host serves both benchmarks and all repetitions; the first call, before a timed loop, pays
  // for the setup.
  static PortraitHost host;
  return host;
}

// The baseline: read the whole file with stdio, leave out its 4 header bytes, encode.
std::string PlainDataUrl(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file)
    return std::string();
  char chunk[16384];
  size_t n;
  // An 8 192-byte file fits one chunk, so the second fread returns 0 and ends the loop.
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.append(chunk, n);
  fclose(file);
  std::string url = "data:image/png;base64,";
  // 8 192 bytes leave 8 188 to encode, which make 10 920 Base64 characters; a file of 4 bytes or
  // fewer gives the bare prefix.
  if (bytes.size() > 4) {
    url += Base64EncodeToString(reinterpret_cast<const uint8_t*>(bytes.data()) + 4,
                                static_cast<int>(bytes.size() - 4), kBase64NoLineBreaks);
  }
  return url;
}

void PortraitsProject(benchmark::State& state) {
  PortraitHost& host = Host();
  if (!host.ready()) {
    state.SkipWithError("no host");
    return;
  }
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& mobile : host.mobiles())
      total += PersonPortraitDataUrl(mobile).size();
    // The sum is 0 only when every URL came back empty.
    if (total == 0)
      state.SkipWithError("no portrait");
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kPeople);
}

void PortraitsBaseline(benchmark::State& state) {
  PortraitHost& host = Host();
  if (!host.ready()) {
    state.SkipWithError("no host");
    return;
  }
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& path : host.paths())
      total += PlainDataUrl(path).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kPeople);
}

}  // namespace

BENCHMARK(PortraitsProject)
    ->Name("PortraitDataUrl500/project")
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(PortraitsBaseline)
    ->Name("PortraitDataUrl500/baseline")
    ->MeasureProcessCPUTime()
    ->UseRealTime();
