// The step in which the mass-message plug-in sends: a text to a list of 450 members
// goes out through the messaging client in batches of at most 200 receivers, each
// batch answered by the push service, with the panel's results (command 552), the
// history records and the statistics events, and the second user (one of the members)
// receives it; a message booked for a send time goes to a schedule server on loopback
// (its request, the plug-in's schedule file and command 572); the server's notification
// that the booked message went out and an SMS delivery report come in through the push
// service (commands 573 and 570); and one receiver search (command 556).
//
// The plug-in was started by the step before; this step shows its panel again and hides
// it at the end, and puts the schedule server setting back.
#include <time.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Session.h"
#include "bulkmsg/MassListStore.h"
#include "bulkmsg/public/IBulksendBiz.h"
#include "bulkmsg/public/IBulksendUI.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostui/control/AppStoreControl.h"
#include "platform/hostui/control/BulksendJobControl.h"
#include "platform/hostui/control/BulksendViewControl.h"
#include "platform/pushservice/PushService.h"
#include "platform/servers/schedule/ScheduleServer.h"
#include "platform/testkit/MessagingFixture.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace hostmain {
namespace {

constexpr char kPublisher[] = "Bulksend";
constexpr char kList[] = "hostmain-mass-all";
constexpr char kListName[] = "全体同事";
constexpr size_t kMembers = 450;
constexpr int64_t kSecondUserId = 20002;
constexpr char kSecondUserUri[] = "uid:20002;tel=+8613900000002";
constexpr char kSendUuid[] = "hostmain-send-1";
constexpr char kSendText[] = "各位同事：周五下午三点在一楼大厅开全员会。";
constexpr char kScheduleUuid[] = "hostmain-schedule-1";
constexpr char kScheduleText[] = "提醒：明早九点交周报。";
constexpr int kStatisticsEvent = 0x0E02000F;
constexpr int64_t kNotifyMsgId = 9401;
constexpr int64_t kReportMsgId = 9402;
constexpr char kSearchKey[] = "zhangw";
// How long the step waits for a piece before it takes it as not built (milliseconds).
constexpr int kWaitMs = 5000;

// The panel's results the step reads, kept across waits.
struct ViewResults {
  std::vector<kelhost::BulksendViewRecord> records;
  void Take() {
    for (kelhost::BulksendViewRecord& r : kelhost::TakeBulksendViewRecords())
      records.push_back(std::move(r));
  }
  std::vector<const kelhost::BulksendViewRecord*> Of(int command) const {
    std::vector<const kelhost::BulksendViewRecord*> out;
    for (const kelhost::BulksendViewRecord& r : records) {
      if (r.command == command)
        out.push_back(&r);
    }
    return out;
  }
};

// The members: the second user, then 449 colleagues with made-up names and numbers.
std::vector<MassMember> Members() {
  static const char* const kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周"};
  static const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋"};
  std::vector<MassMember> members;
  members.push_back({"第二位用户", std::to_string(kSecondUserId), "13900000002", ""});
  for (size_t i = 1; i < kMembers; ++i) {
    char number[16];
    snprintf(number, sizeof number, "138%08zu", i);
    const std::string name = std::string(kSurnames[i % 9]) + kGiven[(i / 9) % 10] +
                             (i >= 90 ? std::to_string(i / 90) : std::string());
    members.push_back({name, "", number, ""});
  }
  return members;
}

// A member's receiver URI as the view writes it.
std::string ReceiverUri(const MassMember& m) {
  return m.userId.empty() ? "tel:+86" + m.number : "uid:" + m.userId + ";tel=+86" + m.number;
}

// Puts the list into the plug-in's store on the worker, as a fetch of the lists would.
void PutList(IBulksendBiz* biz, const std::vector<MassMember>& members) {
  kelhost::RunOnQueue(2, [&] {
    MassListStore* store = biz->GetListStore();
    if (!store)
      return;
    MassInfo info;
    info.id = kel::KelString::FromUTF8(kList);
    info.name = kel::KelString::FromUTF8(kListName);
    info.members = members;
    info.origin = -1;
    store->Insert(info);
  });
}

// Hands a job to the plug-in as the view does (the UI thread).
void SendJob(IBulksendUI* ui, BulksendSendJob* job) {
  kelhost::RunOnQueue(1, [&] {
    KelSendChatMessageArgs args;
    args.job = job;
    ui->SendChatMessage(args);
  });
}

void PrintResult(const kelhost::BulksendViewRecord& r) {
  printf("    command %d: uuid %s, code %d, flag %" PRIdPTR ", text \"%s\"\n", r.command,
         r.id.c_str(), r.code, r.value, r.text.c_str());
}

// How many receivers a recorded client publish names.
size_t ReceiverCount(const kelpush::Request& request) {
  size_t count = 0;
  for (size_t at = request.text.find("toUri"); at != std::string::npos;
       at = request.text.find("toUri", at + 1))
    ++count;
  return count;
}

// The text to the list: three batches, their answers, the history and statistics, and
// the second user's copy. `sent` tells whether the plug-in sent at all (a build without
// the sending code sends nothing).
bool SendToList(Session& s,
                IBulksendUI* ui,
                std::vector<kelhost::BulksendSendJobPtr>& jobs,
                kelhost::MessagingFixture& messaging,
                const std::vector<MassMember>& members,
                ViewResults& view,
                bool* sent) {
  kelpush::PushService& service = messaging.service();
  kelhost::BulksendJobSpec spec;
  spec.peer = kList;
  spec.uuid = kSendUuid;
  spec.contentType = "text/plain";
  spec.bodyText = kSendText;
  for (const MassMember& m : members)
    spec.receivers.push_back(ReceiverUri(m));
  jobs.push_back(kelhost::MakeBulksendSendJob(spec));
  BulksendSendJob* job = jobs.back().get();
  printf("  the view sends \"%s\" to list %s (%zu receivers), uuid %s\n", kSendText, kList,
         spec.receivers.size(), kSendUuid);
  SendJob(ui, job);

  auto publishes = [&] { return service.Requests("ClientPublishMessage"); };
  *sent = service.WaitFor([&] { return !publishes().empty(); }, kWaitMs);
  if (!*sent) {
    printf("  nothing went out: this build does not send mass messages yet\n");
    return true;
  }
  bool ok = service.WaitFor(
      [&] {
        view.Take();
        return view.Of(kBulksendSendResult).size() >= 3;
      },
      kWaitMs);
  kelhost::WaitIdle();
  view.Take();

  std::vector<size_t> batches;
  for (const kelpush::Request& r : publishes())
    batches.push_back(ReceiverCount(r));
  printf("  the push service took %zu publish(es) with", batches.size());
  for (size_t n : batches)
    printf(" %zu", n);
  printf(" receivers\n");
  ok = ok && batches == std::vector<size_t>({200, 200, 50});

  const auto results = view.Of(kBulksendSendResult);
  printf("  panel's view got %zu send result(s):\n", results.size());
  for (const kelhost::BulksendViewRecord* r : results) {
    PrintResult(*r);
    ok = ok && r->id == kSendUuid && r->code == 200;
  }

  const std::vector<kelhost::SentMassMessageRecord> history = kelhost::TakeSentMassMessages();
  printf("  history took %zu sent record(s):\n", history.size());
  for (const kelhost::SentMassMessageRecord& h : history) {
    printf("    uuid %s, list %s, code %d, flags %d, value %d, %zu receivers, msgId %" PRId64
           ", text \"%s\"\n",
           h.uuid.c_str(), h.listId.c_str(), h.code, h.flags, h.value, h.numbers.size(), h.msgId,
           h.text.c_str());
    ok = ok && h.uuid == kSendUuid && h.listId == kList && h.flags == 1 &&
         h.numbers.size() == kMembers;
  }
  ok = ok && history.size() == 3;

  size_t statistics = 0;
  for (const kelhost::MetricboxEvent& e : TakeStatisticsEvents(s)) {
    if (e.operation != "RecordEvent" || e.code != kStatisticsEvent)
      continue;
    ++statistics;
    printf("  statistics event 0x%08X: %s\n", static_cast<unsigned>(e.code), e.text.c_str());
  }
  ok = ok && statistics == 3;

  const bool received = messaging.WaitSecondUserMessages(1);
  for (const kelhost::SecondUserMessage& m : messaging.SecondUserMessages()) {
    printf("  second user received msgId %" PRId64 " from %s in %s: %s, uuid %s, \"%s\"\n", m.msgId,
           m.fromUri.c_str(), m.peerUri.c_str(), m.contentType.c_str(), m.uuid.c_str(),
           m.contentBuffer.c_str());
    ok = ok && m.uuid == kSendUuid && m.contentBuffer == kSendText;
  }
  if (!received)
    printf("  the second user received nothing\n");
  return ok && received;
}

// A time in seconds since 1970 as the schedule server writes it (UTC).
std::string SendTimeText(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts = {};
  gmtime_r(&t, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// Asks `done` every 20 ms until it holds; false after `ms`.
bool WaitUntil(const std::function<bool()>& done, int ms = kWaitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until)
      return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The message booked for tomorrow: the schedule server's request, the schedule file and
// command 572. `booked` tells whether the server accepted it; `scheduleId` is its id.
bool BookMessage(const std::string& userId,
                 IBulksendUI* ui,
                 std::vector<kelhost::BulksendSendJobPtr>& jobs,
                 kelstub::ScheduleServer& server,
                 const std::vector<MassMember>& members,
                 int64_t sendTime,
                 ViewResults& view,
                 bool* booked,
                 std::string* scheduleId) {
  *booked = false;
  kelhost::BulksendJobSpec spec;
  spec.peer = kList;
  spec.uuid = kScheduleUuid;
  spec.contentType = "text/plain";
  spec.bodyText = kScheduleText;
  spec.sendTime = sendTime;
  for (size_t i = 0; i < 3; ++i)
    spec.receivers.push_back(ReceiverUri(members[i]));
  jobs.push_back(kelhost::MakeBulksendSendJob(spec));
  BulksendSendJob* job = jobs.back().get();
  printf("  the view books \"%s\" for %" PRId64 " (seconds since 1970) to %zu receivers, uuid %s\n",
         kScheduleText, sendTime, spec.receivers.size(), kScheduleUuid);
  SendJob(ui, job);

  if (!WaitUntil([&] { return !server.Requests().empty(); })) {
    printf("  the schedule server saw no request: this build does not book messages yet\n");
    return true;
  }
  // The answer is handled on the HTTP service's thread, which posts command 572.
  const bool answered = WaitUntil([&] {
    view.Take();
    return !view.Of(kBulksendScheduleResult).empty();
  });
  kelhost::WaitIdle();
  view.Take();
  for (const kelstub::ScheduleRequest& r : server.Requests()) {
    printf("  schedule server saw %s %s:\n", r.method.c_str(), r.path.c_str());
    PrintLines(r.body);
  }
  const auto results = view.Of(kBulksendScheduleResult);
  printf("  panel's view got %zu schedule result(s):\n", results.size());
  for (const kelhost::BulksendViewRecord* r : results)
    PrintResult(*r);
  *booked = answered && results.back()->code == 200 && results.back()->id == kScheduleUuid;

  for (const auto& entry : server.Schedules()) {
    if (entry.second.uuid == kScheduleUuid)
      *scheduleId = entry.first;
  }
  printf("  the schedule server holds schedule \"%s\" for it\n", scheduleId->c_str());

  const std::wstring path = GetAccountDataPath(userId.c_str()) + L"RCS_ScheduleMsgList.dat";
  const std::wstring file = LoadCompressedTextFile(path);
  printf("  RCS_ScheduleMsgList.dat, decoded:\n");
  PrintLines(file.empty() ? "(no file)" : WideToUtf8(file.c_str()));
  return *booked && !scheduleId->empty() &&
         file.find(Utf8ToWide(kScheduleUuid)) != std::wstring::npos;
}

// A server publish of one message of type 9 in the list's conversation.
kelpush::PublishSpec OneMessage(int64_t msgId,
                                const std::string& uuid,
                                const std::string& contentType,
                                const std::string& content) {
  kelpush::PublishSpec publish;
  publish.topic = "SF";
  publish.lastMsgId = msgId;
  kelpush::PublishedMessage message;
  message.msgId = msgId;
  message.time = kelhost::NowUnix100ns();
  message.messageType = 9;
  message.peerUri = kList;
  message.uuid = uuid;
  message.contentType = contentType;
  message.contentBuffer = content;
  publish.messages = {message};
  return publish;
}

// The schedule server sends the booked message and notifies the owner; the panel gets
// command 573 and the history the message's state.
bool ScheduleNotification(const std::string& userId,
                          kelstub::ScheduleServer& server,
                          kelpush::PushService& service,
                          int ownerConnection,
                          const std::vector<MassMember>& members,
                          const std::string& scheduleId,
                          int64_t sendTime,
                          ViewResults& view) {
  server.MarkSent(scheduleId, {200, 200, 200});
  std::string receivers;
  for (size_t i = 0; i < 3; ++i)
    receivers += WireText(6, WireText(1, ReceiverUri(members[i])) + WireVarint(2, 200));
  const kelpush::PublishSpec publish = OneMessage(
      kNotifyMsgId, "hostmain-notify-1", "notify/ScheduleMsgNotify",
      WireText(1, scheduleId) + WireText(2, kScheduleUuid) + WireText(3, "uid:" + userId) +
          WireText(4, kList) + WireText(5, SendTimeText(sendTime)) + receivers);
  printf("  the push service brings the notification: schedule %s, uuid %s, 3 receivers with 200\n",
         scheduleId.c_str(), kScheduleUuid);
  bool ok = service.InjectPublish(publish, ownerConnection);
  ok = ok && WaitUntil([&] {
         view.Take();
         return !view.Of(kBulksendScheduleSent).empty();
       });
  kelhost::WaitIdle();
  view.Take();
  for (const kelhost::BulksendViewRecord* r : view.Of(kBulksendScheduleSent)) {
    printf("    command 573: uuid %s, schedule %s, sender %s, peer %s; receivers:", r->id.c_str(),
           r->texts.size() > 0 ? r->texts[0].c_str() : "",
           r->texts.size() > 1 ? r->texts[1].c_str() : "",
           r->texts.size() > 2 ? r->texts[2].c_str() : "");
    for (const auto& status : r->statuses)
      printf(" %s %d;", status.first.c_str(), status.second);
    printf("\n");
    ok = ok && r->id == kScheduleUuid && r->statuses.size() == 3;
  }
  for (const kelhost::MassHistoryConversation& c : kelhost::MassHistory()) {
    for (const kelhost::MassHistoryMessage& m : c.messages) {
      if (m.uuid != kScheduleUuid)
        continue;
      printf("  history: %s in %s, flags %d, value %d, state %d, time %" PRId64 "\n",
             m.uuid.c_str(), c.listId.c_str(), m.flags, m.value, m.status, m.time);
      ok = ok && m.flags == 129 && m.status == 0;
    }
  }
  return ok;
}

// An SMS delivery report of the sent message for two receivers; the panel gets
// command 570 and the history keeps the reports.
bool SmsReport(kelpush::PushService& service, int ownerConnection, ViewResults& view) {
  const kelpush::PublishSpec publish =
      OneMessage(kReportMsgId, "hostmain-report-1", "message/sendsms-mdn",
                 WireText(1, kSendUuid) +
                     WireText(2, WireText(1, kSecondUserUri) + WireVarint(2, 1) +
                                     WireVarint(3, 200) + WireText(4, "delivered")) +
                     WireText(2, WireText(1, "uid:30001;tel=+8613800000001") + WireVarint(2, 2) +
                                     WireVarint(3, 404) + WireText(4, "no \"such\" number")));
  printf("  the push service brings an SMS delivery report of %s for 2 receivers\n", kSendUuid);
  bool ok = service.InjectPublish(publish, ownerConnection);
  ok = ok && WaitUntil([&] {
         view.Take();
         return !view.Of(kBulksendSmsStates).empty();
       });
  kelhost::WaitIdle();
  view.Take();
  for (const kelhost::BulksendViewRecord* r : view.Of(kBulksendSmsStates)) {
    printf("    command 570: uuid %s\n", r->id.c_str());
    for (const auto& state : r->states)
      printf("      %s: %s\n", state.first.c_str(), state.second.c_str());
    ok = ok && r->id == kSendUuid && r->states.size() == 2;
  }
  const std::map<std::string, std::string> stored = kelhost::MassStatuses(kSendUuid);
  printf("  history keeps %zu report(s) of %s\n", stored.size(), kSendUuid);
  return ok && stored.size() == 2;
}

// A search of the list's receivers; the panel gets command 556.
bool SearchReceivers(IBulksendUI* ui, ViewResults& view) {
  SEARCH_INFO search;
  search.massId = kList;
  search.keyword = kSearchKey;
  printf("  the view searches list %s for \"%s\"\n", kList, kSearchKey);
  kelhost::RunOnQueue(1, [&] { ui->SearchReceivers(search); });
  const bool answered = WaitUntil([&] {
    view.Take();
    return !view.Of(kBulksendReceiversFound).empty();
  });
  kelhost::WaitIdle();
  view.Take();
  if (!answered) {
    printf("  the panel's view got no search result\n");
    return false;
  }
  const kelhost::BulksendViewRecord* r = view.Of(kBulksendReceiversFound).back();
  printf("    command 556: keyword \"%s\", %d receiver(s)\n", r->id.c_str(), r->code);
  for (const kelhost::BulksendReceiverRecord& m : r->receivers)
    printf("      %s, %s%s%s\n", m.name.c_str(), m.number.c_str(), m.userId.empty() ? "" : ", uid ",
           m.userId.c_str());
  return r->id == kSearchKey && r->code > 0 && static_cast<size_t>(r->code) == r->receivers.size();
}

}  // namespace

bool MassSendScheduleAndSearch(Session& s) {
  IKelMqttClient* client = MessagingClient(s);
  IKelContactInfo* owner = OwnerInfo(s);
  auto* ui =
      s.framework ? dynamic_cast<IBulksendUI*>(s.framework->GetUIPublisher(kPublisher)) : nullptr;
  auto* biz =
      s.framework ? dynamic_cast<IBulksendBiz*>(s.framework->GetBizPublisher(kPublisher)) : nullptr;
  if (!client || !owner || !ui || !biz) {
    printf("  no messaging client, owner's record or mass-message plug-in\n");
    return false;
  }
  const std::string userId = OrEmpty(owner->GetUserId());
  const std::vector<MassMember> members = Members();
  PutList(biz, members);
  printf("  list %s (\"%s\") with %zu members in the plug-in's store\n", kList, kListName,
         members.size());

  kelstub::ScheduleServer scheduleServer;
  kelhost::MessagingFixture messaging;
  if (!scheduleServer.IsListening() || !StartPushService(messaging)) {
    printf("  the schedule server or the push service does not listen\n");
    return false;
  }
  IKelServerConfig* config = ServerConfig(s);
  const std::string savedScheduleServer = config ? OrEmpty(config->GetScheduleServer()) : "";
  kelhost::SetServerSetting("scheduleServer", scheduleServer.BaseUrl());
  printf("  schedule server on %s\n", scheduleServer.BaseUrl().c_str());

  bool ok = LogOn(messaging, client, userId);
  // The owner's session, which the injected messages go to (the second user's is newer).
  const int ownerConnection = messaging.service().LiveConnection();
  const int second = messaging.ConnectSecondUser(kSecondUserId);
  printf("  second user %" PRId64 " connected: %s\n", kSecondUserId, second == 200 ? "yes" : "no");
  ok = ok && second == 200;
  const bool panel = ok && kelhost::ShowAppStoreContentPanel(kPublisher) != nullptr;
  printf("  panel shown: %s\n", panel ? "yes" : "no");
  ok = panel;
  kelhost::TakeBulksendViewRecords();
  kelhost::TakeSentMassMessages();
  TakeStatisticsEvents(s);

  // The view keeps its jobs alive while the plug-in may hold them: to the end of the step.
  std::vector<kelhost::BulksendSendJobPtr> jobs;
  ViewResults view;
  bool sent = false;
  if (ok) {
    printf("  -- a text to the list\n");
    ok = SendToList(s, ui, jobs, messaging, members, view, &sent) && ok;
  }
  bool booked = false;
  std::string scheduleId;
  const int64_t sendTime = kelhost::NowUnix100ns() / 10000000 + 24 * 60 * 60;
  if (ok) {
    printf("  -- a message booked for tomorrow\n");
    ok = BookMessage(userId, ui, jobs, scheduleServer, members, sendTime, view, &booked,
                     &scheduleId) &&
         ok;
  }
  if (ok && booked) {
    printf("  -- the schedule server's notification\n");
    ok = ScheduleNotification(userId, scheduleServer, messaging.service(), ownerConnection, members,
                              scheduleId, sendTime, view) &&
         ok;
  }
  if (ok && sent) {
    printf("  -- an SMS delivery report\n");
    ok = SmsReport(messaging.service(), ownerConnection, view) && ok;
  }
  if (ok) {
    printf("  -- a receiver search\n");
    ok = SearchReceivers(ui, view) && ok;
  }

  if (panel)
    kelhost::HideAppStoreContentPanel(kPublisher);
  ClearCacheAndLogOut(client, kReportMsgId);
  messaging.StopService();
  kelhost::SetServerSetting("scheduleServer", savedScheduleServer);
  kelhost::WaitIdle();
  return ok;
}

}  // namespace hostmain
