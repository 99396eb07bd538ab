// The messaging client's logon against the embedded push service (logon and
// subscription, in absolute time), and the protobuf view reading every field of a
// 100-message server publish beside a plain libprotobuf parse-and-read of the
// same bytes (descriptor pool from the same schema file, dynamic messages,
// reflection with the field descriptors looked up once). Each read of the publish is
// one item of a host loop on the bench thread, as the client reads a publish on the
// push SDK's worker, so the SDK ends the messages the read made when the item ends; the
// plain reader runs in the same items. The reads use the bench thread alone: CPU time.
// The logon's work is spread over the host's queues, the SDK and the push service in
// this process: process CPU time, with the real time beside it.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include "bench/BenchLoop.h"
#include "framework/KelFrameworkV2.h"
#include "messaging/transport/HostDataAccess.h"
#include "messaging/transport/KelRCSClient.h"
#include "messaging/transport/ProtobufParser.h"
#include "platform/host/control/HostControl.h"
#include "platform/pushservice/PushService.h"
#include "relaykit/Relaykit.h"

namespace {

const int kMessages = 100;

// --- Logon to subscription -------------------------------------------------

struct LogonResults {
  // Guards both numbers below; the callback writes them and the bench thread waits on them.
  std::mutex lock;
  std::condition_variable changed;
  int answers = 0;
  // The code of the latest answer only, so it has to be read before another logon is started.
  int lastCode = 0;
};
LogonResults g_logon;

// The count is raised and the code stored under one lock, so a waiter that sees the new count also
// sees the code that came with it.
void OnLogonResult(int code, const char*) {
  std::lock_guard<std::mutex> guard(g_logon.lock);
  ++g_logon.answers;
  g_logon.lastCode = code;
  g_logon.changed.notify_all();
}

void LogonToSubscription(benchmark::State& state) {
  kelpush::PushService service;
  std::string error;
  if (!service.Start({}, &error)) {
    state.SkipWithError(("push service: " + error).c_str());
    return;
  }
  char pattern[] = "/tmp/kelbench-XXXXXX";
  // mkdtemp replaces the X's in place, so the array holds the real folder name from here on and is
  // used again for the removal at the end.
  if (!mkdtemp(pattern)) {
    state.SkipWithError("no data folder");
    return;
  }
  kelhost::HostOptions options;
  options.manualClock = true;
  options.dataRoot = pattern;
  // The port is known only once the service has started, so it is spliced in between two raw
  // string pieces and the host is started second.
  options.settingsJson = R"({"config": {"server": {"messagingHost": "127.0.0.1:)" +
                         std::to_string(service.Port()) +
                         R"("}, "proxy": {"switch": 0}, "client": {"epid": "PC-bench"}},
      "runtime": {"logonState": 4, "connectionType": "0"}})";
  if (!kelhost::StartHost(options, &error)) {
    state.SkipWithError(("host: " + error).c_str());
    return;
  }
  KeepFramework(kel::globalFrameworkV2()->GetFrameworkV1());
  // Everything this benchmark asks of the client, from here to the last logout, runs on queue 2
  // rather than on the bench thread.
  kelhost::RunOnQueue(2, [] { KelRCSClient::Renew(); });
  const uint16_t port = service.Port();
  // The answers are counted over the whole process: each run (repetitions, and the
  // library's own trial runs) waits for answers of its own logons only.
  int expected = 0;
  {
    std::lock_guard<std::mutex> guard(g_logon.lock);
    // With 12 answers left by earlier runs, the first iteration below waits for the 13th.
    expected = g_logon.answers;
  }
  for (auto _ : state) {
    ++expected;
    kelhost::RunOnQueue(2, [port] {
      KelLogonConnectArgs args;
      // snprintf cuts at the size of the field and always ends the text with a zero.
      snprintf(args.userId, sizeof(args.userId), "%s", "10001");
      snprintf(args.host, sizeof(args.host), "%s", "127.0.0.1");
      args.port = port;
      args.token = new kel::KelString(kel::KelString::FromUTF8("bench-token"));
      KelRCSClient::Instance().Connect(&args, OnLogonResult);
    });
    std::unique_lock<std::mutex> guard(g_logon.lock);
    // The condition is tested under the lock before sleeping, so an answer that arrived before
    // this line is not missed. An answer that stays away ends the wait after 10 s.
    if (!g_logon.changed.wait_for(guard, std::chrono::seconds(10),
                                  [&] { return g_logon.answers >= expected; }) ||
        g_logon.lastCode != 200) {
      guard.unlock();
      state.SkipWithError("the logon was not answered 200");
      break;
    }
    // The lock is given up before the logout, because OnLogonResult needs it on whatever thread it
    // is called.
    guard.unlock();
    // The logout and the emptying of the log are left out of the time; the log is taken each round
    // so that it does not grow with the iterations.
    state.PauseTiming();
    kelhost::RunOnQueue(2, [] { KelRCSClient::Instance().Logout(); });
    kelhost::TakeLogLines();
    state.ResumeTiming();
  }
  // A failed iteration leaves the loop without its logout, so one is made here for every way out.
  kelhost::RunOnQueue(2, [] { KelRCSClient::Instance().Logout(); });
  // The client's side stops first, while the service it is connected to still runs; the data
  // folder goes once neither is left.
  kelhost::StopHost();
  service.Stop();
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
}

