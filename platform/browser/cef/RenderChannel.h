// The link between the browser process and its render process: one stream socket, each
// message one JSON object followed by a NUL byte.
//
// Threads: Send is safe from any thread; Receive from one thread at a time. Close wakes
// a Receive that waits.
#pragma once

#include <mutex>
#include <string>

#include <json/json.h>

namespace kelcef {

class RenderChannel {
 public:
  RenderChannel() = default;
  explicit RenderChannel(int fd) : fd_(fd) {}
  ~RenderChannel();
  RenderChannel(const RenderChannel&) = delete;
  RenderChannel& operator=(const RenderChannel&) = delete;

  void Reset(int fd);
  bool IsOpen() const;
  // False when the peer is gone (the write failed).
  bool Send(const Json::Value& message);
  // Waits at most `timeoutMs` (negative: without a limit) for the next message. False
  // when none came in time, the peer closed the link or sent something that is no JSON
  // object (the link is then closed: a broken peer is not read further).
  bool Receive(Json::Value* message, int timeoutMs);
  // Shuts the link down (both ways); the fd is closed by the destructor or Reset.
  void Close();

 private:
  mutable std::mutex mutex_;  // fd_ against Close
  std::mutex sendMutex_;
  int fd_ = -1;
  std::string buffer_;
};

std::string WriteJson(const Json::Value& value);

}  // namespace kelcef
