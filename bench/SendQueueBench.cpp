// 10 000 messages through the messaging client's ordered send queue against the
// embedded push service (hand-over on queue 2, one publish in flight, answer
// posted back to queue 2, next publish), beside a plain push SDK loop that sends
// the same publishes one at a time on its own session, starting each from the
// previous one's answer. Both report messages per second. Each side stands on its own
// (its own push service, host and session; the baseline registers the schema file
// itself), so either runs alone under --benchmark_filter. Process CPU time: the
// client's host queues, the SDK's threads and the push service all work in this
// process, and the bench thread only waits.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "bench/BenchHost.h"
#include "messaging/transport/KelRCSClient.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "platform/host/control/HostControl.h"
#include "platform/pushservice/PushService.h"
#include "relaykit/Relaykit.h"

namespace {

constexpr int kMessages = 10000;

struct Done {
  std::mutex lock;
  std::condition_variable changed;
  int answers = 0;
  int failures = 0;
  void Add(bool ok) {
    std::lock_guard<std::mutex> guard(lock);
    ++answers;
    if (!ok)
      ++failures;
    if (answers % kMessages == 0)
      changed.notify_all();
  }
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(60), [&] { return answers >= n; });
  }
};
Done g_done;

class Counter : public IKelMqttCallback {
 public:
  bool OnResult(rcs::msg::SendMessageAck* ack) override {
    g_done.Add(ack->code == 200);
    return true;
  }
};

// The push service and the host, for one benchmark run.
class Environment {
 public:
  bool Start(std::string* error) {
    return service_.Start({}, error) && host_.Start(service_.Port(), error);
  }
  uint16_t Port() const { return service_.Port(); }

 private:
  kelpush::PushService service_;  // outlives the host
  kelbench::BenchHost host_;      // logs the client out and stops first
};

void SendQueueProject(benchmark::State& state) {
  Environment environment;
  std::string error;
  if (!environment.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (!kelbench::BenchHost::LogOn(environment.Port(), nullptr, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  g_done.answers = 0;
  g_done.failures = 0;
  int expected = 0;
  for (auto _ : state) {
    expected += kMessages;
    kelhost::RunOnQueue(2, [] {
      for (int i = 0; i < kMessages; ++i) {
        KelSendMessageArgs args;
        args.uuid = "bench-" + std::to_string(i);
        args.text = "hello";
        auto* info = new rcs::msg::SendMessageInfo();
        info->messageType = 1;
        info->topic = "SF";
        info->receivers = {"uid:20002"};
        info->content.uuid = args.uuid;
        info->content.contentType = "text/plain";
        info->content.body.Assign("hello", 5);
        args.info = info;
        KelRCSClient::Instance().SendMessageW(&args, new Counter());
      }
    });
    if (!g_done.WaitFor(expected)) {
      state.SkipWithError("not every message was answered");
      break;
    }
    state.PauseTiming();
    kelhost::TakeLogLines();
    state.ResumeTiming();
  }
  if (g_done.failures != 0)
    state.SkipWithError("a message was not answered 200");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
  g_done.answers = 0;
}

// The plain loop: a raw session, each publish begun from the previous answer.
std::atomic<int> g_rawLeft{0};
rly_session* g_rawSession = nullptr;

void BeginRawPublish();
void OnRawAnswer(rly_tx* tx) {
  int32_t code = 0;
  rly_proto_get_integer(rly_tx_answer(tx), "code", 0, &code);
  g_done.Add(code == 200);
  if (g_rawLeft.fetch_sub(1) > 1)
    BeginRawPublish();
}

void BeginRawPublish() {
  rly_tx* tx = rly_tx_new(g_rawSession, rly_get_schema(3, "sdk_tx_new_send_message",
                                                       "ClientPublishMessage", "ClientPublishAck"));
  rly_tx_set_callback(tx, OnRawAnswer);
  rly_proto* request = rly_tx_request(tx);
  rly_proto_put_string(request, "topic", "SF");
  rly_proto_put_integer(request, "messageType", 1);
  rly_proto_put_integer(request, "options", 0);
  rly_proto_put_string(rly_proto_put_proto(request, "receivers"), "toUri", "uid:20002");
  rly_proto_put_string(request, "peerUri", "uid:20002");
  rly_proto* content = rly_proto_put_proto(request, "content");
  rly_proto_put_string(content, "uuid", "bench");
  rly_proto_put_bytes(content, "fromNickname", "Bench", 5);
  rly_proto_put_string(content, "fromEpid", "PC-bench");
  rly_proto_put_string(content, "fromUri", "uid:10001;tel=+8613900000001");
  rly_proto_put_string(content, "contentType", "text/plain");
  rly_proto_put_bytes(content, "contentBuffer", "hello", 5);
  rly_tx_begin(tx);
}

void OnRawLogon(rly_tx* tx) {
  int32_t code = 0;
  rly_proto_get_integer(rly_tx_answer(tx), "code", 0, &code);
  g_done.Add(code == 200);
}

void SendQueueBaseline(benchmark::State& state) {
  Environment environment;
  std::string error;
  if (!environment.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The schema file the client registers too (the same path: a second registration of
  // it answers 0). The SDK is prepared here only when the client has not done it, so
  // that the client's log callback stays when it ran first.
  if (rly_proto_register(KEL_RELAY_SCHEMA_FILE) != 0) {
    state.SkipWithError(rly_lasterror());
    return;
  }
  rly_proto* config = rly_proto_new("SessionConfiguration");
  if (!config) {
    state.SkipWithError("no session configuration message");
    return;
  }
  rly_proto_put_string(config, "mqttHost", "127.0.0.1");
  rly_proto_put_integer(config, "mqttPort", environment.Port());
  rly_pb_buffer buffer{nullptr, 0, config};
  g_rawSession = rly_session_new_withpb(&buffer);
  if (!g_rawSession && rly_init_sdk(1, nullptr, nullptr) == 0)
    g_rawSession = rly_session_new_withpb(&buffer);
  if (!g_rawSession || rly_start_sdk() != 0) {
    state.SkipWithError("no raw session");
    return;
  }
  rly_tx* connect = rly_tx_new(
      g_rawSession, rly_get_schema(1, "sdk_tx_new_connect", "ConnectArgs", "ConnectAck"));
  rly_proto_put_long(rly_tx_request(connect), "userId", 10001);
  rly_tx_set_callback(connect, OnRawLogon);
  g_done.answers = 0;
  g_done.failures = 0;
  if (!g_rawSession || rly_session_connect(connect) != 0) {
    state.SkipWithError("no raw session");
    return;
  }
  {
    std::unique_lock<std::mutex> guard(g_done.lock);
    g_done.changed.wait_for(guard, std::chrono::seconds(10), [] { return g_done.answers >= 1; });
    const bool ok = g_done.answers == 1 && g_done.failures == 0;
    g_done.answers = 0;
    if (!ok) {
      guard.unlock();
      state.SkipWithError("the raw logon was not answered 200");
      return;
    }
  }
  int expected = 0;
  for (auto _ : state) {
    expected += kMessages;
    g_rawLeft = kMessages;
    BeginRawPublish();
    if (!g_done.WaitFor(expected)) {
      state.SkipWithError("not every raw publish was answered");
      break;
    }
  }
  if (g_done.failures != 0)
    state.SkipWithError("a raw publish was not answered 200");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
  rly_session_close(g_rawSession);
  g_done.answers = 0;
}

}  // namespace

BENCHMARK(SendQueueProject)
    ->Name("SendQueue10000/project")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(SendQueueBaseline)
    ->Name("SendQueue10000/baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
