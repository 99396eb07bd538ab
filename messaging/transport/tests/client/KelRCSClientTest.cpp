// The messaging client against the push SDK and the embedded push service:
// logon modes and their fall-back, stale and cancelled answers, subscription,
// keep-alive, disconnects, the probe and bad input. Timers run on the host's
// manual clock.
#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/KelFrameworkV2.h"
#include "messaging/transport/HostDataAccess.h"
#include "messaging/transport/KelRCSClient.h"
#include "messaging/transport/public/IMqttPbParser.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/pushservice/PushService.h"
#include "platform/relaykit/control/RelaykitControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/MessagingFixture.h"
#include "platform/testkit/UsageCounts.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinInet.h"

namespace {

// What the client told its listeners, on queue 2.
struct Told {
  // Guards the three lists, which the listeners fill while the test's thread waits or reads.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<int, std::string>> results;  // connect listener
  std::vector<std::pair<int, std::string>> probes;   // probe callback
  std::vector<std::pair<int, int>> states;           // state listener
  void Reset() {
    std::lock_guard<std::mutex> guard(lock);
    results.clear();
    probes.clear();
    states.clear();
  }
  // The condition runs with the lock held, so it must read the lists directly; calling Results()
  // inside it would lock the same mutex twice. The limit is 10 seconds of real time, not of the
  // host's manual clock, and false means it ran out.
  template <class F>
  bool WaitFor(F condition) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), condition);
  }
};
// Global because the listeners are plain functions without a context argument. It therefore
// outlives each test and has to be reset.
Told g_told;

// A null text is stored as "(null)", so a test can tell it from an empty one, and no string is
// built from a null pointer.
void OnResult(int code, const char* text) {
  std::lock_guard<std::mutex> guard(g_told.lock);
  g_told.results.emplace_back(code, text ? text : "(null)");
  g_told.changed.notify_all();
}
void OnProbe(int failed, const char* text) {
  std::lock_guard<std::mutex> guard(g_told.lock);
  g_told.probes.emplace_back(failed, text ? text : "(null)");
  g_told.changed.notify_all();
}
// The two numbers are copied at once, so nothing depends on the array after the call.
void OnState(const int* pair) {
  std::lock_guard<std::mutex> guard(g_told.lock);
  g_told.states.emplace_back(pair[0], pair[1]);
  g_told.changed.notify_all();
}

const char kTopicSf[] =
    "SF?types=1,2,3,4,5,6,7,9,11,12,13,14,15,16,17,18&offline=2&batch=10&exts=pctxt,at,exvcard,"
    "customertouri,customerformuri";
const char kTopicRt[] =
    "RT?types=1,2,3,4,5,6,7,9,11,12,13,14,15,16,17,18&offline=2&batch=10&exts=pctxt,at,exvcard,"
    "customertouri,customerformuri";
// 90000 ms: three tries of 30 seconds each, the same retry count and packet timeout that the logon
// test finds in the session's configuration.
constexpr uint64_t kTransactionLimitMs = 30 * 3 * 1000;

// A reason goes with the answer only if it is not empty, so Code(200) carries none.
kelpush::Answer Code(int code, const std::string& reason = std::string()) {
  kelpush::Answer a;
  a.code = code;
  a.withReason = !reason.empty();
  a.reason = reason;
  return a;
}

