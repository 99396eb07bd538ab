// The step in which messages waiting on the offline-message server are fetched, handed
// over in time order, deleted there and cached, and read reports from the user's other
// device are handed over and kept as read marks.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Session.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/MsgHandler.h"
#include "platform/host/control/HostControl.h"
#include "platform/pushservice/OfflineMessageServer.h"
#include "platform/pushservice/PushService.h"
#include "platform/testkit/MessagingFixture.h"
#include "publishers/IKelLogonBiz.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace hostmain {

namespace {

// What the read-and-report handler was given, copied on queue 2.
struct SeenMessage {
  int messageType = 0;
  std::string peerUri;
  int64_t msgId = 0;
  int64_t time = 0;
  std::string uuid;
};
struct SeenSummary {
  std::string peerUri;
  int readableCount = 0;
};

class ReadReportHandler : public MsgHandler {
 public:
  bool OnRecvMsg(rcs::msg::RecvMessageInfo* record) override {
    SeenMessage m;
    m.messageType = record->messageType;
    m.peerUri = record->peerUri;
    m.msgId = record->msgId;
    m.time = record->time;
    m.uuid = record->content ? record->content->uuid : std::string();
    printf("  handler: type %d, peer %s, msgId %lld, uuid %s\n", m.messageType, m.peerUri.c_str(),
           static_cast<long long>(m.msgId), m.uuid.c_str());
    std::lock_guard<std::mutex> guard(g_messaging.lock);
    messages.push_back(std::move(m));
    g_messaging.changed.notify_all();
    return true;
  }
  bool OnPreRecvMsg(rcs::msg::RecvMessageInfo*) override { return true; }
  bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary* summary) override {
    printf("  handler: conversation summary %s, unread %d\n", summary->peerUri.c_str(),
           summary->readableCount);
    std::lock_guard<std::mutex> guard(g_messaging.lock);
    summaries.push_back({summary->peerUri, summary->readableCount});
    g_messaging.changed.notify_all();
    return true;
  }
  bool OnRecvMsgBatchEnd(int64_t) override { return true; }

  // Under g_messaging.lock.
  std::vector<SeenMessage> Messages(const std::string& peer, int type) {
    std::vector<SeenMessage> out;
    for (const SeenMessage& m : messages) {
      if (m.peerUri == peer && m.messageType == type)
        out.push_back(m);
    }
    return out;
  }
  const SeenSummary* Summary(const std::string& peer) {
    for (const SeenSummary& summary : summaries) {
      if (summary.peerUri == peer)
        return &summary;
    }
    return nullptr;
  }

  std::vector<SeenMessage> messages;
  std::vector<SeenSummary> summaries;
};

// The body of a read report of one single chat.
std::string ReadReportXml(const std::string& conversation) {
  return "<commontemplate><extensionType>ActiveMessage</extensionType><extensionInfo><ActMsg>"
         "<MediaType>DisplayNot</MediaType><DisplayNot><From>" +
         conversation +
         "</From><Type>SingleChat</Type></DisplayNot></ActMsg></extensionInfo></commontemplate>";
}

// The "sims_cache_*" files of the user's cache folder.
std::vector<std::string> CacheFiles(const std::string& userId) {
  std::vector<std::string> names;
  const std::wstring account = GetAccountDataPath(userId.c_str());
  if (account.empty())
    return names;
  const std::filesystem::path folder(WideToUtf8((account + L"simscache").c_str()));
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("sims_cache_", 0) == 0)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Events of the Metricbox publisher taken so far, printed as they come.
bool TakeEventUntil(Session& s, std::vector<kelhost::MetricboxEvent>* events, int code) {
  for (kelhost::MetricboxEvent& e : TakeStatisticsEvents(s)) {
    printf("  Metricbox: %s 0x%08x %s\n", e.operation.c_str(), static_cast<unsigned>(e.code),
           e.text.c_str());
    events->push_back(std::move(e));
  }
  for (const kelhost::MetricboxEvent& e : *events) {
    if (e.code == code)
      return true;
  }
  return false;
}

}  // namespace