// --- Protobuf view of a server publish ---------------------------------------

// 100 messages, every field set, two extensions each, as the push service sends them.
const std::string& PublishBytes() {
  // Serialized once and shared, so both readers work on identical bytes. An empty string stands
  // for failure, and both view benchmarks test for it before timing.
  static const std::string bytes = [] {
    // The schema has to be registered first, as rly_proto_new looks the message type up by its
    // name.
    rly_proto_register(KEL_RELAY_SCHEMA_FILE);
    rly_proto* publish = rly_proto_new("ServerPublish");
    if (!publish)
      return std::string();
    // The ids lie above 32 bits, so they have to be written and read as longs. The messages take
    // 9000000000 to 9000000099.
    rly_proto_put_long(publish, "lastMsgId", 9000000000LL + kMessages);
    rly_proto_put_long(publish, "beginMsgId", 9000000000LL);
    rly_proto_put_integer(publish, "msgCount", kMessages);
    rly_proto_put_string(publish, "topic", "SF");
    const std::string body(300, 'b');
    for (int i = 0; i < kMessages; ++i) {
      // The nested message is already part of the publish when it is returned and is filled in
      // place; the content and the extensions below work the same way.
      rly_proto* message = rly_proto_put_proto(publish, "messages");
      rly_proto_put_long(message, "msgId", 9000000000LL + i);
      rly_proto_put_long(message, "ownerId", 10001);
      rly_proto_put_long(message, "time", 17000000000000000LL + i);
      rly_proto_put_integer(message, "direction", i % 2);
      rly_proto_put_integer(message, "messageType", 1);
      rly_proto_put_integer(message, "options", 0);
      rly_proto_put_string(message, "peerUri",
                           ("sip:" + std::to_string(20000 + i) + "@kel").c_str());
      rly_proto* content = rly_proto_put_proto(message, "content");
      rly_proto_put_string(content, "uuid", ("uuid-" + std::to_string(i)).c_str());
      rly_proto_put_string(content, "fromUri", "sip:10001@kel");
      rly_proto_put_string(content, "fromEpid", "PC-bench");
      rly_proto_put_string(content, "contentType", "text/plain");
      rly_proto_put_string(content, "summary", "a summary of the message");
      // Byte fields take an explicit length, here 4, so the literal's ending zero is not sent.
      rly_proto_put_bytes(content, "fromNickname", "nick", 4);
      for (int e = 0; e < 2; ++e) {
        rly_proto* extension = rly_proto_put_proto(content, "extensions");
        rly_proto_put_string(extension, "key", e ? "at" : "pctxt");
        rly_proto_put_bytes(extension, "data", "value", 5);
      }
      rly_proto_put_bytes(content, "contentBuffer", body.data(), static_cast<int>(body.size()));
    }
    char* out = nullptr;
    const int length = rly_proto_serialize(publish, &out);
    return length > 0 ? std::string(out, static_cast<size_t>(length)) : std::string();
  }();
  return bytes;
}

