// Sessions of the push SDK against the embedded push service: logon,
// subscription, keep-alive, close, server publishes and disconnect notices,
// exactly one answer per transaction whatever goes wrong, time-outs on the
// host's manual clock, and sessions through an HTTP CONNECT proxy.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pushservice/PushService.h"
#include "platform/relaykit/tests/SdkTestSupport.h"
#include "platform/testkit/HostFixture.h"

namespace {

// Comes to 90000 ms. It has to match the 30 seconds and 3 chances that NewSession puts into the
// configuration, because the time-out tests step the clock to exactly this limit.
constexpr uint32_t kTimeoutMs = 30 * 3 * 1000;  // packetTimeoutSeconds x packetRetryChance

// What the SDK's callbacks saw, for every session and transaction. The answer and
// publish messages are held (rly_proto_hold) until the next Reset, so a test reads
// them after their callbacks returned.
struct Answered {
  // Serves only as a key for comparing. The transaction is freed by its answer, so it must not be
  // used through this pointer afterwards.
  rly_tx* tx;
  int code;
  // Tells an answer that carries code 0 from one without a code, since code is 0 in both cases.
  bool hasCode;
  std::string reason;
  rly_proto* answer;
  rly_session* session;  // rly_tx_session in the callback
};

struct Disconnected {
  rly_session* session;
  // The text is stored as "" when the notice gave a null reason, so this flag keeps the two apart.
  bool hasReason;
  std::string reason;
  std::string data;
  // Read inside the callback, to show that the session has already changed its state when the
  // callback runs.
  int stateAtCall;
};

struct Published {
  rly_session* session;
  // Null when the bytes that came are no valid "ServerPublish"; the bytes field then still holds
  // what arrived.
  rly_proto* message;
  std::string bytes;
};

// The lists are written on the SDK's thread and read by the test, so one lock guards them all.
// Change and WaitFor take that lock themselves; AnswerCount and AnswerOf do not and need a caller
// that holds it. The mutex is not recursive, so a condition or change passed in must not lock it
// again.
class Events {
 public:
  // Gives back exactly one hold for each recorded answer and publish, matching the one that its
  // callback took. The lists are cleared right after, so nothing is released twice.
  void Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    for (const Answered& a : answers_)
      rly_proto_unhold(a.answer);
    for (const Published& p : publishes_)
      rly_proto_unhold(p.message);
    answers_.clear();
    disconnects_.clear();
    publishes_.clear();
    states_.clear();
    threads_.clear();
  }
  template <typename F>
  void Change(F&& f) {
    std::lock_guard<std::mutex> guard(lock_);
    // Remembers which threads ran callbacks; the first test uses this to show that there is just
    // one.
    threads_.insert(std::this_thread::get_id());
    f();
    changed_.notify_all();
  }
  // Waits up to 10 seconds of real time, whatever the host's manual clock says, and returns false
  // if the condition still does not hold. The condition runs with the lock held, so it can read
  // the lists directly.
  bool WaitFor(const std::function<bool()>& condition) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(10), condition);
  }
  std::vector<Answered> answers_;
  std::vector<Disconnected> disconnects_;
  std::vector<Published> publishes_;
  std::vector<std::pair<rly_session*, int>> states_;
  std::set<std::thread::id> threads_;
  std::mutex lock_;
  std::condition_variable changed_;

  int AnswerCount(rly_tx* tx) {
    int count = 0;
    for (const Answered& a : answers_)
      count += a.tx == tx;
    return count;
  }
  // The pointer leads into answers_ and is good only while the lock is held, because a further
  // answer may move the elements. The fixture's function of the same name returns a copy instead.
  const Answered* AnswerOf(rly_tx* tx) {
    for (const Answered& a : answers_) {
      if (a.tx == tx)
        return &a;
    }
    return nullptr;
  }
};

// Global because the SDK's callbacks are plain functions that receive no pointer to the test.
Events g_events;

// Reads everything it needs before it takes the lock. The answer is held first, as it would
// otherwise not outlast the callback; if it is null, the record keeps hasCode false and code 0.
void OnAnswer(rly_tx* tx) {
  rly_proto* answer = rly_tx_answer(tx);
  Answered a{tx, 0, false, std::string(), answer, rly_tx_session(tx)};
  rly_proto_hold(answer);
  if (answer) {
    int32_t code = 0;
    a.hasCode = rly_proto_get_integer(answer, "code", 0, &code) != 0;
    a.code = code;
    if (const char* reason = rly_proto_get_string(answer, "reason", 0))
      a.reason = reason;
  }
  g_events.Change([&] { g_events.answers_.push_back(a); });
}

void OnState(rly_session* session) {
  const int state = rly_session_state(session);
  g_events.Change([&] { g_events.states_.emplace_back(session, state); });
}

void OnDisconnect(rly_session* session, const rly_disconnect_notice* notice) {
  // Reason and data are copied here, since the notice is only borrowed for the call. The data is
  // taken by its length and may contain zero bytes; null data becomes an empty string.
  Disconnected d{session, notice->reason != nullptr, notice->reason ? notice->reason : "",
                 notice->data ? std::string(static_cast<const char*>(notice->data),
                                            static_cast<size_t>(notice->length))
                              : std::string(),
                 rly_session_state(session)};
  g_events.Change([&] { g_events.disconnects_.push_back(d); });
}