// Runs the client against a real local push service. A test scripts the service's next answers,
// calls Connect on queue 2, waits for the listeners to fill g_told and then checks what the
// service received. Derived fixtures change the settings through ConnectionType and ProxyJson to
// start from another logon mode.
class ClientTest : public kelhost::HostFixture {
 protected:
  // The push service starts before the host, so that the settings can name it.
  std::string Settings() override {
    // The service must be up before the text is built, because MessagingHost goes into it.
    std::string error;
    EXPECT_TRUE(messaging_.StartService({}, &error)) << error;
    return R"({"config": {"server": {"messagingHost": ")" + messaging_.MessagingHost() + R"("},
      "proxy": )" +
           ProxyJson() + R"(,
      "client": {"epid": "PC-test", "probeUserId": "900001", "probeToken": "probe-secret"}},
      "runtime": {"logonState": 4, "connectionType": ")" +
           ConnectionType() + R"("}})";
  }
  // Picks the mode a logon starts with: "0" is direct, "1" the system proxy and "2" the user's
  // proxy.
  virtual std::string ConnectionType() { return "0"; }
  virtual std::string ProxyJson() { return R"({"switch": 0})"; }

  void SetUp() override {
    // The recorded calls and the system proxy setting are shared by the whole process, so both are
    // cleared before the host starts.
    g_told.Reset();
    kel::win32::SetInternetProxyOptions(kel::win32::InternetProxySetting());
    kelhost::HostFixture::SetUp();
    KeepFramework(kel::globalFrameworkV2()->GetFrameworkV1());
    kelhost::RunOnQueue(2, [] {
      // Renew comes before the listener is added, so the listener sits on the client this test
      // will use.
      KelRCSClient::Renew();
      KelRCSClient::Instance().AddStateListener(OnState);
    });
  }
  void TearDown() override {
    // The logout goes first, while the queue and the service still run. Then the host stops, then
    // the service, and last the process-wide proxy setting is cleared for the next test.
    kelhost::RunOnQueue(2, [] { KelRCSClient::Instance().Logout(); });
    kelhost::HostFixture::TearDown();
    messaging_.StopService();
    kel::win32::SetInternetProxyOptions(kel::win32::InternetProxySetting());
  }

  static KelRCSClient& Client() { return KelRCSClient::Instance(); }

  // Connect on queue 2, as the host does; answers Connect's result. `client` is the
  // test's own client unless given.
  int Connect(const char* userId = "10001",
              const char* token = "user-token",
              IKelMqttClient* client = nullptr) {
    const kelhost::MessagingFixture::ConnectCall call =
        messaging_.Connect(client ? client : &Client(), userId, token, OnResult);
    // Checked on each call, including those the client refuses.
    EXPECT_TRUE(call.tokenReleased) << "the token is released in every case";
    return call.answer;
  }
  // Counts since the last Reset, so a second logon without a Reset has to wait for 2.
  bool WaitResults(size_t n) {
    return g_told.WaitFor([&] { return g_told.results.size() >= n; });
  }
  std::vector<std::pair<int, std::string>> Results() {
    std::lock_guard<std::mutex> guard(g_told.lock);
    return g_told.results;
  }
  // Lines taken from the host are kept in log_, so a later search for another text can still find
  // them. A test that must see only newer lines clears log_ first.
  bool Logged(const std::string& text) {
    for (kelhost::LogLine& line : kelhost::TakeLogLines())
      log_.push_back(std::move(line));
    for (const kelhost::LogLine& line : log_) {
      if (line.text.find(text) != std::string::npos)
        return true;
    }
    return false;
  }
  // The client is asked on queue 2, the queue its other calls use.
  bool Connected() {
    bool connected = false;
    kelhost::RunOnQueue(2, [&] { connected = Client().IsConnected(); });
    return connected;
  }
  void SetSystemProxy(uint16_t port) {
    kel::win32::InternetProxySetting proxy;
    proxy.connectionFlags = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
    proxy.proxyServer = "127.0.0.1:" + std::to_string(port);
    kel::win32::SetInternetProxyOptions(proxy);
  }
  // Logs on and subscribes with the service's default answers.
  void LogOn() {
    // A failed assertion here leaves only this helper, not the test that called it. The list must
    // be empty beforehand: an old result would end the wait at once and be checked in place of the
    // new one.
    ASSERT_EQ(Connect(), 0);
    ASSERT_TRUE(WaitResults(1));
    ASSERT_EQ(Results()[0].first, 200);
  }

  std::vector<std::string> UsageCounts() { return kelhost::TakeUsageCounts(); }

  kelhost::MessagingFixture messaging_;
  // Declared after messaging_, which it refers to, so that it is initialized second.
  kelpush::PushService& service_ = messaging_.service();
  std::vector<kelhost::LogLine> log_;
};

using Names = std::vector<std::string>;
// The usage counts of a proxy logon: the first is taken for each attempt, followed by one of the
// other two for its outcome.
const char kCount[] = "Logon_ProxyLogon_Count";
const char kSuccess[] = "Logon_ProxyLogon_Success";
const char kFailed[] = "Logon_ProxyLogon_Failed";

TEST_F(ClientTest, StatesBeforeAnyConnectAndSdkStarted) {
  kelhost::RunOnQueue(2, [] {
    EXPECT_STREQ(Client().GetStateName(), "m_client is null");
    EXPECT_EQ(Client().GetState(), 0);
    EXPECT_FALSE(Client().IsConnected());
    // Without a session a keep-alive is refused with this code.
    EXPECT_EQ(Client().KeepAlive(), -1001);
    EXPECT_TRUE(Client().InitSdk());
  });
  // These are the SDK's state numbers; a value outside the table gets a fixed text, not null.
  const std::pair<int, const char*> names[] = {
      {10, "eMQTT_State_New"},           {11, "eMQTT_State_Closed"},
      {12, "eMQTT_State_ConnectFailed"}, {13, "eMQTT_State_Disconnected"},
      {20, "eMQTT_State_Connecting"},    {21, "eMQTT_State_Closing"},
      {30, "eMQTT_State_Connected"},     {31, "unknown state"}};
  for (const auto& [state, name] : names)
    EXPECT_STREQ(GetMqttStateName(state), name) << state;
}

TEST_F(ClientTest, LogsOnSubscribesToBothTopicsAndReportsOnce) {
  LogOn();
  const auto configs = service_.Configurations();
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0].mqttHost, "127.0.0.1");
  EXPECT_EQ(configs[0].mqttPort, service_.Port());
  // The SDK's automatic keep-alive is off. The client sends its own every 180 seconds, well within
  // the 300 announced here.
  EXPECT_EQ(configs[0].keepAliveSeconds, 300);
  EXPECT_EQ(configs[0].autoKeepAlive, 0);
  EXPECT_EQ(configs[0].packetRetryChance, 3);
  EXPECT_EQ(configs[0].packetTimeoutSeconds, 30);
  EXPECT_FALSE(configs[0].hasProxy);
  const auto requests = service_.ConnectRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].userId, 10001);
  EXPECT_EQ(requests[0].epid, "PC-test");
  EXPECT_EQ(requests[0].token, "user-token");
  const auto subscriptions = service_.Subscriptions();
  ASSERT_EQ(subscriptions.size(), 1u);
  // Both topics travel in one request, in this order.
  EXPECT_EQ(subscriptions[0].topics, (std::vector<std::string>{kTopicSf, kTopicRt}));
  EXPECT_TRUE(Connected());
  kelhost::RunOnQueue(2, [] {
    // GetState has a scale of its own: a connected session is 2 here, while the SDK's number for
    // the same state is 30.
    EXPECT_EQ(Client().GetState(), 2);
    EXPECT_STREQ(Client().GetStateName(), "eMQTT_State_Connected");
  });
  EXPECT_EQ(Results().size(), 1u);
  EXPECT_FALSE(Logged("user-token")) << "the token is never logged";
  EXPECT_EQ(UsageCounts(), Names{}) << "a direct logon counts nothing";
}

