/*
 * Prepares the push SDK once per process and gives its tests a session, a hand-driven peer and a
 * heap measurement. Log texts pass from the SDK's hook into a locked list that tests read as a
 * copy. The fixture turns a port and a time-out into configuration bytes, a session and a started
 * logon, and closes that session before the service stops. The peer listens from construction on,
 * but can write only after it has accepted a logon. Heap peaks are counted by allocator hooks in
 * sanitizer builds and are reported as unavailable in others.
 */
#include "platform/relaykit/tests/SdkTestSupport.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/relaykit/common/Wire.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator interface (its header does not come with every compiler).
extern "C" {
size_t __sanitizer_get_current_allocated_bytes(void);
size_t __sanitizer_get_allocated_size(const volatile void* block);
int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, size_t),
                                              void (*on_free)(const volatile void*));
}
#define RELAYTEST_HEAP_COUNTS 1
#endif

namespace relaytest {

namespace {
std::mutex g_logLock;
std::vector<std::string> g_log;

// Stores the level and the text as one line, so level 2 with "x" becomes "2 x". A null text is
// replaced first, because adding a null pointer to a std::string is undefined.
void KeepLog(int level, const char* text) {
  std::lock_guard<std::mutex> guard(g_logLock);
  g_log.push_back(std::to_string(level) + " " + (text ? text : "(null)"));
}

std::string Serialized(rly_proto* message) {
  char* bytes = nullptr;
  const int length = rly_proto_serialize(message, &bytes);
  return length > 0 ? std::string(bytes, static_cast<size_t>(length)) : std::string();
}
}  // namespace

bool PrepareSdk() {
  // The local static runs this chain once, even with several threads calling. The && keeps the
  // order register, init, start and stops at the first failure; that result is kept, so a failed
  // preparation is not tried again.
  static const bool ready = rly_proto_register(KEL_RELAY_SCHEMA_FILE) == 0 &&
                            rly_init_sdk(1, KeepLog, "/tmp") == 0 && rly_start_sdk() == 0;
  return ready;
}

std::vector<std::string> SdkLogTexts() {
  std::lock_guard<std::mutex> guard(g_logLock);
  return g_log;
}

std::string SessionConfigBytes(int port, int packetTimeoutSeconds) {
  rly_proto* config = rly_proto_new("SessionConfiguration");
  rly_proto_put_string(config, "mqttHost", "127.0.0.1");
  rly_proto_put_integer(config, "mqttPort", port);
  // With a single chance, the product of time-out and chances is just the time-out: 20 seconds
  // give a limit of 20 seconds.
  rly_proto_put_integer(config, "packetRetryChance", 1);
  rly_proto_put_integer(config, "packetTimeoutSeconds", packetTimeoutSeconds);
  return Serialized(config);
}

void SessionFixture::SetUp() {
  HostFixture::SetUp();
  ASSERT_TRUE(PrepareSdk());
}

void SessionFixture::TearDown() {
  // A test that never started a logon has no session. The close comes first, and waiting for idle
  // lets the work it causes finish while the service and the host still exist.
  if (session_)
    rly_session_close(session_);
  kelhost::WaitIdle();
  service_.Stop();
  HostFixture::TearDown();
}

void SessionFixture::StartLogon(int port,
                                int packetTimeoutSeconds,
                                rly_disconnect_callback onDisconnect,
                                rly_publish_callback onPublish,
                                rly_tx_callback onLogon) {
  const std::string config = SessionConfigBytes(port, packetTimeoutSeconds);
  // The buffer only points into config, which therefore has to live until the session is made. The
  // null third member means that the configuration comes from the bytes alone.
  rly_pb_buffer buffer{config.data(), static_cast<int>(config.size()), nullptr};
  session_ = rly_session_new_withpb(&buffer);
  ASSERT_NE(session_, nullptr);
  rly_session_set_callbacks(session_, nullptr, onDisconnect, onPublish);
  rly_tx* tx =
      rly_tx_new(session_, rly_get_schema(1, "sdk_tx_new_connect", "ConnectArgs", "ConnectAck"));
  // The request and the callback are filled in before the connect call, since the answer may
  // arrive on the SDK's thread as soon as the logon starts.
  rly_proto_put_long(rly_tx_request(tx), "userId", 1001);
  rly_tx_set_callback(tx, onLogon);
  ASSERT_EQ(rly_session_connect(tx), 0);
}

RawPeer::RawPeer() {
  std::string error;
  listenFd_ = relaykit::ListenLoopback(&port_, &error);
}

RawPeer::~RawPeer() {
  if (fd_ >= 0)
    close(fd_);
  if (listenFd_ >= 0)
    close(listenFd_);
}

bool RawPeer::AcceptLogon() {
  // Waits in real time, independent of the host's manual clock. A time-out (0) and an error (-1)
  // both fail the logon.
  pollfd waiter{listenFd_, POLLIN, 0};
  if (poll(&waiter, 1, 10000) != 1)
    return false;
  fd_ = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  relaykit::Frame hello;
  relaykit::Frame connect;
  // The first frame is read and dropped whatever its type; the second must be the logon. Its id is
  // repeated in the answer.
  if (fd_ < 0 || !relaykit::ReadFrame(fd_, &hello) || !relaykit::ReadFrame(fd_, &connect) ||
      connect.type != relaykit::kConnect)
    return false;
  rly_proto* ack = rly_proto_new("ConnectAck");
  rly_proto_put_integer(ack, "code", 200);
  return Write(relaykit::EncodeFrame(relaykit::kConnectAck, connect.id, Serialized(ack)));
}

bool RawPeer::Write(const std::string& bytes) {
  return fd_ >= 0 && relaykit::WriteAll(fd_, bytes.data(), bytes.size());
}

#ifdef RELAYTEST_HEAP_COUNTS
namespace {
// While measuring, the heap's change since Start (blocks made before and freed since
// count negative) and its highest value.
std::atomic<bool> g_measuring{false};
// Signed, because freeing blocks older than Start takes it below zero: freeing 100 bytes and then
// allocating 150 gives -100, then 50, and a peak of 50.
std::atomic<int64_t> g_change{0};
std::atomic<int64_t> g_peak{0};
std::atomic<bool> g_hooked{false};

void OnMalloc(const volatile void*, size_t size) {
  if (!g_measuring.load(std::memory_order_relaxed))
    return;
  // fetch_add returns the value before the addition, so the size is added again. The loop below
  // raises the peak only while it is lower; a failed exchange reloads it, so a higher peak from
  // another thread stays.
  const int64_t now = g_change.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t seen = g_peak.load(std::memory_order_relaxed);
  while (now > seen && !g_peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}
void OnFree(const volatile void* block) {
  // The hook receives no size, so it asks the allocator for the block's size. Freeing null changes
  // nothing.
  if (g_measuring.load(std::memory_order_relaxed) && block)
    g_change.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(block)));
}
}  // namespace

size_t LiveHeapBytes() {
  return __sanitizer_get_current_allocated_bytes();
}

bool HeapPeak::Available() {
  return true;
}

void HeapPeak::Start() {
  // The hooks are installed once and stay; g_measuring decides whether they count.
  if (!g_hooked.exchange(true))
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  // Counting is off while both counters are reset, so that calls in between do not land in a
  // half-reset measurement.
  g_measuring.store(false);
  g_change.store(0);
  g_peak.store(0);
  g_measuring.store(true);
}

size_t HeapPeak::Above() {
  return static_cast<size_t>(std::max<int64_t>(0, g_peak.load()));
}
#else
size_t LiveHeapBytes() {
  return 0;
}
bool HeapPeak::Available() {
  return false;
}
void HeapPeak::Start() {}
size_t HeapPeak::Above() {
  return 0;
}
#endif

}  // namespace relaytest