void OnPublish(rly_publish* publish) {
  int length = 0;
  // The raw bytes are recorded next to the parsed message, so that a publish that does not parse
  // can still be compared with what was sent.
  const char* bytes = rly_publish_bytes(publish, &length);
  Published p{rly_publish_session(publish), rly_publish_message(publish),
              bytes ? std::string(bytes, static_cast<size_t>(length)) : std::string()};
  rly_proto_hold(p.message);
  g_events.Change([&] { g_events.publishes_.push_back(p); });
}

// SetUp and TearDown can be run several times on one object, which the table of failure cases uses
// to give each case a new service and empty event lists.
class SessionTest : public kelhost::HostFixture {
 public:  // the failure cases' steps drive the fixture
  void SetUp() override {
    HostFixture::SetUp();
    ASSERT_TRUE(relaytest::PrepareSdk());
    g_events.Reset();
    std::string error;
    ASSERT_TRUE(service_.Start({}, &error)) << error;
  }

  void TearDown() override {
    // Sessions that a test has already closed are closed again here, so rly_session_close has to
    // accept a repeated call. The wait afterwards lets the callbacks caused by closing finish
    // before the service and the proxy stop.
    for (rly_session* session : sessions_)
      rly_session_close(session);
    kelhost::WaitIdle();
    service_.Stop();
    proxy_.Stop();
    HostFixture::TearDown();
  }

  struct Proxy {
    const char* type;
    int port;
  };

  // Returns null when the SDK refuses the configuration, and keeps only real sessions for TearDown
  // to close. Callbacks are attached before the session is handed out, so even the first change of
  // state during a logon is recorded.
  rly_session* NewSession(int port, const Proxy* proxy = nullptr) {
    rly_proto* config = rly_proto_new("SessionConfiguration");
    rly_proto_put_string(config, "mqttHost", "127.0.0.1");
    rly_proto_put_integer(config, "mqttPort", port);
    // The first test compares these values with what the service received. The chances and the
    // time-out also determine kTimeoutMs, so all three places have to change together.
    rly_proto_put_integer(config, "keepAliveSeconds", 300);
    rly_proto_put_integer(config, "autoKeepAlive", 0);
    rly_proto_put_integer(config, "packetRetryChance", 3);
    rly_proto_put_integer(config, "packetTimeoutSeconds", 30);
    if (proxy) {
      // The nested message belongs to the configuration, so fields put into it count as part of
      // it. This must happen before the serialization below, or the proxy would be missing from
      // the bytes.
      rly_proto* info = rly_proto_put_proto(config, "proxyInfo");
      rly_proto_put_string(info, "type", proxy->type);
      rly_proto_put_string(info, "host", "127.0.0.1");
      rly_proto_put_integer(info, "port", proxy->port);
    }
    char* bytes = nullptr;
    const int length = rly_proto_serialize(config, &bytes);
    // Here the buffer offers the bytes and the message together; other tests pass only one of
    // them.
    rly_pb_buffer buffer{bytes, length, config};
    rly_session* session = rly_session_new_withpb(&buffer);
    if (session) {
      rly_session_set_callbacks(session, OnState, OnDisconnect, OnPublish);
      sessions_.push_back(session);
    }
    return session;
  }

  // Starts a logon and returns at once; the result comes through OnAnswer. Request and callback
  // are complete before the connect call, because the answer may run on the SDK's thread before
  // this function returns. The caller should use the returned pointer only to look up the answer.
  rly_tx* StartConnect(rly_session* session, const char* token = "tok-1") {
    rly_tx* tx =
        rly_tx_new(session, rly_get_schema(1, "sdk_tx_new_connect", "ConnectArgs", "ConnectAck"));
    EXPECT_NE(tx, nullptr);
    // Larger than 32 bits can hold, so a cut user id would be noticed when the service's copy is
    // compared.
    rly_proto_put_long(rly_tx_request(tx), "userId", 12345678901234LL);
    rly_proto_put_string(rly_tx_request(tx), "epid", "pc-1");
    rly_proto_put_string(rly_tx_request(tx), "token", token);
    rly_tx_set_callback(tx, OnAnswer);
    EXPECT_EQ(rly_session_connect(tx), 0);
    return tx;
  }

  rly_tx* StartSubscribe(rly_session* session) {
    rly_tx* tx = rly_tx_new(
        session, rly_get_schema(2, "sdk_tx_new_subscribe", "SubscribeArgs", "BasicResult"));
    // The two puts append to a repeated field, so the service sees both topics in this order.
    rly_proto_put_string(rly_tx_request(tx), "topics", "SF?types=1");
    rly_proto_put_string(rly_tx_request(tx), "topics", "RT?types=1");
    rly_tx_set_callback(tx, OnAnswer);
    EXPECT_EQ(rly_session_subscribe(tx), 0);
    return tx;
  }

