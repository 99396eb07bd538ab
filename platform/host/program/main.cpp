// The host program: runs the host runtime on its embedded defaults (or on a
// settings file given as its one argument), loads the plug-ins the settings
// list, runs its session as a list of named steps and exits.
//
// Each step prints what happened and answers whether it passed; the program
// ends with "hostmain: session ok" and exit code 0 when every step passed, else
// with "hostmain: session failed" and exit code 1. A new capability adds a step
// to kSteps.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "basekit/KelRunnable.h"
#include "basekit/Logger.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "messaging/content/public/IRcsAddressBookNotifyData.h"
#include "messaging/content/public/IRcsBuddyNotifyData.h"
#include "messaging/content/public/IRcsCallNotifyData.h"
#include "messaging/content/public/IRcsEndpointNotifyData.h"
#include "messaging/content/public/IRcsGroupNotifyData.h"
#include "messaging/content/public/IRcsScheduleMsgNotifyData.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/MsgHandler.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/plugins/ITestPlugin.h"
#include "platform/host/program/SendStep.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "platform/pushservice/OfflineMessageServer.h"
#include "platform/pushservice/PushService.h"
#include "publishers/IKelLogonBiz.h"
#include "toolkit/Pinyin.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace {

std::string ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

// What the steps share.
struct Session {
  std::string folder;
  kel::KelFrameworkV2* framework = nullptr;
  std::vector<kelhost::LogLine> log;  // lines taken so far

  // Takes the new log lines and tells whether any holds `text`.
  bool Logged(const std::string& text) {
    for (kelhost::LogLine& line : kelhost::TakeLogLines())
      log.push_back(std::move(line));
    for (const kelhost::LogLine& line : log) {
      if (line.text.find(text) != std::string::npos)
        return true;
    }
    return false;
  }
  ITestPluginBiz* TestPlugin(const char* publisher) {
    return dynamic_cast<ITestPluginBiz*>(framework ? framework->GetBizPublisher(publisher)
                                                   : nullptr);
  }
};

bool LoadPlugins(Session& s) {
  std::vector<kelhost::PluginSetting> plugins = kelhost::ConfiguredPlugins();
  bool ok = true;
  for (const kelhost::PluginSetting& plugin : plugins) {
    std::filesystem::path path(plugin.library);
    if (path.is_relative())
      path = std::filesystem::path(s.folder) / path;
    kelhost::PluginInfo info;
    std::string error;
    if (!kelhost::LoadPlugin(path.string(), plugin.publisher, &info, &error)) {
      printf("  %s\n", error.c_str());
      ok = false;
      continue;
    }
    printf("  loaded %s through %s", plugin.library.c_str(), info.entry.c_str());
    if (!plugin.publisher.empty())
      printf(", bound as \"%s\"", plugin.publisher.c_str());
    printf("\n");
  }
  printf("  %zu of %zu plug-in libraries loaded\n", kelhost::LoadedPlugins().size(),
         plugins.size());
  return ok;
}

bool FrameworkLookups(Session& s) {
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  char header[512] = {};
  auto* logon =
      dynamic_cast<IKelLogonBiz*>(s.framework ? s.framework->GetBizPublisher("logonV2") : nullptr);
  const bool hasHeader = logon && logon->GetLogonHeader(header);
  printf("  logonV2 publisher %s, logon header %s\n", logon ? "present" : "absent",
         hasHeader ? "available" : "empty");
  bool component = v1 && v1->GetComponentRegistry()->FindComponent(99);
  printf("  component 99 (SetFramework plug-in): %s\n",
         component ? "registered" : "not registered");
  return v1 && logon;
}

class Counted : public kel::KelRunnable {
 public:
  Counted(const char* what, std::atomic<int>* counter) : what_(what), counter_(counter) {}
  void OnRunning() override {
    ++*counter_;
    printf("  ran on queue %s\n", what_);
  }

 private:
  const char* what_;
  std::atomic<int>* counter_;
};

bool QueuesRun(Session&) {
  std::atomic<int> ran{0};
  kel::queueNonWorkflowRunnable(1, new Counted("1 (UI thread)", &ran), false);
  kel::queueNonWorkflowRunnable(2, new Counted("2 (worker)", &ran), false);
  kelhost::WaitIdle();
  return ran.load() == 2;
}

