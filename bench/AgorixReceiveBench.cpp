// Account messages through the messaging client into the public-account biz: a push
// service on loopback sends 10 000 account messages (type 3, platform markup) in
// publishes of 100 to a logged-on messaging client, whose dispatch hands each to the
// biz's handler: display body, history item, contact and recent-list records, and the
// UI record on queue 1 ("AgorixReceive/project"). The baseline sends the same
// messages to a handler that only counts them ("AgorixReceive/baseline"), so the ratio
// is what the biz adds to the client's own receive path.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchHost.h"
#include "data/KelData.h"
#include "messaging/transport/public/MsgHandler.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/PubLayerControl.h"
#include "platform/pushservice/PushService.h"
#include "pubaccount/biz/AgorixBiz.h"

namespace {

constexpr int kMessages = 10000;
constexpr int kPerPublish = 100;

// Counts what arrives; the bench thread waits for the count.
class Counter {
 public:
  void Add() {
    std::lock_guard<std::mutex> guard(lock_);
    if (++count_ >= target_)
      changed_.notify_all();
  }
  bool WaitFor(int64_t target) {
    std::unique_lock<std::mutex> guard(lock_);
    target_ = target;
    return changed_.wait_for(guard, std::chrono::seconds(120), [&] { return count_ >= target; });
  }
  int64_t Get() {
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int64_t count_ = 0;
  int64_t target_ = 1;
};

// The baseline's handler: counts the messages.
class CountingHandler : public MsgHandler {
 public:
  bool OnRecvMsg(rcs::msg::RecvMessageInfo*) override {
    counter.Add();
    return true;
  }
  bool OnPreRecvMsg(rcs::msg::RecvMessageInfo*) override { return false; }
  bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary*) override { return true; }
  bool OnRecvMsgBatchEnd(int64_t) override { return true; }
  Counter counter;
};

// The plug-in's UI side: counts the messages it is shown (queue 1).
class CountingUISide : public kel::KelUIPublisherV2,
                       public IAgorixUISide,
                       public agorix::IAgorixMsgUISide {
 public:
  void OnAgorixListLoaded(const std::vector<IKelFriendInfo*>&) override {}
  void OnAttachmentStatus(const AgorixAttachmentStatus&) override {}
  void RecvNewPubMsg(const agorix::KelPublicMsgStruct&) override { counter.Add(); }
  void ClearSubscriptionUnread(const kel::KelString&) override {}
  void RecvDialogSummary(const agorix::KelRecvDialogSummary&) override {}
  Counter counter;
};

std::string PlatformMessage(int i) {
  return "<msg_content><create_time>2026-12-18 01:02:03</create_time><pa_uuid>sip:12590acc1@"
         "pa.example</pa_uuid><media_type>10</media_type><activeStatus>1</activeStatus><text>"
         "第 " +
         std::to_string(i) + " 条消息 &amp; news</text></msg_content>";
}

// Sends kMessages account messages with ids never sent before in this process.
bool SendAll(kelpush::PushService& service) {
  static int64_t nextId = 0;
  for (int p = 0; p < kMessages / kPerPublish; ++p) {
    kelpush::PublishSpec publish;
    publish.topic = "SF";
    for (int i = 0; i < kPerPublish; ++i) {
      kelpush::PublishedMessage message;
      message.msgId = ++nextId;
      message.time = 17000000000000000LL + nextId;
      message.messageType = 3;
      message.direction = 2;
      message.peerUri = "pub:acc1";
      message.uuid = "m-" + std::to_string(nextId);
      message.fromUri = "pub:acc1";
      message.contentType = "text/xml";
      message.contentBuffer = PlatformMessage(i);
      publish.messages.push_back(std::move(message));
    }
    publish.lastMsgId = nextId;
    if (!service.InjectPublish(publish))
      return false;
  }
  return true;
}

void Run(benchmark::State& state, bool project) {
  kelpush::PushService service;
  kelbench::BenchHost host;
  std::string error;
  if (!service.Start({}, &error) || !host.Start(service.Port(), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  static CountingHandler baseline;
  CountingUISide ui;
  if (project) {
    kelhost::SetServerSetting("platformNumber", "12590");
    kelhost::RegisterPublisher(kAgorixModuleName, AgorixBiz::Instance(), &ui);
    auto* friends = dynamic_cast<IKelOwnerInfoFriendListData*>(
        AgorixBiz::Instance()->Framework()->GetDataRegistry()->GetData(102));
    IKelFriendInfo* item = friends->CreateItem(1);
    item->SetUserId("acc1");
    item->SetName("Bench News");
    item->SetAccountKind("1");
    friends->GetPublicAccountList()->AddItem(item);
  }
  const auto prepare = [project](KelRCSClient& client) {
    client.AddMsgTypeHandler(
        3, project ? static_cast<MsgHandler*>(agorix::AgorixMsgHandler::Instance()) : &baseline);
  };
  if (!kelbench::BenchHost::LogOn(service.Port(), prepare, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  kelhost::WaitIdle();
  Counter& counter = project ? ui.counter : baseline.counter;
  for (auto _ : state) {
    const int64_t target = counter.Get() + kMessages;
    if (!SendAll(service) || !counter.WaitFor(target)) {
      state.SkipWithError("the messages did not all arrive");
      break;
    }
    kelhost::WaitIdle();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  if (project) {
    kelhost::ClearContactHistory();
    kelhost::TakeRecentContactUpdates();
    kelhost::TakeContactPublisherRecords();
    kelhost::UnregisterPublisher(kAgorixModuleName);
  }
}

void BM_AgorixReceiveProject(benchmark::State& state) {
  Run(state, true);
}
void BM_AgorixReceiveBaseline(benchmark::State& state) {
  Run(state, false);
}

BENCHMARK(BM_AgorixReceiveBaseline)
    ->Name("AgorixReceive/baseline")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_AgorixReceiveProject)
    ->Name("AgorixReceive/project")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