// A logout ends the logon for good: the closed session's answers start no
// fall-back, and the next logon of the process goes through like the first.
TEST_F(ClientTest, LogsOnAgainAfterALogoutAlsoOneInTheMiddleOfALogon) {
  LogOn();
  kelhost::RunOnQueue(2, [] { Client().Logout(); });
  g_told.Reset();
  LogOn();
  EXPECT_TRUE(Connected());

  kelhost::RunOnQueue(2, [] { Client().Logout(); });
  g_told.Reset();
  // The delay runs on the manual clock, so the answer stays out until the test moves the clock.
  kelpush::Answer late = Code(200);
  late.delayMs = 1000;
  service_.ScriptConnect({late});
  ASSERT_EQ(Connect(), 0);
  // Two logons came before, so this is the third request. Waiting for it makes sure the logout
  // falls in the middle of the logon and not before it.
  ASSERT_TRUE(service_.WaitFor([&] { return service_.ConnectRequests().size() == 3; }));
  kelhost::RunOnQueue(2, [] { Client().Logout(); });
  // Moves past both the delayed answer and the end of the transaction, so anything the closed
  // session could still trigger has had its chance.
  kelhost::AdvanceClock(kTransactionLimitMs);
  kelhost::WaitIdle();
  ASSERT_TRUE(service_.WaitFor([&] { return Logged("of a closed session, ignored"); }));
  kelhost::WaitIdle();
  EXPECT_EQ(service_.Configurations().size(), 3u) << "no fall-back after the logout";
  EXPECT_TRUE(Results().empty());
  EXPECT_FALSE(Connected());

  LogOn();
  EXPECT_TRUE(Connected());
  // Three of the four logons got as far as subscribing; the interrupted one did not.
  EXPECT_EQ(service_.Subscriptions().size(), 3u);
}

// Two rounds of loading with two logons each cover both a new logon in the same library and one
// after a reload.
TEST_F(ClientTest, ThePluginLogsOnAgainAfterItWasUnloadedAndLoadedAgain) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    kelhost::PluginInfo info;
    std::string error;
    ASSERT_TRUE(
        kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libPushlane.so", "", &info, &error))
        << error;
    auto* client = static_cast<IKelMqttClient*>(
        kel::globalFrameworkV2()->GetFrameworkV1()->GetComponentRegistry()->FindComponent(3));
    ASSERT_NE(client, nullptr);
    for (int logon = 0; logon < 2; ++logon) {
      g_told.Reset();
      EXPECT_EQ(Connect("10001", "user-token", client), 0);
      ASSERT_TRUE(WaitResults(1));
      EXPECT_EQ(Results()[0].first, 200);
      kelhost::RunOnQueue(2, [&] {
        EXPECT_TRUE(client->IsConnected());
        EXPECT_EQ(client->Logout(), 0);
      });
    }
    // Unloads the plug-in with the host. The push SDK goes on (other libraries use
    // it): nothing it does afterwards may call into the unloaded library.
    TearDown();
    // A session made directly in the SDK after the unload gives it work to do, which would expose
    // a callback still pointing into the library.
    rly_proto* config = rly_proto_new("SessionConfiguration");
    rly_proto_put_string(config, "mqttHost", "127.0.0.1");
    rly_proto_put_integer(config, "mqttPort", 9);
    rly_pb_buffer buffer{nullptr, 0, config};
    EXPECT_NE(rly_session_new_withpb(&buffer), nullptr);
    // Brings up a new host for the next round, and after the last round for the TearDown that the
    // test framework itself will run.
    SetUp();
  }
}

// The refusal is Connect's own answer 1, given before anything is sent. Length alone is not
// enough: "9999999999999999999" has 19 digits but exceeds the largest 64-bit value.
TEST_F(ClientTest, UserIdsOutsideOneToNineteenDigitsAreRefused) {
  const char* bad[] = {
      "", "12a", "-5", " 1", "1 ", "12345678901234567890", "9999999999999999999", "../1"};
  for (const char* id : bad)
    EXPECT_EQ(Connect(id), 1) << "'" << id << "'";
  EXPECT_TRUE(service_.ConnectRequests().empty());
  // The largest 19-digit id that fits 64 bits goes out whole (no 32-bit truncation).
  EXPECT_EQ(Connect("9223372036854775807"), 0);
  ASSERT_TRUE(WaitResults(1));
  ASSERT_EQ(service_.ConnectRequests().size(), 1u);
  EXPECT_EQ(service_.ConnectRequests()[0].userId, INT64_C(9223372036854775807));
  // A null record: 1, no listener stored.
  kelhost::RunOnQueue(2, [] { EXPECT_EQ(Client().Connect(nullptr, OnResult), 1); });
}

// A code of 400 or more is final: one configuration means that no other mode was tried, and no
// subscription follows.
TEST_F(ClientTest, RefusalsOf400AndAboveAreReportedAtOnce) {
  service_.ScriptConnect({Code(403, "forbidden")});
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(1));
  EXPECT_EQ(Results()[0], std::make_pair(403, std::string("forbidden")));
  EXPECT_EQ(service_.Configurations().size(), 1u);
  EXPECT_TRUE(service_.Subscriptions().empty());
  EXPECT_FALSE(Connected());
}

