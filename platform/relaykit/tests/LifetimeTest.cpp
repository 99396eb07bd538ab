// Lifetimes of the push SDK's handles: what a callback receives ends with the
// callback unless held, a transaction with its answer, a message made on a host
// thread with that thread's piece of work. So the process's live heap stays flat
// however much traffic passes, and one large publish costs a bounded peak and
// leaves nothing behind.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/control/HostControl.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/pushservice/PushService.h"
#include "platform/relaykit/common/Wire.h"
#include "platform/relaykit/tests/SdkTestSupport.h"
#include "platform/testkit/HostFixture.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kScale = 10;  // ThreadSanitizer runs ten times fewer
#else
constexpr int kScale = 1;
#endif

// What the callbacks of the test's sessions counted and read.
struct Traffic {
  std::mutex lock;
  std::condition_variable changed;
  int64_t received = 0;       // messages read out of publishes
  int64_t answered = 0;       // transactions answered
  int64_t answeredOk = 0;     // ... with code 200
  int64_t bodyBytes = 0;      // content bytes read
  rly_proto* held = nullptr;  // a publish message a view would keep

  void Add(int64_t messages, int64_t bytes) {
    std::lock_guard<std::mutex> guard(lock);
    received += messages;
    bodyBytes += bytes;
    changed.notify_all();
  }
  template <class Condition>
  bool Wait(Condition condition) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(60), condition);
  }
};

Traffic g_traffic;
std::atomic<bool> g_holdNext{false};

// Reads every message of a publish the way the messaging client does: by field, with
// a message of its own made from the raw bytes on the SDK's thread.
void OnPublish(rly_publish* publish) {
  rly_proto* message = rly_publish_message(publish);
  int count = 0;
  rly_proto_get_size(message, "messages", &count);
  int64_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    rly_proto* element = rly_proto_get_proto(message, "messages", i);
    int64_t msgId = 0;
    rly_proto_get_long(element, "msgId", 0, &msgId);
    int length = 0;
    rly_proto_get_bytes(rly_proto_get_proto(element, "content", 0), "contentBuffer", 0, &length);
    bytes += length;
  }
  // Now and then a message of its own from the raw bytes, made on the SDK's thread.
  static std::atomic<int> publishes{0};
  int rawLength = 0;
  const char* raw = rly_publish_bytes(publish, &rawLength);
  if (raw && rawLength < (1 << 20) && publishes++ % 8 == 0 &&
      !rly_proto_deserialize("ServerPublish", raw, rawLength))
    bytes = -1;
  if (g_holdNext.exchange(false)) {
    rly_proto_hold(message);
    std::lock_guard<std::mutex> guard(g_traffic.lock);
    g_traffic.held = message;
  }
  g_traffic.Add(count, bytes);
}

void OnAnswer(rly_tx* tx) {
  int32_t code = 0;
  rly_proto_get_integer(rly_tx_answer(tx), "code", 0, &code);
  std::lock_guard<std::mutex> guard(g_traffic.lock);
  ++g_traffic.answered;
  g_traffic.answeredOk += code == 200;
  g_traffic.changed.notify_all();
}

void OnConnected(rly_tx* tx) {
  OnAnswer(tx);
}

std::string BuildPublish(int count, size_t bodyBytes);
std::string PublishBytes(int count, size_t bodyBytes);

class LifetimeTest : public relaytest::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    std::lock_guard<std::mutex> guard(g_traffic.lock);
    g_traffic.received = g_traffic.answered = g_traffic.answeredOk = g_traffic.bodyBytes = 0;
    g_traffic.held = nullptr;
  }

  void Connect(int port) { StartLogon(port, 30, nullptr, OnPublish, OnConnected); }

  void WaitConnected() {
    ASSERT_TRUE(g_traffic.Wait([] { return g_traffic.answered == 1; }));
    ASSERT_EQ(rly_session_state(session_), RLY_STATE_CONNECTED);
    std::lock_guard<std::mutex> guard(g_traffic.lock);
    g_traffic.answered = g_traffic.answeredOk = 0;
  }

  // Sends `count` publishes, a hundred at a time without waiting between them.
  void Send(int count) {
    for (int done = 0; done < count; done += 100)
      SendBatch(std::min(100, count - done));
    service_.ClearRecords();
  }

  void SendBatch(int count) {
    rly_schema* schema =
        rly_get_schema(3, "sdk_tx_new_send_message", "ClientPublishMessage", "ClientPublishAck");
    int64_t before = 0;
    {
      std::lock_guard<std::mutex> guard(g_traffic.lock);
      before = g_traffic.answered;
    }
    for (int i = 0; i < count; ++i) {
      rly_tx* tx = rly_tx_new(session_, schema);
      rly_proto* request = rly_tx_request(tx);
      rly_proto_put_string(request, "topic", "peer");
      rly_proto_put_integer(request, "messageType", 1);
      rly_proto* content = rly_proto_put_proto(request, "content");
      rly_proto_put_string(content, "uuid", "6c1f7a52-0d0e-4c59-b7b4-2f2b0c8f4f11");
      rly_proto_put_string(content, "contentBuffer", "a message of ordinary length");
      rly_tx_set_callback(tx, OnAnswer);
      ASSERT_EQ(rly_tx_begin(tx), 0);
    }
    ASSERT_TRUE(g_traffic.Wait([&] { return g_traffic.answered == before + count; }));
  }

  // Injects `publishes` copies of `bytes` and waits until their messages were read.
  void Receive(const std::string& bytes, int publishes, int perPublish) {
    int64_t before = 0;
    {
      std::lock_guard<std::mutex> guard(g_traffic.lock);
      before = g_traffic.received;
    }
    for (int i = 0; i < publishes; ++i)
      ASSERT_TRUE(service_.InjectPublish(bytes));
    ASSERT_TRUE(g_traffic.Wait(
        [&] { return g_traffic.received == before + int64_t{publishes} * perPublish; }));
  }
};