// Sums what is read, so that no read can be left out.
struct Sum {
  int64_t value = 0;
  void Add(int64_t v) { value += v; }
  // Only the first byte counts, and null or empty text adds 0: the topic SF adds 83. The cast
  // keeps bytes above 127 positive, so both readers get the same sum whatever the sign of char.
  void Add(const char* text) { value += text ? static_cast<unsigned char>(text[0]) : 0; }
  void Add(const std::string& text) {
    value += text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  }
};

// Walks the publish through the view and answers the sum, or -1 when the bytes cannot be read. It
// has to visit the same fields as PlainReader::Read, as ViewBaseline compares the two sums; a
// field added to one belongs in the other too.
int64_t ReadWithView(const std::string& bytes) {
  Sum sum;
  ProtobufParser* publish =
      ProtobufParser::Deserialize("ServerPublish", bytes.data(), static_cast<int>(bytes.size()));
  if (!publish)
    return -1;
  sum.Add(publish->GetLong("lastMsgId", 0));
  sum.Add(publish->GetLong("beginMsgId", 0));
  sum.Add(publish->GetInteger("msgCount", 0));
  sum.Add(publish->GetString("topic", 0));
  // No dialogs are put into the publish, so this adds 0 but still costs a lookup on both sides.
  sum.Add(publish->GetSize("dialogs"));
  const int count = publish->GetSize("messages");
  for (int i = 0; i < count; ++i) {
    // The result comes back through the pointer, so it starts as null and a message that could not
    // be had is skipped.
    IMqttPbParser* message = nullptr;
    publish->GetProto(&message, "messages", i);
    if (!message)
      continue;
    sum.Add(message->GetLong("msgId", 0));
    sum.Add(message->GetLong("ownerId", 0));
    sum.Add(message->GetLong("time", 0));
    sum.Add(message->GetInteger("direction", 0));
    sum.Add(message->GetInteger("messageType", 0));
    sum.Add(message->GetInteger("options", 0));
    sum.Add(message->GetString("peerUri", 0));
    IMqttPbParser* content = nullptr;
    message->GetProto(&content, "content", 0);
    if (content) {
      // One variable serves all byte fields, so each length has to be added before the next
      // GetBytes overwrites it.
      int length = 0;
      sum.Add(content->GetString("uuid", 0));
      sum.Add(content->GetString("fromUri", 0));
      sum.Add(content->GetString("fromEpid", 0));
      sum.Add(content->GetString("contentType", 0));
      sum.Add(content->GetString("summary", 0));
      sum.Add(content->GetBytes("fromNickname", &length, 0));
      sum.Add(length);
      const int extensions = content->GetSize("extensions");
      for (int e = 0; e < extensions; ++e) {
        IMqttPbParser* extension = nullptr;
        content->GetProto(&extension, "extensions", e);
        if (!extension)
          continue;
        sum.Add(extension->GetString("key", 0));
        sum.Add(extension->GetBytes("data", &length, 0));
        sum.Add(length);
        // Each parser handed out by GetProto is released here once it is read, children before the
        // parent they came from.
        extension->Release();
      }
      sum.Add(content->GetBytes("contentBuffer", &length, 0));
      sum.Add(length);
      content->Release();
    }
    message->Release();
  }
  publish->Release();
  return sum.value;
}