bool PlugInsSeeOneAnother(Session& s) {
  ITestPluginBiz* beta = s.TestPlugin("TestBeta");
  if (!beta || !s.TestPlugin("TestAlpha")) {
    printf("  skipped: the test plug-ins are not loaded\n");
    return true;
  }
  const char* peer = beta->PeerName("TestAlpha");
  printf("  beta casts alpha's publisher to the shared interface: %s\n", peer ? peer : "failed");
  return peer && std::string(peer) == "alpha";
}

bool FetchOverLoopback(Session& s) {
  ITestPluginBiz* alpha = s.TestPlugin("TestAlpha");
  if (!alpha) {
    printf("  skipped: no TestAlpha publisher\n");
    return true;
  }
  kelstub::LoopbackHttpServer server;
  kelstub::HttpScriptedAnswer answer;
  answer.body = "hello from the loopback server";
  server.Answer("/hello", answer);
  std::string url = server.Url("/hello");
  kel::KelCommandObjectV2 fetch(kTestCommandFetch, L"fetch", &url[0]);
  alpha->ObjExecute(&fetch, nullptr);
  server.WaitForRequests(1);
  kelhost::WaitIdle();
  auto requests = server.Requests();
  const bool header = !requests.empty() && requests[0].HasHeader("X-Kel-Logon");
  const bool answered = s.Logged("fetched: status 200");
  printf("  GET %s: server saw %zu request(s), logon header %s, answer %s\n", url.c_str(),
         requests.size(), header ? "present" : "absent", answered ? "logged" : "missing");
  return requests.size() == 1 && header && answered;
}

bool KeepPackedCache(Session& s) {
  ITestPluginBiz* alpha = s.TestPlugin("TestAlpha");
  if (!alpha) {
    printf("  skipped: no TestAlpha publisher\n");
    return true;
  }
  std::wstring text = L"会话缓存 session cache ";
  for (int i = 0; i < 200; ++i)
    text += L"联系人 contact ";
  kel::KelCommandObjectV2 cache(kTestCommandCache, L"cache", &text[0]);
  alpha->ObjExecute(&cache, nullptr);
  const bool whole = s.Logged("read back whole");
  printf("  packed cache file %s\n", whole ? "written and read back whole" : "damaged");
  return whole;
}

// Display bodies as the session's chat messages carry them: a text with an
// emoticon, an image, an at-link.
struct DisplayBody {
  const wchar_t* body;
  const char* plainText;  // UTF-8
};

const DisplayBody kDisplayBodies[] = {
    {L"<FONT Face='微软雅黑' Color='-16777216' Size='10'>你好 hello</Font>"
     L"<OBJECT TYPE=\"OUT_CE\" url=\"\" name=\"smile\" size=\"1024\"             ID=\"e1\" "
     L"WIDTH=\"0\" HEIGHT=\"0\" suitid=\"s1\"></OBJECT>",
     "你好 hello[表情]"},
    {L"<OBJECT TYPE=\"IMG\" url=\"https://files.example.org/a.jpg\" compressUrl=\"\" "
     L"compressMd5=\"\" compressSize=\"0\" name=\"a.jpg\" size=\"2048\" ID=\"i1\" WIDTH=\"64\" "
     L"HEIGHT=\"48\">[图片]</OBJECT>",
     "[图片]"},
    {L"<FONT Face='微软雅黑' Color='-16777216' Size='10'>请看 &amp; 回复 </Font>"
     L"<object type=\"ATLINK\" content=\"@张三\"></object>",
     "请看 & 回复 @张三"},
};

