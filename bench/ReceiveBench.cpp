// The receive path, end to end: a push service sends server publishes of 1, 10, 100
// and 1 600 schedule notifications to a logged-on messaging client, which reads them
// through the push SDK (socket, worker), turns them into records with parsed
// contents, reports them, posts them to queue 2 and dispatches them to a handler.
// The push service runs in this process ("ReceiveInProcess") or as the pushservice
// program in another process ("ReceiveOtherProcess", fed the publishes through its
// standard input). Each iteration receives 1 600 messages, so the time per iteration
// compares the cost per message across publish sizes.
//
// The baseline is a bare libprotobuf parse of the same bytes: the publish and every
// content, dynamic messages of the same schema file.
//
// "ParkedMessage" counts the heap one parked message holds, with its parsed content:
// 100 notifications reach a client without a handler for them, and the bytes the
// client freed when it dropped them are divided by 100 (a counting operator new of
// this program). "retained_elsewhere_per_message" is what stays after the drop.
//
// "ParserTraceLine" writes the trace line a notification parser writes for each
// notification, through the host's logger into its sink, beside a plain baseline that
// formats the same line with snprintf and keeps it in a ring of strings.
//
// The ratios compare process CPU time: every thread of this process (the SDK's, the
// host's queues and, in ReceiveInProcess, the push service), not the pushservice
// program's. The times and rates beside them are real time: run pinned to one core
// (taskset -c N) so that those count every thread involved, the other process's
// included (the pushservice program inherits the core).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include "bench/BenchHost.h"
#include "messaging/content/msg_parsers/ProtoFields.h"
#include "messaging/transport/KelRCSClient.h"
#include "messaging/transport/public/MsgHandler.h"
#include "platform/host/control/HostControl.h"
#include "platform/pushservice/PushService.h"

extern char** environ;

// Heap bytes allocated less bytes freed while counting is on, for the parked-message
// figure (the difference between two readings in one counting window is exact). Off
// for the timed benchmarks, which it would slow down.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_liveBytes{0};
}  // namespace

