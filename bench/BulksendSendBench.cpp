// A mass message to 10 000 receivers through the mass-message biz: the job queued on
// the worker, split into 50 batches of 200, each handed to the Pushlane plug-in's
// messaging client and published to the embedded push service, each answer posted to
// the view, counted in the statistics and written to the history. Beside it, the same
// 50 batches handed to the same client directly with SendMessageW, each answer counted.
// Both wait for their 50 answers; the figure is the ratio of the two.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bulkmsg/BulksendBiz.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/MessagingFixture.h"
#include "toolkit/IKelMqttCallback.h"

namespace {

constexpr size_t kReceivers = 10000;
constexpr size_t kBatch = 200;
// The division must come out even: here 10000 / 200 = 50. With a remainder the quotient would
// round down, and the baseline's last batch would take receivers past the end of the list.
constexpr size_t kBatches = kReceivers / kBatch;
const char kBody[] = "<Font Face='微软雅黑' Color='-16777216' Size='10.5'>hello everyone</Font>";
// The same markup as the body with %s in place of the text. It is sent as it stands and is not
// used as a format here.
const char kTemplate[] = "<Font Face='微软雅黑' Color='-16777216' Size='10.5'>%s</Font>";

std::vector<std::string> Receivers() {
  std::vector<std::string> out;
  for (size_t i = 0; i < kReceivers; ++i)
    out.push_back("uid:" + std::to_string(30000 + i));
  return out;
}

// The push service, the host on a manual clock and the Pushlane plug-in's client logged
// on, for one benchmark run.
class Session {
 public:
  // The steps depend on each other: the service comes first because its address goes into the
  // host's settings, and the plug-in is loaded into a running host. On failure the error text is
  // set and the destructor undoes whatever was reached.
  bool Start(std::string* error) {
    char pattern[] = "/tmp/kelbench-XXXXXX";
    if (!mkdtemp(pattern)) {
      *error = "no data folder";
      return false;
    }
    dataRoot_ = pattern;
    if (!messaging_.StartService({}, error))
      return false;
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = dataRoot_;
    options.settingsJson = R"({"config": {"server": {"messagingHost": ")" +
                           messaging_.MessagingHost() +
                           R"("}, "proxy": {"switch": 0}, "client": {"epid": "PC-bench"}},
        "owner": {"uri": "uid:10001;tel=+8613900000001", "userId": "10001"},
        "runtime": {"logonState": 4, "connectionType": "0"}})";
    if (!kelhost::StartHost(options, error))
      return false;
    // Set before the plug-in is loaded, so that a failure in a later step still gets the host
    // stopped.
    started_ = true;
    kelhost::PluginInfo pushlane;
    if (!kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libPushlane.so", "", &pushlane, error))
      return false;
    IKelFramework* framework = kel::globalFrameworkV2()->GetFrameworkV1();
    client_ = static_cast<IKelMqttClient*>(framework->GetComponentRegistry()->FindComponent(3));
    if (!client_ || messaging_.LogOn(client_) != 200) {
      *error = "the messaging client did not log on";
      return false;
    }
    return true;
  }
  // Takes things down in reverse: the client logs out while host and service still run, the host
  // stops before the service, and the data folder goes last.
  ~Session() {
    if (started_) {
      if (client_)
        kelhost::RunOnQueue(2, [this] { client_->Logout(); });
      kelhost::WaitIdle();
      kelhost::StopHost();
    }
    messaging_.StopService();
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ec;
    if (!dataRoot_.empty())
      std::filesystem::remove_all(dataRoot_, ec);
  }
  IKelMqttClient* client() { return client_; }

 private:
  std::string dataRoot_;
  kelhost::MessagingFixture messaging_;
  IKelMqttClient* client_ = nullptr;
  bool started_ = false;
};

// Waits (polling as both sides do) until `done` answers true; false after 60 s.
template <class Done>
bool WaitUntil(Done done) {
  // 600 000 sleeps of 100 µs add up to 60 s. Each sleep lasts at least that long and `done` takes
  // time too, so the real limit is somewhat later.
  for (int i = 0; i < 600000; ++i) {
    if (done())
      return true;
    usleep(100);
  }
  return false;
}