  rly_tx* StartPublish(rly_session* session) {
    rly_tx* tx = rly_tx_new(session, rly_get_schema(3, "sdk_tx_new_send_message",
                                                    "ClientPublishMessage", "ClientPublishAck"));
    rly_proto_put_string(rly_tx_request(tx), "topic", "peer");
    rly_proto_put_integer(rly_tx_request(tx), "messageType", 1);
    rly_tx_set_callback(tx, OnAnswer);
    // A publish is begun with the general call. Logons and subscriptions have their own start
    // functions, and a subscription is refused here.
    EXPECT_EQ(rly_tx_begin(tx), 0);
    return tx;
  }

  bool WaitAnswered(rly_tx* tx) {
    return g_events.WaitFor([&] { return g_events.AnswerCount(tx) > 0; });
  }

  // A session logged on with answer 200.
  rly_session* Connected() {
    // Takes the next answer from the service's logon script, so a test that scripts a failing
    // logon must not expect this helper to connect. The checks are not fatal: the session is
    // returned even if the logon failed.
    rly_session* session = NewSession(service_.Port());
    rly_tx* tx = StartConnect(session);
    EXPECT_TRUE(WaitAnswered(tx));
    EXPECT_EQ(rly_session_state(session), RLY_STATE_CONNECTED);
    return session;
  }

  // After every clock and loop is settled, each transaction has exactly one answer.
  void ExpectAnsweredOnce(const std::vector<rly_tx*>& txs) {
    // Moves the clock by 180000 ms, twice the limit, so the time-out of any transaction started
    // earlier has passed. One that had been answered already but was still being timed would get
    // its second answer now and fail the count.
    kelhost::AdvanceClock(2 * kTimeoutMs);
    kelhost::WaitIdle();
    std::lock_guard<std::mutex> guard(g_events.lock_);
    for (rly_tx* tx : txs)
      EXPECT_EQ(g_events.AnswerCount(tx), 1);
  }

  // Returns a copy made under the lock, so the result stays usable while callbacks go on. Without
  // an answer the copy has a null tx, which tests use to check that nothing has come yet.
  Answered AnswerOf(rly_tx* tx) {
    std::lock_guard<std::mutex> guard(g_events.lock_);
    const Answered* a = g_events.AnswerOf(tx);
    return a ? *a : Answered{nullptr, 0, false, "(no answer)", nullptr, nullptr};
  }

  kelpush::PushService service_;
  kelpush::TunnelProxy proxy_;
  std::vector<rly_session*> sessions_;
};

TEST_F(SessionTest, LogsOnSubscribesKeepsAliveAndCloses) {
  rly_session* session = NewSession(service_.Port());
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(rly_session_state(session), RLY_STATE_NEW);
  rly_tx* connect = StartConnect(session);
  ASSERT_TRUE(WaitAnswered(connect));
  Answered answer = AnswerOf(connect);
  EXPECT_EQ(answer.code, 200);
  // The answer can still be read here, long after its callback returned, because OnAnswer took a
  // hold on it.
  EXPECT_STREQ(rly_proto_get_string(AnswerOf(connect).answer, "sessionId", 0), "session-1");
  EXPECT_EQ(rly_session_state(session), RLY_STATE_CONNECTED);
  EXPECT_EQ(AnswerOf(connect).session, session);

  // The service saw the configuration and the logon as they were sent.
  ASSERT_EQ(service_.Configurations().size(), 1u);
  const kelpush::SessionConfig config = service_.Configurations()[0];
  EXPECT_EQ(config.mqttHost, "127.0.0.1");
  EXPECT_EQ(config.mqttPort, service_.Port());
  EXPECT_EQ(config.keepAliveSeconds, 300);
  EXPECT_EQ(config.autoKeepAlive, 0);
  EXPECT_EQ(config.packetRetryChance, 3);
  EXPECT_EQ(config.packetTimeoutSeconds, 30);
  EXPECT_FALSE(config.hasProxy);
  ASSERT_EQ(service_.ConnectRequests().size(), 1u);
  EXPECT_EQ(service_.ConnectRequests()[0].userId, 12345678901234LL);
  EXPECT_EQ(service_.ConnectRequests()[0].epid, "pc-1");
  EXPECT_EQ(service_.ConnectRequests()[0].token, "tok-1");

  rly_tx* subscribe = StartSubscribe(session);
  ASSERT_TRUE(WaitAnswered(subscribe));
  EXPECT_EQ(AnswerOf(subscribe).code, 200);
  ASSERT_EQ(service_.Subscriptions().size(), 1u);
  EXPECT_EQ(service_.Subscriptions()[0].topics,
            (std::vector<std::string>{"SF?types=1", "RT?types=1"}));

  rly_tx* publish = StartPublish(session);
  ASSERT_TRUE(WaitAnswered(publish));
  int64_t msgId = 0;
  int64_t msgTime = 0;
  EXPECT_TRUE(rly_proto_get_long(AnswerOf(publish).answer, "msgId", 0, &msgId));
  EXPECT_TRUE(rly_proto_get_long(AnswerOf(publish).answer, "msgTime", 0, &msgTime));
  // An exact comparison works because the manual clock stands still between the service's answer
  // and this line.
  EXPECT_EQ(msgTime, kelhost::NowUnix100ns()) << "the service's clock is the host clock";
  ASSERT_EQ(service_.Requests("ClientPublishMessage").size(), 1u);
  EXPECT_NE(service_.Requests("ClientPublishMessage")[0].text.find("topic: \"peer\""),
            std::string::npos);

  EXPECT_EQ(rly_session_keepalive(session), 0);
  EXPECT_EQ(rly_session_keepalive(session), 0);
  EXPECT_TRUE(service_.WaitFor([&] { return service_.KeepAlives() == 2; }));

  // The state is closed as soon as the call returns and keep-alives are refused from then on. The
  // goodbye reaches the service later, so the test has to wait for it.
  rly_session_close(session);
  EXPECT_EQ(rly_session_state(session), RLY_STATE_CLOSED);
  EXPECT_NE(rly_session_keepalive(session), 0);
  EXPECT_TRUE(service_.WaitFor([&] { return service_.Goodbyes() == 1; }));
  // Lets the last callbacks finish before the lists are compared as a whole.
  kelhost::WaitIdle();
  std::lock_guard<std::mutex> guard(g_events.lock_);
  // Connecting, connected, closed; all callbacks on one SDK thread, neither the test's nor a
  // host queue's.
  std::vector<int> states;
  // Keeps the order in which the callbacks came, so the comparison checks the sequence as well as
  // the states.
  for (auto& entry : g_events.states_)
    states.push_back(entry.second);
  EXPECT_EQ(states,
            (std::vector<int>{RLY_STATE_CONNECTING, RLY_STATE_CONNECTED, RLY_STATE_CLOSED}));
  // Every callback passes through Change, so a single id means that answers and state changes all
  // ran on the same thread.
  ASSERT_EQ(g_events.threads_.size(), 1u);
  const std::thread::id sdkThread = *g_events.threads_.begin();
  EXPECT_NE(sdkThread, std::this_thread::get_id());
  EXPECT_NE(sdkThread, kelhost::QueueThreadId(1));
  EXPECT_NE(sdkThread, kelhost::QueueThreadId(2));
}

