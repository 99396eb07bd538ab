// The step in which a host handler receives a pushed chat message, a schedule
// notification and the computed conversation summary, and the server summary waits for
// its offline fetch.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Session.h"
#include "framework/IKelFramework.h"
#include "messaging/content/public/IRcsScheduleMsgNotifyData.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/MsgHandler.h"
#include "platform/host/control/HostControl.h"
#include "platform/pushservice/OfflineMessageServer.h"
#include "platform/pushservice/PushService.h"
#include "platform/testkit/MessagingFixture.h"

namespace hostmain {

namespace {

// Prints what the messaging client hands to the host's handler (queue 2, or the
// registering thread for what waited).
class PrintingHandler : public MsgHandler {
 public:
  bool OnRecvMsg(rcs::msg::RecvMessageInfo* record) override {
    const rcs::msg::RecvMsgContent* c = record->content;
    printf("  handler: message type %d, content type %s, peer %s, msgId %lld, raw length %d\n",
           record->messageType, c ? c->contentType.c_str() : "-", record->peerUri.c_str(),
           static_cast<long long>(record->msgId), c ? c->rawLength : 0);
    if (auto* schedule =
            c ? dynamic_cast<rcs::msg::IRcsScheduleMsgNotifyData*>(c->parsed) : nullptr) {
      std::vector<rcs::msg::ScheduleReceiver> receivers;
      schedule->GetReceivers(receivers);
      printf("  handler: schedule notification uuid %s, %zu receivers:", schedule->GetUuid(),
             receivers.size());
      for (const rcs::msg::ScheduleReceiver& r : receivers)
        printf(" %s (%d)", r.uri.c_str(), r.statuscode);
      printf("\n");
      Note(&scheduleSeen);
    } else if (c && c->contentType == "text/plain") {
      Note(&chatSeen);
    }
    return true;
  }
  bool OnPreRecvMsg(rcs::msg::RecvMessageInfo*) override { return true; }
  bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary* summary) override {
    printf("  handler: conversation summary %s, kind %d, unread %d\n", summary->peerUri.c_str(),
           summary->dialogKind, summary->readableCount);
    Note(&summarySeen);
    return true;
  }
  bool OnRecvMsgBatchEnd(int64_t lastMsgId) override {
    printf("  handler: batch end, last message id %lld\n", static_cast<long long>(lastMsgId));
    Note(&batchEnds);
    return true;
  }

  int chatSeen = 0;
  int scheduleSeen = 0;
  int summarySeen = 0;
  int batchEnds = 0;

 private:
  void Note(int* counter) {
    std::lock_guard<std::mutex> guard(g_messaging.lock);
    ++*counter;
    g_messaging.changed.notify_all();
  }
};

}  // namespace

// Logs on again, registers a printing handler, and lets the push service send one
// publish with a chat message and a schedule notification and one with a
// conversation summary; prints what the handler sees and the usage event recorded.
bool MessagingReceive(Session& s) {
  kelhost::MessagingFixture messaging;
  kelpush::PushService& service = messaging.service();
  // The summary announced below is fetched from a loopback offline-message server that
  // holds nothing, so the session never reaches out of the machine.
  kelpush::OfflineMessageServer offline;
  std::string error;
  if (!messaging.StartService({}, &error) || !offline.Start({}, &error)) {
    printf("  servers: %s\n", error.c_str());
    return false;
  }
  kelhost::SetServerSetting("offlineMessageServer", offline.BaseUrl());
  IKelMqttClient* client = MessagingClient(s);
  if (!client)
    return false;
  static PrintingHandler handler;
  kelhost::RunOnQueue(2, [&] {
    client->AddMsgTypeHandler(9, &handler);
    client->AddContentTypeHandler("text/plain", &handler);
    client->AddDialogSummaryHandler(1, &handler);
    client->AddMsgBatchListener(&handler);
  });
  bool ok = messaging.LogOn(client, "10001", "session-token") == 200;
  printf("  logged on: %s\n", ok ? "yes" : "no");
  TakeStatisticsEvents(s);

  kelpush::PublishSpec publish;
  publish.topic = "SF";
  publish.lastMsgId = 9002;
  kelpush::PublishedMessage chat;
  chat.msgId = 9001;
  chat.messageType = 1;
  chat.peerUri = "tel:+8613900000001";
  chat.uuid = "chat-1";
  chat.fromUri = "tel:+8613900000001";
  chat.contentType = "text/plain";
  chat.contentBuffer = "hello from the push service";
  kelpush::PublishedMessage schedule;
  schedule.msgId = 9002;
  schedule.messageType = 9;
  schedule.peerUri = "group:77";
  schedule.uuid = "schedule-1";
  schedule.contentType = "notify/ScheduleMsgNotify";
  schedule.contentBuffer = WireText(1, "s-42") + WireText(2, "bulk-7") +
                           WireText(6, WireText(1, "tel:+8613900000002") + WireVarint(2, 200)) +
                           WireText(6, WireText(1, "tel:+8613900000003") + WireVarint(2, 486));
  publish.messages = {chat, schedule};
  ok = ok && service.InjectPublish(publish);
  ok = ok && WaitMessaging([] {
         return handler.chatSeen == 1 && handler.scheduleSeen == 1 && handler.summarySeen == 1 &&
                handler.batchEnds >= 2;
       });

  kelpush::PublishSpec dialogs;
  dialogs.topic = "SF";
  dialogs.lastMsgId = 9010;
  dialogs.msgCount = 5;
  kelpush::PublishedDialog dialog;
  dialog.peerUri = "tel:+8613900000004";
  dialog.undeliveredCount = 5;
  dialog.readableCount = 5;
  dialog.lastMsgId = 9010;
  dialogs.dialogs = {dialog};
  ok = ok && service.InjectPublish(dialogs);
  ok = ok && service.WaitFor([&] { return s.Logged("OnRecvDialogSummaryNew:tel:+8613900000004"); });
  kelhost::WaitIdle();
  printf("  server summary of tel:+8613900000004 waits for its offline messages: %s\n",
         ok ? "yes" : "no");
  const auto events = TakeStatisticsEvents(s);
  for (const kelhost::MetricboxEvent& e : events)
    printf("  Metricbox: %s 0x%08x %s\n", e.operation.c_str(), static_cast<unsigned>(e.code),
           e.text.c_str());
  // The announcement's event; the fetch round of the empty offline server may report too.
  ok = ok && !events.empty() && events[0].code == 0x04030026 && events[0].text == "\"消息条数\":5";
  ok = ok && service.WaitFor([&] { return service.Requests("ClientPublishReport").size() == 2; });
  printf("  reports sent: %zu\n", service.Requests("ClientPublishReport").size());
  // The handlers kept what they were given, so the cached batches are no longer needed.
  kelhost::RunOnQueue(2, [&] {
    client->ClearRecvedMsgCache(9010);
    client->Logout();
  });
  kelhost::WaitIdle();
  messaging.StopService();
  offline.Stop();
  kelhost::SetServerSetting("offlineMessageServer", "");
  return ok;
}

}  // namespace hostmain
