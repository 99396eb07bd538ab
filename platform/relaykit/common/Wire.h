// The push SDK's wire protocol with the push service, and the socket helpers
// both sides use.
//
// A connection carries frames both ways. A frame is a 9-byte header - body
// length (uint32, little-endian), frame type (uint8), transaction id (uint32,
// little-endian; 0 where none) - followed by the body. Bodies longer than
// kMaxFrameBody end the connection.
//
// Client to service: kHello (body: the serialized SessionConfiguration, first
// frame of every connection), kConnect (ConnectArgs), kSubscribe
// (SubscribeArgs), kRequest (any other request: EncodeRequest of its schema name
// and bytes), kKeepAlive (empty), kGoodbye (empty; the client closes).
// Service to client: kConnectAck (ConnectAck), kSubscribeAck (BasicResult) and
// kAnswer (the answer bytes), each with the id of the transaction it answers;
// kKeepAliveAck (empty; the answer to each kKeepAlive); kPublish (a serialized
// ServerPublish); kDisconnect (EncodeDisconnect; the service then closes).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace relaykit {

enum FrameType : uint8_t {
  kHello = 1,
  kConnect = 2,
  kConnectAck = 3,
  kSubscribe = 4,
  kSubscribeAck = 5,
  kRequest = 6,
  kAnswer = 7,
  kKeepAlive = 8,
  kPublish = 9,
  kDisconnect = 10,
  kGoodbye = 11,
  kKeepAliveAck = 12,
};

constexpr size_t kFrameHeaderSize = 9;
constexpr uint32_t kMaxFrameBody = 16u << 20;

struct Frame {
  uint8_t type = 0;
  uint32_t id = 0;
  std::string body;
};

std::string EncodeFrame(uint8_t type, uint32_t id, const std::string& body);
// Reads one whole frame. False at the end of the stream, on a read error or for a body over
// the limit.
bool ReadFrame(int fd, Frame* frame);

// Reads frames off one socket through a buffer: usually one read system call
// serves a whole frame, or several. A large body is read straight into the frame,
// which grows as its bytes arrive (never to the declared size before they came).
// Only for a socket read by nothing else.
class FrameReader {
 public:
  // `progress` (may be empty) is called on the reading thread whenever bytes came,
  // before any frame they complete is handed out, with true when the bytes read so far
  // end inside a frame.
  explicit FrameReader(int fd, std::function<void(bool partial)> progress = {})
      : fd_(fd), progress_(std::move(progress)) {}
  // As ReadFrame.
  bool Next(Frame* frame);

 private:
  // Makes at least `count` bytes available from `at_` on; false at the end or on an error.
  bool Fill(size_t count);
  // Reads the rest of a large body into `body` until it holds `length` bytes.
  bool ReadBody(std::string& body, size_t length);
  // True when the buffer ends inside a frame (after any whole frames it holds).
  bool EndsInsideAFrame() const;
  void Progress(bool partial) {
    if (progress_)
      progress_(partial);
  }

  int fd_;
  std::function<void(bool partial)> progress_;
  std::string buffer_;
  size_t at_ = 0;    // next unread byte
  size_t held_ = 0;  // bytes read into the buffer
};

// Turns off the small-write delay of a TCP socket: a frame goes out as it is written.
void SetNoDelay(int fd);

// kRequest bodies: schema name length (uint16, little-endian), name, request bytes.
std::string EncodeRequest(const std::string& schema, const std::string& bytes);
bool DecodeRequest(const std::string& body, std::string* schema, std::string* bytes);
// kDisconnect bodies: reason flag (uint8: 1 with a reason), reason length (uint16), reason,
// data bytes.
std::string EncodeDisconnect(const std::string* reason, const std::string& data);
bool DecodeDisconnect(const std::string& body,
                      bool* hasReason,
                      std::string* reason,
                      std::string* data);

// Writes all bytes (no SIGPIPE); false when the connection failed.
bool WriteAll(int fd, const void* data, size_t length);
bool ReadAll(int fd, void* data, size_t length);

// Opens a TCP connection. `adopt` is called with the socket as soon as it exists, so that
// another thread may shut it down; when it answers false the attempt stops. Also stops when
// *cancel becomes true. -1 with a reason in *error on failure.
int ConnectTcp(const std::string& host,
               int port,
               const std::function<bool(int fd)>& adopt,
               const std::atomic<bool>& cancel,
               std::string* error);
// Asks the HTTP proxy at the other end of `fd` for a tunnel to host:port (CONNECT). False
// with a reason when the proxy refuses, answers something else, or the connection ends.
bool OpenHttpTunnel(int fd, const std::string& host, int port, std::string* error);
// A listening socket on 127.0.0.1; *port 0 lets the system choose, and receives the port.
int ListenLoopback(uint16_t* port, std::string* error);

}  // namespace relaykit