// Three messages of one conversation wait on the offline-message server with their
// times out of order; a publish announces them, the client fetches them, hands them
// over in time order, deletes them on the server and caches the page. Then read
// reports from the user's other device: one arriving online is handed over as the
// report of its conversation; one waiting on the server marks its conversation read
// up to its time, so an older message of it that arrives later is not counted unread.
bool OfflineMessagesAndReadReports(Session& s) {
  IKelMqttClient* client = MessagingClient(s);
  IKelContactInfo* owner = OwnerInfo(s);
  const std::string ownerUri = owner ? OrEmpty(owner->GetUri()) : std::string();
  const std::string userId = owner ? OrEmpty(owner->GetUserId()) : std::string();
  if (!client || ownerUri.empty() || userId.empty()) {
    printf("  no messaging client or no owner\n");
    return false;
  }
  kelpush::OfflineMessageServer offline;
  kelhost::MessagingFixture messaging;
  kelpush::PushService& service = messaging.service();
  std::string error;
  if (!offline.Start({}, &error) || !messaging.StartService({}, &error)) {
    printf("  servers: %s\n", error.c_str());
    return false;
  }
  // The server asks for the logon header the client sends; it is never printed.
  auto* logon = dynamic_cast<IKelLogonBiz*>(s.framework->GetBizPublisher("logonV2"));
  char header[512] = {};
  if (logon && logon->GetLogonHeader(header))
    offline.SetLogonHeader(header);
  kelhost::SetServerSetting("offlineMessageServer", offline.BaseUrl());
  printf("  offline-message server on %s, logon header %s\n", offline.BaseUrl().c_str(),
         header[0] ? "required" : "not set");

  const int64_t second = 10000000;  // in 100 ns units
  const int64_t now = s.framework->GetFrameworkV1()->GetServerClock();
  const std::string chatPeer = "uid:20011;tel=+8613900000011";
  struct Waiting {
    int64_t msgId;
    int64_t time;
    const char* uuid;
  };
  const Waiting waiting[] = {{9101, now - 10 * second, "offline-third"},
                             {9102, now - 30 * second, "offline-first"},
                             {9103, now - 20 * second, "offline-second"}};
  for (const Waiting& w : waiting) {
    kelpush::OfflineMessage m;
    m.msgId = w.msgId;
    m.ownerId = std::stoll(userId);
    m.time = w.time;
    m.peerUri = chatPeer;
    m.uuid = w.uuid;
    m.fromUri = "tel:+8613900000011";
    m.contentBuffer = std::string("waiting message ") + w.uuid;
    offline.Hold(userId, "SF", m);
  }
  static ReadReportHandler handler;
  kelhost::RunOnQueue(2, [&] {
    for (int type : {1, 12001, 12002, 12010})
      client->AddMsgTypeHandler(type, &handler);
    client->AddDialogSummaryHandler(1, &handler);
  });
  bool ok = LogOn(messaging, client, userId);
  TakeStatisticsEvents(s);

  // The announcement: three messages wait (at most 100: the whole topic is fetched).
  kelpush::PublishSpec announce;
  announce.topic = "SF";
  announce.lastMsgId = 9103;
  announce.msgCount = 3;
  kelpush::PublishedDialog dialog;
  dialog.peerUri = chatPeer;
  dialog.undeliveredCount = 3;
  dialog.readableCount = 3;
  dialog.lastMsgId = 9103;
  announce.dialogs = {dialog};
  ok = ok && service.InjectPublish(announce);
  ok = ok && WaitMessaging([&] { return handler.Messages(chatPeer, 1).size() == 3; });
  std::vector<kelhost::MetricboxEvent> events;
  const bool round = ok && service.WaitFor([&] { return TakeEventUntil(s, &events, 0x04030028); });
  const bool deleted = service.WaitFor([&] { return offline.HeldIds(userId, "SF").empty(); });
  kelhost::WaitIdle();
  std::vector<std::string> order;
  {
    std::lock_guard<std::mutex> guard(g_messaging.lock);
    for (const SeenMessage& m : handler.Messages(chatPeer, 1))
      order.push_back(m.uuid);
  }
  const bool inOrder =
      order == std::vector<std::string>{"offline-first", "offline-second", "offline-third"};
  printf("  delivered in time order: %s; held on the server afterwards: %zu; round event %s\n",
         inOrder ? "yes" : "no", offline.HeldIds(userId, "SF").size(),
         round ? "recorded" : "missing");
  const std::vector<std::string> files = CacheFiles(userId);
  for (const std::string& name : files)
    printf("  cache file %s/simscache/%s\n", userId.c_str(), name.c_str());
  const bool cached = std::find(files.begin(), files.end(), "sims_cache_9103.sims") != files.end();
  ok = ok && inOrder && deleted && round && cached;

  // A read report from the user's other device arrives online: the store hands it
  // over as the report of the conversation it names.
  const std::string reportPeer = "tel:+8613900000011";
  kelpush::PublishSpec online;
  online.topic = "SF";
  online.lastMsgId = 9104;
  kelpush::PublishedMessage report;
  report.msgId = 9104;
  report.time = now - 5 * second;
  report.messageType = 18;
  report.peerUri = ownerUri;
  report.uuid = "report-online";
  report.fromUri = ownerUri;
  report.contentType = "text/commontemplate";
  report.contentBuffer = ReadReportXml(reportPeer);
  online.messages = {report};
  ok = ok && service.InjectPublish(online);
  const bool remapped =
      ok && WaitMessaging([&] { return handler.Messages(reportPeer, 12001).size() == 1; });
  printf("  online read report handed over as type 12001 for %s: %s\n", reportPeer.c_str(),
         remapped ? "yes" : "no");
  ok = ok && remapped;

  // A read report of another conversation waits on the server; once fetched, the
  // store keeps the conversation's read mark.
  const std::string markedPeer = "uid:20012;tel=+8613900000012";
  const std::string markedTel = "tel:+8613900000012";
  const int64_t markTime = now - 4 * second;
  kelpush::OfflineMessage stored;
  stored.msgId = 9105;
  stored.ownerId = std::stoll(userId);
  stored.time = markTime;
  stored.messageType = 18;
  stored.peerUri = ownerUri;
  stored.uuid = "report-offline";
  stored.fromUri = ownerUri;
  stored.contentType = "text/commontemplate";
  stored.contentBuffer = ReadReportXml(markedTel);
  offline.Hold(userId, "SF", stored);
  announce.lastMsgId = 9105;
  announce.msgCount = 1;
  dialog.peerUri = ownerUri;
  dialog.undeliveredCount = 1;
  dialog.readableCount = 0;
  dialog.lastMsgId = 9105;
  announce.dialogs = {dialog};
  ok = ok && service.InjectPublish(announce);
  ok = ok && WaitMessaging([&] { return handler.Messages(markedTel, 12001).size() == 1; });
  const bool marked =
      ok && service.WaitFor([&] { return s.Logged("[已读报告]--添加已读数据：" + markedTel); });
  ok = ok && marked && service.WaitFor([&] { return offline.HeldIds(userId, "SF").empty(); });
  kelhost::WaitIdle();
  printf("  fetched read report kept as the read mark of %s: %s\n", markedTel.c_str(),
         marked ? "yes" : "no");

  // Two messages of that conversation arrive: one sent before the read mark (read on
  // the other device), one after it. Only the later one counts as unread.
  kelpush::PublishSpec late;
  late.topic = "SF";
  late.lastMsgId = 9107;
  kelpush::PublishedMessage before;
  before.msgId = 9106;
  before.time = markTime - second;
  before.messageType = 1;
  before.peerUri = markedPeer;
  before.uuid = "late-read";
  before.fromUri = markedTel;
  before.contentType = "text/plain";
  before.contentBuffer = "sent before the read mark";
  kelpush::PublishedMessage after = before;
  after.msgId = 9107;
  after.time = markTime + second;
  after.uuid = "late-unread";
  after.contentBuffer = "sent after the read mark";
  late.messages = {before, after};
  ok = ok && service.InjectPublish(late);
  ok = ok && WaitMessaging([&] {
         return handler.Messages(markedPeer, 1).size() == 2 && handler.Summary(markedPeer);
       });
  int unread = -1;
  {
    std::lock_guard<std::mutex> guard(g_messaging.lock);
    if (const SeenSummary* summary = handler.Summary(markedPeer))
      unread = summary->readableCount;
  }
  printf("  %s: 2 messages delivered, unread %d\n", markedPeer.c_str(), unread);
  ok = ok && unread == 1;

  // The client reports a publish once its batch is cached; then the handler, which
  // kept what it was given, confirms the cached batches and the session ends.
  ok = ok && service.WaitFor([&] {
    for (const kelpush::Request& r : service.Requests("ClientPublishReport")) {
      if (r.text.find("9107") != std::string::npos)
        return true;
    }
    return false;
  });
  ClearCacheAndLogOut(client, 9107);
  const size_t left = CacheFiles(userId).size();
  printf("  cache files after clearing: %zu\n", left);
  messaging.StopService();
  offline.Stop();
  kelhost::SetServerSetting("offlineMessageServer", "");
  return ok && left == 0;
}

}  // namespace hostmain