// A "ServerPublish" of `count` chat messages, each with a content of `bodyBytes` bytes,
// built on queue 2 (its message ends with that work).
std::string PublishBytes(int count, size_t bodyBytes) {
  std::string out;
  kelhost::RunOnQueue(2, [&] { out = BuildPublish(count, bodyBytes); });
  return out;
}

std::string BuildPublish(int count, size_t bodyBytes) {
  rly_proto* publish = rly_proto_new("ServerPublish");
  rly_proto_put_string(publish, "topic", "SF");
  rly_proto_put_long(publish, "lastMsgId", 5000 + count);
  const std::string body(bodyBytes, 'x');
  for (int i = 0; i < count; ++i) {
    rly_proto* message = rly_proto_put_proto(publish, "messages");
    rly_proto_put_long(message, "msgId", 5000 + i);
    rly_proto_put_integer(message, "messageType", 1);
    rly_proto_put_string(message, "peerUri", "tel:+8613800000001");
    rly_proto* content = rly_proto_put_proto(message, "content");
    rly_proto_put_string(content, "uuid", "0f4e2b0c-9a44-4d2c-9d55-3c1b1d4c2a10");
    rly_proto_put_string(content, "fromUri", "uid:1002;tel=+8613800000001");
    rly_proto_put_string(content, "contentType", "text/plain");
    rly_proto_put_bytes(content, "contentBuffer", body.data(), static_cast<int>(body.size()));
  }
  char* bytes = nullptr;
  const int length = rly_proto_serialize(publish, &bytes);
  return std::string(bytes, static_cast<size_t>(length));
}

TEST_F(LifetimeTest, LiveHeapStaysFlatOverAMillionReceivedMessagesAndManySends) {
  if (relaytest::LiveHeapBytes() == 0)
    GTEST_SKIP() << "the live heap is counted in sanitizer builds";
  std::string error;
  ASSERT_TRUE(service_.Start({}, &error)) << error;
  Connect(service_.Port());
  WaitConnected();
  constexpr int kPerPublish = 100;
  const std::string publish = PublishBytes(kPerPublish, 120);
  const int publishes = 10000 / kScale;  // 1 000 000 messages
  const int sends = 100000 / kScale;
  constexpr int kRounds = 10;

  // A warm-up round fills the pools and caches; every later round must leave the heap
  // where the warm-up left it.
  Receive(publish, publishes / kRounds, kPerPublish);
  Send(sends / kRounds);
  kelhost::WaitIdle();
  const size_t warm = relaytest::LiveHeapBytes();
  for (int round = 1; round < kRounds; ++round) {
    Receive(publish, publishes / kRounds, kPerPublish);
    Send(sends / kRounds);
  }
  kelhost::WaitIdle();
  const size_t after = relaytest::LiveHeapBytes();
  {
    std::lock_guard<std::mutex> guard(g_traffic.lock);
    EXPECT_EQ(g_traffic.received, int64_t{publishes} * kPerPublish);
    EXPECT_EQ(g_traffic.answeredOk, sends);
  }
  EXPECT_LT(after, warm + warm / 50 + (256u << 10))
      << "live heap after warm-up " << warm << " bytes, at the end " << after;
  std::printf("live heap after the warm-up round %zu bytes, after %d messages and %d sends %zu\n",
              warm, publishes * kPerPublish, sends, after);
}