TEST_F(ClientTest, DirectFallsBackToTheSystemProxyThenReports) {
  kelpush::TunnelProxy systemProxy;
  std::string error;
  ASSERT_TRUE(systemProxy.Start(0, &error)) << error;
  SetSystemProxy(systemProxy.Port());
  // The 0 lies below 400 and is not a success, so it moves the logon on to the system proxy. The
  // 500 then ends it and is what the listener hears.
  service_.ScriptConnect({Code(0), Code(500, "busy")});
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(1));
  EXPECT_EQ(Results()[0], std::make_pair(500, std::string("busy")));
  const auto configs = service_.Configurations();
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_FALSE(configs[0].hasProxy);
  EXPECT_TRUE(configs[1].hasProxy);
  EXPECT_EQ(configs[1].proxyType, "http-tunnel");
  EXPECT_EQ(configs[1].proxyHost, "127.0.0.1");
  EXPECT_EQ(configs[1].proxyPort, systemProxy.Port());
  // The tunnel saw one connection, so the second attempt really went through it and the first did
  // not.
  EXPECT_EQ(systemProxy.ConnectLines().size(), 1u);
  EXPECT_EQ(Results().size(), 1u);
  EXPECT_EQ(UsageCounts(), (Names{kCount, kFailed})) << "only the proxy attempt counts";
}

// With no system proxy set, the second mode is still tried, just without a proxy. Its 301 would
// also allow a fall-back, but no mode is left, so it is reported as it is.
TEST_F(ClientTest, NoSystemProxyStillTriesModeTwoDirectly) {
  service_.ScriptConnect({Code(302, "moved"), Code(301, "again")});
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(1));
  EXPECT_EQ(Results()[0], std::make_pair(301, std::string("again")));
  const auto configs = service_.Configurations();
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_FALSE(configs[1].hasProxy);
}

// Starts at the last mode of the chain, so a failure has nowhere left to go.
class SystemProxyLogon : public ClientTest {
  std::string ConnectionType() override { return "1"; }
};

TEST_F(SystemProxyLogon, ARefusedTunnelIsReportedAsTheSdksFailure) {
  kelpush::TunnelProxy systemProxy;
  std::string error;
  // The proxy turns the tunnel down with 407. The service therefore sees no request, and the
  // listener gets the SDK's -1, not the proxy's number.
  ASSERT_TRUE(systemProxy.Start(407, &error)) << error;
  SetSystemProxy(systemProxy.Port());
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(1));
  EXPECT_EQ(Results()[0].first, -1) << "no fall-back after the system proxy";
  EXPECT_EQ(systemProxy.ConnectLines().size(), 1u);
  EXPECT_TRUE(service_.ConnectRequests().empty());
  EXPECT_TRUE(Logged("[连接] 连接失败了，告知业务"));
  EXPECT_EQ(UsageCounts(), (Names{kCount, kFailed}));
}

// The proxy is started while the settings are being written, because its port has to appear in
// them.
class UserProxyLogon : public ClientTest {
 protected:
  std::string ConnectionType() override { return "2"; }
  std::string ProxyJson() override {
    std::string error;
    EXPECT_TRUE(userProxy_.Start(UserProxyRefuses(), &error)) << error;
    return R"({"switch": 1, "host": "127.0.0.1", "port": ")" + std::to_string(userProxy_.Port()) +
           R"(", "userName": "alice", "password": "pw-secret"})";
  }
  // The status the proxy refuses with; 0 lets the tunnels through.
  virtual int UserProxyRefuses() { return 0; }
  kelpush::TunnelProxy userProxy_;
};

TEST_F(UserProxyLogon, UserProxyThenDirectThenSystemProxyThenReport) {
  kelpush::TunnelProxy systemProxy;
  std::string error;
  ASSERT_TRUE(systemProxy.Start(0, &error)) << error;
  SetSystemProxy(systemProxy.Port());
  // One answer for each step: -1 through the user's proxy, 0 directly, 399 through the system
  // proxy. The first two lead on and the third is reported.
  service_.ScriptConnect({Code(-1), Code(0), Code(399, "last")});
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(1));
  EXPECT_EQ(Results()[0], std::make_pair(399, std::string("last")));
  const auto configs = service_.Configurations();
  ASSERT_EQ(configs.size(), 3u);
  EXPECT_TRUE(configs[0].hasProxy);
  EXPECT_EQ(configs[0].proxyPort, userProxy_.Port());
  EXPECT_FALSE(configs[1].hasProxy);
  EXPECT_TRUE(configs[2].hasProxy);
  EXPECT_EQ(configs[2].proxyPort, systemProxy.Port());
  EXPECT_EQ(service_.ConnectRequests().size(), 3u) << "each step is a new connect request";
  EXPECT_FALSE(Logged("pw-secret")) << "the proxy password is never logged";
  EXPECT_TRUE(Logged("alice"));
  // Two attempts used a proxy and each adds a count and a failure; the direct one in between adds
  // nothing.
  EXPECT_EQ(UsageCounts(), (Names{kCount, kFailed, kCount, kFailed}));
}

