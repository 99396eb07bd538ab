// The host program: runs the host runtime on its embedded defaults (or on a
// settings file given as its one argument), loads the plug-ins the settings
// list, runs its session as a list of named steps and exits.
//
// Each step prints what happened and answers whether it passed; the program
// ends with "hostmain: session ok" and exit code 0 when every step passed, else
// with "hostmain: session failed" and exit code 1. A new capability adds a step
// to kSteps.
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
#include "messaging/content/public/IRcsScheduleMsgNotifyData.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/MsgHandler.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/plugins/ITestPlugin.h"
#include "platform/host/program/SendStep.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "platform/pushservice/PushService.h"
#include "publishers/IKelLogonBiz.h"
#include "toolkit/Pinyin.h"
#include "toolkit/TextConv.h"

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

// Protobuf wire bytes of a length-delimited field (small fields only) and of a varint field.
std::string WireText(int field, const std::string& text) {
  return std::string(1, static_cast<char>(field << 3 | 2)) +
         std::string(1, static_cast<char>(text.size())) + text;
}
std::string WireVarint(int field, int value) {
  std::string out(1, static_cast<char>(field << 3));
  unsigned v = static_cast<unsigned>(value);
  do {
    out += static_cast<char>((v & 0x7f) | (v > 0x7f ? 0x80 : 0));
    v >>= 7;
  } while (v);
  return out;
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
  std::string error;
  if (!service.Start({}, &error)) {
    printf("  push service: %s\n", error.c_str());
    return false;
  }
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
  ok = ok && events.size() == 1 && events[0].code == 0x04030026 &&
       events[0].text == "\"消息条数\":5";
  ok = ok && service.WaitFor([&] { return service.Requests("ClientPublishReport").size() == 2; });
  printf("  reports sent: %zu\n", service.Requests("ClientPublishReport").size());
  // The handlers kept what they were given, so the cached batches are no longer needed.
  kelhost::RunOnQueue(2, [&] {
    client->ClearRecvedMsgCache(9010);
    client->Logout();
  });
  kelhost::WaitIdle();
  service.Stop();
  return ok;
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
