// The step in which the workbench page runs in a real (headless) Chromium: a loopback
// server serves a workbench fixture page, the user activates the "工作台" entry, the
// page loads with the user's token, asks the page bridge for the user's profile, the
// server time and the enterprise groups, asks the page for a client feature by ajax,
// and reports what it shows to the server. Tokens are printed masked.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// OpenSSL (under the loopback server) names a type UI, the kernel a namespace: the
// OpenSSL one is renamed for this file, which never uses it.
#define UI kel_openssl_UI
#include "platform/loopback/LoopbackHttpServer.h"
#undef UI

#include "Session.h"
#include "data/KelData.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "platform/browser/webhost/control/WebhostControl.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"
#include "uikernel/UIApplication.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "webpage/workbench/public/IOrgdeskUI.h"
#include "widgetry/ListCtrl.h"

namespace hostmain {

namespace {

// The fixture page: four questions, then what it shows goes to "/wb/shown" (once all
// are answered, or after five seconds with what came).
const char kWorkbenchPage[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>工作台</title></head>
<body><h1>工作台</h1><div id="shown">waiting</div>
<script>
var wb = {got: {}, sent: false};
wb.report = function () {
  if (wb.sent) return;
  wb.sent = true;
  var g = wb.got, lines = [];
  if (!('user' in g)) lines.push('user: no answer');
  else try {
    var u = JSON.parse(g.user);
    lines.push('user: ' + u.nickname + ' (' + u.phonenumber + ', id ' + u.userid + ')');
  } catch (e) { lines.push('user: ' + g.user); }
  lines.push('server clock offset: ' + ('time' in g ? g.time + ' ms' : 'no answer'));
  var names = [];
  if ('groups' in g) {
    try { JSON.parse(g.groups || '[]').forEach(function (x) { names.push(x.name); }); }
    catch (e) { names.push(g.groups); }
  }
  lines.push('enterprise groups: ' +
             ('groups' in g ? (names.length ? names.join(', ') : '(none)') : 'no answer'));
  var a = g.ajax;
  lines.push(a ? 'feature ' + (a.json && a.json.foundation) + ': status ' + a.status +
                 ', canUse ' + (a.json && a.json.canUse)
               : 'feature multiAV: no answer');
  var text = lines.join('\n');
  document.getElementById('shown').textContent = text;
  var x = new XMLHttpRequest();
  x.open('POST', '/wb/shown');
  x.send(text);
};
wb.done = function () {
  var g = wb.got;
  if ('user' in g && 'time' in g && 'groups' in g && 'ajax' in g) wb.report();
};
// What has not been answered within five seconds is shown as missing.
setTimeout(wb.report, 5000);
wb.answer = function (key) {
  return function (text) { wb.got[key] = text; wb.done(); };
};
wb.onUser = wb.answer('user');
wb.onTime = wb.answer('time');
wb.onGroups = wb.answer('groups');
var ask = function (action, script) {
  TM.request(JSON.stringify({action: action, script: script, data: {}}));
};
ask('win_getCurrentUserInfo', 'wb.onUser');
ask('win_getServerTime', 'wb.onTime');
ask('win_getEnterpriseGroupList', 'wb.onGroups');
TM.ajax('Orgdesk', 'isEnableMultiAV', '', '', function (status, txt, json) {
  wb.got.ajax = {status: status, json: json};
  wb.done();
});
</script></body></html>
)html";

// `query` with the value of its "token" parameter masked.
std::string MaskToken(const std::string& query) {
  std::string out;
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos)
      end = query.size();
    std::string part = query.substr(at, end - at);
    if (part.compare(0, 6, "token=") == 0)
      part = part.size() > 6 ? "token=***" : "token=";
    out += (out.empty() ? "" : "&") + part;
    at = end + 1;
  }
  return out;
}

// The value of a query parameter; empty when absent.
std::string Parameter(const std::string& query, const std::string& name) {
  const std::string key = name + "=";
  size_t at = 0;
  while (at < query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos)
      end = query.size();
    if (query.compare(at, key.size(), key) == 0)
      return query.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  return std::string();
}

// Waits (real time, bounded) until the server saw a request of `path`; its index, or -1.
int WaitForPath(kelstub::LoopbackHttpServer& server,
                const std::string& path,
                std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const std::vector<kelstub::HttpRecordedRequest> requests = server.Requests();
    for (size_t i = 0; i < requests.size(); ++i) {
      if (requests[i].path == path)
        return static_cast<int>(i);
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return -1;
    server.WaitForRequests(requests.size() + 1, std::chrono::milliseconds(200));
  }
}

// The user's click on the side-bar entry of `key` (in the bar or the More list).
bool ClickEntry(kel::IMainPlatformUI* platform, const wchar_t* key) {
  kel::IMainLeftSidePluginManager* sideBar = platform->GetLeftSidePluginManager();
  UI::IListItemBase* item = nullptr;
  kelhost::RunOnQueue(1, [&] {
    kel::IMainLeftSidePlugin* entry = sideBar ? sideBar->FindPluginByKey(key) : nullptr;
    item = entry ? sideBar->GetListItem(entry) : nullptr;
  });
  return item && kelui::SelectByUser(item->GetIListCtrlBase(), item);
}

