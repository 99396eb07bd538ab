// The step of the mass-message plug-in Bulksend: the app store starts it (loading its
// library when the settings did not) with the configuration server setting pointing at
// a mass-list server on loopback that holds two lists; the plug-in fetches them and
// keeps their version in the user's folder; its panel shows the list view; then a
// second user's message to one list arrives through the push service and the messaging
// client and reaches the panel's view, the history and the list's last message. The
// configuration server setting is put back at the end.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

// OpenSSL (under the loopback server) names a type UI, the kernel a namespace: the
// OpenSSL one is renamed for this file, which never uses it.
#define UI kel_openssl_UI
#include "platform/servers/masslist/MassListServer.h"
#undef UI

#include "Session.h"
#include "bulkmsg/MassListStore.h"
#include "bulkmsg/MassListSync.h"
#include "bulkmsg/public/IBulksendBiz.h"
#include "bulkmsg/public/IBulksendUI.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostui/control/AppStoreControl.h"
#include "platform/hostui/control/BulksendViewControl.h"
#include "platform/pushservice/PushService.h"
#include "platform/testkit/MessagingFixture.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace hostmain {
namespace {

constexpr char kPublisher[] = "Bulksend";
constexpr char kVersionFileName[] = "RCS_BulksendListVersion.dat";
constexpr char kTeamList[] = "hostmain-mass-team";
constexpr char kOldList[] = "hostmain-mass-old";
constexpr char kSecondUserUri[] = "uid:20002;tel=+8613900000002";
constexpr int64_t kMassMessageId = 9301;
constexpr char kMassMessageUuid[] = "hostmain-mass-1";
constexpr int64_t kDayMs = 24 * 60 * 60 * 1000;

// A list's value text as the configuration server keeps it (UTF-8, times in ms).
std::string ListValue(const std::string& name, int64_t lastMsgTime) {
  return "{\"lastMsgTime\":" + std::to_string(lastMsgTime) + ",\"massName\":\"" + name +
         "\",\"members\":[{\"name\":\"李华\",\"uri\":\"uid:10002;tel=+8613800000002\"},"
         "{\"name\":\"第二位用户\",\"uri\":\"" +
         kSecondUserUri + "\"}]}";
}

// The configuration server the host's configuration names now; empty when none.
std::string ConfigServer(Session& s) {
  IKelServerConfig* server = ServerConfig(s);
  return server ? OrEmpty(server->GetConfigServer()) : std::string();
}

// Bytes as text: printable bytes and line ends as they are, others as \xNN.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7f)) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

std::string ReadFile(const std::string& path, bool* found) {
  std::ifstream in(path, std::ios::binary);
  *found = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts the plug-in's content as the app store does, loading its library first when
// the settings did not load it.
bool StartBulksend(Session& s) {
  kelhost::AppStoreContentInfo info;
  std::string error;
  const bool loaded = s.framework->GetUIPublisher(kPublisher) != nullptr;
  const bool started = loaded ? kelhost::StartAppStoreContent(kPublisher, &info, &error)
                              : kelhost::LoadAppStoreContent(s.folder + "/libBulksend.so",
                                                             kPublisher, &info, &error);
  if (!started) {
    printf("  the app store cannot start \"%s\": %s\n", kPublisher, error.c_str());
    return false;
  }
  printf("  app store started \"%s\"%s: id %d, title \"%s\", icon %s, Notify answered %d\n",
         kPublisher, loaded ? "" : " (library loaded now)", info.id,
         WideToUtf8(info.title.c_str()).c_str(), WideToUtf8(info.iconName.c_str()).c_str(),
         info.notifyAnswer);
  return true;
}

// What the list server saw; false when it saw no list fetch.
bool PrintListRequests(const kelstub::MassListServer& server) {
  bool fetched = false;
  for (const kelstub::HttpRecordedRequest& r : server.Requests()) {
    printf("  configuration server saw %s %s%s%s, X-Config-Version \"%s\"\n", r.method.c_str(),
           r.path.c_str(), r.query.empty() ? "" : "?", r.query.c_str(),
           r.Header("X-Config-Version").c_str());
    fetched = fetched || (r.method == "GET" && r.path == server.Path());
  }
  return fetched;
}

// The commands the view executed since the last call, kept in `into`.
void TakeViewRecords(std::vector<kelhost::BulksendViewRecord>* into) {
  for (kelhost::BulksendViewRecord& r : kelhost::TakeBulksendViewRecords())
    into->push_back(std::move(r));
}

const kelhost::BulksendViewRecord* FindRecord(const std::vector<kelhost::BulksendViewRecord>& rs,
                                              int command) {
  for (const kelhost::BulksendViewRecord& r : rs) {
    if (r.command == command)
      return &r;
  }
  return nullptr;
}

const kelhost::MassHistoryConversation* FindConversation(
    const std::vector<kelhost::MassHistoryConversation>& history,
    const std::string& listId) {
  for (const kelhost::MassHistoryConversation& c : history) {
    if (c.listId == listId)
      return &c;
  }
  return nullptr;
}

// The panel asks for the list view as the view page does; prints the view's 553 record.
bool ShowListView(IBulksendUI* ui) {
  kelhost::TakeBulksendViewRecords();
  kelhost::RunOnQueue(1, [&] { ui->LoadMassLists(new UPDATE_MASS_LIST_ST{1, 2}); });
  kelhost::WaitIdle();
  std::vector<kelhost::BulksendViewRecord> records;
  TakeViewRecords(&records);
  const kelhost::BulksendViewRecord* view = FindRecord(records, 553);
  if (!view) {
    printf("  the panel sent no list view (command 553)\n");
    return false;
  }
  printf("  panel's list view (command 553, contexts %d and %lld):\n", view->code,
         static_cast<long long>(view->value));
  PrintLines(view->text);
  // The time labels as the panel shows them.
  Json::Value lists;
  std::string error;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (reader->parse(view->text.data(), view->text.data() + view->text.size(), &lists, &error) &&
      lists.isArray()) {
    for (const Json::Value& list : lists)
      printf("  list %s: time label \"%s\"\n", list.get("mass_id", "").asString().c_str(),
             list.get("last_msg_time", "").asString().c_str());
  }
  return view->text.find(kTeamList) != std::string::npos &&
         view->text.find(kOldList) != std::string::npos;
}

// A second user's message to `listId` reaches the owner's messaging client; prints
// what the view, the history and the store made of it.
bool SecondUserWritesToList(Session& s, IKelMqttClient* client, IBulksendBiz* biz) {
  kelhost::MessagingFixture messaging;
  kelpush::PushService& service = messaging.service();
  if (!StartPushService(messaging))
    return false;
  bool ok = LogOn(messaging, client, OrEmpty(OwnerInfo(s)->GetUserId()));
  kelhost::TakeBulksendViewRecords();

  kelpush::PublishSpec publish;
  publish.topic = "SF";
  publish.lastMsgId = kMassMessageId;
  kelpush::PublishedMessage message;
  message.msgId = kMassMessageId;
  message.time = kelhost::NowUnix100ns();
  message.messageType = 9;
  message.peerUri = kTeamList;
  message.uuid = kMassMessageUuid;
  message.fromUri = kSecondUserUri;
  message.contentType = "text/plain";
  message.contentBuffer = "明天上午十点开会 <会议室 A>";
  publish.messages = {message};
  printf("  second user %s writes to list %s: \"%s\" (msgId %lld)\n", kSecondUserUri, kTeamList,
         message.contentBuffer.c_str(), static_cast<long long>(message.msgId));
  ok = ok && service.InjectPublish(publish);

  std::vector<kelhost::BulksendViewRecord> records;
  auto arrived = [&] {
    TakeViewRecords(&records);
    const std::vector<kelhost::MassHistoryConversation> history = kelhost::MassHistory();
    const kelhost::MassHistoryConversation* c = FindConversation(history, kTeamList);
    return FindRecord(records, 562) && c && !c->messages.empty() &&
           c->messages.back().uuid == kMassMessageUuid;
  };
  ok = ok && service.WaitFor(arrived);
  kelhost::WaitIdle();
  TakeViewRecords(&records);

  const kelhost::BulksendViewRecord* shown = FindRecord(records, 562);
  if (shown) {
    static const char* const kNames[] = {"peer", "text", "reserved", "reserved",
                                         "type", "uuid", "media id"};
    printf("  panel's view got command 562:\n");
    for (size_t i = 0; i < shown->texts.size(); ++i)
      printf("    %s: \"%s\"\n", i < 7 ? kNames[i] : "more", shown->texts[i].c_str());
  } else {
    printf("  the panel's view got no command 562\n");
  }
  ok = ok && shown && shown->texts.size() == 7 && shown->texts[0] == kTeamList &&
       shown->texts[5] == kMassMessageUuid;

  const std::vector<kelhost::MassHistoryConversation> history = kelhost::MassHistory();
  const kelhost::MassHistoryConversation* conversation = FindConversation(history, kTeamList);
  if (conversation && !conversation->messages.empty()) {
    const kelhost::MassHistoryMessage& m = conversation->messages.back();
    printf("  history of list %s: %zu receiver(s), %zu message(s); the last:\n", kTeamList,
           conversation->members.size(), conversation->messages.size());
    printf("    uuid %s, msgId %lld, direction %d, status %d, %s, time %lld\n", m.uuid.c_str(),
           static_cast<long long>(m.messageId), m.direction, m.status, m.contentType.c_str(),
           static_cast<long long>(m.time));
    printf("    content: %s\n", m.content.c_str());
    ok = ok && m.messageId == kMassMessageId && m.time == message.time;
  } else {
    printf("  the history holds no message of list %s\n", kTeamList);
    ok = false;
  }

  MassInfo list;
  MassListStore* store = biz->GetListStore();
  if (store && store->Get(kTeamList, list)) {
    printf("  list %s (\"%s\"): last message \"%s\", last time %lld ms\n", kTeamList,
           list.name.ToUTF8().c_str(), list.lastText.ToUTF8().c_str(),
           static_cast<long long>(list.lastTime));
    ok = ok && shown && list.lastText.ToUTF8() == shown->texts[1] &&
         list.lastTime == message.time / kHistoryTimeUnitsPerMillisecond;
  } else {
    printf("  the plug-in's store holds no list %s\n", kTeamList);
    ok = false;
  }

  ClearCacheAndLogOut(client, kMassMessageId);
  messaging.StopService();
  return ok;
}

}  // namespace

bool MassListsAndMassMessage(Session& s) {
  IKelMqttClient* client = MessagingClient(s);
  IKelContactInfo* owner = OwnerInfo(s);
  if (!client || !owner) {
    printf("  no messaging client or no owner's record\n");
    return false;
  }
  const std::string userId = OrEmpty(owner->GetUserId());

  // The configuration server on loopback with two lists: one written to a minute ago,
  // one five days ago. Its versions start at the clock's seconds, so that a version kept
  // in the user's folder by an earlier run is always older.
  kelstub::MassListServer server(userId);
  if (!server.IsListening()) {
    printf("  the configuration server does not listen\n");
    return false;
  }
  const int64_t nowMs = kelhost::NowUnix100ns() / 10000;
  server.SetVersion(nowMs / 1000);
  server.PutList(kTeamList, ListValue("项目组", nowMs - 60 * 1000));
  server.PutList(kOldList, ListValue("老同学", nowMs - 5 * kDayMs));
  const std::string savedServer = ConfigServer(s);
  kelhost::SetServerSetting("configServer", server.BaseUrl());
  printf("  configuration server on %s holds 2 lists, version %lld\n", server.BaseUrl().c_str(),
         static_cast<long long>(server.Version()));

  bool ok = StartBulksend(s);
  auto* ui = dynamic_cast<IBulksendUI*>(s.framework->GetUIPublisher(kPublisher));
  auto* biz = dynamic_cast<IBulksendBiz*>(s.framework->GetBizPublisher(kPublisher));
  ok = ok && ui && biz;
  // The start fetches the lists; the answer is applied on the HTTP service's thread.
  ok = ok && server.WaitForRequests(1);
  kelhost::WaitIdle();
  ok = PrintListRequests(server) && ok;

  bool found = false;
  const std::string versionPath =
      WideToUtf8(GetAccountDataPath(userId.c_str()).c_str()) + kVersionFileName;
  const std::string versionText = ReadFile(versionPath, &found);
  printf("  %s (%zu bytes):\n", kVersionFileName, versionText.size());
  PrintLines(found ? Printable(versionText) : "(no file)");
  ok = ok && found && versionText.find(std::to_string(server.Version())) != std::string::npos;

  const bool panel = ok && kelhost::ShowAppStoreContentPanel(kPublisher) != nullptr;
  printf("  panel shown: %s\n", panel ? "yes" : "no");
  ok = panel && ShowListView(ui);
  ok = ok && SecondUserWritesToList(s, client, biz);

  if (panel)
    kelhost::HideAppStoreContentPanel(kPublisher);
  kelhost::SetServerSetting("configServer", savedServer);
  kelhost::WaitIdle();
  return ok;
}

}  // namespace hostmain
