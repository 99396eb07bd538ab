// pushservice: runs the push service stand-in on 127.0.0.1 until SIGTERM or
// SIGINT (or, with --stdin or --publish-stdin, until its standard input closes).
//   pushservice [--port N] [--schema FILE] [--stdin | --publish-stdin]
// Prints "pushservice: listening on 127.0.0.1:<port>" once it accepts connections.
// With --publish-stdin, standard input carries server publishes for the newest live
// connection, each as a line with its length in decimal followed by that many bytes
// (a benchmark drives the service from another process this way).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/pushservice/PushService.h"

int main(int argc, char** argv) {
  kelpush::PushService::Options options;
  bool watchStdin = false;
  bool publishStdin = false;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--stdin")) {
      watchStdin = true;
    } else if (!strcmp(argv[i], "--publish-stdin")) {
      publishStdin = true;
    } else if (!strcmp(argv[i], "--port") && i + 1 < argc) {
      const long port = strtol(argv[++i], nullptr, 10);
      if (port < 0 || port > 65535) {
        fprintf(stderr, "pushservice: bad port\n");
        return 2;
      }
      options.port = static_cast<uint16_t>(port);
    } else if (!strcmp(argv[i], "--schema") && i + 1 < argc) {
      options.schemaFile = argv[++i];
    } else {
      fprintf(stderr,
              "usage: pushservice [--port N] [--schema FILE] [--stdin | --publish-stdin]\n");
      return 2;
    }
  }
  // Stop on SIGTERM/SIGINT as on the end of standard input.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  kelpush::PushService service;
  std::string error;
  if (!service.Start(options, &error)) {
    fprintf(stderr, "pushservice: %s\n", error.c_str());
    return 1;
  }
  printf("pushservice: listening on 127.0.0.1:%u\n", static_cast<unsigned>(service.Port()));
  fflush(stdout);

  if (publishStdin) {
    std::thread([&service] {
      std::vector<char> bytes;
      for (;;) {
        unsigned long length = 0;
        if (scanf("%lu", &length) != 1 || getchar() != '\n' || length > (64ul << 20))
          break;
        bytes.resize(length);
        if (fread(bytes.data(), 1, length, stdin) != length)
          break;
        if (!service.InjectPublish(std::string(bytes.data(), length)))
          fprintf(stderr, "pushservice: no live connection for a publish\n");
      }
      kill(getpid(), SIGTERM);
    }).detach();
  } else if (watchStdin) {
    std::thread([] {
      char c;
      while (read(0, &c, 1) > 0) {
      }
      kill(getpid(), SIGTERM);
    }).detach();
  }
  int signal = 0;
  sigwait(&stopSignals, &signal);
  service.Stop();
  printf("pushservice: stopped\n");
  return 0;
}
