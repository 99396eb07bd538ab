// The answer callback of a message sent through the messaging client.
#pragma once

#include "kel_export.h"

namespace rcs::msg {
struct SendMessageAck;
}

// Implemented by the sender (the toolkit's CMqttCallback<T>) and passed with the
// message to IKelMqttClient::SendMessageW. The client calls OnResult at most once
// per message, on queue 2; the answer record is borrowed for the call only.
// Slot order: OnResult, destructor.
class KEL_IFACE IKelMqttCallback {
 public:
  virtual bool OnResult(rcs::msg::SendMessageAck* ack) = 0;
  virtual ~IKelMqttCallback() = default;
};
