// The host program: runs the host runtime on its embedded defaults (or on a
// settings file given as its one argument), loads every plug-in library built
// beside it, runs a short session through what the plug-ins offer, and exits.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "basekit/KelRunnable.h"
#include "basekit/Logger.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/testing/HostControl.h"
#include "platform/host/tests/plugins/ITestPlugin.h"
#include "platform/testkit/LoopbackHttpServer.h"
#include "publishers/IKelLogonBiz.h"

namespace {

// Deliverables the host knows by name, with the publisher name it binds them to,
// in loading order. Libraries not built yet are skipped.
struct Known {
  const char* library;
  const char* publisher;
};
const Known kKnownLibraries[] = {
    {"libPushlane.so", ""},
    {"libDocferry.so", ""},
    {"libSidedock.so", "MainPlatform"},
    {"libRolodesk.so", "Rolodesk"},
    {"libBuddyin.so", "Buddyin"},
    {"libScalora.so", "Scalora"},
    {"libMetricbox.so", "Metricbox"},
    {"libBulksend.so", "Bulksend"},
    {"libNimbracards.so", "Nimbracards"},
    {"libAgorix.so", "Agorix"},
    {"libOrgroster.so", "Orgroster"},
    {"libOrgdesk.so", "Orgdesk"},
    {"libtestplugin_alpha.so", "TestAlpha"},
    {"libtestplugin_beta.so", "TestBeta"},
    {"libtestplugin_v1.so", ""},
};

std::string ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

class Step : public kel::KelRunnable {
 public:
  Step(const char* what, std::atomic<int>* counter) : what_(what), counter_(counter) {}
  void OnRunning() override {
    ++*counter_;
    printf("  ran on queue: %s\n", what_);
  }

 private:
  const char* what_;
  std::atomic<int>* counter_;
};

}  // namespace

int main(int argc, char** argv) {
  kelhost::HostOptions options;
  if (argc > 1)
    options.settingsFile = argv[1];
  std::string error;
  if (!kelhost::StartHost(options, &error)) {
    fprintf(stderr, "host: %s\n", error.c_str());
    return 1;
  }
  printf("host: started (data folder %s)\n", kelhost::DataRoot().c_str());

  const std::string folder = ProgramFolder();
  int loaded = 0;
  for (const Known& known : kKnownLibraries) {
    std::string path = folder + "/" + known.library;
    if (access(path.c_str(), R_OK) != 0)
      continue;
    kelhost::PluginInfo info;
    if (!kelhost::LoadPlugin(path, known.publisher, &info, &error)) {
      printf("host: %s\n", error.c_str());
      continue;
    }
    ++loaded;
    printf("host: loaded %s through %s", known.library, info.entry.c_str());
    if (info.loader) {
      printf(", UI publisher %p, biz publisher %p", static_cast<void*>(info.ui),
             static_cast<void*>(info.biz));
    }
    if (*known.publisher)
      printf(", bound as \"%s\"", known.publisher);
    printf("\n");
  }
  printf("host: %d plug-in librar%s loaded\n", loaded, loaded == 1 ? "y" : "ies");

  // Session: the framework answers lookups, both queues run work in order.
  printf("session:\n");
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
  char header[512] = {};
  auto* logon =
      dynamic_cast<IKelLogonBiz*>(framework ? framework->GetBizPublisher("logonV2") : nullptr);
  printf("  logonV2 publisher: %s, logon header %s\n", logon ? "present" : "absent",
         logon && logon->GetLogonHeader(header) ? "available" : "empty");
  printf("  component 99 (SetFramework plug-in): %s\n",
         v1 && v1->GetComponentRegistry()->FindComponent(99) ? "registered" : "not registered");
  std::atomic<int> ran{0};
  kel::queueNonWorkflowRunnable(1, new Step("1 (UI thread)", &ran), false);
  kel::queueNonWorkflowRunnable(2, new Step("2 (worker)", &ran), false);
  kelhost::WaitIdle();

  // A plug-in fetches from a loopback server through the host's HTTP service.
  {
    testkit::LoopbackHttpServer server;
    testkit::HttpScriptedAnswer answer;
    answer.body = "hello from the loopback server";
    server.Answer("/hello", answer);
    if (auto* alpha = framework ? framework->GetBizPublisher("TestAlpha") : nullptr) {
      std::string url = server.Url("/hello");
      kel::KelCommandObjectV2 fetch(kTestCommandFetch, L"fetch", &url[0]);
      alpha->ObjExecute(&fetch, nullptr);
      server.WaitForRequests(1);
      kelhost::WaitIdle();
      auto requests = server.Requests();
      printf("  HTTP GET %s: server saw %zu request(s), logon header %s\n", url.c_str(),
             requests.size(),
             !requests.empty() && requests[0].HasHeader("X-Kel-Logon") ? "present" : "absent");
    }
  }
  // A plug-in keeps a packed cache file in the owner's account folder.
  if (auto* alpha = framework ? framework->GetBizPublisher("TestAlpha") : nullptr) {
    std::wstring text = L"会话缓存 session cache ";
    for (int i = 0; i < 200; ++i)
      text += L"联系人 contact ";
    kel::KelCommandObjectV2 cache(kTestCommandCache, L"cache", &text[0]);
    alpha->ObjExecute(&cache, nullptr);
  }
  kel::Logger(1, __FUNCTION__, __FILE__, __LINE__) << "[host] session finished";
  for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
    printf("  log %d %s: %s\n", line.level, line.function.c_str(), line.text.c_str());
  }
  kelhost::StopHost();
  printf("host: stopped cleanly (%d runnables ran)\n", ran.load());
  if (ran.load() == 2)
    printf("hostmain: session ok\n");
  return ran.load() == 2 ? 0 : 1;
}