TEST_F(SessionTest, RefusedLogonIsAnsweredWithTheServicesCode) {
  kelpush::Answer refused;
  refused.code = 401;
  refused.withReason = true;
  refused.reason = "bad token";
  // Scripted answers are used up in order, one per logon; once the list is empty the service
  // answers 200 again.
  service_.ScriptConnect({refused});
  rly_session* session = NewSession(service_.Port());
  rly_tx* tx = StartConnect(session);
  ASSERT_TRUE(WaitAnswered(tx));
  EXPECT_EQ(AnswerOf(tx).code, 401);
  EXPECT_EQ(AnswerOf(tx).reason, "bad token");
  // A refused logon ends in its own state and not as disconnected, since the session was never
  // connected. The same session object can then be used for the next attempt.
  EXPECT_EQ(rly_session_state(session), RLY_STATE_CONNECT_FAILED);
  // The session may log on again; the script's next answer is 200.
  rly_tx* again = StartConnect(session);
  ASSERT_TRUE(WaitAnswered(again));
  EXPECT_EQ(AnswerOf(again).code, 200);
  EXPECT_EQ(rly_session_state(session), RLY_STATE_CONNECTED);
}

// Every way a transaction can fail answers it once, with code -1, and leaves the session in
// the state that says what happened.
TEST_F(SessionTest, FailedTransactionsAreAnsweredOnce) {
  kelpush::Answer silent;
  silent.silent = true;
  kelpush::Answer drop;
  drop.drop = true;

  // Each case prepares its failure, stores its session through the second argument and returns the
  // transaction that must fail. The loop at the end holds all the common checks, so a new failure
  // needs only a new row.
  struct Case {
    const char* what;
    std::function<rly_tx*(SessionTest&, rly_session**)> run;
    int state;        // the session's state afterwards
    bool disconnect;  // a disconnect callback came (no notice: reason null)
  };
  const Case cases[] = {
      {"nobody listens",
       [](SessionTest& t, rly_session** s) {
         // The port has to be read before the service stops. Nobody listens on it afterwards, so
         // the connection attempt itself fails.
         uint16_t port = t.service_.Port();
         t.service_.Stop();
         *s = t.NewSession(port);
         return t.StartConnect(*s);
       },
       RLY_STATE_CONNECT_FAILED, false},
      {"logon never answered",
       [silent](SessionTest& t, rly_session** s) {
         t.service_.ScriptConnect({silent});
         *s = t.NewSession(t.service_.Port());
         rly_tx* tx = t.StartConnect(*s);
         // The clock may move only after the logon has arrived. Moved earlier, it could pass
         // before the request was out, and the limit would be measured from a later moment.
         EXPECT_TRUE(t.service_.WaitFor([&] { return t.service_.ConnectRequests().size() == 1; }));
         // At 89999 ms the transaction must still be open; the next step of 1 ms reaches 90000 and
         // brings the answer.
         kelhost::AdvanceClock(kTimeoutMs - 1);
         EXPECT_EQ(t.AnswerOf(tx).tx, nullptr) << "answered before its time";
         kelhost::AdvanceClock(1);
         return tx;
       },
       RLY_STATE_CONNECT_FAILED, false},
      {"connection dropped during logon",
       [drop](SessionTest& t, rly_session** s) {
         t.service_.ScriptConnect({drop});
         *s = t.NewSession(t.service_.Port());
         return t.StartConnect(*s);
       },
       RLY_STATE_CONNECT_FAILED, false},
      {"subscription never answered",
       [silent](SessionTest& t, rly_session** s) {
         t.service_.ScriptSubscribe({silent});
         *s = t.Connected();
         rly_tx* tx = t.StartSubscribe(*s);
         EXPECT_TRUE(t.service_.WaitFor([&] { return t.service_.Subscriptions().size() == 1; }));
         // A time-out after the logon ends only the transaction. The session stays connected and
         // no disconnect callback comes.
         kelhost::AdvanceClock(kTimeoutMs);
         return tx;
       },
       RLY_STATE_CONNECTED, false},
      {"connection dropped during subscription",
       [drop](SessionTest& t, rly_session** s) {
         // Compare with the drop during logon: there the failed answer is the only report, while
         // on a connected session the drop also triggers the disconnect callback.
         t.service_.ScriptSubscribe({drop});
         *s = t.Connected();
         return t.StartSubscribe(*s);
       },
       RLY_STATE_DISCONNECTED, true},
      {"session closed during subscription",
       [silent](SessionTest& t, rly_session** s) {
         t.service_.ScriptSubscribe({silent});
         *s = t.Connected();
         rly_tx* tx = t.StartSubscribe(*s);
         EXPECT_TRUE(t.service_.WaitFor([&] { return t.service_.Subscriptions().size() == 1; }));
         // Closing answers the open transaction with -1. Because the program asked for the close,
         // the session ends as closed and no disconnect callback is made.
         rly_session_close(*s);
         return tx;
       },
       RLY_STATE_CLOSED, false},
      {"session closed during logon",
       [silent](SessionTest& t, rly_session** s) {
         t.service_.ScriptConnect({silent});
         *s = t.NewSession(t.service_.Port());
         rly_tx* tx = t.StartConnect(*s);
         EXPECT_TRUE(t.service_.WaitFor([&] { return t.service_.ConnectRequests().size() == 1; }));
         rly_session_close(*s);
         return tx;
       },
       RLY_STATE_CLOSED, false},
      {"unreadable logon answer",
       [](SessionTest& t, rly_session** s) {
         kelpush::Answer garbage;
         garbage.raw = true;
         // 0x08 announces field 1 as a varint, and 0xc8 has its top bit set, so another byte must
         // follow. The complete form of code 200 would be 08 c8 01.
         garbage.rawAnswer = std::string("\x08\xc8", 2);  // cut inside the code
         t.service_.ScriptConnect({garbage});
         *s = t.NewSession(t.service_.Port());
         return t.StartConnect(*s);
       },
       RLY_STATE_CONNECT_FAILED, false},
      {"unreadable subscription answer",
       [](SessionTest& t, rly_session** s) {
         kelpush::Answer garbage;
         garbage.raw = true;
         // Both bytes have the continuation bit set, so the first tag never ends. An unreadable
         // answer fails this transaction but not the connection, unlike the unreadable logon
         // answer above.
         garbage.rawAnswer = "\xff\xff";
         t.service_.ScriptSubscribe({garbage});
         *s = t.Connected();
         return t.StartSubscribe(*s);
       },
       RLY_STATE_CONNECTED, false},
      {"subscription on a session never logged on",
       [](SessionTest& t, rly_session** s) {
         *s = t.NewSession(t.service_.Port());
         // StartSubscribe expects the start call to return 0 even here. A session in the wrong
         // state is reported through the answer and not through the return value, so callers have
         // a single place to handle failure.
         return t.StartSubscribe(*s);
       },
       RLY_STATE_NEW, false},
      {"publish on a closed session",
       [](SessionTest& t, rly_session** s) {
         *s = t.Connected();
         rly_session_close(*s);
         // The same holds after a close: the publish is accepted by the start call and then
         // answered with -1.
         return t.StartPublish(*s);
       },
       RLY_STATE_CLOSED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The test framework has already run SetUp once, so each pass first takes down the previous
    // state and builds a new one. After the last case the framework's own TearDown finishes the
    // work.
    TearDown();
    SetUp();
    rly_session* session = nullptr;
    rly_tx* tx = c.run(*this, &session);
    ASSERT_TRUE(WaitAnswered(tx));
    const Answered answer = AnswerOf(tx);
    EXPECT_TRUE(answer.hasCode);
    EXPECT_EQ(answer.code, -1);
    EXPECT_FALSE(answer.reason.empty());
    // Runs before the state and the disconnects are checked, so those checks also cover whatever
    // the extra 180 seconds of host time might have caused.
    ExpectAnsweredOnce({tx});
    EXPECT_EQ(rly_session_state(session), c.state);
    // Held only to the end of this pass. The next SetUp resets the events under the same lock and
    // would block if it were still taken.
    std::lock_guard<std::mutex> guard(g_events.lock_);
    EXPECT_EQ(g_events.disconnects_.size(), c.disconnect ? 1u : 0u);
    // The size check above does not stop the test, so the list is tested again before its first
    // element is read.
    if (c.disconnect && !g_events.disconnects_.empty()) {
      EXPECT_FALSE(g_events.disconnects_[0].hasReason);
    }
  }
}

TEST_F(SessionTest, StartsEachTransactionOnceAndOnlyWithItsKind) {
  rly_session* session = Connected();
  // The answer waits for the clock, so the transaction is still alive while it is started
  // again below (its answer frees it).
  kelpush::Answer held;
  held.delayMs = 1;
  service_.ScriptSubscribe({held});
  rly_tx* subscribe = StartSubscribe(session);
  EXPECT_EQ(rly_session_subscribe(subscribe), -1) << "started twice";
  EXPECT_EQ(rly_tx_begin(subscribe), -1) << "a subscription started as a plain request";
  rly_tx* connect =
      rly_tx_new(session, rly_get_schema(1, "sdk_tx_new_connect", "ConnectArgs", "ConnectAck"));
  // This logon is never started: a wrong start call returns -1 at once. That is why it is missing
  // from the list of transactions that must have an answer.
  EXPECT_EQ(rly_session_subscribe(connect), -1);
  EXPECT_EQ(rly_session_connect(nullptr), -1);
  EXPECT_EQ(
      rly_tx_new(nullptr, rly_get_schema(1, "sdk_tx_new_connect", "ConnectArgs", "ConnectAck")),
      nullptr);
  // Kind 1 is already bound to "ConnectAck" as its answer, so asking for it with another answer
  // schema gives null and does not replace the first definition.
  EXPECT_EQ(rly_get_schema(1, "sdk_tx_new_connect", "ConnectArgs", "BasicResult"), nullptr)
      << "a kind keeps its schemas";
  EXPECT_EQ(rly_get_schema(9, "x", "NoSuchSchema", "BasicResult"), nullptr);
  // Moving the clock also releases the answer held back for 1 ms. The refused second starts must
  // not have produced an answer of their own.
  ExpectAnsweredOnce({subscribe});
  // A second logon on a connected session is refused by its answer; the session stays.
  rly_tx* second = StartConnect(session);
  ASSERT_TRUE(WaitAnswered(second));
  // StartConnect has already checked that the start call returned 0, so the refusal is visible
  // only in this code.
  EXPECT_EQ(AnswerOf(second).code, -1);
  EXPECT_EQ(rly_session_state(session), RLY_STATE_CONNECTED);
}

TEST_F(SessionTest, DelayedAnswersFollowTheHostClock) {
  kelpush::Answer late;
  // Well below the 90000 ms limit, so the delayed answer arrives before the logon could time out.
  late.delayMs = 5000;
  late.sessionId = "late-one";
  service_.ScriptConnect({late});
  rly_session* session = NewSession(service_.Port());
  rly_tx* tx = StartConnect(session);
  ASSERT_TRUE(service_.WaitFor([&] { return service_.ConnectRequests().size() == 1; }));
  // One millisecond short of the delay there must be no answer; the last millisecond completes the
  // 5000.
  kelhost::AdvanceClock(4999);
  EXPECT_EQ(AnswerOf(tx).tx, nullptr);
  kelhost::AdvanceClock(1);
  ASSERT_TRUE(WaitAnswered(tx));
  EXPECT_EQ(AnswerOf(tx).code, 200);
  EXPECT_STREQ(rly_proto_get_string(AnswerOf(tx).answer, "sessionId", 0), "late-one");
}

TEST_F(SessionTest, BadSessionConfigurationsGiveNoSession) {
  rly_proto* config = rly_proto_new("SessionConfiguration");
  rly_proto_put_string(config, "mqttHost", "127.0.0.1");
  char* bytes = nullptr;
  int length = rly_proto_serialize(config, &bytes);
  // The bytes parse, but they name only a host. The null third member keeps the SDK from taking
  // the configuration from the message instead.
  rly_pb_buffer noPort{bytes, length, nullptr};
  EXPECT_EQ(rly_session_new_withpb(&noPort), nullptr);
  EXPECT_STRNE(rly_lasterror(), "");
  // The pointer is valid and only the length is 0, so the refusal is about the empty content.
  rly_pb_buffer empty{bytes, 0, nullptr};
  EXPECT_EQ(rly_session_new_withpb(&empty), nullptr);
  rly_pb_buffer garbage{"\xff\xff\xff", 3, nullptr};
  EXPECT_EQ(rly_session_new_withpb(&garbage), nullptr);
  EXPECT_EQ(rly_session_new_withpb(nullptr), nullptr);
  const Proxy socks{"socks5", 1080};
  EXPECT_EQ(NewSession(service_.Port(), &socks), nullptr) << "an unknown proxy type";
  // Built from the message alone.
  rly_proto_put_integer(config, "mqttPort", service_.Port());
  // The port was put after the earlier serialization, so the old bytes do not contain it. The null
  // bytes make the SDK read the completed message itself.
  rly_pb_buffer fromMessage{nullptr, 0, config};
  EXPECT_NE(rly_session_new_withpb(&fromMessage), nullptr);
  // A null session reads as closed, so a caller may ask for the state without checking the
  // pointer.
  EXPECT_EQ(rly_session_state(nullptr), RLY_STATE_CLOSED);
}

TEST_F(SessionTest, ServerPublishesReachThePublishCallback) {
  rly_session* session = Connected();
  kelpush::PublishSpec fields;
  fields.topic = "SF";
  fields.lastMsgId = 42;
  for (int i = 0; i < 2; ++i) {
    kelpush::PublishedMessage m;
    // The ids are 41 and 42, which makes the last one equal to lastMsgId above.
    m.msgId = 41 + i;
    m.peerUri = "tel:+8613800000000";
    m.contentType = "text/plain";
    m.contentBuffer = "hello " + std::to_string(i);
    fields.messages.push_back(m);
  }
  ASSERT_TRUE(service_.InjectPublish(fields));
  // Field 1 with length 2 and "zz" is well formed, but the final 0xff starts a tag that never
  // ends, so the whole message fails to parse.
  const std::string raw("\x0a\x02zz\xff", 5);  // no ServerPublish
  ASSERT_TRUE(service_.InjectPublish(raw));
  ASSERT_TRUE(g_events.WaitFor([] { return g_events.publishes_.size() == 2; }));
  // Held to the end of the test, because the reference below leads into the list that the callback
  // fills.
  std::lock_guard<std::mutex> guard(g_events.lock_);
  const Published& first = g_events.publishes_[0];
  EXPECT_EQ(first.session, session);
  ASSERT_NE(first.message, nullptr);
  EXPECT_STREQ(rly_proto_get_string(first.message, "topic", 0), "SF");
  int count = 0;
  rly_proto_get_size(first.message, "messages", &count);
  EXPECT_EQ(count, 2);
  rly_proto* content =
      rly_proto_get_proto(rly_proto_get_proto(first.message, "messages", 1), "content", 0);
  int length = 0;
  const char* body = rly_proto_get_bytes(content, "contentBuffer", 0, &length);
  EXPECT_EQ(std::string(body, static_cast<size_t>(length)), "hello 1");
  // The raw bytes are exactly what came, parsed again they give the same message.
  rly_proto* again = rly_proto_deserialize("ServerPublish", first.bytes.data(),
                                           static_cast<int>(first.bytes.size()));
  ASSERT_NE(again, nullptr);
  int64_t lastMsgId = 0;
  EXPECT_TRUE(rly_proto_get_long(again, "lastMsgId", 0, &lastMsgId));
  EXPECT_EQ(lastMsgId, 42);
  // Bytes that do not parse are still delivered, with a null message and the raw bytes unchanged.
  // Callers of the publish callback have to check the message before they read it.
  EXPECT_EQ(g_events.publishes_[1].message, nullptr);
  EXPECT_EQ(g_events.publishes_[1].bytes, raw);
}

TEST_F(SessionTest, DisconnectNoticesAndDropsReachTheDisconnectCallback) {
  kelpush::Answer silent;
  silent.silent = true;
  service_.ScriptSubscribe({silent});
  rly_session* session = Connected();
  rly_tx* pending = StartSubscribe(session);
  ASSERT_TRUE(service_.WaitFor([&] { return service_.Subscriptions().size() == 1; }));
  // The two numbers come back below as the fields "action" and "code" of the data, which the SDK
  // passes on as bytes without reading them for the caller.
  ASSERT_TRUE(service_.InjectDisconnect("Disconnect", service_.DisconnectData(372, 7)));
  ASSERT_TRUE(g_events.WaitFor([] { return g_events.disconnects_.size() == 1; }));
  {
    // The block ends this lock before ExpectAnsweredOnce takes the same mutex; without the block
    // the test would hang.
    std::lock_guard<std::mutex> guard(g_events.lock_);
    const Disconnected d = g_events.disconnects_[0];
    EXPECT_EQ(d.session, session);
    EXPECT_TRUE(d.hasReason);
    EXPECT_EQ(d.reason, "Disconnect");
    EXPECT_EQ(d.stateAtCall, RLY_STATE_DISCONNECTED);
    EXPECT_EQ(g_events.AnswerCount(pending), 1) << "open transactions are answered first";
    rly_proto* data =
        rly_proto_deserialize("Disconnect", d.data.data(), static_cast<int>(d.data.size()));
    ASSERT_NE(data, nullptr);
    int32_t action = 0;
    int32_t code = 0;
    EXPECT_TRUE(rly_proto_get_integer(data, "action", 0, &action));
    EXPECT_TRUE(rly_proto_get_integer(data, "code", 0, &code));
    EXPECT_EQ(action, 372);
    EXPECT_EQ(code, 7);
  }
  // The subscription was answered when the connection ended. Passing its old time limit must not
  // answer it again.
  ExpectAnsweredOnce({pending});

  // A notice without reason or data, and a plain drop, on a second session.
  rly_session* second = Connected();
  ASSERT_TRUE(service_.InjectDisconnect(nullptr, std::string()));
  ASSERT_TRUE(g_events.WaitFor([] { return g_events.disconnects_.size() == 2; }));
  rly_session* third = Connected();
  // Cuts the connection without any notice. To the callback this looks just like the empty notice
  // before it: no reason and no data.
  ASSERT_TRUE(service_.DropConnection());
  ASSERT_TRUE(g_events.WaitFor([] { return g_events.disconnects_.size() == 3; }));
  std::lock_guard<std::mutex> guard(g_events.lock_);
  // Entry 0 belongs to the first session; entries 1 and 2 are the empty notice and the drop, in
  // the order in which they were caused.
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(g_events.disconnects_[i].session, i == 1 ? second : third);
    EXPECT_FALSE(g_events.disconnects_[i].hasReason);
    EXPECT_TRUE(g_events.disconnects_[i].data.empty());
  }
  EXPECT_EQ(rly_session_state(third), RLY_STATE_DISCONNECTED);
}