bool PlainTextOfDisplayBodies(Session& s) {
  ITestPluginBiz* alpha = s.TestPlugin("TestAlpha");
  ITestPluginBiz* beta = s.TestPlugin("TestBeta");
  if (!alpha || !beta) {
    printf("  skipped: the test plug-ins are not loaded\n");
    return true;
  }
  // Alpha parses with the mass-message filter; beta parses the same bodies with
  // it (answered from the shared cache) and without it (new entries).
  const size_t before = kelhost::TagCacheEntryCount();
  bool ok = true;
  for (const DisplayBody& d : kDisplayBodies) {
    std::wstring body = d.body;
    kel::KelCommandObjectV2 filtered(kTestCommandPlainTextFiltered, L"plain text", &body[0]);
    alpha->ObjExecute(&filtered, nullptr);
    beta->ObjExecute(&filtered, nullptr);
    kel::KelCommandObjectV2 plain(kTestCommandPlainText, L"plain text", &body[0]);
    beta->ObjExecute(&plain, nullptr);
    const std::string alphaLine =
        std::string("[test plug-in alpha] plain text (filter 1, host cache): ") + d.plainText;
    const std::string betaLine =
        std::string("[test plug-in beta] plain text (filter 0, host cache): ") + d.plainText;
    const bool seen = s.Logged(alphaLine) && s.Logged(betaLine);
    printf("  plain text \"%s\": %s\n", d.plainText, seen ? "printed by both plug-ins" : "missing");
    ok = ok && seen;
  }
  const size_t added = kelhost::TagCacheEntryCount() - before;
  const size_t bodies = sizeof(kDisplayBodies) / sizeof(kDisplayBodies[0]);
  printf("  shared tag cache: %zu new entries for %zu bodies parsed with and without the filter\n",
         added, bodies);
  return ok && added == 2 * bodies;
}

// The search keys of a few contact names, and the contact that typing its initials
// finds.
bool PinyinSearch(Session&) {
  const wchar_t* const contacts[] = {L"张三", L"李乐乐", L"王小明", L"陈 Chen"};
  for (const wchar_t* name : contacts) {
    std::vector<PinyinCandidate> candidates;
    const std::wstring full = GetFullPinyinCandidates(name, candidates);
    printf("  %s: full pinyin \"%s\" (%zu candidates), initials \"%s\"\n", WideToUtf8(name).c_str(),
           WideToUtf8(full.c_str()).c_str(), candidates.size(),
           WideToUtf8(GetPinyinInitials(name).c_str()).c_str());
  }
  const std::wstring typed = L"wxm";
  std::vector<const wchar_t*> found;
  for (const wchar_t* name : contacts) {
    if (GetPinyinInitials(name).find(typed) != std::wstring::npos)
      found.push_back(name);
  }
  printf("  typing \"%s\" finds %zu contact(s)%s%s\n", WideToUtf8(typed.c_str()).c_str(),
         found.size(), found.empty() ? "" : ": ",
         found.empty() ? "" : WideToUtf8(found[0]).c_str());
  return found.size() == 1 && std::wstring(found[0]) == L"王小明" &&
         GetFullPinyin(L"李乐乐") == L"lilele liyuele lileyue liyueyue";
}

// What the messaging client told the session, on queue 2.
struct MessagingEvents {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int> results;
  int disconnects = 0;
};
MessagingEvents g_messaging;

bool WaitMessaging(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> guard(g_messaging.lock);
  return g_messaging.changed.wait_for(guard, std::chrono::seconds(10), done);
}