TEST_F(UserProxyLogon, ASuccessThroughTheUserProxyIsCounted) {
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(1));
  EXPECT_EQ(Results()[0].first, 200);
  // The proxy mode works at the first try, so one count and one success are all there is.
  EXPECT_EQ(UsageCounts(), (Names{kCount, kSuccess}));
}

// The user proxy is switched on but its settings do not give a usable proxy:
// the session goes out without one, still counted as the user-proxy mode, so a
// failure falls back to a direct session (not to the system proxy).
class UnloadableUserProxyLogon : public ClientTest,
                                 public ::testing::WithParamInterface<const char*> {
 protected:
  std::string ConnectionType() override { return "2"; }
  std::string ProxyJson() override { return GetParam(); }
};

TEST_P(UnloadableUserProxyLogon, GoesOutDirectlyCountedAsTheUserProxy) {
  // A working system proxy is on offer, so a fall-back that wrongly chose it would show up in its
  // connect lines.
  kelpush::TunnelProxy systemProxy;
  std::string error;
  ASSERT_TRUE(systemProxy.Start(0, &error)) << error;
  SetSystemProxy(systemProxy.Port());
  service_.ScriptConnect({Code(-1), Code(200)});
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(1));
  EXPECT_EQ(Results()[0].first, 200);
  const auto configs = service_.Configurations();
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_FALSE(configs[0].hasProxy) << "no proxy to add";
  EXPECT_FALSE(configs[1].hasProxy) << "the fall-back of the user proxy is direct";
  EXPECT_TRUE(systemProxy.ConnectLines().empty());
  // The first attempt went out without a proxy but is counted as one; the direct attempt that
  // succeeded is not counted.
  EXPECT_EQ(UsageCounts(), (Names{kCount, kFailed}));
  EXPECT_TRUE(Logged("[代理] 检测到用户选择代理登录"));
  EXPECT_FALSE(Logged("成功添加代理设置到SDK中"));
  EXPECT_TRUE(Logged("用户代理连接失败了，尝试直接连接"));
}

// In order: an empty host, no host, port 0, a port that is no number, and no port.
INSTANTIATE_TEST_SUITE_P(Settings,
                         UnloadableUserProxyLogon,
                         ::testing::Values(R"({"switch": 1, "host": "", "port": "8080"})",
                                           R"({"switch": 1, "port": "8080"})",
                                           R"({"switch": 1, "host": "127.0.0.1", "port": "0"})",
                                           R"({"switch": 1, "host": "127.0.0.1", "port": "proxy"})",
                                           R"({"switch": 1, "host": "127.0.0.1"})"));

class RefusingUserProxyLogon : public UserProxyLogon {
  int UserProxyRefuses() override { return 407; }
};

// The refused tunnel never reaches the service, so the one configuration it holds belongs to the
// direct attempt.
TEST_F(RefusingUserProxyLogon, ARefusedUserProxyFallsBackToDirect) {
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(1));
  EXPECT_EQ(Results()[0].first, 200);
  EXPECT_EQ(userProxy_.ConnectLines().size(), 1u);
  const auto configs = service_.Configurations();
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_FALSE(configs[0].hasProxy);
  // The direct mode that worked is kept for the next logon.
  EXPECT_EQ(UsageCounts(), (Names{kCount, kFailed}));
  // Closes the session without a logout before the second logon.
  kelhost::RunOnQueue(2, [] { Client().CloseSession(); });
  ASSERT_EQ(Connect(), 0);
  // The first result is still in the list, so the second logon is done when there are 2.
  ASSERT_TRUE(WaitResults(2));
  // Still 1: the second logon did not go to the user's proxy again. The usage counts were emptied
  // by the earlier check, so the empty list below speaks for this logon alone.
  EXPECT_EQ(userProxy_.ConnectLines().size(), 1u);
  EXPECT_EQ(UsageCounts(), Names{});
}

TEST_F(ClientTest, AnswersOfAReplacedSessionNeverDriveTheCurrentOne) {
  kelpush::Answer silent;
  silent.silent = true;
  // The script is used up in order, so the first request stays unanswered and the second gets the
  // 200.
  service_.ScriptConnect({silent, Code(200)});
  ASSERT_EQ(Connect(), 0);
  // Without this wait the second logon could replace the session before its request arrived, and
  // the 200 might go to the wrong one.
  ASSERT_TRUE(service_.WaitFor([&] { return service_.ConnectRequests().size() == 1; }));
  // A second logon replaces the session; the first one's transaction is answered
  // as failed when it closes, and must not start a fall-back.
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(1));
  EXPECT_EQ(Results()[0].first, 200);
  // Runs out the transaction limit, so a late failure of the first session is certain to have come
  // before the counts are checked.
  kelhost::AdvanceClock(kTransactionLimitMs);
  kelhost::WaitIdle();
  ASSERT_TRUE(service_.WaitFor([&] { return Logged("of a replaced session, ignored"); }));
  EXPECT_EQ(service_.Configurations().size(), 2u);
  EXPECT_EQ(Results().size(), 1u);
  EXPECT_TRUE(Connected());
}

