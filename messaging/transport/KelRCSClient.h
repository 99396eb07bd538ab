// KelRCSClient: the messaging client, component 3 of the host. It starts the
// push SDK, logs the user on to the push service (logon modes with proxy
// fall-back), subscribes, keeps the session alive and closes it.
//
// Threads: the host calls every IKelMqttClient operation on queue 2; the push
// SDK's answers and callbacks arrive on the SDK's worker and are posted to
// queue 2 as runnables that call the process's client when they run; the
// keep-alive timer runs on queue 2. So all state below changes on queue 2 only,
// except `exiting_` and `session_`, which the SDK's worker reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "basekit/KelString.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "relaykit/Relaykit.h"

namespace kel {
class KelRunnable;
}

// The connect answer, copied off the SDK's worker.
struct KelConnectAck {
  int32_t code = 0;
  std::string reason;
  std::string link;
  std::string description;
  std::string redirectServer;
  std::string sessionId;
};

// The name of a push SDK session state ("unknown state" for others); static text.
const char* GetMqttStateName(int state);

class KelRCSClient final : public IKelComponentBaseImpl<IKelMqttClient> {
 public:
  // The process's client, created (and the SDK started) on first use.
  static KelRCSClient& Instance();
  // Puts a new client, as constructed, in place of the process's one, after closing
  // the old one's session (a host that starts again; tests). The old object stays
  // allocated until the library unloads, so late SDK callbacks never touch freed memory.
  static void Renew();

  // IKelComponentBase: both stops log out (and answer 0); the rest answer as
  // IKelComponentBaseImpl does.
  int OnShutdown(int reason) override;
  int OnStop() override;

  // IKelMqttClient.
  int Connect(KelLogonConnectArgs* args, void (*listener)(int, const char*)) override;
  int ProbeConnect(void (*callback)(int, const char*)) override;
  int CancelConnect(void (*callback)(int)) override;
  int AddStateListener(void (*listener)(const int*)) override;
  int AddContentTypeHandler(const char* contentType, MsgHandler* handler) override;
  int AddMsgTypeHandler(int type, MsgHandler* handler) override;
  int AddDialogSummaryHandler(int kind, MsgHandler* handler) override;
  int AddMsgBatchListener(MsgHandler* listener) override;
  bool SendMessageW(KelSendMessageArgs* args, IKelMqttCallback* callback) override;
  bool IsConnected() override;
  bool HasPendingSend() override;
  int Logout() override;
  int GetState() override;
  const char* GetStateName() override;
  void CloseSession() override;
  void ClearRecvedMsgCache(int64_t id) override;
  void SetToken(const char* token) override;
  void CreateProtobufParser(IMqttPbParser** out,
                            const char* schema,
                            const char* buf,
                            int len) override;
  int XmlBodyToContentBuffer(std::string& body, const std::string& contentType) override;

  bool InitSdk();
  // The answer of `session`'s connect, subscribe or disconnect (queue 2). Answers of
  // a session the client no longer holds are logged and ignored.
  void OnConnectRsp(rly_session* session, const KelConnectAck& ack);
  void OnSubscribeRsp(rly_session* session, int code, const kel::KelString& reason);
  void OnSessionDisconnected(rly_session* session, const kel::KelString& reason);
  void OnDisconnected(const kel::KelString& reason);
  int KeepAlive();

  // Read on the SDK's worker.
  bool exiting() const { return exiting_.load(); }
  rly_session* session() const { return session_.load(); }

 private:
  KelRCSClient();
  ~KelRCSClient() override = default;
  friend struct ClientHolder;

  int CreateClientSession(int mode);
  int SdkConnect(const char* userId);
  int ConnectWithMode(int mode);
  int SdkSubscribe();
  void ReportConnectResult(int code, const char* text);
  void StoreConnectArgs(const KelLogonConnectArgs* args);
  int StartProbeConnect();
  void StartKeepAlive();
  void StopKeepAlive();

  std::set<void (*)(const int*)> stateListeners_;
  void (*connectListener_)(int, const char*) = nullptr;
  std::atomic<rly_session*> session_{nullptr};
  bool sdkInitialised_ = false;
  bool cancelRequested_ = false;
  bool sendFailed_ = false;
  std::atomic<bool> exiting_{false};
  bool sessionClosed_ = true;
  std::string currentUserId_;
  int32_t logonMode_ = 0;
  int32_t lastGoodLogonMode_ = 0;
  std::string userId_;
  std::string token_;  // never logged
  std::string host_;
  int32_t port_ = 0;
  int32_t subscribeAttempts_ = 0;
  bool probing_ = false;
  void (*probeCallback_)(int, const char*) = nullptr;
  kel::KelRunnable* keepAliveTimer_ = nullptr;  // owned by the host's message center
};

// True for 1 to 19 ASCII digits whose value fits a signed 64-bit number; *value gets it.
bool ParseUserId(const char* text, int64_t* value);
// The proxy of the system's Internet settings: false when none is set.
bool GetIeProxy(std::string* host, int* port);
// Asks the host for the layer components and services the session uses.
void InitModules();
// Counts a named event with the host (module 149, message 101) on queue 2.
void PostUsageCount(const char* name);

namespace rcs::net {
// Callbacks of the push SDK, on its worker.
void on_connect_response(rly_tx* tx);
void on_subscribe_response(rly_tx* tx);
void on_state_changed(rly_session* session);
void on_disconnect_callback(rly_session* session, const rly_disconnect_notice* notice);
void on_message_received(rly_publish* publish);
}  // namespace rcs::net
