// Relaykit, the push SDK: sessions with the push service, request-and-answer
// transactions on them, and protobuf messages built and read by schema and
// field name. Plain C functions, callable from any thread.
//
// Threads:
//  - The SDK runs its own worker thread (started by rly_start_sdk, or by the
//    first session that needs it). Every callback - session state changed,
//    disconnected, publish arrived, transaction answered - is called on that
//    worker, one at a time, in the order the events happened. The log callback
//    may be called on the worker or on the caller's thread.
//  - A callback may call any rly_* function, including rly_session_close on its
//    own session.
//  - A request (rly_session_subscribe, rly_tx_begin) is written to the connection on
//    the thread that starts it; a logon starts on the worker.
//
// Lifetime ("no caller releases a message"): every handle ends by the rule of its
// kind, so the SDK's memory does not grow with traffic. Reading a handle after it
// ended is an error of the caller.
//  - Schemas and sessions stay valid until the SDK library is unloaded. A closed
//    session stays readable and answers RLY_STATE_CLOSED.
//  - A transaction, with its request and answer messages, lives from rly_tx_new
//    until its answer callback returns. Its request message ends earlier, once the
//    request has been taken for the wire at the start (rly_tx_request then answers
//    null): fill it before the start. A transaction never started lives until unload.
//  - A publish, with its message and bytes, lives until the publish callback returns.
//  - A message made by rly_proto_new or rly_proto_deserialize lives until the piece of
//    work of the calling thread that made it ends: the item or timer run of a host
//    message loop (the outermost one, when loops nest; the SDK's worker is such a loop,
//    so a message made in a callback ends with the worker's work that called it), or
//    the callback of an HTTP completion; on any other thread, until the thread ends.
//  - rly_proto_hold keeps a message beyond its rule until a matching rly_proto_unhold
//    (the IMqttPbParser views do this while they live). Holding a nested message keeps
//    the whole message it belongs to.
//  - Nested messages and the elements of repeated fields live as long as the message
//    they are in, and stay at the same address while it lives.
//  - Texts and bytes answered by the getters are borrowed from their message:
//    they stay valid while the message lives and the same field is not put
//    again. The bytes answered by rly_proto_serialize stay valid until the same
//    message is serialized again, changed or ended; copy them at once.
//  - The SDK copies every text and buffer passed in; callers keep theirs.
//  - At unload the SDK's connections and worker stop first; transactions still open then
//    get no answer (nobody is left to read it), and every handle is freed.
//
// Liveness: the push service answers every keep-alive. A connected session is lost
// (RLY_STATE_DISCONNECTED, then the disconnected callback with no notice) when a
// keep-alive waited for its answer, or a frame that began to arrive waited for more
// bytes, for packetTimeoutSeconds on the host clock.
//
// Transactions: a transaction whose start (rly_session_connect,
// rly_session_subscribe, rly_tx_begin) answered 0 is answered exactly once,
// through its answer callback on the worker. A transaction that fails - the
// push service cannot be reached, the proxy refuses the tunnel, the connection
// closes or drops, the session is closed, no answer arrives in time, or the
// answer cannot be read - is answered with an answer message of its answer
// schema whose "code" is -1 and whose "reason" names the failure (the answer is
// null only when the answer schema has no "code" field). Time limits follow the
// host clock: a transaction fails when no answer came within
// packetTimeoutSeconds x packetRetryChance seconds of its start (30 s and 1
// when the configuration leaves them out or gives less than 1).
//
// Logging: the log callback receives levels 2 (trace) to 7 (fatal). No log text
// and no rly_lasterror text ever holds a message's field values (a token, a
// logon header or a password travels in one).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RLY_API __attribute__((visibility("default")))

// Opaque handles.
typedef struct rly_schema rly_schema;    // a transaction kind with its two message schemas
typedef struct rly_session rly_session;  // one session with the push service
typedef struct rly_tx rly_tx;            // one request-and-answer transaction
typedef struct rly_publish rly_publish;  // one server publish
typedef struct rly_proto rly_proto;      // one protobuf message

// Session states.
enum {
  RLY_STATE_NEW = 10,
  RLY_STATE_CLOSED = 11,
  RLY_STATE_CONNECT_FAILED = 12,
  RLY_STATE_DISCONNECTED = 13,
  RLY_STATE_CONNECTING = 20,
  RLY_STATE_CLOSING = 21,
  RLY_STATE_CONNECTED = 30,
};

// Log levels of the log callback.
enum {
  RLY_LOG_TRACE = 2,
  RLY_LOG_DEBUG = 3,
  RLY_LOG_INFO = 4,
  RLY_LOG_WARN = 5,
  RLY_LOG_ERROR = 6,
  RLY_LOG_FATAL = 7,
};

