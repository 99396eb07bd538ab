/*
 * Accepts connections on a loopback port, reads one CONNECT head from each, and then either
 * answers with a refusal or relays bytes between the client and a loopback target. An accept
 * thread gives each connection a tunnel thread of its own, and these threads share the socket list
 * and the recorded lines under one lock. Stop ends them by shutting their sockets down, which
 * makes blocked calls return, and then joins them.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <mutex>
#include <thread>

#include "platform/pushservice/PushService.h"
#include "platform/relaykit/common/Wire.h"

namespace kelpush {

// A `listenFd` of 0 or more means the proxy is running. Once tunnels run, `lock` guards
// `stopping`, `openFds` and `lines`.
struct TunnelProxy::Core {
  int listenFd = -1;
  uint16_t port = 0;
  int refuseStatus = 0;
  std::thread acceptor;
  mutable std::mutex lock;
  bool stopping = false;
  std::list<std::thread> tunnels;
  std::vector<int> openFds;  // every socket a tunnel uses, shut down at Stop
  std::vector<std::string> lines;

  void AcceptLoop();
  void Serve(int client);
  // A socket that arrives after Stop has walked the list is shut down here, or its tunnel could
  // block and Stop would wait for it forever.
  void Track(int fd) {
    std::lock_guard<std::mutex> guard(lock);
    openFds.push_back(fd);
    if (stopping)
      shutdown(fd, SHUT_RDWR);
  }
  // Removes and closes under one lock: a closed number can be reused at once, and Stop must not
  // shut down an unrelated descriptor.
  void Untrack(int fd) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = openFds.begin(); it != openFds.end(); ++it) {
      if (*it == fd) {
        openFds.erase(it);
        break;
      }
    }
    close(fd);
  }
};

void TunnelProxy::Core::AcceptLoop() {
  for (;;) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard<std::mutex> guard(lock);
    if (stopping) {
      if (fd >= 0)
        close(fd);
      return;
    }
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      return;
    }
    // Not through Track: the lock is already held and is not recursive.
    openFds.push_back(fd);
    tunnels.emplace_back(&Core::Serve, this, fd);
  }
}

void TunnelProxy::Core::Serve(int client) {
  std::string head;
  char c;
  // Reads one byte at a time, so that nothing after the blank line is taken from the tunnel's
  // data. A head that reaches 8192 bytes is parsed as it stands.
  while (head.size() < 8192 && (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n"))) {
    if (!relaykit::ReadAll(client, &c, 1)) {
      Untrack(client);
      return;
    }
    head.push_back(c);
  }
  const std::string line = head.substr(0, head.find("\r\n"));
  {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
  }
  // "CONNECT host:port HTTP/1.1", to loopback targets only.
  std::string host;
  int port = 0;
  // 8 is the length of "CONNECT ". For "CONNECT localhost:443 HTTP/1.1" the next space is at 21,
  // so the target is the 13 characters "localhost:443".
  const size_t space = line.find(' ', 8);
  if (line.rfind("CONNECT ", 0) == 0 && space != std::string::npos) {
    const std::string target = line.substr(8, space - 8);
    const size_t colon = target.rfind(':');
    if (colon != std::string::npos) {
      host = target.substr(0, colon);
      port = atoi(target.c_str() + colon + 1);
    }
  }
  const bool loopback = host == "127.0.0.1" || host == "localhost";
  int server = -1;
  if (refuseStatus == 0 && loopback) {
    std::string error;
    std::atomic<bool> cancel{false};
    server = relaykit::ConnectTcp(
        host, port,
        [this](int fd) {
          Track(fd);
          return true;
        },
        cancel, &error);
  }
  if (server < 0) {
    // 502 covers a malformed line, a target that is not loopback and a failed connection.
    const int status = refuseStatus ? refuseStatus : 502;
    const std::string answer =
        "HTTP/1.1 " + std::to_string(status) + " Refused\r\nContent-Length: 0\r\n\r\n";
    relaykit::WriteAll(client, answer.data(), answer.size());
    Untrack(client);
    return;
  }
  const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
  relaykit::WriteAll(client, ok.data(), ok.size());
  // Relay both ways until either side ends.
  pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  char buffer[16384];
  for (bool open = true; open;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (int i = 0; i < 2 && open; ++i) {
      // Hang-ups and errors also go to recv, which then ends the relay; skipping them would make
      // poll return again and again.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      const ssize_t got = recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (got <= 0 || !relaykit::WriteAll(fds[1 - i].fd, buffer, static_cast<size_t>(got)))
        open = false;
    }
  }
  shutdown(client, SHUT_RDWR);
  shutdown(server, SHUT_RDWR);
  Untrack(server);
  Untrack(client);
}

TunnelProxy::TunnelProxy() : core_(std::make_shared<Core>()) {}

TunnelProxy::~TunnelProxy() {
  Stop();
}

bool TunnelProxy::Start(int refuseStatus, std::string* error) {
  std::string ignored;
  if (core_->listenFd >= 0)
    return false;
  uint16_t port = 0;
  const int fd = relaykit::ListenLoopback(&port, error ? error : &ignored);
  if (fd < 0)
    return false;
  core_->listenFd = fd;
  core_->port = port;
  core_->refuseStatus = refuseStatus;
  core_->stopping = false;
  core_->acceptor = std::thread(&Core::AcceptLoop, core_.get());
  return true;
}

void TunnelProxy::Stop() {
  Core& core = *core_;
  if (core.listenFd < 0)
    return;
  {
    std::lock_guard<std::mutex> guard(core.lock);
    core.stopping = true;
    for (int fd : core.openFds)
      shutdown(fd, SHUT_RDWR);
  }
  // Wakes the blocked accept. The descriptor is closed only after the join, so the acceptor cannot
  // use a reused number.
  shutdown(core.listenFd, SHUT_RDWR);
  core.acceptor.join();
  close(core.listenFd);
  core.listenFd = -1;
  // Joined without the lock, which tunnels need in Untrack to finish. The list cannot grow now
  // that the acceptor has ended.
  for (auto& tunnel : core.tunnels)
    tunnel.join();
  core.tunnels.clear();
}

uint16_t TunnelProxy::Port() const {
  return core_->port;
}

std::vector<std::string> TunnelProxy::ConnectLines() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return core_->lines;
}

}  // namespace kelpush