TEST_F(ClientTest, ACancelledConnectTellsNobody) {
  kelpush::Answer late = Code(200);
  late.delayMs = 1000;
  service_.ScriptConnect({late});
  ASSERT_EQ(Connect(), 0);
  int cancelled = -1;
  kelhost::RunOnQueue(2, [&] {
    // The callback is a plain function pointer, so the lambda cannot capture the local; a static
    // pointer carries its address in.
    static int* seen;
    seen = &cancelled;
    Client().CancelConnect([](int code) { *seen = code; });
  });
  // The cancellation is confirmed with 0 before the service's answer has come.
  EXPECT_EQ(cancelled, 0);
  ASSERT_TRUE(service_.WaitFor([&] { return service_.ConnectRequests().size() == 1; }));
  // Lets the delayed 200 out. A success that arrives after the cancellation must lead to neither a
  // subscription nor a result.
  kelhost::AdvanceClock(1000);
  ASSERT_TRUE(service_.WaitFor([&] { return Logged("But UI Canceled"); }));
  EXPECT_TRUE(Results().empty());
  EXPECT_TRUE(service_.Subscriptions().empty());
  EXPECT_EQ(service_.Configurations().size(), 1u) << "no fall-back either";
}

TEST_F(ClientTest, FailedSubscriptionsAreSentThreeTimesThenReported) {
  // Each answer has its own text, so the "c" in the result shows that the last of the three
  // attempts is the one reported.
  service_.ScriptSubscribe({Code(500, "a"), Code(500, "b"), Code(500, "c")});
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(1));
  EXPECT_EQ(Results()[0], std::make_pair(500, std::string("c")));
  EXPECT_EQ(service_.Subscriptions().size(), 3u);
  // One full keep-alive period, in which a running timer would have sent once.
  kelhost::AdvanceClock(180000);
  kelhost::WaitIdle();
  EXPECT_EQ(service_.KeepAlives(), 0) << "no keep-alive without a subscription";
}

TEST_F(ClientTest, SubscriptionSucceedsOnTheThirdAttempt) {
  // Only two answers are scripted; the third attempt gets the service's default, a success.
  service_.ScriptSubscribe({Code(500, "a"), Code(503, "b")});
  LogOn();
  EXPECT_EQ(service_.Subscriptions().size(), 3u);
  EXPECT_EQ(Results().size(), 1u);
}

TEST_F(ClientTest, KeepsAliveEveryPeriodAndNotAfterLogout) {
  LogOn();
  for (int i = 1; i <= 3; ++i) {
    // One millisecond short of the period nothing new may be sent, and the next millisecond must
    // send exactly one. After round i the total is i.
    kelhost::AdvanceClock(179999);
    kelhost::WaitIdle();
    EXPECT_EQ(service_.KeepAlives(), i - 1);
    kelhost::AdvanceClock(1);
    // The next period starts only once the client read the answer: a clock moved on
    // while the answer is still on its way would count the link as lost.
    ASSERT_TRUE(service_.WaitFor([&] {
      return service_.KeepAlives() == i && !kelrelay::KeepAliveAnswerPending(Client().session());
    })) << i;
  }
  kelhost::RunOnQueue(2, [] {
    EXPECT_EQ(Client().Logout(), 0);
    // After a logout the state is 6, not the 0 of a client that never connected.
    EXPECT_EQ(Client().GetState(), 6);
    EXPECT_FALSE(Client().IsConnected());
  });
  ASSERT_TRUE(service_.WaitFor([&] { return service_.Goodbyes() == 1; }));
  // Two more periods pass, so a timer left running would raise the count above 3.
  kelhost::AdvanceClock(2 * 180000);
  kelhost::WaitIdle();
  EXPECT_EQ(service_.KeepAlives(), 3);
  // Only the send queue's deadline scan runs on: it lives as long as the process.
  EXPECT_EQ(kelhost::LiveTimerCount(), 1u);
}

TEST_F(ClientTest, DisconnectNoticesReachTheStateListeners) {
  struct Case {
    const char* reason;
    int action;
    bool told;
  };
  // Actions 372 and 398 are told while their neighbours 371 and 399 are not, which marks both ends
  // of that range; 0 and 303 are told as well. The reason is compared without regard to case, and
  // another or a missing reason with action 1 is told too.
  const Case cases[] = {{"Disconnect", 372, true},  {"DISCONNECT", 398, true},
                        {"disconnect", 0, true},    {"Disconnect", 303, true},
                        {"Disconnect", 371, false}, {"Disconnect", 399, false},
                        {"kicked", 1, true},        {nullptr, 1, true}};
  for (const Case& c : cases) {
    g_told.Reset();
    // An untold notice leaves no change behind, so the next round simply logs on again and
    // replaces the session.
    LogOn();
    ASSERT_TRUE(service_.InjectDisconnect(c.reason, service_.DisconnectData(c.action, 7)));
    if (c.told) {
      ASSERT_TRUE(g_told.WaitFor([] { return !g_told.states.empty(); }))
          << (c.reason ? c.reason : "null") << " " << c.action;
      EXPECT_EQ(g_told.states[0], std::make_pair(2, 4));
      EXPECT_FALSE(Connected());
    } else {
      // The log line proves that the notice was handled, so the empty list means it was held back
      // and not that it is still on its way.
      ASSERT_TRUE(service_.WaitFor([&] { return Logged("分发Callback/Disconnect"); }));
      EXPECT_TRUE(g_told.states.empty()) << c.action;
      // The line must not be found again in the next round, where it would end the wait too early.
      log_.clear();
    }
  }
}