namespace gp = google::protobuf;

// The plain reader: the schema file's pool, one dynamic message per parse, and the
// field descriptors of every message type looked up once.
class PlainReader {
 public:
  // Any early return leaves prototype_ null, which is what ok() reports; Read must not be called
  // then.
  PlainReader() {
    std::ifstream in(KEL_RELAY_SCHEMA_FILE, std::ios::binary);
    gp::FileDescriptorSet set;
    if (!set.ParseFromIstream(&in))
      return;
    // Files are built in the order of the set, since a pool needs imported files before those that
    // import them.
    for (const gp::FileDescriptorProto& file : set.file())
      pool_.BuildFile(file);
    publish_ = pool_.FindMessageTypeByName("ServerPublish");
    if (!publish_)
      return;
    prototype_ = factory_.GetPrototype(publish_);
    const gp::Descriptor* message = pool_.FindMessageTypeByName("ServerMessage");
    const gp::Descriptor* content = pool_.FindMessageTypeByName("MessageContent");
    const gp::Descriptor* extension = pool_.FindMessageTypeByName("ContentExtension");
    // The order of the names fixes the index that Read uses: p_[4] is messages and p_[5] is
    // dialogs. The same holds for the three lists below, so a name may only be inserted together
    // with a change to Read.
    for (const char* name : {"lastMsgId", "beginMsgId", "msgCount", "topic", "messages", "dialogs"})
      p_.push_back(publish_->FindFieldByName(name));
    for (const char* name :
         {"msgId", "ownerId", "time", "direction", "messageType", "options", "peerUri", "content"})
      m_.push_back(message->FindFieldByName(name));
    // Indices 0 to 4 are the plain text fields that Read takes in one loop; 5 is fromNickname, 6
    // extensions and 7 contentBuffer.
    for (const char* name : {"uuid", "fromUri", "fromEpid", "contentType", "summary",
                             "fromNickname", "extensions", "contentBuffer"})
      c_.push_back(content->FindFieldByName(name));
    for (const char* name : {"key", "data"})
      e_.push_back(extension->FindFieldByName(name));
  }
  bool ok() const { return prototype_ != nullptr; }