// Starts the push service on loopback, logs the owner on through the Pushlane
// plug-in, subscribes, keeps the session alive for three periods and logs out.
bool MessagingLogon(Session& s) {
  kelpush::PushService service;
  std::string error;
  if (!service.Start({}, &error)) {
    printf("  push service: %s\n", error.c_str());
    return false;
  }
  const std::string messagingHost = "127.0.0.1:" + std::to_string(service.Port());
  kelhost::SetServerSetting("messagingHost", messagingHost);
  printf("  push service on %s\n", messagingHost.c_str());
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelComponentRegistry* registry = v1 ? v1->GetComponentRegistry() : nullptr;
  IKelComponentBase* component = registry ? registry->FindComponent(3) : nullptr;
  if (!component) {
    printf("  no messaging client (component 3)\n");
    return false;
  }
  auto* client = static_cast<IKelMqttClient*>(component);
  IKelData* data = v1->GetDataRegistry() ? v1->GetDataRegistry()->GetData(102) : nullptr;
  auto* owner = dynamic_cast<IKelOwnerInfoFriendListData*>(data);
  const char* userId = owner && owner->GetOwnerInfo() ? owner->GetOwnerInfo()->GetUserId() : "";
  int connectAnswer = -1;
  kelhost::RunOnQueue(2, [&] {
    client->AddStateListener([](const int* pair) {
      printf("  state listener: {%d, %d}\n", pair[0], pair[1]);
      std::lock_guard<std::mutex> guard(g_messaging.lock);
      ++g_messaging.disconnects;
      g_messaging.changed.notify_all();
    });
    KelLogonConnectArgs args;
    snprintf(args.userId, sizeof(args.userId), "%s", userId ? userId : "");
    snprintf(args.host, sizeof(args.host), "127.0.0.1");
    args.port = service.Port();
    args.token = new kel::KelString(L"session-token");
    connectAnswer = client->Connect(&args, [](int code, const char* text) {
      printf("  logon answer: %d \"%s\"\n", code, text ? text : "");
      std::lock_guard<std::mutex> guard(g_messaging.lock);
      g_messaging.results.push_back(code);
      g_messaging.changed.notify_all();
    });
    printf("  Connect(%s) answered %d, state %s\n", args.userId, connectAnswer,
           client->GetStateName());
  });
  bool ok = connectAnswer == 0 && WaitMessaging([] { return !g_messaging.results.empty(); }) &&
            g_messaging.results[0] == 200;
  const auto subscriptions = service.Subscriptions();
  printf("  subscribed to %zu topics\n",
         subscriptions.empty() ? 0 : subscriptions[0].topics.size());
  kelhost::RunOnQueue(2, [&] {
    printf("  state %d %s, connected %d\n", client->GetState(), client->GetStateName(),
           client->IsConnected() ? 1 : 0);
  });
  // Keep-alive periods (180 s each) pass on the host's manual clock.
  for (int period = 1; ok && period <= 3; ++period) {
    kelhost::AdvanceClock(180000);
    ok = service.WaitFor([&] { return service.KeepAlives() == period; });
    printf("  after %d keep-alive periods: %d keep-alives\n", period, service.KeepAlives());
  }
  kelhost::RunOnQueue(2, [&] {
    client->Logout();
    printf("  logged out: state %d %s\n", client->GetState(), client->GetStateName());
  });
  kelhost::AdvanceClock(180000);
  kelhost::WaitIdle();
  printf("  keep-alives after logout: %d\n", service.KeepAlives());
  ok = ok && service.KeepAlives() == 3 && service.WaitFor([&] { return service.Goodbyes() == 1; });
  service.Stop();
  return ok;
}

// Protobuf wire bytes of a varint, of a length-delimited field and of a varint field
// (fields 1 to 15).
std::string WireVarintBytes(uint64_t v) {
  std::string out;
  do {
    out += static_cast<char>((v & 0x7f) | (v > 0x7f ? 0x80 : 0));
    v >>= 7;
  } while (v);
  return out;
}
std::string WireText(int field, const std::string& text) {
  return std::string(1, static_cast<char>(field << 3 | 2)) + WireVarintBytes(text.size()) + text;
}
std::string WireVarint(int field, int64_t value) {
  return std::string(1, static_cast<char>(field << 3)) +
         WireVarintBytes(static_cast<uint64_t>(value));
}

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

