// The answer callback of a message sent through the messaging client. Declared with
// the toolkit, whose CMqttCallback<T> implements it, so that the toolkit needs nothing
// of the messaging libraries; the transport's IKelMqttClient::SendMessageW takes it.
#pragma once

#include "kel_export.h"

namespace rcs::msg {
struct SendMessageAck;
}

// Implemented by the sender (the toolkit's CMqttCallback<T>) and passed with the
// message to IKelMqttClient::SendMessageW. From that call on the client owns the
// callback: it calls OnResult exactly once for an accepted message, on queue 2,
// and deletes the callback right after; a callback whose message never gets an
// answer (a refused call, a recalled message) is deleted without a call. Senders
// never delete a callback they handed over. The answer record is borrowed for the
// call only. Slot order: OnResult, destructor.
class KEL_IFACE IKelMqttCallback {
 public:
  virtual bool OnResult(rcs::msg::SendMessageAck* ack) = 0;
  virtual ~IKelMqttCallback() = default;
};