TEST_F(ClientTest, AnUnreadableDisconnectBlockChangesNothing) {
  for (const std::string& block : {std::string("\xff\xff\xff", 3), std::string()}) {
    LogOn();
    // Clears older lines, so the wait below is for this round's notice.
    log_.clear();
    ASSERT_TRUE(service_.InjectDisconnect("Disconnect", block));
    ASSERT_TRUE(service_.WaitFor([&] { return Logged("on_disconnect_callback"); }));
    kelhost::WaitIdle();
    EXPECT_TRUE(g_told.states.empty()) << block.size();
    // The next LogOn reads the first result, so this round's must be gone.
    g_told.Reset();
  }
  // A dropped connection is told once, with the same pair.
  LogOn();
  ASSERT_TRUE(service_.DropConnection());
  ASSERT_TRUE(g_told.WaitFor([] { return !g_told.states.empty(); }));
  // Gives a second notice time to arrive before the count is taken.
  kelhost::WaitIdle();
  EXPECT_EQ(g_told.states.size(), 1u);
}

TEST_F(ClientTest, AServiceThatNeverAnswersEndsInAReportedFailure) {
  kelpush::Answer silent;
  silent.silent = true;
  // One silent answer for the direct attempt and one for the system proxy mode that follows.
  service_.ScriptConnect({silent, silent});
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(service_.WaitFor([&] { return service_.ConnectRequests().size() == 1; }));
  kelhost::AdvanceClock(kTransactionLimitMs);
  // The clock may move on only after the second request has arrived, because its own limit starts
  // there. Together the two attempts take 180000 ms of host time.
  ASSERT_TRUE(service_.WaitFor([&] { return service_.ConnectRequests().size() == 2; }));
  kelhost::AdvanceClock(kTransactionLimitMs);
  ASSERT_TRUE(WaitResults(1));
  EXPECT_EQ(Results()[0].first, -1);
  kelhost::RunOnQueue(2, [] { EXPECT_FALSE(Client().IsConnected()); });
  // Not stuck: the next logon goes through.
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(2));
  EXPECT_EQ(Results()[1].first, 200);
}

TEST_F(ClientTest, MalformedAndDroppedAnswersFailCleanly) {
  kelpush::Answer garbage;
  garbage.raw = true;
  garbage.rawAnswer = std::string("\xff\xff\xff\xff", 4);
  kelpush::Answer drop;
  drop.drop = true;
  // The first attempt gets an answer that cannot be read and the second loses its connection. Both
  // count as failures that allow a fall-back, and the listener hears one -1.
  service_.ScriptConnect({garbage, drop});
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(1));
  EXPECT_EQ(Results()[0].first, -1);
  EXPECT_EQ(service_.ConnectRequests().size(), 2u) << "direct, then the system's (absent) proxy";
  // A subscription whose connection closes mid-transaction is retried on the
  // dead session and reported; nothing hangs.
  kelpush::Answer dropSub;
  dropSub.drop = true;
  service_.ScriptSubscribe({dropSub});
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(2));
  // The test asks only that the failure is reported, not with which code.
  EXPECT_NE(Results()[1].first, 200);
}

// No logon comes first, so views can be made without a session. The last call uses the same bytes
// with their right length and succeeds, which ties each refusal above to its own bad argument.
TEST_F(ClientTest, ProtobufViewsOfBadInputAreNull) {
  kelhost::RunOnQueue(2, [] {
    IMqttPbParser* view = reinterpret_cast<IMqttPbParser*>(1);
    const std::string good = "\x08\x05";  // Disconnect {action 5}
    Client().CreateProtobufParser(&view, "Disconnect", good.data(), 0);
    EXPECT_EQ(view, nullptr);
    Client().CreateProtobufParser(&view, "NoSuchSchema", good.data(), 2);
    EXPECT_EQ(view, nullptr);
    Client().CreateProtobufParser(&view, "Disconnect", nullptr, 2);
    EXPECT_EQ(view, nullptr);
    Client().CreateProtobufParser(&view, "Disconnect", "\xff", 1);
    EXPECT_EQ(view, nullptr);
    Client().CreateProtobufParser(&view, "Disconnect", good.data(), 2);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetInteger("action", 0), 5);
    view->Release();
  });
}

// Neither call may leave anything behind that a following logon would send in place of the token
// given to Connect.
TEST_F(ClientTest, TokenIsReplacedOnlyByANonEmptyText) {
  kelhost::RunOnQueue(2, [] {
    Client().SetToken("");
    Client().SetToken(nullptr);
  });
  LogOn();
  EXPECT_EQ(service_.ConnectRequests()[0].token, "user-token");
}

// Both callbacks have run by the time ProbeConnect returns, so nothing is waited for. The connect
// listener gets a second result with code 1, while the probe callback gets 0, meaning it did not
// fail.
TEST_F(ClientTest, ProbeWhileConnectedAnswersAtOnce) {
  LogOn();
  kelhost::RunOnQueue(2, [] { EXPECT_EQ(Client().ProbeConnect(OnProbe), 0); });
  ASSERT_EQ(Results().size(), 2u);
  EXPECT_EQ(Results()[1], std::make_pair(1, std::string()));
  EXPECT_EQ(g_told.probes, (std::vector<std::pair<int, std::string>>{{0, ""}}));
}