void* operator new(size_t size) {
  void* p = malloc(size ? size : 1);
  if (!p)
    throw std::bad_alloc();
  if (g_counting.load(std::memory_order_relaxed))
    g_liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
void* operator new[](size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  if (!p)
    return;
  if (g_counting.load(std::memory_order_relaxed))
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

constexpr int kMessagesPerIteration = 1600;
constexpr const char kContentType[] = "notify/ScheduleMsgNotify";

enum Where { kInProcess = 0, kOtherProcess = 1 };

// Counts the records it is handed and the batches that ended; the bench waits for
// the counts. Only the call that reaches the awaited count wakes the bench thread.
class CountingHandler : public MsgHandler {
 public:
  bool OnRecvMsg(rcs::msg::RecvMessageInfo*) override { return Add(&received); }
  bool OnPreRecvMsg(rcs::msg::RecvMessageInfo*) override { return true; }
  bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary*) override { return true; }
  bool OnRecvMsgBatchEnd(int64_t) override { return Add(&batches); }

  // Waits until `*count` reaches `target`; false after 60 s.
  bool WaitFor(const int64_t* count, int64_t target) {
    std::unique_lock<std::mutex> guard(lock_);
    awaited_ = count;
    target_ = target;
    const bool reached =
        changed_.wait_for(guard, std::chrono::seconds(60), [&] { return *count >= target; });
    awaited_ = nullptr;
    return reached;
  }
  int64_t Get(const int64_t* count) {
    std::lock_guard<std::mutex> guard(lock_);
    return *count;
  }

  int64_t received = 0;
  int64_t batches = 0;

 private:
  bool Add(int64_t* count) {
    std::lock_guard<std::mutex> guard(lock_);
    if (++*count >= target_ && awaited_ == count)
      changed_.notify_all();
    return true;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  const int64_t* awaited_ = nullptr;
  int64_t target_ = 0;
};

// The schema file's pool, and publishes built from it whose message ids can be
// renumbered in place: each id is written as a ten-byte varint.
class Publishes {
 public:
  Publishes() {
    std::ifstream in(KEL_RELAY_SCHEMA_FILE, std::ios::binary);
    gp::FileDescriptorSet set;
    if (!set.ParseFromIstream(&in))
      return;
    for (const gp::FileDescriptorProto& file : set.file())
      pool_.BuildFile(file);
    publish_ = pool_.FindMessageTypeByName("ServerPublish");
    schedule_ = pool_.FindMessageTypeByName("ScheduleMsgNotify");
    if (!publish_ || !schedule_)
      return;
    messages_ = publish_->FindFieldByName("messages");
    content_ = messages_ ? messages_->message_type()->FindFieldByName("content") : nullptr;
    buffer_ = content_ ? content_->message_type()->FindFieldByName("contentBuffer") : nullptr;
    ok_ = buffer_ != nullptr;
  }
  bool ok() const { return ok_; }

  struct Publish {
    std::string bytes;
    std::vector<size_t> idAt;  // where each message's ten-byte id starts
  };

  // A publish of `count` schedule notifications, each with three receivers.
  Publish Build(int count) const {
    Publish out;
    std::unique_ptr<gp::Message> body(New(schedule_));
    const gp::Reflection* r = body->GetReflection();
    r->SetString(body.get(), schedule_->FindFieldByName("scheduleId"), "schedule-4711");
    r->SetString(body.get(), schedule_->FindFieldByName("uuid"), "bulk-uuid-0001");
    r->SetString(body.get(), schedule_->FindFieldByName("fromUri"), "uid:10001;tel=+8613800000001");
    r->SetString(body.get(), schedule_->FindFieldByName("sendTime"), "2026-12-17 10:00:00");
    for (int i = 0; i < 3; ++i) {
      gp::Message* receiver = r->AddMessage(body.get(), schedule_->FindFieldByName("receivers"));
      const gp::Descriptor* d = receiver->GetDescriptor();
      receiver->GetReflection()->SetString(receiver, d->FindFieldByName("uri"),
                                           "tel:+861390000000" + std::to_string(i));
      receiver->GetReflection()->SetInt32(receiver, d->FindFieldByName("statuscode"), 200);
    }
    const std::string content = body->SerializeAsString();
    std::unique_ptr<gp::Message> p(New(publish_));
    const gp::Reflection* pr = p->GetReflection();
    pr->SetString(p.get(), publish_->FindFieldByName("topic"), "SF");
    pr->SetInt32(p.get(), publish_->FindFieldByName("msgCount"), count);
    out.bytes = p->SerializeAsString();
    const gp::Descriptor* md = messages_->message_type();
    const int idField = md->FindFieldByName("msgId")->number();
    for (int i = 0; i < count; ++i) {
      std::unique_ptr<gp::Message> m(New(md));
      const gp::Reflection* mr = m->GetReflection();
      mr->SetInt64(m.get(), md->FindFieldByName("time"), 17000000000000000LL + i);
      mr->SetInt32(m.get(), md->FindFieldByName("messageType"), 9);
      mr->SetString(m.get(), md->FindFieldByName("peerUri"), "group:20001");
      gp::Message* c = mr->MutableMessage(m.get(), content_);
      const gp::Descriptor* cd = c->GetDescriptor();
      const gp::Reflection* cr = c->GetReflection();
      cr->SetString(c, cd->FindFieldByName("uuid"), "uuid-" + std::to_string(i));
      cr->SetString(c, cd->FindFieldByName("fromUri"), "uid:9;tel=+8613900000009");
      cr->SetString(c, cd->FindFieldByName("contentType"), kContentType);
      cr->SetString(c, buffer_, content);
      std::string element;
      Varint(static_cast<uint64_t>(idField) << 3, &element);  // varint wire type
      element.append(10, '\0');
      element += m->SerializeAsString();
      Varint((static_cast<uint64_t>(messages_->number()) << 3) | 2, &out.bytes);
      Varint(element.size(), &out.bytes);
      out.idAt.push_back(out.bytes.size() + element.size() - m->ByteSizeLong() - 10);
      out.bytes += element;
    }
    int64_t first = 0;
    Renumber(&out, &first);
    return out;
  }

  // Gives the publish's messages the ids from `*next` on.
  static void Renumber(Publish* publish, int64_t* next) {
    for (size_t at : publish->idAt) {
      const uint64_t id = static_cast<uint64_t>(++*next);
      for (int k = 0; k < 9; ++k)
        publish->bytes[at + k] = static_cast<char>(((id >> (7 * k)) & 0x7F) | 0x80);
      publish->bytes[at + 9] = static_cast<char>((id >> 63) & 0x01);
    }
  }

  // The baseline: the publish and every content parsed; answers the contents parsed.
  int BareParse(const std::string& bytes) const {
    std::unique_ptr<gp::Message> publish(New(publish_));
    if (!publish->ParseFromString(bytes))
      return 0;
    const gp::Reflection* r = publish->GetReflection();
    const int n = r->FieldSize(*publish, messages_);
    int parsed = 0;
    for (int i = 0; i < n; ++i) {
      const gp::Message& m = r->GetRepeatedMessage(*publish, messages_, i);
      const gp::Message& c = m.GetReflection()->GetMessage(m, content_);
      std::string scratch;
      const std::string& body = c.GetReflection()->GetStringReference(c, buffer_, &scratch);
      std::unique_ptr<gp::Message> record(New(schedule_));
      parsed += record->ParseFromString(body) ? 1 : 0;
    }
    return parsed;
  }

 private:
  gp::Message* New(const gp::Descriptor* type) const { return factory_.GetPrototype(type)->New(); }
  static void Varint(uint64_t value, std::string* out) {
    while (value >= 0x80) {
      out->push_back(static_cast<char>((value & 0x7F) | 0x80));
      value >>= 7;
    }
    out->push_back(static_cast<char>(value));
  }

  bool ok_ = false;
  gp::DescriptorPool pool_;
  mutable gp::DynamicMessageFactory factory_{&pool_};
  const gp::Descriptor* publish_ = nullptr;
  const gp::Descriptor* schedule_ = nullptr;
  const gp::FieldDescriptor* messages_ = nullptr;
  const gp::FieldDescriptor* content_ = nullptr;
  const gp::FieldDescriptor* buffer_ = nullptr;
};

const Publishes& ThePublishes() {
  static const Publishes publishes;
  return publishes;
}

// A push service to send publishes through: embedded, or the pushservice program.
class Peer {
 public:
  virtual ~Peer() = default;
  virtual bool Start(std::string* error) = 0;
  virtual uint16_t Port() const = 0;
  virtual bool Send(const std::string& publish) = 0;
};

class EmbeddedPeer : public Peer {
 public:
  bool Start(std::string* error) override { return service_.Start({}, error); }
  uint16_t Port() const override { return service_.Port(); }
  bool Send(const std::string& publish) override { return service_.InjectPublish(publish); }

 private:
  kelpush::PushService service_;
};

// The pushservice program, fed through its standard input; it stops when the input closes.
class ProgramPeer : public Peer {
 public:
  ~ProgramPeer() override {
    if (input_)
      fclose(input_);
    if (output_)
      fclose(output_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  bool Start(std::string* error) override {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
      *error = "no pipe";
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char program[] = KEL_PUSHSERVICE_PROGRAM;
    char schemaFlag[] = "--schema";
    char schema[] = KEL_RELAY_SCHEMA_FILE;
    char publishFlag[] = "--publish-stdin";
    char* argv[] = {program, schemaFlag, schema, publishFlag, nullptr};
    const int spawned = posix_spawn(&pid_, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = fdopen(in[1], "w");
    output_ = fdopen(out[0], "r");
    if (spawned != 0) {
      pid_ = -1;
      *error = "the pushservice program does not start";
      return false;
    }
    unsigned port = 0;
    char line[128];
    if (!fgets(line, sizeof(line), output_) ||
        sscanf(line, "pushservice: listening on 127.0.0.1:%u", &port) != 1) {
      *error = "the pushservice program does not listen";
      return false;
    }
    port_ = static_cast<uint16_t>(port);
    return true;
  }
  uint16_t Port() const override { return port_; }
  bool Send(const std::string& publish) override {
    return fprintf(input_, "%zu\n", publish.size()) > 0 &&
           fwrite(publish.data(), 1, publish.size(), input_) == publish.size() &&
           fflush(input_) == 0;
  }

 private:
  pid_t pid_ = -1;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
  uint16_t port_ = 0;
};

// A push service and a host with a logged-on client whose counting handler takes the
// content type (unless `parkContent`) and listens for batch ends, for one benchmark run.
class Environment {
 public:
  Environment(Where where, bool parkContent) : parkContent_(parkContent) {
    if (where == kInProcess)
      peer_ = std::make_unique<EmbeddedPeer>();
    else
      peer_ = std::make_unique<ProgramPeer>();
  }

  // The environment, started; null (the run skipped with the reason) when it does not start.
  static std::unique_ptr<Environment> Start(benchmark::State& state, Where where, bool park) {
    auto environment = std::make_unique<Environment>(where, park);
    std::string error;
    if (!environment->Start(&error)) {
      state.SkipWithError(error.c_str());
      return nullptr;
    }
    return environment;
  }

  bool Start(std::string* error) {
    if (!ThePublishes().ok()) {
      *error = "no schema file";
      return false;
    }
    if (!peer_->Start(error) || !host_.Start(peer_->Port(), error))
      return false;
    CountingHandler* handler = &handler_;
    const bool parkContent = parkContent_;
    const auto prepare = [handler, parkContent](KelRCSClient& client) {
      if (!parkContent)
        client.AddContentTypeHandler(kContentType, handler);
      client.AddMsgBatchListener(handler);
    };
    if (!kelbench::BenchHost::LogOn(peer_->Port(), prepare, error))
      return false;
    kelhost::WaitIdle();
    kelhost::TakeLogLines();
    return true;
  }

  // Sends the publish with message ids never sent before in this process (the client
  // drops ids it received, also in an earlier run).
  bool Send(Publishes::Publish* publish) {
    static int64_t nextId = 0;
    Publishes::Renumber(publish, &nextId);
    return peer_->Send(publish->bytes);
  }

  CountingHandler& handler() { return handler_; }

 private:
  const bool parkContent_;
  std::unique_ptr<Peer> peer_;  // outlives the host
  kelbench::BenchHost host_;    // logs the client out and stops first
  CountingHandler handler_;
};

void ReceiveProject(benchmark::State& state, Where where) {
  const int count = static_cast<int>(state.range(0));
  std::unique_ptr<Environment> environment = Environment::Start(state, where, false);
  if (!environment)
    return;
  Publishes::Publish publish = ThePublishes().Build(count);
  CountingHandler& handler = environment->handler();
  int64_t expected = handler.Get(&handler.received);
  for (auto _ : state) {
    for (int sent = 0; sent < kMessagesPerIteration; sent += count) {
      if (!environment->Send(&publish)) {
        state.SkipWithError("a publish was not sent");
        return;
      }
    }
    expected += kMessagesPerIteration;
    if (!handler.WaitFor(&handler.received, expected)) {
      state.SkipWithError("the handler was not called for every message");
      return;
    }
    state.PauseTiming();
    kelhost::TakeLogLines();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessagesPerIteration);
}

void ReceiveBaseline(benchmark::State& state) {
  const Publishes& publishes = ThePublishes();
  if (!publishes.ok()) {
    state.SkipWithError("no schema file");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  const Publishes::Publish publish = publishes.Build(count);
  int64_t parsed = 0;
  for (auto _ : state) {
    for (int done = 0; done < kMessagesPerIteration; done += count)
      parsed += publishes.BareParse(publish.bytes);
  }
  if (parsed != state.iterations() * kMessagesPerIteration)
    state.SkipWithError("a content did not parse");
  state.SetItemsProcessed(state.iterations() * kMessagesPerIteration);
}

// Heap bytes one parked message holds: 100 notifications wait for a handler that never
// registers (sent by the other process, so the push service's own heap is not counted).
void ParkedMessage(benchmark::State& state) {
  constexpr int kParked = 100;
  std::unique_ptr<Environment> environment = Environment::Start(state, kOtherProcess, true);
  if (!environment)
    return;
  Publishes::Publish publish = ThePublishes().Build(kParked);
  CountingHandler& handler = environment->handler();
  double perParked = 0;
  double retained = 0;
  g_counting = true;
  for (auto _ : state) {
    kelhost::WaitIdle();
    kelhost::TakeLogLines();
    const int64_t before = g_liveBytes.load();
    const int64_t batches = handler.Get(&handler.batches);
    if (!environment->Send(&publish) || !handler.WaitFor(&handler.batches, batches + 1)) {
      state.SkipWithError("the publish was not received");
      break;
    }
    kelhost::WaitIdle();
    kelhost::TakeLogLines();
    const int64_t parked = g_liveBytes.load();
    kelhost::RunOnQueue(2, [] { KelRCSClient::Instance().ResetUserState(); });
    kelhost::WaitIdle();
    const int64_t dropped = g_liveBytes.load();
    perParked = static_cast<double>(parked - dropped) / kParked;
    retained = static_cast<double>(dropped - before) / kParked;
    if (handler.Get(&handler.received) != 0) {
      state.SkipWithError("a handler took a message meant to park");
      break;
    }
  }
  g_counting = false;
  state.counters["bytes_per_parked_message"] = perParked;
  state.counters["retained_elsewhere_per_message"] = retained;
}

// The parsers' trace line: 1 000 lines per iteration, the sink emptied between them.
constexpr int kTraceLines = 1000;
constexpr char kTraceFunction[] = "rcs::msg::ScheduleMsgNotifyParser::Parse";
constexpr char kTraceUnit[] = "msg_parsers\\ScheduleMsgNotifyParser";
constexpr char kTraceFormat[] =
    "%s Recv notify/ScheduleMsgNotify:\r\n         scheduleId: %s\r\n         uuid: "
    "%s\r\n         fromUri: %s\r\n         peerUri: %s\r\n         sendTime: %s\r\n";

void TraceLineProject(benchmark::State& state) {
  kelhost::TakeLogLines();
  for (auto _ : state) {
    for (int i = 0; i < kTraceLines; ++i) {
      rcs::msg::pb::LogParse(kTraceFunction, kTraceUnit, kTraceFormat, rcs::msg::pb::kTag,
                             "schedule-4711", "bulk-uuid-0001", "uid:10001;tel=+8613800000001",
                             "group:20001", "2026-12-17 10:00:00");
    }
    state.PauseTiming();
    kelhost::TakeLogLines();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTraceLines);
}

void TraceLineBaseline(benchmark::State& state) {
  std::vector<std::string> kept(100000);
  size_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTraceLines; ++i) {
      char line[1024];
      const int n = snprintf(line, sizeof(line), kTraceFormat, rcs::msg::pb::kTag, "schedule-4711",
                             "bulk-uuid-0001", "uid:10001;tel=+8613800000001", "group:20001",
                             "2026-12-17 10:00:00");
      kept[next].assign(line, n > 0 ? static_cast<size_t>(n) : 0);
      next = (next + 1) % kept.size();
    }
    state.PauseTiming();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(kept.data());
  state.SetItemsProcessed(state.iterations() * kTraceLines);
}

// Publishes of 1, 10, 100 and 1 600 messages, timed in real time; the CPU column is
// the CPU time of every thread of this process.
void PublishSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1)->Arg(10)->Arg(100)->Arg(1600)->Unit(benchmark::kMillisecond);
  benchmark->MeasureProcessCPUTime()->UseRealTime();
}

}  // namespace

BENCHMARK_CAPTURE(ReceiveProject, in_process, kInProcess)
    ->Name("ReceiveInProcess/project")
    ->Apply(PublishSizes);
BENCHMARK(ReceiveBaseline)->Name("ReceiveInProcess/baseline")->Apply(PublishSizes);
BENCHMARK_CAPTURE(ReceiveProject, other_process, kOtherProcess)
    ->Name("ReceiveOtherProcess/project")
    ->Apply(PublishSizes);
BENCHMARK(ReceiveBaseline)->Name("ReceiveOtherProcess/baseline")->Apply(PublishSizes);
BENCHMARK(ParkedMessage)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(TraceLineProject)
    ->Name("ParserTraceLine/project")
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(TraceLineBaseline)
    ->Name("ParserTraceLine/baseline")
    ->MeasureProcessCPUTime()
    ->UseRealTime();
