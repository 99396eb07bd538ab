// Ombrelhub: the local HTTP service through which pages on this machine list the running
// desktop clients, fetch a client's access token and start the client.
//
//   Ombrelhub [settings.json]     (see OmbrelSettings.h; without a file: built-in settings)
//
// One instance runs at a time (the named mutex "OmbrelServer"); a second start ends at
// once with exit code 0. The service ends on a character read from standard input, on
// SIGTERM or on SIGINT; the end of standard input is no character, so it keeps serving.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ClientDiscovery.h"
#include "OmbrelHttpServer.h"
#include "OmbrelSettings.h"
#include "win32/WinFile.h"
#include "win32/WinProcess.h"
#include "win32/WinSock.h"
#include "win32/WinSync.h"
#include "win32/WinToolhelp.h"

namespace {

std::string ProgramFolder() {
  wchar_t path[KEL_PROCESS_PATH_MAX];
  DWORD length = KEL_PROCESS_PATH_MAX;
  if (!QueryFullProcessImageNameW(GetCurrentProcess(), 0, path, &length))
    return ".";
  const std::string text = ombrel::WideToUtf8Text(std::wstring(path, length));
  const size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

// The client executable as "ombrel.exe" beside the service resolves (the real file
// behind the link), or "Ombrel.exe" beside it when there is no such link.
std::string DefaultClientPath(const std::string& folder) {
  char resolved[PATH_MAX];
  const std::string link = folder + "/ombrel.exe";
  if (realpath(link.c_str(), resolved))
    return resolved;
  return folder + "/Ombrel.exe";
}

bool ReadSettings(int argc, char** argv, ombrel::OmbrelSettings* settings) {
  std::string error;
  if (!ombrel::ReadOmbrelSettings(ombrel::kDefaultSettings, settings, &error)) {
    fprintf(stderr, "Ombrelhub: built-in settings: %s\n", error.c_str());
    return false;
  }
  if (argc < 2)
    return true;
  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  if (!file) {
    fprintf(stderr, "Ombrelhub: cannot read the settings file %s\n", argv[1]);
    return false;
  }
  if (!ombrel::ReadOmbrelSettings(text.str(), settings, &error)) {
    fprintf(stderr, "Ombrelhub: settings file %s: %s\n", argv[1], error.c_str());
    return false;
  }
  return true;
}

// Waits for a character on standard input, SIGTERM or SIGINT (both blocked in every
// thread, taken here from `signals`).
void WaitForEnd(int signals) {
  bool inputOpen = true;
  for (;;) {
    pollfd fds[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int count = poll(fds, inputOpen ? 2 : 1, -1);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (fds[0].revents & POLLIN)
      return;
    if (inputOpen && fds[1].revents) {
      char c = 0;
      const ssize_t got = read(STDIN_FILENO, &c, 1);
      if (got == 1)
        return;
      if (got < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      inputOpen = false;  // end of input (or an input that cannot be read): keep serving
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  ombrel::OmbrelSettings settings;
  if (!ReadSettings(argc, argv, &settings))
    return 2;

  // Every thread started from here on keeps the two signals blocked.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  const int signals = signalfd(-1, &ending, SFD_CLOEXEC);
  if (signals < 0) {
    perror("Ombrelhub: signalfd");
    return 1;
  }

  HANDLE instance = CreateMutexW(nullptr, FALSE, L"OmbrelServer");
  if (!instance) {
    fprintf(stderr, "Ombrelhub: the mutex OmbrelServer cannot be made (%u)\n",
            static_cast<unsigned>(GetLastError()));
    return 1;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(instance);
    return 0;
  }
  WSADATA wsa;
  WSAStartup(0x0101, &wsa);

  const std::string folder = ProgramFolder();
  ombrel::OmbrelOptions options;
  options.checkConstant = settings.checkConstant;
  options.allowedOrigins = settings.allowedOrigins;
  options.clientPath =
      settings.clientPath.empty() ? DefaultClientPath(folder) : settings.clientPath;
  options.programFolder = folder;
  int code = 0;
  {
    ombrel::OmbrelHttpServer server(options);
    // A request that calls clients holds its thread for up to the call time-out.
    server.SetThreads(16);
    if (server.Listen("127.0.0.1", static_cast<unsigned short>(settings.port))) {
      printf("绑定%d端口成功\n", static_cast<int>(server.GetPort()));
      server.Start();
      WaitForEnd(signals);
    } else {
      printf("绑定端口失败\n");
      code = 1;
    }
  }
  WSACleanup();
  CloseHandle(instance);
  close(signals);
  return code;
}