// The organisation group of the host's settings whose portrait the user has cached.
constexpr char kPortraitGroup[] = "20001";

// Makes sure the user's data folder holds a cached portrait of group `groupId`, as the
// host's portrait cache writes it (four header bytes, then the image): the bridge lists
// only groups with a portrait. A portrait already there is kept as it is, and the file
// stays, as a cached portrait does. False when there is none and none could be written.
bool CacheGroupPortrait(const std::string& userId, const std::string& groupId) {
  const std::wstring account = GetAccountDataPath(userId.c_str());
  if (account.empty())
    return false;
  const std::filesystem::path folder =
      std::filesystem::path(WideToUtf8(account.c_str())) / "Portraits";
  const std::filesystem::path file = folder / (groupId + ".dat");
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec))
    return true;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path temp = folder / (groupId + ".dat.hostmain");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << std::string(4, '\0') << "\x89PNG\r\n\x1a\n";
    if (!out.good())
      return false;
  }
  std::filesystem::rename(temp, file, ec);
  return !ec;
}

}  // namespace

bool WorkbenchPageInChromium(Session& s) {
  auto* platform = dynamic_cast<kel::IMainPlatformUI*>(s.framework->GetUIPublisher("MainPlatform"));
  auto* orgdesk = dynamic_cast<IOrgdeskUI*>(s.framework->GetUIPublisher("Orgdesk"));
  if (!platform || !orgdesk || !kelhost::IsHostUiRunning()) {
    printf(
        "  the platform (\"MainPlatform\"), the workbench (\"Orgdesk\") or the host's main "
        "window is missing\n");
    return false;
  }
  kelstub::LoopbackHttpServer server;
  kelstub::HttpScriptedAnswer page;
  page.contentType = "text/html; charset=utf-8";
  page.body = kWorkbenchPage;
  server.Answer("GET", "/wb/index.html", page);
  server.Answer("POST", "/wb/shown", kelstub::HttpScriptedAnswer());
  const std::string workbench = server.Url("/wb/index.html");
  kelhost::SetServerSetting("workbenchUrl", workbench);
  if (!kelweb::UseChromiumEngine(true)) {
    printf("  the Chromium engine cannot be chosen\n");
    return false;
  }
  printf("  workbench page served at %s\n", workbench.c_str());
  IKelContactInfo* owner = OwnerInfo(s);
  const bool portrait = owner && CacheGroupPortrait(OrEmpty(owner->GetUserId()), kPortraitGroup);
  printf("  cached portrait of group %s: %s\n", kPortraitGroup, portrait ? "yes" : "none");

  // The host registers the browser control class, starts the platform, then the plug-in.
  const kel::MainPlatformUIInfo info = kelhost::HostMainPlatformInfo();
  kelhost::RunOnQueue(1, [&] {
    RegisterUIObject(GetUIApplication());
    platform->Initialize(&info);
    orgdesk->Initialize();
  });
  const bool clicked = ClickEntry(platform, L"Orgdesk");
  printf("  click on the \"工作台\" entry: %s\n", clicked ? "done" : "no such entry");

  const int load = clicked ? WaitForPath(server, "/wb/index.html", std::chrono::seconds(20)) : -1;
  const int shown = load >= 0 ? WaitForPath(server, "/wb/shown", std::chrono::seconds(20)) : -1;
  const std::vector<kelstub::HttpRecordedRequest> requests = server.Requests();
  bool token = false;
  bool tick = false;
  printf("  the server saw:\n");
  for (const kelstub::HttpRecordedRequest& r : requests) {
    if (r.path.compare(0, 4, "/wb/") != 0)
      continue;
    printf("    %s %s%s%s\n", r.method.c_str(), r.path.c_str(), r.query.empty() ? "" : "?",
           MaskToken(r.query).c_str());
    if (r.path == "/wb/index.html") {
      token = token || !Parameter(r.query, "token").empty();
      tick = tick || !Parameter(r.query, "t").empty();
    }
  }
  std::string text;
  if (shown >= 0)
    text = requests[shown].body;
  printf("  the page shows:\n");
  PrintLines(text);
  if (shown < 0)
    printf("    (nothing within the time allowed)\n");

  kelhost::RunOnQueue(1, [&] { platform->UnInitialize(); });
  kelhost::WaitIdle();
  const bool ended = kelweb::UseChromiumEngine(false);
  printf("  the browser ended with the page: %s\n", ended ? "yes" : "no");
  // The organisation group with a portrait is listed; the others are left out.
  const bool answered = !text.empty() && text.find("no answer") == std::string::npos &&
                        text.find("enterprise groups: 研发部\n") != std::string::npos &&
                        text.find("status 200, canUse true") != std::string::npos;
  return clicked && token && tick && answered && ended;
}

}  // namespace hostmain
