// Feeds raw bytes as a server publish through the messaging client's receive path:
// the record builders on this thread (the push SDK's, in the client), then the
// dispatch on the host's queue 2 with handlers registered for some kinds and the
// rest parked. Parked records and summaries are dropped after each input, so what
// one input leaves cannot pile up.
#include <stdint.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>

#include "framework/KelFrameworkV2.h"
#include "messaging/transport/HostDataAccess.h"
#include "messaging/transport/KelRCSClient.h"
#include "messaging/transport/public/MsgHandler.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/relaykit/Sdk.h"

namespace {

namespace gp = google::protobuf;

// Reads every field a handler may read, so that a bad record shows.
class ReadingHandler : public MsgHandler {
 public:
  bool OnRecvMsg(rcs::msg::RecvMessageInfo* record) override {
    size_t sum = record->peerUri.size();
    if (const rcs::msg::RecvMsgContent* c = record->content) {
      sum += c->uuid.size() + c->fromUri.size() + c->contentType.size() + c->summary.GetLength();
      for (int i = 0; i < c->rawLength; ++i)
        sum += static_cast<unsigned char>(c->rawContent[i]);
    }
    total += sum;
    return true;
  }
  bool OnPreRecvMsg(rcs::msg::RecvMessageInfo*) override { return true; }
  bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary* summary) override {
    total += summary->peerUri.size() + static_cast<size_t>(summary->readableCount);
    return true;
  }
  bool OnRecvMsgBatchEnd(int64_t lastMsgId) override {
    total += static_cast<size_t>(lastMsgId);
    return true;
  }
  size_t total = 0;
};

struct Schemas {
  gp::DescriptorPool pool;
  gp::DynamicMessageFactory factory{&pool};
  const gp::Message* publish = nullptr;
};

Schemas* g_schemas = nullptr;
ReadingHandler g_handler;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kelfuzz-publish-XXXXXX";
  if (!mkdtemp(pattern))
    abort();
  kelhost::HostOptions options;
  options.manualClock = true;
  options.dataRoot = pattern;
  std::string error;
  if (!kelhost::StartHost(options, &error))
    abort();
  KeepFramework(kel::globalFrameworkV2()->GetFrameworkV1());
  g_schemas = new Schemas();
  std::ifstream in(KEL_RELAY_SCHEMA_FILE, std::ios::binary);
  gp::FileDescriptorSet set;
  if (!set.ParseFromIstream(&in))
    abort();
  for (const gp::FileDescriptorProto& file : set.file())
    g_schemas->pool.BuildFile(file);
  const gp::Descriptor* publish = g_schemas->pool.FindMessageTypeByName("ServerPublish");
  if (!publish)
    abort();
  g_schemas->publish = g_schemas->factory.GetPrototype(publish);
  kelhost::RunOnQueue(2, [] {
    KelRCSClient& client = KelRCSClient::Instance();
    for (int type : {1, 2, 3, 9, 12001, 13002, -1})
      client.AddMsgTypeHandler(type, &g_handler);
    for (const char* contentType : {"notify/ScheduleMsgNotify", "message/recall", "text/plain"})
      client.AddContentTypeHandler(contentType, &g_handler);
    for (int kind : {1, 2, 3, 15})
      client.AddDialogSummaryHandler(kind, &g_handler);
    client.AddMsgBatchListener(&g_handler);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<gp::Message> message(g_schemas->publish->New());
  rly_publish publish;
  publish.bytes.assign(reinterpret_cast<const char*>(data), size);
  if (message->ParseFromString(publish.bytes))
    publish.message = message.get();
  rcs::net::on_message_received(&publish);
  kelhost::RunWorkEndHook();  // as after a callback on the SDK's thread: its messages end
  kelhost::WaitIdle();
  kelhost::RunOnQueue(2, [] { KelRCSClient::Instance().ResetUserState(); });
  // What the host keeps for tests: logs, usage events, host messages.
  kelhost::TakeLogLines();
  kelhost::TakeMetricboxEvents();
  if (kelhost::MessageLoop* queue = kelhost::HostQueueLoop(2))
    queue->TakeRecordedMessages();
  return 0;
}