TEST_F(ClientTest, ProbeLogsOnWithTheProbeIdentityAndLeavesNoSession) {
  ASSERT_TRUE(service_.WaitFor([] { return true; }));
  kelhost::RunOnQueue(2, [] { EXPECT_EQ(Client().ProbeConnect(OnProbe), 0); });
  ASSERT_TRUE(g_told.WaitFor([] { return !g_told.probes.empty(); }));
  EXPECT_EQ(g_told.probes[0].first, 0);
  const auto requests = service_.ConnectRequests();
  ASSERT_EQ(requests.size(), 1u);
  // The identity comes from the probe entries of the settings, not from a user's Connect.
  EXPECT_EQ(requests[0].userId, 900001);
  EXPECT_EQ(requests[0].token, "probe-secret");
  // The probe stops after the logon itself: it subscribes to nothing.
  EXPECT_TRUE(service_.Subscriptions().empty());
  EXPECT_FALSE(Connected()) << "the probe's session does not stay logged on";
  EXPECT_FALSE(Logged("probe-secret"));
  // The next logon is the user's own.
  ASSERT_EQ(Connect(), 0);
  ASSERT_TRUE(WaitResults(1));
  EXPECT_EQ(service_.ConnectRequests().back().userId, 10001);
  EXPECT_EQ(service_.ConnectRequests().back().token, "user-token");
}

TEST_F(ClientTest, ProbeOfAnUnreachableServiceReportsFailure) {
  kelpush::Answer drop;
  drop.drop = true;
  // Both modes have to fail before the probe reports; one drop alone would be followed by a
  // successful second attempt.
  service_.ScriptConnect({drop, drop});
  kelhost::RunOnQueue(2, [] { Client().ProbeConnect(OnProbe); });
  ASSERT_TRUE(g_told.WaitFor([] { return !g_told.probes.empty(); }));
  EXPECT_EQ(g_told.probes[0].first, 1);
  // Lets any further callback arrive, so the count of 1 shows that the failure is told once.
  kelhost::WaitIdle();
  EXPECT_EQ(g_told.probes.size(), 1u);
}

TEST_F(ClientTest, ComponentBaseAnswersAndBothStopsLogOut) {
  IKelComponentRegistry* registry =
      kel::globalFrameworkV2()->GetFrameworkV1()->GetComponentRegistry();
  // Puts the test's own client in the registry, so that it is called through the base interface as
  // the host would.
  registry->RegisterComponent(3, &Client());
  IKelComponentBase* base = registry->FindComponent(3);
  ASSERT_EQ(base, static_cast<IKelComponentBase*>(&Client()));
  LogOn();
  kelhost::RunOnQueue(2, [&] {
    // An unusual start value shows that QueryComponent leaves the flags alone and that the 0 read
    // later was written by GetFlags.
    int flags = -7;
    EXPECT_EQ(base->QueryComponent(3, &flags), 1);
    EXPECT_EQ(base->QueryFeature(3), 1);
    EXPECT_EQ(base->OnAttach(), 0);
    EXPECT_EQ(base->OnStart(), 0);
    EXPECT_EQ(base->OnIdle(), 0);
    EXPECT_EQ(flags, -7);
    EXPECT_EQ(base->GetFlags(&flags), 0);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(base->GetFlags(nullptr), 0);
    EXPECT_TRUE(Client().IsConnected()) << "only the two stops end the session";
    EXPECT_FALSE(Client().exiting());
  });
  // Lambdas without captures turn into function pointers, so both stops can share one table.
  const std::pair<const char*, int (*)(IKelComponentBase*)> stops[] = {
      {"OnShutdown", [](IKelComponentBase* b) { return b->OnShutdown(1); }},
      {"OnStop", [](IKelComponentBase* b) { return b->OnStop(); }}};
  for (const auto& [name, stop] : stops) {
    // The first stop finds the session from above. The second needs a new logon, and the old
    // result must be cleared before LogOn checks the first entry.
    if (!Connected()) {
      g_told.Reset();
      LogOn();
    }
    // The bindings are copied into new captures because C++17 lambdas cannot capture structured
    // bindings directly.
    kelhost::RunOnQueue(2, [&, stop = stop, name = name] {
      EXPECT_EQ(stop(base), 0) << name;
      EXPECT_FALSE(Client().IsConnected()) << name;
      EXPECT_TRUE(Client().exiting()) << name << " logs out, not only closes";
    });
  }
}

TEST_F(ClientTest, PluginRegistersTheClientAsComponentThree) {
  kelhost::PluginInfo info;
  std::string error;
  ASSERT_TRUE(kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libPushlane.so", "", &info, &error))
      << error;
  IKelComponentRegistry* registry =
      kel::globalFrameworkV2()->GetFrameworkV1()->GetComponentRegistry();
  auto* client = static_cast<IKelMqttClient*>(registry->FindComponent(3));
  ASSERT_NE(client, nullptr);
  // The library carries its own instance, apart from the one linked into the test, so a call on
  // one does not touch the other.
  EXPECT_NE(client, static_cast<IKelMqttClient*>(&Client())) << "the plug-in's own client";
  kelhost::RunOnQueue(2, [&] { EXPECT_STREQ(client->GetStateName(), "m_client is null"); });
  // RTLD_NOLOAD gives a handle only if the library is already loaded, so this looks at the copy
  // the host uses. It adds a reference, which dlclose gives back.
  void* handle =
      dlopen((std::string(KEL_BIN_DIR) + "/libPushlane.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(dlsym(handle, "SetFramework"), nullptr);
  EXPECT_NE(dlsym(handle, "InitKelModule"), nullptr);
  // The mangled name of KelRCSClient::Instance() must stay hidden; the two entry points checked
  // above are what the library shows.
  EXPECT_EQ(dlsym(handle, "_ZN12KelRCSClient8InstanceEv"), nullptr) << "nothing else is exported";
  dlclose(handle);
}

}  // namespace
