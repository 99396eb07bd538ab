// A desktop client for the local service's tests, run under the client's executable name:
//
//   ombrel_test_client ok <check constant> <uin> <mobile> <token>
//                                    the client's own local service (ClientLocalService)
//   ombrel_test_client status500     answers every request 500 with a JSON body
//   ombrel_test_client notjson       answers every request 200 with a body that is no JSON
//   ombrel_test_client endless       answers 200 with a body that never ends
//   ombrel_test_client silent        listens but never accepts a connection
//   ombrel_test_client none          listens on no port
//   ombrel_test_client               (no arguments, as "/newinstance" starts it) writes
//                                    "started" with its process id beside its executable
//                                    and ends
//
// Prints "port <n>" (0 for none) once it serves, then runs until SIGTERM or SIGINT.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/program/ClientLocalService.h"

namespace {

int WaitForEnd(const sigset_t& ending) {
  int signal = 0;
  sigwait(&ending, &signal);
  return 0;
}

// A listening socket that never accepts: connections wait in its backlog unanswered.
int SilentListener(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 1) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    std::ofstream marker(exe.parent_path() / "started");
    marker << getpid() << "\n";
    return marker ? 0 : 1;
  }

  if (mode == "ok") {
    if (argc != 6) {
      fprintf(stderr, "ombrel_test_client ok <constant> <uin> <mobile> <token>\n");
      return 2;
    }
    const hostmain::ClientIdentity identity{argv[3], argv[4], argv[5]};
    hostmain::ClientLocalService service(argv[2], [identity] { return identity; });
    if (!service.Start())
      return 1;
    printf("port %d\n", service.Port());
    fflush(stdout);
    return WaitForEnd(ending);
  }
  if (mode == "silent") {
    int port = 0;
    const int fd = SilentListener(&port);
    if (fd < 0)
      return 1;
    printf("port %d\n", port);
    fflush(stdout);
    WaitForEnd(ending);
    close(fd);
    return 0;
  }
  if (mode == "none") {
    printf("port 0\n");
    fflush(stdout);
    return WaitForEnd(ending);
  }
  if (mode != "status500" && mode != "notjson" && mode != "endless") {
    fprintf(stderr, "ombrel_test_client: unknown mode \"%s\"\n", mode.c_str());
    return 2;
  }

  httplib::Server server;
  server.Get(".*", [mode](const httplib::Request&, httplib::Response& response) {
    if (mode == "status500") {
      response.status = 500;
      response.set_content("{\"uin\":\"50000\",\"mobile\":\"13900000000\"}", "application/json");
    } else if (mode == "notjson") {
      response.set_content("<html>not json</html>", "text/html");
    } else {
      response.set_chunked_content_provider("application/json",
                                            [](size_t, httplib::DataSink& sink) {
                                              static const std::string chunk(16384, '[');
                                              return sink.write(chunk.data(), chunk.size());
                                            });
    }
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0)
    return 1;
  std::thread loop([&server] { server.listen_after_bind(); });
  printf("port %d\n", port);
  fflush(stdout);
  WaitForEnd(ending);
  // An endless answer may be under way: end without waiting for it.
  _exit(0);
}