// Logs on again, registers a printing handler, and lets the push service send one
// publish with a chat message and a schedule notification and one with a
// conversation summary; prints what the handler sees and the usage event recorded.
bool MessagingReceive(Session& s) {
  kelpush::PushService service;
  // The summary announced below is fetched from a loopback offline-message server that
  // holds nothing, so the session never reaches out of the machine.
  kelpush::OfflineMessageServer offline;
  std::string error;
  if (!service.Start({}, &error) || !offline.Start({}, &error)) {
    printf("  servers: %s\n", error.c_str());
    return false;
  }
  kelhost::SetServerSetting("offlineMessageServer", offline.BaseUrl());
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelComponentRegistry* registry = v1 ? v1->GetComponentRegistry() : nullptr;
  IKelComponentBase* component = registry ? registry->FindComponent(3) : nullptr;
  if (!component) {
    printf("  no messaging client (component 3)\n");
    return false;
  }
  auto* client = static_cast<IKelMqttClient*>(component);
  static PrintingHandler handler;
  {
    std::lock_guard<std::mutex> guard(g_messaging.lock);
    g_messaging.results.clear();
  }
  int connectAnswer = -1;
  kelhost::RunOnQueue(2, [&] {
    client->AddMsgTypeHandler(9, &handler);
    client->AddContentTypeHandler("text/plain", &handler);
    client->AddDialogSummaryHandler(1, &handler);
    client->AddMsgBatchListener(&handler);
    KelLogonConnectArgs args;
    snprintf(args.userId, sizeof(args.userId), "10001");
    snprintf(args.host, sizeof(args.host), "127.0.0.1");
    args.port = service.Port();
    args.token = new kel::KelString(L"session-token");
    connectAnswer = client->Connect(&args, [](int code, const char*) {
      std::lock_guard<std::mutex> guard(g_messaging.lock);
      g_messaging.results.push_back(code);
      g_messaging.changed.notify_all();
    });
  });
  bool ok = connectAnswer == 0 && WaitMessaging([] { return !g_messaging.results.empty(); }) &&
            g_messaging.results[0] == 200;
  printf("  logged on: %s\n", ok ? "yes" : "no");
  kelhost::TakeMetricboxEvents();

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
  const auto events = kelhost::TakeMetricboxEvents();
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
  service.Stop();
  offline.Stop();
  kelhost::SetServerSetting("offlineMessageServer", "");
  return ok;
}

// The messaging client (component 3), or null with a printed reason.
IKelMqttClient* MessagingClient(Session& s) {
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelComponentRegistry* registry = v1 ? v1->GetComponentRegistry() : nullptr;
  IKelComponentBase* component = registry ? registry->FindComponent(3) : nullptr;
  if (!component)
    printf("  no messaging client (component 3)\n");
  return static_cast<IKelMqttClient*>(component);
}

// The owner's record (configuration data 102), or null.
IKelContactInfo* OwnerInfo(Session& s) {
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelData* data = v1 && v1->GetDataRegistry() ? v1->GetDataRegistry()->GetData(102) : nullptr;
  auto* owner = dynamic_cast<IKelOwnerInfoFriendListData*>(data);
  return owner ? owner->GetOwnerInfo() : nullptr;
}

// Logs `userId` on at the push service on queue 2 and waits for the logon answer.
bool LogOn(IKelMqttClient* client, uint16_t port, const std::string& userId) {
  {
    std::lock_guard<std::mutex> guard(g_messaging.lock);
    g_messaging.results.clear();
  }
  int connectAnswer = -1;
  kelhost::RunOnQueue(2, [&] {
    KelLogonConnectArgs args;
    snprintf(args.userId, sizeof(args.userId), "%s", userId.c_str());
    snprintf(args.host, sizeof(args.host), "127.0.0.1");
    args.port = port;
    args.token = new kel::KelString(L"session-token");
    connectAnswer = client->Connect(&args, [](int code, const char*) {
      std::lock_guard<std::mutex> guard(g_messaging.lock);
      g_messaging.results.push_back(code);
      g_messaging.changed.notify_all();
    });
  });
  const bool ok = connectAnswer == 0 &&
                  WaitMessaging([] { return !g_messaging.results.empty(); }) &&
                  g_messaging.results[0] == 200;
  printf("  logged on as %s: %s\n", userId.c_str(), ok ? "yes" : "no");
  return ok;
}

// Confirms the cached batches up to `lastMsgId`, logs out and waits until queue 2 is idle.
void ClearCacheAndLogOut(IKelMqttClient* client, int64_t lastMsgId) {
  kelhost::RunOnQueue(2, [&] {
    client->ClearRecvedMsgCache(lastMsgId);
    client->Logout();
  });
  kelhost::WaitIdle();
}

std::string OrEmpty(const char* text) {
  return text ? text : "";
}

