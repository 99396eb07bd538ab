/*
 * Logs the messaging client on to the push service, subscribes it and keeps the session alive.
 * Connect stores the arguments, SdkConnect picks a route, and ConnectWithMode creates a session
 * and sends the logon. The SDK answers on its own worker, where the callbacks at the end copy the
 * answer and post it to queue 2. There OnConnectRsp subscribes or tries the next route, and
 * OnSubscribeRsp starts the keep-alive timer. session_ holds the current session even after it is
 * closed, so late answers are recognised by comparing with it.
 */
#include "ClientSession.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ClientPost.h"
#include "CpuTimeTracker.h"
#include "HostDataAccess.h"
#include "KelRCSClient.h"
#include "ProtobufParser.h"
#include "TransportLog.h"
#include "basekit/KelRunnable.h"
#include "mqtt_msg_callback_helper.h"
#include "toolkit/AsciiCase.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/UsageCount.h"

namespace {

const char* const kPrefix = kMqttLogTag;
// Shorter than the 300 seconds given to the SDK in CreateClientSession, which leaves 120 seconds
// to spare for a late tick.
constexpr unsigned kKeepAliveMs = 180000;
// Both topics carry the same options; a change to one list has to be made in the other to keep
// them alike.
const char kTopicSf[] =
    "SF?types=1,2,3,4,5,6,7,9,11,12,13,14,15,16,17,18&offline=2&batch=10&exts=pctxt,at,exvcard,"
    "customertouri,customerformuri";
const char kTopicRt[] =
    "RT?types=1,2,3,4,5,6,7,9,11,12,13,14,15,16,17,18&offline=2&batch=10&exts=pctxt,at,exvcard,"
    "customertouri,customerformuri";

// strnlen stops at the end of the array, so a field filled to its last byte without a terminator
// is not read past its end.
std::string CopyField(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

}  // namespace

// For log lines only. It returns literals, so the result needs no release, and it tells apart
// states that GetState folds into 0.
const char* GetMqttStateName(int state) {
  switch (state) {
    case RLY_STATE_NEW:
      return "eMQTT_State_New";
    case RLY_STATE_CLOSED:
      return "eMQTT_State_Closed";
    case RLY_STATE_CONNECT_FAILED:
      return "eMQTT_State_ConnectFailed";
    case RLY_STATE_DISCONNECTED:
      return "eMQTT_State_Disconnected";
    case RLY_STATE_CONNECTING:
      return "eMQTT_State_Connecting";
    case RLY_STATE_CLOSING:
      return "eMQTT_State_Closing";
    case RLY_STATE_CONNECTED:
      return "eMQTT_State_Connected";
    default:
      return "unknown state";
  }
}

// The push SDK's log lines, on any thread. The SDK's texts never hold field values.
void mqtt_log_func(int level, const char* text) {
  // Level 2 is the first name, so level 4 gives INFO. Levels outside 2 to 7 would index past the
  // table and are printed as numbers.
  static const char* const kNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
  if (level >= 2 && level <= 7) {
    TransportLog(1, "mqtt_log_func", "%s_SDK_[%s]: %s", kPrefix, kNames[level - 2],
                 text ? text : "");
  } else {
    TransportLog(1, "mqtt_log_func", "%s_SDK_[%d]: %s", kPrefix, level, text ? text : "");
  }
}

// Does its work once; later calls return at once. After a failure the flag stays false, so the
// next ConnectWithMode tries again.
bool ClientSession::InitSdk() {
  if (sdkInitialised_)
    return true;
  wchar_t folderWide[kExeFolderPathUnits];
  BuildExeFolderPath(folderWide);
  std::string folder = kel::KelString(folderWide).ToUTF8();
  // Safe on UTF-8, because the bytes of a multibyte character are all 0x80 or above and never
  // equal a backslash.
  for (char& c : folder) {
    if (c == '\\')
      c = '/';
  }
  // File names go to the file system as UTF-8 here, whatever the ANSI code page.
  rly_proto_register((folder + "/rly_contents.pb").c_str());
  int result;
  {
    // Lives to the end of this block, so it spans both the first attempt and the retry.
    CpuTimeTracker tracker(L"rly_init_sdk");
    result = rly_init_sdk(1, mqtt_log_func, folder.c_str());
    if (result != 0) {
      LOG1("%s initSdk failed, 重试一次 %s", kPrefix, rly_lasterror());
      result = rly_init_sdk(1, mqtt_log_func, folder.c_str());
    }
  }
  if (result != 0) {
    LOG1("%s initSdk failed, 重试也失败 %s", kPrefix, rly_lasterror());
    return false;
  }
  sdkInitialised_ = true;
  LOG1("%s initSdk 成功", kPrefix);
  return true;
}

// The set keeps a listener once however often it is added, and null is ignored; the result is 0
// either way.
int ClientSession::AddStateListener(void (*listener)(const int*)) {
  if (listener)
    stateListeners_.insert(listener);
  return 0;
}

// The closed flag is needed besides the SDK's state, since session_ keeps its handle after a
// close. The flag is cleared only once a logon or subscription was accepted.
bool ClientSession::IsConnected() {
  rly_session* s = session_.load();
  return s && !sessionClosed_ && rly_session_state(s) == RLY_STATE_CONNECTED;
}

// The short way out: it closes the SDK session but sends no closing event and leaves the timer and
// the runtime's session id alone. Logout does the full work through CloseSession.
void ClientSession::Abandon() {
  if (rly_session* s = session_.load())
    rly_session_close(s);
  exiting_ = true;
}

int ClientSession::Logout() {
  CloseSession();
  exiting_ = true;
  return 0;
}

// Translates the SDK's states into the client's own numbers: 1 connecting, 2 connected, 3 connect
// failed, 4 disconnected, 5 closing, 6 closed, and 0 for no session, a new one or an unknown
// state. ConnectWithMode relies on 6.
int ClientSession::GetState() {
  rly_session* s = session_.load();
  if (!s)
    return 0;
  switch (rly_session_state(s)) {
    case RLY_STATE_CLOSED:
      return 6;
    case RLY_STATE_CONNECT_FAILED:
      return 3;
    case RLY_STATE_DISCONNECTED:
      return 4;
    case RLY_STATE_CONNECTING:
      return 1;
    case RLY_STATE_CLOSING:
      return 5;
    case RLY_STATE_CONNECTED:
      return 2;
    default:
      return 0;
  }
}

const char* ClientSession::GetStateName() {
  rly_session* s = session_.load();
  return s ? GetMqttStateName(rly_session_state(s)) : "m_client is null";
}

// The closing event goes out first, while the session is still open, and says whether there was
// one. The handle stays in session_, so an answer still under way matches it and is then dropped
// by IsStale for its closed state.
void ClientSession::CloseSession() {
  rly_session* s = session_.load();
  events_.OnSessionClosing(s != nullptr);
  // Set before the SDK call, so that IsConnected answers false while the close is running.
  sessionClosed_ = true;
  if (s)
    rly_session_close(s);
  StopKeepAlive();
  if (IKelRuntimeInfo* runtime = GetRuntimeInfo())
    runtime->SetSessionId("");
}

// Null or empty keeps the token in use, unlike StoreConnectArgs, which clears it when there is
// none.
void ClientSession::SetToken(const char* token) {
  if (token && *token)
    token_ = token;
}

void ClientSession::OnDisconnected(const kel::KelString& reason) {
  sessionClosed_ = true;
  LOG1("%s OnDisconnected: %s", kPrefix, reason.ToUTF8().c_str());
  // In the numbers of GetState: from connected, 2, to disconnected, 4. Static, so the pointer
  // stays valid after the listener returns.
  static const int kDisconnected[2] = {2, 4};
  // A copy: a listener may add listeners.
  const std::set<void (*)(const int*)> listeners = stateListeners_;
  for (auto* listener : listeners)
    listener(kDisconnected);
}

// A notice can arrive after ConnectWithMode has put a new session in place. Without the comparison
// it would mark the new session closed and tell the listeners so.
void ClientSession::OnSessionDisconnected(rly_session* session, const kel::KelString& reason) {
  if (session != session_.load()) {
    LOG1("%s OnDisconnected of a replaced session, ignored", kPrefix);
    return;
  }
  OnDisconnected(reason);
}

void ClientSession::KeepAliveTick() {
  TransportLog(1, "KeepAlive", "%s_[KeepAlive]_发送keepalive", kPrefix);
  KeepAlive();
}

// Returns -1001 without a session, otherwise the SDK's own result.
int ClientSession::KeepAlive() {
  rly_session* s = session_.load();
  if (!s) {
    LOG1("%s KeepAlive client session is null, return", kPrefix);
    return -1001;
  }
  return rly_session_keepalive(s);
}

// Keeps at most one timer: a call while one is running changes nothing. Without a framework or
// message center no timer is started.
void ClientSession::StartKeepAlive() {
  if (keepAliveTimer_) {
    LOG1("%s_[KeepAlive]_检测到此前的定时器还存在，跳过", kPrefix);
    return;
  }
  IKelFramework* framework = KeptFramework();
  IKelMessageCenter* center = framework ? framework->GetMessageCenter() : nullptr;
  if (!center)
    return;
  LOG1("%s_[KeepAlive]_开启心跳定时器: %d 秒为间隔", kPrefix, 180);
  keepAliveTimer_ = kel::MakeFunctionalRunnable(this, &ClientSession::KeepAliveTick);
  if (!center->SetTimer(keepAliveTimer_, kKeepAliveMs, 0))
    keepAliveTimer_ = nullptr;  // the host deleted it
}

// Forgets the timer even when the framework is gone, so a later StartKeepAlive is not blocked by
// the old pointer.
void ClientSession::StopKeepAlive() {
  if (!keepAliveTimer_) {
    LOG2("%s_[KeepAlive]_停止定时器，此前已经没有改定时器了", kPrefix);
    return;
  }
  LOG1("%s_[KeepAlive]_停止定时器", kPrefix);
  IKelFramework* framework = KeptFramework();
  if (IKelMessageCenter* center = framework ? framework->GetMessageCenter() : nullptr)
    center->KillTimer(keepAliveTimer_);  // the host deletes the runnable
  keepAliveTimer_ = nullptr;
}

// Logon.

void ClientSession::StoreConnectArgs(const KelLogonConnectArgs* args) {
  // Everything is copied, because Connect deletes the token when it returns and the values are
  // needed again for each further route. A null token is stored as empty.
  if (!args)
    return;
  host_ = CopyField(args->host, sizeof(args->host));
  port_ = args->port;
  token_ = args->token ? args->token->ToUTF8() : std::string();
  userId_ = CopyField(args->userId, sizeof(args->userId));
}

// A result of 0 means that the logon is under way; its outcome comes later through the listener.
// Arguments refused before the listener is stored are reported by the result alone. The SDK's and
// session's error codes are all returned as 1.
int ClientSession::Connect(KelLogonConnectArgs* args, void (*listener)(int, const char*)) {
  // The token is released on every way out.
  struct TokenGuard {
    // Sets the token to null after deleting it, so the caller's struct is not left with a dangling
    // pointer.
    KelLogonConnectArgs* args;
    ~TokenGuard() {
      if (args) {
        delete args->token;
        args->token = nullptr;
      }
    }
  } guard{args};
  // An earlier CancelConnect would otherwise make OnConnectRsp drop the answer to this new logon.
  cancelRequested_ = false;
  exiting_ = false;
  probing_ = false;
  probeCallback_ = nullptr;
  if (!args) {
    LOG1("%sConnect return FAILED: pConnectArg is NULL", kPrefix);
    return 1;
  }
  const std::string userId = CopyField(args->userId, sizeof(args->userId));
  // Only the check matters here; ConnectWithMode parses the id again when it fills in the request.
  int64_t numeric = 0;
  if (!ParseUserId(userId.c_str(), &numeric)) {
    LOG1("%sConnect return FAILED: the user id is not 1 to 19 digits", kPrefix);
    return 1;
  }
  connectListener_ = listener;
  LOG1("%sConnect userId:%s, host:%s, port:%d", kPrefix, userId.c_str(),
       CopyField(args->host, sizeof(args->host)).c_str(), args->port);
  StoreConnectArgs(args);
  if (SdkConnect(userId_.c_str()) != 0)
    return 1;
  // Must come before the assignment below, because it compares with the previous user. On a first
  // logon the previous id is empty, so it reports a changed user and no earlier one.
  events_.OnLogonStarted(userId_, currentUserId_ != userId_, !currentUserId_.empty());
  currentUserId_ = userId_;
  InitModules();
  return 0;
}

// Starts with the route that last worked. Before any success, mode 0, the host's setting decides;
// a remembered IE proxy, mode 2, is used only if one is still configured, and otherwise the logon
// goes direct with mode 1.
int ClientSession::SdkConnect(const char* userId) {
  if (!userId)
    return 1;
  int mode = lastGoodLogonMode_;
  if (mode == 0) {
    mode = LogonModeFromHost();
    LOG1("%s[连接] 登录，获取登录方式为%d", kPrefix, mode);
  } else if (mode == 2) {
    std::string host;
    int port = 0;
    if (!GetIeProxy(&host, &port)) {
      LOG1("%s[连接] 使用IE代理登录成功，但本次没检测到IE代理，使用直连方式登录", kPrefix);
      mode = 1;
    }
  }
  return ConnectWithMode(mode);
}

// Returns 0, 2002 when no configuration could be made or 2003 when the SDK gave no session. On
// success session_ holds the new session, which is not yet connected.
int ClientSession::CreateClientSession(int mode) {
  CpuTimeTracker tracker(L"CreateClientSession");
  rly_proto* config = rly_proto_new("SessionConfiguration");
  if (!config)
    return 2002;
  rly_proto_put_string(config, "mqttHost", host_.c_str());
  rly_proto_put_integer(config, "mqttPort", port_);
  rly_proto_put_integer(config, "keepAliveSeconds", 300);
  // With 0 here, keep-alives are left to the client's own timer, which StartKeepAlive sets up.
  rly_proto_put_integer(config, "autoKeepAlive", 0);
  rly_proto_put_integer(config, "packetRetryChance", 3);
  rly_proto_put_integer(config, "packetTimeoutSeconds", 30);
  if (ProxySwitchOn() && mode == 4) {
    LOG1("%s--[代理] 检测到用户选择代理登录。", kPrefix);
    std::string proxyHost, userName;
    int proxyPort = 0;
    if (LoadUserProxy(&proxyHost, &proxyPort, &userName) == 0) {
      LOG1("%s--[代理] host:%s, port:%d, user:%s", kPrefix, proxyHost.c_str(), proxyPort,
           userName.c_str());
      rly_proto* proxy = rly_proto_put_proto(config, "proxyInfo");
      rly_proto_put_string(proxy, "type", "http-tunnel");
      rly_proto_put_string(proxy, "host", proxyHost.c_str());
      rly_proto_put_integer(proxy, "port", proxyPort);
      LOG1("%s--[代理] 成功添加代理设置到SDK中", kPrefix);
    }
  } else if (mode == 2) {
    std::string proxyHost;
    int proxyPort = 0;
    // Read again here, as the proxy may have changed since the route was picked. If none is found
    // the session has no proxy but the mode stays 2, so a failure ends the chain in OnConnectRsp.
    if (GetIeProxy(&proxyHost, &proxyPort)) {
      rly_proto* proxy = rly_proto_put_proto(config, "proxyInfo");
      rly_proto_put_string(proxy, "type", "http-tunnel");
      rly_proto_put_string(proxy, "host", proxyHost.c_str());
      rly_proto_put_integer(proxy, "port", proxyPort);
      LOG1("%s--[代理] 成功添加IE代理设置到SDK中", kPrefix);
    }
  } else {
    LOG1("%s--[代理] 用户选择自动识别方式登录，先尝试直连", kPrefix);
    // Also reached for mode 4 when the proxy switch is off. Recording it as direct makes the IE
    // proxy the next route after a failure, not a second direct try.
    logonMode_ = 1;
  }
  char* bytes = nullptr;
  const int length = rly_proto_serialize(config, &bytes);
  rly_pb_buffer buffer{bytes, length, config};
  LOG1("%s连接， rly_session_new_withpb", kPrefix);
  rly_session* created = rly_session_new_withpb(&buffer);
  if (!created) {
    LOG1("%s连接， rly_session_new_withpb 失败，重试一次", kPrefix);
    created = rly_session_new_withpb(&buffer);
  }
  if (!created) {
    LOG1("%s 连接rly_session_new_withpt failed %s", kPrefix, rly_lasterror());
    return 2003;
  }
  // Stored before the callbacks are set, because on_state_changed ignores a session that is not
  // the client's current one.
  session_.store(created);
  rly_session_set_callbacks(created, rcs::net::on_state_changed, rcs::net::on_disconnect_callback,
                            rcs::net::on_message_received);
  return 0;
}

// Returns 0 once the logon request is handed to the SDK, else a code from 2001 to 2004. After an
// error no answer will come, so the caller has to report it.
int ClientSession::ConnectWithMode(int mode) {
  logonMode_ = mode == 0 ? 1 : mode;
  if (!sdkInitialised_ && !InitSdk()) {
    LOG1("%s 尝试连接，但sdk初始化失败了，通知界面", kPrefix);
    return 2001;
  }
  LOG1("%s 尝试连接，当前sdk的连接状态为:%s，关session, CreateSession", kPrefix, GetStateName());
  // 6 is closed: closing such a session again would repeat the closing event.
  if (session_.load() && GetState() != 6) {
    CpuTimeTracker tracker(L"ClientSession::rly_session_close");
    CloseSession();
  }
  if (int result = CreateClientSession(logonMode_))
    return result;
  static bool sdkStarted = false;  // queue 2 only
  // The SDK's thread is started once per process, after the first session exists. If starting
  // fails the flag stays false and the next logon tries again.
  if (!sdkStarted) {
    LOG1("%s 尝试连接，启动sdk线程", kPrefix);
    sdkStarted = rly_start_sdk() == 0;
  }
  rly_tx* tx = rly_tx_new(session_.load(),
                          rly_get_schema(1, "sdk_tx_new_connect", "ConnectArgs", "ConnectAck"));
  if (!tx)
    return 2004;
  rly_proto* request = rly_tx_request(tx);
  int64_t numericId = 0;
  ParseUserId(userId_.c_str(), &numericId);  // checked before; 0 when not a number
  rly_proto_put_long(request, "userId", numericId);
  rly_proto_put_string(request, "epid", GetClientEpid().ToUTF8().c_str());
  rly_proto_put_string(request, "token", token_.c_str());
  rly_tx_set_callback(tx, rcs::net::on_connect_response);
  LOG1("%s[连接] userId:%s, host:%s, port:%d", kPrefix, userId_.c_str(), host_.c_str(), port_);
  if (rly_session_connect(tx) != 0)
    return 2004;
  return 0;
}

// Decides what follows a logon answer. A code below 400 other than 200 moves on to the next route:
// the user's proxy 4, then direct 1, then the IE proxy 2, after which the failure is reported. A
// code of 400 or more is reported at once, without trying another route.
void ClientSession::OnConnectRsp(rly_session* session, const KelConnectAck& ack) {
  LOG1("%s[连接] 返回%d, reason:%s, sessionId:%s", kPrefix, ack.code, ack.reason.c_str(),
       ack.sessionId.c_str());
  if (IsStale(session, "[连接]", ack.code))
    return;
  if (cancelRequested_) {
    LOG1("%s[连接] 返回%d, reason: %s, But UI Canceled, close_session", kPrefix, ack.code,
         ack.reason.c_str());
    return;
  }
  if (logonMode_ != 1) {
    SendUsageCount("Logon_ProxyLogon_Count");
    SendUsageCount(ack.code == 200 ? "Logon_ProxyLogon_Success" : "Logon_ProxyLogon_Failed");
  }
  if (ack.code == 200) {
    sessionClosed_ = false;
    events_.OnSessionUp(false);
    if (IKelRuntimeInfo* runtime = GetRuntimeInfo())
      runtime->SetSessionId(ack.sessionId.c_str());
    // The next SdkConnect starts with this route.
    lastGoodLogonMode_ = logonMode_;
    // A normal logon is not yet reported as a success; that waits for the subscription's answer. A
    // probe is reported right here and never subscribes.
    if (!probing_) {
      SdkSubscribe();
      return;
    }
    ReportConnectResult(200, ack.reason.c_str());
    // The probe only asked whether the service answers: its session, logged on
    // under the probe identity, is not left open as if the user were connected.
    CloseSession();
    return;
  }
  if (ack.code < 400) {
    if (lastGoodLogonMode_ == logonMode_)
      LOG1("%s[连接] 用上次直连失败了，尝试IE代理连接", kPrefix);
    int next = 0;
    if (logonMode_ == 1) {
      LOG1("%s[连接] 直连失败了，尝试IE代理连接", kPrefix);
      next = 2;
    } else if (logonMode_ == 4) {
      LOG1("%s[连接] 用户代理连接失败了，尝试直接连接", kPrefix);
      next = 1;
    } else {
      LOG1("%s[连接] 连接失败了，告知业务", kPrefix);
      ReportConnectResult(ack.code, ack.reason.c_str());
      return;
    }
    const int result = ConnectWithMode(next);
    // The request was not sent, so no callback will follow and this is the only chance to tell the
    // listener.
    if (result != 0) {
      LOG1("%s[连接] 还未进行连接就失败了，且无法继续，通知界面", kPrefix);
      ReportConnectResult(result, "");
    }
    return;
  }
  ReportConnectResult(ack.code, ack.reason.c_str());
}

// Answers are posted, so the session may have been replaced or closed before they are handled.
// Both response handlers ask here before they change any state.
bool ClientSession::IsStale(rly_session* session, const char* what, int code) {
  if (session != session_.load()) {
    LOG1("%s%s 返回%d of a replaced session, ignored", kPrefix, what, code);
    return true;
  }
  if (rly_session_state(session) == RLY_STATE_CLOSED) {
    // Closed by a logout or a close while the logon ran: it must not log on again.
    LOG1("%s%s 返回%d of a closed session, ignored", kPrefix, what, code);
    return true;
  }
  return false;
}

void ClientSession::ReportConnectResult(int code, const char* text) {
  if (connectListener_)
    connectListener_(code, text);
  if (probeCallback_) {
    auto* callback = probeCallback_;
    // Cleared before the call, so a callback that starts a new probe does not have its settings
    // wiped afterwards.
    probeCallback_ = nullptr;
    probing_ = false;
    // The callback gets 0 for a positive code and 1 otherwise: 401 still means that the service
    // answered.
    callback(code <= 0 ? 1 : 0, text);
  }
}

// Returns 2005 without a session and 2004 when the SDK gives no transaction. Only a request that
// was handed over counts as an attempt.
int ClientSession::SdkSubscribe() {
  LOG1("%s[订阅] 开始订阅", kPrefix);
  rly_session* s = session_.load();
  if (!s) {
    LOG1("%s[订阅]  订阅失败，当前还没有登录", kPrefix);
    return 2005;
  }
  rly_tx* tx =
      rly_tx_new(s, rly_get_schema(2, "sdk_tx_new_subscribe", "SubscribeArgs", "BasicResult"));
  if (!tx)
    return 2004;
  rly_proto* request = rly_tx_request(tx);
  // The two topics are put as separate values under the same field name, not joined into one
  // string.
  rly_proto_put_string(request, "topics", kTopicSf);
  rly_proto_put_string(request, "topics", kTopicRt);
  rly_tx_set_callback(tx, rcs::net::on_subscribe_response);
  rly_session_subscribe(tx);
  ++subscribeAttempts_;
  return 0;
}

void ClientSession::OnSubscribeRsp(rly_session* session, int code, const kel::KelString& reason) {
  const std::string text = reason.ToUTF8();
  if (IsStale(session, "[订阅]", code))
    return;
  if (cancelRequested_) {
    LOG1("%s[订阅] 返回%d, reason: %s, But UI Canceled, close_session", kPrefix, code,
         text.c_str());
    return;
  }
  if (code == 200) {
    LOG1("%s[订阅] 成功", kPrefix);
    // This is where a normal logon is reported as successful, before the session-up event and the
    // keep-alive timer.
    if (connectListener_)
      connectListener_(200, text.c_str());
    if (probeCallback_) {
      auto* callback = probeCallback_;
      probeCallback_ = nullptr;
      probing_ = false;
      callback(0, text.c_str());
    }
    sessionClosed_ = false;
    subscribeAttempts_ = 0;
    // true marks the session as subscribed; OnConnectRsp sends the same event with false after the
    // logon alone.
    events_.OnSessionUp(true);
    StartKeepAlive();
    return;
  }
  // Counting from 0, the first and second failures send the request again and the third is
  // reported.
  if (subscribeAttempts_ < 3) {
    const int result = SdkSubscribe();
    if (result != 0)
      ReportConnectResult(result, "");
    return;
  }
  ReportConnectResult(code, text.c_str());
}

// Stops nothing in the SDK: it sets a flag that makes the answers be dropped when they arrive, and
// confirms at once. The next Connect clears the flag.
int ClientSession::CancelConnect(void (*callback)(int)) {
  cancelRequested_ = true;
  if (callback)
    callback(0);
  return 0;
}

int ClientSession::ProbeConnect(void (*callback)(int, const char*)) {
  probeCallback_ = callback;
  probing_ = true;
  // An open session already proves that the service answers, so no probe logon is made, which
  // would close it.
  if (IsConnected()) {
    if (connectListener_)
      connectListener_(1, "");
    probeCallback_ = nullptr;
    probing_ = false;
    if (callback)
      callback(0, "");
    return 0;
  }
  StartProbeConnect();
  return 0;
}

// Overwrites the stored host, port, user id and token with those of the probe, so a real logon
// afterwards has to go through Connect to put its own back.
int ClientSession::StartProbeConnect() {
  // The probe identity and the default push server are settings of the client.
  const std::string probeUserId = ClientSetting("probeUserId");
  const std::string probeToken = ClientSetting("probeToken");
  std::string host = ClientSetting("probeHost");
  int port = 7104;
  IKelConfigData* config = GetConfigData();
  IKelServerConfig* server = config ? config->GetServerConfig() : nullptr;
  if (!server)
    return 1;
  int64_t numeric = 0;
  if (!ParseUserId(probeUserId.c_str(), &numeric)) {
    LOG2("%s probe: the probe user id setting is not 1 to 19 digits", kPrefix);
    return 1;
  }
  // Without a messaging host in the server settings, the probe host setting and the port above
  // stay in use.
  if (const char* messagingHost = server->GetMessagingHost())
    SplitHostPort(messagingHost, &host, &port);
  KelLogonConnectArgs args;
  snprintf(args.userId, sizeof(args.userId), "%s", probeUserId.c_str());
  snprintf(args.host, sizeof(args.host), "%s", host.c_str());
  args.port = port;
  StoreConnectArgs(&args);
  // Has to follow StoreConnectArgs, which sets the token from the arguments and would overwrite
  // this one.
  token_ = probeToken;
  return SdkConnect(userId_.c_str());
}

// Callbacks of the push SDK, on its worker. Each copies what it read and posts it,
// tagged with the session it belongs to.
namespace rcs::net {

// Copies the strings, since the posted call runs later on another queue. Without an answer the ack
// keeps its initial values and is still posted, so the logon does not stay open without a result.
void on_connect_response(rly_tx* tx) {
  KelConnectAck ack;
  rly_proto* answer = rly_tx_answer(tx);
  if (answer) {
    rly_proto_get_integer(answer, "code", 0, &ack.code);
    auto text = [answer](const char* field) {
      const char* value = rly_proto_get_string(answer, field, 0);
      return std::string(value ? value : "");
    };
    ack.reason = text("reason");
    ack.link = text("link");
    ack.description = text("description");
    ack.redirectServer = text("redirectServer");
    ack.sessionId = text("sessionId");
  }
  TransportLog(
      1, __FUNCTION__,
      "%s[Connect] resp, code:%d, sessionId:%s, reason:%s, desc:%s, redirectServer:%s, link:%s",
      kPrefix, ack.code, ack.sessionId.c_str(), ack.reason.c_str(), ack.description.c_str(),
      ack.redirectServer.c_str(), ack.link.c_str());
  // Taken from the transaction and not from the client, so that IsStale can tell an old session's
  // answer from the current one's.
  rly_session* session = rly_tx_session(tx);
  kel::PostMemberCall(2, &KelRCSClient::Instance().Session(), &ClientSession::OnConnectRsp, session,
                      ack);
}

// A missing answer is posted as code 0 with an empty reason, which OnSubscribeRsp treats as a
// failed attempt.
void on_subscribe_response(rly_tx* tx) {
  int32_t code = 0;
  std::string reason;
  if (rly_proto* answer = rly_tx_answer(tx)) {
    rly_proto_get_integer(answer, "code", 0, &code);
    if (const char* r = rly_proto_get_string(answer, "reason", 0))
      reason = r;
  }
  TransportLog(1, __FUNCTION__, "%s SUBSCRIBLE Response, code:%d, reason:%s", kPrefix, code,
               reason.c_str());
  rly_session* session = rly_tx_session(tx);
  const kel::KelString wide = kel::KelString::FromUTF8(reason.c_str());
  kel::PostMemberCall(2, &KelRCSClient::Instance().Session(), &ClientSession::OnSubscribeRsp,
                      session, code, wide);
}

// Only logs, so it needs no posting. Changes of a session that is no longer the client's are left
// out.
void on_state_changed(rly_session* session) {
  if (!session || session != KelRCSClient::Instance().session())
    return;
  TransportLog(1, __FUNCTION__, "%s on_state_changed, newstate: %s", kPrefix,
               GetMqttStateName(rly_session_state(session)));
}

}  // namespace rcs::net
