// The statistics upload: one pass of the statistics worker over 1 000 cache files (each
// read, checked as a record array, put into a document, encoded and posted through the
// host's HTTP service to a loopback analytics service, then deleted) beside a bare
// libcurl loop posting the same 1 000 bodies, one after the other, to the same service.
// Files per second, and the ratio of the two times.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <json/json.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/control/HostControl.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "stats/StatsThread.h"
#include "toolkit/Base64.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"
#include "win32/WinUser.h"

namespace {

constexpr int kFiles = 1000;
constexpr int kRecordsPerFile = 5;
// Shared by the scripted answer, the host's upload setting and the baseline's URL, so both sides
// post to the same path.
constexpr const char* kUploadPath = "/open/v1/event_statis_srv/upload_event";
constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecretKey = "fedcba9876543210fedcba9876543210";

// Builds one cache file's text. Each record ends in a comma and no brackets surround the list, so
// the text is not a JSON document by itself. For file 7 it gives five records that all carry 7 in
// the fourth property and 0 to 4 in the fifth.
std::string FileText(int file) {
  std::string text;
  for (int r = 0; r < kRecordsPerFile; ++r) {
    text +=
        "{\"et\":\"cus\",\"eid\":\"P1400200015\",\"ts\":\"1700000000\",\"pr\":{\"运营商\":\"1\","
        "\"网络地址\":\"10.0.0.1\",\"本地缓存\":\"1\",\"发送状态\":" +
        std::to_string(file) + ",\"选择人数\":" + std::to_string(r) + ",\"版本\":\"6.2.0.1\"}},";
  }
  return text;
}

// Encodes without line breaks because the result goes into a single header line and a form field.
std::string Base64(const std::string& text) {
  return Base64EncodeToString(reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<int>(text.size()), kBase64NoLineBreaks);
}

// The host, the analytics service and the statistics worker for one benchmark.
class UploadBench {
 public:
  UploadBench() {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kelbench-stats-XXXXXX";
    if (!mkdtemp(pattern))
      return;
    dataRoot_ = pattern;
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = dataRoot_;
    std::string error;
    if (!kelhost::StartHost(options, &error))
      return;
    // Set only once the host runs. After an earlier return Ready() is false and the destructor
    // does not stop a host that never started.
    started_ = true;
    kelstub::HttpScriptedAnswer answer;
    answer.body = "{\"return_code\":0}";
    answer.contentType = "application/json";
    server_.Answer(kUploadPath, answer);
    kelhost::SetServerSetting("statisticsUploadUrl", server_.Url(kUploadPath));
    kelhost::SetServerSetting("statisticsAppKey", kAppKey);
    kelhost::SetServerSetting("statisticsSecretKey", kSecretKey);
    folder_ = WideToUtf8((GetUserPath() + L"Misc/Metricbox/").c_str());
  }
  ~UploadBench() {
    // The worker has to go while the host still runs. Left to member destruction, it would end
    // only after this body had stopped the host and removed the data folder.
    worker_.reset();
    if (started_)
      kelhost::StopHost();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!dataRoot_.empty())
      std::filesystem::remove_all(dataRoot_, ec);
  }
  bool Ready() const { return started_ && server_.IsListening(); }
  StatsThread& Worker() {
    // Made on first use, so the baseline, which never asks for it, runs without a worker.
    if (!worker_)
      worker_ = std::make_unique<StatsThread>();
    return *worker_;
  }
  // Writes b_PC_0 to b_PC_999. An existing folder is accepted, and "wb" truncates a file of the
  // same name.
  void WriteFiles() {
    std::filesystem::create_directories(folder_);
    for (int i = 0; i < kFiles; ++i) {
      FILE* file = std::fopen((folder_ + "/b_PC_" + std::to_string(i)).c_str(), "wb");
      const std::string text = FileText(i);
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
  }
  // is_empty throws when the folder does not exist, so call this only after WriteFiles().
  bool FolderEmpty() const { return std::filesystem::is_empty(folder_); }
  kelstub::LoopbackHttpServer& Server() { return server_; }

 private:
  std::string dataRoot_;
  std::string folder_;
  bool started_ = false;
  // Destroyed after the destructor body, so the service outlasts both the worker and the host that
  // post to it.
  kelstub::LoopbackHttpServer server_;
  std::unique_ptr<StatsThread> worker_;
};

void UploadPassProject(benchmark::State& state) {
  UploadBench bench;
  if (!bench.Ready()) {
    state.SkipWithError("no host or no loopback service");
    return;
  }
  StatsThread& worker = bench.Worker();
  for (auto _ : state) {
    state.PauseTiming();
    // A pass deletes what it uploads, so each iteration needs a new set, written with the timer
    // paused.
    bench.WriteFiles();
    state.ResumeTiming();
    // Posting only queues the pass and returns at once; the wait below is what puts the work
    // inside the timed span.
    PostThreadMessageW(worker.GetThreadId(), kStatsUploadPass, 0, 0);
    if (!worker.WaitUntilSettled(600000) || !bench.FolderEmpty()) {
      state.SkipWithError("the pass did not upload every file");
      return;
    }
  }
  // kIsRate divides the total by elapsed time: three iterations give 3000 files over the measured
  // seconds.
  state.counters["files"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                               benchmark::Counter::kIsRate);
}

// libcurl treats any return other than the full byte count as a write error and fails the
// transfer. Without a callback it would print each answer to stdout.
size_t Discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

// The same bodies (what the worker sends for each file), posted by one libcurl handle.
void UploadPassBaseline(benchmark::State& state) {
  UploadBench bench;
  if (!bench.Ready()) {
    state.SkipWithError("no loopback service");
    return;
  }
  // All bodies are built before the timed loop, so parsing, JSON writing and Base64 cost the
  // baseline nothing.
  std::vector<std::string> bodies;
  Json::FastWriter writer;
  for (int i = 0; i < kFiles; ++i) {
    Json::Value records;
    StatsThread::ReadCacheFileText(FileText(i), records);
    Json::Value document(Json::objectValue);
    document["ts"] = "1700000000";
    document["cuid"] = "";
    document["ak"] = kAppKey;
    document["sdk"] = "web";
    document["debug"] = 0;
    document["data"] = records;
    bodies.push_back("data=" + Base64(writer.write(document)));
  }
  const std::string url = bench.Server().Url(kUploadPath);
  const std::string authorization =
      "Authorization: Basic " + Base64(std::string(kAppKey) + ":" + kSecretKey);
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, authorization.c_str());
  headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // libcurl keeps only the pointer to this list, so it is freed after the last transfer.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
  for (auto _ : state) {
    for (const std::string& body : bodies) {
      // The body is not copied either; it stays valid because the vector is unchanged during the
      // loop.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      // The size persists on the handle and bodies differ in length, so it is set again for each
      // one.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
      if (curl_easy_perform(curl) != CURLE_OK) {
        state.SkipWithError("a POST failed");
        break;
      }
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  state.counters["files"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                               benchmark::Counter::kIsRate);
}

BENCHMARK(UploadPassProject)
    ->Name("StatsUploadPass/project")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(UploadPassBaseline)
    ->Name("StatsUploadPass/baseline")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