// A serialized "SessionConfiguration": bytes and length, and the message they were made from
// (read only when `data` is null).
typedef struct rly_pb_buffer {
  const char* data;
  int length;
  rly_proto* message;
} rly_pb_buffer;

// A disconnect notice of the push service: the reason text (null when the connection
// dropped without a notice) and a data block (a serialized "Disconnect", or null with
// length 0). Borrowed for the callback.
typedef struct rly_disconnect_notice {
  const char* reason;
  const void* data;
  int length;
} rly_disconnect_notice;

// Callbacks; all called on the SDK's worker (see above). `text` is UTF-8, borrowed for the call.
typedef void (*rly_log_callback)(int level, const char* text);
// The session's state changed; read it with rly_session_state.
typedef void (*rly_state_callback)(rly_session* session);
// The push service ended the session, or the connection dropped. The state is
// RLY_STATE_DISCONNECTED by the time of the call; every transaction still open on the
// session has been answered as failed before it.
typedef void (*rly_disconnect_callback)(rly_session* session, const rly_disconnect_notice* notice);
// A server publish arrived on a connected session.
typedef void (*rly_publish_callback)(rly_publish* publish);
// A transaction's one answer.
typedef void (*rly_tx_callback)(rly_tx* tx);

// Loads the schema file (a serialized FileDescriptorSet, "rly_contents.pb"). Answers 0 when
// loaded (again loading the file already loaded answers 0), -1 when the file cannot be read or
// is no schema set, or when another file is already loaded (the first one stays).
RLY_API int rly_proto_register(const char* path);
// Prepares the SDK: `mode` 1 is the only mode; `log` may be null; `folder` is the SDK's own
// folder (kept for messages only). Answers 0 on success, non-zero (see rly_lasterror) when no
// schema file is loaded or the mode is unknown. Calling it again replaces the log callback.
RLY_API int rly_init_sdk(int mode, rly_log_callback log, const char* folder);
// Starts the SDK's worker thread once. Answers 0 when it runs (also when it already ran),
// non-zero when the SDK was not prepared.
RLY_API int rly_start_sdk(void);
// The text of the calling thread's last failure (empty when none). Valid until the thread's
// next rly_* call.
RLY_API const char* rly_lasterror(void);

// A new session from a serialized "SessionConfiguration" (fields "mqttHost", "mqttPort",
// "keepAliveSeconds", "autoKeepAlive", "packetRetryChance", "packetTimeoutSeconds", and
// "proxyInfo" {"type", "host", "port"}; type "http-tunnel" makes the session tunnel through
// that HTTP proxy with CONNECT; the proxy gets no credentials). Keep-alives go out only through
// rly_session_keepalive: "keepAliveSeconds" and "autoKeepAlive" travel to the push service as
// given and start no timer of the SDK; "packetTimeoutSeconds" also limits the link's
// silence (see Liveness). Null when the SDK is not prepared, the bytes are not such a
// message, the host or port is missing, or the proxy is of another type or lacks its host or port.
// The session starts in RLY_STATE_NEW.
RLY_API rly_session* rly_session_new_withpb(const rly_pb_buffer* config);
// The session's state (RLY_STATE_*); RLY_STATE_CLOSED for null.
RLY_API int rly_session_state(rly_session* session);
// Sets the three callbacks (each may be null). Events before this call reach nobody.
RLY_API void rly_session_set_callbacks(rly_session* session,
                                       rly_state_callback state_changed,
                                       rly_disconnect_callback disconnected,
                                       rly_publish_callback publish_arrived);
// Sends a keep-alive, to be answered within packetTimeoutSeconds (see Liveness). 0 when
// sent, -1 when the session is not connected.
RLY_API int rly_session_keepalive(rly_session* session);
// Closes the session: the state is RLY_STATE_CLOSED when this returns, open transactions are
// answered as failed and the state callback is called on the worker. Closing a closed or null
// session does nothing. Never blocks on the network.
RLY_API void rly_session_close(rly_session* session);

// The transaction kind `kind` with its label and schemas: kind 1 connect ("ConnectArgs" /
// "ConnectAck"), 2 subscribe ("SubscribeArgs" / "BasicResult"), any other kind a plain request
// such as a publish or a report. Null when a schema name is not in the schema file or the same
// kind was asked for with other schemas. The same arguments answer the same handle.
RLY_API rly_schema* rly_get_schema(int kind,
                                   const char* label,
                                   const char* request_schema,
                                   const char* answer_schema);
