// The step in which a plug-in fetches from a loopback HTTP server through the host's
// HTTP service, with the logon header, and reports the answer from the UI thread.
#include <cstdio>
#include <string>

#include "Session.h"
#include "data/KelData.h"
#include "platform/host/control/HostControl.h"
#include "platform/loopback/LoopbackHttpServer.h"

namespace hostmain {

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

}  // namespace hostmain
