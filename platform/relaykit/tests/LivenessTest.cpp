// A connected session notices a dead link while idle, on the host's manual clock:
// a keep-alive left unanswered, or a frame that stops arriving half-way, ends the
// session as disconnected after packetTimeoutSeconds; answered keep-alives and
// whole frames keep it. A declared body is never reserved before its bytes came.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/host/control/HostControl.h"
#include "platform/pushservice/PushService.h"
#include "platform/relaykit/common/Wire.h"
#include "platform/relaykit/control/RelaykitControl.h"
#include "platform/relaykit/tests/SdkTestSupport.h"
#include "platform/testkit/HostFixture.h"

namespace {

constexpr int kTimeoutSeconds = 20;
constexpr uint64_t kLimitMs = kTimeoutSeconds * 1000;

struct Seen {
  std::mutex lock;
  std::condition_variable changed;
  int connected = 0;
  int publishes = 0;
  int disconnects = 0;
  int stateAtDisconnect = 0;

  template <class Condition>
  bool Wait(Condition condition) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), condition);
  }
  template <class Change>
  void Note(Change change) {
    std::lock_guard<std::mutex> guard(lock);
    change();
    changed.notify_all();
  }
};

Seen g_seen;

void OnConnected(rly_tx* tx) {
  int32_t code = 0;
  rly_proto_get_integer(rly_tx_answer(tx), "code", 0, &code);
  g_seen.Note([&] { g_seen.connected += code == 200; });
}

void OnPublish(rly_publish*) {
  g_seen.Note([] { ++g_seen.publishes; });
}

void OnDisconnect(rly_session* session, const rly_disconnect_notice*) {
  const int state = rly_session_state(session);
  g_seen.Note([&] {
    ++g_seen.disconnects;
    g_seen.stateAtDisconnect = state;
  });
}

class LivenessTest : public relaytest::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    std::lock_guard<std::mutex> guard(g_seen.lock);
    g_seen.connected = g_seen.publishes = g_seen.disconnects = g_seen.stateAtDisconnect = 0;
  }

  void StartLogon(int port) {
    SessionFixture::StartLogon(port, kTimeoutSeconds, OnDisconnect, OnPublish, OnConnected);
  }

  void WaitConnected() {
    ASSERT_TRUE(g_seen.Wait([] { return g_seen.connected == 1; }));
    ASSERT_EQ(rly_session_state(session_), RLY_STATE_CONNECTED);
  }

  int Disconnects() {
    kelhost::WaitIdle();
    std::lock_guard<std::mutex> guard(g_seen.lock);
    return g_seen.disconnects;
  }

  // The session is lost within the watchdog's period after the limit.
  void ExpectLostAfterTheLimit() {
    kelhost::AdvanceClock(kLimitMs - 1);
    EXPECT_EQ(Disconnects(), 0) << "still within the limit";
    EXPECT_EQ(rly_session_state(session_), RLY_STATE_CONNECTED);
    kelhost::AdvanceClock(kLimitMs / 4 + 1);
    ASSERT_TRUE(g_seen.Wait([] { return g_seen.disconnects == 1; }));
    std::lock_guard<std::mutex> guard(g_seen.lock);
    EXPECT_EQ(g_seen.stateAtDisconnect, RLY_STATE_DISCONNECTED);
  }
};

TEST_F(LivenessTest, AnsweredKeepAlivesKeepTheSessionAndAnUnansweredOneEndsIt) {
  std::string error;
  ASSERT_TRUE(service_.Start({}, &error)) << error;
  StartLogon(service_.Port());
  WaitConnected();
  // Answered: however long the link is quiet afterwards, the session stays.
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(rly_session_keepalive(session_), 0);
    // The clock moves on only once the SDK has read the answer, as a quiet link would.
    ASSERT_TRUE(service_.WaitFor(
        [&] { return service_.KeepAlives() == i && !kelrelay::KeepAliveAnswerPending(session_); }));
    kelhost::AdvanceClock(2 * kLimitMs);
  }
  EXPECT_EQ(Disconnects(), 0);
  EXPECT_EQ(rly_session_state(session_), RLY_STATE_CONNECTED);

  // A peer that stops answering.
  service_.AnswerKeepAlives(false);
  ASSERT_EQ(rly_session_keepalive(session_), 0);
  ASSERT_TRUE(service_.WaitFor([&] { return service_.KeepAlives() == 4; }));
  ExpectLostAfterTheLimit();
  EXPECT_NE(rly_session_keepalive(session_), 0) << "no longer connected";
}

// A peer that declares a body of 16 MiB and sends 64 bytes of it, right after a whole
// publish: the publish arrives, the session is lost once the rest stays away for the
// limit, and the reader never took room for the declared size.
TEST_F(LivenessTest, AFrameThatStopsHalfWayEndsTheSessionWithoutReservingItsBody) {
  relaytest::RawPeer peer;
  StartLogon(peer.Port());
  ASSERT_TRUE(peer.AcceptLogon());
  WaitConnected();
  std::string header = relaykit::EncodeFrame(relaykit::kPublish, 0, std::string());
  const uint32_t declared = relaykit::kMaxFrameBody;
  for (int i = 0; i < 4; ++i)
    header[static_cast<size_t>(i)] = static_cast<char>((declared >> (8 * i)) & 0xff);
  const std::string whole =
      relaykit::EncodeFrame(relaykit::kPublish, 0, std::string("\x20\x01", 2));
  relaytest::HeapPeak::Start();
  ASSERT_TRUE(peer.Write(whole + header + std::string(64, 'x')));
  ASSERT_TRUE(g_seen.Wait([] { return g_seen.publishes == 1; }));
  // The clock moves on only once the reader holds the half frame (it may read the bytes
  // after the publish went out).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!kelrelay::PartialFramePending(session_) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(kelrelay::PartialFramePending(session_));
  ExpectLostAfterTheLimit();
  if (relaytest::HeapPeak::Available()) {
    EXPECT_LT(relaytest::HeapPeak::Above(), size_t{1} << 20)
        << "the declared " << declared << " bytes were reserved";
  }
}

// Frames that keep coming whole never count as a stall, however the clock moves.
TEST_F(LivenessTest, WholeFramesNeverCountAsAStall) {
  relaytest::RawPeer peer;
  StartLogon(peer.Port());
  ASSERT_TRUE(peer.AcceptLogon());
  WaitConnected();
  const std::string whole =
      relaykit::EncodeFrame(relaykit::kPublish, 0, std::string("\x20\x01", 2));
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(peer.Write(whole));
    ASSERT_TRUE(g_seen.Wait([&] { return g_seen.publishes == i; }));
    kelhost::AdvanceClock(2 * kLimitMs);
  }
  EXPECT_EQ(Disconnects(), 0);
  EXPECT_EQ(rly_session_state(session_), RLY_STATE_CONNECTED);
}

}  // namespace