// One notification family of the session: its content type, the body the push
// service sends, and what the host makes of the record its handler is given (empty
// when the record is not of the family's kind or its getters disagree with the body).
struct NotifyFamily {
  const char* contentType;
  std::string (*body)();
  std::string (*describe)(rcs::msg::INotifyContentData* record);
};

const char kInviterUri[] = "uid:20001;tel=+8613900000021";
const char kInviteDesc[] = "我是项目组的张三，请加我为好友";
const char kCallSdp[] =
    "v=0\r\no=- 4711 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "m=audio 40000 RTP/SAVP 0\r\n"
    "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\n";
const char kCallKey[] = "PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR";

const NotifyFamily kNotifyFamilies[] = {
    {"notify/InviteBuddy",
     [] {
       return WireVarint(1, 20001) + WireText(2, kInviterUri) + WireText(3, kInviteDesc) +
              WireVarint(4, 1) + WireText(6, "phrase-3") + WireText(7, "你好");
     },
     [](rcs::msg::INotifyContentData* parsed) -> std::string {
       auto* r = dynamic_cast<rcs::msg::IRcsInviteBuddyData*>(parsed);
       if (!r || OrEmpty(r->GetUri()) != kInviterUri || OrEmpty(r->GetUserId()) != "20001" ||
           OrEmpty(r->GetDesc()) != kInviteDesc || OrEmpty(r->GetType()) != "1" ||
           OrEmpty(r->GetBuddyPhrase()) != "你好")
         return std::string();
       return "InviteBuddy: from " + OrEmpty(r->GetUri()) + " (user " + r->GetUserId() +
              "), desc (" + std::to_string(strlen(r->GetDesc())) + " bytes), phrase \"" +
              r->GetBuddyPhrase() + "\"";
     }},
    {"notify/GroupMemberChangeNotify",
     [] {
       return WireText(1, "group:77") + WireText(2, "add") + WireText(3, "tel:+8613900000022") +
              WireVarint(4, 12) + WireText(5, "项目组") + WireText(6, "李四") +
              WireText(7, "tel:+8613800000001");
     },
     [](rcs::msg::INotifyContentData* parsed) -> std::string {
       auto* r = dynamic_cast<rcs::msg::IRcsGroupMemberChangedNotifyData*>(parsed);
       if (!r || OrEmpty(r->GetGroupUri()) != "group:77" || OrEmpty(r->GetStatus()) != "add" ||
           OrEmpty(r->GetChangeMember()) != "tel:+8613900000022" ||
           OrEmpty(r->GetCurrentVersion()) != "12" || OrEmpty(r->GetSubject()) != "项目组" ||
           OrEmpty(r->GetChangeMemberNickName()) != "李四")
         return std::string();
       return "GroupMemberChangeNotify: " + OrEmpty(r->GetGroupUri()) + " \"" + r->GetSubject() +
              "\", member " + r->GetChangeMember() + " (" + r->GetChangeMemberNickName() +
              ") status " + r->GetStatus() + ", version " + r->GetCurrentVersion();
     }},
    {"notify/MergeFinishedNotify",
     [] { return WireVarint(1, 200) + WireVarint(2, 3) + WireVarint(3, 2); },
     [](rcs::msg::INotifyContentData* parsed) -> std::string {
       auto* r = dynamic_cast<rcs::msg::IRcsToCloudFinishNotifyData*>(parsed);
       if (!r || OrEmpty(r->GetStatusCode()) != "200" || OrEmpty(r->GetAddedCount()) != "3" ||
           OrEmpty(r->GetMergedCount()) != "2")
         return std::string();
       return "MergeFinishedNotify: status " + OrEmpty(r->GetStatusCode()) + ", " +
              r->GetAddedCount() + " added, " + r->GetMergedCount() + " merged";
     }},
    {"notify/InviteNotify",
     [] {
       return WireText(1, "call-7") + WireVarint(2, 8613900000023) + WireVarint(3, 8613800000001) +
              WireText(4, "王五") + WireText(7, kCallSdp);
     },
     [](rcs::msg::INotifyContentData* parsed) -> std::string {
       auto* r = dynamic_cast<rcs::msg::IRcsInviteNotifyData*>(parsed);
       if (!r || OrEmpty(r->GetSessionId()) != "call-7" || r->GetOriginatorTel() != 8613900000023 ||
           r->GetParticipantTel() != 8613800000001 || OrEmpty(r->GetOriginatorName()) != "王五" ||
           OrEmpty(r->GetSdp()) != kCallSdp)
         return std::string();
       // The session description carries the call's key: only its length is shown.
       return "InviteNotify: session " + OrEmpty(r->GetSessionId()) + " from " +
              std::to_string(r->GetOriginatorTel()) + " (" + r->GetOriginatorName() + ") to " +
              std::to_string(r->GetParticipantTel()) + ", session description (" +
              std::to_string(strlen(r->GetSdp())) + " bytes)";
     }},
    {"notify/VipStatusChanged",
     [] {
       return WireVarint(1, 10001) + WireVarint(2, 13800000001) + WireVarint(3, 3) +
              WireVarint(4, 2);
     },
     [](rcs::msg::INotifyContentData* parsed) -> std::string {
       auto* r = dynamic_cast<rcs::msg::IRcsVipStatusChangedData*>(parsed);
       if (!r || OrEmpty(r->GetUserId()) != "10001" || OrEmpty(r->GetMobileNo()) != "13800000001" ||
           OrEmpty(r->GetServId()) != "3" || OrEmpty(r->GetLevel()) != "2")
         return std::string();
       return "VipStatusChanged: user " + OrEmpty(r->GetUserId()) + " (" + r->GetMobileNo() +
              "), service " + r->GetServId() + ", level " + r->GetLevel();
     }},
};
constexpr size_t kNotifyFamilyCount = sizeof(kNotifyFamilies) / sizeof(kNotifyFamilies[0]);

