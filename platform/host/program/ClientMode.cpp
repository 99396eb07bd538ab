/*
 * Runs the host as a client process that stays up until SIGTERM or SIGINT. RunAsClient starts the
 * host, takes the check constant from its settings and gives it to a ClientLocalService together
 * with ReadIdentity. The service calls ReadIdentity on its own threads for each checked request,
 * and that reads the user's data on host queue 2. Shutdown goes the other way: the service ends
 * first, then the host.
 */
#include "ClientMode.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "ClientLocalService.h"
#include "Session.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "localservice/OmbrelAnswers.h"
#include "platform/host/control/HostControl.h"
#include "publishers/IKelLogonBiz.h"

namespace hostmain {

namespace {

// The client keeps its host files apart from the session's, in the host's data folder.
std::string ClientDataRoot() {
  // An empty variable counts as unset: with only HOME=/home/u the result is
  // /home/u/.local/share/kelhost/client, with neither it is /tmp/kelhost/client.
  const char* xdg = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  const std::string base = xdg && *xdg     ? std::string(xdg)
                           : home && *home ? std::string(home) + "/.local/share"
                                           : std::string("/tmp");
  return base + "/kelhost/client";
}

IKelConfigData* ConfigData(IKelFramework* v1) {
  IKelData* data = v1 && v1->GetDataRegistry() ? v1->GetDataRegistry()->GetData(101) : nullptr;
  return dynamic_cast<IKelConfigData*>(data);
}

// Queue 2: the user's record and token, copied for the service's thread.
ClientIdentity ReadIdentity() {
  ClientIdentity identity;
  // The lambda writes to a local by reference, so this relies on RunOnQueue returning only after
  // it has run. Whatever cannot be found leaves its field empty.
  kelhost::RunOnQueue(2, [&identity] {
    kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
    IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
    IKelData* data = v1 && v1->GetDataRegistry() ? v1->GetDataRegistry()->GetData(102) : nullptr;
    auto* people = dynamic_cast<IKelOwnerInfoFriendListData*>(data);
    if (IKelContactInfo* owner = people ? people->GetOwnerInfo() : nullptr) {
      identity.uin = OrEmpty(owner->GetUserId());
      identity.mobile = OrEmpty(owner->GetMobile());
    }
    auto* logon =
        dynamic_cast<IKelLogonBiz*>(framework ? framework->GetBizPublisher("logonV2") : nullptr);
    char token[512] = {};
    if (logon && logon->GetToken(-1, token))
      identity.token = token;
    // Wipes the stack copy; the service overwrites the returned one after filling its response.
    memset(token, 0, sizeof token);
  });
  return identity;
}

}  // namespace

bool RunsAsClient() {
  std::error_code error;
  // The link names the executable itself, so argv[0] has no say in the mode.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return !error && exe.filename() == "Ombrel.exe";
}

int RunAsClient(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // Every thread the host starts keeps the two signals blocked; this one waits for them.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  // Must precede StartHost, because new threads inherit the mask; a thread with these signals
  // unblocked could let one end the process before StopHost.
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  kelhost::HostOptions options;
  if (argc > 1)
    options.settingsFile = argv[1];
  options.dataRoot = ClientDataRoot();
  std::string error;
  if (!kelhost::StartHost(options, &error)) {
    fprintf(stderr, "Ombrel.exe: %s\n", error.c_str());
    return 1;
  }
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelConfigData* config = ConfigData(framework ? framework->GetFrameworkV1() : nullptr);
  IKelClientConfig* client = config ? config->GetClientConfig() : nullptr;
  const std::string constant = OrEmpty(client ? client->GetValue("localServiceCheck") : nullptr);
  if (!ombrel::IsCheckConstant(constant)) {
    fprintf(stderr,
            "Ombrel.exe: the client setting \"localServiceCheck\" is no text of 16 "
            "characters\n");
    kelhost::StopHost();
    return 2;
  }

  int code = 0;
  {
    // The inner block destroys the service, joining its thread, before StopHost takes away the
    // queue ReadIdentity needs.
    ClientLocalService service(constant, ReadIdentity);
    if (service.Start()) {
      printf("Ombrel.exe: client service on 127.0.0.1:%d\n", service.Port());
      int signal = 0;
      sigwait(&ending, &signal);
      service.Stop();
    } else {
      fprintf(stderr, "Ombrel.exe: the client service cannot listen on 127.0.0.1\n");
      code = 1;
    }
  }
  const bool stopped = kelhost::StopHost();
  printf("Ombrel.exe: stopped\n");
  // A failed stop gives 1 even after a clean run.
  return stopped ? code : 1;
}

}  // namespace hostmain
