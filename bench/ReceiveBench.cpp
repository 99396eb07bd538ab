// The receive path: server publishes of 1, 10 and 100 schedule notifications read
// as the push SDK hands them over (a publish handle on a fresh parse of the bytes),
// turned into records with parsed contents, posted to queue 2 and dispatched to a
// handler; beside a bare libprotobuf parse of the same bytes (the publish and every
// content, dynamic messages of the same schema file). Items per second are messages
// per second. "ParkedMessage" counts the heap bytes one record holds while it waits
// for a handler (a counting operator new of this program).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include "framework/KelFrameworkV2.h"
#include "messaging/transport/HostDataAccess.h"
#include "messaging/transport/KelRCSClient.h"
#include "messaging/transport/public/MsgHandler.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/relaykit/Sdk.h"

// Live heap bytes of the program, for the parked-record figure.
namespace {
std::atomic<int64_t> g_liveBytes{0};
}  // namespace

void* operator new(size_t size) {
  void* p = malloc(size ? size : 1);
  if (!p)
    throw std::bad_alloc();
  g_liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
void* operator new[](size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  if (!p)
    return;
  g_liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  free(p);
}
void operator delete[](void* p) noexcept {
  operator delete(p);
}
void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}
void operator delete[](void* p, size_t) noexcept {
  operator delete(p);
}

namespace {

namespace gp = google::protobuf;

// Counts the records it is handed; the bench waits for the count. Only the record
// that reaches the awaited count wakes the bench thread, so the bench's own wake-ups
// are not counted as the receive path's work.
class CountingHandler : public MsgHandler {
 public:
  bool OnRecvMsg(rcs::msg::RecvMessageInfo*) override {
    std::lock_guard<std::mutex> guard(lock);
    if (++received >= awaited)
      changed.notify_all();
    return true;
  }
  bool OnPreRecvMsg(rcs::msg::RecvMessageInfo*) override { return true; }
  bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary*) override { return true; }
  bool OnRecvMsgBatchEnd(int64_t) override { return true; }
  bool WaitFor(int64_t count) {
    std::unique_lock<std::mutex> guard(lock);
    awaited = count;
    return changed.wait_for(guard, std::chrono::seconds(10), [&] { return received >= count; });
  }

  std::mutex lock;
  std::condition_variable changed;
  int64_t received = 0;
  int64_t awaited = 0;
};

