// The local service Ombrelhub on a free loopback port with the desktop client (this
// program as "Ombrel.exe") running beside it: a page of the allowed origin, in headless
// Chromium under a host name the browser maps to 127.0.0.1, lists the users and fetches a
// token (printed masked) through the callbacks of the service's JSONP answers, a page of
// another origin is refused, and the service stops on SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <json/json.h>

#include "ServicePage.h"
#include "Session.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "localservice/OmbrelAnswers.h"
#include "platform/browser/chromium/ChromiumProcess.h"
#include "platform/host/control/HostControl.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/PageRequest.h"

namespace hostmain {

namespace {

constexpr char kPageHost[] = "portal.ombrel.example";

std::string ClientCheckConstant(Session& s) {
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelData* data = v1 && v1->GetDataRegistry() ? v1->GetDataRegistry()->GetData(101) : nullptr;
  auto* config = dynamic_cast<IKelConfigData*>(data);
  IKelClientConfig* client = config ? config->GetClientConfig() : nullptr;
  return OrEmpty(client ? client->GetValue("localServiceCheck") : nullptr);
}

// The JSON a page's callback was called with, from its report "<callback> <JSON>".
Json::Value CallbackJson(const std::string& report, const std::string& callback) {
  Json::Value value;
  Json::Reader reader;
  if (report.compare(0, callback.size() + 1, callback + " ") != 0 ||
      !reader.parse(report.substr(callback.size() + 1), value))
    return Json::Value();
  return value;
}

// What the page reported, for printing: "<callback> ran with <JSON>", or why not.
std::string ReportText(const std::string& report) {
  if (report.empty())
    return "no report";
  if (report.compare(0, 6, "error ") == 0)
    return "the script of " + report.substr(6) + " failed (error event), no callback ran";
  const size_t blank = report.find(' ');
  return report.substr(0, blank) + " ran with " +
         (blank == std::string::npos ? std::string() : report.substr(blank + 1));
}

// The body with the token's text masked.
std::string MaskToken(std::string body, const std::string& token) {
  if (token.empty())
    return body;
  const size_t at = body.find("\"" + token + "\"");
  if (at != std::string::npos)
    body.replace(at + 1, token.size(), "********");
  return body;
}

// The body on one line: its line feeds written as "\n".
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text)
    line += c == '\n' ? std::string("\\n") : std::string(1, c);
  return line;
}

}  // namespace

bool LocalServiceOfOmbrelhub(Session& s) {
  const std::string constant = ClientCheckConstant(s);
  const std::string settings = kelhost::DataRoot() + "/ombrelhub.json";
  // The deployment's page, served on loopback under its own host name.
  kelstub::LoopbackHttpServer pages;
  kelstub::HttpScriptedAnswer portal;
  portal.body = ServicePage::Html();
  portal.contentType = "text/html; charset=utf-8";
  pages.Answer("/portal.html", portal);
  const std::string pageOrigin =
      std::string("http://") + kPageHost + ":" + std::to_string(pages.Port());
  {
    Json::Value root(Json::objectValue);
    root["port"] = 0;
    root["checkConstant"] = constant;
    root["allowedOrigins"].append(pageOrigin);
    // The check constant is the deployment's: only this user reads the file.
    const int fd = open(settings.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string text = Json::writeString(Json::StreamWriterBuilder(), root);
    const bool written = fd >= 0 && fchmod(fd, 0600) == 0 &&
                         write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
      close(fd);
    if (!written) {
      printf("  cannot write the service's settings %s\n", settings.c_str());
      return false;
    }
  }

  kelhost::ChildProcess client;
  if (!client.Start({s.folder + "/Ombrel.exe"})) {
    printf("  the client Ombrel.exe does not start\n");
    return false;
  }
  const std::string clientLine = client.ReadLine(30000);
  printf("  client: %s\n", clientLine.c_str());

  kelhost::ChildProcess hub;
  if (!hub.Start({s.folder + "/Ombrelhub", settings})) {
    printf("  Ombrelhub does not start\n");
    return false;
  }
  const std::string bound = hub.ReadLine(30000);
  const std::string boundPrefix = "绑定";
  const int port = bound.compare(0, boundPrefix.size(), boundPrefix) == 0
                       ? atoi(bound.c_str() + boundPrefix.size())
                       : 0;
  printf("  Ombrelhub: %s\n", bound.c_str());
  if (port <= 0)
    return false;

  kelchromium::ChromiumProcess browser;
  kelchromium::ChromiumOptions browserOptions;
  browserOptions.extraArgs.push_back(ServicePage::ResolverSwitch({kPageHost}));
  std::string error;
  ServicePage page(browser);
  bool ok = browser.Start(browserOptions, &error) && page.Open(pageOrigin + "/portal.html", &error);
  if (!ok)
    printf("  the page does not open in Chromium: %s\n", error.c_str());

  const std::string service = "http://127.0.0.1:" + std::to_string(port);
  const std::string v = "20481";
  const std::string listTarget = "/getUinList?v=" + v +
                                 "&check=" + ombrel::Md5Hex(ombrel::UinListCheckText(v, constant)) +
                                 "&callback=showUsers";
  const std::string listed = ok ? page.LoadScript(service + listTarget, "showUsers") : "";
  printf("  page %s in Chromium lists the users with a <script>: %s\n", pageOrigin.c_str(),
         OneLine(ReportText(listed)).c_str());
  const Json::Value users = CallbackJson(listed, "showUsers");
  const std::string pkv = users["pkv"].asString();
  const std::string uin =
      users["uinList"].isArray() && users["uinList"].size() == 1 && users["uinList"][0].isObject()
          ? users["uinList"][0]["uin"].asString()
          : std::string();
  ok = ok && users["statusCode"].asString() == "200" && !uin.empty();

  const std::string tokenTarget =
      "/getAccessToken?v=" + v + "&uin=" + uin +
      "&check=" + ombrel::Md5Hex(ombrel::AccessTokenCheckText(v, pkv, constant, uin)) +
      "&callback=useToken";
  const std::string fetched = ok ? page.LoadScript(service + tokenTarget, "useToken") : "";
  const Json::Value answered = CallbackJson(fetched, "useToken");
  const std::string tokenText = answered["token"].isString() ? answered["token"].asString() : "";
  printf("  the page fetches the token of %s: %s\n", uin.c_str(),
         OneLine(ReportText(MaskToken(fetched, tokenText))).c_str());
  ok = ok && answered["statusCode"].asString() == "200" && !tokenText.empty();

  const kelhost::PageAnswer other =
      kelhost::PageGet(port, listTarget, {"Origin: https://elsewhere.example"});
  printf("  page https://elsewhere.example is refused: %ld %s, body of %zu bytes\n", other.status,
         other.reason.c_str(), other.body.size());
  ok = ok && other.status == 403 && other.body.empty();

  hub.Signal(SIGTERM);
  const int hubExit = hub.WaitExit(10000);
  printf("  Ombrelhub stops on SIGTERM: exit %d\n", hubExit);
  client.Signal(SIGTERM);
  const int clientExit = client.WaitExit(10000);
  printf("  the client stops on SIGTERM: exit %d\n", clientExit);
  return ok && hubExit == 0 && clientExit == 0;
}

}  // namespace hostmain