TEST_F(LifetimeTest, AHeldPublishMessageOutlivesItsCallbackAndEndsAtItsLastUnhold) {
  std::string error;
  ASSERT_TRUE(service_.Start({}, &error)) << error;
  Connect(service_.Port());
  WaitConnected();
  const std::string publish = PublishBytes(3, 40);
  g_holdNext.store(true);
  Receive(publish, 1, 3);
  kelhost::WaitIdle();
  rly_proto* held = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_traffic.lock);
    held = g_traffic.held;
  }
  ASSERT_NE(held, nullptr);
  // Read after its callback returned, through the hold; a nested handle holds the whole.
  rly_proto* second = rly_proto_get_proto(held, "messages", 1);
  rly_proto_hold(second);
  rly_proto_unhold(held);
  int64_t msgId = 0;
  EXPECT_TRUE(rly_proto_get_long(second, "msgId", 0, &msgId));
  EXPECT_EQ(msgId, 5001);
  EXPECT_STREQ(rly_proto_get_string(held, "topic", 0), "SF");
  const size_t before = relaytest::LiveHeapBytes();
  rly_proto_unhold(second);
  if (before > 0) {
    EXPECT_LT(relaytest::LiveHeapBytes(), before) << "the last unhold frees the message";
  }
}

TEST_F(LifetimeTest, MessagesMadeOnAHostQueueEndWithTheItemThatMadeThem) {
  if (relaytest::LiveHeapBytes() == 0)
    GTEST_SKIP() << "the live heap is counted in sanitizer builds";
  const std::string publish = PublishBytes(20, 60);
  auto parseMany = [&publish](int items) {
    for (int i = 0; i < items; ++i) {
      kelhost::HostQueueLoop(2)->Post(kelhost::Task{
          [&publish] {
            rly_proto* message = rly_proto_deserialize("ServerPublish", publish.data(),
                                                       static_cast<int>(publish.size()));
            rly_proto* made = rly_proto_new("ServerPublish");
            rly_proto_put_string(made, "topic", rly_proto_get_string(message, "topic", 0));
          },
          nullptr});
    }
    kelhost::WaitIdle();
  };
  parseMany(200);
  const size_t warm = relaytest::LiveHeapBytes();
  parseMany(5000 / kScale);
  EXPECT_LT(relaytest::LiveHeapBytes(), warm + (128u << 10));
  // Inside one item they all live until it returns.
  bool allReadable = true;
  kelhost::RunOnQueue(2, [&] {
    std::vector<rly_proto*> made;
    for (int i = 0; i < 50; ++i)
      made.push_back(
          rly_proto_deserialize("ServerPublish", publish.data(), static_cast<int>(publish.size())));
    for (rly_proto* message : made)
      allReadable = allReadable && rly_proto_get_string(message, "topic", 0) != nullptr;
  });
  EXPECT_TRUE(allReadable);
}

// One publish of 15 MiB through a peer that writes it whole: the SDK's peak stays within
// three times the publish, and once the callback returned nothing of it is left.
TEST_F(LifetimeTest, ALargePublishCostsABoundedPeakAndLeavesNothing) {
  if (!relaytest::HeapPeak::Available())
    GTEST_SKIP() << "the heap's peak is measured in sanitizer builds";
  relaytest::RawPeer peer;
  Connect(peer.Port());
  ASSERT_TRUE(peer.AcceptLogon());
  WaitConnected();
  constexpr size_t kBody = 15u << 20;
  std::string frame = relaykit::EncodeFrame(relaykit::kPublish, 0, PublishBytes(1, kBody));
  const size_t publishSize = frame.size() - relaykit::kFrameHeaderSize;
  kelhost::WaitIdle();
  const size_t before = relaytest::LiveHeapBytes();
  relaytest::HeapPeak::Start();
  ASSERT_TRUE(peer.Write(frame));
  ASSERT_TRUE(g_traffic.Wait([] { return g_traffic.received == 1; }));
  kelhost::WaitIdle();
  const size_t peak = relaytest::HeapPeak::Above();
  const size_t after = relaytest::LiveHeapBytes();
  {
    std::lock_guard<std::mutex> guard(g_traffic.lock);
    EXPECT_EQ(g_traffic.bodyBytes, static_cast<int64_t>(kBody));
  }
  EXPECT_LE(peak, 3 * publishSize) << "peak " << peak << " bytes for a publish of " << publishSize;
  EXPECT_LT(after, before + (1u << 20)) << "kept " << (after - before) << " bytes";
  std::printf("a publish of %zu bytes: peak %zu bytes above the heap before it, %lld kept\n",
              publishSize, peak, static_cast<long long>(after) - static_cast<long long>(before));
}

}  // namespace