void BulksendSendProject(benchmark::State& state) {
  Session session;
  std::string error;
  if (!session.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The view's job: made once, sent again under a new uuid in every round.
  BulksendSendJob job;
  std::snprintf(job.peer, sizeof(job.peer), "%s", "list-bench");
  std::snprintf(job.contentType, sizeof(job.contentType), "%s", "text/plain");
  job.bodyText = kel::KelString::FromUTF8(kBody);
  job.receivers = Receivers();
  BulksendSendJob* raw = &job;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::snprintf(job.uuid, sizeof(job.uuid), "bench-%d", ++round);
    // Drops records left from before, so that the count below starts with this round's answers.
    kelhost::TakeSentMassMessages();
    state.ResumeTiming();
    kelhost::RunOnQueue(2, [raw] { CBulksendBiz::Instance()->QueueSendJob({raw}); });
    size_t answered = 0;
    // `answered` adds up over the polls, since each poll takes the records that have come in since
    // the last one. An answer other than 200 is taken but not counted, so a single failed batch
    // keeps the total at 49 and the wait runs into its time limit.
    const bool all = WaitUntil([&] {
      for (const kelhost::SentMassMessageRecord& r : kelhost::TakeSentMassMessages())
        answered += r.code == 200 ? 1 : 0;
      return answered >= kBatches;
    });
    if (!all) {
      state.SkipWithError("not every batch was answered 200");
      break;
    }
    state.PauseTiming();
    // The next round writes its uuid into the same job, so this round's remaining work has to end
    // first. This and the emptying of the logs stay outside the measured time.
    kelhost::WaitIdle();
    kelhost::TakeLogLines();
    kelhost::TakeMetricboxEvents();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kReceivers);
}

// Atomic because the answers are counted in callbacks while the bench thread polls the value.
std::atomic<size_t> g_answered{0};

class Counter : public IKelMqttCallback {
 public:
  bool OnResult(rcs::msg::SendMessageAck* ack) override {
    // A missing answer or another code leaves the count short, which ends in the time limit as on
    // the project side.
    if (ack && ack->code == 200)
      ++g_answered;
    return true;
  }
};

void BulksendSendBaseline(benchmark::State& state) {
  Session session;
  std::string error;
  if (!session.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::vector<std::string> receivers = Receivers();
  const std::string body = kBody;
  const std::string pctext = kTemplate;
  IKelMqttClient* client = session.client();
  int round = 0;
  for (auto _ : state) {
    const std::string uuid = "base-" + std::to_string(++round);
    // Has to come before the batches are queued: a count of 50 left from the last round would end
    // the wait at once.
    g_answered = 0;
    kelhost::RunOnQueue(2, [&] {
      // `first` runs 0, 200, ... 9800, and the last batch takes receivers 9800 to 9999. All 50
      // batches of a round share one uuid.
      for (size_t first = 0; first < kReceivers; first += kBatch) {
        KelSendMessageArgs args;
        args.uuid = uuid;
        args.peer = "list-bench";
        args.text = body;
        auto* info = new rcs::msg::SendMessageInfo();
        info->messageType = 9;
        info->topic = "SF";
        info->receivers.assign(receivers.begin() + static_cast<std::ptrdiff_t>(first),
                               receivers.begin() + static_cast<std::ptrdiff_t>(first + kBatch));
        info->peerUri = "list-bench";
        info->content.uuid = uuid;
        info->content.contentType = "text/plain";
        info->content.body.Assign(body.data(), body.size());
        info->content.extensions["PCTEXT"] = kel::KelBuffer(pctext.data(), pctext.size());
        args.info = info;
        client->SendMessageW(&args, new Counter());
      }
    });
    if (!WaitUntil([] { return g_answered.load() >= kBatches; })) {
      state.SkipWithError("not every batch was answered 200");
      break;
    }
    state.PauseTiming();
    kelhost::WaitIdle();
    kelhost::TakeLogLines();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kReceivers);
}

}  // namespace

// The sending is done on other threads while the bench thread mostly sleeps, so CPU time is taken
// for the whole process and the rate is based on wall time. Five rounds make 5 x 10 000 = 50 000
// items.
BENCHMARK(BulksendSendProject)
    ->Name("BulksendSend10000/project")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BulksendSendBaseline)
    ->Name("BulksendSend10000/baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
