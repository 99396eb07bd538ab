// CMqttCallback<T>: the answer of a message sent through the messaging client,
// delivered to a member function of the sending plug-in's biz object.
#pragma once

#include <type_traits>

#include "toolkit/IKelMqttCallback.h"

// `owner` is a process singleton that outlives the send; `Handler` is a pointer to
// a member function of T taking rcs::msg::SendMessageAck* (any result type; ignored).
template <class T, class Handler = int (T::*)(rcs::msg::SendMessageAck*)>
class CMqttCallback : public IKelMqttCallback {
  static_assert(std::is_member_function_pointer<Handler>::value,
                "the handler is a member function taking rcs::msg::SendMessageAck*");

 public:
  CMqttCallback() = default;
  CMqttCallback(T* owner_, Handler handler_) : owner(owner_), handler(handler_) {}

  // Runs on the thread that delivers send answers (queue 2). Calls the handler when
  // both owner and handler are set; always answers true.
  bool OnResult(rcs::msg::SendMessageAck* ack) override {
    if (owner && handler)
      (owner->*handler)(ack);
    return true;
  }

  ~CMqttCallback() override = default;

  T* owner = nullptr;
  Handler handler = nullptr;
};
