// The messaging client (component 3 of the host's component registry) as other
// plug-ins and the host reach it: logon, state, logout and the protobuf view.
//
// Threads: every operation is called on the host's worker queue 2, except the
// four handler registrations, which any thread may call; none blocks on the
// network. Listeners and callbacks given here are called on queue 2.
#pragma once

#include <cstdint>
#include <string>

#include "basekit/KelString.h"
#include "framework/IKelFramework.h"

class IMqttPbParser;
class IKelMqttCallback;
class MsgHandler;
struct KelSendMessageArgs;

// The record the host hands to IKelMqttClient::Connect.
struct KelLogonConnectArgs {
  char userId[64] = {};             // zero-terminated; 1 to 19 ASCII digits
  kel::KelString* token = nullptr;  // owned by the record; Connect deletes it and sets null
  char host[64] = {};               // push server host, zero-terminated
  int32_t port = 0;                 // push server port
};

// Reached through IKelComponentRegistry::FindComponent(3); the registered
// component is an IKelMqttClient (static_cast from the component base).
// Slot order: Connect ... XmlBodyToContentBuffer.
class IKelMqttClient : public IKelComponentBase {
 public:
  // 0 when the connect request went out; 1 for a null record, a user id that is
  // not 1 to 19 ASCII digits, or a logon that could not be started (the listener
  // is not called then). The record's token is deleted before the call returns.
  // `listener` gets the logon's result: 200 when subscribed, else the code.
  virtual int Connect(KelLogonConnectArgs* args, void (*listener)(int code, const char* text)) = 0;
  // Tests whether the push service can be reached; the answer comes through
  // `callback` (failed 1 when no answer came from the service). Answers 0.
  virtual int ProbeConnect(void (*callback)(int failed, const char* text)) = 0;
  // Makes later answers of the logon under way be ignored; calls `callback`(0)
  // at once when given. Answers 0.
  virtual int CancelConnect(void (*callback)(int)) = 0;
  // Told {2, 4} on a disconnect. A set: the same listener is kept once; null is ignored.
  virtual int AddStateListener(void (*listener)(const int*)) = 0;
  // Handler registration (any thread). The handler is borrowed for the process's
  // lifetime and replaces an earlier one of the same key. Records parked for the
  // key are handed to it on the calling thread before the call returns: through
  // OnPreRecvMsg then OnRecvMsg for a content type (a notification's name is its
  // content type), through OnRecvMsg alone for a message type. Answer 1 for a null
  // argument (nothing changes), else 0.
  virtual int AddContentTypeHandler(const char* contentType, MsgHandler* handler) = 0;
  virtual int AddMsgTypeHandler(int type, MsgHandler* handler) = 0;
  // Summaries of the dialog kind that wait are handed over at once.
  virtual int AddDialogSummaryHandler(int kind, MsgHandler* handler) = 0;
  // Told the end of every batch in which a record was dispatched, and at once the
  // last message id seen. A set: each listener once; null is ignored. Answers 0.
  virtual int AddMsgBatchListener(MsgHandler* listener) = 0;
  // Queues a message (see SendMessageInfo.h): false when taken (also when a recall took the
  // named message out of the queue, which is then never sent); true when refused (no
  // record or no message). The client owns `args->info` and `callback` from the call on,
  // answers the callback once on queue 2 and then deletes it; senders never delete it.
  virtual bool SendMessageW(KelSendMessageArgs* args, IKelMqttCallback* callback) = 0;
  // A session exists, it was not closed or disconnected, and the push SDK reports it connected.
  virtual bool IsConnected() = 0;
  virtual bool HasPendingSend() = 0;
  // Closes the session and drops what the push service sends until the next Connect.
  virtual int Logout() = 0;
  // 0 without a session; else 1 connecting, 2 connected, 3 connect failed,
  // 4 disconnected, 5 closing, 6 closed (0 for new or unknown states).
  virtual int GetState() = 0;
  // The name of the session's state; "m_client is null" without a session. Static text.
  virtual const char* GetStateName() = 0;
  virtual void CloseSession() = 0;
  virtual void ClearRecvedMsgCache(int64_t id) = 0;
  // A non-empty token replaces the one the next connect sends.
  virtual void SetToken(const char* token) = 0;
  // *out: a new view (one reference, the caller releases it) of `buf` read as the
  // schema's message; null for missing input, len <= 0 or bytes that do not read.
  virtual void CreateProtobufParser(IMqttPbParser** out,
                                    const char* schema,
                                    const char* buf,
                                    int len) = 0;
  virtual int XmlBodyToContentBuffer(std::string& body, const std::string& contentType) = 0;
};
