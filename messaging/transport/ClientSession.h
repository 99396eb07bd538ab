// ClientSession: the messaging client's push session. It starts the push SDK,
// logs the user on (logon modes with proxy fall-back), subscribes to the two
// topics, keeps the session alive, reports its state and closes it.
//
// Threads: every operation runs on queue 2 (the host calls the component there;
// the SDK's answers are posted there by the callbacks at the end of this header;
// the keep-alive timer runs there). `exiting()` and `session()` are also read on
// the push SDK's worker, which is why they are atomic.
//
// Guarantees:
//  - one session is current; answers of a session that was replaced, or that
//    the client closed itself (logout, close, a replacing logon), are logged and
//    ignored, so they never start a fall-back or report a result;
//  - the connect listener hears one result per logon attempt that gets that far
//    (subscribed: 200; refused or failed: the code), the probe callback one answer;
//  - state listeners are told {2, 4} when the session was lost (a disconnect, or a
//    publish the SDK gave up on), never during a logon that goes on;
//  - the token is released on every way out of Connect and never logged.
//
// Ownership: the session handles belong to the push SDK; the keep-alive timer's
// runnable belongs to the host's message center once set. Listeners are borrowed
// function pointers.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "LogonSettings.h"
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

// What the session tells the rest of the client, on queue 2.
class SessionEvents {
 public:
  // A logon of `userId` has been started. `userChanged` when it is another user than
  // the last one (`hadUser`: there was one before); called before the user is kept.
  virtual void OnLogonStarted(const std::string& userId, bool userChanged, bool hadUser) = 0;
  // The logon was answered 200 (`subscribed` false) or the subscription 200 (true).
  virtual void OnSessionUp(bool subscribed) = 0;
  // CloseSession starts; `hadSession` when a session existed.
  virtual void OnSessionClosing(bool hadSession) = 0;

 protected:
  ~SessionEvents() = default;
};

// The name of a push SDK session state ("unknown state" for others); static text.
const char* GetMqttStateName(int state);

class ClientSession {
 public:
  explicit ClientSession(SessionEvents& events) : events_(events) {}
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // The IKelMqttClient operations of the session (see IKelMqttClient.h).
  int Connect(KelLogonConnectArgs* args, void (*listener)(int, const char*));
  int ProbeConnect(void (*callback)(int, const char*));
  int CancelConnect(void (*callback)(int));
  int AddStateListener(void (*listener)(const int*));
  bool IsConnected();
  int Logout();
  int GetState();
  const char* GetStateName();
  void CloseSession();
  void SetToken(const char* token);

  bool InitSdk();
  // The answer of `session`'s connect, subscribe or disconnect.
  void OnConnectRsp(rly_session* session, const KelConnectAck& ack);
  void OnSubscribeRsp(rly_session* session, int code, const kel::KelString& reason);
  void OnSessionDisconnected(rly_session* session, const kel::KelString& reason);
  // The session was lost: tells the state listeners {2, 4}.
  void OnDisconnected(const kel::KelString& reason);
  int KeepAlive();
  // Closes the session at once and marks the client exiting (the client is replaced).
  void Abandon();

  // Read on the SDK's worker too.
  bool exiting() const { return exiting_.load(); }
  rly_session* session() const { return session_.load(); }

 private:
  int CreateClientSession(int mode);
  int SdkConnect(const char* userId);
  int ConnectWithMode(int mode);
  int SdkSubscribe();
  void ReportConnectResult(int code, const char* text);
  void StoreConnectArgs(const KelLogonConnectArgs* args);
  int StartProbeConnect();
  void StartKeepAlive();
  void StopKeepAlive();
  // The keep-alive timer's call: one keep-alive of the current session.
  void KeepAliveTick();
  // True (logged) when an answer of `session` must be ignored: replaced or closed.
  bool IsStale(rly_session* session, const char* what, int code);

  SessionEvents& events_;
  std::set<void (*)(const int*)> stateListeners_;
  void (*connectListener_)(int, const char*) = nullptr;
  std::atomic<rly_session*> session_{nullptr};
  bool sdkInitialised_ = false;
  bool cancelRequested_ = false;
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

namespace rcs::net {
// Callbacks of the push SDK, on its worker: each copies what it read and posts it
// to the process's session on queue 2, tagged with the session it belongs to.
void on_connect_response(rly_tx* tx);
void on_subscribe_response(rly_tx* tx);
void on_state_changed(rly_session* session);
}  // namespace rcs::net