// The host, the client with its handler, and the schema file's pool.
struct Setup {
  Setup() {
    char pattern[] = "/tmp/kelbench-receive-XXXXXX";
    if (!mkdtemp(pattern))
      return;
    folder = pattern;
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = folder;
    std::string error;
    if (!kelhost::StartHost(options, &error))
      return;
    // The contents are parsed as on a logged-on client: the SDK knows the schemas.
    if (rly_proto_register(KEL_RELAY_SCHEMA_FILE) != 0)
      return;
    KeepFramework(kel::globalFrameworkV2()->GetFrameworkV1());
    kelhost::RunOnQueue(2, [this] {
      KelRCSClient::Instance().AddContentTypeHandler("notify/ScheduleMsgNotify", &handler);
    });
    std::ifstream in(KEL_RELAY_SCHEMA_FILE, std::ios::binary);
    gp::FileDescriptorSet set;
    if (!set.ParseFromIstream(&in))
      return;
    for (const gp::FileDescriptorProto& file : set.file())
      pool.BuildFile(file);
    publish = pool.FindMessageTypeByName("ServerPublish");
    schedule = pool.FindMessageTypeByName("ScheduleMsgNotify");
    ok = publish && schedule;
  }
  ~Setup() {
    kelhost::StopHost();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // A publish of `count` schedule notifications, each with three receivers.
  std::string PublishBytes(int count) {
    std::unique_ptr<gp::Message> body(factory.GetPrototype(schedule)->New());
    const gp::Reflection* r = body->GetReflection();
    r->SetString(body.get(), schedule->FindFieldByName("scheduleId"), "schedule-4711");
    r->SetString(body.get(), schedule->FindFieldByName("uuid"), "bulk-uuid-0001");
    r->SetString(body.get(), schedule->FindFieldByName("fromUri"), "uid:10001;tel=+8613800000001");
    r->SetString(body.get(), schedule->FindFieldByName("sendTime"), "2026-12-17 10:00:00");
    for (int i = 0; i < 3; ++i) {
      gp::Message* receiver = r->AddMessage(body.get(), schedule->FindFieldByName("receivers"));
      const gp::Descriptor* d = receiver->GetDescriptor();
      receiver->GetReflection()->SetString(receiver, d->FindFieldByName("uri"),
                                           "tel:+861390000000" + std::to_string(i));
      receiver->GetReflection()->SetInt32(receiver, d->FindFieldByName("statuscode"), 200);
    }
    const std::string content = body->SerializeAsString();
    std::unique_ptr<gp::Message> p(factory.GetPrototype(publish)->New());
    const gp::Reflection* pr = p->GetReflection();
    pr->SetString(p.get(), publish->FindFieldByName("topic"), "SF");
    pr->SetInt32(p.get(), publish->FindFieldByName("msgCount"), count);
    for (int i = 0; i < count; ++i) {
      gp::Message* m = pr->AddMessage(p.get(), publish->FindFieldByName("messages"));
      const gp::Descriptor* md = m->GetDescriptor();
      const gp::Reflection* mr = m->GetReflection();
      mr->SetInt64(m, md->FindFieldByName("msgId"), i + 1);
      mr->SetInt64(m, md->FindFieldByName("time"), 17000000000000000LL + i);
      mr->SetInt32(m, md->FindFieldByName("messageType"), 9);
      mr->SetString(m, md->FindFieldByName("peerUri"), "group:20001");
      gp::Message* c = mr->MutableMessage(m, md->FindFieldByName("content"));
      const gp::Descriptor* cd = c->GetDescriptor();
      const gp::Reflection* cr = c->GetReflection();
      cr->SetString(c, cd->FindFieldByName("uuid"), "uuid-" + std::to_string(i));
      cr->SetString(c, cd->FindFieldByName("fromUri"), "uid:9;tel=+8613900000009");
      cr->SetString(c, cd->FindFieldByName("contentType"), "notify/ScheduleMsgNotify");
      cr->SetString(c, cd->FindFieldByName("contentBuffer"), content);
    }
    return p->SerializeAsString();
  }

  // Parses the bytes as the SDK does, gives every message a new id and hands the
  // publish to the receive path.
  void Receive(const std::string& bytes) {
    std::unique_ptr<gp::Message> message(factory.GetPrototype(publish)->New());
    message->ParseFromString(bytes);
    const gp::FieldDescriptor* messages = publish->FindFieldByName("messages");
    const gp::Reflection* r = message->GetReflection();
    const int count = r->FieldSize(*message, messages);
    for (int i = 0; i < count; ++i) {
      gp::Message* m = r->MutableRepeatedMessage(message.get(), messages, i);
      m->GetReflection()->SetInt64(m, m->GetDescriptor()->FindFieldByName("msgId"), ++nextId);
    }
    rly_publish handle;
    handle.message = message.get();
    rcs::net::on_message_received(&handle);
    kelhost::RunWorkEndHook();  // as after a callback on the SDK's thread: its messages end
  }

  bool ok = false;
  std::string folder;
  CountingHandler handler;
  gp::DescriptorPool pool;
  gp::DynamicMessageFactory factory{&pool};
  const gp::Descriptor* publish = nullptr;
  const gp::Descriptor* schedule = nullptr;
  int64_t nextId = 0;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void ReceiveProject(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.ok) {
    state.SkipWithError("no host or schema file");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  const std::string bytes = s.PublishBytes(count);
  int64_t expected = s.handler.received;
  for (auto _ : state) {
    s.Receive(bytes);
    expected += count;
    if (!s.handler.WaitFor(expected)) {
      state.SkipWithError("the handler was not called");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  kelhost::TakeLogLines();
}

void ReceiveBaseline(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.ok) {
    state.SkipWithError("no host or schema file");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  const std::string bytes = s.PublishBytes(count);
  const gp::Message* publishPrototype = s.factory.GetPrototype(s.publish);
  const gp::Message* schedulePrototype = s.factory.GetPrototype(s.schedule);
  const gp::FieldDescriptor* messages = s.publish->FindFieldByName("messages");
  const gp::Descriptor* messageType = messages->message_type();
  const gp::FieldDescriptor* content = messageType->FindFieldByName("content");
  const gp::FieldDescriptor* buffer = content->message_type()->FindFieldByName("contentBuffer");
  int64_t parsed = 0;
  for (auto _ : state) {
    std::unique_ptr<gp::Message> publish(publishPrototype->New());
    publish->ParseFromString(bytes);
    const gp::Reflection* r = publish->GetReflection();
    const int n = r->FieldSize(*publish, messages);
    for (int i = 0; i < n; ++i) {
      const gp::Message& m = r->GetRepeatedMessage(*publish, messages, i);
      const gp::Message& c = m.GetReflection()->GetMessage(m, content);
      std::string scratch;
      const std::string& body = c.GetReflection()->GetStringReference(c, buffer, &scratch);
      std::unique_ptr<gp::Message> record(schedulePrototype->New());
      parsed += record->ParseFromString(body) ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(parsed);
  state.SetItemsProcessed(state.iterations() * count);
}

// Heap bytes held per record while 100 of them wait for a handler that never registers.
void ParkedMessage(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.ok) {
    state.SkipWithError("no host or schema file");
    return;
  }
  const int count = 100;
  const std::string bytes = s.PublishBytes(count);
  double perRecord = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kelhost::WaitIdle();
    kelhost::TakeLogLines();
    const int64_t before = g_liveBytes.load();
    state.ResumeTiming();
    // A content type without handler: the records are parsed as usual, then parked.
    std::string parked = bytes;
    for (size_t at = parked.find("notify/ScheduleMsgNotify"); at != std::string::npos;
         at = parked.find("notify/ScheduleMsgNotify", at + 1))
      parked[at + 7] = 'P';  // "notify/PcheduleMsgNotify": same length, no handler
    s.Receive(parked);
    kelhost::WaitIdle();
    state.PauseTiming();
    kelhost::TakeLogLines();
    perRecord = static_cast<double>(g_liveBytes.load() - before) / count;
    kelhost::RunOnQueue(2, [] { KelRCSClient::Instance().ResetUserState(); });
    state.ResumeTiming();
  }
  state.counters["bytes_per_parked_message"] = perRecord;
}

}  // namespace

BENCHMARK(ReceiveProject)->Name("Receive1/project")->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReceiveBaseline)->Name("Receive1/baseline")->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReceiveProject)->Name("Receive10/project")->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReceiveBaseline)->Name("Receive10/baseline")->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReceiveProject)->Name("Receive100/project")->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReceiveBaseline)->Name("Receive100/baseline")->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParkedMessage)->Iterations(5)->Unit(benchmark::kMicrosecond);
