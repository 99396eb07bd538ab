// Loading the received-message cache after logon: 1 000 cache files of 100 messages
// each, loaded through the cache (listing, header checks, load-count write-back, log
// lines, deserialization) into a sink that reads every message's id, beside a plain
// loop that reads the same files and deserializes the same bytes with the push SDK.
// Reports messages per second for both and their ratio. Each round of either side is
// one item of a host loop on the bench thread, as the client loads the cache on a host
// queue: the push SDK ends what the round deserialized when the item ends. Process CPU
// time, as the host runs in this process.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchLoop.h"
#include "messaging/transport/RcsMsgCache.h"
#include "platform/host/control/HostControl.h"
#include "relaykit/Relaykit.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr int kMessagesPerFile = 100;
constexpr int64_t kTotalMessages = int64_t{kFiles} * kMessagesPerFile;

std::string Publish(int64_t firstId) {
  rly_proto* publish = rly_proto_new("ServerPublish");
  rly_proto_put_string(publish, "topic", "SF");
  rly_proto_put_long(publish, "lastMsgId", firstId + kMessagesPerFile - 1);
  for (int i = 0; i < kMessagesPerFile; ++i) {
    rly_proto* message = rly_proto_put_proto(publish, "messages");
    rly_proto_put_long(message, "msgId", firstId + i);
    rly_proto_put_long(message, "time", 17000000000000000LL + i);
    rly_proto_put_integer(message, "direction", 2);
    rly_proto_put_integer(message, "messageType", 1);
    rly_proto_put_string(message, "peerUri", "uid:10002;tel=+8613800000002");
    rly_proto* content = rly_proto_put_proto(message, "content");
    rly_proto_put_string(content, "uuid", "8d7f6e5a-4b3c-2d1e-0f9a-8b7c6d5e4f3a");
    rly_proto_put_string(content, "fromUri", "tel:+8613800000002");
    rly_proto_put_string(content, "contentType", "text/plain");
    const std::string body = "你好，这是第" + std::to_string(i) + "条消息";
    rly_proto_put_bytes(content, "contentBuffer", body.data(), static_cast<int>(body.size()));
  }
  char* bytes = nullptr;
  const int length = rly_proto_serialize(publish, &bytes);
  return std::string(bytes, static_cast<size_t>(length));
}

// The host, the cache folder and its files, made once for both sides.
struct Corpus {
  bool ok = false;
  std::string error;
  fs::path root;
  fs::path folder;
  std::vector<fs::path> files;

  // The files go with the program.
  ~Corpus() {
    std::error_code ignored;
    if (!root.empty())
      fs::remove_all(root, ignored);
  }

  Corpus() {
    if (rly_proto_register(KEL_RELAY_SCHEMA_FILE) != 0) {
      error = "schema file";
      return;
    }
    char pattern[] = "/tmp/kelbench-cache-XXXXXX";
    if (!mkdtemp(pattern)) {
      error = "no data folder";
      return;
    }
    root = pattern;
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = pattern;
    options.settingsJson = std::string(R"({"documentsFolder": ")") + pattern + R"(/Documents"})";
    if (!kelhost::StartHost(options, &error))
      return;
    if (!RcsMsgCache::Instance().SetCurrentUser("10001")) {
      error = "cache folder";
      return;
    }
    folder = fs::path(pattern) / "Documents" / "Quillon" / "10001" / "simscache";
    for (int f = 0; f < kFiles; ++f) {
      const int64_t first = int64_t{f} * kMessagesPerFile + 1;
      const std::string bytes = Publish(first);
      kel::KelBuffer buffer(bytes.data(), bytes.size());
      const int64_t last = first + kMessagesPerFile - 1;
      if (RcsMsgCache::Instance().WriteOnlineMsgCache(last, kMessagesPerFile, &buffer) != 0) {
        error = "cache write";
        return;
      }
      files.push_back(folder / ("sims_cache_" + std::to_string(last) + ".sims"));
    }
    kelhost::TakeLogLines();
    ok = true;
  }

  // Puts every file's load count back to 0, so every round loads every file.
  void ResetLoadCounts() const {
    const char zero[4] = {0, 0, 0, 0};
    for (const fs::path& file : files) {
      std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
      out.seekp(20);
      out.write(zero, 4);
    }
  }
};

const Corpus& TheCorpus() {
  static const Corpus corpus;
  return corpus;
}

int64_t SumIds(const std::vector<rly_proto*>& messages) {
  int64_t sum = 0;
  for (rly_proto* message : messages) {
    int64_t id = 0;
    rly_proto_get_long(message, "msgId", 0, &id);
    sum += id;
  }
  return sum;
}

void Report(benchmark::State& state, int64_t messages) {
  state.counters["msgs_per_s"] =
      benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}

void CacheLoadProject(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  kelbench::BenchLoop loop;
  if (!corpus.ok || !loop.ok()) {
    state.SkipWithError(loop.ok() ? corpus.error.c_str() : "no loop on the bench thread");
    return;
  }
  int64_t messages = 0;
  int64_t sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    corpus.ResetLoadCounts();
    kelhost::TakeLogLines();
    // Each round is the first load of a new process, which hands every batch over.
    auto cache = std::make_unique<RcsMsgCache>();
    cache->SetCurrentUser("10001");
    cache->SetBatchSink([&](const RcsMsgCache::LoadedBatch& batch) {
      messages += static_cast<int64_t>(batch.messages.size());
      sum += SumIds(batch.messages);
    });
    state.ResumeTiming();
    loop.Run([&cache] { cache->LoadAllRecvedMsgCache(); });
    state.PauseTiming();
    cache.reset();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sum);
  if (messages != kTotalMessages * static_cast<int64_t>(state.iterations()))
    state.SkipWithError("not every message was loaded");
  Report(state, messages);
}

// The plain way: read each file whole and deserialize what follows its header.
void CacheLoadBaseline(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  kelbench::BenchLoop loop;
  if (!corpus.ok || !loop.ok()) {
    state.SkipWithError(loop.ok() ? corpus.error.c_str() : "no loop on the bench thread");
    return;
  }
  int64_t messages = 0;
  int64_t sum = 0;
  for (auto _ : state) {
    loop.Run([&] {
      for (const fs::path& file : corpus.files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        rly_proto* publish = rly_proto_deserialize("ServerPublish", bytes.data() + 128,
                                                   static_cast<int>(bytes.size() - 128));
        int count = 0;
        rly_proto_get_size(publish, "messages", &count);
        std::vector<rly_proto*> entries;
        for (int i = 0; i < count; ++i)
          entries.push_back(rly_proto_get_proto(publish, "messages", i));
        messages += count;
        sum += SumIds(entries);
      }
    });
  }
  benchmark::DoNotOptimize(sum);
  if (messages != kTotalMessages * static_cast<int64_t>(state.iterations()))
    state.SkipWithError("not every message was read");
  Report(state, messages);
}

// A round reads 100 000 messages: three of them make a steady figure.
BENCHMARK(CacheLoadProject)
    ->Name("CacheLoad/project")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(CacheLoadBaseline)
    ->Name("CacheLoad/baseline")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