  // Reads the same fields as ReadWithView with the same Sum, and likewise answers -1 when the
  // bytes do not parse.
  int64_t Read(const std::string& bytes) {
    Sum sum;
    // A new message for each read, so creating and freeing it is part of the measured time, as it
    // is for the view.
    std::unique_ptr<gp::Message> publish(prototype_->New());
    if (!publish->ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
      return -1;
    const gp::Reflection* r = publish->GetReflection();
    sum.Add(r->GetInt64(*publish, p_[0]));
    sum.Add(r->GetInt64(*publish, p_[1]));
    sum.Add(r->GetInt32(*publish, p_[2]));
    sum.Add(r->GetString(*publish, p_[3]));
    sum.Add(r->FieldSize(*publish, p_[5]));
    const int count = r->FieldSize(*publish, p_[4]);
    for (int i = 0; i < count; ++i) {
      const gp::Message& message = r->GetRepeatedMessage(*publish, p_[4], i);
      const gp::Reflection* mr = message.GetReflection();
      sum.Add(mr->GetInt64(message, m_[0]));
      sum.Add(mr->GetInt64(message, m_[1]));
      sum.Add(mr->GetInt64(message, m_[2]));
      sum.Add(mr->GetInt32(message, m_[3]));
      sum.Add(mr->GetInt32(message, m_[4]));
      sum.Add(mr->GetInt32(message, m_[5]));
      sum.Add(mr->GetString(message, m_[6]));
      // GetMessage answers a default instance for an unset field, never null, so presence has to
      // be asked for separately.
      if (!mr->HasField(message, m_[7]))
        continue;
      const gp::Message& content = mr->GetMessage(message, m_[7]);
      const gp::Reflection* cr = content.GetReflection();
      for (int f = 0; f < 5; ++f)
        sum.Add(cr->GetString(content, c_[f]));
      // GetString returns a copy; binding it to a const reference keeps that copy alive until the
      // end of the block.
      const std::string& nickname = cr->GetString(content, c_[5]);
      sum.Add(nickname);
      sum.Add(static_cast<int64_t>(nickname.size()));
      const int extensions = cr->FieldSize(content, c_[6]);
      for (int e = 0; e < extensions; ++e) {
        const gp::Message& extension = cr->GetRepeatedMessage(content, c_[6], e);
        const gp::Reflection* er = extension.GetReflection();
        sum.Add(er->GetString(extension, e_[0]));
        const std::string& data = er->GetString(extension, e_[1]);
        sum.Add(data);
        sum.Add(static_cast<int64_t>(data.size()));
      }
      const std::string& body = cr->GetString(content, c_[7]);
      sum.Add(body);
      sum.Add(static_cast<int64_t>(body.size()));
    }
    return sum.value;
  }

 private:
  // Declared before the factory, which holds a pointer to it: members are destroyed in reverse
  // order, so the pool outlives the factory.
  gp::DescriptorPool pool_;
  gp::DynamicMessageFactory factory_{&pool_};
  const gp::Descriptor* publish_ = nullptr;
  // Owned by the factory; Read only creates new messages from it.
  const gp::Message* prototype_ = nullptr;
  std::vector<const gp::FieldDescriptor*> p_, m_, c_, e_;
};

void ViewProject(benchmark::State& state) {
  kelbench::BenchLoop loop;
  const std::string& bytes = PublishBytes();
  int64_t sum = 0;
  // One untimed read proves that the loop runs and the bytes can be read. The tests stop at the
  // first failure, and a sum of 0 or less covers both the -1 of a failed parse and a read that
  // found nothing.
  if (!loop.ok() || bytes.empty() || !loop.Run([&] { sum = ReadWithView(bytes); }) || sum <= 0) {
    state.SkipWithError("no server publish to read");
    return;
  }
  for (auto _ : state) {
    // Each read is a loop item of its own, so the cost of handing it to the loop is in the time of
    // both sides.
    loop.Run([&] { sum = ReadWithView(bytes); });
    benchmark::DoNotOptimize(sum);
  }
  // Bytes per second count the serialized size of the publish, once for each iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}

void ViewBaseline(benchmark::State& state) {
  const std::string& bytes = PublishBytes();
  // Static, so the schema is loaded and the descriptors are looked up once for all repetitions,
  // outside the timed loop.
  static PlainReader reader;
  kelbench::BenchLoop loop;
  if (!loop.ok() || bytes.empty() || !reader.ok()) {
    state.SkipWithError("no server publish to read");
    return;
  }
  int64_t sum = 0;
  // Starts at a value other than that of sum, so if the loop never ran the item the comparison
  // below fails.
  int64_t viewSum = -1;
  loop.Run([&] {
    sum = reader.Read(bytes);
    viewSum = ReadWithView(bytes);
  });
  // A ratio means something only if both sides read the same data, so different sums end the run
  // before any timing.
  if (sum != viewSum) {
    state.SkipWithError("the two readers disagree");
    return;
  }
  for (auto _ : state) {
    loop.Run([&] { sum = reader.Read(bytes); });
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}

}  // namespace

// The name has neither the project nor the baseline part, so RatioReporter prints no ratio line
// for it.
BENCHMARK(LogonToSubscription)
    ->Name("LogonToSubscription")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
// Both sides of the pair keep the same unit: the reporter divides adjusted times, which are
// expressed in the unit chosen here.
BENCHMARK(ViewProject)->Name("ServerPublishView/project")->Unit(benchmark::kMicrosecond);
BENCHMARK(ViewBaseline)->Name("ServerPublishView/baseline")->Unit(benchmark::kMicrosecond);