TEST_F(SessionTest, TunnelsThroughAnHttpProxyThatAccepts) {
  std::string error;
  // The first argument chooses the proxy's behaviour: with 0 it opens the tunnel, while the next
  // test passes 407 to have it refuse with that status.
  ASSERT_TRUE(proxy_.Start(0, &error)) << error;
  const Proxy tunnel{"http-tunnel", proxy_.Port()};
  rly_session* session = NewSession(service_.Port(), &tunnel);
  ASSERT_NE(session, nullptr);
  rly_tx* tx = StartConnect(session);
  ASSERT_TRUE(WaitAnswered(tx));
  EXPECT_EQ(AnswerOf(tx).code, 200);
  ASSERT_EQ(proxy_.ConnectLines().size(), 1u);
  // The proxy is asked for the service's address and port, not its own, which shows that the
  // session really went through the tunnel.
  EXPECT_EQ(proxy_.ConnectLines()[0],
            "CONNECT 127.0.0.1:" + std::to_string(service_.Port()) + " HTTP/1.1");
  ASSERT_EQ(service_.Configurations().size(), 1u);
  const kelpush::SessionConfig config = service_.Configurations()[0];
  // The service also receives the proxy settings, since they are part of the configuration that
  // the session sends.
  EXPECT_TRUE(config.hasProxy);
  EXPECT_EQ(config.proxyType, "http-tunnel");
  EXPECT_EQ(config.proxyPort, proxy_.Port());
  // The tunnel carries the session both ways.
  rly_tx* subscribe = StartSubscribe(session);
  ASSERT_TRUE(WaitAnswered(subscribe));
  EXPECT_EQ(AnswerOf(subscribe).code, 200);
}

