/*
 * Carries length-prefixed frames over a blocking stream socket and opens the sockets they travel
 * on. ReadFrame takes exactly one frame off the descriptor, while FrameReader reads ahead into a
 * buffer and hands frames out from there. Because of that read-ahead, other reads from a
 * descriptor can miss bytes once a FrameReader has begun on it. The request and disconnect codecs
 * work on frame bodies alone and do no I/O. ConnectTcp yields a connected descriptor, on which
 * OpenHttpTunnel has to run before the first frame if a proxy is used; ListenLoopback makes the
 * accepting socket.
 */
#include "platform/relaykit/common/Wire.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/host/runtime/MessageLoop.h"

namespace relaykit {

namespace {

// Least significant byte first, whatever the host's order: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint32_t GetU32(const unsigned char* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

void PutU16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

uint16_t GetU16(const std::string& in, size_t at) {
  // The unsigned char casts keep a byte such as 0x80 from being sign-extended over the other half.
  // The caller makes sure that at + 1 is inside the string.
  return static_cast<uint16_t>(static_cast<unsigned char>(in[at]) |
                               static_cast<unsigned char>(in[at + 1]) << 8);
}

}  // namespace

std::string EncodeFrame(uint8_t type, uint32_t id, const std::string& body) {
  std::string out;
  out.reserve(kFrameHeaderSize + body.size());
  // The length counts the body alone. Type 1, id 7 and the body "hi" give 02 00 00 00, 01, 07 00
  // 00 00, then the two letters.
  PutU32(out, static_cast<uint32_t>(body.size()));
  out.push_back(static_cast<char>(type));
  PutU32(out, id);
  out += body;
  return out;
}

bool ReadFrame(int fd, Frame* frame) {
  unsigned char header[kFrameHeaderSize];
  if (!ReadAll(fd, header, sizeof header))
    return false;
  const uint32_t length = GetU32(header);
  // Tested before the resize, so that a broken length cannot ask for up to 4 GiB. The header is
  // already consumed by then, so the stream cannot be read on after a false.
  if (length > kMaxFrameBody)
    return false;
  frame->type = header[4];
  frame->id = GetU32(header + 5);
  frame->body.resize(length);
  return length == 0 || ReadAll(fd, &frame->body[0], length);
}

namespace {
// How long a reader asks for more bytes without blocking before it sleeps in the read.
constexpr int kWatchUs = 100;
// The buffer's size; a body larger than this is read into its frame.
constexpr size_t kChunk = 64 * 1024;
}  // namespace

bool FrameReader::Fill(size_t count) {
  // at_ is the first unread byte and held_ the end of the received ones.
  if (held_ - at_ >= count)
    return true;
  // Move what is left to the front, then read as much as arrives, at least `count`.
  if (at_ > 0) {
    std::memmove(&buffer_[0], &buffer_[at_], held_ - at_);
    held_ -= at_;
    at_ = 0;
  }
  // A body of exactly kChunk bytes needs its header as well, so count can reach 65545 and the
  // buffer then outgrows kChunk.
  if (buffer_.size() < std::max(count, kChunk))
    buffer_.resize(std::max(count, kChunk));
  // The peer usually answers within microseconds: ask without blocking for a short
  // while before the thread sleeps in the read, which saves the sleep and the wake-up.
  // Each empty ask yields the core first, so on one or two cores the peer (or any other
  // thread that has work) runs instead of waiting for this one.
  // On one core the peer needs this core: the reader sleeps in the read at once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kWatchUs);
  bool watching = kelhost::WatchingForWorkPays();
  while (held_ < count) {
    const ssize_t got =
        recv(fd_, &buffer_[held_], buffer_.size() - held_, watching ? MSG_DONTWAIT : 0);
    if (got < 0 && watching && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Once the time is up the flag drops and the next recv blocks. An EAGAIN after that is not
      // retried but ends in false.
      watching = std::chrono::steady_clock::now() < until;
      std::this_thread::yield();  // a thread waiting for this core runs first
      continue;
    }
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    held_ += static_cast<size_t>(got);
    if (progress_)
      progress_(EndsInsideAFrame());
  }
  return true;
}

bool FrameReader::EndsInsideAFrame() const {
  size_t at = at_;
  // Steps over whole frames from at_ on. With two frames of 14 bytes and 2 bytes of a third held,
  // `at` stops at 28 of 30 and the answer is true.
  while (held_ - at >= kFrameHeaderSize) {
    const size_t length = GetU32(reinterpret_cast<const unsigned char*>(&buffer_[at]));
    if (held_ - at - kFrameHeaderSize < length)
      return true;
    at += kFrameHeaderSize + length;
  }
  return at < held_;
}

bool FrameReader::ReadBody(std::string& body, size_t length) {
  size_t done = body.size();
  while (done < length) {
    // The body grows as bytes arrive, not to the announced length at once. With 1000 of 300000
    // bytes in hand it grows to 66536, then 133072, 266144 and at last 300000.
    if (done == body.size())  // room for what may come next, at most the rest
      body.resize(std::min(length, std::max(done * 2, done + kChunk)));
    const ssize_t got = recv(fd_, &body[done], body.size() - done, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    done += static_cast<size_t>(got);
    Progress(done < length);
  }
  body.resize(length);
  return true;
}

bool FrameReader::Next(Frame* frame) {
  if (!Fill(kFrameHeaderSize))
    return false;
  const auto* header = reinterpret_cast<const unsigned char*>(&buffer_[at_]);
  const uint32_t length = GetU32(header);
  if (length > kMaxFrameBody)
    return false;
  // Type and id are copied out now, because the Fill below may move or reallocate the buffer and
  // leave `header` stale. at_ is read afresh after it for the same reason.
  frame->type = header[4];
  frame->id = GetU32(header + 5);
  if (length > kChunk) {
    // A large body: what the buffer holds of it, then the rest read into the frame.
    const size_t first = std::min<size_t>(held_ - at_ - kFrameHeaderSize, length);
    frame->body.assign(buffer_, at_ + kFrameHeaderSize, first);
    at_ += kFrameHeaderSize + first;
    if (at_ == held_)
      at_ = held_ = 0;
    Progress(first < length);
    return ReadBody(frame->body, length);
  }
  if (!Fill(kFrameHeaderSize + length))
    return false;
  frame->body.assign(buffer_, at_ + kFrameHeaderSize, length);
  at_ += kFrameHeaderSize + length;
  if (at_ == held_)
    at_ = held_ = 0;
  return true;
}

void SetNoDelay(int fd) {
  int yes = 1;
  // Turns off Nagle's algorithm, so a small frame is not held back until earlier data is
  // acknowledged.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

std::string EncodeRequest(const std::string& schema, const std::string& bytes) {
  std::string out;
  // The length has to fit 16 bits, so a longer name is cut to 65535 bytes.
  const size_t nameLength = std::min<size_t>(schema.size(), 0xffff);
  PutU16(out, static_cast<uint16_t>(nameLength));
  out.append(schema, 0, nameLength);
  out += bytes;
  return out;
}

bool DecodeRequest(const std::string& body, std::string* schema, std::string* bytes) {
  // Both size tests come before the outputs are written, so a false leaves them unchanged. Two
  // zero bytes are a valid body: an empty name and no bytes.
  if (body.size() < 2)
    return false;
  const size_t nameLength = GetU16(body, 0);
  if (body.size() < 2 + nameLength)
    return false;
  *schema = body.substr(2, nameLength);
  *bytes = body.substr(2 + nameLength);
  return true;
}

std::string EncodeDisconnect(const std::string* reason, const std::string& data) {
  std::string out;
  // The flag tells a null reason from an empty one, as both have length 0. The reason "bye" with
  // the data "x" gives 01, 03 00, "bye", "x".
  out.push_back(reason ? 1 : 0);
  const size_t reasonLength = reason ? std::min<size_t>(reason->size(), 0xffff) : 0;
  PutU16(out, static_cast<uint16_t>(reasonLength));
  if (reason)
    out.append(*reason, 0, reasonLength);
  out += data;
  return out;
}

bool DecodeDisconnect(const std::string& body,
                      bool* hasReason,
                      std::string* reason,
                      std::string* data) {
  if (body.size() < 3)
    return false;
  const size_t reasonLength = GetU16(body, 1);
  if (body.size() < 3 + reasonLength)
    return false;
  *hasReason = body[0] != 0;
  *reason = body.substr(3, reasonLength);
  *data = body.substr(3 + reasonLength);
  return true;
}

bool WriteAll(int fd, const void* data, size_t length) {
  const char* at = static_cast<const char*>(data);
  while (length > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE. send
    // may take only a part, so after a false some of the data may be out already.
    const ssize_t sent = send(fd, at, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent <= 0)
      return false;
    at += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t length) {
  char* at = static_cast<char*>(data);
  while (length > 0) {
    const ssize_t got = recv(fd, at, length, 0);
    if (got < 0 && errno == EINTR)
      continue;
    // 0 means that the peer closed while bytes were still due, which counts as a failure like an
    // error does.
    if (got <= 0)
      return false;
    at += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

int ConnectTcp(const std::string& host,
               int port,
               const std::function<bool(int fd)>& adopt,
               const std::atomic<bool>& cancel,
               std::string* error) {
  if (host.empty() || port <= 0 || port > 65535) {
    *error = "no host or port";
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    *error = "cannot resolve the host";
    return -1;
  }
  *error = "connection refused";
  int result = -1;
  // Takes the addresses in the resolver's order until one connects. *error is set beforehand and
  // stays set on success, so callers go by the result.
  for (addrinfo* address = found; address && result < 0; address = address->ai_next) {
    const int fd =
        socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0)
      continue;
    // cancel is read after adopt returns, so one raised during that call still stops the attempt
    // before it connects.
    if (!adopt(fd) || cancel.load()) {
      close(fd);
      *error = "cancelled";
      break;
    }
    // Connect without blocking, so that a cancel is seen while the attempt is on its way.
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(fd, address->ai_addr, address->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      for (;;) {
        pollfd waiter{fd, POLLOUT, 0};
        // The 50 ms limit bounds how long a cancel goes unnoticed; a timeout or EINTR polls again.
        rc = poll(&waiter, 1, 50);
        if (cancel.load()) {
          rc = -1;
          *error = "cancelled";
          break;
        }
        if (rc > 0) {
          // A failed attempt makes the socket writable too, so only SO_ERROR tells how it ended.
          int soError = 0;
          socklen_t size = sizeof soError;
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &size);
          rc = soError == 0 ? 0 : -1;
          break;
        }
        if (rc < 0 && errno != EINTR)
          break;
      }
    }
    if (rc == 0) {
      // Blocking mode has to come back: ReadAll and WriteAll take EAGAIN as a failure.
      fcntl(fd, F_SETFL, flags);
      SetNoDelay(fd);
      result = fd;
    } else {
      close(fd);
    }
  }
  freeaddrinfo(found);
  return result;
}

bool OpenHttpTunnel(int fd, const std::string& host, int port, std::string* error) {
  const std::string target = host + ":" + std::to_string(port);
  const std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
  if (!WriteAll(fd, request.data(), request.size())) {
    *error = "the proxy closed the connection";
    return false;
  }
  // The answer head, read byte by byte so that nothing of the tunnel is consumed.
  std::string head;
  while (head.size() < 8192 && (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n"))) {
    char c;
    if (!ReadAll(fd, &c, 1)) {
      *error = "the proxy closed the connection";
      return false;
    }
    head.push_back(c);
  }
  // "HTTP/1.x 2xx ..."
  if (head.size() < 12 || head.compare(0, 7, "HTTP/1.") != 0 || head[8] != ' ' || head[9] != '2') {
    const size_t lineEnd = head.find("\r\n");
    // Without a line end, find gives npos and the minimum keeps 64 characters.
    std::string status = head.substr(0, std::min<size_t>(lineEnd, 64));
    for (char& c : status) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
        c = '?';
    }
    *error = "the proxy refused the tunnel: " + status;
    return false;
  }
  return true;
}

int ListenLoopback(uint16_t* port, std::string* error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + strerror(errno);
    return -1;
  }
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, which getsockname then reports through *port.
  address.sin_port = htons(*port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
    *error = std::string("bind/listen: ") + strerror(errno);
    // Closed only after the error text is made, since close may change errno.
    close(fd);
    return -1;
  }
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace relaykit
