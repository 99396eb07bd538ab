// Shared by the push SDK's tests: the schema file is registered and the SDK
// prepared once per process, and every log line the SDK writes is kept; a raw
// peer that plays the push service byte by byte; the process's live heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pushservice/PushService.h"
#include "platform/testkit/HostFixture.h"
#include "relaykit/Relaykit.h"

namespace relaytest {

// Registers the build's schema file and prepares the SDK (once); true when it is ready.
bool PrepareSdk();
// Every log text the SDK wrote so far.
std::vector<std::string> SdkLogTexts();

// A serialized "SessionConfiguration" for 127.0.0.1:port with the given packet time-out.
std::string SessionConfigBytes(int port, int packetTimeoutSeconds);

// The host on a manual clock, the SDK prepared, an embedded push service (started by
// the test when it wants one) and the test's session, closed at the end.
class SessionFixture : public kelhost::HostFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Makes session_ for 127.0.0.1:port with the disconnect and publish callbacks and
  // starts its logon, answered through `onLogon`.
  void StartLogon(int port,
                  int packetTimeoutSeconds,
                  rly_disconnect_callback onDisconnect,
                  rly_publish_callback onPublish,
                  rly_tx_callback onLogon);

  kelpush::PushService service_;
  rly_session* session_ = nullptr;
};

// A push service that the test drives by hand on 127.0.0.1: it takes one connection,
// answers its logon with code 200, and then writes whatever the test gives it.
class RawPeer {
 public:
  RawPeer();
  ~RawPeer();
  uint16_t Port() const { return port_; }
  // Accepts the SDK's connection and answers its logon; false after 10 s without one.
  bool AcceptLogon();
  bool Write(const std::string& bytes);

 private:
  int listenFd_ = -1;
  int fd_ = -1;
  uint16_t port_ = 0;
};

// The bytes allocated and not yet freed by the whole process, as the sanitizer's
// allocator counts them (freed blocks waiting in its quarantine do not count); 0
// when the build has no sanitizer.
size_t LiveHeapBytes();
// Measures the highest live heap from Start on (sanitizer builds only).
class HeapPeak {
 public:
  static bool Available();
  // Starts a measurement; the peak is counted from the live heap now.
  static void Start();
  // The highest live heap since Start, above the heap at Start.
  static size_t Above();
};

}  // namespace relaytest
