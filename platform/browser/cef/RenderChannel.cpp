/*
 * Carries JSON objects over a socket, each ended by a NUL byte. Send writes one whole message,
 * while Receive gathers bytes in buffer_ until a NUL completes one and then parses it. sendMutex_
 * keeps the bytes of concurrent messages from mixing; mutex_ guards fd_ and is held only briefly,
 * so Close can get in during a long send or wait.
 */
#include "platform/browser/cef/RenderChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

namespace kelcef {

namespace {
// A message larger than this is no message of ours.
const size_t kMaxMessage = 64u << 20;
}  // namespace

std::string WriteJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

RenderChannel::~RenderChannel() {
  if (fd_ >= 0)
    close(fd_);
}

// Takes ownership of fd. Leftover bytes must go, or they would be joined to the new link's first
// message.
void RenderChannel::Reset(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0)
    close(fd_);
  fd_ = fd;
  buffer_.clear();
}

bool RenderChannel::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fd_ >= 0;
}

void RenderChannel::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Shutting down wakes a waiting Receive but keeps the descriptor, so IsOpen stays true until
  // Reset replaces it.
  if (fd_ >= 0)
    shutdown(fd_, SHUT_RDWR);
}

bool RenderChannel::Send(const Json::Value& message) {
  std::string text = WriteJson(message);
  text.push_back('\0');
  std::lock_guard<std::mutex> lock(sendMutex_);
  int fd;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    fd = fd_;
  }
  if (fd < 0)
    return false;
  size_t done = 0;
  while (done < text.size()) {
    // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a vanished peer into
    // an error instead of a SIGPIPE.
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A negative timeout waits without limit. On a timeout the partial message stays in buffer_ for
// the next call.
bool RenderChannel::Receive(Json::Value* message, int timeoutMs) {
  int fd;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    fd = fd_;
  }
  if (fd < 0)
    return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Looks in the buffer before the socket, since one recv can bring several messages.
    size_t end = buffer_.find('\0');
    if (end != std::string::npos) {
      std::string text = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      std::string errors;
      Json::Value parsed;
      if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors) ||
          !parsed.isObject()) {
        Close();
        return false;
      }
      *message = std::move(parsed);
      return true;
    }
    if (buffer_.size() > kMaxMessage) {
      Close();
      return false;
    }
    int wait = -1;
    if (timeoutMs >= 0) {
      // Measured anew each round, so bytes trickling in cannot stretch the total wait.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0)
        return false;
      wait = static_cast<int>(left);
    }
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return false;
    char chunk[65536];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace kelcef