TEST_F(SessionTest, AProxyThatRefusesFailsTheLogon) {
  std::string error;
  ASSERT_TRUE(proxy_.Start(407, &error)) << error;
  const Proxy tunnel{"http-tunnel", proxy_.Port()};
  rly_session* session = NewSession(service_.Port(), &tunnel);
  rly_tx* tx = StartConnect(session);
  ASSERT_TRUE(WaitAnswered(tx));
  EXPECT_EQ(AnswerOf(tx).code, -1);
  // The proxy's status is not used as the answer's code, which stays -1 like for other local
  // failures. It appears only in the reason text.
  EXPECT_NE(AnswerOf(tx).reason.find("407"), std::string::npos) << AnswerOf(tx).reason;
  EXPECT_EQ(rly_session_state(session), RLY_STATE_CONNECT_FAILED);
  // No logon may have reached the service, so the session did not fall back to a direct
  // connection.
  EXPECT_TRUE(service_.ConnectRequests().empty());
  ExpectAnsweredOnce({tx});
}

// The token travels in the logon request; neither the log hook nor rly_lasterror sees it,
// whatever happens to the logon.
TEST_F(SessionTest, NoLogTextHoldsTheToken) {
  const char* token = "SECRET-token-5f1e";
  kelpush::Answer refused;
  refused.code = 403;
  kelpush::Answer silent;
  silent.silent = true;
  // Three outcomes for three attempts: a refusal with 403, a time-out, and a default answer that
  // connects. The last session stays connected for the disconnect notice below.
  service_.ScriptConnect({refused, silent, kelpush::Answer()});
  for (int attempt = 0; attempt < 3; ++attempt) {
    rly_session* session = NewSession(service_.Port());
    rly_tx* tx = StartConnect(session, token);
    // Each attempt adds one request, so attempt 0 waits for 1, attempt 1 for 2 and attempt 2 for
    // 3. This proves that the token was sent, and lets the clock move only after that.
    ASSERT_TRUE(service_.WaitFor(
        [&] { return service_.ConnectRequests().size() == static_cast<size_t>(attempt + 1); }));
    if (attempt == 1)
      kelhost::AdvanceClock(kTimeoutMs);  // the silent one times out
    ASSERT_TRUE(WaitAnswered(tx));
    EXPECT_EQ(std::string(rly_lasterror()).find(token), std::string::npos);
  }
  std::string data = service_.DisconnectData(372, 1);
  ASSERT_TRUE(service_.InjectDisconnect("Disconnect", data));
  ASSERT_TRUE(g_events.WaitFor([] { return g_events.disconnects_.size() == 1; }));
  const std::vector<std::string> log = relaytest::SdkLogTexts();
  // Without this check an empty log would pass the loop below without testing anything. The log
  // covers the whole process, so lines written by earlier tests are searched too.
  EXPECT_FALSE(log.empty());
  for (const std::string& line : log)
    EXPECT_EQ(line.find(token), std::string::npos) << line;
}

}  // namespace