// A new transaction on the session, with an empty request message. Null for a null session
// or schema.
RLY_API rly_tx* rly_tx_new(rly_session* session, rly_schema* schema);
// The request message to fill before the start.
RLY_API rly_proto* rly_tx_request(rly_tx* tx);
// The answer message: null until answered (and see the failure rule above).
RLY_API rly_proto* rly_tx_answer(rly_tx* tx);
// The session the transaction runs on.
RLY_API rly_session* rly_tx_session(rly_tx* tx);
// Sets the answer callback; set it before the start.
RLY_API void rly_tx_set_callback(rly_tx* tx, rly_tx_callback on_answer);
// Start a transaction: connect the session and log on (a kind-1 transaction), subscribe (a
// kind-2 transaction on a connected session), or send any other request. Each answers 0 when
// the transaction is started - it is then answered exactly once - and -1 (no answer will
// come) for null, for a transaction started before, or for a transaction of another kind.
RLY_API int rly_session_connect(rly_tx* tx);
RLY_API int rly_session_subscribe(rly_tx* tx);
RLY_API int rly_tx_begin(rly_tx* tx);

// A publish's "ServerPublish" message, or null when its bytes do not parse as one.
RLY_API rly_proto* rly_publish_message(rly_publish* publish);
// A publish's raw bytes as the push service sent them, with their length; null (length 0)
// when it carried none.
RLY_API const char* rly_publish_bytes(rly_publish* publish, int* length);
// The session the publish arrived on.
RLY_API rly_session* rly_publish_session(rly_publish* publish);

// Messages. `field` is a field name of the message's schema.
// A new empty message of the schema; null when the schema is unknown.
RLY_API rly_proto* rly_proto_new(const char* schema);
// The bytes read as a message of the schema; null when the schema is unknown, the bytes are
// null or empty, or they do not parse as that schema. Fields the schema does not declare
// are kept (serialized again) but not read.
RLY_API rly_proto* rly_proto_deserialize(const char* schema, const char* data, int length);
// Keeps the message (and the message it is in) alive beyond its lifetime rule until as
// many rly_proto_unhold calls of it or of another message inside the same message; null
// and unknown handles are ignored. Any thread.
RLY_API void rly_proto_hold(rly_proto* message);
RLY_API void rly_proto_unhold(rly_proto* message);
// Serializes the message: *out points at the bytes (see Lifetime), the answer is their length;
// -1 with *out null for a null message.
RLY_API int rly_proto_serialize(rly_proto* message, char** out);
// Setters: set a plain field, or append to a repeated one. 0 when done; -1 when the message is
// null, the field unknown or of another type (a 32-bit value may be put into a 64-bit field).
// Strings are NUL-terminated UTF-8.
RLY_API int rly_proto_put_string(rly_proto* message, const char* field, const char* value);
RLY_API int rly_proto_put_integer(rly_proto* message, const char* field, int32_t value);
RLY_API int rly_proto_put_long(rly_proto* message, const char* field, int64_t value);
RLY_API int rly_proto_put_double(rly_proto* message, const char* field, double value);
RLY_API int rly_proto_put_bytes(rly_proto* message,
                                const char* field,
                                const void* data,
                                int length);
// The nested message of a plain message field (made present), or a new element appended to a
// repeated one; null when the field is unknown or no message field.
RLY_API rly_proto* rly_proto_put_proto(rly_proto* message, const char* field);
// Getters: index 0 reads a plain field; for a repeated field the index picks the element.
// Absent fields (never set; or an index past the end) answer null / false, and the numeric
// getters then leave *out as it was (rly_proto_get_bytes sets *length to 0). A field set to 0
// or "" is present.
RLY_API const char* rly_proto_get_string(rly_proto* message, const char* field, int index);
RLY_API int rly_proto_get_integer(rly_proto* message, const char* field, int index, int32_t* out);
RLY_API int rly_proto_get_long(rly_proto* message, const char* field, int index, int64_t* out);
RLY_API int rly_proto_get_double(rly_proto* message, const char* field, int index, double* out);
RLY_API const char* rly_proto_get_bytes(rly_proto* message,
                                        const char* field,
                                        int index,
                                        int* length);
// The number of elements of a repeated field (1 or 0 for a plain field: present or not) into
// *count; answers 1 when the field exists, 0 (leaving *count) when not.
RLY_API int rly_proto_get_size(rly_proto* message, const char* field, int* count);
RLY_API rly_proto* rly_proto_get_proto(rly_proto* message, const char* field, int index);

#ifdef __cplusplus
}
#endif