// The handler of every notification family: keeps (under g_messaging.lock) what it
// made of each record, by content type.
class NotifyHandler : public MsgHandler {
 public:
  bool OnRecvMsg(rcs::msg::RecvMessageInfo* record) override {
    const rcs::msg::RecvMsgContent* c = record->content;
    std::string line = "(no record)";
    for (const NotifyFamily& family : kNotifyFamilies) {
      if (c && c->contentType == family.contentType) {
        line = family.describe(c->parsed);
        if (line.empty())
          line = "(not the expected record)";
      }
    }
    printf("  %s\n", line.c_str());
    std::lock_guard<std::mutex> guard(g_messaging.lock);
    seen.emplace_back(c ? c->contentType : std::string(), line);
    g_messaging.changed.notify_all();
    return true;
  }
  bool OnPreRecvMsg(rcs::msg::RecvMessageInfo*) override { return true; }
  bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary*) override { return true; }
  bool OnRecvMsgBatchEnd(int64_t) override { return true; }

  std::vector<std::pair<std::string, std::string>> seen;  // content type, line
};

// Logs on, registers a handler for each notification family and lets the push
// service send one publish holding one notification of each; prints each record as
// its handler reads it.
bool NotificationsOfEveryFamily(Session& s) {
  IKelMqttClient* client = MessagingClient(s);
  if (!client)
    return false;
  kelpush::PushService service;
  std::string error;
  if (!service.Start({}, &error)) {
    printf("  push service: %s\n", error.c_str());
    return false;
  }
  static NotifyHandler handler;
  kelhost::RunOnQueue(2, [&] {
    for (const NotifyFamily& family : kNotifyFamilies)
      client->AddContentTypeHandler(family.contentType, &handler);
  });
  bool ok = LogOn(client, service.Port(), "10001");
  kelpush::PublishSpec publish;
  publish.topic = "SF";
  int64_t msgId = 9200;
  for (const NotifyFamily& family : kNotifyFamilies) {
    kelpush::PublishedMessage m;
    m.msgId = ++msgId;
    m.messageType = 4;
    m.peerUri = "svc:notify";
    m.uuid = std::string("notify-") + std::to_string(msgId);
    m.contentType = family.contentType;
    m.contentBuffer = family.body();
    publish.messages.push_back(m);
  }
  publish.lastMsgId = msgId;
  ok = ok && service.InjectPublish(publish);
  ok = ok && WaitMessaging([] { return handler.seen.size() >= kNotifyFamilyCount; });
  kelhost::WaitIdle();
  {
    std::lock_guard<std::mutex> guard(g_messaging.lock);
    for (const NotifyFamily& family : kNotifyFamilies) {
      size_t good = 0;
      for (const auto& [contentType, line] : handler.seen)
        good += contentType == family.contentType && line[0] != '(' ? 1 : 0;
      if (good != 1) {
        printf("  %s: %zu matching record(s) seen\n", family.contentType, good);
        ok = false;
      }
    }
    ok = ok && handler.seen.size() == kNotifyFamilyCount;
  }
  // The call's key must not reach the log either (the session prints its log last).
  const bool keyLogged = s.Logged(kCallKey);
  printf("  the call's key in the log: %s\n", keyLogged ? "yes" : "no");
  ClearCacheAndLogOut(client, msgId);
  service.Stop();
  return ok && !keyLogged;
}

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
bool TakeEventUntil(std::vector<kelhost::MetricboxEvent>* events, int code) {
  for (kelhost::MetricboxEvent& e : kelhost::TakeMetricboxEvents()) {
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
  kelpush::PushService service;
  std::string error;
  if (!offline.Start({}, &error) || !service.Start({}, &error)) {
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
  bool ok = LogOn(client, service.Port(), userId);
  kelhost::TakeMetricboxEvents();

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
  const bool round = ok && service.WaitFor([&] { return TakeEventUntil(&events, 0x04030028); });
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
  service.Stop();
  offline.Stop();
  kelhost::SetServerSetting("offlineMessageServer", "");
  return ok && left == 0;
}

bool ShowLog(Session& s) {
  kel::Logger(1, __FUNCTION__, __FILE__, __LINE__) << "[host] session finished";
  s.Logged("");
  for (const kelhost::LogLine& line : s.log)
    printf("  log %d %s: %s\n", line.level, line.function.c_str(), line.text.c_str());
  return true;
}

struct Step {
  const char* name;
  bool (*run)(Session&);
};

const Step kSteps[] = {
    {"load the plug-ins of the settings", LoadPlugins},
    {"framework lookups", FrameworkLookups},
    {"queues 1 and 2 run work", QueuesRun},
    {"plug-ins share interface types", PlugInsSeeOneAnother},
    {"HTTP fetch over loopback", FetchOverLoopback},
    {"packed cache file", KeepPackedCache},
    {"pinyin search keys", PinyinSearch},
    {"plain text of display bodies through the shared tag cache", PlainTextOfDisplayBodies},
    {"messaging logon, subscription, keep-alive and logout", MessagingLogon},
    {"messaging receive: handlers, summaries, reports, usage event", MessagingReceive},
    {"messaging send: a text, a picture and a card to a second user",
     [](Session& s) { return MessagingSend(s.framework); }},
    {"notifications of every family", NotificationsOfEveryFamily},
    {"offline messages and read reports", OfflineMessagesAndReadReports},
    {"log", ShowLog},
};

}  // namespace

int main(int argc, char** argv) {
  kelhost::HostOptions options;
  // The session runs on the manual clock, so that timers of minutes (keep-alive)
  // pass at once; it starts at the real time.
  options.manualClock = true;
  if (argc > 1)
    options.settingsFile = argv[1];
  std::string error;
  if (!kelhost::StartHost(options, &error)) {
    fprintf(stderr, "hostmain: %s\n", error.c_str());
    printf("hostmain: session failed\n");
    return 1;
  }
  printf("hostmain: host started (data folder %s)\n", kelhost::DataRoot().c_str());

  Session session;
  session.folder = ProgramFolder();
  session.framework = kel::globalFrameworkV2();
  bool ok = true;
  for (const Step& step : kSteps) {
    printf("step %s:\n", step.name);
    const bool passed = step.run(session);
    printf("step %s: %s\n", step.name, passed ? "ok" : "failed");
    ok = ok && passed;
  }
  const bool stopped = kelhost::StopHost();
  printf("hostmain: host stopped%s\n", stopped ? "" : " with an error");
  printf("hostmain: session %s\n", ok && stopped ? "ok" : "failed");
  return ok && stopped ? 0 : 1;
}
